#pragma once

#include "foundation/Clock.h"
#include "ui/Geometry.h"

#include <memory>

namespace tk {

class View;
class Window;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the glass, from touch-down to lift (or cancellation). The
// window hit-tests it once, at touch-down; the view found then keeps the touch
// (and is kept alive by it) even if the finger leaves it or the view leaves
// the tree.
class Touch {
public:
    int identifier() const { return id_; }
    TouchPhase phase() const { return phase_; }
    Seconds timestamp() const { return timestamp_; }
    // The view hit at touch-down; null when the touch hit nothing.
    View* view() const { return view_.get(); }
    Window* window() const { return window_; }
    // Always 1: the toolkit has no multi-tap counting at the touch level.
    int tapCount() const { return 1; }

    Point locationInWindow() const { return location_; }
    Point previousLocationInWindow() const { return previous_; }
    Point startLocationInWindow() const { return start_; }
    // The location in `view`'s bounds coordinates (nullptr: the window's).
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;

private:
    friend class Window;
    int id_ = 0;
    TouchPhase phase_ = TouchPhase::Began;
    Seconds timestamp_ = 0;
    std::shared_ptr<View> view_;
    Window* window_ = nullptr;
    Point location_;
    Point previous_;
    Point start_;
};

} // namespace tk
