/*
 * Keeps the enabled, selected and highlighted flags, folds them into a state bitmask, and turns
 * one touch at a time into control events. touchBegan claims a touch by identifier, and the later
 * touch calls ignore any other touch. Each real flag change calls stateDidChange, so subclasses
 * can update for the new state.
 */
#include "ui/Control.h"

#include "ui/Touch.h"
#include "ui/ViewDescription.h"

namespace tk {

Control::Control() = default;

Control::Control(const Rect& frame)
    : Control()
{
    setFrame(frame);
}

void Control::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    // Disabling drops the tracked touch and the highlight, so the later end or cancel of that
    // touch sends no event. stateDidChange still runs only once.
    if (!enabled) {
        tracking_ = false;
        highlighted_ = false;
    }
    stateDidChange();
    setNeedsDisplay();
}

void Control::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    stateDidChange();
    setNeedsDisplay();
}

void Control::setHighlighted(bool highlighted)
{
    if (highlighted == highlighted_)
        return;
    highlighted_ = highlighted;
    stateDidChange();
    setNeedsDisplay();
}

unsigned Control::state() const
{
    // Flags combine, so a highlighted, selected control reports Highlighted|Selected; with no
    // flags set the state is plain Normal.
    unsigned s = Normal;
    if (highlighted_)
        s |= Highlighted;
    if (!enabled_)
        s |= Disabled;
    if (selected_)
        s |= Selected;
    return s;
}

void Control::setContentHorizontalAlignment(HorizontalAlignment a)
{
    hAlign_ = a;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(VerticalAlignment a)
{
    vAlign_ = a;
    setNeedsLayout();
}

void Control::sendActionsForControlEvents(unsigned events)
{
    // Keep the control alive through actions that remove it from the tree.
    auto self = retained();
    actions_.send(*this, events);
}

void Control::touchBegan(const Touch& touch)
{
    // A second touch while one is tracked is ignored, as is any touch on a disabled control.
    if (!enabled_ || tracking_)
        return;
    tracking_ = true;
    touchInside_ = true;
    trackedTouch_ = touch.identifier();
    setHighlighted(true);
    sendActionsForControlEvents(TouchDown);
}

void Control::touchMoved(const Touch& touch)
{
    if (!tracking_ || touch.identifier() != trackedTouch_)
        return;
    // While dragging, the highlight follows whether the touch is inside the control, and the event
    // says which side it is on.
    touchInside_ = pointInside(touch.locationInView(this));
    setHighlighted(touchInside_);
    sendActionsForControlEvents(touchInside_ ? TouchDragInside : TouchDragOutside);
}

void Control::touchEnded(const Touch& touch)
{
    if (!tracking_ || touch.identifier() != trackedTouch_)
        return;
    // Retained here as well because didTouchUpInside runs before the actions are sent.
    auto self = retained();
    tracking_ = false;
    touchInside_ = pointInside(touch.locationInView(this));
    setHighlighted(false);
    // The subclass hook runs first, so its changes are in place when the TouchUpInside actions
    // fire; a release outside sends TouchUpOutside only.
    if (touchInside_ && enabled_) {
        didTouchUpInside();
        sendActionsForControlEvents(TouchUpInside);
    } else {
        sendActionsForControlEvents(TouchUpOutside);
    }
}

void Control::touchCancelled(const Touch& touch)
{
    if (!tracking_ || touch.identifier() != trackedTouch_)
        return;
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(TouchCancel);
}

void Control::describe(ViewDescription& d) const
{
    View::describe(d);
    if (selected_)
        d.addFlag("selected");
    if (!enabled_)
        d.addFlag("disabled");
}

} // namespace tk
