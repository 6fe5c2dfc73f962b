/*
 * Recognises taps of a set finger count and tap count from the base recogniser's touch callbacks.
 * The first touch-down of a gesture fixes start_, and each later touch-down must land within
 * allowableMovement of it. maxTouches_ holds the most fingers down at once during the current tap.
 * Each lift of the last finger counts a tap and, until enough taps are done, arms a run-loop timer
 * that abandons the gesture; reset clears this state for the next gesture.
 */
#include "ui/TapGestureRecognizer.h"

#include "foundation/RunLoop.h"

#include <algorithm>
#include <cmath>

namespace tk {

namespace {
double distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}
} // namespace

void TapGestureRecognizer::touchBegan(const Touch& touch)
{
    // A new touch during the multi-tap wait cancels the pending abandon.
    if (timeout_) {
        timeout_->invalidate();
        timeout_.reset();
    }
    if (!haveStart_) {
        haveStart_ = true;
        start_ = touch.locationInWindow();
    } else if (distance(touch.locationInWindow(), start_) > allowableMovement) {
        setState(GestureState::Failed);
        return;
    }
    maxTouches_ = std::max(maxTouches_, numberOfTouches());
    if (maxTouches_ > static_cast<std::size_t>(touchesRequired_))
        setState(GestureState::Failed);
}

void TapGestureRecognizer::touchMoved(const Touch& touch)
{
    if (distance(touch.locationInWindow(), touch.startLocationInWindow()) > allowableMovement)
        setState(GestureState::Failed);
}

void TapGestureRecognizer::touchEnded(const Touch& touch)
{
    if (distance(touch.locationInWindow(), touch.startLocationInWindow()) > allowableMovement) {
        setState(GestureState::Failed);
        return;
    }
    if (numberOfTouches() > 1)
        return; // not the last finger yet
    if (maxTouches_ != static_cast<std::size_t>(touchesRequired_)) {
        setState(GestureState::Failed);
        return;
    }
    // Cleared after each tap so the next tap's finger count is measured afresh.
    maxTouches_ = 0;
    if (++tapsDone_ >= tapsRequired_) {
        setState(GestureState::Ended);
        return;
    }
    armTimeout();
}

void TapGestureRecognizer::touchCancelled(const Touch&)
{
    setState(GestureState::Failed);
}

void TapGestureRecognizer::armTimeout()
{
    std::weak_ptr<void> alive = lifetime();
    // The callback stops as soon as the handle from lifetime() has expired, before it reaches any
    // member.
    timeout_ = RunLoop::main().after(multiTapInterval, [this, alive] {
        if (alive.expired())
            return;
        timeout_.reset();
        abandon();
    });
}

void TapGestureRecognizer::reset()
{
    if (timeout_) {
        timeout_->invalidate();
        timeout_.reset();
    }
    tapsDone_ = 0;
    maxTouches_ = 0;
    haveStart_ = false;
}

} // namespace tk
