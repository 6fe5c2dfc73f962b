#include "app/LeftSlideViewController.h"

#include "toolkit/ui/ScreenLog.h"

#include "foundation/RunLoop.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/Screen.h"
#include "ui/TableView.h"
#include "ui/TapGestureRecognizer.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

using namespace tk;
using test::Lines;
using test::LoggedScreen;
using test::ScreenLog;

namespace {

// A drawer with a menu table, as the settings drawer has.
class Drawer : public LoggedScreen {
public:
    using LoggedScreen::LoggedScreen;
    std::shared_ptr<TableView> table;
    void viewDidLoad() override
    {
        LoggedScreen::viewDidLoad();
        table = std::make_shared<TableView>(Screen::bounds());
        view()->addSubview(table);
    }
};

// The home screen stand-in: a button at the right, under the strip that stays
// visible while the drawer is open.
class Home : public LoggedScreen {
public:
    using LoggedScreen::LoggedScreen;
    std::shared_ptr<Button> button;
    int presses = 0;
    void viewDidLoad() override
    {
        LoggedScreen::viewDidLoad();
        const Size s = Screen::size();
        button = Button::make();
        button->setFrame(Rect{s.width - 50, s.height / 2 - 20, 40, 40});
        button->addTarget(this, &Home::press, Control::TouchUpInside);
        view()->addSubview(button);
    }
    void press() { ++presses; }
};

void advance(Seconds s) { RunLoop::main().advance(s); }

struct SideMenu : ::testing::Test {
    ScreenLog log;
    std::shared_ptr<Window> window;
    std::shared_ptr<Drawer> drawer;
    std::shared_ptr<Home> home;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<LeftSlideViewController> menu;
    std::unique_ptr<TouchDriver> finger;
    double W = 0;
    double H = 0;

    void TearDown() override { Screen::setSizeOverride(std::nullopt); }

    // Builds the tree at the given screen size; the container is the root of a
    // visible window unless `show` is false.
    void build(Size size, bool show = true)
    {
        Screen::setSizeOverride(size);
        W = size.width;
        H = size.height;
        window = std::make_shared<Window>();
        drawer = std::make_shared<Drawer>("drawer", log);
        home = std::make_shared<Home>("home", log);
        nav = std::make_shared<NavigationController>(home);
        menu = LeftSlideViewController::initWithLeftView(drawer, nav);
        ASSERT_TRUE(menu);
        finger = std::make_unique<TouchDriver>(*window);
        if (show) {
            window->makeKeyAndVisible();
            window->setRootViewController(menu);
        }
    }

    View& mainView() { return *nav->view(); }

    void expectClosed()
    {
        EXPECT_TRUE(menu->closed());
        EXPECT_EQ(mainView().center(), (Point{W / 2, H / 2}));
        EXPECT_EQ(mainView().frame().origin.x, 0);
        EXPECT_EQ(menu->leftTableview()->center(), (Point{30, H / 2}));
        EXPECT_DOUBLE_EQ(menu->leftTableview()->transform().a, 0.8);
        EXPECT_DOUBLE_EQ(menu->contentView()->alpha(), 0.9);
        EXPECT_EQ(menu->sideslipTapGes(), nullptr);
        for (const auto& subview : mainView().subviews())
            EXPECT_TRUE(subview->isUserInteractionEnabled());
    }
    void expectOpen()
    {
        EXPECT_FALSE(menu->closed());
        EXPECT_EQ(mainView().center(), (Point{1.3 * W, H / 2}));
        EXPECT_DOUBLE_EQ(mainView().frame().origin.x, 0.8 * W);
        EXPECT_EQ(menu->leftTableview()->center(), (Point{0.4 * W, H / 2}));
        EXPECT_DOUBLE_EQ(menu->leftTableview()->transform().a, 1.0);
        EXPECT_DOUBLE_EQ(menu->contentView()->alpha(), 0);
        EXPECT_NE(menu->sideslipTapGes(), nullptr);
        for (const auto& subview : mainView().subviews())
            EXPECT_FALSE(subview->isUserInteractionEnabled());
    }
    // The main view is never scaled.
    void expectMainUnscaled() { EXPECT_TRUE(mainView().transform().isIdentity()); }
};

} // namespace

TEST_F(SideMenu, StartsClosedWithTheDrawerHiddenUntilFirstShownAndTheMenuTableAtItsOpenPlace)
{
    build({320, 568}, false);
    View& container = *menu->view();
    ASSERT_EQ(container.subviews().size(), 2u);
    EXPECT_EQ(container.subviews()[0].get(), drawer->viewIfLoaded()); // drawer below
    EXPECT_EQ(container.subviews()[1].get(), nav->viewIfLoaded());     // main view above
    EXPECT_TRUE(drawer->view()->isHidden());
    EXPECT_TRUE(menu->closed());
    EXPECT_DOUBLE_EQ(menu->speedf(), 0.7);
    EXPECT_EQ(menu->scalef(), 0);

    // The cover lies over the drawer's own views; the table is taken over.
    EXPECT_EQ(drawer->view()->subviews().back().get(), menu->contentView());
    EXPECT_EQ(menu->contentView()->frame(), drawer->view()->bounds());
    EXPECT_DOUBLE_EQ(menu->contentView()->alpha(), 0.5);
    EXPECT_EQ(menu->leftTableview(), drawer->table.get());
    EXPECT_EQ(menu->leftTableview()->frame(), (Rect{0, 0, 256, 568}));
    EXPECT_EQ(menu->pan()->view(), nav->viewIfLoaded());
    EXPECT_EQ(menu->sideslipTapGes(), nullptr);
    EXPECT_TRUE(menu->childViewControllers().empty()); // hosted, not registered

    // Shown by the window: the drawer view appears; the main screen (and the
    // top of its stack) hear it, the covered drawer does not.
    log.take();
    window->makeKeyAndVisible();
    window->setRootViewController(menu);
    EXPECT_FALSE(drawer->view()->isHidden());
    EXPECT_EQ(log.take(), (Lines{"home willAppear", "home didAppear"}));
}

TEST_F(SideMenu, TheFirstOpenAnimatesFromTheCreationValuesAndTheNextFromTheClosedOnes)
{
    build({320, 568});
    menu->openLeftView();
    // Model values at once; presented ones move on the clock.
    EXPECT_EQ(mainView().presentedCenter(), (Point{160, 284}));
    EXPECT_DOUBLE_EQ(menu->contentView()->presentedAlpha(), 0.5);
    advance(0.1);
    EXPECT_GT(menu->contentView()->presentedAlpha(), 0);
    EXPECT_LT(menu->contentView()->presentedAlpha(), 0.5);
    advance(0.15);
    expectOpen();
    expectMainUnscaled();

    menu->closeLeftView();
    advance(0.25);
    expectClosed();
    menu->openLeftView();
    EXPECT_DOUBLE_EQ(menu->contentView()->presentedAlpha(), 0.9);
    EXPECT_DOUBLE_EQ(menu->leftTableview()->presentedTransform().a, 0.8);
    advance(0.25);
    expectOpen();

    // Opening again changes nothing and makes no second tap recogniser.
    auto* tap = menu->sideslipTapGes();
    menu->openLeftView();
    advance(0.25);
    expectOpen();
    EXPECT_EQ(menu->sideslipTapGes(), tap);
    int taps = 0;
    for (const auto& r : mainView().gestureRecognizers())
        taps += dynamic_cast<TapGestureRecognizer*>(r.get()) != nullptr;
    EXPECT_EQ(taps, 1);
}

namespace {
struct DragCase {
    double width;
    double height;
    double finger; // travel in points
    bool opens;
};
} // namespace

// A toggle needs more than 0.4 W - 40 of scaled drag: 88 points at W = 320,
// 110 at W = 375, with the main view moving at 0.7 of the finger's speed.
TEST_F(SideMenu, ADragOpensOnlyPastTheThresholdOfTheScreenWidth)
{
    const DragCase cases[] = {
        {320, 568, 100, false}, // 70 <= 88
        {320, 568, 125, false}, // 87.5
        {320, 568, 127, true},  // 88.9 > 88
        {320, 568, 130, true},  // 91
        {375, 667, 150, false}, // 105 <= 110
        {375, 667, 157, false}, // 109.9
        {375, 667, 158, true},  // 110.6 > 110
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "W " << c.width << ", finger " << c.finger);
        build({c.width, c.height});
        const Point from{20, c.height / 2};
        // Lift at the last move, so the release adds no travel.
        finger->down(from);
        for (int i = 1; i <= 10; ++i)
            finger->move(Point{from.x + c.finger * i / 10, from.y});
        EXPECT_NEAR(mainView().frame().origin.x, 0.7 * c.finger, 1e-9);
        EXPECT_NEAR(menu->scalef(), 0.7 * c.finger, 1e-9);
        finger->up();
        EXPECT_EQ(menu->scalef(), 0);
        advance(0.25);
        if (c.opens)
            expectOpen();
        else
            expectClosed();
        expectMainUnscaled();
    }
}

TEST_F(SideMenu, ADragOnTheOpenStripClosesOnlyPastTheThreshold)
{
    const DragCase cases[] = {
        {320, 568, 100, false}, // springs back open
        {320, 568, 130, true},
        {375, 667, 150, false},
        {375, 667, 160, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "W " << c.width << ", finger " << c.finger);
        build({c.width, c.height});
        menu->openLeftView();
        advance(0.25);
        const Point from{c.width - 10, c.height / 2};
        finger->down(from);
        for (int i = 1; i <= 10; ++i)
            finger->move(Point{from.x - c.finger * i / 10, from.y});
        EXPECT_NEAR(mainView().frame().origin.x, 0.8 * c.width - 0.7 * c.finger, 1e-9);
        finger->up();
        advance(0.25);
        if (c.opens) // the drag toggles: it closes
            expectClosed();
        else
            expectOpen();
    }
}

TEST_F(SideMenu, MidDragTheMenuTableAndTheCoverFollowTheShareOfTheWayOpen)
{
    const Size sizes[] = {{320, 568}, {375, 667}};
    for (const Size size : sizes) {
        SCOPED_TRACE(size.width);
        build(size);
        finger->down({40, 300});
        finger->move({60, 300}); // the pan begins: 20 points
        finger->move({140, 300}); // 100 points in all
        const double x = 70;      // 0.7 of the finger
        const double p = x / (0.8 * W);
        EXPECT_DOUBLE_EQ(mainView().frame().origin.x, x);
        EXPECT_EQ(mainView().center().y, H / 2);
        expectMainUnscaled();
        EXPECT_NEAR(menu->leftTableview()->center().x, 30 + (0.4 * W - 30) * p, 1e-9);
        EXPECT_EQ(menu->leftTableview()->center().y, H / 2);
        EXPECT_NEAR(menu->leftTableview()->transform().a, 0.8 + 0.2 * p, 1e-9);
        EXPECT_NEAR(menu->leftTableview()->transform().d, 0.8 + 0.2 * p, 1e-9);
        EXPECT_NEAR(menu->contentView()->alpha(), 0.9 - 0.9 * p, 1e-9);
        // Nothing mid-drag is animated, and the state is still closed.
        EXPECT_EQ(mainView().presentedCenter(), mainView().center());
        EXPECT_TRUE(menu->closed());
        EXPECT_EQ(menu->sideslipTapGes(), nullptr);

        // Back left of home: the centre snaps to W/2.
        finger->move({20, 300});
        EXPECT_EQ(mainView().center().x, W / 2);
        finger->up();
        advance(0.25);
        expectClosed();
    }
}

TEST_F(SideMenu, DraggingLeftWhileClosedMovesNothingAndLiftingClosesInPlace)
{
    build({320, 568});
    finger->down({300, 300});
    finger->move({280, 300});
    finger->move({150, 300});
    EXPECT_EQ(mainView().frame().origin.x, 0);
    EXPECT_EQ(menu->scalef(), 0);
    finger->up();
    EXPECT_TRUE(menu->closed());
    advance(0.25);
    expectClosed();
}

TEST_F(SideMenu, DraggingRightWhileOpenMovesNothing)
{
    build({320, 568});
    menu->openLeftView();
    advance(0.25);
    finger->down({270, 300});
    finger->move({290, 300});
    finger->move({315, 300});
    EXPECT_EQ(mainView().frame().origin.x, 256);
    EXPECT_EQ(menu->scalef(), 0);
    finger->up();
    advance(0.25);
    expectOpen();
}

TEST_F(SideMenu, ADragPastTheOpenPlaceIsPulledBackThereAtTheNextReport)
{
    build({320, 568});
    finger->down({10, 300});
    finger->move({30, 300});
    finger->move({400, 300}); // 390 * 0.7 = 273 > 256
    EXPECT_NEAR(mainView().frame().origin.x, 273, 1e-9);
    EXPECT_TRUE(menu->closed());
    finger->move({401, 300}); // the next report: bounds check
    EXPECT_FALSE(menu->closed());
    EXPECT_EQ(menu->scalef(), 0);
    EXPECT_DOUBLE_EQ(mainView().frame().origin.x, 256); // model value at once
    EXPECT_NE(mainView().presentedCenter(), mainView().center()); // animated there
    finger->up(); // no further drag: springs back open
    advance(0.25);
    expectOpen();
}

TEST_F(SideMenu, ACancelledPanSpringsBackAndTheNextPanStartsAfresh)
{
    build({320, 568});
    finger->down({40, 300});
    finger->move({60, 300});
    finger->move({160, 300}); // 84 points of scaled drag
    EXPECT_NEAR(menu->scalef(), 84, 1e-9);
    finger->cancel();
    EXPECT_EQ(menu->scalef(), 0);
    advance(0.25);
    expectClosed();

    // 10 more points of scaled drag would have toggled on the old count.
    finger->down({40, 300});
    finger->move({60, 300});
    EXPECT_NEAR(menu->scalef(), 14, 1e-9);
    finger->up();
    advance(0.25);
    expectClosed();

    // Open, a cancelled drag returns it open.
    menu->openLeftView();
    advance(0.25);
    finger->down({300, 300});
    finger->move({280, 300});
    finger->move({100, 300}); // past the threshold, but never released
    finger->cancel();
    advance(0.25);
    expectOpen();
}

TEST_F(SideMenu, WhileOpenTheMainScreenTakesNoTouchesAndATapOnTheStripCloses)
{
    build({320, 568});
    // Closed: the button under the strip works.
    finger->tap(*home->button);
    EXPECT_EQ(home->presses, 1);

    menu->openLeftView();
    advance(0.25);
    // Open: the same spot (now the strip) hits the main view itself, and the
    // tap closes the drawer instead of pressing the button.
    const Point onStrip{300, 284};
    EXPECT_EQ(finger->tap(onStrip), &mainView());
    EXPECT_EQ(home->presses, 1);
    EXPECT_TRUE(menu->closed());
    EXPECT_EQ(menu->scalef(), 0);
    advance(0.25);
    expectClosed();

    finger->tap(*home->button);
    EXPECT_EQ(home->presses, 2);

    // Screens pushed while the drawer is open are covered too.
    menu->openLeftView();
    advance(0.25);
    auto pushed = std::make_shared<Home>("pushed", log);
    nav->pushViewController(pushed, false);
    finger->tap(onStrip);
    EXPECT_EQ(pushed->presses, 0);
    EXPECT_TRUE(menu->closed());
    advance(0.25);
    finger->tap(*pushed->button);
    EXPECT_EQ(pushed->presses, 1);
}

TEST_F(SideMenu, WithThePanSwitchedOffDraggingDoesNothingButOpenAndCloseWork)
{
    build({320, 568});
    menu->setPanEnabled(false);
    finger->drag({20, 300}, {250, 300});
    advance(0.25);
    // Nothing ran: the creation values stand.
    EXPECT_TRUE(menu->closed());
    EXPECT_EQ(mainView().frame().origin.x, 0);
    EXPECT_DOUBLE_EQ(menu->contentView()->alpha(), 0.5);

    menu->openLeftView();
    advance(0.25);
    expectOpen();
    finger->tap(Point{300, 284}); // the strip's tap still works
    advance(0.25);
    expectClosed();

    menu->setPanEnabled(true);
    finger->drag({20, 300}, {250, 300});
    advance(0.25);
    expectOpen();

    // Switched off in the middle of a drag: the pan is cancelled and springs back.
    finger->down({300, 300});
    finger->move({280, 300});
    finger->move({100, 300});
    menu->setPanEnabled(false);
    finger->up();
    advance(0.25);
    expectOpen();
}

TEST_F(SideMenu, TheDrawerHearsItAppearWhenItStartsToShowAndDisappearWhenItCloses)
{
    build({320, 568});
    log.take();

    menu->openLeftView();
    EXPECT_EQ(log.take(), (Lines{"drawer willAppear animated"}));
    advance(0.25);
    EXPECT_EQ(log.take(), (Lines{"drawer didAppear animated"}));
    menu->openLeftView(); // already on show
    advance(0.25);
    EXPECT_TRUE(log.take().empty());

    menu->closeLeftView();
    EXPECT_EQ(log.take(), (Lines{"drawer willDisappear animated"}));
    advance(0.25);
    EXPECT_EQ(log.take(), (Lines{"drawer didDisappear animated"}));

    // A drag from closed: will-appear at the first move; a spring back
    // closes it again.
    finger->down({40, 300});
    finger->move({60, 300});
    EXPECT_EQ(log.take(), (Lines{"drawer willAppear animated"}));
    finger->move({80, 300});
    finger->up();
    advance(0.25);
    EXPECT_EQ(log.take(), (Lines{"drawer willDisappear animated", "drawer didDisappear animated"}));

    // An open cut short by a close ends as closed, with no stray did-appear.
    menu->openLeftView();
    advance(0.05);
    menu->closeLeftView();
    advance(0.3);
    EXPECT_EQ(log.take(), (Lines{"drawer willAppear animated", "drawer willDisappear animated",
                                 "drawer didDisappear animated"}));
    EXPECT_EQ(drawer->appearanceState(), AppearanceState::Disappeared);
}

TEST_F(SideMenu, ScreensCoveringTheContainerReachTheOpenDrawerButNotTheMainScreen)
{
    build({320, 568});
    EXPECT_EQ(home->appearanceState(), AppearanceState::Appeared);
    menu->openLeftView();
    advance(0.25);
    log.take();

    // Twice: the main screen keeps its one appearance from the launch.
    for (int round = 0; round < 2; ++round) {
        auto modal = LoggedScreen::make("modal", log);
        menu->presentViewController(modal, false);
        EXPECT_EQ(log.take(), (Lines{"modal load", "drawer willDisappear", "modal willAppear", "drawer didDisappear",
                                     "modal didAppear"}));
        EXPECT_EQ(home->appearanceState(), AppearanceState::Appeared);
        modal->dismissViewControllerAnimated(false);
        EXPECT_EQ(log.take(),
                  (Lines{"modal willDisappear", "drawer willAppear", "modal didDisappear", "drawer didAppear"}));
    }

    // Closed, a covering screen reaches neither.
    menu->closeLeftView();
    advance(0.25);
    log.take();
    auto modal = LoggedScreen::make("modal", log);
    menu->presentViewController(modal, false);
    modal->dismissViewControllerAnimated(false);
    EXPECT_EQ(log.take(), (Lines{"modal load", "modal willAppear", "modal didAppear", "modal willDisappear",
                                 "modal didDisappear"}));
}

TEST(SideMenuCreation, NeedsBothScreens)
{
    auto screen = std::make_shared<ViewController>();
    EXPECT_EQ(LeftSlideViewController::initWithLeftView(nullptr, screen), nullptr);
    EXPECT_EQ(LeftSlideViewController::initWithLeftView(screen, nullptr), nullptr);
}

TEST(SideMenuCreation, ADrawerWithoutATableStillSlides)
{
    auto drawer = std::make_shared<ViewController>();
    auto main = std::make_shared<ViewController>();
    auto menu = LeftSlideViewController::initWithLeftView(drawer, main);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->leftTableview(), nullptr);
    menu->openLeftView();
    RunLoop::main().advance(0.25);
    EXPECT_FALSE(menu->closed());
    EXPECT_DOUBLE_EQ(main->view()->frame().origin.x, 0.8 * Screen::size().width);
    menu->closeLeftView();
    RunLoop::main().advance(0.25);
    EXPECT_EQ(main->view()->frame().origin.x, 0);
}
