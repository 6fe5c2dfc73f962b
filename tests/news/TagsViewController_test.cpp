/*
 * Tests the tag article list screen end to end against a loopback test server whose API base and
 * reachability are set in SetUp, so each test picks the online, cellular or offline path. Each
 * test sets the "cache" and "img" switches in user defaults and chooses the list's reply through
 * the `answer` hook, or holds it until releaseHeld(). It then opens the screen and runs the main
 * loop with settle() until no request, decode or posted task is pending. Only then does it check
 * views, rows, columns() and what was stored under the tag's key. A list is kept as six parallel
 * arrays: titles, descriptions, comment counts, types, ids and covers.
 */
#include "news/TagsViewController.h"

#include "foundation/Reachability.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "foundation/UserDefaults.h"
#include "news/CachedList.h"
#include "news/NewsCell.h"
#include "news/DetailViewController.h"
#include "news/ScreenFactory.h"
#include "platform/HttpClient.h"
#include "platform/ImageLoader.h"
#include "platform/RefreshComponent.h"
#include "support/TestEnvironment.h"
#include "support/TestHttpServer.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TableView.h"
#include "ui/TouchDriver.h"
#include "ui/ViewDump.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using test::TestHttpServer;
using Answer = TestHttpServer::Answer;
using tk::Json;

// Route of the tag list; listRequests() filters the server's request log by this path, so counts
// cover list requests only.
constexpr const char* listPath = "/open/article/list.json";
// The default key is both the request's tag parameter and the user-defaults key the loaded list is
// stored under, as storedUnder(tagKey) checks show.
constexpr const char* tagKey = "zhinengshouji";
constexpr const char* tagName = "智能手机";

// Raw PNG bytes from the source tree, served for both cover routes so that cover loads can finish
// and be decoded.
std::string pictureBytes()
{
    std::ifstream in(test::sourceDir() + "/resources/hud/error.png", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Covers loaded from the site are named by their URL and placeholders by their asset name; a null
// view or image yields "" so comparisons fail instead of crashing.
std::string imageName(const tk::ImageView* view)
{
    return view && view->image() ? view->image()->name() : "";
}

// A missing key comes back as a null Json, which never equals a stored list, so the assertion
// fails cleanly.
Json storedUnder(const std::string& key)
{
    return tk::UserDefaults::standard().objectForKey(key).value_or(Json());
}

// A tag list pushed onto a navigation stack in a visible window, against a
// small content server on loopback that answers the tag's list with
// `records` unless `answer` says otherwise.
class TagListTest : public ::testing::Test {
protected:
    // Order matters: the API base and reachability must be set before any screen exists, and
    // records use server.url(), which needs the running server member.
    void SetUp() override
    {
        tk::Settings::shared().apiBase = server.baseURL();
        tk::Reachability::setOverride(tk::NetworkStatus::ReachableViaWiFi);
        // The handler reads `answer` at request time, so tests may swap or clear it after SetUp;
        // with no hook the fixture's records are served.
        server.on(listPath, [this](const TestHttpServer::Request& request) {
            return answer ? answer(request) : listAnswer();
        });
        server.on("/pic/101.png", Answer{200, pictureBytes(), "image/png"});
        server.on("/pic/103.png", Answer{200, pictureBytes(), "image/png"});
        // Three records mix numeric and string ids and comment counts, and the second has a null
        // cover, covering the type and placeholder paths each test relies on.
        records = Json::array({
            {{"ID", 103},
             {"Title", "视频一"},
             {"Descript", "描述103"},
             {"CommentsCount", 12345},
             {"Cover", server.url("/pic/103.png")},
             {"Type", "shipin"}},
            {{"ID", "102"}, {"Title", "独家二"}, {"Descript", "描述102"}, {"CommentsCount", "7"}, {"Cover", nullptr}, {"Type", "dujia"}},
            {{"ID", 101},
             {"Title", "新闻三"},
             {"Descript", "描述101"},
             {"CommentsCount", 0},
             {"Cover", server.url("/pic/101.png")},
             {"Type", "news"}},
        });
        // root stays at the bottom of the stack; open() pops back to it before each push.
        navigation = std::make_shared<tk::NavigationController>(root);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }

    // Clears the detail maker so later tests get the default article screen, then lets pending
    // requests and decodes end before the image cache is emptied, so nothing finishes into the
    // next test.
    void TearDown() override
    {
        ScreenFactory::setDetailMaker(nullptr);
        tk::Reachability::setOverride(std::nullopt);
        settle();
        ImageLoader::shared().clearMemory();
    }

    // Returns false if the loop is still busy after realTimeout seconds, which is why callers wrap
    // it in ASSERT_TRUE.
    static bool settle(tk::Seconds realTimeout = 10)
    {
        return tk::RunLoop::main().runUntil(
            [] {
                return HttpClient::shared().requestsInFlight() == 0 && ImageLoader::shared().decodesInFlight() == 0 &&
                       !tk::RunLoop::main().hasPostedTasks();
            },
            realTimeout);
    }
    // Moves the loop's clock forward, ending animations and timers without waiting in real time.
    static void advance(tk::Seconds seconds) { tk::RunLoop::main().advance(seconds); }

    // Pushes the tag list the way a tag row does, and lets the push end.
    std::shared_ptr<TagsViewController> open(const std::string& key = tagKey, const std::string& name = tagName)
    {
        // Popping first means repeated opens in one test replace the previous tag screen rather
        // than stacking on it.
        if (navigation->topViewController() != root.get())
            navigation->popToRootViewControllerAnimated(false);
        // EXPECT_TRUE only records a failed cast; callers then get a null pointer and usually
        // assert on later steps.
        auto screen = std::dynamic_pointer_cast<TagsViewController>(ScreenFactory::tagsViewController({key, name}));
        EXPECT_TRUE(screen);
        navigation->pushViewController(screen, true);
        // The push is animated; advancing by the transition length settles topViewController
        // before checks begin.
        advance(tk::ViewController::transitionDuration);
        tags = screen;
        return screen;
    }

    // Body like {"data":[…records], "lastid":101}; status 200 with the default content type.
    Answer listAnswer() const { return Answer{200, Json{{"data", records}, {"lastid", 101}}.dump()}; }
    // The list, held back until releaseHeld().
    Answer heldList() const
    {
        Answer held = listAnswer();
        // A held answer is kept by the server until releaseHeld(), so tests can inspect the
        // loading state first.
        held.hold = true;
        return held;
    }

    std::vector<TestHttpServer::Request> listRequests() const { return server.requestsTo(listPath); }

    // Only a direct subview of the screen's root view counts; a removed or null view does not.
    bool onScreen(const std::shared_ptr<tk::View>& view) const
    {
        return view && tags && view->superview() == tags->view().get();
    }
    bool errorViewShows() const { return tags && onScreen(tags->errorView); }

    static std::vector<std::string> alerts()
    {
        std::vector<std::string> messages;
        for (const auto& alert : tk::AlertView::visibleAlerts())
            messages.push_back(alert->message());
        return messages;
    }

    // Lays the table out first so it has cells for the rows now in view; a row outside the view
    // may return null.
    NewsCell* row(int index)
    {
        auto* table = tags->tableView();
        table->layoutIfNeeded();
        return dynamic_cast<NewsCell*>(table->cellForRowAtIndexPath(tk::IndexPath::forRow(index, 0)));
    }

    // Scrolls each row to the top before reading it, so rows beyond the screen still give a cell;
    // a missing cell or title shows as "<no row>".
    std::vector<std::string> rowTitles()
    {
        std::vector<std::string> titles;
        const int count = tags->tableView()->numberOfRowsInSection(0);
        for (int i = 0; i < count; ++i) {
            tags->tableView()->scrollToRowAtIndexPath(tk::IndexPath::forRow(i, 0),
                                                      tk::TableView::ScrollPosition::Top, false);
            auto* cell = row(i);
            titles.push_back(cell && cell->Title ? cell->Title->text() : "<no row>");
        }
        return titles;
    }

    // Note the argument order of setBool: value first, then key.
    static void setSwitch(const char* key, bool on) { tk::UserDefaults::standard().setBool(on, key); }

    // Screen size is read once per fixture; the expected frames are built from it.
    const double W = tk::Screen::size().width;
    const double H = tk::Screen::size().height;
    TestHttpServer server;
    Json records;
    std::function<Answer(const TestHttpServer::Request&)> answer;
    // Members initialise in declaration order, so the window exists before `finger` is bound to
    // it.
    std::shared_ptr<tk::Window> window = std::make_shared<tk::Window>();
    std::shared_ptr<tk::ViewController> root = std::make_shared<tk::ViewController>();
    std::shared_ptr<tk::NavigationController> navigation;
    std::shared_ptr<TagsViewController> tags;
    tk::TouchDriver finger{*window};
};

// The stored layout: titles, descriptions, comment counts, types, ids, covers.
const Json fixtureStored = Json::parse(R"([
    ["视频一","独家二","新闻三"],
    ["描述103","描述102","描述101"],
    [12345,"7",0],
    ["shipin","dujia","news"],
    [103,"102",101],
    ["COVER103","rollpic_default","COVER101"]
])");

TEST_F(TagListTest, ShowsItsTitleBarThenListsTheTagsArticlesAndStoresThemWhileCacheIsOn)
{
    // With "cache" on, the loaded list must be stored under the tag's key.
    setSwitch("cache", true);
    // The held reply keeps the screen in its loading state while the title bar and loading picture
    // are checked.
    answer = [this](const TestHttpServer::Request&) { return heldList(); };
    open();
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_EQ(listRequests().size(), 1u);
    // The target includes the query, so this pins the tag parameter as the only one.
    EXPECT_EQ(listRequests()[0].target(), "/open/article/list.json?tag=zhinengshouji") << "no further parameters";

    // A 64-point bar: the title is inset 44 points on each side (W - 88) and the 44 by 44 back
    // button sits below the 20-point status area.
    EXPECT_EQ(tk::ViewDump::text(*tags->titleBar()),
              "ImageView frame=(0, 0, " + tk::formatNumber(W) + ", 64)\n"
              "  Label frame=(44, 33, " + tk::formatNumber(W - 88) + ", 18) text=\"智能手机\"\n"
              "  Button frame=(0, 20, 44, 44) image=\"back_b\"\n");
    EXPECT_EQ(tags->titleLabel()->font().size, 20);
    EXPECT_EQ(tags->titleLabel()->textAlignment(), tk::TextAlignment::Center);
    EXPECT_EQ(tags->titleLabel()->textColor(), tk::Color::white());
    EXPECT_EQ(tags->backButton()->imageEdgeInsets(), (tk::EdgeInsets{12, 17, 12, 17}));
    EXPECT_EQ(tags->titleBar()->backgroundColor(), std::optional(tk::Color::rgb(1, 175, 234)));
    EXPECT_TRUE(tags->titleBar()->isUserInteractionEnabled());
    EXPECT_TRUE(onScreen(tags->loadingV)) << "the loading picture shows while the list loads";
    // The table is created only once an answer arrives.
    EXPECT_EQ(tags->tableView(), nullptr) << "no table before there is a list";

    // Clearing the hook before release lets any later request get the plain list.
    answer = nullptr;
    server.releaseHeld();
    ASSERT_TRUE(settle());
    auto* table = tags->tableView();
    ASSERT_TRUE(table);
    // The table fills the screen below the 64-point title bar.
    EXPECT_EQ(table->frame(), (tk::Rect{0, 64, W, H - 64}));
    EXPECT_FALSE(onScreen(tags->loadingV));
    EXPECT_FALSE(errorViewShows());
    EXPECT_FALSE(table->drawsSeparatorsBelowLastRow());
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"视频一", "独家二", "新闻三"}));

    struct Expected {
        const char* comments;
        const char* cover; // "" for the picture from the server
        const char* badge;
    } expected[] = {{"1.23 万评论", "", "shipin"}, {"7 评论", "rollpic_default", "dujia"}, {"0 评论", "", ""}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        NewsCell* cell = row(i);
        ASSERT_TRUE(cell);
        EXPECT_EQ(table->rectForRowAtIndexPath(tk::IndexPath::forRow(i, 0)).size.height, 81);
        EXPECT_EQ(cell->comLab->text(), expected[i].comments);
        EXPECT_EQ(imageName(cell->tipImgV.get()), expected[i].badge);
        EXPECT_EQ(cell->selectionStyle(), tk::TableViewCell::SelectionStyle::None);
        // A non-empty cover expects the named placeholder; an empty one waits up to 5 seconds for
        // the loader to set the picture named by its URL.
        if (*expected[i].cover) {
            EXPECT_EQ(imageName(cell->Cover.get()), expected[i].cover);
        } else {
            const std::string url = records[i]["Cover"];
            EXPECT_TRUE(tk::RunLoop::main().runUntil([&] { return imageName(cell->Cover.get()) == url; }, 5))
                << "the picture comes from the site";
        }
    }

    // Index 5 is the cover column; the two site covers are only known once the server runs, so
    // they replace the fixture's slots here.
    Json stored = fixtureStored;
    stored[5][0] = server.url("/pic/103.png");
    stored[5][2] = server.url("/pic/101.png");
    EXPECT_EQ(storedUnder(tagKey), stored) << "stored whole under the tag's key, a null cover as the placeholder";
    EXPECT_EQ(tags->columns(), stored);
}

TEST_F(TagListTest, ARowOpensItsArticleWithTheSixValues)
{
    // The default detail maker is in place here, so the tap pushes the real article screen.
    open();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(row(1));
    finger.tap(*row(1));
    // One second ends the push so topViewController is the article.
    advance(1);
    auto* detail = dynamic_cast<DetailViewController*>(navigation->topViewController());
    ASSERT_TRUE(detail) << "the article screen by default";
    EXPECT_EQ(detail->ID, "102");
    EXPECT_EQ(detail->Title, "独家二");
    // The row is deselected once the article has been pushed.
    EXPECT_FALSE(tags->tableView()->indexPathForSelectedRow());
    navigation->popViewControllerAnimated(false);

    std::vector<ArticleHandOver> handed;
    auto article = std::make_shared<tk::ViewController>();
    // A maker recording what it receives shows the six values handed on, and its screen is the one
    // pushed.
    ScreenFactory::setDetailMaker([&](const ArticleHandOver& values) {
        handed.push_back(values);
        return article;
    });
    finger.tap(*row(1));
    // Checked without advancing the loop: the maker is called during the tap itself.
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].ID, "102");
    EXPECT_EQ(handed[0].Title, "独家二");
    EXPECT_EQ(handed[0].Detail, "描述102");
    EXPECT_EQ(handed[0].comCount, "7");
    EXPECT_EQ(handed[0].Cover, "rollpic_default") << "a row without a cover hands the placeholder on";
    EXPECT_EQ(handed[0].Type, "dujia");
    EXPECT_EQ(navigation->topViewController(), article.get());
    // Deselection is checked after the push transition ends.
    advance(tk::ViewController::transitionDuration);
    EXPECT_FALSE(tags->tableView()->indexPathForSelectedRow()) << "deselected";
}

TEST_F(TagListTest, AnswersThatAreNoListShowTheErrorViewAloneAndOddRecordsKeepTheArraysEven)
{
    setSwitch("cache", true);
    // A valid six-column list that each failing case must leave untouched.
    const Json before = Json::parse(R"([["旧"],["d"],[1],[""],[5],["rollpic_default"]])");
    struct Case {
        Answer reply;
        bool failure;
        std::vector<Json> ids;
    } cases[] = {
        {Answer{500, "", "text/plain"}, true, {}},
        {Answer{200, "<html>busy</html>", "text/html"}, true, {}},
        {Answer{200, R"([{"ID":1}])"}, true, {}},
        {Answer{200, R"({"data":"abc"})"}, true, {}},
        {Answer{200, R"({"data":{"ID":1}})"}, true, {}},
        {Answer{200, R"({"data":null})"}, true, {}},
        // members, none of them a usable record: as broken as no list
        {Answer{200, R"({"data":[[{"ID":1}],{"Title":"no id"},{"ID":null},{"ID":[2]}],"lastid":9})"}, true, {}},
        {Answer{200, R"({"lastid":3})"}, false, {}},
        {Answer{200, R"({"data":[]})"}, false, {}},
        {Answer{200, R"({"data":[1,"x",null,[],{"Title":"no id"},{"ID":null},{"ID":7}]})"}, false, {7}},
        {Answer{200, R"({"data":[{"ID":"8","Title":null,"Descript":null,"Type":null,"CommentsCount":null,"Cover":null}]})"},
         false, {"8"}},
        {Answer{200, R"({"data":[{"ID":9,"Title":{"a":1},"Cover":17,"CommentsCount":[1],"Type":5}]})"}, false, {9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.body);
        // Rewritten before each case, so one case's stored result can't change the next case's
        // starting point.
        ASSERT_TRUE(CachedList::write(tk::UserDefaults::standard(), tagKey, before, std::nullopt));
        // Capturing c by reference holds here because each iteration settles before c changes.
        answer = [&](const TestHttpServer::Request&) { return c.reply; };
        open();
        ASSERT_TRUE(settle());
        EXPECT_EQ(errorViewShows(), c.failure);
        // Failures show the error view only: no alert, no loading picture and no table.
        EXPECT_TRUE(alerts().empty()) << "a failed tag list says nothing";
        EXPECT_FALSE(onScreen(tags->loadingV));
        if (c.failure) {
            EXPECT_EQ(tags->errorView->frame(), (tk::Rect{0, 64, W, H - 64}));
            EXPECT_EQ(tags->tableView(), nullptr);
            EXPECT_EQ(storedUnder(tagKey), before) << "a failure keeps the stored list";
            continue;
        }
        const Json columns = tags->columns();
        for (const auto& column : columns)
            EXPECT_EQ(column.size(), c.ids.size());
        // Column 4 keeps each ID's JSON type: 7 stays a number and "8" stays a string.
        EXPECT_EQ(std::vector<Json>(columns[4].begin(), columns[4].end()), c.ids);
        EXPECT_EQ(storedUnder(tagKey), columns) << "stored as shown";
        ASSERT_TRUE(tags->tableView());
        EXPECT_EQ(tags->tableView()->numberOfRowsInSection(0), static_cast<int>(c.ids.size()));
        if (!c.ids.empty()) {
            // Null, numeric or missing covers are all stored as the placeholder.
            EXPECT_EQ(columns[5][0], "rollpic_default") << "no usable cover";
            EXPECT_TRUE(row(0));
        }
    }
}

TEST_F(TagListTest, OfflineWithCacheOnTheStoredListShowsAtOnceWithoutARequest)
{
    setSwitch("cache", true);
    Json stored = fixtureStored;
    stored[5][0] = server.url("/pic/103.png");
    stored[5][2] = server.url("/pic/101.png");
    ASSERT_TRUE(CachedList::write(tk::UserDefaults::standard(), tagKey, stored, std::nullopt));
    // Six empty arrays under another key, opened at the end of this test.
    ASSERT_TRUE(CachedList::write(tk::UserDefaults::standard(), "kongde", Json::parse("[[],[],[],[],[],[]]"), std::nullopt));
    tk::Reachability::setOverride(tk::NetworkStatus::NotReachable);

    open();
    // Checked right after open(), before the loop runs: the stored list shows synchronously.
    ASSERT_TRUE(tags->tableView()) << "shown during the load itself";
    EXPECT_FALSE(onScreen(tags->loadingV));
    EXPECT_EQ(tags->columns(), stored);
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"视频一", "独家二", "新闻三"})) << "in stored order";
    NewsCell* placeholderRow = row(1);
    ASSERT_TRUE(placeholderRow);
    EXPECT_EQ(imageName(placeholderRow->Cover.get()), "rollpic_default");
    // The placeholder is not handed to the image loader.
    EXPECT_FALSE(ImageLoader::shared().isLoading(*placeholderRow->Cover.get())) << "the placeholder's name is no URL";
    ASSERT_TRUE(settle());
    EXPECT_TRUE(listRequests().empty());
    EXPECT_EQ(storedUnder(tagKey), stored);

    // Six empty arrays are a stored list too: an empty table, and no request.
    open("kongde", "空的");
    ASSERT_TRUE(settle());
    ASSERT_TRUE(tags->tableView());
    EXPECT_EQ(tags->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_FALSE(errorViewShows());
    EXPECT_TRUE(listRequests().empty());
}

TEST_F(TagListTest, OfflineTheListIsRequestedAnywayWhenCacheIsOffOrNothingUsableIsStored)
{
    // Without network every request fails the way a dead link does.
    answer = [](const TestHttpServer::Request&) { return Answer{503, "", "text/plain"}; };
    tk::Reachability::setOverride(tk::NetworkStatus::NotReachable);
    struct Case {
        const char* name;
        bool cache;
        std::optional<Json> stored;
    } cases[] = {
        {"cache off with a stored list", false, fixtureStored},
        {"nothing stored", true, std::nullopt},
        {"five arrays", true, Json::parse(R"([["a"],["b"],[1],[""],[2]])")},
        {"seven arrays", true, Json::parse(R"([["a"],["b"],[1],[""],[2],["c"],["d"]])")},
        {"uneven arrays", true, Json::parse(R"([["a","b"],["b"],[1],[""],[2],["c"]])")},
        {"not arrays", true, Json::parse(R"(["a","b","c","d","e","f"])")},
        {"a text", true, Json("zhinengshouji")},
        {"a switch", true, Json(true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setSwitch("cache", c.cache);
        auto& store = tk::UserDefaults::standard();
        // Removing the key first keeps the earlier case's value from leaking in.
        store.removeObjectForKey(tagKey);
        if (c.stored) {
            ASSERT_TRUE(store.setObject(*c.stored, tagKey));
        }
        const std::size_t before = listRequests().size();
        open();
        ASSERT_TRUE(settle());
        // Each open adds exactly one list request, even when marked offline.
        EXPECT_EQ(listRequests().size(), before + 1);
        EXPECT_TRUE(errorViewShows());
        EXPECT_TRUE(alerts().empty());
        EXPECT_EQ(tags->tableView(), nullptr);
        // An unusable stored value is neither replaced nor removed.
        EXPECT_EQ(store.objectForKey(tagKey), c.stored) << "left as it was";
    }
}

TEST_F(TagListTest, AKeyNamingOneOfTheAppsOwnValuesHasNoStoredCopyButItsListStillShows)
{
    // Offline with "cache" on: a tag list would show a stored copy at once
    // and store each list it loads. The server still answers, so the list
    // shows; what the app keeps under these keys must stay as it was.
    tk::Reachability::setOverride(tk::NetworkStatus::NotReachable);
    // Six columns in a different order from a tag list, stored under channel keys.
    const Json channelList = Json::parse(R"([[7],["描述"],["news"],[3],[""],["频道的文章"]])");
    struct Case {
        std::string key;
        Json kept;
    } cases[] = {
        {"cache", Json(true)},
        {"big", Json(true)},
        {"name", Json("小明")},
        {"icon", Json("http://127.0.0.1/me.png")},
        {"list_hot", channelList},
        {"scrr_hot", channelList},
        {"web_103", Json("<html>已存的文章</html>")},
        {"isCollect-103", Json(true)},
        {"hot_gg_visit_count", Json(4)},
    };
    auto& store = tk::UserDefaults::standard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        setSwitch("cache", true);
        ASSERT_TRUE(store.setObject(c.kept, c.key));
        const std::size_t before = listRequests().size();
        open(c.key, "标签");
        ASSERT_TRUE(settle());
        ASSERT_EQ(listRequests().size(), before + 1) << "asked for, not read from the store";
        // The key goes into the query percent-encoded.
        EXPECT_EQ(listRequests().back().query, "tag=" + HttpClient::percentEncode(c.key));
        EXPECT_FALSE(errorViewShows());
        EXPECT_EQ(rowTitles(), (std::vector<std::string>{"视频一", "独家二", "新闻三"}));
        EXPECT_EQ(store.objectForKey(c.key), c.kept);
        // The "cache" switch itself survives being used as a tag key.
        EXPECT_TRUE(store.boolForKey("cache"));
    }

    // An ordinary key keeps its stored copy under the key itself.
    open();
    ASSERT_TRUE(settle());
    EXPECT_EQ(storedUnder(tagKey)[0], Json::array({"视频一", "独家二", "新闻三"}));
}

TEST_F(TagListTest, OnlineTheListIsAlwaysRequestedAndReplacesTheStoredOneOnlyWhileCacheIsOn)
{
    const Json old = Json::parse(R"([["旧"],["d"],[1],[""],[5],["rollpic_default"]])");
    // A stored list that cache-off must leave in place and cache-on must replace.
    ASSERT_TRUE(CachedList::write(tk::UserDefaults::standard(), tagKey, old, std::nullopt));

    setSwitch("cache", false);
    open();
    ASSERT_TRUE(settle());
    // Online, the stored list isn't shown first; the list is requested each time.
    EXPECT_EQ(listRequests().size(), 1u);
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"视频一", "独家二", "新闻三"}));
    EXPECT_EQ(storedUnder(tagKey), old);

    setSwitch("cache", true);
    open();
    ASSERT_TRUE(settle());
    EXPECT_EQ(listRequests().size(), 2u);
    EXPECT_EQ(storedUnder(tagKey)[0], Json::array({"视频一", "独家二", "新闻三"}));
}

TEST_F(TagListTest, WithNoPicturesOffWifiEveryCoverIsTheStoredPlaceholder)
{
    setSwitch("cache", true);
    // "img" with cellular reachability turns every cover into the placeholder.
    setSwitch("img", true);
    tk::Reachability::setOverride(tk::NetworkStatus::ReachableViaWWAN);
    open();
    ASSERT_TRUE(settle());
    EXPECT_EQ(tags->columns()[5], Json::array({"rollpic_default", "rollpic_default", "rollpic_default"}));
    EXPECT_EQ(storedUnder(tagKey)[5], Json::array({"rollpic_default", "rollpic_default", "rollpic_default"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(imageName(row(i)->Cover.get()), "rollpic_default");
    }
    // No picture request reaches the server.
    EXPECT_TRUE(server.requestsTo("/pic/101.png").empty());
    EXPECT_TRUE(server.requestsTo("/pic/103.png").empty());

    // On Wi-Fi the pictures load.
    tk::Reachability::setOverride(tk::NetworkStatus::ReachableViaWiFi);
    open();
    ASSERT_TRUE(settle());
    EXPECT_EQ(tags->columns()[5][0], server.url("/pic/103.png"));
}

TEST_F(TagListTest, PullingTheListDownOrUpLoadsNothing)
{
    // More rows than fit, so that the list can be pulled at both ends.
    Json many = Json::array();
    // Forty records, ids 40 down to 1, none with a cover.
    for (int id = 40; id > 0; --id)
        many.push_back({{"ID", id}, {"Title", "第" + std::to_string(id) + "条"}, {"Cover", nullptr}});
    records = many;
    open();
    ASSERT_TRUE(settle());
    auto* table = tags->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 40);
    // The table carries no refresh component at either end.
    for (const auto& view : table->subviews()) {
        EXPECT_FALSE(dynamic_cast<const RefreshComponent*>(view.get())) << "no pull-to-refresh parts";
    }

    const double x = W / 2;
    // Drags down 300 points from near the top over 0.3 s; two seconds let the bounce finish.
    finger.drag({x, 120}, {x, 420}, 0.3);
    advance(2);
    ASSERT_TRUE(settle());
    EXPECT_EQ(table->contentOffset().y, table->minimumContentOffset().y) << "springs back";
    // Jumps to the bottom so the next drag pulls past the end.
    table->setContentOffset(table->maximumContentOffset());
    finger.drag({x, H - 40}, {x, H - 400}, 0.3);
    advance(2);
    ASSERT_TRUE(settle());
    EXPECT_EQ(listRequests().size(), 1u);
    EXPECT_EQ(table->numberOfRowsInSection(0), 40);
    // The same table instance with the same rows: nothing was reloaded or rebuilt.
    EXPECT_EQ(tags->tableView(), table);
}

TEST_F(TagListTest, TheErrorViewRetriesOnlyOnlineAndOnlyTheLatestRetryFillsTheList)
{
    // Every list request fails, so the error view shows first.
    answer = [](const TestHttpServer::Request&) { return Answer{500, "", "text/plain"}; };
    open();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(errorViewShows());

    tk::Reachability::setOverride(tk::NetworkStatus::NotReachable);
    // Offline, a tap shows a network alert and sends no request.
    finger.tap(*tags->errorView);
    EXPECT_EQ(alerts(), std::vector<std::string>{"请检查网络"});
    EXPECT_TRUE(errorViewShows());
    // The alert goes away on its own within a second.
    advance(1);
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(listRequests().size(), 1u);

    // Back online, two taps in a row: the second reaches the error view
    // through the loading picture, which takes no touches.
    tk::Reachability::setOverride(tk::NetworkStatus::ReachableViaWiFi);
    answer = [this](const TestHttpServer::Request&) { return heldList(); };
    const tk::Point middle{W / 2, H / 2};
    // Taps the screen's middle, where the error view lies.
    finger.tap(middle);
    // The server's count is cumulative: the failed first load plus this retry.
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(tags->titleLabel()->text(), tagName) << "the title bar is built again";
    finger.tap(middle);
    // The second tap passes through the loading picture to the error view and starts a third
    // request.
    ASSERT_TRUE(server.waitForRequests(3));
    answer = nullptr;
    server.releaseHeld();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(tags->tableView());
    // The table is the topmost subview, above the error view still in the hierarchy.
    EXPECT_EQ(tags->view()->subviews().back().get(), tags->tableView()) << "the list covers the old error view";
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"视频一", "独家二", "新闻三"})) << "listed once";
    // Two answers arrive, yet the ids column holds three entries, not six.
    EXPECT_EQ(tags->columns()[4].size(), 3u);
}

TEST_F(TagListTest, TheBackButtonPopsAndAListLeftBeforeItsAnswerIsStillStored)
{
    setSwitch("cache", true);
    answer = [this](const TestHttpServer::Request&) { return heldList(); };
    open();
    ASSERT_TRUE(server.waitForRequests(1));
    // A weak pointer observes the screen's lifetime without extending it.
    std::weak_ptr<TagsViewController> left = tags;
    finger.tap(*tags->backButton());
    EXPECT_EQ(navigation->topViewController(), root.get());
    advance(tk::ViewController::transitionDuration);
    // Drops the fixture's own reference, so only the pending request can still hold the screen.
    tags.reset();
    EXPECT_FALSE(left.expired()) << "the request holds the screen";

    answer = nullptr;
    server.releaseHeld();
    // The held answer is still parsed and stored after the screen has left the stack.
    ASSERT_TRUE(settle());
    EXPECT_EQ(storedUnder(tagKey)[0], Json::array({"视频一", "独家二", "新闻三"}));
    EXPECT_TRUE(left.expired()) << "and lets it go with the answer";
}

} // namespace
