/*
 * Tests how the channel page behaves when its content requests fail or bring unusable answers. The
 * cases cover failed article lists, tags, banners and configuration, malformed or deeply nested
 * JSON, and retrying from the error view. The ChannelPageTest fixture supplies a content server
 * whose intercept hook can replace answers, a clock driven by advance and settle, and pull
 * gestures; failOn installs an intercept for one kind of request. After each step a test checks
 * what is on show (alert messages, the error view, the loading picture) against the article IDs,
 * the list cursor lastID and the copy stored in user defaults under "list_zixun".
 */
#include "news/ChannelPageFixture.h"

#include "news/CachedList.h"
#include "ui/AlertView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace channelpage {
namespace {

class ChannelFailureTest : public ChannelPageTest {
protected:
    // Alerts are found as AlertView subviews of the window, so an empty result means every message
    // box has closed.
    std::vector<std::string> alerts() const
    {
        std::vector<std::string> messages;
        for (const auto& view : window->subviews())
            if (auto* alert = dynamic_cast<tk::AlertView*>(view.get()))
                messages.push_back(alert->message());
        return messages;
    }
    // The error view counts as shown only while attached to the page's own view; a detached one
    // still held in the field does not count.
    bool errorViewShows() const { return page->errorView && page->errorView->superview() == page->view().get(); }
    bool loadingPictureShows() const { return page->loadingV && page->loadingV->superview(); }

    // Replaces any earlier intercept; requests for which `which` is false get nullopt and so fall
    // through to the server's own handling.
    void failOn(std::function<bool(const Request&)> which, Answer answer)
    {
        content.intercept = [which = std::move(which), answer](const Request& request) -> std::optional<Answer> {
            if (which(request))
                return answer;
            return std::nullopt;
        };
    }
    static bool isList(const Request& request)
    {
        // Banner requests share listPath but carry type=hprec, so this picks out only the
        // article-list requests.
        return request.path == ContentServer::listPath && queryOf(request)["type"] != "hprec";
    }

    // Clears the root view controller before dropping the page and navigation, so nothing keeps
    // the page alive and the expiry check can hold. It then removes the channel's stored copies,
    // so the next open starts with no stored lists.
    void reopen(long long mark)
    {
        std::weak_ptr<PageDetailController> old = page;
        window->setRootViewController(nullptr);
        page.reset();
        navigation.reset();
        settle();
        EXPECT_TRUE(old.expired()) << "a page that nothing shows is gone";
        for (const char* key : {"list_zixun", "tags_zixun", "scr_zixun"})
            tk::UserDefaults::standard().removeObjectForKey(key);
        open(mark);
    }
};

TEST_F(ChannelFailureTest, AFailedArticlePageSaysSoAndShowsTheErrorView)
{
    failOn(isList, Answer{500, "oops", "text/plain"});
    open(1);
    // Checked before settle, while the first load is still under way.
    EXPECT_TRUE(loadingPictureShows()) << "the loading picture covers the first load";
    ASSERT_TRUE(settle());
    EXPECT_EQ(alerts(), std::vector<std::string>{"网络不给力"});
    EXPECT_TRUE(errorViewShows());
    EXPECT_FALSE(loadingPictureShows());
    EXPECT_TRUE(page->articleIDs().empty());

    // The automatic pull-down takes the error view away as soon as it has asked.
    content.intercept = nullptr;
    // The automatic pull-down runs 0.5 s after the page opens.
    advance(0.5);
    EXPECT_EQ(page->pullCount(), 1);
    EXPECT_FALSE(errorViewShows());
    advance(0.3);
    // 0.5 s plus 0.3 s makes the 0.8 s after which the box closes.
    EXPECT_TRUE(alerts().empty()) << "the message box closes by itself after 0.8 s";
    ASSERT_TRUE(settle());
    EXPECT_EQ(ids(page->articleIDs()), idRange(999, 9));

    // A failed pull-down keeps the list, its cursor and its stored copy; the step of the counter stays.
    waitOutTip();
    // A 200 answer whose body is HTML and not JSON counts as a failed load.
    failOn(isList, Answer{200, "<html>maintenance</html>", "text/html"});
    pullDown();
    ASSERT_TRUE(settle());
    EXPECT_EQ(page->pullCount(), 2);
    EXPECT_EQ(ids(page->articleIDs()), idRange(999, 9));
    EXPECT_EQ(page->lastID(), 991);
    // The first stored column still holds the nine articles of the earlier list.
    EXPECT_EQ(CachedList::read(tk::UserDefaults::standard(), "list_zixun", 6, 4)->at(0).size(), 9u);
    EXPECT_EQ(alerts(), std::vector<std::string>{"网络不给力"});
    EXPECT_TRUE(errorViewShows());
}

TEST_F(ChannelFailureTest, AListWhoseMembersAreNoneOfThemUsableRecordsChangesNothing)
{
    open(1);
    advance(0.5);
    ASSERT_TRUE(settle());
    ASSERT_EQ(ids(page->articleIDs()), idRange(999, 9));
    const tk::Json columns = page->articleColumns();
    const int rows = page->tableView()->numberOfRowsInSection(0);
    const long long cursor = page->lastID();

    waitOutTip();
    // None of the four members is an object with a usable ID (an array, an object without ID, a
    // null ID, an object ID), so the answer is a failure despite its lastid of 5.
    failOn(isList, Answer{200, R"({"data":[[{"ID":1}],{"Title":"no id"},{"ID":null},{"ID":{"n":2}}],"lastid":5})"});
    pullDown();
    ASSERT_TRUE(settle());
    EXPECT_EQ(page->pullCount(), 2);
    EXPECT_EQ(page->articleColumns(), columns);
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), rows);
    EXPECT_EQ(page->lastID(), cursor);
    EXPECT_EQ(CachedList::read(tk::UserDefaults::standard(), "list_zixun", 6, 4), columns) << "the stored copy stays";
    EXPECT_EQ(alerts(), std::vector<std::string>{"网络不给力"});
    EXPECT_TRUE(errorViewShows());
}

// A failed tag or banner request shows the error view without any alert, while the articles still
// arrive.
TEST_F(ChannelFailureTest, AFailedTagOrBannerShowsTheErrorViewAlone)
{
    struct Case {
        const char* name;
        std::function<bool(const Request&)> which;
    } cases[] = {
        {"tag", [](const Request& r) { return r.path == ContentServer::tagPath; }},
        {"banner", [](const Request& r) { return queryOf(r)["type"] == "hprec"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        failOn(c.which, Answer{404, "gone", "text/plain"});
        reopen(1);
        ASSERT_TRUE(settle());
        EXPECT_TRUE(errorViewShows());
        EXPECT_TRUE(alerts().empty());
        EXPECT_FALSE(loadingPictureShows());
        EXPECT_EQ(page->articleIDs().size(), 9u) << "the articles came";
        // Lets pending timers run out before the next case reopens the page.
        advance(1);
    }
}

TEST_F(ChannelFailureTest, AHotConfigurationWithoutABannerKeepsTheBannerOnShow)
{
    // Mark 0 opens the hot channel, whose banner comes from the configuration answer.
    open(0);
    ASSERT_TRUE(settle());
    ASSERT_EQ(page->bannerIDs(), tk::Json::array({7777}));
    const char* bodies[] = {
        "",                                              // not JSON
        R"([1])",                                        // not an object
        R"({"other":1})",                                // no "virorizeveze"
        R"({"virorizeveze":{"data":[]}})",               // no first record
        R"({"virorizeveze":{"data":{"ID":1}}})",         // data not an array
        R"({"virorizeveze":{"data":[null]}})",           // first record not an object
        R"({"virorizeveze":{"data":[{"Title":"x"}]}})",  // no ID
        R"({"virorizeveze":[]})",
    };
    advance(0.5);
    ASSERT_TRUE(settle());
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        failOn([](const Request& r) { return r.path == ContentServer::configPath; }, Answer{200, body});
        waitOutTip();
        pullDown();
        ASSERT_TRUE(settle());
        EXPECT_EQ(page->bannerIDs(), tk::Json::array({7777}));
        EXPECT_EQ(page->bannerTitleLabel()->text(), "头条横幅");
        EXPECT_FALSE(errorViewShows());
        // The copy stored under "scrr_hot" keeps the banner ID 7777 at index 2 as well.
        EXPECT_EQ((*tk::UserDefaults::standard().objectForKey("scrr_hot"))[2], tk::Json::array({7777}));
    }
    // A server error on the configuration likewise leaves the banner and shows no error view.
    failOn([](const Request& r) { return r.path == ContentServer::configPath; }, Answer{503, "", "text/plain"});
    waitOutTip();
    pullDown();
    ASSERT_TRUE(settle());
    EXPECT_EQ(page->bannerIDs(), tk::Json::array({7777}));
    EXPECT_FALSE(errorViewShows());
}

TEST_F(ChannelFailureTest, MalformedArticleAnswersNeverBreakThePageAndKeepTheColumnsEven)
{
    // Each case gives the answer body, whether it should count as a failure, the article IDs
    // expected and the cursor expected. Data that is not an array, or that has members of which
    // none are usable, fails; empty or missing data succeeds with no rows. Unusable members are
    // skipped. An ID of "8" reads as 8, and null fields are accepted. A numeric or numeric-string
    // lastid is read, any other gives 0, and 8589934592 (2^33) shows the cursor keeps more than 32
    // bits.
    struct Case {
        const char* body;
        bool failure;
        std::vector<long long> ids;
        long long lastid;
    } cases[] = {
        {R"([{"ID":1}])", true, {}, 0},
        {R"({"data":{"ID":1},"lastid":5})", true, {}, 0},
        {R"({"data":null})", true, {}, 0},
        {R"({"data":"abc"})", true, {}, 0},
        {R"({"data":[[{"ID":1}],{"Title":"no id"}],"lastid":12})", true, {}, 0},
        {R"({"data":[],"lastid":12})", false, {}, 12},
        {R"({"lastid":12})", false, {}, 12},
        {R"({"data":[1,"x",null,[],{"Title":"no id"},{"ID":null},{"ID":7}],"lastid":null})", false, {7}, 0},
        {R"({"data":[{"ID":"8","Title":null,"Descript":null,"Type":null,"CommentsCount":null,"Cover":null}],"lastid":"end"})",
         false, {8}, 0},
        {R"({"data":[{"ID":9,"Title":{"a":1},"Cover":17,"CommentsCount":[1]}],"lastid":"42"})", false, {9}, 42},
        {R"({"data":[{"ID":10}],"lastid":8589934592})", false, {10}, 8589934592LL},
    };
    // Offline, so that only the start's own request is answered: the list is requested anyway.
    tk::Reachability::setOverride(tk::NetworkStatus::NotReachable);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        failOn(isList, Answer{200, c.body});
        reopen(1);
        ASSERT_TRUE(settle());
        EXPECT_EQ(errorViewShows(), c.failure);
        EXPECT_EQ(alerts().empty(), !c.failure);
        EXPECT_EQ(ids(page->articleIDs()), c.ids);
        EXPECT_EQ(page->lastID(), c.lastid);
        const tk::Json columns = page->articleColumns();
        for (const auto& column : columns)
            EXPECT_EQ(column.size(), c.ids.size());
        const std::optional<tk::Json> stored = CachedList::read(tk::UserDefaults::standard(), "list_zixun", 6, 4);
        EXPECT_EQ(stored.has_value(), !c.failure);
        if (stored) {
            EXPECT_EQ(*stored, columns) << "what is stored reads back as shown";
        }
        if (!c.ids.empty()) {
            page->tableView()->layoutIfNeeded();
            // The table shows one row more than there are articles.
            EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 1 + static_cast<int>(c.ids.size()));
            EXPECT_NE(page->tableView()->cellForRowAtIndexPath(tk::IndexPath::forRow(1, 0)), nullptr);
        }
        advance(1);
    }
}

// Arrays nested `depth` deep around `inner`.
std::string nestedArrays(std::size_t depth, const std::string& inner = "\"t\"")
{
    // nestedArrays(2) gives [["t"]]: depth brackets on each side of inner.
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST_F(ChannelFailureTest, AnAnswerNestedPastTheLimitIsAFailedLoadAndOneAtItIsRead)
{
    // The answer's object, "data" and the record are three levels.
    const std::size_t titleLimit = tk::maxJsonDepth - 3;
    const auto withTitle = [](const std::string& title) {
        return R"({"data":[{"ID":7,"Title":)" + title + R"(}],"lastid":5})";
    };
    open(1);
    advance(0.5);
    ASSERT_TRUE(settle());
    ASSERT_EQ(ids(page->articleIDs()), idRange(999, 9));
    const tk::Json columns = page->articleColumns();

    // A pull-down answered with a record whose title is 400,000 arrays (800 KB).
    waitOutTip();
    // Each level adds two bytes, so 400,000 levels make the 800 KB body.
    failOn(isList, Answer{200, withTitle(nestedArrays(400000))});
    pullDown();
    ASSERT_TRUE(settle());
    EXPECT_EQ(page->articleColumns(), columns) << "the list stays";
    // 991 is the cursor of the first nine-article page, unchanged by the failed pull.
    EXPECT_EQ(page->lastID(), 991);
    EXPECT_EQ(CachedList::read(tk::UserDefaults::standard(), "list_zixun", 6, 4), columns) << "the stored copy stays";
    EXPECT_EQ(alerts(), std::vector<std::string>{"网络不给力"});
    EXPECT_TRUE(errorViewShows());

    struct Case {
        const char* what;
        std::string body;
        bool read;
    } cases[] = {
        {"a title one level past the limit", withTitle(nestedArrays(titleLimit + 1)), false},
        {"the records themselves nested deep", R"({"data":)" + nestedArrays(100000, R"({"ID":7})") + "}", false},
        {"the cursor nested deep", R"({"data":[{"ID":7}],"lastid":)" + nestedArrays(100000, "5") + "}", false},
        {"a title at the limit", withTitle(nestedArrays(titleLimit)), true},
    };
    // Offline, so that only the start's own request is answered.
    tk::Reachability::setOverride(tk::NetworkStatus::NotReachable);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        failOn(isList, Answer{200, c.body});
        reopen(1);
        ASSERT_TRUE(settle());
        EXPECT_EQ(errorViewShows(), !c.read);
        EXPECT_EQ(alerts().empty(), c.read);
        EXPECT_EQ(ids(page->articleIDs()), c.read ? std::vector<long long>{7} : std::vector<long long>{});
        const std::optional<tk::Json> stored = CachedList::read(tk::UserDefaults::standard(), "list_zixun", 6, 4);
        EXPECT_EQ(stored.has_value(), c.read);
        if (stored) {
            // Column 5 holds the titles; a title that parsed but is an array shows as an empty
            // string.
            EXPECT_EQ(page->articleColumns()[5][0], "") << "a title that is no text shows none";
            EXPECT_EQ(*stored, page->articleColumns());
        }
        advance(1);
    }
}

// A first start offline still requests the list and fails. Tapping the error view offline only
// shows an alert. Tapping it online rebuilds the page's views and loads again.
TEST_F(ChannelFailureTest, TheErrorViewRetriesOnlyOnlineAndTheRetrySetsThePageUpAgain)
{
    failOn(isList, Answer{500, "", "text/plain"});
    tk::Reachability::setOverride(tk::NetworkStatus::NotReachable);
    open(1);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(errorViewShows()) << "a first start offline fails its article request";
    EXPECT_EQ(content.listRequests().size(), 1u) << "requested anyway";
    EXPECT_TRUE(content.bannerRequests().empty()) << "a missing banner is not requested offline";
    advance(1);

    finger.tap(*page->errorView);
    EXPECT_EQ(alerts(), std::vector<std::string>{"请检查网络"});
    EXPECT_TRUE(errorViewShows());
    advance(1);

    tk::Reachability::setOverride(tk::NetworkStatus::ReachableViaWiFi);
    content.intercept = nullptr;
    // Kept alive here so the old table can be checked after the page has replaced it.
    std::shared_ptr<tk::View> oldTable = page->tableView()->retained();
    finger.tap(*page->errorView);
    EXPECT_NE(page->tableView(), oldTable.get()) << "the page's views are built again";
    EXPECT_EQ(oldTable->superview(), nullptr);
    EXPECT_TRUE(page->canAutoRefresh());
    ASSERT_TRUE(settle());
    EXPECT_EQ(ids(page->articleIDs()), idRange(999, 9));
    EXPECT_EQ(content.bannerRequests().size(), 1u);

    // The page is still on show: the next coming on screen pulls down after 0.5 s.
    advance(1);
    EXPECT_EQ(page->pullCount(), 0);
    navigation->pushViewController(std::make_shared<tk::ViewController>(), false);
    // Pushing and popping another controller brings the page on screen again, which plans the
    // pull-down.
    navigation->popViewControllerAnimated(false);
    advance(0.5);
    EXPECT_EQ(page->pullCount(), 1);
}

TEST_F(ChannelFailureTest, APullDownRemovesTheErrorViewEvenOffline)
{
    failOn(isList, Answer{500, "", "text/plain"});
    open(1);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(errorViewShows());
    tk::Reachability::setOverride(tk::NetworkStatus::NotReachable);
    advance(0.5); // the automatic pull-down was planned online
    EXPECT_FALSE(errorViewShows());
    // The pull-down still takes the error view away before it is refused, so the count stays at 0.
    EXPECT_EQ(page->pullCount(), 0) << "refused offline";
}

} // namespace
} // namespace channelpage
