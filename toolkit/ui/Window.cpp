/*
 * Keeps the process-wide window list and key window, and passes root-controller and visibility
 * changes to the installed hooks. sendTouch hit-tests at Began and fixes the touch's recognisers
 * in a TrackedTouch stored under its id. dispatch then hands each phase to those recognisers, then
 * to the hit view. At Ended or Cancelled the entry is removed, and a recogniser left with no touch
 * is detached and reset. GestureRecognizer, a friend, calls mayRecognize and didRecognize to
 * arbitrate between recognisers that share a touch.
 */
#include "ui/Window.h"

#include "foundation/RunLoop.h"
#include "ui/Control.h"
#include "ui/GestureRecognizer.h"
#include "ui/Screen.h"
#include "ui/TextInput.h"
#include "ui/ViewDescription.h"

#include <algorithm>

namespace tk {

// Owned by touches_. Recognisers keep raw pointers to `touch`, so those pointers must be erased
// before the entry is freed.
struct Window::TrackedTouch {
    Touch touch;
    // Deepest first; fixed at touch-down.
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    // Set once the hit view has had touchCancelled; from then on it gets nothing more of this
    // touch.
    bool cancelledForView = false;
};

namespace {

// These are never destroyed: windows owned by other statics (the application,
// its delegate) die during static destruction at exit and still erase
// themselves from the list then, in an order no translation unit controls.
std::vector<Window*>& windows()
{
    static auto* list = new std::vector<Window*>;
    return *list;
}

WeakRef<Window>& keyWindowRef()
{
    static auto* key = new WeakRef<Window>;
    return *key;
}

Window::ControllerHooks& hooks()
{
    static auto* h = new Window::ControllerHooks;
    return *h;
}

} // namespace

Window::Window()
    : Window(Screen::bounds())
{
}

Window::Window(const Rect& frame)
    : View(frame)
{
    // Hidden until makeKeyAndVisible, so it takes no touches before then.
    setHidden(true);
    windows().push_back(this);
}

Window::~Window()
{
    // The touches still down die with touches_. Each recogniser drops its pointer to them, and
    // loses its window only if that window is this one.
    std::erase(windows(), this);
    for (auto& [id, tracked] : touches_) {
        for (auto& r : tracked->recognizers) {
            std::erase(r->touches_, &tracked->touch);
            if (r->window_ == this)
                r->window_ = nullptr;
        }
    }
}

void Window::makeKeyAndVisible()
{
    // The hook runs only on the hidden-to-visible change; a second call just makes the window key
    // again.
    bool wasHidden = isHidden();
    setHidden(false);
    keyWindowRef() = WeakRef<Window>(this);
    if (wasHidden && hooks().didBecomeVisible)
        hooks().didBecomeVisible(*this);
}

bool Window::isKeyWindow() const
{
    return keyWindowRef().get() == this;
}

Window* Window::keyWindow()
{
    return keyWindowRef().get();
}

std::vector<Window*> Window::allWindows()
{
    // A copy, so windows made or destroyed while a caller walks the result do not disturb it.
    return windows();
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    if (controller == rootViewController_)
        return;
    // The old controller stays alive until the hook has seen it.
    auto previous = std::move(rootViewController_);
    rootViewController_ = std::move(controller);
    if (hooks().rootViewControllerChanged)
        hooks().rootViewControllerChanged(*this, previous);
}

void Window::setControllerHooks(ControllerHooks h)
{
    hooks() = std::move(h);
}

bool Window::isKeyboardShown() const
{
    View* responder = View::firstResponder();
    return responder && dynamic_cast<TextInput*>(responder) && responder->window() == this;
}

void Window::describe(ViewDescription& d) const
{
    View::describe(d);
    if (isKeyWindow())
        d.addFlag("key");
}

// --- Touches ---

View* Window::sendTouch(TouchPhase phase, Point location, int id)
{
    if (phase == TouchPhase::Began) {
        // The old touch goes through the whole Cancelled path before the new one starts.
        if (touches_.count(id))
            touchCancel(id);
        // Layout first, so the hit test sees current frames. A miss leaves no entry, so later
        // phases for this id are ignored.
        layoutIfNeeded();
        View* hit = hitTest(convertPointFrom(location, nullptr));
        if (!hit)
            return nullptr;
        auto tracked = std::make_unique<TrackedTouch>();
        Touch& t = tracked->touch;
        t.id_ = id;
        t.phase_ = TouchPhase::Began;
        t.timestamp_ = RunLoop::main().now();
        t.view_ = hit->retained();
        t.window_ = this;
        t.location_ = t.previous_ = t.start_ = location;

        // Becomes true after an enabled Control on the path. The control's own recognisers are
        // still taken, since the flag is set after them. With a button in a view that has a tap
        // recogniser, the button sets the flag, so the parent's tap (yieldsToControls) is skipped
        // while a pan is kept.
        bool passedControl = false;
        for (View* v = hit; v; v = v->superview()) {
            for (const auto& r : v->gestureRecognizers()) {
                if (!r->isEnabled())
                    continue;
                if (passedControl && r->yieldsToControls())
                    continue;
                if (auto* delegate = r->delegate(); delegate && !delegate->gestureRecognizer(*r, t))
                    continue;
                tracked->recognizers.push_back(r);
            }
            if (auto* control = dynamic_cast<Control*>(v); control && control->isEnabled())
                passedControl = true;
        }
        // The unique_ptr keeps the entry's address stable once it is moved into the map.
        TrackedTouch& ref = *tracked;
        touches_[id] = std::move(tracked);
        dispatch(ref, TouchPhase::Began);
        return hit;
    }

    auto it = touches_.find(id);
    if (it == touches_.end())
        return nullptr;
    TrackedTouch& tracked = *it->second;
    Touch& t = tracked.touch;
    t.previous_ = t.location_;
    // A Cancelled phase keeps the last location, so previous and location become equal.
    if (phase != TouchPhase::Cancelled)
        t.location_ = location;
    t.timestamp_ = RunLoop::main().now();
    t.phase_ = phase;
    View* hit = t.view();
    dispatch(tracked, phase);
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        // Taken out of the map first; recognisers that end up with no touch detach from the window
        // and reset unless already Possible.
        auto done = std::move(touches_[id]);
        touches_.erase(id);
        for (auto& r : done->recognizers) {
            std::erase(r->touches_, &done->touch);
            if (r->touches_.empty()) {
                r->window_ = nullptr;
                if (r->state_ != GestureState::Possible)
                    r->resetToPossible();
            }
        }
    }
    return hit;
}

void Window::touchCancel(int id)
{
    auto it = touches_.find(id);
    if (it == touches_.end())
        return;
    // Cancelling reuses sendTouch with the touch's last location.
    sendTouch(TouchPhase::Cancelled, it->second->touch.locationInWindow(), id);
}

void Window::cancelAllTouches()
{
    // The ids are collected first because touchCancel erases from touches_ while it runs.
    std::vector<int> ids;
    for (auto& [id, tracked] : touches_)
        ids.push_back(id);
    for (int id : ids)
        touchCancel(id);
}

void Window::dispatch(TrackedTouch& tracked, TouchPhase phase)
{
    Touch& t = tracked.touch;
    // Iterates over a copy, whose shared pointers keep every recogniser alive while deliver runs.
    auto recognizers = tracked.recognizers;
    for (auto& r : recognizers) {
        if (phase == TouchPhase::Began) {
            // On Began each recogniser attaches to this window and records the touch.
            r->window_ = this;
            r->touches_.push_back(&t);
        }
        r->deliver(t, phase);
    }
    if (tracked.cancelledForView)
        return;
    auto view = t.view_;
    if (!view)
        return;
    switch (phase) {
    case TouchPhase::Began: view->touchBegan(t); break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary: view->touchMoved(t); break;
    case TouchPhase::Ended: view->touchEnded(t); break;
    case TouchPhase::Cancelled: view->touchCancelled(t); break;
    }
    // After a Cancelled delivery the view is marked, so cancelForView does not cancel it twice.
    if (phase == TouchPhase::Cancelled)
        tracked.cancelledForView = true;
}

void Window::cancelForView(TrackedTouch& tracked)
{
    if (tracked.cancelledForView)
        return;
    tracked.cancelledForView = true;
    if (auto view = tracked.touch.view_) {
        // The view gets a Cancelled copy; the tracked touch keeps its real phase for the
        // recognisers.
        Touch cancelled = tracked.touch;
        cancelled.phase_ = TouchPhase::Cancelled;
        view->touchCancelled(cancelled);
    }
}

// Refuses when any other recogniser sharing a touch with this one is Began or Changed and not
// simultaneous with it. Possible, failed or ended ones do not block.
bool Window::mayRecognize(GestureRecognizer& recognizer)
{
    for (auto& [id, tracked] : touches_) {
        auto& list = tracked->recognizers;
        if (std::find_if(list.begin(), list.end(), [&](const auto& r) { return r.get() == &recognizer; }) == list.end())
            continue;
        for (auto& other : list) {
            if (other.get() == &recognizer)
                continue;
            GestureState s = other->state();
            bool active = s == GestureState::Began || s == GestureState::Changed;
            if (active && !GestureRecognizer::simultaneous(recognizer, *other))
                return false;
        }
    }
    return true;
}

// Every other still-Possible recogniser on a shared touch fails unless simultaneous. If the winner
// cancels touches in view, each shared touch's hit view is cancelled, once per touch.
void Window::didRecognize(GestureRecognizer& recognizer)
{
    for (auto& [id, tracked] : touches_) {
        auto& list = tracked->recognizers;
        if (std::find_if(list.begin(), list.end(), [&](const auto& r) { return r.get() == &recognizer; }) == list.end())
            continue;
        for (auto& other : list) {
            if (other.get() == &recognizer || other->state() != GestureState::Possible)
                continue;
            if (!GestureRecognizer::simultaneous(recognizer, *other))
                other->state_ = GestureState::Failed;
        }
        if (recognizer.cancelsTouchesInView())
            cancelForView(*tracked);
    }
}

} // namespace tk
