/*
 * Tests the login screen, which is presented over the drawer controller instead of pushed, against
 * the comment kit that SetUp registers with the local site as its server. open() records which
 * screen presented it through setConTNUM, and that name decides whether back reopens the drawer. A
 * login runs as a button tap, the kit's authorisation sheet, a confirm or cancel, then the screen
 * closing with an alert. A later user-info answer writes "name" and "icon" to UserDefaults. The
 * last suite calls takeUserInfo directly with raw answers to pin down which ones change the stored
 * profile.
 */
#include "user/LogInVC.h"

#include "user/DrawerScreenFixture.h"

#include "platform/CommentAuthSheet.h"
#include "platform/CommentKit.h"

#include "foundation/UserDefaults.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"

#include <algorithm>

using namespace drawer;

namespace {

class LoginScreen : public DrawerScreenTest {
protected:
    void SetUp() override
    {
        DrawerScreenTest::SetUp();
        // Registered after the base SetUp, once the site's address is known.
        CommentKit::shared().registerApp(tk::Settings::shared().commentAppId, tk::Settings::shared().commentAppKey,
            site->apiBase() + "/");
    }

    // As its presenters do it: from the window's root, then the presenter's name.
    void open(const std::string& presenter)
    {
        if (presenter == "SetViewController") {
            ASSERT_TRUE(menu->closed());
        }
        screen = std::make_shared<LogInVC>();
        // Presented from the drawer the screen appears without animation; from any other presenter
        // it animates.
        menu->presentViewController(screen, presenter != "SetViewController");
        // Set right after presenting and before the run loop advances; the screen's back behaviour
        // follows this name.
        screen->setConTNUM(presenter);
        advance(1);
        ASSERT_EQ(menu->presentedViewController(), screen.get());
        // Lets the load's kit query and image loads settle before the test looks.
        tk::RunLoop::main().runUntilIdle();
    }

    bool isOpen() const { return menu->presentedViewController() == screen.get(); }

    // A tap on a login button, answered in the kit's sheet.
    void loginWith(tk::Button& button, bool confirm)
    {
        finger->tap(button);
        // The sheet must exist straight after the tap, before the run loop turns.
        CommentAuthSheet* sheet = CommentKit::shared().authSheet();
        ASSERT_NE(sheet, nullptr);
        finger->tap(confirm ? *sheet->confirmButton() : *sheet->cancelButton());
    }

    static std::optional<std::string> stored(const std::string& key)
    {
        auto value = tk::UserDefaults::standard().objectForKey(key);
        // Non-string values read as absent, just like a missing key.
        return value && value->is_string() ? std::optional(value->get<std::string>()) : std::nullopt;
    }

    std::shared_ptr<LogInVC> screen;
};

TEST_F(LoginScreen, LoadsItsResourceAndLaysOutTheDividersAndButtonsWithNoProfile)
{
    open("DetailViewController");
    ASSERT_NE(screen->Icon.get(), nullptr);
    ASSERT_NE(screen->nameLabel.get(), nullptr);
    EXPECT_EQ(screen->Icon->superview(), screen->view().get());
    EXPECT_EQ(screen->nameLabel->text(), "");
    ASSERT_TRUE(screen->Icon->image());
    EXPECT_EQ(screen->Icon->image()->name(), "malvet");
    EXPECT_DOUBLE_EQ(screen->Icon->layer().cornerRadius(), 40);
    EXPECT_DOUBLE_EQ(screen->Icon->layer().borderWidth(), 0.5);
    EXPECT_TRUE(screen->Icon->layer().masksToBounds());

    // rightLine ends at 213 + 97 = 310, mirroring liftLine's 10-point margin.
    EXPECT_EQ(screen->liftLine->frame(), (tk::Rect{10, 244, 100, 1}));
    EXPECT_EQ(screen->rightLine->frame(), (tk::Rect{213, 244, 97, 1}));
    // 320 / 6 = 53.333, and Sina sits at 320 - 80 - 53.333 = 186.667, so the two buttons are
    // symmetric about the centre.
    EXPECT_NEAR(screen->QQLogIn->frame().x(), 53.333, 0.001);
    EXPECT_NEAR(screen->SinaLogIn->frame().x(), 186.667, 0.001);
    EXPECT_EQ(screen->QQLogIn->frame().size, (tk::Size{80, 80}));
    EXPECT_EQ(screen->QQLogIn->tag(), 1001);
    EXPECT_EQ(screen->SinaLogIn->tag(), 1003);
    EXPECT_EQ(screen->QQLogIn->imageForState(tk::Control::Normal)->name(), "qq");
    EXPECT_EQ(screen->SinaLogIn->imageForState(tk::Control::Normal)->name(), "sina");
    // In this order, after the resource's views.
    const auto& subviews = screen->view()->subviews();
    ASSERT_GE(subviews.size(), 4u);
    EXPECT_EQ(subviews[subviews.size() - 4].get(), screen->liftLine.get());
    EXPECT_EQ(subviews[subviews.size() - 3].get(), screen->rightLine.get());
    EXPECT_EQ(subviews[subviews.size() - 2].get(), screen->SinaLogIn.get());
    EXPECT_EQ(subviews[subviews.size() - 1].get(), screen->QQLogIn.get());
    // Loading the screen on its own stores no profile.
    EXPECT_FALSE(stored("name"));
}

TEST_F(LoginScreen, ShowsTheStoredProfileWithItsAvatarFromTheSite)
{
    // An avatar the site serves; the test waits for it to replace the default "malvet" image.
    const std::string avatar = site->apiBase() + "/img/avatar/3.png";
    tk::UserDefaults::standard().setObject(tk::Json("老读者"), "name");
    tk::UserDefaults::standard().setObject(tk::Json(avatar), "icon");
    open("DetailViewController");
    EXPECT_EQ(screen->nameLabel->text(), "老读者");
    EXPECT_TRUE(tk::RunLoop::main().runUntil(
        [&] { return screen->Icon->image() && screen->Icon->image()->name() != "malvet"; }, 10));
}

TEST_F(LoginScreen, EachButtonLogsInWithItsPlatformClosesWithTheKitsMessageAndStoresTheProfile)
{
    struct Case {
        bool qq;
        int code;
        const char* account;
        const char* nickname;
    };
    // Each case gives the button, the platform code the screen keeps while the sheet is up, the
    // sheet's account line and the nickname the site answers with.
    for (const Case& c : {Case{true, 3, "使用QQ账号登录", "QQ网友"}, Case{false, 2, "使用新浪微博账号登录", "新浪微博网友"}}) {
        SCOPED_TRACE(c.nickname);
        open("DetailViewController");
        tk::Button& button = c.qq ? *screen->QQLogIn : *screen->SinaLogIn;
        finger->tap(button);
        EXPECT_EQ(screen->pendingPlatform(), c.code);
        ASSERT_NE(CommentKit::shared().authSheet(), nullptr);
        EXPECT_EQ(CommentKit::shared().authSheet()->accountLabel()->text(), c.account);
        finger->tap(*CommentKit::shared().authSheet()->confirmButton());
        // The screen closes on the kit's answer, which can take several turns of the run loop.
        ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return !isOpen(); }, 10));
        auto alerts = tk::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), "登录");
        EXPECT_EQ(alerts[0]->message(), "登录成功");
        EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "确定");
        // Stored by the user-info answer that follows the closing.
        tk::RunLoop::main().runUntilIdle();
        EXPECT_EQ(stored("name"), c.nickname);
        // The site numbers the avatar path by the platform code, so QQ gives /img/avatar/3.png.
        EXPECT_EQ(stored("icon"), site->apiBase() + "/img/avatar/" + std::to_string(c.code) + ".png");
        // Opened from DetailViewController, so the drawer stays closed.
        EXPECT_TRUE(menu->closed());
        finger->tap(*alerts[0]->buttonAtIndex(0));
        advance(1);

        // The next opening shows it.
        open("DetailViewController");
        EXPECT_EQ(screen->nameLabel->text(), c.nickname);
        // The back button's point; closing here leaves the stored profile in place.
        finger->tap(tk::Point{22, 42});
        advance(1);
        ASSERT_FALSE(isOpen());
        bool out = false;
        // Logs the kit out so the next case starts with a fresh login instead of the
        // already-logged-in path.
        CommentKit::shared().logout([&](int, const std::string&) { out = true; });
        tk::RunLoop::main().runUntil([&] { return out; }, 5);
    }
}

// A cancel from the drawer's presenter shows no alert and stores no profile. A confirmed login
// afterwards still closes the screen and, because the drawer presented it, leaves the drawer open.
TEST_F(LoginScreen, ACancelledLoginLeavesTheScreenOpenAndSilentAndTheButtonsWorkAgain)
{
    open("SetViewController");
    loginWith(*screen->QQLogIn, false);
    tk::RunLoop::main().runUntilIdle();
    advance(1);
    EXPECT_TRUE(isOpen());
    EXPECT_TRUE(alertMessages().empty());
    EXPECT_FALSE(stored("name"));
    loginWith(*screen->SinaLogIn, true);
    ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return !isOpen(); }, 10));
    EXPECT_FALSE(menu->closed());
}

TEST_F(LoginScreen, WhenTheKitIsLoggedInAButtonSaysSoAndClosesWithoutANewLogin)
{
    open("DetailViewController");
    loginWith(*screen->QQLogIn, true);
    ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return !isOpen(); }, 10));
    ASSERT_EQ(tk::AlertView::visibleAlerts().size(), 1u);
    finger->tap(*tk::AlertView::visibleAlerts()[0]->buttonAtIndex(0));
    advance(1);
    // Counts the kit login requests the site received.
    auto logins = [&] {
        return std::count_if(site->requests().begin(), site->requests().end(),
            [](const site::RequestRecord& r) { return r.path == "/kit/comment/login"; });
    };
    ASSERT_EQ(logins(), 1);

    open("DetailViewController");
    // Already logged in, the tap shows the alert and closes without any sheet.
    finger->tap(*screen->SinaLogIn);
    EXPECT_EQ(CommentKit::shared().authSheet(), nullptr);
    EXPECT_FALSE(isOpen());
    auto alerts = tk::AlertView::visibleAlerts();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back()->title(), "登录");
    EXPECT_EQ(alerts.back()->message(), "已登录");
    // Waiting out all queued work shows that no late login request follows.
    tk::RunLoop::main().runUntilIdle();
    EXPECT_EQ(logins(), 1);
}

TEST_F(LoginScreen, OfflineEitherButtonOnlySaysCheckTheNetwork)
{
    open("DetailViewController");
    // Set after open so the screen loads online and only the taps see no network.
    tk::Reachability::setOverride(tk::NetworkStatus::NotReachable);
    for (tk::Button* button : {screen->QQLogIn.get(), screen->SinaLogIn.get()}) {
        finger->tap(*button);
        EXPECT_EQ(CommentKit::shared().authSheet(), nullptr);
        EXPECT_EQ(alertMessages(), std::vector<std::string>{"请检查网络"});
        // 1.3 s in all, after which the network alert has gone.
        advance(0.8);
        advance(0.5);
        EXPECT_TRUE(alertMessages().empty());
        EXPECT_TRUE(isOpen());
    }
    // No platform is recorded when the network check refuses the tap.
    EXPECT_EQ(screen->pendingPlatform(), 0);
}

TEST_F(LoginScreen, BackReopensTheDrawerOnlyWhenTheDrawerOpenedIt)
{
    open("SetViewController");
    finger->tap(tk::Point{22, 42});
    advance(1);
    EXPECT_FALSE(isOpen());
    EXPECT_FALSE(menu->closed());

    // The second case starts from a closed drawer, so its result shows whether back opened it.
    menu->closeLeftView();
    advance(1);
    open("DetailViewController");
    finger->tap(tk::Point{22, 42});
    advance(1);
    EXPECT_FALSE(isOpen());
    EXPECT_TRUE(menu->closed());
}

TEST_F(LoginScreen, TheKitsLoginOutlivesTheStoredProfile)
{
    open("DetailViewController");
    loginWith(*screen->QQLogIn, true);
    ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return !isOpen(); }, 10));
    tk::RunLoop::main().runUntilIdle();
    // As the drawer's logout of the profile or the cache clear leave it.
    tk::UserDefaults::standard().removeObjectForKey("name");
    tk::UserDefaults::standard().removeObjectForKey("icon");
    EXPECT_TRUE(CommentKit::shared().isLoggedIn());
    advance(1);
    open("DetailViewController");
    // Right after the load, the cleared store shows no name and the default image.
    EXPECT_EQ(screen->nameLabel->text(), "");
    EXPECT_EQ(screen->Icon->image()->name(), "malvet");
    // Its load asked the kit again: the profile is back in the store for the next opening.
    tk::RunLoop::main().runUntilIdle();
    EXPECT_EQ(stored("name"), "QQ网友");
}

} // namespace

// What a user-info answer does to the stored profile, from a stored "老王"
// with an avatar.
TEST(LoginScreenProfile, StoresTheProfileOnlyFromATextNickname)
{
    // No fixture here: no site or app runs, only the store and a screen that is built but never
    // shown.
    const std::string oldIcon = "http://127.0.0.1/old.png";
    const struct {
        const char* answer;
        std::optional<std::string> name, icon;
    } cases[] = {
        {R"({"nickname":"小明","img_url":"http://127.0.0.1/a.png"})", "小明", "http://127.0.0.1/a.png"},
        {R"({"nickname":"小明"})", "小明", std::nullopt},                 // no avatar: "icon" goes
        {R"({"nickname":"小明","img_url":null})", "小明", std::nullopt},  // not text: as absent
        {R"({"img_url":"http://127.0.0.1/a.png"})", "老王", oldIcon},     // no nickname: unchanged
        {R"({"nickname":null,"img_url":"http://127.0.0.1/a.png"})", "老王", oldIcon},
        {R"({"nickname":42})", "老王", oldIcon},
        {R"(["小明"])", "老王", oldIcon},
        {"小明", "老王", oldIcon}, // not JSON
        {"", "老王", oldIcon},
    };
    auto& store = tk::UserDefaults::standard();
    // The store is reset to the old profile for each case, so every answer is judged on its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        store.setObject(tk::Json("老王"), "name");
        store.setObject(tk::Json(oldIcon), "icon");
        auto screen = std::make_shared<LogInVC>();
        // Called directly with the raw answer text.
        screen->takeUserInfo(c.answer);
        const auto text = [&](const char* key) -> std::optional<std::string> {
            auto value = store.objectForKey(key);
            if (!value)
                return std::nullopt;
            // A stored value that is present must be text.
            EXPECT_TRUE(value->is_string()) << key;
            return value->is_string() ? std::optional(value->get<std::string>()) : std::nullopt;
        };
        EXPECT_EQ(text("name"), c.name);
        EXPECT_EQ(text("icon"), c.icon);
    }
}
