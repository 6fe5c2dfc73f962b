/*
 * A completed tap flips the switch through setOn and then sends ValueChanged. setOn stores the
 * value and redraws only when it actually changes, and describe adds an "on" flag.
 */
#include "ui/Switch.h"

#include "ui/ViewDescription.h"

namespace tk {

Switch::Switch()
    : Control(Rect(Point{}, defaultSize))
{
}

Switch::Switch(const Rect& frame)
    : Control(frame)
{
}

void Switch::setOn(bool on, bool)
{
    if (on == on_)
        return;
    on_ = on;
    setNeedsDisplay();
}

void Switch::setOnTintColor(std::optional<Color> color)
{
    onTint_ = color;
    setNeedsDisplay();
}

Size Switch::sizeThatFits(Size) const
{
    return defaultSize;
}

void Switch::didTouchUpInside()
{
    setOn(!on_);
    sendActionsForControlEvents(ValueChanged);
}

void Switch::describe(ViewDescription& d) const
{
    Control::describe(d);
    if (on_)
        d.addFlag("on");
}

} // namespace tk
