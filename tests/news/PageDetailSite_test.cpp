/*
 * Runs channel pages against a site::Site started in SetUp, with the shared API and configuration
 * bases pointed at it, and checks the list queries the page sends and what it stores. One test
 * follows eleven pull-downs through the newest page and nine older pages, then back to the newest.
 * The other takes the hot channel's banner from the configuration server, stores it under scrr_hot
 * and reads it back offline on a new page.
 */
#include "news/ChannelPageFixture.h"

#include "news/PXscrollRoundView.h"
#include "site/Site.h"
#include "ui/Image.h"
#include "ui/ImageView.h"

namespace channelpage {
namespace {

// Against the stand-in site: the page speaks the site's own paging.
class ChannelPageSiteTest : public ChannelPageTest {
protected:
    void SetUp() override
    {
        ChannelPageTest::SetUp();
        std::string error;
        ASSERT_TRUE(site.start(&error)) << error;
        // The bases are set only after start succeeds, since they come from the running site.
        tk::Settings::shared().apiBase = site.apiBase();
        tk::Settings::shared().configBase = site.configBase();
    }

    std::vector<site::RequestRecord> listRequests() const
    {
        std::vector<site::RequestRecord> out;
        // Keeps article list requests and drops banner requests, whose query carries type=hprec.
        for (const auto& record : site.requests(site::ServerKind::Api))
            if (record.path == "/open/article/list.json" && record.query.find("type=hprec") == std::string::npos)
                out.push_back(record);
        return out;
    }

    // The options are read from the shared settings when the fixture is built, before SetUp
    // changes the bases.
    site::Site site{site::SiteOptions::fromSettings(tk::Settings::shared(), true)};
};

TEST_F(ChannelPageSiteTest, ElevenPullDownsGoThroughTheNewestAndNineOlderPagesThenStartAgain)
{
    open(4);
    ASSERT_TRUE(settle());
    const std::size_t startRequests = listRequests().size();
    // Opening sends one list request before any pull-down.
    ASSERT_EQ(startRequests, 1u);
    const std::vector<long long> newest = ids(page->articleIDs());
    ASSERT_EQ(newest.size(), 9u);

    std::vector<long long> previousPage;
    long long previousCursor = 0;
    for (int pull = 1; pull <= 11; ++pull) {
        if (pull == 1) {
            advance(0.5); // the automatic pull-down of the first appearance
        } else {
            waitOutTip();
            pullDown();
        }
        ASSERT_TRUE(settle());
        SCOPED_TRACE("pull " + std::to_string(pull));
        const auto requests = listRequests();
        ASSERT_EQ(requests.size(), startRequests + static_cast<std::size_t>(pull));
        const std::string& query = requests.back().query;
        const std::vector<long long> shown = ids(page->articleIDs());
        ASSERT_EQ(shown.size(), 9u) << "every pull-down replaces the list with one page";
        // Pulls 1 and 11 ask with no previd. So the cycle is the newest page, then nine pages each
        // starting below the last ID of the page before, then the newest again with pullCount back
        // to 1.
        if (pull == 1 || pull == 11) {
            EXPECT_EQ(query, "pagesize=9&ch=shipin");
            EXPECT_EQ(page->pullCount(), 1);
            EXPECT_EQ(shown, newest);
        } else {
            EXPECT_EQ(query, "pagesize=9&ch=shipin&previd=" + std::to_string(previousCursor));
            EXPECT_EQ(page->pullCount(), pull);
            EXPECT_LT(shown.front(), previousPage.back()) << "the page after the one shown before";
        }
        EXPECT_EQ(page->lastID(), shown.back());
        previousPage = shown;
        // The last ID shown is the cursor the next pull-down must send as previd.
        previousCursor = page->lastID();
    }
    // The tag goes back to the first every time.
    for (const auto& record : site.requests(site::ServerKind::Api)) {
        // Every tag request asks for the first tag page, with no previd.
        if (record.path == "/open/article/tag/list.json") {
            EXPECT_EQ(record.query, "&pagesize=1");
        }
    }
}

TEST_F(ChannelPageSiteTest, TheHotChannelTakesItsBannerFromTheConfigurationAndShowsItAtTheNextStart)
{
    open(0);
    ASSERT_TRUE(settle());
    ASSERT_EQ(site.requests(site::ServerKind::Config).size(), 1u);
    ASSERT_EQ(page->bannerIDs().size(), 1u) << "the hot channel keeps one banner record";
    const tk::Json bannerId = page->bannerIDs()[0];
    EXPECT_EQ(page->bannerTitleLabel()->text(), tk::toText(site.catalog().bannerArticles("hot", 1)[0]->title));
    auto* picture = dynamic_cast<tk::ImageView*>(page->roundView()->imageViewArr().at(0)->subviews().at(0).get());
    ASSERT_TRUE(picture);
    ASSERT_TRUE(picture->image()) << "the site's picture came";
    EXPECT_NE(picture->image(), tk::Image::named("rollpic_default"));
    auto stored = tk::UserDefaults::standard().objectForKey("scrr_hot");
    ASSERT_TRUE(stored);
    // Column 2 of the stored banner holds the banner IDs.
    EXPECT_EQ((*stored)[2], tk::Json::array({bannerId}));

    // A new page of the same channel starts from its stored copies.
    window->setRootViewController(nullptr);
    page.reset();
    navigation.reset();
    site.resetRecordings();
    tk::Reachability::setOverride(tk::NetworkStatus::NotReachable);
    open(0);
    settle();
    EXPECT_TRUE(site.requests().empty());
    EXPECT_EQ(page->bannerIDs(), tk::Json::array({bannerId}));
    EXPECT_EQ(page->articleIDs().size(), 9u);
}

} // namespace
} // namespace channelpage
