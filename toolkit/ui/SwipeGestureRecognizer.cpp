/*
 * Tracks one stroke from the first touch-down and decides it in evaluate, which every move and
 * lift call with the current location and time. touchBegan records the start point and time only
 * for the first finger, and reset clears them for the next gesture. Too many fingers or too long a
 * stroke fails the gesture. The first allowed direction whose travel and drift pass the limits
 * ends it.
 */
#include "ui/SwipeGestureRecognizer.h"

#include "foundation/RunLoop.h"

#include <cmath>

namespace tk {

void SwipeGestureRecognizer::touchBegan(const Touch& touch)
{
    if (!started_) {
        started_ = true;
        start_ = touch.locationInWindow();
        startTime_ = touch.timestamp();
    }
    if (numberOfTouches() > static_cast<std::size_t>(touchesRequired_))
        setState(GestureState::Failed);
}

void SwipeGestureRecognizer::evaluate(Point location, Seconds time)
{
    if (state() != GestureState::Possible)
        return;
    if (time - startTime_ > maximumDuration) {
        setState(GestureState::Failed);
        return;
    }
    if (numberOfTouches() != static_cast<std::size_t>(touchesRequired_))
        return;
    Point d = location - start_;
    struct Axis {
        unsigned direction;
        double along;
        double across;
    };
    const Axis axes[] = {{Right, d.x, std::abs(d.y)}, {Left, -d.x, std::abs(d.y)},
                         {Up, -d.y, std::abs(d.x)}, {Down, d.y, std::abs(d.x)}};
    for (const auto& axis : axes) {
        // Example: d = (60, 20) with Right allowed gives along 60 ≥ 50 and across 20 ≤ 30, so
        // Ended; d = (60, 35) gives across 35 > 30, so this move decides nothing.
        if ((direction_ & axis.direction) && axis.along >= minimumDistance && axis.across <= axis.along * 0.5) {
            setState(GestureState::Ended);
            return;
        }
    }
}

void SwipeGestureRecognizer::touchMoved(const Touch& touch)
{
    evaluate(locationInView(nullptr), touch.timestamp());
}

void SwipeGestureRecognizer::touchEnded(const Touch& touch)
{
    evaluate(locationInView(nullptr), touch.timestamp());
    if (state() == GestureState::Possible && numberOfTouches() <= 1)
        setState(GestureState::Failed);
}

void SwipeGestureRecognizer::touchCancelled(const Touch&)
{
    setState(GestureState::Failed);
}

void SwipeGestureRecognizer::reset()
{
    started_ = false;
    start_ = {};
    startTime_ = 0;
}

} // namespace tk
