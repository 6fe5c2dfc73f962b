/*
 * Manages a view controller's root view, its appearance state and its child controllers. view()
 * loads the root lazily through loadView then viewDidLoad, and setView links the view back to its
 * controller. Appearance runs as begin/end pairs moving the state through Appearing to Appeared or
 * Disappearing to Disappeared, each forwarded after the controller's own hook to children whose
 * views lie inside its root view. Presentation is handed to WindowContent, and the presented and
 * presenting lookups climb the parent chain.
 */
#include "ui/ViewController.h"

#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/WindowContent.h"

#include <algorithm>
#include <mutex>

namespace tk {

ViewController::ViewController()
{
    // The window learns about roots through hooks that this layer installs;
    // every root is a view controller, so the first one made installs them.
    static std::once_flag once;
    std::call_once(once, [] { WindowContent::install(); });
}

ViewController::~ViewController()
{
    // Children may outlive this controller through other owners, so their parent links are
    // cleared.
    for (auto& child : children_)
        child->parent_ = nullptr;
    // Cleared only while the view still points here; another controller may have taken the view.
    if (view_ && view_->controller() == this)
        view_->setController(nullptr);
}

const std::shared_ptr<View>& ViewController::view()
{
    // loadingView_ stops recursion: a loadView that calls view() gets the still-null view instead
    // of loading again.
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        loadView();
        // A loadView override that sets no view gets a plain View the size of the screen.
        if (!view_)
            setView(std::make_shared<View>(Screen::bounds()));
        loadingView_ = false;
        // Runs after the guard is cleared, so viewDidLoad can call view() freely.
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view)
{
    // Setting the same view again does nothing, so its controller link is left as it is.
    if (view_ == view)
        return;
    if (view_ && view_->controller() == this)
        view_->setController(nullptr);
    view_ = std::move(view);
    if (view_)
        view_->setController(WeakRef<Object>(this));
}

void ViewController::loadView()
{
    setView(std::make_shared<View>(Screen::bounds()));
}

void ViewController::beginAppearanceTransition(bool isAppearing, bool animated)
{
    // Keeps this controller alive while callbacks run in case they drop its last other owner;
    // empty when it is not shared.
    auto keep = weak_from_this().lock();
    if (isAppearing) {
        // A repeated begin in the same direction is ignored; an opposite begin while the other is
        // pending switches direction.
        if (appearance_ == AppearanceState::Appearing || appearance_ == AppearanceState::Appeared)
            return;
        // The view is loaded before viewWillAppear, so the hook can use it.
        loadViewIfNeeded();
        appearance_ = AppearanceState::Appearing;
        // Stored so endAppearanceTransition passes the same flag to the did hooks.
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == AppearanceState::Disappearing || appearance_ == AppearanceState::Disappeared)
            return;
        appearance_ = AppearanceState::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    forwardAppearance([&](ViewController& child) { child.beginAppearanceTransition(isAppearing, animated); });
}

void ViewController::endAppearanceTransition()
{
    auto keep = weak_from_this().lock();
    if (appearance_ == AppearanceState::Appearing) {
        appearance_ = AppearanceState::Appeared;
        viewDidAppear(appearanceAnimated_);
    } else if (appearance_ == AppearanceState::Disappearing) {
        appearance_ = AppearanceState::Disappeared;
        viewDidDisappear(appearanceAnimated_);
    } else {
        // An end with no pending begin does nothing, and children get no call either.
        return;
    }
    forwardAppearance([](ViewController& child) { child.endAppearanceTransition(); });
}

std::vector<ViewController*> ViewController::childViewControllersForAppearance() const
{
    std::vector<ViewController*> result;
    if (!view_)
        return result;
    for (const auto& child : children_)
        if (child->view_ && child->view_->isDescendantOf(view_.get()))
            result.push_back(child.get());
    return result;
}

void ViewController::forwardAppearance(const std::function<void(ViewController&)>& action) const
{
    // Callbacks may change the children; keep each one alive while it runs.
    std::vector<std::shared_ptr<ViewController>> targets;
    for (ViewController* child : childViewControllersForAppearance()) {
        // Owning pointers are taken for all children first, then they are called; a child no
        // shared_ptr owns is called at once through its raw pointer.
        if (auto held = child->weak_from_this().lock())
            targets.push_back(std::move(held));
        else
            action(*child);
    }
    for (auto& child : targets)
        action(*child);
}

void ViewController::addChildViewController(std::shared_ptr<ViewController> child)
{
    // Refuses null, itself, and a child that is already here.
    if (!child || child.get() == this || child->parent_.is(this))
        return;
    // Walks up from this controller; finding the child there would make a cycle.
    for (ViewController* p = this; p; p = p->parent_.get())
        if (p == child.get())
            return; // an ancestor cannot become a child
    // Leaves any previous parent first.
    child->removeFromParentViewController();
    child->parent_ = WeakRef<ViewController>(this);
    children_.push_back(std::move(child));
}

void ViewController::removeFromParentViewController()
{
    ViewController* parent = parent_.get();
    // The link is cleared first; a controller with no parent simply returns.
    parent_ = nullptr;
    if (!parent)
        return;
    auto& list = parent->children_;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == this; });
    if (it != list.end()) {
        auto keep = *it; // this object may be owned only by the parent's list
        list.erase(it);
    }
}

NavigationController* ViewController::navigationController() const
{
    // Starts at the parent, so a navigation controller is never its own navigationController.
    for (ViewController* p = parent_.get(); p; p = p->parent_.get())
        if (auto* nav = dynamic_cast<NavigationController*>(p))
            return nav;
    return nullptr;
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion)
{
    WindowContent::present(*this, std::move(controller), animated, std::move(completion));
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    WindowContent::dismiss(*this, animated, std::move(completion));
}

ViewController* ViewController::presentedViewController() const
{
    // The first controller up the chain, itself included, that presents something answers, so a
    // child reports what its container presents.
    for (const ViewController* p = this; p; p = p->parent_.get())
        if (p->presented_)
            return p->presented_.get();
    return nullptr;
}

ViewController* ViewController::presentingViewController() const
{
    for (const ViewController* p = this; p; p = p->parent_.get())
        if (auto* presenter = p->presenting_.get())
            return presenter;
    return nullptr;
}

Window* ViewController::window() const
{
    // Null while the view is not loaded; this does not load it.
    return view_ ? view_->window() : nullptr;
}

} // namespace tk
