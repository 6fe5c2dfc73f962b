/*
 * Exercises the animation engine against the main run loop's virtual clock: animate sets a view's
 * model values at once, and the presented values catch up as the loop advances. Each animated
 * property runs as its own animation, counted by runningCount, and each animate block has one
 * completion. That completion reports true only if every property in the block reached its end. A
 * new animation, or a plain change of the same property to a different value, stops the old one,
 * whose block then completes with false. Completions wait for the loop rather than running inside
 * the animate call.
 */
#include "foundation/RunLoop.h"
#include "ui/Animation.h"
#include "ui/View.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace tk;

namespace {

struct AnimationFixture : ::testing::Test {
    // All tests share the one main run loop, so times are measured from loop.now() rather than
    // from zero.
    RunLoop& loop = RunLoop::main();
    // A 100 by 100 view at the origin, so its centre starts at (50, 50).
    std::shared_ptr<View> view = std::make_shared<View>(Rect(0, 0, 100, 100));
};

} // namespace

TEST_F(AnimationFixture, ModelChangesAtOncePresentedFollowsTheClock)
{
    std::optional<bool> finished;
    Animation::animate(
        1.0, [&] { view->setFrame(Rect(100, 0, 100, 100)); }, [&](bool f) { finished = f; });
    EXPECT_EQ(view->frame(), Rect(100, 0, 100, 100)); // the end value right away
    // The presented frame still shows the start until the loop advances.
    EXPECT_EQ(view->presentedFrame(), Rect(0, 0, 100, 100));
    ASSERT_EQ(Animation::runningCount(), 2u); // center and bounds
    EXPECT_FALSE(finished);

    loop.advance(0.5);
    // At half time ease-in-out gives progress 0.5, so x = 0 + 0.5 × 100 = 50.
    EXPECT_NEAR(view->presentedFrame().x(), 50, 1e-9); // ease-in-out is symmetric
    loop.advance(0.25);
    double x = view->presentedFrame().x();
    EXPECT_GT(x, 75); // ease-in-out: past the linear point in the second half
    EXPECT_LT(x, 100);
    EXPECT_FALSE(finished);

    // The last quarter reaches t = 1.0; the completion fires with true and both property
    // animations are gone.
    loop.advance(0.25);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(*finished);
    EXPECT_EQ(view->presentedFrame(), view->frame());
    EXPECT_EQ(Animation::runningCount(), 0u);
}

TEST_F(AnimationFixture, CurvesAndDelay)
{
    // ease maps a time fraction in 0..1 to a progress fraction: Linear returns it unchanged,
    // EaseIn lags behind it early and EaseOut runs ahead of it.
    EXPECT_DOUBLE_EQ(Animation::ease(AnimationCurve::Linear, 0.3), 0.3);
    EXPECT_LT(Animation::ease(AnimationCurve::EaseIn, 0.3), 0.3);
    EXPECT_GT(Animation::ease(AnimationCurve::EaseOut, 0.3), 0.3);
    EXPECT_NEAR(Animation::ease(AnimationCurve::EaseInOut, 0.5), 0.5, 1e-9);

    bool done = false;
    // The options give a 0.2 s wait before a 0.4 s linear run.
    Animation::animate({.duration = 0.4, .delay = 0.2, .curve = AnimationCurve::Linear},
                       [&] { view->setAlpha(0); }, [&](bool) { done = true; });
    loop.advance(0.1);
    EXPECT_DOUBLE_EQ(view->presentedAlpha(), 1); // still waiting
    // At 0.3 s the run is 0.1 s in: progress is 0.1 / 0.4 = 0.25, so alpha = 1 − 0.25 = 0.75.
    loop.advance(0.2);
    EXPECT_NEAR(view->presentedAlpha(), 0.75, 1e-9);
    // At 0.59 s the run still has 0.01 s left; the last 0.01 s reaches 0.6 s, the delay plus the
    // duration, and completes.
    loop.advance(0.29);
    EXPECT_FALSE(done);
    loop.advance(0.01);
    EXPECT_TRUE(done);
}

TEST_F(AnimationFixture, DefaultDurationAndCompletionNeverInsideTheCall)
{
    std::vector<double> times;
    double start = loop.now();
    // The later check puts this completion at 0.2 s after start, the expected value of
    // defaultDuration.
    Animation::animate(Animation::defaultDuration, [&] { view->setCenter({1, 1}); },
                       [&](bool) { times.push_back(loop.now() - start); });
    // A zero duration applies the value to the presented state at once, yet its completion still
    // waits for the loop.
    Animation::animate(0, [&] { view->setAlpha(0.5); }, [&](bool f) {
        EXPECT_TRUE(f);
        times.push_back(-1);
    });
    EXPECT_TRUE(times.empty());
    EXPECT_DOUBLE_EQ(view->presentedAlpha(), 0.5); // no animation for 0 s
    // runUntilIdle runs the posted zero-duration completion without moving the clock, so its -1
    // marker comes first.
    loop.runUntilIdle();
    ASSERT_EQ(times.size(), 1u);
    EXPECT_EQ(times[0], -1);
    loop.advance(1);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_DOUBLE_EQ(times[1], 0.2);
}

TEST_F(AnimationFixture, CompletionMayChainTheNextAnimation)
{
    // The tip: slide down for 1.0 s, then up for 1.2 s, then hide.
    auto tip = std::make_shared<View>(Rect(0, 46, 375, 30));
    tip->setHidden(true);
    double start = loop.now();
    double hiddenAt = -1;
    Animation::animate(
        1.0,
        [&] {
            tip->setHidden(false);
            tip->setFrame(Rect(0, 96, 375, 31));
        },
        [&](bool) {
            // Started inside the first completion, so the slide up begins at t = 1.0 from the
            // frame the first block reached.
            Animation::animate(
                1.2, [&] { tip->setFrame(Rect(0, 64, 375, 30)); },
                [&](bool) {
                    tip->setHidden(true);
                    hiddenAt = loop.now() - start;
                });
        });
    EXPECT_FALSE(tip->isHidden()); // hidden changes at once
    // t = 1.6 is 0.6 s into the 1.2 s slide up, so y lies strictly between 64 and 96.
    loop.advance(1.6);
    EXPECT_GT(tip->presentedFrame().y(), 64);
    EXPECT_LT(tip->presentedFrame().y(), 96);
    loop.advance(1.0);
    // 1.0 + 1.2 = 2.2 s, when the inner completion hides the tip.
    EXPECT_DOUBLE_EQ(hiddenAt, 2.2);
    EXPECT_TRUE(tip->isHidden());
}

TEST_F(AnimationFixture, InterruptedAnimationCompletesUnfinishedFromThePresentedValue)
{
    std::vector<std::pair<char, bool>> completions;
    Animation::animate(
        1.0, [&] { view->setCenter({150, 50}); }, [&](bool f) { completions.push_back({'a', f}); });
    loop.advance(0.5);
    Point midway = view->presentedCenter();
    // Halfway from centre x 50 to 150 under ease-in-out gives 100.
    EXPECT_NEAR(midway.x, 100, 1e-9);

    Animation::animate(
        1.0, [&] { view->setCenter({50, 50}); }, [&](bool f) { completions.push_back({'b', f}); });
    // The second animation starts from the presented midway centre, not from the first animation's
    // model value.
    EXPECT_EQ(view->presentedCenter(), midway); // no jump
    loop.runUntilIdle();
    ASSERT_EQ(completions.size(), 1u); // the first lost everything: done at once
    EXPECT_EQ(completions[0], (std::pair<char, bool>{'a', false}));

    loop.advance(1.0);
    ASSERT_EQ(completions.size(), 2u);
    // b runs its full second from 100 back to 50 and finishes with true.
    EXPECT_EQ(completions[1], (std::pair<char, bool>{'b', true}));
}

TEST_F(AnimationFixture, PartlyInterruptedBlockEndsOnTimeUnfinished)
{
    std::optional<bool> first;
    Animation::animate(
        1.0,
        [&] {
            view->setAlpha(0);
            view->setCenter({200, 200});
        },
        [&](bool f) { first = f; });
    loop.advance(0.3);
    // Takes over alpha at t = 0.3; the first block keeps its centre animation.
    Animation::animate(0.2, [&] { view->setAlpha(1); });
    // At t = 0.8 the alpha animation is over and the centre still has 0.2 s to run.
    loop.advance(0.5);
    EXPECT_FALSE(first);           // the centre still runs
    EXPECT_EQ(Animation::runningCount(), 1u);
    loop.advance(0.2);
    ASSERT_TRUE(first);
    // The block completes when its last property ends, at its original t = 1.0, but reports false
    // because one property was taken over.
    EXPECT_FALSE(*first);
}

TEST_F(AnimationFixture, PlainChangesStopAnAnimationOnlyWhenTheValueDiffers)
{
    std::optional<bool> finished;
    Animation::animate(
        1.0, [&] { view->setCenter({200, 200}); }, [&](bool f) { finished = f; });
    view->setCenter({200, 200}); // the value it already has: nothing changes
    EXPECT_EQ(Animation::runningCount(), 1u);
    view->setCenter({10, 10});
    EXPECT_EQ(Animation::runningCount(), 0u);
    // A differing plain change snaps both the model and the presented value and stops the
    // animation; the completion reports false once the loop runs.
    EXPECT_EQ(view->presentedCenter(), (Point{10, 10}));
    loop.runUntilIdle();
    ASSERT_TRUE(finished);
    EXPECT_FALSE(*finished);
}

TEST_F(AnimationFixture, ScaleAboutTheCentreAndNestedWithoutAnimation)
{
    view->setCenter({30, 300});
    Animation::animate(0.2, [&] {
        view->setTransform(AffineTransform::scale(0.8, 0.8));
        // performWithoutAnimation applies the alpha at once and lifts the animation only for its
        // own body; the outer options are back afterwards.
        Animation::performWithoutAnimation([&] { view->setAlpha(0.5); });
        EXPECT_TRUE(Animation::currentOptions().has_value());
    });
    EXPECT_FALSE(Animation::currentOptions().has_value());
    EXPECT_DOUBLE_EQ(view->presentedAlpha(), 0.5);
    loop.advance(0.1);
    double scale = view->presentedTransform().a;
    // At 0.1 of 0.2 s ease-in-out gives 0.5, so scale = 1 + 0.5 × (0.8 − 1) = 0.9.
    EXPECT_NEAR(scale, 0.9, 1e-9);
    // Scaling happens about the centre, so the presented frame keeps its middle at (30, 300).
    EXPECT_EQ(view->presentedFrame().mid(), (Point{30, 300}));
    // running gives one entry per live property animation, with its view, property and eased
    // progress; the alpha change added none.
    auto running = Animation::running();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].view, view.get());
    EXPECT_EQ(running[0].property, AnimatedProperty::Transform);
    EXPECT_NEAR(running[0].progress, 0.5, 1e-9);
    loop.advance(0.1);
    EXPECT_EQ(Animation::runningCount(), 0u);
    // Both counts are back to zero once t reaches 0.2.
    EXPECT_EQ(Animation::pendingBlockCount(), 0u);
}
