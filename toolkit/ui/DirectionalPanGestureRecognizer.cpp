/*
 * Remembers the first touch-down point of a sequence and, while the pan is still Possible, fails
 * it once a movement past beginDistance is refused by the admits callback.
 */
#include "ui/DirectionalPanGestureRecognizer.h"

#include <cmath>

namespace tk {

void DirectionalPanGestureRecognizer::touchBegan(const Touch& touch)
{
    // Only the first touch of a sequence sets the start, so the movement is measured from it;
    // reset() clears the flag.
    if (!haveStart_) {
        haveStart_ = true;
        start_ = touch.locationInWindow();
    }
    PanGestureRecognizer::touchBegan(touch);
}

void DirectionalPanGestureRecognizer::touchMoved(const Touch& touch)
{
    if (state() == GestureState::Failed)
        return;
    if (state() == GestureState::Possible && admits_) {
        Point movement = touch.locationInWindow() - start_;
        if (std::hypot(movement.x, movement.y) > beginDistance && !admits_(movement, touch)) {
            setState(GestureState::Failed);
            return;
        }
    }
    PanGestureRecognizer::touchMoved(touch);
}

void DirectionalPanGestureRecognizer::reset()
{
    haveStart_ = false;
    PanGestureRecognizer::reset();
}

} // namespace tk
