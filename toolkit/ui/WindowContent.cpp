/*
 * Keeps a window's subviews in step with its screens: the root view controller plus the chain
 * linked through presented_ and presenting_. install registers rootChanged and becameVisible as
 * the window's controller hooks. present and dismiss edit the chain, run appearance transitions
 * and an optional slide, and then end in sync. sync removes every content view except the top
 * screen's and those whose windowTransitions_ count is above zero. placedInWindow_ marks views
 * this code put in a window, which lets isContent tell screen views from other subviews such as
 * overlays.
 */
#include "ui/WindowContent.h"

#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "ui/Animation.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace tk {

namespace {

// True while the controller is appearing or has appeared; present and dismiss send appearance
// transitions only when this holds, so a chain that is not on show changes quietly.
bool onShow(const ViewController& controller)
{
    auto state = controller.appearanceState();
    return state == AppearanceState::Appearing || state == AppearanceState::Appeared;
}

// Scans every window; true when the controller is some window's root, which present refuses and
// presentationBase accepts as a base.
bool isWindowRoot(const ViewController* controller)
{
    for (Window* w : Window::allWindows())
        if (w->rootViewController().get() == controller)
            return true;
    return false;
}

// Shared by the present and dismiss slides, so both use the controller's transition duration and
// an ease-in-out curve.
Animation::Options transitionOptions()
{
    Animation::Options options;
    options.duration = ViewController::transitionDuration;
    options.curve = AnimationCurve::EaseInOut;
    return options;
}

// Posted rather than called inline, so the completion of a non-animated change runs after the
// caller returns; an empty function posts nothing.
void postCompletion(std::function<void()> completion)
{
    if (completion)
        RunLoop::main().post(std::move(completion));
}

} // namespace

void WindowContent::install()
{
    Window::ControllerHooks hooks;
    // Captureless forwarders to the private statics, so the window holds no state of this class.
    hooks.rootViewControllerChanged = [](Window& window, const std::shared_ptr<ViewController>& previous) {
        rootChanged(window, previous);
    };
    hooks.didBecomeVisible = [](Window& window) { becameVisible(window); };
    Window::setControllerHooks(std::move(hooks));
}

// Follows presented_ until it is empty, so the result is bottom first and back() is the top
// screen; a null root gives an empty vector, which sync checks before calling back().
std::vector<ViewController*> WindowContent::chain(ViewController* root)
{
    std::vector<ViewController*> result;
    for (ViewController* p = root; p; p = p->presented_.get())
        result.push_back(p);
    return result;
}

// Climbs presenting_ to the chain's root and returns the window that has it as root; null when no
// window has that root.
Window* WindowContent::windowOfChain(ViewController& controller)
{
    ViewController* root = &controller;
    while (ViewController* p = root->presenting_.get())
        root = p;
    for (Window* w : Window::allWindows())
        if (w->rootViewController().get() == root)
            return w;
    return nullptr;
}

// A view counts as a screen only if its controller is a ViewController marked placedInWindow_ and
// the view is that controller's own view_, not another view that points at the same controller.
bool WindowContent::isContent(const View& view)
{
    auto* controller = dynamic_cast<ViewController*>(view.controller());
    return controller && controller->placedInWindow_ && controller->view_.get() == &view;
}

// Frames the view to the window bounds and inserts it if it is not yet a direct subview. It goes
// below `below` when that is a window subview, otherwise just above the highest content view.
// Example: with subviews [root, HUD, screen2, alert], the last content view is screen2 at index 2,
// so index becomes 3 and the new screen lands between screen2 and the alert.
void WindowContent::place(Window& window, ViewController& controller, const View* below)
{
    const auto& view = controller.view();
    // Outside animation, so the frame is set at once even when place runs inside an animation
    // block.
    Animation::performWithoutAnimation([&] { view->setFrame(window.bounds()); });
    if (view->superview() != &window) {
        if (below && below->superview() == &window) {
            window.insertSubviewBelow(view, below);
        } else {
            // Above the other screens, below whatever lies over them (alerts, HUDs).
            std::size_t index = 0;
            const auto& subviews = window.subviews();
            for (std::size_t i = 0; i < subviews.size(); ++i)
                if (isContent(*subviews[i]))
                    index = i + 1;
            window.insertSubview(view, index);
        }
    }
    controller.placedInWindow_ = true;
}

// Leaves in the window the top screen's view and the views that a running
// transition still moves; every other screen's view leaves it.
void WindowContent::sync(Window& window)
{
    // Built from the current root, so once dismiss has unlinked the chain, top is the presenter.
    auto screens = chain(window.rootViewController().get());
    ViewController* top = screens.empty() ? nullptr : screens.back();
    // A copy, because removeFromSuperview changes the window's subview list during the loop.
    auto subviews = window.subviews();
    for (const auto& view : subviews) {
        if (!isContent(*view))
            continue;
        auto* controller = static_cast<ViewController*>(view->controller());
        // windowTransitions_ counts the running slides a controller takes part in; such a view
        // stays until the slide's completion calls sync again.
        if (controller == top || controller->windowTransitions_ > 0)
            continue;
        controller->placedInWindow_ = false;
        view->removeFromSuperview();
    }
    // When the top screen's view is absent or in another superview, place inserts it above the
    // other content.
    if (top && !(top->view_ && top->view_->superview() == &window))
        place(window, *top, nullptr);
}

// The old chain's top is sent an immediate disappear transition around the removal of each of that
// chain's views still in this window. The new root's view is then loaded, framed and put at index
// 0, under every other subview. Only the new chain's top screen gets an appear transition, and
// only when the window is visible.
void WindowContent::rootChanged(Window& window, const std::shared_ptr<ViewController>& previous)
{
    auto root = window.rootViewController();
    if (previous == root)
        return;
    if (previous) {
        auto screens = chain(previous.get());
        // Holds a strong reference to the old top for the rest of the block, so it outlives the
        // removals even if they drop its other owners.
        auto keep = screens.back()->weak_from_this().lock();
        screens.back()->beginAppearanceTransition(false, false);
        for (ViewController* c : screens) {
            if (c->view_ && c->view_->superview() == &window) {
                c->placedInWindow_ = false;
                c->view_->removeFromSuperview();
            }
        }
        screens.back()->endAppearanceTransition();
    }
    if (!root)
        return;
    root->loadViewIfNeeded();
    Animation::performWithoutAnimation([&] { root->view_->setFrame(window.bounds()); });
    window.insertSubview(root->view_, 0);
    root->placedInWindow_ = true;
    if (window.isVisible()) {
        ViewController* top = chain(root.get()).back();
        top->beginAppearanceTransition(true, false);
        top->endAppearanceTransition();
    }
}

// Puts the root's view back at the bottom if it is not a subview of this window, then sends the
// chain's top screen an immediate appear transition.
void WindowContent::becameVisible(Window& window)
{
    auto root = window.rootViewController();
    if (!root)
        return;
    if (!(root->view_ && root->view_->superview() == &window)) {
        root->loadViewIfNeeded();
        Animation::performWithoutAnimation([&] { root->view_->setFrame(window.bounds()); });
        window.insertSubview(root->view_, 0);
        root->placedInWindow_ = true;
    }
    ViewController* top = chain(root.get()).back();
    top->beginAppearanceTransition(true, false);
    top->endAppearanceTransition();
}

// Climbs parent_ to the outermost container, which is the base if it is presented or is a window
// root. Otherwise the base is the first screen, scanning each window's chain from its top, whose
// view contains that container's view. Failing that, it is the key window's root; the result is
// null when there is none.
ViewController* WindowContent::presentationBase(ViewController& from)
{
    ViewController* top = &from;
    while (ViewController* p = top->parent_.get())
        top = p;
    if (top->presenting_ || isWindowRoot(top))
        return top;
    // A screen hosted inside another one's view (without containment):
    // the window screen whose view holds it, top-most first.
    if (top->view_) {
        for (Window* w : Window::allWindows()) {
            auto screens = chain(w->rootViewController().get());
            for (auto it = screens.rbegin(); it != screens.rend(); ++it)
                if ((*it)->view_ && top->view_->isDescendantOf((*it)->view_.get()))
                    return *it;
        }
    }
    // Last resort: a controller without a view, or one outside every chain, presents over the key
    // window's root.
    if (Window* key = Window::keyWindow(); key && key->rootViewController())
        return key->rootViewController().get();
    return nullptr;
}

// Rejects a null controller, a controller equal to `from`, and one that is already presented,
// contained, placed or a window root, logging the last cases. The new screen is linked over the
// top of the base's chain, not directly over `from`.
void WindowContent::present(ViewController& from, std::shared_ptr<ViewController> controller, bool animated,
                            std::function<void()> completion)
{
    if (!controller)
        return;
    if (controller.get() == &from || controller->presenting_ || controller->parent_ || controller->placedInWindow_ ||
        isWindowRoot(controller.get())) {
        log(std::string("present: ") + controller->className() + " is already on show or inside a container");
        return;
    }
    ViewController* base = presentationBase(from);
    Window* window = base ? windowOfChain(*base) : nullptr;
    if (!window) {
        log(std::string("present: ") + from.className() + " is in no window; nothing to present over");
        return;
    }
    // Example: the base is a root whose chain is [root, A]; the presenter is A, so the new screen
    // is linked after A.
    ViewController* presenter = chain(base).back();

    presenter->presented_ = controller;
    controller->presenting_ = WeakRef<ViewController>(presenter);
    // Read before place; when the presenter is not on show, neither side gets appearance
    // transitions.
    bool shown = onShow(*presenter);
    controller->loadViewIfNeeded();
    place(*window, *controller, nullptr);
    if (shown) {
        presenter->beginAppearanceTransition(false, animated);
        controller->beginAppearanceTransition(true, animated);
    }

    WeakRef<ViewController> presenterRef(presenter);
    WeakRef<Window> windowRef(window);
    if (!animated) {
        if (shown) {
            presenter->endAppearanceTransition();
            controller->endAppearanceTransition();
        }
        // With no transition count holding it, the presenter's view leaves the window now that the
        // new screen covers it.
        sync(*window);
        postCompletion(std::move(completion));
        return;
    }
    // The counts keep both views through every sync until the completion decrements them and
    // syncs, which removes the presenter's view unless another slide still holds it.
    ++presenter->windowTransitions_;
    ++controller->windowTransitions_;
    View& view = *controller->view_;
    Rect b = window->bounds();
    // Starts one window-height below the middle so the view slides up. Example: bounds 400×800 at
    // the origin start the centre at (200, 1200) and end it at (200, 400).
    Animation::performWithoutAnimation([&] { view.setCenter({b.midX(), b.midY() + b.height()}); });
    Animation::animate(
        transitionOptions(), [&] { view.setCenter(b.mid()); },
        [controller, presenterRef, windowRef, shown, completion = std::move(completion)](bool) {
            ViewController* p = presenterRef.get();
            if (p)
                --p->windowTransitions_;
            --controller->windowTransitions_;
            if (shown) {
                if (p)
                    p->endAppearanceTransition();
                controller->endAppearanceTransition();
            }
            if (Window* w = windowRef.get())
                sync(*w);
            if (completion)
                completion();
        });
}

// Walks from `from` up through parent_ to the first controller that presents a screen (target is
// that screen) or is itself presented (target is itself). Target's presenter then loses the whole
// chain above it, which is unlinked at once, and the last screen of that chain is the one that
// slides away.
void WindowContent::dismiss(ViewController& from, bool animated, std::function<void()> completion)
{
    ViewController* target = nullptr;
    for (ViewController* p = &from; p && !target; p = p->parent_.get()) {
        if (p->presented_)
            target = p->presented_.get();
        else if (p->presenting_)
            target = p;
    }
    ViewController* presenter = target ? target->presenting_.get() : nullptr;
    if (!presenter)
        return;
    Window* window = windowOfChain(*presenter);

    // Strong references keep the dismissed screens alive through the transitions after their links
    // are cleared.
    std::vector<std::shared_ptr<ViewController>> gone;
    for (auto c = presenter->presented_; c; c = c->presented_)
        gone.push_back(c);
    presenter->presented_.reset();
    for (auto& c : gone) {
        c->presenting_ = nullptr;
        c->presented_.reset();
    }
    // Only the top dismissed screen gets a disappear transition; the screens between it and the
    // presenter get none.
    auto top = gone.back();
    bool shown = onShow(*top);
    View* topView = top->view_.get();
    bool topInWindow = window && topView && topView->superview() == window;
    // The presenter goes back in just below the top view when that view is in the window, so the
    // slide uncovers it; otherwise it goes above the other content.
    if (window)
        place(*window, *presenter, topInWindow ? topView : nullptr);
    if (shown) {
        top->beginAppearanceTransition(false, animated);
        presenter->beginAppearanceTransition(true, animated);
    }

    // Without a top view in the window there is nothing to slide, so an animated dismiss also ends
    // at once.
    if (!animated || !topInWindow) {
        if (shown) {
            top->endAppearanceTransition();
            presenter->endAppearanceTransition();
        }
        if (window)
            sync(*window);
        postCompletion(std::move(completion));
        return;
    }
    ++top->windowTransitions_;
    ++presenter->windowTransitions_;
    WeakRef<ViewController> presenterRef(presenter);
    WeakRef<Window> windowRef(window);
    // window is non-null here, since topInWindow requires it.
    Rect b = window->bounds();
    // Moves the top view's centre one window-height below the bounds' middle, off the bottom edge;
    // the sync in the completion removes it.
    Animation::animate(
        transitionOptions(), [&] { topView->setCenter({b.midX(), b.midY() + b.height()}); },
        [gone = std::move(gone), top, presenterRef, windowRef, shown, completion = std::move(completion)](bool) {
            ViewController* p = presenterRef.get();
            if (p)
                --p->windowTransitions_;
            --top->windowTransitions_;
            if (shown) {
                top->endAppearanceTransition();
                if (p)
                    p->endAppearanceTransition();
            }
            if (Window* w = windowRef.get())
                sync(*w);
            if (completion)
                completion();
        });
}

} // namespace tk
