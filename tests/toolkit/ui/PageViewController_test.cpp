/*
 * Drives a PageViewController with simulated touches and the main run loop's clock. It checks
 * swipes between pages, programmatic switches, and how drags are shared with recognisers around
 * and inside it. Pages serves three LoggedScreen pages P0 to P2 in a row, and records each
 * before/after request and each delegate finish report. The fixture shows P0 without animation in
 * SetUp and checks that it loaded and appeared. Tests read the state back through shown, onScreen
 * and children, and advance the clock so transitions settle.
 */
#include "toolkit/ui/ScreenLog.h"

#include "foundation/RunLoop.h"
#include "ui/PageViewController.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/ScrollView.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <string>

using namespace tk;
using test::Lines;
using test::LoggedScreen;
using test::ScreenLog;

namespace {

// Moves the main run loop's clock forward so pending animations and timers run; the tests give a
// page transition 0.3 seconds.
void advance(Seconds s) { RunLoop::main().advance(s); }

// Serves pages in a row, with no wrap-around, and records what it is asked.
class Pages : public Object, public PageViewControllerDataSource, public PageViewControllerDelegate {
public:
    std::vector<std::shared_ptr<LoggedScreen>> pages;
    Lines asked;
    Lines told;

    // Matches by address, not by value; -1 means the page is not one of these.
    int indexOf(const ViewController& page) const
    {
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (pages[i].get() == &page)
                return static_cast<int>(i);
        return -1;
    }
    std::shared_ptr<ViewController> viewControllerBeforeViewController(PageViewController&, ViewController& page) override
    {
        int i = indexOf(page);
        asked.push_back("before " + pages[static_cast<std::size_t>(i)]->name());
        // P0 has nothing before it, so a rightward drag on P0 gets null and there is no page to
        // move to.
        return i > 0 ? pages[static_cast<std::size_t>(i - 1)] : nullptr;
    }
    std::shared_ptr<ViewController> viewControllerAfterViewController(PageViewController&, ViewController& page) override
    {
        int i = indexOf(page);
        asked.push_back("after " + pages[static_cast<std::size_t>(i)]->name());
        // No wrap-around: asking after P2 returns null.
        return i + 1 < static_cast<int>(pages.size()) ? pages[static_cast<std::size_t>(i + 1)] : nullptr;
    }
    void didFinishAnimating(PageViewController&, bool finished,
                            const std::vector<std::shared_ptr<ViewController>>& previous, bool completed) override
    {
        // One line per report, compared whole: a completed swipe away from P0 gives "finished=1
        // completed=1 previous=P0".
        std::string line = std::string("finished=") + (finished ? "1" : "0") + " completed=" + (completed ? "1" : "0");
        for (auto& p : previous)
            line += " previous=" + static_cast<LoggedScreen&>(*p).name();
        told.push_back(line);
    }
};

class PageViewTest : public ::testing::Test {
protected:
    ScreenLog log;
    // width() reads this window's bounds, so expectations follow whatever default size it has.
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<PageViewController> pageView = std::make_shared<PageViewController>();
    Pages pages;
    // Declared after window, so the window already exists when members are initialised in order
    // and the driver is built from it.
    TouchDriver finger{*window};

    void SetUp() override
    {
        for (int i = 0; i < 3; ++i)
            pages.pages.push_back(LoggedScreen::make(std::string("P").append(std::to_string(i)), log));
        pageView->setDataSource(&pages);
        pageView->setDelegate(&pages);
        // Setting the first page before it is on screen, unanimated, makes SetUp's log show P0's
        // plain load and appearance with no " animated".
        pageView->setViewControllers({pages.pages[0]}, PageViewControllerNavigationDirection::Forward, false);
        window->makeKeyAndVisible();
        window->setRootViewController(pageView);
        // Lets the window install its root and deliver the appearance calls before the log is
        // checked.
        RunLoop::main().runUntilIdle();
        EXPECT_EQ(log.take(), (Lines{"P0 load", "P0 willAppear", "P0 didAppear"}));
    }

    // Name of the first current page, or an empty string when there is none.
    std::string shown() const
    {
        auto& vcs = pageView->viewControllers();
        return vcs.empty() ? "" : static_cast<LoggedScreen&>(*vcs.front()).name();
    }
    // Pages whose views are actually subviews of the page view, found through each view's
    // controller, in subview order.
    Lines onScreen() const
    {
        Lines names;
        for (const auto& v : pageView->view()->subviews())
            if (auto* s = dynamic_cast<LoggedScreen*>(v->controller()))
                names.push_back(s->name());
        return names;
    }
    Lines children() const
    {
        Lines names;
        for (const auto& c : pageView->childViewControllers())
            names.push_back(static_cast<LoggedScreen&>(*c).name());
        return names;
    }
    double width() const { return window->bounds().width(); }
};

} // namespace

TEST_F(PageViewTest, ASwipeShowsTheNextPageAndTellsTheDelegateWhenItSettles)
{
    // P1 is not loaded ahead of time; it loads only once the drag reveals it.
    EXPECT_FALSE(pages.pages[1]->isViewLoaded());
    finger.down({300, 300});
    // Ten 25-point steps, 20 ms apart, move the finger 250 points left to x=50 without lifting.
    for (int i = 1; i <= 10; ++i) {
        TouchDriver::wait(0.02);
        finger.move({300.0 - 25 * i, 300});
    }
    // Only the page after the one on show was asked for; it loaded when needed.
    EXPECT_EQ(pages.asked, (Lines{"after P0"}));
    EXPECT_EQ(onScreen(), (Lines{"P0", "P1"}));
    EXPECT_EQ(children(), (Lines{"P0", "P1"}));
    // P1 sits one page right of centre, shifted left by the 250-point drag, so its centre is at
    // 1.5 widths minus 250.
    EXPECT_NEAR(pages.pages[1]->view()->presentedCenter().x, width() * 1.5 - 250, 0.001);
    // Revealing P1 loads it, but no appearance calls are sent while the finger is down.
    EXPECT_EQ(log.take(), (Lines{"P1 load"}));

    // Lifting commits to P1 at once: shown changes and the will-calls fire, while the did-calls
    // and the delegate report wait for the animation.
    finger.up();
    EXPECT_EQ(shown(), "P1");
    EXPECT_EQ(log.take(), (Lines{"P0 willDisappear animated", "P1 willAppear animated"}));
    EXPECT_TRUE(pages.told.empty());
    advance(0.3);
    EXPECT_EQ(log.take(), (Lines{"P0 didDisappear animated", "P1 didAppear animated"}));
    EXPECT_EQ(pages.told, (Lines{"finished=1 completed=1 previous=P0"}));
    EXPECT_EQ(onScreen(), (Lines{"P1"}));
    EXPECT_EQ(children(), (Lines{"P1"}));
    // Once settled, P1 fills the page view and P0 is gone from both its subviews and its children.
    EXPECT_EQ(pages.pages[1]->view()->presentedFrame(), pageView->view()->bounds());

    // The next swipe asks about the new page on show.
    pages.asked.clear();
    // Drags right by 300 points in 0.2 s over 10 steps, towards the page before P1.
    finger.drag({50, 300}, {350, 300}, 0.2, 10);
    EXPECT_EQ(pages.asked, (Lines{"before P1"}));
    advance(0.3);
    EXPECT_EQ(shown(), "P0");
}

TEST_F(PageViewTest, AShortSlowSwipeSpringsBackWithoutAppearanceAndReportsNotCompleted)
{
    // A 60-point drag over a full second is too short and too slow to turn the page.
    finger.drag({300, 300}, {240, 300}, 1.0, 10);
    EXPECT_EQ(shown(), "P0");
    // P1 still loads because the drag revealed it, but it never gets appearance calls.
    EXPECT_EQ(log.take(), (Lines{"P1 load"}));
    advance(0.3);
    EXPECT_EQ(log.take(), (Lines{}));
    // The delegate still hears of the attempt, with completed=0 since P0 stays.
    EXPECT_EQ(pages.told, (Lines{"finished=1 completed=0 previous=P0"}));
    EXPECT_EQ(onScreen(), (Lines{"P0"}));
    EXPECT_EQ(children(), (Lines{"P0"}));
    EXPECT_EQ(pages.pages[0]->view()->presentedCenter().x, width() / 2);
}

TEST_F(PageViewTest, ADragTowardsNoPageIsLeftToTheRecognisersAround)
{
    // A pan around the page view, as the side menu's pan is.
    struct Around : Object {
        std::vector<GestureState> states;
        void onPan(GestureRecognizer* r) { states.push_back(r->state()); }
    } around;
    // The pan is on the window, around the page view, not on it.
    auto pan = std::make_shared<PanGestureRecognizer>();
    pan->addTarget(&around, &Around::onPan);
    window->addGestureRecognizer(pan);

    // On P0 a rightward drag asks for the page before, gets null, and the page view leaves the
    // gesture, so the window's pan begins.
    finger.drag({50, 300}, {250, 300}, 0.2, 10);
    EXPECT_EQ(pages.asked, (Lines{"before P0"}));
    ASSERT_FALSE(around.states.empty());
    EXPECT_EQ(around.states.front(), GestureState::Began);
    // P0 never moved.
    EXPECT_EQ(pages.pages[0]->view()->presentedCenter().x, width() / 2);
    advance(0.3);
    EXPECT_EQ(shown(), "P0");
    // No transition began, so the delegate hears nothing.
    EXPECT_TRUE(pages.told.empty());
    EXPECT_EQ(log.take(), (Lines{}));

    // A drag that turns back past its start towards no page moves a third as far.
    around.states.clear();
    pages.asked.clear();
    // Starts leftward, which asks after P0, then turns back right to 60 points past the start,
    // towards the side with no page.
    finger.down({200, 300});
    finger.move({170, 300});
    finger.move({140, 300});
    finger.move({260, 300});
    EXPECT_EQ(pages.asked, (Lines{"after P0", "before P0"}));
    // Once the page view owns the drag, the window's pan never begins, even after it turns back.
    EXPECT_TRUE(around.states.empty());
    // The 60 points beyond the start show as 20: a third of the travel.
    EXPECT_NEAR(pages.pages[0]->view()->presentedCenter().x, width() / 2 + 20, 0.001);
    finger.up();
    advance(0.3);
    EXPECT_EQ(shown(), "P0");
    EXPECT_EQ(pages.pages[0]->view()->presentedCenter().x, width() / 2);
    // A spring-back after a turned-back drag is still reported as a not-completed attempt.
    EXPECT_EQ(pages.told, (Lines{"finished=1 completed=0 previous=P0"}));
}

TEST_F(PageViewTest, AVerticalDragIsNoSwipe)
{
    // 10 points across against 400 down reads as vertical, so the data source is never asked.
    finger.drag({200, 100}, {210, 500}, 0.2, 10);
    advance(0.3);
    EXPECT_TRUE(pages.asked.empty());
    EXPECT_EQ(shown(), "P0");
}

TEST_F(PageViewTest, SetViewControllersSwitchesWithAppearanceButNeverTellsTheDelegate)
{
    bool finished = false;
    // Animated forward switch straight to P2, skipping P1; the completion gets the finished flag.
    pageView->setViewControllers({pages.pages[2]}, PageViewControllerNavigationDirection::Forward, true,
                                 [&](bool f) { finished = f; });
    EXPECT_EQ(shown(), "P2"); // at once
    // P1 is never loaded; P2 loads on demand before the appearance calls.
    EXPECT_EQ(log.take(), (Lines{"P2 load", "P0 willDisappear animated", "P2 willAppear animated"}));
    EXPECT_GT(pages.pages[2]->view()->presentedCenter().x, width() / 2); // comes in from the right
    advance(0.3);
    EXPECT_TRUE(finished);
    EXPECT_EQ(log.take(), (Lines{"P0 didDisappear animated", "P2 didAppear animated"}));
    EXPECT_EQ(onScreen(), (Lines{"P2"}));
    EXPECT_EQ(children(), (Lines{"P2"}));

    pageView->setViewControllers({pages.pages[1]}, PageViewControllerNavigationDirection::Reverse, true);
    EXPECT_LT(pages.pages[1]->view()->presentedCenter().x, width() / 2); // from the left
    advance(0.3);
    // An unanimated switch sends appearance calls without " animated".
    pageView->setViewControllers({pages.pages[0]}, PageViewControllerNavigationDirection::Reverse, false);
    // One log holds both the animated switch to P1 and the plain one back to P0.
    EXPECT_EQ(log.take(), (Lines{"P1 load", "P2 willDisappear animated", "P1 willAppear animated",
                                 "P2 didDisappear animated", "P1 didAppear animated", "P1 willDisappear",
                                 "P0 willAppear", "P1 didDisappear", "P0 didAppear"}));
    RunLoop::main().runUntilIdle();
    // Programmatic switches neither ask the data source nor report to the delegate.
    EXPECT_TRUE(pages.told.empty());
    EXPECT_TRUE(pages.asked.empty());
}

TEST_F(PageViewTest, ASwitchDuringARunningOneCompletesItFirst)
{
    std::vector<bool> results;
    pageView->setViewControllers({pages.pages[1]}, PageViewControllerNavigationDirection::Forward, true,
                                 [&](bool f) { results.push_back(f); });
    // Stops partway through the first animated switch.
    advance(0.1);
    pageView->setViewControllers({pages.pages[2]}, PageViewControllerNavigationDirection::Forward, true,
                                 [&](bool f) { results.push_back(f); });
    RunLoop::main().runUntilIdle();
    // The interrupted switch reports false as soon as the second begins, before more time passes.
    EXPECT_EQ(results, (std::vector<bool>{false}));
    advance(0.3);
    // The second switch completes normally.
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
    EXPECT_EQ(onScreen(), (Lines{"P2"}));
    // P1, which began to appear, ends Disappeared rather than stuck mid-transition.
    EXPECT_EQ(pages.pages[1]->appearanceState(), AppearanceState::Disappeared);
    EXPECT_EQ(pages.pages[2]->appearanceState(), AppearanceState::Appeared);
}

TEST_F(PageViewTest, PagesOfAPageViewThatIsNotOnShowHearNothing)
{
    auto offscreen = std::make_shared<PageViewController>();
    // The view is loaded but never put in a window, so pages hear only their load.
    offscreen->loadViewIfNeeded();
    auto page = LoggedScreen::make("Q", log);
    // Even animated, Q gets no appearance calls, because the page view is not on show.
    offscreen->setViewControllers({page}, PageViewControllerNavigationDirection::Forward, true);
    EXPECT_EQ(log.take(), (Lines{"Q load"}));
    EXPECT_EQ(page->parentViewController(), offscreen.get());
    // A page already shown elsewhere is refused.
    offscreen->setViewControllers({pages.pages[0]}, PageViewControllerNavigationDirection::Forward, false);
    // The refused switch leaves Q as the current page.
    EXPECT_EQ(offscreen->viewControllers().front(), page);
}

TEST_F(PageViewTest, AVerticalListInsideAPageKeepsVerticalDragsAndPassesHorizontalOnes)
{
    auto list = std::make_shared<ScrollView>(pageView->view()->bounds());
    // Content taller than the page, so the list can scroll vertically.
    list->setContentSize({width(), 3000});
    pages.pages[0]->view()->addSubview(list);

    // A mostly vertical drag scrolls the list and never asks the data source for a page.
    finger.drag({200, 500}, {205, 200}, 0.3, 10);
    EXPECT_GT(list->contentOffset().y, 0);
    EXPECT_TRUE(pages.asked.empty());

    // A mostly horizontal leftward drag that starts inside the list still turns the page.
    finger.drag({300, 300}, {60, 310}, 0.2, 10);
    advance(0.3);
    EXPECT_EQ(shown(), "P1");
}
