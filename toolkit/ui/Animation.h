#pragma once

#include "foundation/Clock.h"
#include "ui/View.h"

#include <functional>
#include <optional>
#include <vector>

namespace tk {

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

// Block animations of views, as on the phone.
//
//   Animation::animate(0.2, [&] { view->setFrame(target); },
//                      [&](bool finished) { ... });
//
//  - Inside the changes block (and in anything it calls, such as a pull
//    header's endRefreshing) every change of center, bounds, frame, transform
//    or alpha is animated. The model value changes at once: view->frame()
//    reads the end value right after animate() returns. The presented value
//    (View::presented*) moves from what was on show at that moment to the model
//    value, along the curve, on tk::RunLoop::main().clock(); the host draws it.
//    Other properties (hidden, colours, text) change at once.
//  - The completion runs from a run-loop timer when delay + duration have
//    passed on the clock (never inside animate()), once, also when nothing was
//    changed. It may start the next animation, which then starts at that instant.
//  - Interruption: a later animation of the same property of the same view
//    takes over from the presented value, and the earlier one stops. An earlier
//    block that loses every property it animated completes with finished =
//    false on the next run-loop turn; one that keeps some of its properties
//    completes at its own end time, also with finished = false. A plain change
//    (outside any block) to a different value stops the property's animation
//    the same way; a plain change to the value it already has changes nothing.
//  - Duration <= 0: the changes apply at once with no animation; the
//    completion still runs on the next run-loop turn with finished = true.
//  - Blocks nest; changes belong to the innermost one.
//
// Tests see the running animations (running()) and step them by advancing the
// manual clock (RunLoop::main().advance()).
class Animation {
public:
    static constexpr Seconds defaultDuration = 0.2;

    struct Options {
        Seconds duration = defaultDuration;
        Seconds delay = 0;
        AnimationCurve curve = AnimationCurve::EaseInOut;
    };
    using Completion = std::function<void(bool finished)>;

    static void animate(Seconds duration, const std::function<void()>& changes, Completion completion = nullptr);
    static void animate(const Options& options, const std::function<void()>& changes,
                        Completion completion = nullptr);
    // Runs `changes` with no animation, even inside an animation block.
    static void performWithoutAnimation(const std::function<void()>& changes);
    // The options of the innermost open block, if any: containers use them to
    // time their own transitions alike.
    static std::optional<Options> currentOptions();

    // One running property animation.
    struct Running {
        View* view = nullptr;
        AnimatedProperty property = AnimatedProperty::Center;
        Seconds start = 0; // on the clock, after the delay
        Seconds duration = 0;
        AnimationCurve curve = AnimationCurve::EaseInOut;
        double progress = 0; // 0..1 of time, before the curve
    };
    static std::vector<Running> running();
    static std::size_t runningCount();
    // Blocks whose completion has not run yet.
    static std::size_t pendingBlockCount();
    // True while anything moves on screen: a running property animation or a
    // playing GIF in a window (the host keeps drawing frames).
    static bool isAnimatingAnything();

    // The eased progress for a time fraction 0..1.
    static double ease(AnimationCurve curve, double t);
};

} // namespace tk
