/*
 * Simulates finger and keyboard input by calling a window's sendTouch and touchCancel, with a
 * single finger tracked by down_, location_ and touchId_. tap and drag build on down, move and up,
 * with wait between them. up runs ready run-loop work so that work started by the lift finishes
 * before it returns. Typing and backspace go to the first responder if it is a TextInput.
 */
#include "ui/TouchDriver.h"

#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "ui/TextInput.h"
#include "ui/Window.h"

#include <stdexcept>

namespace tk {

TouchDriver::TouchDriver() = default;

TouchDriver::TouchDriver(Window& window)
    : window_(&window)
{
}

Window& TouchDriver::target() const
{
    // The window is looked up on each event, so a driver made without a window follows the current
    // key window.
    Window* w = window_ ? window_ : Window::keyWindow();
    if (!w)
        throw std::logic_error("TouchDriver: no window to touch");
    return *w;
}

void TouchDriver::wait(Seconds seconds)
{
    auto& loop = RunLoop::main();
    if (loop.manualClock())
        loop.advance(seconds);
    else
        loop.runUntilIdle();
}

View* TouchDriver::down(Point windowPoint)
{
    // A finger still down is lifted first, so each touch-down starts a new touch with the next
    // identifier.
    if (down_)
        up();
    RunLoop::main().runUntilIdle();
    location_ = windowPoint;
    down_ = true;
    ++touchId_;
    return target().sendTouch(TouchPhase::Began, windowPoint, touchId_);
}

void TouchDriver::move(Point windowPoint)
{
    if (!down_)
        return;
    location_ = windowPoint;
    target().sendTouch(TouchPhase::Moved, windowPoint, touchId_);
}

void TouchDriver::up()
{
    if (!down_)
        return;
    down_ = false;
    target().sendTouch(TouchPhase::Ended, location_, touchId_);
    RunLoop::main().runUntilIdle();
}

void TouchDriver::cancel()
{
    if (!down_)
        return;
    down_ = false;
    target().touchCancel(touchId_);
}

View* TouchDriver::tap(Point windowPoint)
{
    View* hit = down(windowPoint);
    wait(tapDuration);
    up();
    return hit;
}

View* TouchDriver::tap(const View& view)
{
    Rect visible = view.frameInWindow();
    for (const View* v = view.superview(); v; v = v->superview())
        visible = visible.intersection(v->frameInWindow());
    // When the ancestors clip the view away entirely, the middle of its own frame is tapped
    // instead.
    Point at = visible.isEmpty() ? view.frameInWindow().mid() : visible.mid();
    return tap(at);
}

View* TouchDriver::drag(Point from, Point to, Seconds duration, int steps)
{
    if (steps < 1)
        steps = 1;
    View* hit = down(from);
    for (int i = 1; i <= steps; ++i) {
        // With duration 0.3 and 10 steps, each move waits 0.03 s; move 5 lands halfway and move 10
        // lands exactly at `to`.
        wait(duration / steps);
        double f = static_cast<double>(i) / steps;
        move(from + (to - from) * f);
    }
    up();
    return hit;
}

bool TouchDriver::type(const std::string& text)
{
    auto* input = dynamic_cast<TextInput*>(View::firstResponder());
    if (!input || !input->acceptsText())
        return false;
    // One whole character per key.
    const std::string keys = validText(text);
    for (std::size_t i = 0; i < keys.size();) {
        // A flag's two regional indicators go in one insertText call, and a "\n" reaches a text
        // field as the Return key.
        const std::size_t end = characterEnd(keys, i);
        input->insertText(keys.substr(i, end - i));
        i = end;
    }
    return true;
}

bool TouchDriver::backspace(int count)
{
    auto* input = dynamic_cast<TextInput*>(View::firstResponder());
    if (!input || !input->acceptsText())
        return false;
    for (int i = 0; i < count; ++i)
        input->deleteBackward();
    return true;
}

} // namespace tk
