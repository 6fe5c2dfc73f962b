/*
 * Opens a channel page against a site::Site, taps its first tag row and checks the pushed
 * TagsViewController. It checks the controller's key and title, the single tag=<key> list request,
 * row titles that match the site's catalog and the back button. An offline second visit must show
 * the same rows without a new request.
 */
#include "news/ChannelPageFixture.h"

#include "news/NewsCell.h"
#include "news/TagsViewController.h"
#include "site/Site.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

namespace channelpage {
namespace {

// A channel page on the stand-in site, and the tag lists its tag rows open.
class TagListFromChannelTest : public ChannelPageTest {
protected:
    void SetUp() override
    {
        ChannelPageTest::SetUp();
        std::string error;
        ASSERT_TRUE(site.start(&error)) << error;
        tk::Settings::shared().apiBase = site.apiBase();
        tk::Settings::shared().configBase = site.configBase();
    }

    // Taps the first tag row, at row 10 under the banner and nine articles.
    TagsViewController* tapFirstTagRow()
    {
        auto* table = page->tableView();
        // Row 10 comes on screen without animation before its cell is read back.
        table->scrollToRowAtIndexPath(tk::IndexPath::forRow(10, 0), tk::TableView::ScrollPosition::Top, false);
        table->layoutIfNeeded();
        auto* cell = table->cellForRowAtIndexPath(tk::IndexPath::forRow(10, 0));
        EXPECT_TRUE(cell);
        if (!cell)
            return nullptr;
        finger.tap(*cell);
        // Advancing by the transition duration lets the push finish, so the top controller is the
        // tag list; any other top controller gives nullptr.
        advance(tk::ViewController::transitionDuration);
        return dynamic_cast<TagsViewController*>(navigation->topViewController());
    }

    std::vector<site::RequestRecord> tagListRequests() const
    {
        std::vector<site::RequestRecord> out;
        for (const auto& record : site.requests(site::ServerKind::Api))
            if (record.path == ContentServer::listPath && record.query.rfind("tag=", 0) == 0)
                out.push_back(record);
        return out;
    }

    static std::vector<std::string> rowTitles(TagsViewController& tags)
    {
        std::vector<std::string> titles;
        auto* table = tags.tableView();
        for (int i = 0; i < table->numberOfRowsInSection(0); ++i) {
            table->scrollToRowAtIndexPath(tk::IndexPath::forRow(i, 0), tk::TableView::ScrollPosition::Top, false);
            table->layoutIfNeeded();
            auto* cell = dynamic_cast<NewsCell*>(table->cellForRowAtIndexPath(tk::IndexPath::forRow(i, 0)));
            // A missing cell or title is written as "<no row>" so the comparison shows where a row
            // is absent.
            titles.push_back(cell && cell->Title ? cell->Title->text() : "<no row>");
        }
        return titles;
    }

    site::Site site{site::SiteOptions::fromSettings(tk::Settings::shared(), true)};
};

TEST_F(TagListFromChannelTest, ATagRowOpensTheTagsArticlesFromTheSiteAndBackReturnsToTheChannel)
{
    // With cache set, the offline visit below is expected to show the first visit's rows.
    tk::UserDefaults::standard().setBool(true, "cache");
    open(1);
    ASSERT_TRUE(settle());
    const site::Tag* tag = site.catalog().tagPage(std::nullopt, 1).at(0);
    ASSERT_EQ(page->tagKeys(), tk::Json::array({tag->key}));

    TagsViewController* tags = tapFirstTagRow();
    ASSERT_TRUE(tags) << "the tag list is pushed";
    EXPECT_EQ(tags->Key, tag->key);
    EXPECT_EQ(tags->titleLabel()->text(), tag->name);
    EXPECT_EQ(page->appearanceState(), tk::AppearanceState::Disappeared);
    ASSERT_TRUE(settle());
    ASSERT_EQ(tagListRequests().size(), 1u);
    EXPECT_EQ(tagListRequests()[0].query, "tag=" + tag->key);

    std::vector<std::string> expected;
    // The expected titles are the tag's first 20 articles in the site's catalog.
    for (const site::Article* article : site.catalog().taggedArticles(*tag, std::nullopt, 20))
        expected.push_back(article->title);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(rowTitles(*tags), expected);

    finger.tap(*tags->backButton());
    advance(tk::ViewController::transitionDuration);
    EXPECT_EQ(navigation->topViewController(), page.get());

    // Offline the same row shows what the first visit stored, asking nothing.
    tk::Reachability::setOverride(tk::NetworkStatus::NotReachable);
    tags = tapFirstTagRow();
    ASSERT_TRUE(tags);
    ASSERT_TRUE(settle());
    // The count is still one, so the offline visit sent no request.
    EXPECT_EQ(tagListRequests().size(), 1u);
    EXPECT_EQ(rowTitles(*tags), expected);
}

} // namespace
} // namespace channelpage
