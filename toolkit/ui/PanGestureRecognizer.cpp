/*
 * Tracks a pan in window coordinates: downPoint_ decides when the gesture begins, anchor_ marks
 * zero translation, and current_ is the latest centroid. samples_ holds timed positions for
 * velocity. The touch callbacks update these points and the state, and the queries convert
 * differences into a view's coordinates; reset zeroes everything.
 */
#include "ui/PanGestureRecognizer.h"

#include "foundation/RunLoop.h"
#include "ui/View.h"

#include <cmath>

namespace tk {

bool PanGestureRecognizer::active() const
{
    // Ended and Cancelled count as active, so a handler receiving the final state can still read
    // translation and velocity.
    GestureState s = state();
    return s == GestureState::Began || s == GestureState::Changed || s == GestureState::Ended ||
           s == GestureState::Cancelled;
}

Point PanGestureRecognizer::linearFromWindow(Point v, const View* view) const
{
    // The vector form ignores the view's position and keeps only its linear transform.
    return view ? view->transformToRoot().inverted().applyToVector(v) : v;
}

Point PanGestureRecognizer::translationInView(const View* view) const
{
    if (!active())
        return {};
    // With anchor (100, 200) and current (60, 205), the window translation is (-40, 5).
    return linearFromWindow(current_ - anchor_, view);
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view)
{
    Point inWindow = view ? view->transformToRoot().applyToVector(translation) : translation;
    // The anchor moves so that the current point reads as the given translation. Samples restart
    // from a single entry, so velocity reads zero until the next move.
    anchor_ = current_ - inWindow;
    samples_.clear();
    samples_.push_back({RunLoop::main().now(), current_});
}

Point PanGestureRecognizer::velocityInView(const View* view) const
{
    if (!active() || samples_.size() < 2)
        return {};
    const Sample& first = samples_.front();
    const Sample& last = samples_.back();
    Seconds dt = last.time - first.time;
    if (dt <= 0)
        return {};
    // For samples (0.00 s, x 100) and (0.08 s, x 60), the result is x -500 points per second.
    return linearFromWindow((last.location - first.location) * (1.0 / dt), view);
}

void PanGestureRecognizer::touchBegan(const Touch&)
{
    Point at = locationInView(nullptr);
    if (numberOfTouches() == 1) {
        downPoint_ = anchor_ = current_ = at;
        samples_.clear();
    } else {
        // Another finger moves the centroid; keep the translation continuous.
        anchor_ = anchor_ + (at - current_);
        current_ = at;
    }
    samples_.push_back({RunLoop::main().now(), current_});
    // Exceeding maxTouches_ fails the pan only before it has begun.
    if (numberOfTouches() > static_cast<std::size_t>(maxTouches_) && state() == GestureState::Possible)
        setState(GestureState::Failed);
}

void PanGestureRecognizer::touchMoved(const Touch&)
{
    current_ = locationInView(nullptr);
    Seconds now = RunLoop::main().now();
    samples_.push_back({now, current_});
    // Pops while the second sample is at least 0.1 s old, so the oldest sample kept is the newest
    // one that old; at least two always remain.
    while (samples_.size() > 2 && now - samples_[1].time >= 0.1)
        samples_.pop_front();
    if (state() == GestureState::Possible) {
        Point moved = current_ - downPoint_;
        // A move of (8, 7) has length 10.63 > 10 and begins the pan, provided enough fingers are
        // down.
        if (std::hypot(moved.x, moved.y) > beginDistance &&
            numberOfTouches() >= static_cast<std::size_t>(minTouches_))
            setState(GestureState::Began);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void PanGestureRecognizer::touchEnded(const Touch& touch)
{
    // Lifting one of several fingers leaves the state unchanged, and the centroid is recomputed
    // without the lifting touch.
    if (numberOfTouches() > 1) {
        // The centroid jumps when a finger lifts; keep the translation continuous.
        Point sum;
        std::size_t n = 0;
        for (const Touch* t : touches())
            if (t != &touch) {
                sum = sum + t->locationInWindow();
                ++n;
            }
        Point at = sum * (1.0 / static_cast<double>(n));
        anchor_ = anchor_ + (at - current_);
        current_ = at;
        return;
    }
    if (state() == GestureState::Began || state() == GestureState::Changed)
        setState(GestureState::Ended);
    else
        setState(GestureState::Failed);
}

void PanGestureRecognizer::touchCancelled(const Touch&)
{
    if (state() == GestureState::Began || state() == GestureState::Changed)
        setState(GestureState::Cancelled);
    else
        setState(GestureState::Failed);
}

void PanGestureRecognizer::reset()
{
    samples_.clear();
    downPoint_ = anchor_ = current_ = {};
}

} // namespace tk
