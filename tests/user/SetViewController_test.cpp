// The settings drawer as a user meets it: opened in the launched app, rows
// tapped and switches flipped through the window, on the manual clock.

#include "user/SetViewController.h"

#include "platform/CommentAuthSheet.h"
#include "platform/CommentKit.h"
#include "platform/ImageLoader.h"
#include "store/CacheManager.h"
#include "user/CollectVC.h"
#include "user/DrawerScreenFixture.h"
#include "user/FeedBackController.h"
#include "user/LogInVC.h"
#include "user/PushViewController.h"
#include "user/SettingCell.h"
#include "user/SettingInfo.h"

#include "net/VisitCounter.h"

#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Switch.h"
#include "ui/TableView.h"
#include "ui/TextField.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sys/resource.h>

using namespace drawer;

namespace {

namespace fs = std::filesystem;

// The shared defaults store that the launched app reads and writes; tests plant keys in it and
// check them after each action.
tk::UserDefaults& store() { return tk::UserDefaults::standard(); }

// Drives the settings drawer through the fixture's menu, navigation controller, finger and manual
// clock.
class SetViewControllerTest : public DrawerScreenTest {
protected:
    // Not owned: it points at the menu's left controller and is set only once SetUp has passed.
    SetViewController* drawerVC = nullptr;

    // What the phone holds before the app starts.
    virtual void plant() {}

    void SetUp() override
    {
        // Runs before the base SetUp launches the app, so whatever a subclass plants is already in
        // the store at launch.
        plant();
        DrawerScreenTest::SetUp();
        // A fatal failure in the base SetUp leaves no usable menu, so the lookup below is skipped.
        if (HasFatalFailure())
            return;
        // The menu's left controller must be the settings drawer; every test reaches the drawer
        // through this pointer.
        drawerVC = dynamic_cast<SetViewController*>(menu->leftVC());
        ASSERT_NE(drawerVC, nullptr);
    }

    void openDrawer()
    {
        menu->openLeftView();
        // One second on the manual clock lets the opening slide finish before the drawer is
        // checked as open.
        advance(1);
        ASSERT_FALSE(menu->closed());
    }

    tk::TableView& table() { return *drawerVC->tableView; }

    SettingCell& cell(int section, int row)
    {
        auto* found = dynamic_cast<SettingCell*>(table().cellForRowAtIndexPath({section, row}));
        // The section and row are streamed so a missing cell names its index path.
        EXPECT_NE(found, nullptr) << section << "/" << row;
        return *found;
    }

    void tapRow(int section, int row)
    {
        // Taps the title label rather than the switch, so the row's selection is what gets
        // exercised.
        finger->tap(*cell(section, row).titleLab.get());
        advance(1);
    }

    void flip(int row)
    {
        finger->tap(*cell(0, row).accessorySwitch.get());
        // Half a second of the manual clock after the tap, before the store and switch are
        // checked.
        advance(0.5);
    }

    // Taps the only alert's button and lets it fade.
    void answerAlert()
    {
        // Exactly one alert must be on screen; its first button is tapped and one second lets it
        // fade.
        auto alerts = tk::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        finger->tap(*alerts[0]->buttonAtIndex(0));
        advance(1);
    }
};

class SetViewControllerRows : public SetViewControllerTest {
protected:
    // With only the cache key planted, the first switch starts on and the second starts off.
    void plant() override { store().setBool(true, "cache"); }
};

TEST_F(SetViewControllerRows, RowsTextsAndHeader)
{
    // The label has no text until the drawer first shows.
    ASSERT_TRUE(drawerVC->isViewLoaded());
    EXPECT_EQ(drawerVC->labb->text(), "");
    openDrawer();
    EXPECT_EQ(drawerVC->labb->text(), "登陆");

    // Section 0 holds the two switch rows and section 1 the six action rows; later tests tap
    // section 1 by index: 0 rates, 1 to 3 push screens, 4 clears the cache, 5 logs out.
    const std::vector<std::vector<std::string>> titles = {
        {"自动离线缓存", "大字号"},
        {"为Tovrila网评分", "推送设置", "我的收藏", "问题反馈", "缓存清理", "退出登录"}};
    using Acc = tk::TableViewCell::AccessoryType;
    // Only the four rows that lead elsewhere show the disclosure indicator; the clear and logout
    // rows show none.
    const std::vector<Acc> accessories = {Acc::DisclosureIndicator, Acc::DisclosureIndicator,
                                          Acc::DisclosureIndicator, Acc::DisclosureIndicator, Acc::None, Acc::None};
    ASSERT_EQ(table().numberOfSections(), 2);
    for (int s = 0; s < 2; ++s) {
        ASSERT_EQ(table().numberOfRowsInSection(s), static_cast<int>(titles[s].size()));
        for (int r = 0; r < table().numberOfRowsInSection(s); ++r) {
            SettingCell& c = cell(s, r);
            EXPECT_EQ(c.reuseIdentifier(), "setCell");
            EXPECT_EQ(c.titleLab->text(), titles[s][r]);
            EXPECT_EQ(c.describeTexField->textColor(), tk::Color::darkGray());
            if (s == 0) {
                EXPECT_EQ(c.accessoryView(), c.accessorySwitch.get());
                // Only row 0 is on, matching the planted cache key and the absent big key.
                EXPECT_EQ(c.accessorySwitch->isOn(), r == 0) << titles[s][r];
            } else {
                EXPECT_EQ(c.accessoryType(), accessories[r]) << titles[s][r];
                EXPECT_EQ(c.accessoryView(), nullptr);
            }
        }
    }

    // The switch rows follow the 180-point header directly; an empty
    // 20-point strip comes before the action rows.
    EXPECT_EQ(table().tableHeaderView()->frame().height(), 180);
    // The first switch row starts right at the header's bottom edge.
    EXPECT_EQ(table().rectForRowAtIndexPath({0, 0}).y(), 180);
    // Section 1 starts below the header, both switch rows at the default height, and the 20-point
    // strip.
    EXPECT_EQ(table().rectForRowAtIndexPath({1, 0}).y(), 180 + 2 * tk::TableView::defaultRowHeight + 20);
    EXPECT_TRUE(table().tableFooterView());

    // The drawer shows 0.8 of the screen width and the 80-point button is centred in it: with W =
    // 375 that is (300 - 80) / 2 = 110.
    const double left = (0.8 * W - 80) / 2;
    EXPECT_EQ(drawerVC->logInBtn->frame(), (tk::Rect{left, 50, 80, 80}));
    EXPECT_EQ(drawerVC->labb->frame(), (tk::Rect{left, 110, 80, 80}));
    // A corner radius of half the 80-point width makes the button round.
    EXPECT_EQ(drawerVC->logInBtn->layer().cornerRadius(), 40);
    EXPECT_EQ(drawerVC->view()->backgroundColor(), tk::Color::rgb(230, 230, 230));
}

TEST_F(SetViewControllerTest, SwitchesToggleTheStoredValue)
{
    openDrawer();
    flip(1);
    EXPECT_TRUE(store().boolForKey("big"));
    // The flip writes the key itself, not only a value that reads as true.
    EXPECT_TRUE(store().objectForKey("big").has_value());
    EXPECT_TRUE(cell(0, 1).accessorySwitch->isOn());
    EXPECT_TRUE(drawerVC->settingInfoMarr[0][1]->switchOPen);
    flip(1);
    // Turning the switch off stores an explicit false rather than removing the key.
    EXPECT_EQ(store().objectForKey("big"), tk::Json(false));
    EXPECT_FALSE(cell(0, 1).accessorySwitch->isOn());

    flip(0);
    // The cache key was planted true, so this flip leaves it true, and the big row is unaffected.
    EXPECT_TRUE(store().boolForKey("cache"));
    EXPECT_FALSE(store().boolForKey("big"));

    // Changed elsewhere: the next flip toggles the stored value, and the
    // switch shows it whatever it showed before.
    store().setBool(false, "cache");
    flip(0);
    EXPECT_TRUE(store().boolForKey("cache"));
    EXPECT_TRUE(cell(0, 0).accessorySwitch->isOn());
    EXPECT_TRUE(drawerVC->settingInfoMarr[0][0]->switchOPen);

    // A tap beside the switch changes nothing and keeps the drawer open.
    tapRow(0, 1);
    EXPECT_FALSE(store().boolForKey("big"));
    EXPECT_FALSE(menu->closed());
    // Only the home screen is on the stack: the tap pushed nothing.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// One pushing row: a name used for the test's name, its row in section 1, and a predicate for the
// controller it must push.
struct PushRow {
    const char* name;
    int row;
    // A std::function, so each case can carry a dynamic_cast to a different controller type.
    std::function<bool(tk::ViewController*)> isScreen;
};

void PrintTo(const PushRow& row, std::ostream* out) { *out << row.name; }

class SetViewControllerPush : public SetViewControllerTest, public ::testing::WithParamInterface<PushRow> {};

TEST_P(SetViewControllerPush, TheRowClosesTheDrawerAndPushesItsScreen)
{
    openDrawer();
    tapRow(1, GetParam().row);
    EXPECT_TRUE(menu->closed());
    // The main view back at x = 0 shows the drawer's slide is fully undone.
    EXPECT_DOUBLE_EQ(menu->mainVC()->view()->frame().x(), 0);
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_TRUE(GetParam().isScreen(nav->topViewController()));
}

// The last argument names each instance after its controller, in place of a numeric suffix.
INSTANTIATE_TEST_SUITE_P(
    Rows, SetViewControllerPush,
    ::testing::Values(
        PushRow{"PushViewController", 1, [](tk::ViewController* vc) { return dynamic_cast<PushViewController*>(vc); }},
        PushRow{"CollectVC", 2, [](tk::ViewController* vc) { return dynamic_cast<CollectVC*>(vc); }},
        PushRow{"FeedBackController", 3, [](tk::ViewController* vc) { return dynamic_cast<FeedBackController*>(vc); }}),
    [](const ::testing::TestParamInfo<PushRow>& info) { return std::string(info.param.name); });

TEST_F(SetViewControllerTest, RatingOpensTheStoreReviewPageAndCloses)
{
    // The setting carries a port, a path and a query; the opened URL keeps only its host and port.
    tk::Settings::shared().storeReviewURL = "http://store.test:8080/any/path?x=1";
    tk::Settings::shared().appStoreId = "4242";
    openDrawer();
    tapRow(1, 0);
    EXPECT_TRUE(menu->closed());
    // Exactly one URL, with the store id placed in the id parameter.
    EXPECT_EQ(tk::Application::shared().openedURLs(),
              (std::vector<std::string>{"http://store.test:8080/WebObjects/MZStore.woa/wa/viewContentsUserReviews"
                                        "?id=4242&pageNumber=0&sortOrdering=2&type=Purple+Software&mt=8"}));
    // Rating pushes nothing onto the stack.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// The review page is plain HTTP on the setting's host, whatever its scheme.
TEST(SetViewControllerStoreURL, IsPlainHttpOnTheSettingsHost)
{
    // The fixed path and query appended to every host.
    const std::string page = "/WebObjects/MZStore.woa/wa/viewContentsUserReviews"
                             "?id=4242&pageNumber=0&sortOrdering=2&type=Purple+Software&mt=8";
    // https in either case, a foreign scheme and a bare host:port all become http, and any path or
    // query is dropped; a scheme with no host, or an empty setting, yields an empty string.
    const struct {
        const char* setting;
        std::string expected;
    } cases[] = {
        {"https://store.test", "http://store.test" + page},
        {"HTTPS://store.test:8443/x", "http://store.test:8443" + page},
        {"itms-apps://store.test?y=2", "http://store.test" + page},
        {"http://127.0.0.1:18080", "http://127.0.0.1:18080" + page},
        {"store.test:8080", "http://store.test:8080" + page},
        {"https://", ""},
        {"", ""},
    };
    // storeReviewURL is static and reads the shared settings, so this test needs no launched app.
    tk::Settings::shared().appStoreId = "4242";
    for (const auto& c : cases) {
        tk::Settings::shared().storeReviewURL = c.setting;
        EXPECT_EQ(SetViewController::storeReviewURL(), c.expected) << c.setting;
    }
}

TEST_F(SetViewControllerTest, LogoutRemovesTheProfileWhenTheKitHasNoLogin)
{
    // Profile keys written after launch; big is set too, to show that logout leaves unrelated keys
    // alone.
    store().setObject("小明", "name");
    store().setObject("http://127.0.0.1/icon.png", "icon");
    store().setBool(true, "big");
    openDrawer();
    tapRow(1, 5);
    EXPECT_TRUE(menu->closed());
    EXPECT_FALSE(store().objectForKey("name"));
    EXPECT_FALSE(store().objectForKey("icon"));
    EXPECT_TRUE(store().boolForKey("big"));
    // With the profile gone the label shows its logged-out text again.
    EXPECT_EQ(drawerVC->labb->text(), "登陆");
    auto alerts = tk::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "登出");
    // This message is the one shown when the comment kit has no login to end; the next test
    // expects a different one.
    EXPECT_EQ(alerts[0]->message(), "已登出");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "确定");
    EXPECT_EQ(alerts[0]->numberOfButtons(), 1);
    EXPECT_DOUBLE_EQ(alerts[0]->alpha(), 0.6);
    answerAlert();
    EXPECT_TRUE(tk::AlertView::visibleAlerts().empty());
}

TEST_F(SetViewControllerTest, TheLabelFollowsTheKitAndLogoutEndsItsLogin)
{
    openDrawer();
    EXPECT_EQ(drawerVC->labb->text(), "登陆");
    menu->closeLeftView();
    advance(1);

    // Registered against the fixture's site, so the login request goes to the local test server.
    CommentKit& kit = CommentKit::shared();
    kit.registerApp(tk::Settings::shared().commentAppId, tk::Settings::shared().commentAppKey, site->apiBase() + "/");
    int status = -1;
    // -1 marks that the callback has not run yet.
    kit.loginWithPlatform(3, [&](int s, const std::string&) { status = s; });
    ASSERT_TRUE(kit.authSheet());
    // Confirming the auth sheet stands in for the user approving the login.
    finger->tap(*kit.authSheet()->confirmButton());
    // Runs the main run loop for up to 10 seconds, until the callback has set the status.
    ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return status != -1; }, 10));
    ASSERT_EQ(status, CommentKit::Success);
    // The profile is stored after the login succeeds.
    store().setObject("小明", "name");
    store().setObject("http://127.0.0.1/icon.png", "icon");

    openDrawer();
    // The label is read again when the drawer next opens, so it now shows the kit's login.
    EXPECT_EQ(drawerVC->labb->text(), "已登陆");
    tapRow(1, 5);
    EXPECT_TRUE(menu->closed());
    EXPECT_FALSE(kit.isLoggedIn());
    EXPECT_FALSE(store().objectForKey("name"));
    EXPECT_FALSE(store().objectForKey("icon"));
    EXPECT_EQ(drawerVC->labb->text(), "登陆");
    auto alerts = tk::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "登出");
    EXPECT_EQ(alerts[0]->message(), "登出成功");
    answerAlert();

    // Reopening the drawer shows the logged-out text still holds after the alert is gone.
    openDrawer();
    EXPECT_EQ(drawerVC->labb->text(), "登陆");
}

TEST_F(SetViewControllerTest, LoginButtonClosesTheDrawerAndPresentsTheLoginScreen)
{
    openDrawer();
    finger->tap(*drawerVC->logInBtn);
    advance(1);
    EXPECT_TRUE(menu->closed());
    // The drawer records its own name as the caller, and the login screen receives the same
    // string.
    EXPECT_EQ(drawerVC->controllerType, "SetViewController");
    auto* login = dynamic_cast<LogInVC*>(menu->presentedViewController());
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->conTNUM, "SetViewController");
}

// The login screen covers the whole container; it is no stay on a channel page.
TEST_F(SetViewControllerTest, TheLoginScreenOverTheDrawerCountsNoChannelVisit)
{
    // Visit counters for the hot channel, read back from the store.
    const auto counters = [] { return VisitCounter::storedValues(store(), "hot"); };
    const auto before = counters();
    for (int round = 0; round < 2; ++round) {
        openDrawer();
        finger->tap(*drawerVC->logInBtn);
        advance(1);
        auto* login = dynamic_cast<LogInVC*>(menu->presentedViewController());
        ASSERT_NE(login, nullptr);
        finger->tap(tk::Point{22, 42}); // its back control reopens the drawer
        advance(1);
        ASSERT_EQ(menu->presentedViewController(), nullptr);
        ASSERT_FALSE(menu->closed());
        menu->closeLeftView();
        advance(1);
    }
    // Two rounds of presenting and dismissing the login screen leave the counters as they were.
    EXPECT_EQ(counters(), before);
    // The home screen ends in the appeared state after the drawer closes.
    EXPECT_EQ(home->appearanceState(), tk::AppearanceState::Appeared);
}

// The image cache and the stores as a user's phone has them before a clear.
class SetViewControllerClear : public SetViewControllerTest {
protected:
    // The image loader's disk cache folder, where cacheFile writes and which a clear must empty.
    fs::path folder = ImageLoader::shared().diskCachePath();

    // Offline and without the site, so that nothing the launch would load
    // lands in the stores during a test.
    void SetUp() override
    {
        SetViewControllerTest::SetUp();
        // The site is dropped only after the base SetUp has launched the app offline.
        site.reset();
    }

    void plant() override
    {
        // The app launches unreachable, so it fetches nothing at launch.
        launchNetwork = tk::NetworkStatus::NotReachable;
        // The list, switch, profile, page, favourite flag and visit keys: a clear is expected to
        // keep only the switch keys.
        store().setObject(tk::Json::array({tk::Json::object()}), "list_hot");
        store().setBool(true, "cache");
        store().setBool(true, "img");
        store().setObject("小明", "name");
        store().setObject("<html></html>", "web_42");
        store().setBool(true, "isCollect-42");
        store().setInteger(3, "gg_visit_count");
        const tk::Json entry = tk::Json::array({"标题", "摘要", "5", "http://127.0.0.1/c.jpg", "", "42"});
        // One favourite is saved, then showList is added to the same property list, so a clear
        // must drop that key and keep the favourite.
        CacheManager::sharedManager().saveCollectData(entry);
        tk::Json file = tk::PropertyList::readDictionary(CacheManager::sharedManager().path()).value();
        file["showList"] = tk::Json::array({"42"});
        ASSERT_TRUE(tk::PropertyList::writeDictionary(CacheManager::sharedManager().path(), file));
    }

    // A file of `bytes` bytes in the image cache (sparse: no disk space).
    void cacheFile(const std::string& name, std::uintmax_t bytes)
    {
        fs::create_directories(folder);
        { std::ofstream(folder / name) << ""; }
        fs::resize_file(folder / name, bytes);
    }

    std::vector<std::string> storeKeys()
    {
        std::vector<std::string> keys;
        const tk::Json all = store().dictionaryRepresentation();
        for (auto it = all.begin(); it != all.end(); ++it)
            keys.push_back(it.key());
        // Sorted so the comparison does not depend on the store's key order.
        std::sort(keys.begin(), keys.end());
        return keys;
    }
};

TEST_F(SetViewControllerClear, ClearsEverythingButTheSwitchesAndTheFavourites)
{
    // 512 × 1024 bytes is half a megabyte, which the message shows as 0.50M.
    cacheFile("a", 512 * 1024);
    // An entry in the memory cache, which the clear must also remove.
    ImageLoader::shared().memoryCache().insert("http://127.0.0.1/a.png", tk::Image::named("malvet"));
    openDrawer();
    tapRow(1, 4);
    EXPECT_TRUE(menu->closed());
    auto alerts = tk::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "");
    EXPECT_EQ(alerts[0]->message(), "共清理缓存0.50M");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "OK");
    EXPECT_DOUBLE_EQ(alerts[0]->alpha(), 0.6);

    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_FALSE(ImageLoader::shared().imageFromMemoryCache("http://127.0.0.1/a.png"));
    // Only the three switch keys remain; big was never planted, so the clear itself wrote it.
    EXPECT_EQ(storeKeys(), (std::vector<std::string>{"big", "cache", "img"}));
    EXPECT_EQ(store().objectForKey("cache"), tk::Json(true));
    EXPECT_EQ(store().objectForKey("img"), tk::Json(true));
    EXPECT_EQ(store().objectForKey("big"), tk::Json(false)); // an explicit NO
    const tk::Json file = tk::PropertyList::readDictionary(CacheManager::sharedManager().path()).value();
    EXPECT_FALSE(file.contains("showList"));
    // The favourite survives the clear.
    EXPECT_EQ(CacheManager::sharedManager().getCacheByName("collect").size(), 1u);
    // The switch rows still show the kept states.
    EXPECT_TRUE(cell(0, 0).accessorySwitch->isOn());
    EXPECT_FALSE(cell(0, 1).accessorySwitch->isOn());
    answerAlert();

    // A switch turned off between two clears stays off.
    openDrawer();
    // Turns the cache switch off; the second clear must keep that false and not restore it.
    flip(0);
    cacheFile("b", 1024);
    tapRow(1, 4);
    EXPECT_EQ(store().objectForKey("cache"), tk::Json(false));
    EXPECT_EQ(store().objectForKey("img"), tk::Json(true));
}

TEST_F(SetViewControllerClear, NothingIsClearedWithAnEmptyImageCache)
{
    // With an empty image folder the clear does nothing: the store, profile and property list stay
    // exactly as planted.
    const auto before = storeKeys();
    openDrawer();
    tapRow(1, 4);
    EXPECT_TRUE(menu->closed());
    auto alerts = tk::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "没有缓存可清理!");
    EXPECT_EQ(storeKeys(), before);
    EXPECT_EQ(store().stringForKey("name"), "小明");
    EXPECT_FALSE(store().objectForKey("big")); // no explicit NO either
    const tk::Json file = tk::PropertyList::readDictionary(CacheManager::sharedManager().path()).value();
    EXPECT_TRUE(file.contains("showList"));
}

TEST_F(SetViewControllerClear, TheMessageGivesMegabytesBelowOneGigabyte)
{
    struct Case {
        std::uintmax_t bytes;
        const char* message;
    };
    // The boundary is 1 GiB: one byte below it still reads as 1024.00 in megabytes, while exactly
    // 1 GiB and 1.5 GiB switch to gigabytes with different wording.
    const Case cases[] = {
        {1024ull * 1024 * 1024 - 1, "共清理缓存1024.00M"},
        {1024ull * 1024 * 1024, "清理缓存1.00G"},
        {3ull * 1024 * 1024 * 1024 / 2, "清理缓存1.50G"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The same file is resized for each case; being sparse, even the gigabyte cases take no
        // real disk space.
        cacheFile("big.bin", c.bytes);
        openDrawer();
        tapRow(1, 4);
        auto alerts = tk::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->message(), c.message);
        // Each clear empties the folder before the next case plants its file.
        EXPECT_TRUE(fs::is_empty(folder));
        answerAlert();
    }
}

TEST_F(SetViewControllerClear, AClearTheStoresCannotKeepSaysItFailed)
{
    cacheFile("a", 512 * 1024);
    openDrawer();
    {
        // No file may grow: the stores' writes fail as on a full disk.
        rlimit old{};
        // The old limit is saved so it can be restored right after the tap, before any assertion
        // can return early.
        getrlimit(RLIMIT_FSIZE, &old);
        // Ignoring SIGXFSZ makes writes beyond the limit fail with an error instead of killing the
        // test process.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit full = old;
        // A 100-byte soft limit on file size, so the stores' writes fail.
        full.rlim_cur = 100;
        setrlimit(RLIMIT_FSIZE, &full);
        tapRow(1, 4);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
    }
    auto alerts = tk::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "清理缓存失败");
    const tk::Json file = tk::PropertyList::readDictionary(CacheManager::sharedManager().path()).value();
    // After the failed clear the property list still has its showList key.
    EXPECT_TRUE(file.contains("showList"));
}

} // namespace
