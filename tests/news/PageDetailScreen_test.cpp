/*
 * Checks how a channel page builds and drives its table: the order and height of banner, article
 * and tag rows, grey titles for read articles, the go-to-top button, the list sliding under the
 * header, when the automatic pull-down runs, what a tapped row hands to the article or tag screen,
 * and the visit counters written when the page is left. ChannelScreenTest adds helpers to
 * ChannelPageTest that load three pages, bring a row's cell on screen and count picture requests
 * by path. Each test opens a channel, acts through pulls, taps and drags, and advances the
 * run-loop clock. It then reads the page's state and the content server's recorded requests.
 */
#include "news/ChannelPageFixture.h"

#include "foundation/PropertyList.h"
#include "net/VisitCounter.h"
#include "news/DetailViewController.h"
#include "news/NewsCell.h"
#include "news/NewsViewController.h"
#include "news/PXscrollRoundView.h"
#include "news/ScreenFactory.h"
#include "store/CacheManager.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

namespace channelpage {
namespace {

class ChannelScreenTest : public ChannelPageTest {
protected:
    void TearDown() override
    {
        // Both makers are cleared before the base teardown because the makers set by tests capture
        // test locals such as handed, detail and taps by reference, and those no longer exist once
        // the test body ends.
        ScreenFactory::setDetailMaker(nullptr);
        ScreenFactory::setTagsMaker(nullptr);
        ChannelPageTest::TearDown();
    }

    // 27 articles and 3 tags: a pull-down and two pull-ups.
    void loadThreePages()
    {
        firstPullDown();
        pullUp();
        // Each pull-up is settled before the next, so the next one starts from a loaded page; at
        // nine articles and one tag per page, three pages give the 27 IDs and 3 keys checked
        // below.
        ASSERT_TRUE(settle());
        pullUp();
        ASSERT_TRUE(settle());
        ASSERT_EQ(page->articleIDs().size(), 27u);
        ASSERT_EQ(page->tagKeys().size(), 3u);
        // Returns to the top so later row and offset checks start from row 0.
        page->tableView()->setContentOffset({0, 0});
    }

    // The cell of `row`, brought on screen first.
    tk::TableViewCell* showRow(int row)
    {
        auto* table = page->tableView();
        // Scrolls without animation and lays out at once, so the cell for the row exists when it
        // is read back in the same call.
        table->scrollToRowAtIndexPath(tk::IndexPath::forRow(row, 0), tk::TableView::ScrollPosition::Top, false);
        table->layoutIfNeeded();
        return table->cellForRowAtIndexPath(tk::IndexPath::forRow(row, 0));
    }

    std::size_t picturesRequested(const std::string& path) const
    {
        // Counts what the content server recorded for the path, so a caller can compare counts
        // taken before and after an action.
        return content.server.requestsTo(path).size();
    }

    // Pushed and popped on the navigation controller to make the page disappear and come back.
    std::shared_ptr<tk::ViewController> otherScreen = std::make_shared<tk::ViewController>();
};

TEST_F(ChannelScreenTest, RowsAreBannerNineArticlesAndATagRowInTurn)
{
    open(1);
    loadThreePages();
    auto* table = page->tableView();
    // The 31 rows are 1 banner, 27 articles and a tag row after each group of nine articles.
    EXPECT_EQ(table->numberOfRowsInSection(0), 31);

    // One expected row; article holds the article ID for article rows and the tag index for tag
    // rows. So row 10 is tag 0 and row 20 is tag 1, each H*130/568 high, while article rows are 81
    // high and the banner is W*9/16+22.
    struct Row {
        int row;
        const char* kind;
        long long article; // or tag index
        double height;
    } rows[] = {
        {0, "banner", 0, W * 9 / 16 + 22}, {1, "article", 999, 81}, {9, "article", 991, 81},
        {10, "tag", 0, H * 130 / 568},     {11, "article", 990, 81}, {19, "article", 982, 81},
        {20, "tag", 1, H * 130 / 568},     {21, "article", 981, 81}, {29, "article", 973, 81},
        {30, "tag", 2, H * 130 / 568},
    };
    for (const auto& expected : rows) {
        SCOPED_TRACE("row " + std::to_string(expected.row));
        EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(tk::IndexPath::forRow(expected.row, 0)).height(), expected.height);
        // Tag index i maps to the picture /tagpic/(499 - i).jpg, so tag 1 is /tagpic/498.jpg; the
        // count is taken before the row comes on screen so the check below sees only the requests
        // the row itself caused.
        const std::size_t tagPicturesBefore =
            picturesRequested("/tagpic/" + std::to_string(499 - expected.article) + ".jpg");
        auto* cell = showRow(expected.row);
        ASSERT_TRUE(cell);
        const std::string kind = expected.kind;
        if (kind == "banner") {
            auto* background = dynamic_cast<tk::ImageView*>(cell->backgroundView());
            ASSERT_TRUE(background);
            EXPECT_EQ(background->image(), tk::Image::named("rollpic_default"));
            EXPECT_TRUE(page->roundView()->isDescendantOf(cell));
        } else if (kind == "tag") {
            EXPECT_EQ(cell->reuseIdentifier(), "aa");
            EXPECT_EQ(cell->selectionStyle(), tk::TableViewCell::SelectionStyle::None);
            EXPECT_TRUE(page->tagsBackView()->isDescendantOf(cell));
            // Lets the picture request reach the server before it is counted.
            settle();
            EXPECT_GT(picturesRequested("/tagpic/" + std::to_string(499 - expected.article) + ".jpg"),
                      tagPicturesBefore)
                << "the tag row loads its own tag's picture";
        } else {
            auto* row = dynamic_cast<NewsCell*>(cell);
            ASSERT_TRUE(row);
            EXPECT_EQ(row->reuseIdentifier(), "bb");
            EXPECT_EQ(row->Title->text(), "标题" + std::to_string(expected.article));
        }
    }
}

TEST_F(ChannelScreenTest, NoArticlesMeansNoRowsEvenWithABanner)
{
    content.intercept = [](const Request& request) -> std::optional<Answer> {
        // Every list request except the banner's, whose query has type=hprec, gets an empty page;
        // returning nullopt leaves other requests to the normal answers.
        if (request.path == ContentServer::listPath && queryOf(request)["type"] != "hprec")
            return Answer{200, R"({"data":[],"lastid":0})"};
        return std::nullopt;
    };
    open(2);
    ASSERT_TRUE(settle());
    // The banner loads its five records, yet with no article the table has no rows at all, banner
    // row included.
    EXPECT_EQ(page->bannerIDs().size(), 5u);
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(page->tableView()->visibleCells().empty());
}

TEST_F(ChannelScreenTest, TheBannerRowShowsThePlaceholderAloneUntilTheBannerIsBuilt)
{
    content.intercept = [&](const Request& request) -> std::optional<Answer> {
        if (queryOf(request)["type"] == "hprec") {
            Answer answer = content.normalAnswer(request);
            // Holding the banner answer keeps the carousel unbuilt while the nine articles arrive.
            answer.hold = true;
            return answer;
        }
        return std::nullopt;
    };
    open(3);
    // Waits up to 5 for both conditions, so row 0 is checked while the banner request is still
    // held.
    ASSERT_TRUE(tk::RunLoop::main().runUntil(
        [&] { return page->articleIDs().size() == 9 && content.server.heldCount() == 1; }, 5));
    auto* cell = showRow(0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(page->roundView(), nullptr);
    EXPECT_EQ(dynamic_cast<tk::ImageView*>(cell->backgroundView())->image(), tk::Image::named("rollpic_default"));
    EXPECT_TRUE(cell->contentView()->subviews().empty());

    // Releasing the held answer lets the page build the carousel, which must then sit inside the
    // row 0 cell.
    content.server.releaseHeld();
    ASSERT_TRUE(settle());
    cell = showRow(0);
    ASSERT_TRUE(page->roundView());
    EXPECT_TRUE(page->roundView()->isDescendantOf(cell));
    EXPECT_EQ(page->bannerTitleLabel()->text(), "横幅bagua9005");
}

TEST_F(ChannelScreenTest, ReadArticlesHaveGreyTitlesAndReusedRowsGetTheNormalColourBack)
{
    // The read list holds 998 and 990 as numbers and 997 as text.
    ASSERT_TRUE(tk::PropertyList::writeDictionary(CacheManager::sharedManager().path(),
                                                  tk::Json{{"showList", tk::Json::array({998, "997", 990})}}));
    open(1);
    loadThreePages();
    const tk::Color grey = tk::Color::rgb(98, 98, 98);
    auto check = [&] {
        for (auto* cell : page->tableView()->visibleCells()) {
            auto* row = dynamic_cast<NewsCell*>(cell);
            if (!row)
                continue;
            const std::string title = row->Title->text();
            const bool read = title == "标题998" || title == "标题990";
            EXPECT_EQ(row->Title->textColor() == grey, read) << title;
        }
    };
    check(); // 997 is read as text, a different value from the article's number
    // These jumps scroll far enough that cells are reused between article rows, so a cell that was
    // grey for a read article must show the normal colour again for an unread one.
    for (int row : {12, 25, 2, 11}) {
        showRow(row);
        check();
    }
    EXPECT_GT(page->tableView()->reusableCellCount() + page->tableView()->visibleCells().size(), 0u);
}

TEST_F(ChannelScreenTest, GoTopButtonFollowsTheOffsetAndTakesTheListBackToTheTop)
{
    open(1);
    loadThreePages();
    auto* table = page->tableView();
    auto* button = page->goTopButton();
    // While the offset is at most 200, the button is parked just below the screen at y = H, 10
    // points in from the right edge; it is a 40 by 40 circle with radius 20.
    EXPECT_EQ(button->frame(), (tk::Rect{W - 50, H, 40, 40}));
    EXPECT_EQ(button->layer().cornerRadius(), 20);
    EXPECT_EQ(button->layer().borderWidth(), 1.5);

    // An offset of 201 is past 200, so the button rises to H - 50.
    table->setContentOffset({0, 201});
    EXPECT_EQ(button->frame(), (tk::Rect{W - 50, H - 50, 40, 40}));
    table->setContentOffset({0, 200});
    EXPECT_EQ(button->frame(), (tk::Rect{W - 50, H, 40, 40})) << "exactly 200 is not above 200";
    table->setContentOffset({0, 800});
    // The rise from a large offset is animated, so the presented frame is read after 0.2.
    advance(0.2);
    EXPECT_EQ(button->presentedFrame(), (tk::Rect{W - 50, H - 50, 40, 40}));

    // The tap scrolls to the top; after 0.5 the offset is 0 and, back under 200, the button is
    // parked again.
    finger.tap(*button);
    advance(0.5);
    EXPECT_EQ(table->contentOffset(), (tk::Point{0, 0}));
    EXPECT_EQ(button->frame(), (tk::Rect{W - 50, H, 40, 40}));
}

TEST_F(ChannelScreenTest, TheListSlidesUnderTheHeaderWhileTheFingerGoesUpAndBackWhenItGoesDown)
{
    open(1);
    loadThreePages();
    auto* table = page->tableView();
    // The pull-ups moved the finger up.
    EXPECT_EQ(table->frame(), (tk::Rect{0, 46, W, H - 46}));
    EXPECT_TRUE(page->tipLabel()->isHidden()) << "the first pull-down's tip went at the first move up";

    table->setContentOffset({0, 300}); // by code: no translation, no move
    EXPECT_EQ(table->frame(), (tk::Rect{0, 46, W, H - 46}));

    finger.drag({W / 2, 300}, {W / 2, 350}, 0.3);
    // Dragging the finger down by 50 moves the list down to 96, again shrinking its height to
    // match.
    EXPECT_EQ(table->frame(), (tk::Rect{0, 96, W, H - 96}));
    advance(1);

    // A fresh pull-down shows the tip; moving the finger up then both hides the tip and lifts the
    // list back to 46.
    waitOutTip();
    pullDown();
    ASSERT_FALSE(page->tipLabel()->isHidden());
    finger.drag({W / 2, 400}, {W / 2, 300}, 0.3);
    EXPECT_TRUE(page->tipLabel()->isHidden());
    EXPECT_EQ(table->frame(), (tk::Rect{0, 46, W, H - 46}));
    advance(1);

    // Each coming on screen puts the list back at 96.
    finger.drag({W / 2, 400}, {W / 2, 300}, 0.3);
    // The list is at 46 before the page leaves, so the reappearance below visibly moves it.
    ASSERT_EQ(table->frame().y(), 46);
    navigation->pushViewController(otherScreen, false);
    navigation->popViewControllerAnimated(false);
    EXPECT_EQ(table->frame(), (tk::Rect{0, 96, W, H - 96}));
}

TEST_F(ChannelScreenTest, TheAutomaticPullDownWaitsForTheFirstAppearanceOnlineAndRunsOnce)
{
    // Offline, the first appearance plans no pull-down, so the flag stays set and no pull is
    // counted.
    tk::Reachability::setOverride(tk::NetworkStatus::NotReachable);
    open(5);
    settle();
    advance(1);
    EXPECT_TRUE(page->canAutoRefresh());
    EXPECT_EQ(page->pullCount(), 0);

    tk::Reachability::setOverride(tk::NetworkStatus::ReachableViaWiFi);
    // Coming back online is the first appearance that can pull; the flag clears at once and the
    // pull follows after a delay between 0.45 and 0.55.
    navigation->pushViewController(otherScreen, false);
    navigation->popViewControllerAnimated(false);
    EXPECT_FALSE(page->canAutoRefresh());
    const std::size_t lists = content.listRequests().size();
    advance(0.45);
    EXPECT_EQ(content.listRequests().size(), lists);
    advance(0.1);
    EXPECT_EQ(page->pullCount(), 1);
    // The site counts the request once it has arrived.
    ASSERT_TRUE(settle());
    EXPECT_EQ(content.listRequests().size(), lists + 1);

    // Coming back from another screen reloads the list and pulls nothing.
    waitOutTip();
    // A second return must neither pull nor ask for a list; the 11 rows are the banner, nine
    // articles and one tag row.
    navigation->pushViewController(otherScreen, false);
    navigation->popViewControllerAnimated(false);
    advance(3);
    settle();
    EXPECT_EQ(page->pullCount(), 1);
    EXPECT_EQ(content.listRequests().size(), lists + 1);
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 11);
}

TEST_F(ChannelScreenTest, AnArticleRowHandsItsSixValuesToTheArticleScreenWhichIsPushed)
{
    std::vector<ArticleHandOver> handed;
    auto detail = std::make_shared<tk::ViewController>();
    ScreenFactory::setDetailMaker([&](const ArticleHandOver& article) {
        handed.push_back(article);
        return detail;
    });
    open(1);
    firstPullDown();

    finger.tap(*showRow(4)); // article 996, with a null cover
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].ID, 996);
    EXPECT_EQ(handed[0].Title, "标题996");
    EXPECT_EQ(handed[0].Detail, "描述996");
    // Comment counts are three times the ID in the served records, so 996 gives 2988 and banner
    // 9005 gives 27015.
    EXPECT_EQ(handed[0].comCount, 2988);
    EXPECT_TRUE(handed[0].Cover.is_null());
    EXPECT_EQ(handed[0].Type, "news");
    // The made screen is pushed and is on top at once, before the 0.5 advance.
    EXPECT_EQ(navigation->topViewController(), detail.get());
    advance(0.5);
    navigation->popViewControllerAnimated(false);

    // The banner opens its first record; a tap on the banner row itself is the carousel's.
    showRow(0);
    // The tap goes to the carousel view, which hands over the banner record with its cover URL
    // built from the server base.
    finger.tap(*page->roundView());
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[1].ID, 9005);
    EXPECT_EQ(handed[1].Title, "横幅zixun9005");
    EXPECT_EQ(handed[1].Cover, content.base() + "/pic/9005.jpg");
    EXPECT_EQ(handed[1].comCount, 27015);
}

TEST_F(ChannelScreenTest, ATagRowHandsItsKeyAndNameToTheTagList)
{
    std::vector<TagHandOver> handed;
    ScreenFactory::setTagsMaker([&](const TagHandOver& tag) {
        handed.push_back(tag);
        return nullptr;
    });
    open(1);
    firstPullDown();
    pullUp();
    ASSERT_TRUE(settle());

    // With two pages loaded, row 20 is the second tag row, tag index 1, which is key498.
    finger.tap(*showRow(20));
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].Key, "key498");
    EXPECT_EQ(handed[0].TagsName, "标签498");
    // A maker returning nullptr leaves the page on top, while the values are still handed over.
    EXPECT_EQ(navigation->topViewController(), page.get()) << "no tag list to push";
}

TEST_F(ChannelScreenTest, ARowWhoseTagHasNotComeShowsThePlaceholderAndDoesNothing)
{
    content.intercept = [](const Request& request) -> std::optional<Answer> {
        // Tag requests get an empty page, so the tag rows have no tag behind them.
        if (request.path == ContentServer::tagPath)
            return Answer{200, R"({"data":[],"lastid":0})"};
        return std::nullopt;
    };
    int taps = 0;
    ScreenFactory::setTagsMaker([&](const TagHandOver&) {
        ++taps;
        return nullptr;
    });
    open(1);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(page->tagKeys().empty());
    // Row 10 is still a tag row after nine articles; it shows the tag background with the
    // placeholder picture, and the tap below must not call the maker.
    auto* cell = showRow(10);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(page->tagsBackView()->isDescendantOf(cell));
    EXPECT_EQ(page->tagsImageView()->image(), tk::Image::named("rollpic_default"));
    finger.tap(*cell);
    EXPECT_EQ(taps, 0);
}

TEST_F(ChannelScreenTest, ByDefaultATapPushesTheArticleScreenWithTheRowsValues)
{
    open(1);
    firstPullDown();
    // With no maker set, the tap pushes a DetailViewController carrying row 1's article 999.
    finger.tap(*showRow(1));
    auto* detail = dynamic_cast<DetailViewController*>(navigation->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->ID, 999);
    EXPECT_EQ(detail->Title, "标题999");
    EXPECT_EQ(detail->comCount, 2997);
}

TEST_F(ChannelScreenTest, LeavingThePageGrowsTheChannelsVisitCounters)
{
    open(0);
    // Visit counters of channel 0 are stored under the hot channel name.
    EXPECT_EQ(page->getNameToSave()[0], "hot_gg_visit_count");
    auto& store = tk::UserDefaults::standard();
    advance(10);
    navigation->pushViewController(otherScreen, false);
    // After a stay of 10 the values are 1, 1, 10, 1; across the three leaves the first and last
    // values count leaves, the third adds the seconds of each stay and the second stays 1.
    EXPECT_EQ(VisitCounter::storedValues(store, "hot"), (std::vector<long long>{1, 1, 10, 1}));
    EXPECT_EQ(page->stayCount(), 10);

    navigation->popViewControllerAnimated(false);
    advance(20);
    navigation->pushViewController(otherScreen, false);
    EXPECT_EQ(VisitCounter::storedValues(store, "hot"), (std::vector<long long>{2, 1, 30, 2}));

    // Whole days of a stay are not counted.
    navigation->popViewControllerAnimated(false);
    // 25 hours and 59 seconds is 90059; the counter adds 3659, dropping the 86400 of one whole
    // day.
    advance(25 * 3600 + 59);
    navigation->pushViewController(otherScreen, false);
    EXPECT_EQ(VisitCounter::storedValues(store, "hot"), (std::vector<long long>{3, 1, 30 + 3659, 3}));
    // Only the channel that was left is counted.
    EXPECT_TRUE(VisitCounter::storedValues(store, "zixun").empty());
}

TEST_F(ChannelScreenTest, SwitchingChannelsOnTheHomeScreenCountsTheVisitOfThePageLeft)
{
    auto home = std::make_shared<NewsViewController>();
    navigation = std::make_shared<tk::NavigationController>(home);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    // The home screen holds six channel pages; the first is the hot page, already on screen with
    // its list at 96.
    ASSERT_EQ(home->viewControllers().size(), 6u);
    auto hot = home->viewControllers()[0];
    ASSERT_EQ(hot->appearanceState(), tk::AppearanceState::Appeared);
    EXPECT_EQ(hot->tableView()->frame(), (tk::Rect{0, 96, W, H - 96}));
    advance(0.5);
    EXPECT_EQ(hot->pullCount(), 1) << "page 0 pulls down after the launch";
    // 0.5 plus 11.5 gives the 12 counted for hot when the channel changes.
    advance(11.5);

    // The bar item tagged 102 switches to page 2, the yejie channel, which pulls once on its first
    // appearance and has no counter yet.
    finger.tap(*home->channelBar()->viewWithTag(102));
    advance(1);
    auto& store = tk::UserDefaults::standard();
    EXPECT_EQ(VisitCounter::storedValues(store, "hot"), (std::vector<long long>{1, 1, 12, 1}));
    EXPECT_TRUE(VisitCounter::storedValues(store, "yejie").empty());
    EXPECT_EQ(home->viewControllers()[2]->channelKey(), "yejie");
    EXPECT_EQ(home->viewControllers()[2]->pullCount(), 1);
    settle();
}

} // namespace
} // namespace channelpage
