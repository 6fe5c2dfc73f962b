/*
 * Drives synthetic touches through a window to check how gesture recognisers are fed, change state
 * and report to targets. It also checks how they share touches with views and controls. Each test
 * attaches recognisers to the 320×400 TouchLog area, or to views inside it, with
 * Recorder::onGesture or a lambda tied to a Recorder's lifetime as the action. Recorder keeps each
 * state it was called with and, for pans, the translation in its reference view. TouchLog keeps
 * the direct touch callbacks the hit view still received, which shows whether a recogniser
 * cancelled them; Admission is a delegate that counts its calls and answers with admit.
 */
#include "foundation/RunLoop.h"
#include "ui/Button.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/SwipeGestureRecognizer.h"
#include "ui/TapGestureRecognizer.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tk;

namespace {

// A target that records every action it gets, with the state and the
// translation at that moment.
class Recorder : public Object {
public:
    struct Call {
        GestureState state;
        Point translation;
    };
    std::vector<Call> calls;
    View* reference = nullptr;

    void onGesture(GestureRecognizer* r)
    {
        Point t;
        // Only pans report a translation; other recognisers are recorded with a default Point.
        if (auto* pan = dynamic_cast<PanGestureRecognizer*>(r))
            t = pan->translationInView(reference);
        calls.push_back({r->state(), t});
    }
    std::vector<GestureState> states() const
    {
        std::vector<GestureState> s;
        for (const auto& c : calls)
            s.push_back(c.state);
        return s;
    }
};

// Records what the hit view gets directly.
class TouchLog : public View {
public:
    using View::View;
    std::vector<std::string> events;
    void touchBegan(const Touch&) override { events.push_back("began"); }
    void touchMoved(const Touch&) override { events.push_back("moved"); }
    void touchEnded(const Touch&) override { events.push_back("ended"); }
    void touchCancelled(const Touch&) override { events.push_back("cancelled"); }
};

class Admission : public Object, public GestureRecognizerDelegate {
public:
    bool admit = true;
    int asked = 0;
    // Decides whether the recogniser may receive the touch; the count lets a test check when, and
    // how often, it is asked.
    bool gestureRecognizer(GestureRecognizer&, const Touch&) override
    {
        ++asked;
        return admit;
    }
};

struct GestureFixture : ::testing::Test {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    std::shared_ptr<TouchLog> area = std::make_shared<TouchLog>(Rect(0, 0, 320, 400));
    TouchDriver finger{*window};
    Recorder recorder;

    void SetUp() override
    {
        window->makeKeyAndVisible();
        window->addSubview(area);
    }
    template <class R>
    std::shared_ptr<R> attach(View& view)
    {
        // Builds a recogniser of type R whose action is recorder's onGesture and attaches it to
        // view; the returned pointer lets the test configure it afterwards.
        auto r = std::make_shared<R>(&recorder, &Recorder::onGesture);
        view.addGestureRecognizer(r);
        return r;
    }
};

using S = GestureState;

} // namespace

TEST_F(GestureFixture, TapRecognisesOnLiftWithinTheSlopAndCancelsTheViewsTouch)
{
    auto tap = attach<TapGestureRecognizer>(*area);
    finger.down({100, 100});
    finger.move({106, 107}); // within 10 points
    EXPECT_TRUE(recorder.calls.empty());
    finger.up();
    EXPECT_EQ(recorder.states(), std::vector<S>{S::Ended});
    EXPECT_EQ(tap->state(), S::Possible); // ready for the next tap
    // The recogniser claimed the touch, so the view's touch ends as cancelled instead of ended.
    EXPECT_EQ(area->events, (std::vector<std::string>{"began", "moved", "cancelled"}));

    recorder.calls.clear();
    area->events.clear();
    tap->setCancelsTouchesInView(false);
    finger.tap(Point{50, 50});
    EXPECT_EQ(recorder.states(), std::vector<S>{S::Ended});
    // With cancelling off, the view keeps its touch to the end; there is no moved event because a
    // plain tap does not move.
    EXPECT_EQ(area->events, (std::vector<std::string>{"began", "ended"}));
}

TEST_F(GestureFixture, TouchMovingBeyondTheSlopIsNoTapButAPan)
{
    auto tap = attach<TapGestureRecognizer>(*area);
    auto pan = attach<PanGestureRecognizer>(*area);
    recorder.reference = area.get();
    finger.down({100, 100});
    finger.move({108, 100});
    EXPECT_TRUE(recorder.calls.empty()); // 8 points: neither yet
    // 11 points is past the slop, so the tap fails and the pan begins.
    finger.move({111, 100});
    finger.move({140, 120});
    finger.up();
    ASSERT_EQ(recorder.states(), (std::vector<S>{S::Began, S::Changed, S::Ended}));
    EXPECT_EQ(recorder.calls[0].translation, (Point{11, 0})); // counts from touch-down
    EXPECT_EQ(recorder.calls[1].translation, (Point{40, 20}));
    // Ended repeats the last translation because the lift adds no movement.
    EXPECT_EQ(recorder.calls[2].translation, (Point{40, 20}));
    EXPECT_EQ(area->events, (std::vector<std::string>{"began", "moved", "cancelled"}));
    EXPECT_EQ(pan->translationInView(area.get()), (Point{})); // zero outside a gesture
    EXPECT_EQ(tap->state(), S::Possible);
}

TEST_F(GestureFixture, PanTranslationResetsAndReadsInTheViewsScale)
{
    auto pan = attach<PanGestureRecognizer>(*area);
    auto scaled = std::make_shared<View>(Rect(0, 0, 100, 100));
    // Scaled by 2 about its centre, so one window point is half a point of this view.
    scaled->setTransform(AffineTransform::scale(2, 2));
    window->addSubview(scaled);
    std::vector<Point> inScaled;
    pan->addTarget(recorder.lifetime(), [&](GestureRecognizer&) {
        inScaled.push_back(pan->translationInView(scaled.get()));
        // Resetting after each call makes every reading the movement since the previous call.
        pan->setTranslation({}, nullptr);
    });
    finger.down({200, 200});
    finger.move({220, 200});
    finger.move({230, 210});
    finger.move({240, 210});
    ASSERT_EQ(inScaled.size(), 3u);
    EXPECT_EQ(inScaled[0], (Point{10, 0})); // 20 window points are 10 of the doubled view
    // From (220,200) to (230,210) is (10,10) in window points, halved to (5,5).
    EXPECT_EQ(inScaled[1], (Point{5, 5}));  // since the reset
    EXPECT_EQ(inScaled[2], (Point{5, 0}));
    finger.up();
}

TEST_F(GestureFixture, PanVelocityAndCancellation)
{
    auto pan = attach<PanGestureRecognizer>(*area);
    Point velocity;
    pan->addTarget(recorder.lifetime(), [&](GestureRecognizer&) { velocity = pan->velocityInView(nullptr); });
    // 100 points over 0.5 seconds in 10 steps.
    finger.drag({10, 100}, {110, 100}, 0.5, 10); // 200 points per second
    EXPECT_NEAR(velocity.x, 200, 1e-6);
    EXPECT_NEAR(velocity.y, 0, 1e-6);

    recorder.calls.clear();
    finger.down({100, 100});
    finger.move({150, 100});
    finger.cancel();
    // cancel ends the pan as Cancelled rather than Ended.
    EXPECT_EQ(recorder.states(), (std::vector<S>{S::Began, S::Cancelled}));

    recorder.calls.clear();
    finger.down({100, 100});
    finger.move({150, 100});
    pan->setEnabled(false); // disabling mid-gesture cancels it
    finger.move({160, 100});
    finger.up();
    // Once disabled, the later move and the lift bring no further calls.
    EXPECT_EQ(recorder.states(), (std::vector<S>{S::Began, S::Cancelled}));
    pan->setEnabled(true);
    recorder.calls.clear();
    finger.drag({100, 100}, {150, 100});
    // After re-enabling, the next drag is recognised afresh.
    EXPECT_EQ(recorder.states().front(), S::Began);
}

TEST_F(GestureFixture, SwipeNeedsDirectionDistanceAndSpeed)
{
    auto swipe = attach<SwipeGestureRecognizer>(*area);
    swipe->setDirection(SwipeGestureRecognizer::Left);
    struct Stroke {
        const char* name;
        Point from, to;
        Seconds duration;
        bool recognised;
    };
    // Each row changes one condition of the quick left stroke: the steep one moves 60 down for 60
    // left, the slanted one 30 down for 80 left.
    const Stroke strokes[] = {
        {"quick left", {200, 100}, {100, 100}, 0.2, true},
        {"quick right", {100, 100}, {200, 100}, 0.2, false},
        {"too short", {200, 100}, {160, 100}, 0.2, false},
        {"too slow", {200, 100}, {100, 100}, 1.2, false},
        {"too steep", {200, 100}, {140, 160}, 0.2, false},
        {"slanted but mostly left", {200, 100}, {120, 130}, 0.2, true},
    };
    for (const auto& s : strokes) {
        recorder.calls.clear();
        finger.drag(s.from, s.to, s.duration, 8);
        EXPECT_EQ(recorder.calls.size(), s.recognised ? 1u : 0u) << s.name;
        if (s.recognised && !recorder.calls.empty()) {
            EXPECT_EQ(recorder.calls[0].state, S::Ended) << s.name;
        }
        // Whether or not it fires, the swipe reports at most once, as Ended, and is back at
        // Possible for the next stroke.
        EXPECT_EQ(swipe->state(), S::Possible) << s.name;
    }
}

TEST_F(GestureFixture, ShouldReceiveTouchLeavesTheTouchToOthers)
{
    Admission delegate;
    auto pan = attach<PanGestureRecognizer>(*area);
    pan->setDelegate(&delegate);
    delegate.admit = false;
    // Refused at touch-down, the pan sees nothing of this drag.
    finger.drag({100, 100}, {200, 100});
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(delegate.asked, 1); // once, at touch-down
    EXPECT_EQ(area->events.back(), "ended"); // the view kept its touch

    delegate.admit = true;
    finger.drag({100, 100}, {200, 100});
    EXPECT_EQ(recorder.states().back(), S::Ended);
}

TEST_F(GestureFixture, DelegateThatDiedIsNoLongerAsked)
{
    auto pan = attach<PanGestureRecognizer>(*area);
    {
        Admission shortLived;
        shortLived.admit = false;
        pan->setDelegate(&shortLived);
    }
    // shortLived would have refused but is gone; the drag is recognised, so the dead delegate was
    // not consulted.
    finger.drag({100, 100}, {200, 100});
    EXPECT_EQ(recorder.states().back(), S::Ended);
}

TEST_F(GestureFixture, RecognisersOnAncestorsGetTouchesOfDescendantsAndDeepestWins)
{
    auto inner = std::make_shared<TouchLog>(Rect(50, 50, 100, 100));
    area->addSubview(inner);
    Recorder outerRecorder;
    auto outerPan = std::make_shared<PanGestureRecognizer>(&outerRecorder, &Recorder::onGesture);
    area->addGestureRecognizer(outerPan);
    auto innerPan = attach<PanGestureRecognizer>(*inner);

    // (100,100) lies inside inner's 50..150 square, so both pans receive the touch.
    finger.drag({100, 100}, {140, 100});
    EXPECT_EQ(recorder.states().front(), S::Began); // the inner (deepest) one
    EXPECT_TRUE(outerRecorder.calls.empty());       // failed once the inner began

    // Outside the inner view only the outer one sees the touch.
    recorder.calls.clear();
    // (10,300) lies outside inner, so only the area's pan is fed.
    finger.drag({10, 300}, {60, 300});
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(outerRecorder.states().front(), S::Began);

    // Removed at run time: it no longer gets anything.
    outerRecorder.calls.clear();
    area->removeGestureRecognizer(outerPan.get());
    EXPECT_EQ(outerPan->view(), nullptr);
    finger.drag({10, 300}, {60, 300});
    EXPECT_TRUE(outerRecorder.calls.empty());
}

TEST_F(GestureFixture, ControlWinsOverAnAncestorsTapButNotOverItsPan)
{
    auto button = std::make_shared<Button>(Rect(20, 20, 80, 40));
    area->addSubview(button);
    int pressed = 0;
    button->addTarget(recorder.lifetime(), [&](Control&) { ++pressed; }, Control::TouchUpInside);
    attach<TapGestureRecognizer>(*area);

    // Tapping the button's centre fires its touch-up-inside exactly once.
    finger.tap(*button);
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(recorder.calls.empty()); // the tap recogniser never saw it

    finger.tap(Point{200, 200}); // elsewhere the tap recogniser works
    EXPECT_EQ(recorder.states(), std::vector<S>{S::Ended});

    // A disabled button does not shield the recogniser.
    recorder.calls.clear();
    button->setEnabled(false);
    // While disabled, the button gets no action and the area's tap recogniser fires instead.
    finger.tap(*button);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(recorder.states(), std::vector<S>{S::Ended});
    button->setEnabled(true);

    // A pan that starts on the button takes the touch: no touch-up-inside.
    recorder.calls.clear();
    attach<PanGestureRecognizer>(*area);
    finger.down({60, 40});
    finger.move({99, 45}); // still inside the button
    // The 39-point move exceeds the slop, so the pan begins and takes the touch from the button.
    // That clears the highlight, and the lift inside the button triggers no action.
    finger.up();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(recorder.states().front(), S::Began);
    EXPECT_FALSE(button->isHighlighted());
}

TEST_F(GestureFixture, PanThatDoesNotCancelTouchesLeavesTheControlItsTouch)
{
    auto button = std::make_shared<Button>(Rect(0, 0, 300, 100));
    area->addSubview(button);
    int pressed = 0;
    button->addTarget(recorder.lifetime(), [&](Control&) { ++pressed; }, Control::TouchUpInside);
    auto pan = attach<PanGestureRecognizer>(*area);
    pan->setCancelsTouchesInView(false);
    // From (20,50) to (120,50) stays inside the 300×100 button, so its touch-up-inside fires
    // alongside the pan.
    finger.drag({20, 50}, {120, 50});
    EXPECT_EQ(recorder.states().front(), S::Began);
    EXPECT_EQ(pressed, 1); // ended inside it and nothing cancelled the touch
}

TEST_F(GestureFixture, DoubleTapNeedsTheSecondTapInTime)
{
    auto tap = attach<TapGestureRecognizer>(*area);
    tap->setNumberOfTapsRequired(2);
    finger.tap(Point{100, 100});
    EXPECT_TRUE(recorder.calls.empty());
    TouchDriver::wait(0.1);
    // A second tap 0.1 s later and about 3 points away completes the double tap.
    finger.tap(Point{103, 101});
    EXPECT_EQ(recorder.states(), std::vector<S>{S::Ended});

    recorder.calls.clear();
    finger.tap(Point{100, 100});
    TouchDriver::wait(0.5); // too late for a second tap
    finger.tap(Point{100, 100});
    // The late tap fails the first sequence but starts a new one, so the next tap 0.1 s later
    // completes it.
    EXPECT_TRUE(recorder.calls.empty());
    TouchDriver::wait(0.1);
    finger.tap(Point{100, 100});
    EXPECT_EQ(recorder.states(), std::vector<S>{S::Ended});
}

TEST_F(GestureFixture, TargetsAreHeldWeakly)
{
    auto tap = std::make_shared<TapGestureRecognizer>();
    area->addGestureRecognizer(tap);
    int calls = 0;
    {
        Recorder shortLived;
        tap->addTarget(shortLived.lifetime(), [&](GestureRecognizer&) { ++calls; });
        EXPECT_EQ(tap->actionCount(), 1u);
    }
    finger.tap(Point{100, 100});
    EXPECT_EQ(calls, 0);
    // The dead target is dropped rather than called, so actionCount falls to zero.
    EXPECT_EQ(tap->actionCount(), 0u);
}

TEST_F(GestureFixture, PanOnAViewThatFollowsTheFingerReadsConsistentTranslations)
{
    // A side-menu style drag: the dragged view moves by 0.7 of each step and
    // the translation is reset after every step.
    auto container = std::make_shared<View>(Rect(0, 0, 320, 480));
    auto main = std::make_shared<View>(Rect(0, 0, 320, 480));
    window->addSubview(container);
    container->addSubview(main);
    auto pan = std::make_shared<PanGestureRecognizer>();
    main->addGestureRecognizer(pan);
    pan->addTarget(recorder.lifetime(), [&](GestureRecognizer&) {
        // Reading in the container, which does not move, keeps each step's translation equal to
        // the finger's own movement even though main moves under it.
        Point t = pan->translationInView(container.get());
        main->setCenter({main->center().x + t.x * 0.7, main->center().y});
        pan->setTranslation({}, container.get());
    });
    finger.drag({20, 200}, {120, 200}, 0.3, 10);
    // With resets between steps each finger step counts once: 0.7 × 100 = 70 from an origin of 0.
    EXPECT_NEAR(main->frame().x(), 70, 1e-9);
    EXPECT_EQ(pan->state(), S::Possible);
}
