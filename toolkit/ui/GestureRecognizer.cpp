/*
 * Runs the state machine shared by every recogniser. deliver() forwards each touch to the subclass
 * hooks only while the state is Possible, Began or Changed, and subclasses move the state through
 * setState(), which gates recognition and notifies the window and the actions. Disabling,
 * detaching and abandon() force the state out of a gesture.
 */
#include "ui/GestureRecognizer.h"

#include "ui/View.h"
#include "ui/Window.h"

#include <algorithm>

namespace tk {

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (enabled)
        return;
    // A gesture in progress ends as Cancelled and its actions are told; one still undecided with
    // touches down just fails, without actions.
    if (state_ == GestureState::Began || state_ == GestureState::Changed) {
        state_ = GestureState::Cancelled;
        actions_.send(*this);
    } else if (state_ == GestureState::Possible && !touches_.empty()) {
        state_ = GestureState::Failed;
    }
    // With no touches down it returns to Possible at once; with touches down, the Cancelled or
    // Failed state is kept.
    if (touches_.empty() && state_ != GestureState::Possible)
        resetToPossible();
}

Point GestureRecognizer::locationInView(const View* view) const
{
    Point at = lastLocation_;
    if (!touches_.empty()) {
        Point sum;
        for (const Touch* t : touches_)
            sum = sum + t->locationInWindow();
        // This is the centroid: touches at (0,0) and (10,20) give (5,10).
        at = sum * (1.0 / static_cast<double>(touches_.size()));
    }
    return view ? view->convertPointFrom(at, nullptr) : at;
}

void GestureRecognizer::deliver(const Touch& touch, TouchPhase phase)
{
    // The location is taken before the early returns, so it follows the touches even when the
    // hooks are skipped.
    lastLocation_ = locationInView(nullptr);
    if (!view_ || !enabled_)
        return;
    // Once decided, a recogniser ignores the rest of the sequence until it is back at Possible.
    if (state_ == GestureState::Failed || state_ == GestureState::Ended || state_ == GestureState::Cancelled)
        return;
    switch (phase) {
    case TouchPhase::Began: touchBegan(touch); break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary: touchMoved(touch); break;
    case TouchPhase::Ended: touchEnded(touch); break;
    case TouchPhase::Cancelled: touchCancelled(touch); break;
    }
    lastLocation_ = locationInView(nullptr);
}

void GestureRecognizer::touchBegan(const Touch&) {}
void GestureRecognizer::touchMoved(const Touch&) {}
void GestureRecognizer::touchEnded(const Touch&) {}
void GestureRecognizer::touchCancelled(const Touch&) {}
void GestureRecognizer::reset() {}

void GestureRecognizer::resetToPossible()
{
    state_ = GestureState::Possible;
    reset();
}

void GestureRecognizer::abandon()
{
    // This acts only on a recogniser idle between sequences; with touches down or a gesture
    // decided, nothing changes.
    if (!touches_.empty() || state_ != GestureState::Possible)
        return;
    state_ = GestureState::Failed;
    resetToPossible();
}

void GestureRecognizer::detachFromView()
{
    view_ = nullptr;
    if (state_ == GestureState::Began || state_ == GestureState::Changed) {
        state_ = GestureState::Cancelled;
        actions_.send(*this);
    }
    // With touches still held it stays Failed, so deliver() drops the rest of that sequence.
    if (touches_.empty())
        resetToPossible();
    else
        state_ = GestureState::Failed;
}

bool GestureRecognizer::simultaneous(GestureRecognizer& a, GestureRecognizer& b)
{
    if (auto* d = a.delegate(); d && d->shouldRecognizeSimultaneously(a, b))
        return true;
    if (auto* d = b.delegate(); d && d->shouldRecognizeSimultaneously(b, a))
        return true;
    return false;
}

bool GestureRecognizer::canBegin()
{
    if (!view_ || !enabled_)
        return false;
    if (!view_->gestureRecognizerShouldBegin(*this))
        return false;
    if (auto* d = delegate(); d && !d->gestureRecognizerShouldBegin(*this))
        return false;
    if (window_ && !window_->mayRecognize(*this))
        return false;
    return true;
}

void GestureRecognizer::setState(GestureState next)
{
    // A continuous recogniser begins by going to Began, and a discrete one recognises by going
    // straight from Possible to Ended; only these two transitions are gated.
    bool recognizing = next == GestureState::Began || (next == GestureState::Ended && state_ == GestureState::Possible);
    if (recognizing && !canBegin()) {
        state_ = GestureState::Failed;
        return;
    }
    state_ = next;
    if (recognizing && window_)
        window_->didRecognize(*this);
    if (next != GestureState::Possible && next != GestureState::Failed)
        actions_.send(*this);
}

} // namespace tk
