/*
 * Tests the channel page's normal loading: the first open, pull-up paging, pull-down refresh, the
 * order of requests, the tip's slide animation, when pulls are refused, and dropping answers that
 * a later pull has overtaken. Judging by the expected values, the fixture's content server serves
 * article IDs counting down, nine per page, after the previd cursor. idRange(first, n) names n IDs
 * downward from first, so the first page is 999 to 991 and its cursor is 991. Pulls are driven
 * through fixture helpers, and request targets and the user-defaults copies are checked after the
 * clock settles.
 */
#include "news/ChannelPageFixture.h"

#include "foundation/UserDefaults.h"
#include "net/MyNetWorking.h"
#include "ui/Animation.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace channelpage {
namespace {

// Gives nullopt when the query has no previd at all, so a first-page request differs from one that
// carries an empty cursor.
std::optional<std::string> previd(const Request& request)
{
    auto fields = queryOf(request);
    auto it = fields.find("previd");
    return it == fields.end() ? std::nullopt : std::optional<std::string>(it->second);
}

TEST_F(ChannelPageTest, PageStartWithoutStoredListsRequestsAllThreeAndAppends)
{
    open(1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(content.bannerRequests().size(), 1u);
    ASSERT_EQ(content.listRequests().size(), 1u);
    // A first-page list request carries no cursor.
    EXPECT_FALSE(previd(content.listRequests()[0]));
    EXPECT_EQ(content.listRequests()[0].target(), "/open/article/list.json?pagesize=9&ch=zixun");
    ASSERT_EQ(content.tagRequests().size(), 1u);
    EXPECT_EQ(content.tagRequests()[0].target(), "/open/article/tag/list.json?&pagesize=1");
    EXPECT_EQ(ids(page->articleIDs()), idRange(999, 9));
    EXPECT_EQ(page->lastID(), 991);
    EXPECT_EQ(page->tagKeys(), tk::Json::array({"key499"}));
    EXPECT_EQ(page->bannerIDs().size(), 5u);
    EXPECT_EQ(page->pullCount(), 0);
    EXPECT_TRUE(page->usesStoredCopies());
}

TEST_F(ChannelPageTest, WithoutStoredListsTheLoadingPictureGoesWhenTheListIsInNotAtTheFirstPullDown)
{
    // The hot channel's banner comes from the configuration, whose answer
    // never touches the picture; the other channels' banner answer does.
    for (long long mark : {0LL, 1LL}) {
        SCOPED_TRACE(mark);
        for (const char* key : {"list_hot", "tags_hot", "scrr_hot", "list_zixun", "tags_zixun", "scr_zixun"})
            tk::UserDefaults::standard().removeObjectForKey(key);
        open(mark);
        ASSERT_TRUE(page->loadingV && page->loadingV->superview()) << "the picture covers the first load";
        ASSERT_TRUE(settle());
        EXPECT_EQ(ids(page->articleIDs()), idRange(999, 9));
        EXPECT_EQ(page->pullCount(), 0) << "the automatic pull-down has not run yet";
        EXPECT_FALSE(page->loadingV->superview());
        window->setRootViewController(nullptr);
        settle();
    }
}

TEST_F(ChannelPageTest, PullUpAppendsTheNextPageAndTagAndPullDownGoesOnFromTheLastCursor)
{
    open(1);
    // After this the page has made its automatic pull-down and the tip is on show.
    firstPullDown();
    ASSERT_EQ(page->pullCount(), 1);
    ASSERT_EQ(ids(page->articleIDs()), idRange(999, 9));
    const std::size_t listsBefore = content.listRequests().size();
    const std::size_t tagsBefore = content.tagRequests().size();
    const std::size_t bannersBefore = content.bannerRequests().size();

    pullUp();
    ASSERT_TRUE(settle());
    ASSERT_EQ(content.listRequests().size(), listsBefore + 1);
    // 991 is the last ID of the first page, and 499 the last tag number; each pull-up goes on from
    // those cursors.
    EXPECT_EQ(previd(content.listRequests().back()), "991");
    ASSERT_EQ(content.tagRequests().size(), tagsBefore + 1);
    EXPECT_EQ(previd(content.tagRequests().back()), "499");
    EXPECT_EQ(content.bannerRequests().size(), bannersBefore) << "a plain pull-up leaves the banner";
    EXPECT_EQ(ids(page->articleIDs()), idRange(999, 18));
    EXPECT_EQ(page->tagKeys(), tk::Json::array({"key499", "key498"}));
    EXPECT_TRUE(page->tipLabel()->isHidden()) << "no tip after a pull-up";
    EXPECT_EQ(page->refreshFooter()->state(), RefreshComponent::State::Idle);

    pullUp();
    ASSERT_TRUE(settle());
    EXPECT_EQ(ids(page->articleIDs()), idRange(999, 27));
    auto stored = tk::UserDefaults::standard().objectForKey("list_zixun");
    ASSERT_TRUE(stored);
    // The stored list is six parallel columns, each as long as the 27 articles appended so far.
    ASSERT_EQ(stored->size(), 6u);
    for (const auto& column : *stored)
        EXPECT_EQ(column.size(), 27u);
    EXPECT_EQ((*tk::UserDefaults::standard().objectForKey("tags_zixun"))[0].size(), 3u);

    waitOutTip();
    pullDown();
    ASSERT_TRUE(settle());
    EXPECT_EQ(page->pullCount(), 2);
    // 973 is the last ID after three pages: 999 - 26.
    EXPECT_EQ(previd(content.listRequests().back()), "973") << "after the last appended page";
    EXPECT_FALSE(previd(content.tagRequests().back())) << "the tags start again";
    // Continuing from cursor 973 gives 972 to 964, which replace the whole list.
    EXPECT_EQ(ids(page->articleIDs()), idRange(972, 9)) << "a pull-down replaces the list";
    EXPECT_EQ(page->tagKeys(), tk::Json::array({"key499"}));
    EXPECT_EQ(page->bannerIDs().size(), 5u);
}

TEST_F(ChannelPageTest, APullDownRequestsBannerFirstTagAndListInThatOrder)
{
    open(1);
    firstPullDown();
    waitOutTip();

    // Five requests the server holds take five of the client's six connections
    // to it, so the page's three go out one after another, in issue order.
    content.server.on("/hold", [](const Request&) { return Answer::held(); });
    // Captured by reference; the test waits for all five to finish before returning, so the
    // callbacks never outlive it.
    int heldDone = 0;
    for (int i = 0; i < 5; ++i)
        MyNetWorking::download(content.base() + "/hold", {},
                               [&](std::optional<std::string>, std::optional<tk::Json>, std::optional<HttpError>) {
                                   ++heldDone;
                               });
    ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return content.server.heldCount() == 5; }, 5));
    const std::size_t before = content.server.requests().size();

    pullDown();
    std::vector<std::string> order;
    // Collects the list and tag requests issued after `before`, and reports done once three have
    // arrived.
    auto contentRequests = [&] {
        order.clear();
        const auto& all = content.server.requests();
        for (std::size_t i = before; i < all.size(); ++i)
            if (all[i].path == ContentServer::listPath || all[i].path == ContentServer::tagPath)
                order.push_back(all[i].target());
        return order.size() >= 3;
    };
    ASSERT_TRUE(tk::RunLoop::main().runUntil(contentRequests, 5));
    // Banner (type=hprec, five per page), then first tag page without cursor, then the list
    // continued from 991.
    EXPECT_EQ(order, (std::vector<std::string>{"/open/article/list.json?type=hprec&pagesize=5&ch=zixun",
                                               "/open/article/tag/list.json?&pagesize=1",
                                               "/open/article/list.json?pagesize=9&ch=zixun&previd=991"}));
    content.server.releaseHeld();
    ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return heldDone == 5; }, 5));
}

TEST_F(ChannelPageTest, TheTipSlidesDownUnderTheHeaderAndBackAndEndsTheHeader)
{
    open(0);
    settle();
    advance(0.5);
    auto* tip = page->tipLabel();
    EXPECT_FALSE(tip->isHidden());
    EXPECT_EQ(tip->text(), "成功为您推荐9条内容");
    // While the 1.0 s slide runs, the frame already reads its end value: y 96, height 31.
    EXPECT_EQ(tip->frame(), (tk::Rect{0, 96, W, 31})) << "the model value is the end of the slide";
    EXPECT_EQ(page->refreshHeader()->state(), RefreshComponent::State::Idle);
    auto running = tk::Animation::running();
    ASSERT_FALSE(running.empty());
    bool tipSlide = false;
    for (const auto& animation : running)
        tipSlide = tipSlide || (animation.view == tip && animation.duration == 1.0);
    EXPECT_TRUE(tipSlide);

    advance(1.0);
    EXPECT_FALSE(tip->isHidden());
    // After the slide down, the tip slides back to y 64 at height 30 over 1.2 s and is then
    // hidden.
    EXPECT_EQ(tip->frame(), (tk::Rect{0, 64, W, 30}));
    bool back = false;
    for (const auto& animation : tk::Animation::running())
        back = back || (animation.view == tip && animation.duration == 1.2);
    EXPECT_TRUE(back);
    advance(1.2);
    EXPECT_TRUE(tip->isHidden());
}

TEST_F(ChannelPageTest, PullDownIsRefusedWhileTheTipShowsAndOffline)
{
    open(1);
    firstPullDown();
    ASSERT_FALSE(page->tipLabel()->isHidden());
    const std::size_t before = content.contentRequestCount();

    // Refused while the tip shows, and the header returns to idle.
    pullDown(); // the tip is on show
    EXPECT_EQ(page->pullCount(), 1);
    EXPECT_EQ(page->refreshHeader()->state(), RefreshComponent::State::Idle);

    waitOutTip();
    tk::Reachability::setOverride(tk::NetworkStatus::NotReachable);
    pullDown();
    EXPECT_EQ(page->refreshHeader()->state(), RefreshComponent::State::Idle);
    pullUp();
    EXPECT_EQ(page->refreshFooter()->state(), RefreshComponent::State::Idle);
    settle();
    // No content request went out for either refused pull.
    EXPECT_EQ(content.contentRequestCount(), before);
    EXPECT_EQ(page->pullCount(), 1);
    EXPECT_TRUE(page->tipLabel()->isHidden());
    EXPECT_EQ(page->articleIDs().size(), 9u);
}

TEST_F(ChannelPageTest, AnAnswerOvertakenByALaterPullIsDropped)
{
    open(1);
    firstPullDown();
    waitOutTip();

    // The next pull-down's list answer is held back ...
    bool holdList = true;
    // Holds only the first article-list answer, so the pull-down's list stays unanswered while
    // other requests are served.
    content.intercept = [&](const Request& request) -> std::optional<Answer> {
        if (holdList && request.path == ContentServer::listPath && queryOf(request)["type"] != "hprec") {
            holdList = false;
            Answer answer = content.normalAnswer(request);
            answer.hold = true;
            return answer;
        }
        return std::nullopt;
    };
    pullDown();
    ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return content.server.heldCount() == 1; }, 5));
    EXPECT_EQ(previd(content.listRequests().back()), "991");

    // ... while a pull-up appends the page after the list on show.
    content.intercept = nullptr;
    pullUp();
    ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return page->articleIDs().size() == 18; }, 5));
    EXPECT_EQ(ids(page->articleIDs()), idRange(999, 18));

    // The pull-down's late answer neither replaces the newer list nor is appended to it.
    content.server.releaseHeld();
    ASSERT_TRUE(settle());
    EXPECT_EQ(ids(page->articleIDs()), idRange(999, 18));
    // The cursor and the stored copy are still those of the 18-article list built by the pull-up.
    EXPECT_EQ(page->lastID(), 982);
    EXPECT_EQ((*tk::UserDefaults::standard().objectForKey("list_zixun"))[0].size(), 18u);
}

TEST_F(ChannelPageTest, APullUpAnswerOvertakenByAPullDownIsDropped)
{
    open(1);
    firstPullDown();
    waitOutTip();

    bool holdList = true;
    content.intercept = [&](const Request& request) -> std::optional<Answer> {
        if (holdList && request.path == ContentServer::listPath && queryOf(request)["type"] != "hprec") {
            holdList = false;
            Answer answer = content.normalAnswer(request);
            answer.hold = true;
            return answer;
        }
        return std::nullopt;
    };
    pullUp();
    ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return content.server.heldCount() == 1; }, 5));
    pullDown();
    // The pull-down continues from cursor 991 and gives 990 to 982.
    ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return page->pullCount() == 2 && page->lastID() == 982; }, 5));
    EXPECT_EQ(ids(page->articleIDs()), idRange(990, 9));

    content.server.releaseHeld();
    ASSERT_TRUE(settle());
    // Released afterwards, the pull-up's held answer was dropped because the later pull-down had
    // replaced the list.
    EXPECT_EQ(ids(page->articleIDs()), idRange(990, 9)) << "the late page is not appended to the new list";
}

} // namespace
} // namespace channelpage
