/*
 * Tests the app delegate apart from notifications: its accessors before launch, the window and
 * screen tree that launch builds, and the form of each kit registration value in the shipped
 * settings. AppDelegate::shared is expected to return the installed delegate only when it is an
 * AppDelegate.
 */
#include "app/AppDelegate.h"

#include "app/LeftSlideViewController.h"
#include "news/NewsViewController.h"
#include "user/SetViewController.h"

#include "foundation/RunLoop.h"
#include "ui/Application.h"
#include "foundation/NotificationCenter.h"
#include "ui/Color.h"
#include "ui/NavigationController.h"
#include "ui/PageViewController.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include "support/TestEnvironment.h"

#include "foundation/Settings.h"

#include <gtest/gtest.h>

#include <regex>

using namespace tk;

TEST(AppDelegateTest, AccessorsAreNullBeforeLaunch)
{
    EXPECT_EQ(AppDelegate::shared(), nullptr); // no delegate installed

    Application::shared().setDelegate(std::make_shared<ApplicationDelegate>());
    EXPECT_EQ(AppDelegate::shared(), nullptr); // another kind of delegate

    auto delegate = std::make_shared<AppDelegate>();
    Application::shared().setDelegate(delegate);
    ASSERT_EQ(AppDelegate::shared(), delegate.get());
    EXPECT_EQ(delegate->window(), nullptr);
    EXPECT_EQ(delegate->LeftSlideVC(), nullptr);
    EXPECT_EQ(delegate->mainNavigationController(), nullptr);

    // A home screen shown before launch finds no container and carries on.
    auto home = std::make_shared<NewsViewController>();
    // Driving appearance by hand, with no window or side menu present, runs the home screen's
    // appear code, a posted SET notification and its disappear code. It must end in Disappeared.
    home->beginAppearanceTransition(true, false);
    home->endAppearanceTransition();
    NotificationCenter::defaultCenter().post("SET");
    home->beginAppearanceTransition(false, false);
    home->endAppearanceTransition();
    EXPECT_EQ(home->appearanceState(), AppearanceState::Disappeared);
}

TEST(AppDelegateTest, LaunchBuildsTheWindowAndTheScreenTree)
{
    // A fixed 320 by 568 screen lets the window frame be checked exactly. The override is cleared
    // at the end.
    Screen::setSizeOverride(Size{320, 568});
    auto delegate = std::make_shared<AppDelegate>();
    Application::shared().setDelegate(delegate);
    ASSERT_TRUE(Application::shared().launch());

    Window* window = delegate->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->frame(), (Rect{0, 0, 320, 568}));
    EXPECT_EQ(window->backgroundColor(), std::optional<Color>(Color::white()));
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_TRUE(window->isVisible());

    LeftSlideViewController* menu = delegate->LeftSlideVC();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(window->rootViewController().get(), menu);
    // The side menu starts closed, with the settings screen as its drawer and the main navigation
    // controller holding only the home screen.
    EXPECT_TRUE(menu->closed());
    EXPECT_NE(dynamic_cast<SetViewController*>(menu->leftVC()), nullptr);
    EXPECT_FALSE(menu->leftVC()->view()->isHidden()); // shown with the container

    NavigationController* nav = delegate->mainNavigationController();
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(menu->mainVC(), nav);
    ASSERT_EQ(nav->viewControllers().size(), 1u);
    auto* home = dynamic_cast<NewsViewController*>(nav->topViewController());
    ASSERT_NE(home, nullptr);
    // After launch the home screen has fully appeared and the drag gesture is enabled.
    EXPECT_EQ(home->appearanceState(), AppearanceState::Appeared);
    EXPECT_TRUE(menu->pan()->isEnabled());
    Screen::setSizeOverride(std::nullopt);
}

// The kits' registration values in the shipped settings have the forms the
// kits expect (made-up values: none is a real registration).
TEST(AppDelegateTest, TheShippedKitSettingsHaveTheKitsForms)
{
    // Loads the settings file from the source tree's config.
    ASSERT_TRUE(Settings::load(test::sourceDir() + "/config/settings.json"));
    const Settings& s = Settings::shared();
    // lowerHex(32) builds "[0-9a-f]{32}", which matches exactly 32 lowercase hex digits.
    const auto lowerHex = [](int n) { return "[0-9a-f]{" + std::to_string(n) + "}"; };
    const struct {
        const char* name;
        std::string value;
        std::string form;
    } cases[] = {
        {"commentAppId", s.commentAppId, "[A-Za-z]{9}"},
        {"commentAppKey", s.commentAppKey, lowerHex(32)},
        {"shareAppKey", s.shareAppKey, lowerHex(12)},
        {"qqAppId", s.qqAppId, "[0-9]{10}"},
        {"qqAppKey", s.qqAppKey, "[A-Za-z0-9]{16}"},
        {"wechatAppId", s.wechatAppId, "wx" + lowerHex(16)},
        {"wechatAppSecret", s.wechatAppSecret, lowerHex(32)},
        {"weiboAppKey", s.weiboAppKey, "[0-9]{10}"},
        {"weiboAppSecret", s.weiboAppSecret, lowerHex(32)},
        {"weiboRedirectURL", s.weiboRedirectURL, "http://[^/]+/.*"},
        {"pushAppKey", s.pushAppKey, lowerHex(24)},
        {"appStoreId", s.appStoreId, "[0-9]+"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(std::regex_match(c.value, std::regex(c.form))) << c.name << " = " << c.value;
}
