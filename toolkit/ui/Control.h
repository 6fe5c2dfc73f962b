#pragma once

#include "ui/ActionList.h"
#include "ui/View.h"

namespace tk {

// The base of views that send actions when touched: buttons, switches, text
// fields. A control tracks the touches it is hit by itself:
//  - touch-down: highlighted, TouchDown sent;
//  - moves: highlighted while the finger is inside the bounds;
//  - lift inside the bounds: TouchUpInside; outside: TouchUpOutside;
//  - cancellation (a recogniser took the touch): TouchCancel, never TouchUpInside.
// A disabled control is still hit (what lies behind it gets nothing) but
// neither highlights nor sends actions.
class Control : public View {
public:
    enum Event : unsigned {
        TouchDown = 1u << 0,
        TouchDownRepeat = 1u << 1,
        TouchDragInside = 1u << 2,
        TouchDragOutside = 1u << 3,
        TouchUpInside = 1u << 6,
        TouchUpOutside = 1u << 7,
        TouchCancel = 1u << 8,
        ValueChanged = 1u << 12,
        EditingDidBegin = 1u << 16,
        EditingChanged = 1u << 17,
        EditingDidEnd = 1u << 18,
        EditingDidEndOnExit = 1u << 19,
        AllTouchEvents = 0x0FFFu,
        AllEditingEvents = 0xF0000u,
        AllEvents = 0xFFFFFFFFu,
    };
    // A mask of State values; Normal is 0.
    enum State : unsigned { Normal = 0, Highlighted = 1u << 0, Disabled = 1u << 1, Selected = 1u << 2 };
    enum class HorizontalAlignment { Center, Left, Right, Fill };
    enum class VerticalAlignment { Center, Top, Bottom, Fill };

    Control();
    explicit Control(const Rect& frame);
    const char* className() const override { return "Control"; }

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    // The state mask made of the three flags.
    unsigned state() const;
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    HorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(HorizontalAlignment a);
    VerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(VerticalAlignment a);

    // Target–action. The owner is held weakly: its actions stop when it dies.
    using Actions = ActionList<Control>;
    Actions::Handle addTarget(std::weak_ptr<void> owner, Actions::Action action, unsigned events)
    {
        return actions_.add(std::move(owner), std::move(action), events);
    }
    // `void T::m(Sender*)` gets this control as Sender (nullptr when it is
    // none); `void T::m()` gets nothing. T derives from Object.
    template <class T, class Method>
        requires std::derived_from<T, Object>
    Actions::Handle addTarget(T* target, Method method, unsigned events)
    {
        return actions_.add(target->lifetime(), bindAction<Control>(target, method), events);
    }
    // Held strongly, with no owner: must not capture this control.
    Actions::Handle addAction(Actions::Action action, unsigned events) { return actions_.addUnowned(std::move(action), events); }
    void removeTarget(const Object* target, unsigned events = AllEvents)
    {
        if (target)
            actions_.removeOwner(target->lifetime(), events);
    }
    void removeAction(Actions::Handle handle) { actions_.remove(handle); }
    void removeAllTargets() { actions_.clear(); }
    std::size_t actionCount(unsigned events = AllEvents) const { return actions_.count(events); }
    // Sends the actions registered for any of `events`, with this control as sender.
    void sendActionsForControlEvents(unsigned events);

    void touchBegan(const Touch& touch) override;
    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;
    void touchCancelled(const Touch& touch) override;

    void describe(ViewDescription& description) const override;

protected:
    // Hooks for subclasses, around the standard tracking.
    virtual void stateDidChange() {}
    // After TouchUpInside has been decided; a switch flips here.
    virtual void didTouchUpInside() {}

private:
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
    int trackedTouch_ = -1;
    HorizontalAlignment hAlign_ = HorizontalAlignment::Center;
    VerticalAlignment vAlign_ = VerticalAlignment::Center;
    Actions actions_;
};

} // namespace tk
