// Appearance across containers, in the shape of the app's screens: a
// side-menu-like container that hosts a navigation stack without registering
// it, a home screen at the stack's root with a page view as its child, and
// pages in that page view.
#include "toolkit/ui/ScreenLog.h"

#include "foundation/RunLoop.h"
#include "ui/NavigationController.h"
#include "ui/PageViewController.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

using namespace tk;
using test::Lines;
using test::LoggedScreen;
using test::ScreenLog;

namespace {

// Moves the shared main loop's clock by s, running the animation and transition work that falls
// due.
void advance(Seconds s) { RunLoop::main().advance(s); }

// Adds the main screen's view to its own and forwards its appearance to it
// explicitly; it registers no child.
class HostingContainer : public ViewController {
public:
    explicit HostingContainer(std::shared_ptr<ViewController> main) : main_(std::move(main)) {}

    void viewDidLoad() override { view()->addSubview(main_->view()); }
    // Appearing and disappearing each begin a transition in the will call and end it in the did
    // call, so begin and end stay paired for the main screen.
    void viewWillAppear(bool animated) override { main_->beginAppearanceTransition(true, animated); }
    void viewDidAppear(bool) override { main_->endAppearanceTransition(); }
    void viewWillDisappear(bool animated) override { main_->beginAppearanceTransition(false, animated); }
    void viewDidDisappear(bool) override { main_->endAppearanceTransition(); }

private:
    std::shared_ptr<ViewController> main_;
};

// A home screen with a page view child showing its first page.
class Home : public LoggedScreen, public PageViewControllerDataSource {
public:
    // Makes pages P0 and P1 up front, logging into the same log; their views load only when shown.
    Home(ScreenLog& log) : LoggedScreen("H", log)
    {
        for (int i = 0; i < 2; ++i)
            pages.push_back(LoggedScreen::make(std::string("P").append(std::to_string(i)), log));
    }
    std::vector<std::shared_ptr<LoggedScreen>> pages;
    std::shared_ptr<PageViewController> pageView;

    void viewDidLoad() override
    {
        LoggedScreen::viewDidLoad();
        pageView = std::make_shared<PageViewController>();
        pageView->setDataSource(this);
        // Registering pageView as a child gives P0 a parent chain: the first test checks that its
        // parent is pageView and that it finds nav through it.
        addChildViewController(pageView);
        view()->addSubview(pageView->view());
        // Shows P0 with animated true once pageView's view is in place.
        pageView->setViewControllers({pages[0]}, PageViewControllerNavigationDirection::Forward, true);
    }
    std::shared_ptr<ViewController> viewControllerBeforeViewController(PageViewController&, ViewController& p) override
    {
        // Only P1 has a page before it and only P0 has one after it, so the two pages do not wrap.
        return &p == pages[1].get() ? pages[0] : nullptr;
    }
    std::shared_ptr<ViewController> viewControllerAfterViewController(PageViewController&, ViewController& p) override
    {
        return &p == pages[0].get() ? pages[1] : nullptr;
    }
};

class AppearanceTest : public ::testing::Test {
protected:
    ScreenLog log;
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<Home> home = std::make_shared<Home>(log);
    std::shared_ptr<NavigationController> nav = std::make_shared<NavigationController>(home);
    // Declaration order builds each of these before the next one takes it: nav holds home as its
    // root, and container holds nav.
    std::shared_ptr<HostingContainer> container = std::make_shared<HostingContainer>(nav);

    void launch()
    {
        window->makeKeyAndVisible();
        window->setRootViewController(container);
        // Runs posted work so that the launch's did-appear calls land before the test reads the
        // log.
        RunLoop::main().runUntilIdle();
    }
};

} // namespace

TEST_F(AppearanceTest, LaunchReachesTheHomeScreenAndItsFirstPageThroughTheHostingContainer)
{
    launch();
    // Loads come first, with P0 loading inside H's viewDidLoad; then will-appear reaches parent
    // and then page, and did-appear follows in the same order.
    EXPECT_EQ(log.take(), (Lines{"H load", "P0 load", "H willAppear", "P0 willAppear", "H didAppear", "P0 didAppear"}));
    EXPECT_EQ(home->pages[0]->parentViewController(), home->pageView.get());
    EXPECT_EQ(home->pages[0]->navigationController(), nav.get());
    // P1 was never shown, so its view stays unloaded.
    EXPECT_FALSE(home->pages[1]->isViewLoaded());
}

TEST_F(AppearanceTest, PushAndPopOverTheHomeScreenReachItsPageOnShow)
{
    launch();
    // take empties the log so that later checks see only this test's calls.
    log.take();
    auto article = LoggedScreen::make("X", log);
    // The page pushes through its navigation controller, as a row tap does.
    home->pages[0]->navigationController()->pushViewController(article, true);
    // An animated push sends will-disappear to H and its visible page P0, then will-appear to X;
    // the did calls wait for the transition.
    EXPECT_EQ(log.take(), (Lines{"X load", "H willDisappear animated", "P0 willDisappear animated",
                                 "X willAppear animated"}));
    // Advancing 0.3 s lets the transition finish and deliver the did calls in the same order.
    advance(0.3);
    EXPECT_EQ(log.take(), (Lines{"H didDisappear animated", "P0 didDisappear animated", "X didAppear animated"}));

    // The pop reverses the push, with H and P0 appearing again.
    nav->popViewControllerAnimated(true);
    EXPECT_EQ(log.take(), (Lines{"X willDisappear animated", "H willAppear animated", "P0 willAppear animated"}));
    advance(0.3);
    EXPECT_EQ(log.take(), (Lines{"X didDisappear animated", "H didAppear animated", "P0 didAppear animated"}));
}

TEST_F(AppearanceTest, AfterASwipeThePushReachesTheNewPageOnly)
{
    launch();
    log.take();
    TouchDriver finger(*window);
    // A right-to-left drag across the page view, over 0.2 s in 10 steps, swipes forward to P1.
    finger.drag({300, 300}, {40, 300}, 0.2, 10);
    advance(0.3);
    // P1 loads only now, when the data source first hands it over; only the pages change
    // appearance, and H stays on screen.
    EXPECT_EQ(log.take(), (Lines{"P1 load", "P0 willDisappear animated", "P1 willAppear animated",
                                 "P0 didDisappear animated", "P1 didAppear animated"}));

    // Without animation every will and did call arrives inside the push; P1 is now the page that
    // hears them, and P0 hears nothing.
    nav->pushViewController(LoggedScreen::make("X", log), false);
    EXPECT_EQ(log.take(), (Lines{"X load", "H willDisappear", "P1 willDisappear", "X willAppear", "H didDisappear",
                                 "P1 didDisappear", "X didAppear"}));
}

TEST_F(AppearanceTest, AFullScreenModalCoversAndUncoversTheHostedScreens)
{
    launch();
    log.take();
    auto modal = LoggedScreen::make("M", log);
    home->presentViewController(modal, false);
    // Presented from home, yet the expected presenting controller is container, the window's root.
    EXPECT_EQ(modal->presentingViewController(), container.get());
    EXPECT_EQ(log.take(), (Lines{"M load", "H willDisappear", "P0 willDisappear", "M willAppear", "H didDisappear",
                                 "P0 didDisappear", "M didAppear"}));
    // The covered screens leave the window; the modal screen fills it.
    EXPECT_EQ(home->view()->window(), nullptr);
    EXPECT_EQ(modal->view()->window(), window.get());

    // The dismissal is animated, so the covered screens get will-appear at once and did-appear
    // after 0.3 s, and home's view is back in the window.
    modal->dismissViewControllerAnimated(true);
    EXPECT_EQ(log.take(), (Lines{"M willDisappear animated", "H willAppear animated", "P0 willAppear animated"}));
    advance(0.3);
    EXPECT_EQ(log.take(), (Lines{"M didDisappear animated", "H didAppear animated", "P0 didAppear animated"}));
    EXPECT_EQ(home->view()->window(), window.get());
}
