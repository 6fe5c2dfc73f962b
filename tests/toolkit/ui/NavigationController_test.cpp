/*
 * Tests the navigation controller's stack. Pushes and pops slide on the main run loop's clock,
 * which the tests step forward with advance. Each LoggedScreen writes its load and appearance
 * callbacks into a shared ScreenLog, and log.take() drains it so each check sees only the lines
 * logged since the last one. The fixture installs the controller as the window's root and clears
 * the log in SetUp. TouchDriver feeds finger touches into the window to exercise the interactive
 * back swipe against buttons, swipes, pans and scroll views.
 */
#include "toolkit/ui/ScreenLog.h"

#include "foundation/RunLoop.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/ScrollView.h"
#include "ui/SwipeGestureRecognizer.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

using namespace tk;
using test::Lines;
using test::LoggedScreen;
using test::ScreenLog;

namespace {

// Moves the main run loop's clock forward by s seconds; in these tests a transition finishes once
// 0.3 s have passed in total.
void advance(Seconds s) { RunLoop::main().advance(s); }

// Counts the presses of its button (the app's back button) and the
// recognitions of its own left swipe.
class ButtonScreen : public LoggedScreen {
public:
    using LoggedScreen::LoggedScreen;
    int presses = 0;
    int leftSwipes = 0;
    std::shared_ptr<Button> button;

    // The base call comes first so the screen's "load" line is logged. The left swipe sits on the
    // screen's own view, so a leftward drag can go to it rather than to the back swipe.
    void viewDidLoad() override
    {
        LoggedScreen::viewDidLoad();
        button = std::make_shared<Button>(Rect{0, 20, 200, 200});
        button->addTarget(this, &ButtonScreen::press, Control::TouchUpInside);
        view()->addSubview(button);
        auto swipe = std::make_shared<SwipeGestureRecognizer>();
        swipe->setDirection(SwipeGestureRecognizer::Left);
        swipe->addTarget(this, &ButtonScreen::swiped);
        view()->addGestureRecognizer(swipe);
    }
    void press() { ++presses; }
    void swiped() { ++leftSwipes; }
};

class Counter : public Object {
public:
    std::vector<GestureState> states;
    // Records every state that the pan reports, so a test can check which state came first.
    void onPan(GestureRecognizer* r) { states.push_back(r->state()); }
};

class NavigationTest : public ::testing::Test {
protected:
    ScreenLog log;
    std::shared_ptr<Window> window = std::make_shared<Window>();
    // Declared after log, because make keeps a reference to it.
    std::shared_ptr<LoggedScreen> root = LoggedScreen::make("A", log);
    std::shared_ptr<NavigationController> nav = std::make_shared<NavigationController>(root);
    TouchDriver finger{*window};

    void SetUp() override
    {
        window->makeKeyAndVisible();
        window->setRootViewController(nav);
        // Discards the load and appearance lines caused by installing the controller, so each
        // test's first take() sees only its own actions.
        log.take();
    }

    // Names of the screens whose views are in the navigation container, bottom first.
    Lines onScreen()
    {
        Lines names;
        // Subviews whose controller is not a LoggedScreen are skipped.
        for (const auto& v : nav->containerView()->subviews())
            if (auto* s = dynamic_cast<LoggedScreen*>(v->controller()))
                names.push_back(s->name());
        return names;
    }
    double width() const { return window->bounds().width(); }
};

} // namespace

TEST_F(NavigationTest, AnimatedPushAndPopSlideOnTheClockWithAppearanceAtStartAndEnd)
{
    auto b = LoggedScreen::make("B", log);
    nav->pushViewController(b, true);
    // The will-callbacks fire when the slide starts; the did-callbacks wait until it ends.
    EXPECT_EQ(log.take(), (Lines{"B load", "A willDisappear animated", "B willAppear animated"}));
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->topViewController(), b.get());
    EXPECT_EQ(b->navigationController(), nav.get());
    EXPECT_EQ(b->parentViewController(), nav.get());
    EXPECT_EQ(onScreen(), (Lines{"A", "B"}));

    advance(0.15);
    // Halfway through, for a window of width w, B's centre lies between w/2 and 1.5w while A's
    // centre has moved left of w/2.
    double midway = b->view()->presentedCenter().x;
    EXPECT_GT(midway, width() / 2);
    EXPECT_LT(midway, width() * 1.5);
    EXPECT_LT(root->view()->presentedCenter().x, width() / 2);
    EXPECT_TRUE(log.take().empty());
    advance(0.15);
    EXPECT_EQ(log.take(), (Lines{"A didDisappear animated", "B didAppear animated"}));
    EXPECT_EQ(onScreen(), (Lines{"B"}));
    EXPECT_EQ(b->view()->presentedFrame(), nav->containerView()->bounds());

    auto popped = nav->popViewControllerAnimated(true);
    EXPECT_EQ(popped, b);
    // The popped screen loses its navigation controller at once, before its slide has finished.
    EXPECT_EQ(b->navigationController(), nullptr);
    EXPECT_EQ(log.take(), (Lines{"B willDisappear animated", "A willAppear animated"}));
    EXPECT_EQ(onScreen(), (Lines{"A", "B"}));
    advance(0.3);
    EXPECT_EQ(log.take(), (Lines{"B didDisappear animated", "A didAppear animated"}));
    EXPECT_EQ(onScreen(), (Lines{"A"}));
    EXPECT_EQ(root->view()->frame(), nav->containerView()->bounds());
}

TEST_F(NavigationTest, PopToRootReachesOnlyTheTopAndTheRoot)
{
    auto b = LoggedScreen::make("B", log);
    auto c = LoggedScreen::make("C", log);
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    EXPECT_EQ(log.take(), (Lines{"B load", "A willDisappear", "B willAppear", "A didDisappear", "B didAppear", "C load",
                                 "B willDisappear", "C willAppear", "B didDisappear", "C didAppear"}));

    // Returns the popped screens bottom first. Only the top screen (C) and the root get appearance
    // calls; B, in the middle, gets none.
    auto popped = nav->popToRootViewControllerAnimated(false);
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ViewController>>{b, c}));
    EXPECT_EQ(log.take(), (Lines{"C willDisappear", "A willAppear", "C didDisappear", "A didAppear"}));
    EXPECT_EQ(b->navigationController(), nullptr);
    EXPECT_EQ(onScreen(), (Lines{"A"}));
}

TEST_F(NavigationTest, PopAtTheRootAndPushesOfScreensInOtherContainersDoNothing)
{
    // Popping at the root returns null or empty. Pushing the root again, a screen held by another
    // controller, or null is ignored: no log lines and no animation.
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);
    EXPECT_TRUE(nav->popToRootViewControllerAnimated(true).empty());
    nav->pushViewController(root, true);
    auto other = std::make_shared<NavigationController>(LoggedScreen::make("X", log));
    nav->pushViewController(other->viewControllers().front(), false);
    nav->pushViewController(nullptr, false);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(log.take(), (Lines{}));
    EXPECT_EQ(Animation::runningCount(), 0u);
}

TEST_F(NavigationTest, AStackThatIsNotOnShowChangesWithoutAppearance)
{
    auto hidden = std::make_shared<NavigationController>(LoggedScreen::make("H", log));
    auto b = LoggedScreen::make("B", log);
    // Loaded but not on show: the push only loads B. Once the controller becomes the root, A
    // disappears and B, its top screen, appears; H gets no callbacks.
    hidden->loadViewIfNeeded();
    hidden->pushViewController(b, false);
    EXPECT_EQ(log.take(), (Lines{"H load", "B load"}));
    window->setRootViewController(hidden);
    EXPECT_EQ(log.take(), (Lines{"A willDisappear", "A didDisappear", "B willAppear", "B didAppear"}));
}

TEST_F(NavigationTest, APushDuringARunningTransitionAppliesAtOnce)
{
    auto b = LoggedScreen::make("B", log);
    auto c = LoggedScreen::make("C", log);
    nav->pushViewController(b, true);
    advance(0.1);
    // A push made 0.1 s into a running slide takes effect at once, and all three views stay in the
    // container until the slide ends.
    nav->pushViewController(c, true);
    EXPECT_EQ(nav->viewControllers().size(), 3u);
    EXPECT_EQ(onScreen(), (Lines{"A", "B", "C"}));
    advance(0.3);
    EXPECT_EQ(onScreen(), (Lines{"C"}));
    EXPECT_EQ(root->appearanceState(), AppearanceState::Disappeared);
    EXPECT_EQ(b->appearanceState(), AppearanceState::Disappeared);
    EXPECT_EQ(c->appearanceState(), AppearanceState::Appeared);
    // And a pop right after a push leaves the stack as it was.
    auto d = LoggedScreen::make("D", log);
    nav->pushViewController(d, true);
    // A pop right after a push returns the pushed screen and leaves C appeared and at its full
    // frame.
    EXPECT_EQ(nav->popViewControllerAnimated(true), d);
    advance(0.3);
    EXPECT_EQ(onScreen(), (Lines{"C"}));
    EXPECT_EQ(c->appearanceState(), AppearanceState::Appeared);
    EXPECT_EQ(d->appearanceState(), AppearanceState::Disappeared);
    EXPECT_EQ(c->view()->presentedFrame(), nav->containerView()->bounds());
}

TEST_F(NavigationTest, ScreensLiveInOnePersistentDirectSubview)
{
    auto b = std::make_shared<ButtonScreen>("B", log);
    const auto& direct = nav->view()->subviews();
    ASSERT_EQ(direct.size(), 1u);
    View* container = direct.front().get();
    EXPECT_EQ(container, nav->containerView());

    // Touches switched off on the direct subviews also cover screens pushed later.
    container->setUserInteractionEnabled(false);
    nav->pushViewController(b, false);
    EXPECT_EQ(nav->view()->subviews().size(), 1u);
    EXPECT_TRUE(b->view()->isDescendantOf(container));
    finger.tap(*b->button);
    EXPECT_EQ(b->presses, 0);
    container->setUserInteractionEnabled(true);
    finger.tap(*b->button);
    EXPECT_EQ(b->presses, 1);
}

TEST_F(NavigationTest, BackSwipePopsWithoutTheBackActionAndFollowsTheFinger)
{
    auto b = std::make_shared<ButtonScreen>("B", log);
    nav->pushViewController(b, false);
    log.take();

    // The drag starts on the screen's back button: the button never fires.
    Point start = b->button->frameInWindow().mid();
    finger.down(start);
    // Ten moves of 22 points, 0.02 s apart, add up to 220 points; the screen's centre follows the
    // finger exactly, at w/2 + 220.
    for (int i = 1; i <= 10; ++i) {
        TouchDriver::wait(0.02);
        finger.move({start.x + 22.0 * i, start.y});
    }
    EXPECT_EQ(nav->interactivePopGestureRecognizer()->state(), GestureState::Changed);
    EXPECT_NEAR(b->view()->presentedCenter().x, width() / 2 + 220, 0.001);
    EXPECT_EQ(onScreen(), (Lines{"A", "B"})); // the screen below shows beside it
    EXPECT_TRUE(log.take().empty());          // no appearance while dragging

    // Releasing commits the pop. The stack shrinks at once and the will-callbacks are logged. The
    // button never fires because the gesture took the touch.
    finger.up();
    EXPECT_EQ(b->presses, 0);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(log.take(), (Lines{"B willDisappear animated", "A willAppear animated"}));
    advance(0.3);
    EXPECT_EQ(log.take(), (Lines{"B didDisappear animated", "A didAppear animated"}));
    EXPECT_EQ(onScreen(), (Lines{"A"}));
    EXPECT_EQ(root->view()->presentedFrame(), nav->containerView()->bounds());
}

TEST_F(NavigationTest, AQuickShortFlickPopsAndASlowShortDragSpringsBack)
{
    auto b = std::make_shared<ButtonScreen>("B", log);
    nav->pushViewController(b, false);
    log.take();

    // 80 points in 1 s is short and slow, so the screen springs back with no appearance calls. The
    // same 80 points in 0.05 s (1600 points/s) pops.
    finger.drag({250, 400}, {330, 400}, 1.0, 10); // 80 points at 80 points/s
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_TRUE(log.take().empty());
    advance(0.3);
    EXPECT_EQ(onScreen(), (Lines{"B"}));
    EXPECT_EQ(b->view()->presentedCenter().x, width() / 2);
    EXPECT_EQ(b->appearanceState(), AppearanceState::Appeared);

    finger.drag({250, 400}, {330, 400}, 0.05, 5); // the same distance, flicked
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(NavigationTest, BackSwipeNeverActsAtTheRootAndLeavesTheDragToOthers)
{
    // A pan on the navigation view itself, as the side-menu container adds one.
    Counter sidePan;
    auto pan = std::make_shared<PanGestureRecognizer>();
    pan->addTarget(&sidePan, &Counter::onPan);
    nav->view()->addGestureRecognizer(pan);

    // With only the root on the stack the back swipe never begins, so the controller view's own
    // pan gets the drag and reports Began.
    finger.drag({50, 300}, {300, 300}, 0.3, 10);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    ASSERT_FALSE(sidePan.states.empty());
    EXPECT_EQ(sidePan.states.front(), GestureState::Began);
    EXPECT_EQ(log.take(), (Lines{}));
}

TEST_F(NavigationTest, BackSwipeTakesOnlyRightwardDrags)
{
    auto b = std::make_shared<ButtonScreen>("B", log);
    nav->pushViewController(b, false);
    log.take();

    // Leftward: the screen's own left swipe gets it; nothing pops.
    finger.drag({300, 400}, {100, 400}, 0.2, 10);
    EXPECT_EQ(b->leftSwipes, 1);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    // Mostly vertical: not a back swipe either.
    finger.drag({100, 300}, {130, 500}, 0.2, 10);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(log.take(), (Lines{}));
    // Rightward on the same screen: the back swipe pops.
    finger.drag({100, 400}, {320, 400}, 0.2, 10);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(b->leftSwipes, 1);
}

TEST_F(NavigationTest, BarFlagsAreRecordedOnly)
{
    EXPECT_FALSE(nav->isNavigationBarHidden());
    // The bar flags are stored but nothing is drawn for a bar, so the controller view keeps a
    // single subview; the delegate is stored and handed back.
    nav->setNavigationBarHidden(true);
    nav->navigationBar().setTranslucent(false);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_FALSE(nav->navigationBar().isTranslucent());
    EXPECT_EQ(nav->view()->subviews().size(), 1u); // nothing drawn for a bar
    // The back swipe's delegate is only recorded.
    struct Delegate : Object, GestureRecognizerDelegate {} delegate;
    nav->interactivePopGestureRecognizer()->setDelegate(&delegate);
    EXPECT_EQ(nav->interactivePopGestureRecognizer()->delegate(), &delegate);
}

TEST_F(NavigationTest, BackSwipeWinsARightwardDragOverAVerticalList)
{
    auto b = LoggedScreen::make("B", log);
    nav->pushViewController(b, false);
    auto list = std::make_shared<ScrollView>(b->view()->bounds());
    list->setContentSize({width(), 3000});
    b->view()->addSubview(list);

    // A drag of 300 points upward scrolls the list. A rightward drag of 240 points, drifting 10
    // points down, still pops even though the scroll view lies under the finger.
    finger.drag({100, 500}, {100, 200}, 0.3, 10);
    EXPECT_GT(list->contentOffset().y, 0);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    finger.drag({60, 300}, {300, 310}, 0.2, 10);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}
