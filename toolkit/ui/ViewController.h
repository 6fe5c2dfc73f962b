#pragma once

#include "foundation/Clock.h"
#include "ui/Object.h"
#include "ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tk {

class NavigationController;
class Window;

// Where a screen stands in its appearance cycle.
enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

// A screen: it owns one view tree and is told when that tree comes on or goes
// off the window's visible hierarchy. View controllers are made with
// std::make_shared (containers, presenters and the window hold them by
// std::shared_ptr; parent and presenter links are weak).
//
// The view is made on the first call of view(): loadView() (overridable; the
// default makes a plain view with the screen's bounds), then viewDidLoad().
// The base viewDidLoad does nothing, so a screen may run its own viewDidLoad
// again at any time (a retry that rebuilds its views) without upsetting the
// toolkit.
//
// APPEARANCE RULES
//
// 1. A screen hears viewWillAppear/viewDidAppear when it comes on the visible
//    hierarchy, and viewWillDisappear/viewDidDisappear when it goes off it,
//    through one of the toolkit's containers:
//     - the window root: setting the root of a visible window, or making a
//       window visible (makeKeyAndVisible) whose root is already set, sends the
//       root will/did appear (not animated); replacing the root of a visible
//       window sends the old root will/did disappear;
//     - a navigation controller: a push sends the covered top will/did
//       disappear and the new top will/did appear; a pop sends the popped top
//       will/did disappear and the uncovered screen will/did appear; screens
//       further down the stack, already off screen, hear nothing;
//     - a page view controller: a page switch, by a user's swipe or by
//       setViewControllers, sends the old page will/did disappear and the new
//       page will/did appear (a swipe that springs back sends nothing);
//     - full-screen modal presentation: presenting sends the covered screen
//       (the top-most screen on show before) will/did disappear and the
//       presented screen will/did appear; dismissing sends the dismissed
//       screen will/did disappear and the uncovered screen will/did appear.
//       Screens between them in a chain that is dismissed at once hear nothing.
// 2. Order, for every transition: the outgoing screen's will*, the incoming
//    screen's will*, then (at once when not animated; when the animation ends
//    on the run loop's clock when animated) the outgoing screen's did*, the
//    incoming screen's did*. `animated` carries the transition's flag. The
//    one exception is replacing a window's root, which is never animated: the
//    old root's will/did disappear, then the new root's will/did appear.
// 3. A container sends its content appearance only while it is itself on the
//    visible hierarchy (Appearing or Appeared): a push onto a navigation
//    controller that is not on show changes the stack and nothing else; the
//    top then appears when the navigation controller does.
// 4. Forwarding: a screen passes its own appearance on, after its own
//    callback, to the child view controllers registered with it
//    (addChildViewController) whose views are loaded and lie inside its view
//    (so a page view inside the home screen hears what the home screen hears).
//    A navigation controller passes it to its top screen only, a page view
//    controller to the page on show only.
// 5. Plain hosting: a container that adds another screen's view to its own
//    view without registering it as a child forwards nothing by itself. It
//    forwards explicitly with beginAppearanceTransition(isAppearing, animated)
//    and endAppearanceTransition() on the hosted screen, typically from its
//    own viewWillAppear / viewDidAppear / viewWillDisappear /
//    viewDidDisappear. The hosted screen then forwards further by rules 3-4
//    (a navigation controller to its top, that top to its page view, the page
//    view to its page on show).
// 6. The callbacks are driven by an appearance state per screen: a will*
//    that would repeat the current direction (viewWillAppear to a screen that
//    is Appearing or Appeared) is not sent, and a did* is sent only to close a
//    will* that was sent. Overrides of the four callbacks need not call the
//    base: the toolkit keeps its state outside them.
//
// MODAL PRESENTATION (full screen)
//  - The presented view covers the window: it is added to the window above
//    the screen it covers (below alerts and HUDs shown over the window) with
//    the window's bounds as its frame. When the transition ends the covered
//    screen's view leaves the window; dismissing puts it back.
//  - Animated: the presented view slides up from below the window in
//    transitionDuration (0.3 s) on the run loop's clock; a dismiss slides it
//    down. The completion runs when the transition ends: on the next run-loop
//    turn when not animated, never inside the call.
//  - Presenting from a screen that already presents one (or from any screen
//    under a presented one) presents from the top-most presented screen of
//    that window: the new screen goes on top of all. A screen inside a
//    container presents through the window's root (or through the presented
//    screen that contains it). A screen in no window presents over the key
//    window's content; with no key window, or a view controller that is
//    already presented or inside a container, nothing happens (logged).
//  - dismissViewControllerAnimated on a presented screen (or on a screen
//    inside one, such as the root of a presented navigation controller)
//    dismisses it, and any screen presented above it, through its presenter;
//    on a screen that presents one it dismisses the presented one and all
//    above. On a screen that is neither, or that is already gone, it does
//    nothing (the completion is not called).
//  - The model changes at once (presentedViewController and
//    presentingViewController read the new values right after the call); a
//    present or dismiss asked for while another transition runs applies to
//    that new model at once and animates from what is on show.
class ViewController : public Object, public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    virtual const char* className() const { return "ViewController"; }

    // The duration of the toolkit's screen transitions (push, pop, present,
    // dismiss, page switch).
    static constexpr Seconds transitionDuration = 0.3;

    // --- The view ---
    // Loads it on first access.
    const std::shared_ptr<View>& view();
    View* viewIfLoaded() const { return view_.get(); }
    bool isViewLoaded() const { return view_ != nullptr; }
    void loadViewIfNeeded() { (void)view(); }
    // Sets the view without loading (viewDidLoad is not run). Null unloads.
    void setView(std::shared_ptr<View> view);

    // Makes the view (must call setView). The default: a plain view with the
    // screen's bounds.
    virtual void loadView();
    virtual void viewDidLoad() {}

    // --- Appearance (see the rules above) ---
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    // For containers that host screens without registering them (rule 5).
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    AppearanceState appearanceState() const { return appearance_; }

    // A hook; the toolkit does nothing else. Application::sendMemoryWarning
    // delivers it to every screen in the windows.
    virtual void didReceiveMemoryWarning() {}

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    // Recorded only: the toolkit never adjusts insets.
    bool automaticallyAdjustsScrollViewInsets() const { return adjustsInsets_; }
    void setAutomaticallyAdjustsScrollViewInsets(bool adjusts) { adjustsInsets_ = adjusts; }

    // --- Containment ---
    // Registers a child (it leaves any former parent). The child's view is not
    // added: the container places it.
    void addChildViewController(std::shared_ptr<ViewController> child);
    // Leaves the parent; the view stays where it is.
    void removeFromParentViewController();
    ViewController* parentViewController() const { return parent_.get(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    // The nearest navigation controller among the parents; none on a
    // presented screen that is not wrapped in one, and none after a pop.
    NavigationController* navigationController() const;

    // --- Modal presentation (see above) ---
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = nullptr);
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);
    // The screen presented by this one or by its nearest ancestor that presents.
    ViewController* presentedViewController() const;
    // The presenter of this screen or of its nearest presented ancestor.
    ViewController* presentingViewController() const;

    // The window whose content this screen is part of (through its view), or null.
    Window* window() const;

protected:
    // Rule 4: who hears this screen's appearance after it. Containers override.
    virtual std::vector<ViewController*> childViewControllersForAppearance() const;

private:
    friend class ModalPresentation;
    friend class WindowContent;

    void forwardAppearance(const std::function<void(ViewController&)>& action) const;

    std::shared_ptr<View> view_;
    bool loadingView_ = false;
    AppearanceState appearance_ = AppearanceState::Disappeared;
    bool appearanceAnimated_ = false;
    std::string title_;
    bool adjustsInsets_ = true;

    WeakRef<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;

    // Modal chain: the presenter holds what it presents.
    std::shared_ptr<ViewController> presented_;
    WeakRef<ViewController> presenting_;
    // Window content bookkeeping: this screen's view was placed in a window as
    // a root or presented view, and how many transitions still animate it.
    bool placedInWindow_ = false;
    int windowTransitions_ = 0;
};

} // namespace tk
