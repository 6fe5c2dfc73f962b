/*
 * Exercises view controllers against windows and the main run loop: lazy view loading, parent and
 * child containment, appearance callbacks and modal presentation. Each LoggedScreen writes its
 * lifecycle events into a shared ScreenLog. Each test drains the log with take(), so every
 * expectation compares only the events since the last drain. Animated transitions finish only when
 * the run loop's clock is advanced. Non-animated ones send every callback inside the call but run
 * their completion on a later turn. windowContent reads back which screens' views sit directly in
 * the window.
 */
#include "toolkit/ui/ScreenLog.h"

#include "foundation/RunLoop.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

using namespace tk;
using test::Lines;
using test::LoggedScreen;
using test::ScreenLog;

namespace {

// Builds its own view and counts the loads; its viewDidLoad adds a label each
// run, as a screen that rebuilds its views on a retry does.
class CountingScreen : public ViewController {
public:
    // Incremented by each loadView call; the test expects 1 even after viewDidLoad is rerun, which
    // shows that the toolkit loaded the view only once.
    int loadViews = 0;
    int didLoads = 0;
    void loadView() override
    {
        ++loadViews;
        // The 100x200 frame tells this view apart from the default full-screen view that a plain
        // ViewController gets.
        setView(std::make_shared<View>(Rect{0, 0, 100, 200}));
    }
    void viewDidLoad() override
    {
        ViewController::viewDidLoad();
        ++didLoads;
        // Each run adds one more Label, so after the rerun the same view holds 2 subviews, which
        // the test checks.
        view()->addSubview(std::make_shared<Label>());
    }
};

// The names of the screens whose views are direct subviews of the window, bottom first.
Lines windowContent(const Window& window)
{
    // Order follows window.subviews(), so the first name is the bottom-most screen. A view whose
    // controller is not a LoggedScreen, or that has no controller, adds no name.
    Lines names;
    for (const auto& v : window.subviews())
        if (auto* s = dynamic_cast<LoggedScreen*>(v->controller()))
            names.push_back(s->name());
    return names;
}

// Animated transitions in these tests complete only once this clock has moved past their end, not
// with real time.
void advance(Seconds s) { RunLoop::main().advance(s); }

// Shared setup for the presentation tests: root screen "R" is already shown in a key, visible
// window, and its log is empty.
class ModalPresentationTest : public ::testing::Test {
protected:
    ScreenLog log;
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<LoggedScreen> root = LoggedScreen::make("R", log);

    void SetUp() override
    {
        // The window is made visible before the root is set, so R appears at once, unlike the case
        // where the root is set first.
        window->makeKeyAndVisible();
        window->setRootViewController(root);
        // Drops R's load and appear events, so each test's first expectation starts from an empty
        // log.
        log.take();
    }
};

} // namespace

TEST(ViewControllerTest, ViewLoadsLazilyOnceAndToleratesAViewDidLoadRerun)
{
    auto screen = std::make_shared<CountingScreen>();
    // Nothing has asked for the view yet, so nothing is loaded and viewIfLoaded gives null without
    // loading it.
    EXPECT_FALSE(screen->isViewLoaded());
    EXPECT_EQ(screen->viewIfLoaded(), nullptr);

    // The first view() call runs loadView and then viewDidLoad, once each; later calls return the
    // same pointer.
    View* view = screen->view().get();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(screen->isViewLoaded());
    EXPECT_EQ(view->frame(), (Rect{0, 0, 100, 200}));
    // The view points back to its controller; windowContent depends on this link to find screens.
    EXPECT_EQ(view->controller(), screen.get());
    EXPECT_EQ(screen->view().get(), view);
    EXPECT_EQ(screen->loadViews, 1);
    EXPECT_EQ(screen->didLoads, 1);

    // The app's retry runs viewDidLoad again: its views are rebuilt over the
    // old ones, the toolkit keeps the same view and loads nothing itself.
    screen->viewDidLoad();
    EXPECT_EQ(screen->view().get(), view);
    EXPECT_EQ(screen->loadViews, 1);
    // Only the manual call ran; viewDidLoad ran twice in total while loadView still ran once.
    EXPECT_EQ(screen->didLoads, 2);
    EXPECT_EQ(view->subviews().size(), 2u);

    // And the screen still appears normally afterwards.
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    window->setRootViewController(screen);
    // Appearing in a window reuses the loaded view, so loadViews stays at 1.
    EXPECT_EQ(screen->appearanceState(), AppearanceState::Appeared);
    EXPECT_EQ(screen->loadViews, 1);
}

TEST(ViewControllerTest, DefaultViewFillsTheScreen)
{
    auto screen = std::make_shared<ViewController>();
    // Without a loadView override, the default view takes the screen's bounds as its frame.
    EXPECT_EQ(screen->view()->frame(), Screen::bounds());
}

TEST(ViewControllerTest, WindowRootAppearsWhenTheWindowShowsIt)
{
    ScreenLog log;
    auto window = std::make_shared<Window>();
    auto first = LoggedScreen::make("A", log);

    // Root set before the window is visible: nothing appears yet.
    window->setRootViewController(first);
    // Setting the root loads its view, but appearance waits until the window is shown.
    EXPECT_EQ(log.take(), (Lines{"A load"}));
    window->makeKeyAndVisible();
    EXPECT_EQ(log.take(), (Lines{"A willAppear", "A didAppear"}));
    EXPECT_EQ(windowContent(*window), (Lines{"A"}));
    // The root's view is sized to the window's bounds.
    EXPECT_EQ(first->view()->frame(), window->bounds());

    // Replacing the root of a visible window.
    auto second = LoggedScreen::make("B", log);
    window->setRootViewController(second);
    // The old root finishes disappearing before the new one loads and appears.
    EXPECT_EQ(log.take(), (Lines{"A willDisappear", "A didDisappear", "B load", "B willAppear", "B didAppear"}));
    EXPECT_EQ(windowContent(*window), (Lines{"B"}));
}

TEST(ViewControllerTest, ContainmentAndForwardingToChildrenInsideTheView)
{
    ScreenLog log;
    auto parent = LoggedScreen::make("P", log);
    auto inside = LoggedScreen::make("C1", log);
    auto elsewhere = LoggedScreen::make("C2", log);
    parent->addChildViewController(inside);
    parent->addChildViewController(elsewhere);
    // Only C1's view is placed inside P's view; C2's view is loaded but kept elsewhere, so C2 gets
    // no appearance forwarding (see the log below).
    parent->view()->addSubview(inside->view());
    elsewhere->loadViewIfNeeded();
    EXPECT_EQ(inside->parentViewController(), parent.get());
    EXPECT_EQ(parent->childViewControllers().size(), 2u);
    EXPECT_EQ(inside->navigationController(), nullptr);

    // A child cannot adopt its own ancestor.
    inside->addChildViewController(parent);
    EXPECT_EQ(parent->parentViewController(), nullptr);
    // Drops the load events so the next expectation sees only appearance.
    log.take();

    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    window->setRootViewController(parent);
    // Each phase runs the parent before the child: both will-calls come before both did-calls.
    EXPECT_EQ(log.take(), (Lines{"P willAppear", "C1 willAppear", "P didAppear", "C1 didAppear"}));

    // Detaches C2 from P; C1 stays as P's only child.
    elsewhere->removeFromParentViewController();
    EXPECT_EQ(elsewhere->parentViewController(), nullptr);
    EXPECT_EQ(parent->childViewControllers().size(), 1u);
    // Moving a child to another parent leaves the first.
    auto other = LoggedScreen::make("Q", log);
    // Adopting a child that already has a parent removes it from the old parent, so P ends with
    // none.
    other->addChildViewController(inside);
    EXPECT_EQ(inside->parentViewController(), other.get());
    EXPECT_TRUE(parent->childViewControllers().empty());
}

TEST(ViewControllerTest, AppearanceTransitionsIgnoreUnbalancedCalls)
{
    ScreenLog log;
    auto screen = LoggedScreen::make("S", log);
    // An end with no begin and a begin towards the state already held are both ignored, so the log
    // stays empty.
    screen->endAppearanceTransition(); // nothing began
    screen->beginAppearanceTransition(false, false); // already off screen
    EXPECT_EQ(log.take(), (Lines{}));
    // The first begin loads the view and logs willAppear. The repeated begin while Appearing is
    // ignored, and so is the second end, so exactly one will and one did are logged.
    screen->beginAppearanceTransition(true, true);
    screen->beginAppearanceTransition(true, true);
    EXPECT_EQ(screen->appearanceState(), AppearanceState::Appearing);
    screen->endAppearanceTransition();
    screen->endAppearanceTransition();
    EXPECT_EQ(log.take(), (Lines{"S load", "S willAppear animated", "S didAppear animated"}));
}

TEST_F(ModalPresentationTest, PresentAndDismissAnimatedSendAppearanceOnTheClock)
{
    auto modal = LoggedScreen::make("M", log);
    int presented = 0;
    // The completion counter shows when and how many times the completion runs.
    root->presentViewController(modal, true, [&] { ++presented; });
    // Only the will-callbacks come at once; the did-callbacks wait for the animation.
    EXPECT_EQ(log.take(), (Lines{"M load", "R willDisappear animated", "M willAppear animated"}));
    // The presenter and presented links are set as soon as the call returns, before the animation
    // ends.
    EXPECT_EQ(root->presentedViewController(), modal.get());
    EXPECT_EQ(modal->presentingViewController(), root.get());
    EXPECT_EQ(modal->navigationController(), nullptr);
    // Both are on screen while the new one slides up over the window.
    EXPECT_EQ(windowContent(*window), (Lines{"R", "M"}));
    EXPECT_EQ(modal->view()->frame(), window->bounds());
    // frame() is already the final window bounds, while presentedFrame() is where the view is
    // drawn mid-slide, still below its final place.
    EXPECT_GT(modal->view()->presentedFrame().y(), 0);

    // After 0.29 s nothing has completed, and after 0.02 s more it has, so the transition ends
    // between 0.29 and 0.31 s.
    advance(0.29);
    EXPECT_EQ(presented, 0);
    EXPECT_TRUE(log.take().empty());
    advance(0.02);
    EXPECT_EQ(log.take(), (Lines{"R didDisappear animated", "M didAppear animated"}));
    EXPECT_EQ(presented, 1);
    // Once the modal covers the window, the root's view leaves it.
    EXPECT_EQ(windowContent(*window), (Lines{"M"}));
    EXPECT_EQ(modal->view()->presentedFrame(), window->bounds());

    int dismissed = 0;
    modal->dismissViewControllerAnimated(true, [&] { ++dismissed; });
    // The dismissal sends the will-callbacks at once, in the reverse roles of presentation.
    EXPECT_EQ(log.take(), (Lines{"M willDisappear animated", "R willAppear animated"}));
    // Both links are cleared when the dismissal starts, not when it ends.
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(modal->presentingViewController(), nullptr);
    // The root's view is back under M while M slides away.
    EXPECT_EQ(windowContent(*window), (Lines{"R", "M"}));
    advance(0.31);
    EXPECT_EQ(log.take(), (Lines{"M didDisappear animated", "R didAppear animated"}));
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(windowContent(*window), (Lines{"R"}));
    EXPECT_EQ(root->view()->frame(), window->bounds());
}

TEST_F(ModalPresentationTest, NotAnimatedTransitionsSendEverythingAtOnceAndCompleteOnTheNextTurn)
{
    auto modal = LoggedScreen::make("M", log);
    bool done = false;
    // Not animated, so all four callbacks are sent inside the call.
    root->presentViewController(modal, false, [&] { done = true; });
    EXPECT_EQ(log.take(), (Lines{"M load", "R willDisappear", "M willAppear", "R didDisappear", "M didAppear"}));
    EXPECT_FALSE(done); // never inside the call
    // The completion is run on a later turn of the main loop, which runUntilIdle drains.
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(done);
    EXPECT_EQ(windowContent(*window), (Lines{"M"}));

    root->dismissViewControllerAnimated(false); // from the presenter: dismisses what it presents
    // Called on the presenter, the dismissal removes the screen it presents, and the callbacks
    // come in the same order as a dismissal from M.
    EXPECT_EQ(log.take(), (Lines{"M willDisappear", "R willAppear", "M didDisappear", "R didAppear"}));
    EXPECT_EQ(windowContent(*window), (Lines{"R"}));
}

TEST_F(ModalPresentationTest, PresentingFromAPresentingScreenPresentsFromTheTopMost)
{
    auto login = LoggedScreen::make("L", log);
    auto article = LoggedScreen::make("A", log);
    // Login is presented first, so the root is already presenting when the article is asked for.
    root->presentViewController(login, false);
    log.take();

    // The root already presents the login screen: the article goes over it.
    root->presentViewController(article, false);
    // L, the top-most screen, is the one that disappears, not R.
    EXPECT_EQ(log.take(), (Lines{"A load", "L willDisappear", "A willAppear", "L didDisappear", "A didAppear"}));
    EXPECT_EQ(root->presentedViewController(), login.get());
    EXPECT_EQ(login->presentedViewController(), article.get());
    EXPECT_EQ(article->presentingViewController(), login.get());
    EXPECT_EQ(windowContent(*window), (Lines{"A"}));

    // Dismissing from the root takes the whole chain; only the top and the
    // uncovered root hear it.
    root->dismissViewControllerAnimated(true);
    EXPECT_EQ(log.take(), (Lines{"A willDisappear animated", "R willAppear animated"}));
    advance(0.3);
    EXPECT_EQ(log.take(), (Lines{"A didDisappear animated", "R didAppear animated"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // The links of the middle screen are cleared as well, so the whole chain is taken down.
    EXPECT_EQ(login->presentingViewController(), nullptr);
    EXPECT_EQ(login->presentedViewController(), nullptr);
    EXPECT_EQ(windowContent(*window), (Lines{"R"}));
}

TEST_F(ModalPresentationTest, AScreenInsideAContainerPresentsThroughTheWindowRoot)
{
    // The navigation controller becomes the window root, with H as its top screen.
    auto nav = std::make_shared<NavigationController>(LoggedScreen::make("H", log));
    window->setRootViewController(nav);
    auto home = nav->topViewController();
    auto modal = LoggedScreen::make("M", log);
    log.take();

    home->presentViewController(modal, false);
    // The presenter is the container at the window root, not H itself.
    EXPECT_EQ(modal->presentingViewController(), nav.get());
    // The presented screen is seen from the screens inside the presenter too.
    EXPECT_EQ(home->presentedViewController(), modal.get());
    // H's appearance callbacks come through the container; the container is not a LoggedScreen, so
    // it writes nothing.
    EXPECT_EQ(log.take(), (Lines{"M load", "H willDisappear", "M willAppear", "H didDisappear", "M didAppear"}));

    // A second screen asked for from inside the container goes over the first.
    auto second = LoggedScreen::make("N", log);
    home->presentViewController(second, false);
    // With M already presented, N goes over M.
    EXPECT_EQ(second->presentingViewController(), modal.get());
}

TEST_F(ModalPresentationTest, DismissTwiceAndDismissWithNothingPresentedDoNothing)
{
    auto modal = LoggedScreen::make("M", log);
    root->presentViewController(modal, false);
    log.take();

    int completions = 0;
    // The second dismissal and the root's call find nothing left to dismiss, because the links
    // were cleared at the first call, so only one completion runs.
    modal->dismissViewControllerAnimated(true, [&] { ++completions; });
    modal->dismissViewControllerAnimated(true, [&] { ++completions; });
    root->dismissViewControllerAnimated(false, [&] { ++completions; });
    advance(0.3);
    EXPECT_EQ(log.take(), (Lines{"M willDisappear animated", "R willAppear animated", "M didDisappear animated",
                                 "R didAppear animated"}));
    EXPECT_EQ(completions, 1);
    // After the single dismissal the root ends fully appeared.
    EXPECT_EQ(root->appearanceState(), AppearanceState::Appeared);
    EXPECT_EQ(windowContent(*window), (Lines{"R"}));
}

TEST_F(ModalPresentationTest, AWrappedPresentedScreenHasANavigationControllerAndDismissesItsWrapper)
{
    auto post = LoggedScreen::make("P", log);
    auto wrapper = std::make_shared<NavigationController>(post);
    // The NavigationController wrapper is presented, with post as its content.
    root->presentViewController(wrapper, false);
    EXPECT_EQ(post->navigationController(), wrapper.get());
    // The presented screen's content reports the wrapper's presenter.
    EXPECT_EQ(post->presentingViewController(), root.get());
    log.take();

    // Dismissing from the wrapped screen removes the wrapper from the root.
    post->dismissViewControllerAnimated(false);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(log.take(), (Lines{"P willDisappear", "R willAppear", "P didDisappear", "R didAppear"}));
}

TEST_F(ModalPresentationTest, PresentingTheSameScreenTwiceOrAnOnScreenScreenIsRefused)
{
    auto modal = LoggedScreen::make("M", log);
    root->presentViewController(modal, false);
    // Presenting a screen that is already presented is refused, and so is presenting the on-screen
    // root from M.
    root->presentViewController(modal, false);
    modal->presentViewController(root, false);
    EXPECT_EQ(modal->presentedViewController(), nullptr);
    EXPECT_EQ(root->presentedViewController(), modal.get());
}

TEST_F(ModalPresentationTest, APresentAskedForDuringATransitionAppliesAtOnce)
{
    auto first = LoggedScreen::make("A", log);
    auto second = LoggedScreen::make("B", log);
    root->presentViewController(first, true);
    // Asked while the first animation runs, B goes over A at once, and all three views are in the
    // window.
    root->presentViewController(second, true);
    EXPECT_EQ(first->presentedViewController(), second.get());
    EXPECT_EQ(windowContent(*window), (Lines{"R", "A", "B"}));
    // After the animation only B remains. A ends Disappeared and the root stays Disappeared.
    advance(0.3);
    EXPECT_EQ(windowContent(*window), (Lines{"B"}));
    EXPECT_EQ(first->appearanceState(), AppearanceState::Disappeared);
    EXPECT_EQ(second->appearanceState(), AppearanceState::Appeared);
    EXPECT_EQ(root->appearanceState(), AppearanceState::Disappeared);
}

TEST(ViewControllerTest, AScreenInNoWindowPresentsOverTheKeyWindowOrNotAtAll)
{
    ScreenLog log;
    auto loose = LoggedScreen::make("L", log);
    auto modal = LoggedScreen::make("M", log);
    bool done = false;
    // L is in no window and no key window exists, so the request is dropped: the completion never
    // runs and M stays unloaded.
    loose->presentViewController(modal, false, [&] { done = true; });
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(done);
    EXPECT_EQ(modal->presentingViewController(), nullptr);
    EXPECT_FALSE(modal->isViewLoaded());

    auto window = std::make_shared<Window>();
    auto root = LoggedScreen::make("R", log);
    window->setRootViewController(root);
    // Now a key window exists, so the loose screen presents through that window's root.
    window->makeKeyAndVisible();
    loose->presentViewController(modal, false, [&] { done = true; });
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(done);
    EXPECT_EQ(modal->presentingViewController(), root.get());
    EXPECT_EQ(windowContent(*window), (Lines{"M"}));
}
