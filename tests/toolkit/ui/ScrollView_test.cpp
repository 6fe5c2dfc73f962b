/*
 * Tests a scroll view driven by simulated touches on the run loop's clock: dragging,
 * rubber-banding past edges, gliding after a flick, animated offsets, paging, observers, and
 * handing drags to an enclosing scroll view or to content recognisers. ScrollLog records each
 * delegate call, and at every scroll step also records the offset, the pan's translation and
 * whether a drag is under way, so tests check both order and values. ScrollFixture puts a 320×400
 * scroll view at y=40 in a 320×480 window, with 1000 points of content, so the largest offset
 * without insets is 600.
 */
#include "foundation/RunLoop.h"
#include "ui/Animation.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/ScrollView.h"
#include "ui/TapGestureRecognizer.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tk;

namespace {

// Records the delegate calls, with the offset and the pan's translation at each.
class ScrollLog : public Object, public ScrollViewDelegate {
public:
    std::vector<std::string> events;
    std::vector<Point> offsets;       // at each scrollViewDidScroll
    std::vector<Point> translations;  // the pan's, at each scrollViewDidScroll
    std::vector<bool> draggingAtScroll;

    void scrollViewDidScroll(ScrollView& s) override
    {
        events.push_back("scroll");
        offsets.push_back(s.contentOffset());
        // The translation is read in the superview, whose coordinates do not shift as the scroll
        // view's own bounds origin moves with the offset.
        translations.push_back(s.panGestureRecognizer()->translationInView(s.superview()));
        draggingAtScroll.push_back(s.isDragging());
    }
    void scrollViewWillBeginDragging(ScrollView&) override { events.push_back("willBeginDragging"); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override
    {
        events.push_back(decelerate ? "didEndDragging(decelerate)" : "didEndDragging");
    }
    void scrollViewDidEndDecelerating(ScrollView&) override { events.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { events.push_back("didEndScrollingAnimation"); }

    // The events without the scroll steps.
    std::vector<std::string> milestones() const
    {
        // Keeps the order of the remaining callbacks, so tests can compare whole sequences.
        std::vector<std::string> out;
        for (auto& e : events)
            if (e != "scroll")
                out.push_back(e);
        return out;
    }
};

struct ScrollFixture : ::testing::Test {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    std::shared_ptr<ScrollView> scroll = std::make_shared<ScrollView>(Rect(0, 40, 320, 400));
    TouchDriver finger{*window};
    ScrollLog log;

    void SetUp() override
    {
        window->makeKeyAndVisible();
        window->addSubview(scroll);
        scroll->setContentSize({320, 1000});
        scroll->setDelegate(&log);
    }

    // A drag that comes to rest before the finger lifts, so nothing glides.
    void dragAndHold(Point from, Point to, int steps = 10)
    {
        // Even steps 30 ms apart, then a 0.2 s pause before the last move, so the finger is at
        // rest when it lifts and there is no release velocity.
        finger.down(from);
        for (int i = 1; i <= steps; ++i) {
            TouchDriver::wait(0.03);
            finger.move(from + (to - from) * (static_cast<double>(i) / steps));
        }
        TouchDriver::wait(0.2);
        finger.move(to);
        finger.up();
    }
};

TEST_F(ScrollFixture, ContentFollowsTheFingerAndStaysWhenItRestsBeforeLifting)
{
    // 250 points up gives an offset of exactly 250: content tracks the finger one to one within
    // the edges.
    dragAndHold({160, 400}, {160, 150});
    EXPECT_EQ(scroll->contentOffset(), Point(0, 250));
    EXPECT_EQ(scroll->bounds().origin, scroll->contentOffset());
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_EQ(log.milestones(), (std::vector<std::string>{"willBeginDragging", "didEndDragging"}));
    // The delegate read the finger's translation while dragging.
    ASSERT_FALSE(log.translations.empty());
    // Negative because the finger moved up, opposite to the offset's growth.
    EXPECT_EQ(log.translations.back(), Point(0, -250));
    // Every scroll step during this drag happened with the finger down.
    for (bool dragging : log.draggingAtScroll)
        EXPECT_TRUE(dragging);
}

TEST_F(ScrollFixture, PastTheTopEdgeTheContentMovesAtHalfSpeedAndSpringsBackOnTheClock)
{
    // The finger travels 200 points down, from y=100 to 300, starting at offset 0, so all of it is
    // past the top edge.
    finger.down({160, 100});
    for (int y = 120; y <= 300; y += 20) {
        TouchDriver::wait(0.03);
        finger.move({160, static_cast<double>(y)});
    }
    // 200 points of finger past the top edge show 100 points above it.
    EXPECT_EQ(scroll->contentOffset(), Point(0, -100));
    finger.up();

    EXPECT_TRUE(scroll->isDecelerating());
    // A release past the edge starts a spring back, which is reported as deceleration.
    EXPECT_EQ(log.milestones().back(), "didEndDragging(decelerate)");
    // The deceleration steps read no translation.
    std::size_t before = log.translations.size();
    TouchDriver::wait(ScrollView::bounceDuration / 2);
    double halfway = scroll->contentOffset().y;
    EXPECT_GT(halfway, -100);
    EXPECT_LT(halfway, 0);
    ASSERT_GT(log.translations.size(), before);
    // The spring-back steps see a zero translation and no drag, because the pan has ended.
    EXPECT_EQ(log.translations.back(), Point(0, 0));
    EXPECT_FALSE(log.draggingAtScroll.back());

    TouchDriver::wait(ScrollView::bounceDuration);
    EXPECT_EQ(scroll->contentOffset(), Point(0, 0));
    EXPECT_FALSE(scroll->isDecelerating());
    // The spring-back ends with didEndDecelerating.
    EXPECT_EQ(log.milestones().back(), "didEndDecelerating");
}

TEST_F(ScrollFixture, PastTheBottomEdgeWithAnInsetSpringsBackToTheInsetEdge)
{
    scroll->setContentInset({0, 0, 50, 0});
    scroll->setContentOffset({0, 650}); // the bottom edge: 1000 + 50 - 400
    dragAndHold({160, 400}, {160, 200});
    EXPECT_EQ(scroll->contentOffset(), Point(0, 750)); // 200 past the edge at half speed
    TouchDriver::wait(1);
    // It springs back to 650, the edge including the inset, not to 600.
    EXPECT_EQ(scroll->contentOffset(), Point(0, 650));
}

TEST_F(ScrollFixture, WithoutBouncingTheContentStopsAtTheEdges)
{
    scroll->setBounces(false);
    // Dragging down from the top with bouncing off clamps the offset at 0, so there is nothing to
    // spring back.
    dragAndHold({160, 100}, {160, 300});
    EXPECT_EQ(scroll->contentOffset(), Point(0, 0));
    EXPECT_FALSE(scroll->isDecelerating());
}

TEST_F(ScrollFixture, AFlickGlidesOnAndSlowsDownDeterministically)
{
    finger.drag({160, 400}, {160, 300}, 0.1, 5); // 1000 points per second upwards
    EXPECT_TRUE(scroll->isDecelerating());
    // The offset at release: 100 points of finger travel put it at 100.
    double released = 100;
    std::vector<double> steps;
    for (int i = 0; i < 6; ++i) {
        TouchDriver::wait(0.1);
        steps.push_back(scroll->contentOffset().y - released);
        released = scroll->contentOffset().y;
    }
    for (std::size_t i = 1; i < steps.size(); ++i)
        EXPECT_LT(steps[i], steps[i - 1]) << "each tenth of a second covers less ground";
    TouchDriver::wait(3);
    EXPECT_FALSE(scroll->isDecelerating());
    // 1000 pt/s × the time constant, within half a point of the closed form.
    EXPECT_NEAR(scroll->contentOffset().y, 100 + 1000 * ScrollView::decelerationTimeConstant, 0.5);
    EXPECT_EQ(log.milestones(),
              (std::vector<std::string>{"willBeginDragging", "didEndDragging(decelerate)", "didEndDecelerating"}));
}

TEST_F(ScrollFixture, AGlideStopsAtTheEdge)
{
    // From 400 a glide would pass the end; it stops at 600, the largest offset (1000 − 400).
    scroll->setContentOffset({0, 400});
    finger.drag({160, 400}, {160, 300}, 0.1, 5);
    TouchDriver::wait(3);
    EXPECT_EQ(scroll->contentOffset(), Point(0, 600));
}

TEST_F(ScrollFixture, ATouchStopsAGlideWithoutAnEndCallback)
{
    finger.drag({160, 400}, {160, 300}, 0.1, 5);
    TouchDriver::wait(0.1);
    // A new touch mid-glide stops it at once.
    finger.down({160, 200});
    EXPECT_FALSE(scroll->isDecelerating());
    double held = scroll->contentOffset().y;
    TouchDriver::wait(1);
    EXPECT_EQ(scroll->contentOffset().y, held);
    finger.up();
    for (auto& e : log.milestones())
        EXPECT_NE(e, "didEndDecelerating");
}

TEST_F(ScrollFixture, AnimatedOffsetMovesStepByStepOnTheClockAndReportsTheEnd)
{
    // An animated set does not jump: the offset moves frame by frame and the end is reported
    // through the delegate.
    scroll->setContentOffset({0, 300}, true);
    EXPECT_TRUE(scroll->isScrollAnimating());
    EXPECT_EQ(scroll->contentOffset(), Point(0, 0)); // not there yet
    TouchDriver::wait(ScrollView::scrollAnimationDuration / 2);
    EXPECT_GT(scroll->contentOffset().y, 0);
    EXPECT_LT(scroll->contentOffset().y, 300);
    TouchDriver::wait(ScrollView::scrollAnimationDuration / 2);
    EXPECT_EQ(scroll->contentOffset(), Point(0, 300));
    EXPECT_FALSE(scroll->isScrollAnimating());
    EXPECT_EQ(log.milestones(), (std::vector<std::string>{"didEndScrollingAnimation"}));
    // One scroll event per frame, each a new offset, the last at the target.
    EXPECT_GE(log.offsets.size(), 15u);
    for (std::size_t i = 1; i < log.offsets.size(); ++i)
        EXPECT_GT(log.offsets[i].y, log.offsets[i - 1].y);

    log.events.clear();
    scroll->setContentOffset({0, 300}, true); // already there
    TouchDriver::wait(1);
    // An animated set to the current offset sends neither scroll nor end callbacks.
    EXPECT_TRUE(log.events.empty());
}

TEST_F(ScrollFixture, PlainOffsetNotifiesOnlyRealChanges)
{
    // The second call leaves the offset as it is, so only one scroll event results.
    scroll->setContentOffset({0, 20});
    scroll->setContentOffset({0, 20});
    EXPECT_EQ(log.events, (std::vector<std::string>{"scroll"}));
}

TEST_F(ScrollFixture, PagingSnapsToWholePagesOnRelease)
{
    scroll->setPagingEnabled(true);
    // Pages are the view's 400-point height.
    scroll->setContentSize({320, 1600}); // four pages of 400
    struct Case {
        double fingerTravel;
        bool flick;
        double expectedOffset;
    };
    // Offsets start at page 0 each time.
    const Case cases[] = {
        {150, false, 0},   // less than half a page: back
        {250, false, 400}, // more than half: the next page
        {60, true, 400},   // a quick short flick still turns the page
    };
    for (const auto& c : cases) {
        // A plain reset to page 0 before each case.
        scroll->setContentOffset({0, 0});
        if (c.flick)
            finger.drag({160, 400}, {160, 400 - c.fingerTravel}, 0.05, 5);
        else
            dragAndHold({160, 400}, {160, 400 - c.fingerTravel});
        // Gives the snap to a whole page time to finish.
        TouchDriver::wait(1);
        EXPECT_EQ(scroll->contentOffset(), Point(0, c.expectedOffset)) << "finger travel " << c.fingerTravel;
        EXPECT_FALSE(scroll->isDecelerating());
    }
    // A snap ends with didEndDecelerating.
    EXPECT_EQ(log.milestones().back(), "didEndDecelerating");
}

TEST_F(ScrollFixture, ContentSizeObserversHearRealChangesUntilRemoved)
{
    struct Watcher : Object {
        std::vector<Size> seen;
        void changed(ScrollView* s) { seen.push_back(s->contentSize()); }
    } watcher;
    // The handle returned here is what removeObserver takes later.
    auto handle = scroll->addObserver(&watcher, &Watcher::changed, ScrollView::ContentSizeChanged);
    int unowned = 0;
    // A closure observer with no owning object; it stays registered, which is why its count keeps
    // rising.
    auto second = scroll->addObserver([&](ScrollView&) { ++unowned; }, ScrollView::ContentSizeChanged);
    (void)second;

    scroll->setContentSize({320, 1200});
    scroll->setContentSize({320, 1200}); // unchanged: no one hears
    scroll->setContentOffset({0, 10});   // another kind of change
    EXPECT_EQ(watcher.seen, (std::vector<Size>{{320, 1200}}));
    EXPECT_EQ(unowned, 1);

    // Removing by handle stops only the watcher; the closure still hears later changes.
    scroll->removeObserver(handle);
    scroll->setContentSize({320, 1300});
    EXPECT_EQ(watcher.seen.size(), 1u);
    EXPECT_EQ(unowned, 2);

    {
        // Destroyed at the end of the block while still registered.
        Watcher shortLived;
        scroll->addObserver(&shortLived, &Watcher::changed, ScrollView::ContentSizeChanged);
    }
    scroll->setContentSize({320, 1400}); // a dead observer is never called
    EXPECT_EQ(unowned, 3);
}

TEST_F(ScrollFixture, ScrollingOffLetsATapReachTheContentsRecogniser)
{
    // With scrolling off, the scroll view does not claim touches, so the tap reaches the content
    // view's recogniser and a drag changes neither the offset nor the log.
    scroll->setScrollEnabled(false);
    auto content = std::make_shared<View>(Rect(0, 0, 320, 1000));
    scroll->addSubview(content);
    struct Target : Object {
        int taps = 0;
        void tapped() { ++taps; }
    } target;
    auto tap = std::make_shared<TapGestureRecognizer>(&target, &Target::tapped);
    content->addGestureRecognizer(tap);

    finger.tap(Point{160, 200});
    EXPECT_EQ(target.taps, 1);
    dragAndHold({160, 400}, {160, 100});
    EXPECT_EQ(scroll->contentOffset(), Point(0, 0));
    EXPECT_TRUE(log.events.empty());
}

TEST_F(ScrollFixture, ADragAlongAnAxisThatCannotScrollGoesToTheEnclosingScrollView)
{
    // Horizontal pages holding the vertical list.
    auto pages = std::make_shared<ScrollView>(Rect(0, 0, 320, 480));
    // Three 320-point pages wide and exactly one page tall, so it can scroll only horizontally.
    pages->setContentSize({960, 480});
    pages->setPagingEnabled(true);
    window->addSubview(pages);
    // The fixture's list moves into pages and keeps its frame (0,40,320,400).
    pages->addSubview(scroll);

    // A vertical drag goes to the inner list, which can scroll that way.
    dragAndHold({160, 400}, {160, 300});
    EXPECT_EQ(scroll->contentOffset(), Point(0, 100));
    EXPECT_EQ(pages->contentOffset(), Point(0, 0));

    // A 200-point leftward drag goes to the outer pages, which snap to the next page at 320, while
    // the list keeps its offset.
    dragAndHold({300, 200}, {100, 210});
    TouchDriver::wait(1);
    EXPECT_EQ(pages->contentOffset(), Point(320, 0));
    EXPECT_EQ(scroll->contentOffset(), Point(0, 100));
}

TEST_F(ScrollFixture, OffsetIsTheBoundsOriginForHitTestingAndDumps)
{
    auto child = std::make_shared<View>(Rect(0, 500, 320, 50));
    scroll->addSubview(child);
    // An offset of 480 puts the child's top at 500 − 480 = 20 in the scroll view's bounds.
    scroll->setContentOffset({0, 480});
    // The child's top lies 20 points below the scroll view's top (40) in the window.
    EXPECT_EQ(child->frameInWindow(), Rect(0, 60, 320, 50));
    // (160,70) lies within the child's window rect, y from 60 to 110, so hit testing takes the
    // offset into account.
    EXPECT_EQ(window->hitTest({160, 70}), child.get());
}

} // namespace
