#include "news/NewsViewController.h"

#include "app/AppDelegate.h"
#include "app/LeftSlideViewController.h"
#include "news/PageDetailController.h"
#include "support/TestHttpServer.h"

#include "foundation/NotificationCenter.h"
#include "foundation/Reachability.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Color.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

void advance(Seconds s) { RunLoop::main().advance(s); }

void expectNear(const Rect& actual, const Rect& expected)
{
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9);
}

// The app launched as on the phone, with a content server that never answers,
// so the channel pages stay in their first load while the shell is driven.
class HomeScreen : public ::testing::Test {
protected:
    test::TestHttpServer server;
    std::shared_ptr<AppDelegate> app;
    NewsViewController* home = nullptr;
    LeftSlideViewController* menu = nullptr;
    NavigationController* nav = nullptr;
    std::unique_ptr<TouchDriver> finger;
    double W = 0;
    double H = 0;

    void TearDown() override
    {
        Screen::setSizeOverride(std::nullopt);
        Reachability::setOverride(std::nullopt);
    }

    void launch(Size size = {375, 667})
    {
        Screen::setSizeOverride(size);
        W = size.width;
        H = size.height;
        server.setFallback(test::TestHttpServer::Answer::held());
        Settings::shared().apiBase = server.baseURL();
        Settings::shared().configBase = server.baseURL();
        Reachability::setOverride(NetworkStatus::ReachableViaWiFi);

        app = std::make_shared<AppDelegate>();
        Application::shared().setDelegate(app);
        ASSERT_TRUE(Application::shared().launch());
        menu = app->LeftSlideVC();
        nav = app->mainNavigationController();
        ASSERT_TRUE(menu && nav);
        home = dynamic_cast<NewsViewController*>(nav->topViewController());
        ASSERT_TRUE(home);
        finger = std::make_unique<TouchDriver>(*app->window());
    }

    Button& button(int i)
    {
        auto* b = dynamic_cast<Button*>(home->channelBar()->viewWithTag(100 + i));
        EXPECT_NE(b, nullptr) << i;
        return *b;
    }
    PageDetailController& page(int i) { return *home->viewControllers().at(static_cast<std::size_t>(i)); }
    tk::ViewController* shown() const
    {
        const auto& pages = home->pageView()->viewControllers();
        return pages.empty() ? nullptr : pages.front().get();
    }

    // Channel `selected` is the one marked in the bar, and the underline (the
    // one visible) lies under it at j × W/6 + 8.
    void expectSelected(int selected)
    {
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(button(i).isSelected(), i == selected);
            EXPECT_EQ(button(i).titleLabel()->font(),
                      i == selected ? Font::boldSystemFont(18) : Font::systemFont(15));
        }
        EXPECT_EQ(home->underlineChannel(), selected);
        ASSERT_NE(home->underline(), nullptr);
        EXPECT_FALSE(home->underline()->isHidden());
        EXPECT_TRUE(home->firstUnderline()->isHidden());
        expectNear(home->underline()->frame(), Rect{selected * W / 6 + 8, 29, W / 6 - 17, 2});
        // One underline is reused: the bar holds the first one and the current one.
        int underlines = 0;
        for (const auto& v : home->channelBar()->subviews())
            underlines += v->frame().size.height == 2;
        EXPECT_EQ(underlines, 2);
    }

    // Swipes the page view horizontally across its middle.
    void swipe(double fromX, double toX, Seconds duration = 0.2)
    {
        finger->drag({fromX, H / 2}, {toX, H / 2}, duration);
        advance(0.5);
    }
};

class HomeScreenAtWidth : public HomeScreen, public ::testing::WithParamInterface<Size> {};

} // namespace

TEST_P(HomeScreenAtWidth, LaunchShowsTheHeaderOverPageZeroWithTheFirstChannelSelected)
{
    launch(GetParam());

    // The page view fills the screen, a child of the home screen, under the header.
    ASSERT_NE(home->pageView(), nullptr);
    EXPECT_EQ(home->pageView()->parentViewController(), home);
    EXPECT_EQ(home->pageView()->view()->frame(), (Rect{0, 0, W, H}));
    const auto& subviews = home->view()->subviews();
    ASSERT_GE(subviews.size(), 2u);
    EXPECT_EQ(subviews[subviews.size() - 2].get(), home->pageView()->viewIfLoaded());
    EXPECT_EQ(subviews.back().get(), home->header());

    // Six pages, one per channel, page 0 on show and appearing; the others
    // not built yet.
    ASSERT_EQ(home->viewControllers().size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(page(i).mark(), i);
    EXPECT_EQ(shown(), &page(0));
    EXPECT_EQ(page(0).appearanceState(), AppearanceState::Appeared);
    for (int i = 1; i < 6; ++i)
        EXPECT_FALSE(page(i).isViewLoaded()) << i;
    EXPECT_EQ(home->page(), 0);

    // Header: the base title bar with the logo, and the channel bar over its last row.
    EXPECT_EQ(home->header()->frame(), (Rect{0, 0, W, 96}));
    EXPECT_FALSE(home->header()->backgroundColor().has_value());
    ASSERT_NE(home->titleV, nullptr);
    EXPECT_EQ(home->titleV->superview(), home->header());
    EXPECT_EQ(home->titleV->frame(), (Rect{0, 0, W, 65}));
    ASSERT_NE(home->logo, nullptr);
    ASSERT_TRUE(home->logo->image());
    EXPECT_EQ(home->logo->image()->name(), "logo");

    ScrollView* bar = home->channelBar();
    EXPECT_EQ(bar->superview(), home->header());
    EXPECT_EQ(bar->frame(), (Rect{0, 64, W, 32}));
    EXPECT_EQ(bar->backgroundColor(), std::optional<Color>(Color::rgb(1, 175, 234)));
    EXPECT_FALSE(bar->showsHorizontalScrollIndicator());
    EXPECT_EQ(bar->contentSize(), (Size{W, 32}));
    const char* titles[] = {"头条", "新闻", "业界", "八卦", "视频", "评测"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        expectNear(button(i).frame(), Rect{i * W / 6, 0, W / 6, 32});
        EXPECT_EQ(button(i).titleForState(Control::Normal), std::optional<std::string>(titles[i]));
        EXPECT_EQ(button(i).currentTitleColor(), Color::white());
        EXPECT_EQ(button(i).isSelected(), i == 0);
        EXPECT_EQ(button(i).titleLabel()->font(), i == 0 ? Font::boldSystemFont(18) : Font::systemFont(15));
    }
    // The first underline sits at x 9, one point right of where later ones go.
    ASSERT_NE(home->firstUnderline(), nullptr);
    expectNear(home->firstUnderline()->frame(), Rect{9, 29, W / 6 - 17, 2});
    EXPECT_EQ(home->firstUnderline()->backgroundColor(), std::optional<Color>(Color::white()));
    EXPECT_FALSE(home->firstUnderline()->isHidden());
    EXPECT_EQ(home->underline(), nullptr);

    // The home screen on show lets the side swipe work.
    EXPECT_TRUE(menu->pan()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Widths, HomeScreenAtWidth, ::testing::Values(Size{320, 568}, Size{375, 667}),
                         [](const auto& info) {
                             std::string name("W");
                             name += std::to_string(static_cast<int>(info.param.width));
                             return name;
                         });

TEST_F(HomeScreen, ChannelButtonsSwitchPagesFromTheSideTheyLieOn)
{
    launch();
    struct Step {
        int tap;
        int from;
        bool fromRight;
    };
    const Step steps[] = {
        {1, 0, true},  // next channel comes in from the right
        {4, 1, true},  // button 4 while page 1: from the right
        {5, 4, true},
        {2, 5, false}, // button 2 while page 5: from the left
        {0, 2, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.tap);
        ASSERT_EQ(home->page(), step.from);
        finger->tap(button(step.tap));
        // The index is set as soon as the animation starts.
        EXPECT_EQ(home->page(), step.tap);
        EXPECT_EQ(shown(), &page(step.tap));
        expectSelected(step.tap);
        advance(0.1);
        const double x = page(step.tap).view()->presentedCenter().x;
        if (step.fromRight)
            EXPECT_GT(x, W / 2);
        else
            EXPECT_LT(x, W / 2);
        advance(0.4);
        EXPECT_EQ(page(step.tap).view()->presentedCenter().x, W / 2);
        EXPECT_EQ(page(step.tap).appearanceState(), AppearanceState::Appeared);
        EXPECT_EQ(page(step.from).appearanceState(), AppearanceState::Disappeared);
    }
    // Channel 0 again: the underline goes to x 8, not the first one's 9.
    EXPECT_EQ(home->underline()->frame().origin.x, 8);
}

TEST_F(HomeScreen, TappingTheChannelOnShowOnlyRedrawsTheBar)
{
    launch();
    finger->tap(button(0));
    EXPECT_EQ(home->page(), 0);
    EXPECT_EQ(shown(), &page(0));
    expectSelected(0);
    EXPECT_EQ(home->underline()->frame().origin.x, 8);
    advance(0.5);
    EXPECT_EQ(page(0).view()->center(), (Point{W / 2, H / 2}));
    EXPECT_EQ(page(0).appearanceState(), AppearanceState::Appeared);
}

TEST_F(HomeScreen, SwipesMoveOnePageWithoutWrappingAndKeepTheBarInStep)
{
    launch();
    // Nothing before page 0: the rightward drag is left to the side menu,
    // which opens.
    swipe(40, W - 40);
    EXPECT_EQ(home->page(), 0);
    EXPECT_EQ(shown(), &page(0));
    EXPECT_FALSE(menu->closed());
    finger->tap(Point{W - 20, H / 2});
    advance(0.3);
    ASSERT_TRUE(menu->closed());

    // Leftward: the next page.
    swipe(W - 40, 40);
    EXPECT_EQ(home->page(), 1);
    EXPECT_EQ(shown(), &page(1));
    expectSelected(1);
    swipe(W - 40, 40);
    EXPECT_EQ(home->page(), 2);
    expectSelected(2);

    // Rightward: back one page; the side menu stays shut.
    swipe(40, W - 40);
    EXPECT_EQ(home->page(), 1);
    expectSelected(1);
    EXPECT_TRUE(menu->closed());

    // A short, slow drag springs back: same page, same button re-selected.
    finger->drag({W / 2, H / 2}, {W / 2 - 60, H / 2}, 1.0);
    advance(0.5);
    EXPECT_EQ(home->page(), 1);
    EXPECT_EQ(shown(), &page(1));
    expectSelected(1);

    // Nothing after page 5.
    finger->tap(button(5));
    advance(0.5);
    swipe(W - 40, 40);
    EXPECT_EQ(home->page(), 5);
    EXPECT_EQ(shown(), &page(5));
    expectSelected(5);
    // The bar never scrolls sideways.
    EXPECT_EQ(home->channelBar()->contentOffset(), (Point{0, 0}));
}

TEST_F(HomeScreen, TheSettingsButtonOpensTheDrawerAndSETClosesItAgain)
{
    launch();
    ASSERT_NE(home->setBtn, nullptr);
    finger->tap(*home->setBtn);
    EXPECT_FALSE(menu->closed());
    advance(0.3);
    EXPECT_EQ(nav->view()->frame().origin.x, 0.8 * W);

    // Open, the title bar under the strip takes no touches; "SET" closes.
    NotificationCenter::defaultCenter().post("SET");
    EXPECT_TRUE(menu->closed());
    advance(0.3);
    EXPECT_EQ(nav->view()->frame().origin.x, 0);
    finger->tap(*home->setBtn);
    EXPECT_FALSE(menu->closed());
}

TEST_F(HomeScreen, TheSideSwipeWorksOnlyWhileTheHomeScreenIsOnTop)
{
    launch();
    // A drag on the title bar opens the drawer.
    finger->drag({60, 40}, {260, 40});
    advance(0.3);
    EXPECT_FALSE(menu->closed());
    finger->tap(Point{W - 20, H / 2});
    advance(0.3);
    ASSERT_TRUE(menu->closed());

    auto pushed = std::make_shared<tk::ViewController>();
    nav->pushViewController(pushed, true);
    advance(0.5);
    EXPECT_FALSE(menu->pan()->isEnabled());
    EXPECT_EQ(home->appearanceState(), AppearanceState::Disappeared);
    // The drag now belongs to the back swipe: the drawer stays shut.
    finger->down({60, 40});
    finger->move({80, 40});
    finger->move({260, 40});
    EXPECT_EQ(nav->view()->frame().origin.x, 0);
    finger->up();
    advance(0.5);
    EXPECT_TRUE(menu->closed());
    // Code may still open and close it.
    menu->openLeftView();
    advance(0.3);
    EXPECT_EQ(nav->view()->frame().origin.x, 0.8 * W);
    menu->closeLeftView();
    advance(0.3);

    // Back on the home screen the side swipe works again.
    nav->popToRootViewControllerAnimated(false);
    EXPECT_EQ(nav->topViewController(), home);
    EXPECT_TRUE(menu->pan()->isEnabled());
    finger->drag({60, 40}, {260, 40});
    advance(0.3);
    EXPECT_FALSE(menu->closed());

    // Switching pages leaves the side swipe as it is.
    menu->closeLeftView();
    advance(0.3);
    finger->tap(button(3));
    advance(0.5);
    EXPECT_TRUE(menu->pan()->isEnabled());
}
