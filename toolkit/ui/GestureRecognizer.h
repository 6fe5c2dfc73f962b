#pragma once

#include "ui/ActionList.h"
#include "ui/Geometry.h"
#include "ui/Object.h"
#include "ui/Touch.h"

#include <memory>
#include <vector>

namespace tk {

class GestureRecognizer;
class View;
class Window;

// Optional questions a recogniser asks; the defaults are the answers given
// when there is no delegate.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    // Asked at touch-down, before the recogniser sees the touch; NO leaves the
    // touch to the others.
    virtual bool gestureRecognizer(GestureRecognizer& recognizer, const Touch& touch)
    {
        (void)recognizer;
        (void)touch;
        return true;
    }
    // Asked when it is about to begin (continuous) or recognise (discrete); NO makes it fail.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer)
    {
        (void)recognizer;
        return true;
    }
    // May both be recognised at once? Asked of either recogniser's delegate.
    virtual bool shouldRecognizeSimultaneously(GestureRecognizer& recognizer, GestureRecognizer& other)
    {
        (void)recognizer;
        (void)other;
        return false;
    }
};

// Discrete recognisers (tap, swipe) go Possible -> Ended (recognised) or
// Failed. Continuous ones (pan) go Possible -> Began -> Changed ... -> Ended
// or Cancelled. Every state but Possible and Failed sends the actions; after a
// touch sequence ends the recogniser is back at Possible.
enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

// The base of the recognisers. It sits on one view (which owns it) and
// receives the touches that hit that view or any descendant; Window.h gives
// the arbitration between recognisers and controls.
class GestureRecognizer : public Object {
public:
    GestureRecognizer() = default;
    // A recogniser made with a first target and action.
    template <class T, class Method>
    GestureRecognizer(T* target, Method method)
    {
        addTarget(target, method);
    }
    ~GestureRecognizer() override;
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    virtual const char* className() const { return "GestureRecognizer"; }

    GestureState state() const { return state_; }
    View* view() const { return view_; }

    // Disabling a recogniser in the middle of a gesture cancels it.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // On (the default): once recognised, the touches it tracks are cancelled
    // for the hit view, which gets touchCancelled and nothing more of them.
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }

    GestureRecognizerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(WeakRef<GestureRecognizerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Actions, held weakly through their owner (see ActionList).
    using Actions = ActionList<GestureRecognizer>;
    Actions::Handle addTarget(std::weak_ptr<void> owner, Actions::Action action)
    {
        return actions_.add(std::move(owner), std::move(action));
    }
    template <class T, class Method>
        requires std::derived_from<T, Object>
    Actions::Handle addTarget(T* target, Method method)
    {
        return actions_.add(target->lifetime(), bindAction<GestureRecognizer>(target, method));
    }
    void removeTarget(const Object* target) { if (target) actions_.removeOwner(target->lifetime()); }
    void removeAction(Actions::Handle handle) { actions_.remove(handle); }
    std::size_t actionCount() const { return actions_.count(); }

    // The touches it tracks now, and where they are (their centroid) in
    // `view`'s coordinates (nullptr: the window's). After the last touch
    // lifted, the location stays where it was last.
    std::size_t numberOfTouches() const { return touches_.size(); }
    Point locationInView(const View* view) const;

protected:
    // Subclasses read the touches here and move the state with setState().
    virtual void touchBegan(const Touch& touch);
    virtual void touchMoved(const Touch& touch);
    virtual void touchEnded(const Touch& touch);
    virtual void touchCancelled(const Touch& touch);
    // Back to Possible after a touch sequence; subclasses clear their own state.
    virtual void reset();
    // Taps yield to controls (Window.h).
    virtual bool yieldsToControls() const { return false; }
    // Moves the state. Beginning or recognising first asks the view, the
    // delegate and the window's arbitration, and may end in Failed instead.
    void setState(GestureState state);
    // Fails a gesture that waits between touch sequences (a multi-tap whose
    // time ran out) and returns it to Possible.
    void abandon();
    Window* trackingWindow() const { return window_; }
    const std::vector<const Touch*>& touches() const { return touches_; }

private:
    friend class View;
    friend class Window;
    void deliver(const Touch& touch, TouchPhase phase);
    void detachFromView();
    void resetToPossible();
    bool canBegin();
    static bool simultaneous(GestureRecognizer& a, GestureRecognizer& b);

    View* view_ = nullptr;
    Window* window_ = nullptr;
    GestureState state_ = GestureState::Possible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    WeakRef<GestureRecognizerDelegate> delegate_;
    Actions actions_;
    std::vector<const Touch*> touches_;
    Point lastLocation_;
};

} // namespace tk
