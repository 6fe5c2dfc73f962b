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

#include <gtest/gtest.h>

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
    home->beginAppearanceTransition(true, false);
    home->endAppearanceTransition();
    NotificationCenter::defaultCenter().post("SET");
    home->beginAppearanceTransition(false, false);
    home->endAppearanceTransition();
    EXPECT_EQ(home->appearanceState(), AppearanceState::Disappeared);
}

TEST(AppDelegateTest, LaunchBuildsTheWindowAndTheScreenTree)
{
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
    EXPECT_TRUE(menu->closed());
    EXPECT_NE(dynamic_cast<SetViewController*>(menu->leftVC()), nullptr);
    EXPECT_FALSE(menu->leftVC()->view()->isHidden()); // shown with the container

    NavigationController* nav = delegate->mainNavigationController();
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(menu->mainVC(), nav);
    ASSERT_EQ(nav->viewControllers().size(), 1u);
    auto* home = dynamic_cast<NewsViewController*>(nav->topViewController());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->appearanceState(), AppearanceState::Appeared);
    EXPECT_TRUE(menu->pan()->isEnabled());
    Screen::setSizeOverride(std::nullopt);
}
