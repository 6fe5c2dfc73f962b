#pragma once

#include "ui/Touch.h"
#include "ui/View.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tk {

class GestureRecognizer;
// Made by the controller layer (ui/ViewController.h); the window only holds it.
class ViewController;

// The root of a view tree and the entry point of touches. Its coordinates are
// the window's coordinates (its frame is the screen's bounds by default).
// A window starts hidden, as on the phone: it takes touches once
// makeKeyAndVisible has shown it.
//
// Touch dispatch, for each touch (sendTouch):
//  1. At touch-down the window lays out what needs it, then hit-tests the
//     point once (View::hitTest). A touch that hits nothing is dropped.
//  2. The recognisers of the hit view and of each of its ancestors, deepest
//     first, that are enabled and whose delegate admits the touch
//     (shouldReceiveTouch), track it. The set is fixed at touch-down.
//     Control wins: a tap recogniser that sits on an ancestor of an enabled
//     control on the hit path (the hit view or a view between it and the
//     recogniser's view) does not get the touch, so a button inside a view
//     with a tap recogniser gets the tap; pans and swipes still do.
//  3. Each event goes first to the tracking recognisers (deepest first), then
//     to the hit view (View::touchBegan ...). When a recogniser recognises
//     (tap, swipe) or begins (pan), the others that are still possible fail,
//     unless a delegate allows both (shouldRecognizeSimultaneously); and if it
//     cancels touches in view, the hit view gets touchCancelled and nothing
//     more of that touch. So a control under a recognised pan or swipe never
//     sees touch-up-inside.
//
// The root view controller is the controller layer's business: the window
// keeps the pointer and calls the hooks that layer installs once
// (setControllerHooks). Without hooks it only stores it.
class Window : public View {
public:
    // Frame: the screen's bounds.
    Window();
    explicit Window(const Rect& frame);
    ~Window() override;
    const char* className() const override { return "Window"; }

    // Shows the window (un-hides it) and makes it the key window.
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    bool isVisible() const { return !isHidden(); }
    static Window* keyWindow();
    // Live windows, oldest first.
    static std::vector<Window*> allWindows();

    void setRootViewController(std::shared_ptr<ViewController> controller);
    const std::shared_ptr<ViewController>& rootViewController() const { return rootViewController_; }

    struct ControllerHooks {
        // After the root changed (previous may be null): install its view, send appearance.
        std::function<void(Window&, const std::shared_ptr<ViewController>& previous)> rootViewControllerChanged;
        // After makeKeyAndVisible showed a window that was hidden.
        std::function<void(Window&)> didBecomeVisible;
    };
    static void setControllerHooks(ControllerHooks hooks);

    // --- Touch input, in window coordinates ---
    // `id` tells concurrent touches apart. A Began for an id that is down
    // cancels the old touch first; Moved/Ended/Cancelled for an unknown id are
    // ignored. Returns the view hit at touch-down (null when none).
    View* sendTouch(TouchPhase phase, Point location, int id = 0);
    View* touchDown(Point location, int id = 0) { return sendTouch(TouchPhase::Began, location, id); }
    void touchMove(Point location, int id = 0) { sendTouch(TouchPhase::Moved, location, id); }
    void touchUp(Point location, int id = 0) { sendTouch(TouchPhase::Ended, location, id); }
    void touchCancel(int id = 0);
    // Cancels every touch that is down (the host lost the pointer).
    void cancelAllTouches();
    std::size_t activeTouchCount() const { return touches_.size(); }

    // The first responder is a text input inside this window.
    bool isKeyboardShown() const;

    void describe(ViewDescription& description) const override;

private:
    struct TrackedTouch;
    friend class GestureRecognizer;
    void dispatch(TrackedTouch& tracked, TouchPhase phase);
    void cancelForView(TrackedTouch& tracked);
    // Arbitration between the recognisers that share a touch.
    bool mayRecognize(GestureRecognizer& recognizer);
    void didRecognize(GestureRecognizer& recognizer);

    std::shared_ptr<ViewController> rootViewController_;
    std::map<int, std::unique_ptr<TrackedTouch>> touches_;
};

} // namespace tk
