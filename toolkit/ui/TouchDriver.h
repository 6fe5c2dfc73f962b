#pragma once

#include "foundation/Clock.h"
#include "ui/Geometry.h"

#include <string>

namespace tk {

class View;
class Window;

// Drives a window as a finger and a keyboard would: every touch goes through
// the window's hit-testing and dispatch, never around it. With a manual clock
// the driver advances it between events (so timers and animations move as
// they would); with the system clock it only sends the events.
class TouchDriver {
public:
    // The key window when none is given (it must exist when a touch is sent).
    TouchDriver();
    explicit TouchDriver(Window& window);

    // How long a finger rests on a tap.
    Seconds tapDuration = 0.05;

    // Taps the middle of the view's visible part (its bounds clipped by its
    // ancestors' bounds, in window coordinates). Returns the view the touch
    // actually hit, which may be another one lying on top, or null.
    View* tap(const View& view);
    View* tap(Point windowPoint);
    // Touch-down at `from`, `steps` evenly spaced moves over `duration`
    // (the last one at `to`), lift at `to`. Returns the view hit at touch-down.
    View* drag(Point from, Point to, Seconds duration = 0.3, int steps = 10);

    // Single events for sequences tap and drag do not cover.
    View* down(Point windowPoint);
    void move(Point windowPoint);
    void up();
    void cancel();
    Point location() const { return location_; }

    // Types into the first responder, one character at a time (a user's
    // edits). Returns false when there is no text input to take it.
    bool type(const std::string& text);
    bool backspace(int count = 1);

    // Advances the manual clock (and lets ready work run).
    static void wait(Seconds seconds);

private:
    Window& target() const;
    Window* window_ = nullptr;
    Point location_;
    bool down_ = false;
    int touchId_ = 1;
};

} // namespace tk
