/*
 * Runs a one-page pager whose state lives in three members: current_ (the model), drag_ (a pan in
 * progress) and running_ (a transition animating). A pan passes admitDrag, handlePan and dragTo,
 * and release then turns the Drag into a Running. setViewControllers builds a Running directly.
 * run animates a Running, and complete closes it once, ends appearance and posts the delegate and
 * completion calls. settle is the one place that brings child controllers and root subviews into
 * line with whatever current_, drag_ and running_ still reference, so each state change is
 * followed by a call to it.
 */
#include "ui/PageViewController.h"

#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "ui/Animation.h"
#include "ui/DirectionalPanGestureRecognizer.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace tk {

namespace {

// Pages get begin/endAppearanceTransition only while this controller is itself appearing or
// appeared.
bool onShow(const ViewController& controller)
{
    auto state = controller.appearanceState();
    return state == AppearanceState::Appearing || state == AppearanceState::Appeared;
}

} // namespace

// A drag in progress: the page on show when it began and the neighbours the
// data source gave (asked once per side).
struct PageViewController::Drag {
    std::shared_ptr<ViewController> from;
    // nullopt means the data source has not been asked for that side. An engaged null means it
    // answered none, or its answer was rejected, so it is not asked again in this drag.
    std::optional<std::shared_ptr<ViewController>> before;
    std::optional<std::shared_ptr<ViewController>> after;
    int side = 0; // +1: towards the page after (finger moving left), -1: before
    // Set once either side yields a page. release copies it into Running::notify, which gates the
    // delegate call.
    bool offered = false;
};

// A page transition that is animating (or about to be completed).
struct PageViewController::Running {
    std::shared_ptr<ViewController> from;
    std::shared_ptr<ViewController> to;
    bool appearance = false; // will* was sent; did* closes it
    bool swipe = false;      // the user's swipe: the delegate may be told
    bool notify = false;     // the swipe offered a neighbour page
    bool completed = false;
    Completion completion;
    // Guards complete: a Running cut short by finishRunning is completed again when its animation
    // ends, and that second call does nothing.
    bool done = false;
};

PageViewController::PageViewController()
    : pan_(std::make_shared<DirectionalPanGestureRecognizer>())
{
    WeakRef<PageViewController> self(this);
    // The self reference is weak, so the recognizer never calls into a dead controller. A finger
    // moving left gives negative x and means side +1 (the page after). For example, movement (-12,
    // 4) is horizontal enough and asks admitDrag(1).
    pan_->setAdmits([self](Point movement, const Touch&) {
        PageViewController* p = self.get();
        return p && std::fabs(movement.x) > std::fabs(movement.y) && p->admitDrag(movement.x < 0 ? 1 : -1);
    });
    pan_->addTarget(this, &PageViewController::handlePan);
}

PageViewController::~PageViewController() = default;

PanGestureRecognizer* PageViewController::panGestureRecognizer()
{
    return pan_.get();
}

void PageViewController::loadView()
{
    auto root = std::make_shared<View>(Screen::bounds());
    // Neighbours sit one width off either side, and clipping keeps them out of sight.
    root->setClipsToBounds(true);
    root->addGestureRecognizer(pan_);
    WeakRef<PageViewController> self(this);
    root->setDidLayoutSubviewsHandler([self](View&) {
        if (PageViewController* p = self.get())
            p->layoutPages();
    });
    setView(root);
    settle();
}

void PageViewController::layoutPages()
{
    View* root = viewIfLoaded();
    // Skipped while a drag or transition moves pages, so a layout pass does not snap a moving page
    // back to the middle.
    if (!root || drag_ || running_ || !page())
        return;
    if (View* v = page()->viewIfLoaded())
        Animation::performWithoutAnimation([&] { v->setFrame(root->bounds()); });
}

std::vector<ViewController*> PageViewController::childViewControllersForAppearance() const
{
    if (page() && page()->isViewLoaded())
        return {page()};
    return {};
}

void PageViewController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                            PageViewControllerNavigationDirection direction, bool animated,
                                            Completion completion)
{
    std::shared_ptr<ViewController> to = controllers.empty() ? nullptr : controllers.front();
    // Rejects an empty list, this controller itself, a presented controller, or a child of another
    // container; the model is left unchanged.
    if (!to || to.get() == this || to->presentingViewController() ||
        (to->parentViewController() && to->parentViewController() != this)) {
        log("setViewControllers: no page, or a page that lives in another container");
        return;
    }
    // Any drag is dropped and any running transition is completed (finished NO, callbacks
    // deferred) before the model changes.
    abandonDrag();
    finishRunning();

    std::shared_ptr<ViewController> from = current_.empty() ? nullptr : current_.front();
    current_ = {to};
    addChildViewController(to);

    auto running = std::make_shared<Running>();
    running->from = from;
    running->to = to;
    running->completion = std::move(completion);
    // A repeat of the same page, or no view yet: the transition ends at once, and its callbacks
    // wait for the next run-loop turn.
    if (from == to || !isViewLoaded()) {
        if (!isViewLoaded() && from && from != to)
            from->removeFromParentViewController();
        complete(running, true, true);
        return;
    }

    View& root = *view();
    Rect b = root.bounds();
    const auto& toView = to->view();
    root.addSubview(toView);
    std::shared_ptr<View> fromView = from ? from->view() : nullptr;
    bool fromShown = fromView && fromView->superview() == &root;
    double sign = direction == PageViewControllerNavigationDirection::Forward ? 1 : -1;
    // For a forward move with a width of 320 and midX 160, the new page starts centred at x 480,
    // off to the right.
    Animation::performWithoutAnimation([&] {
        toView->setFrame(b);
        if (animated && fromShown)
            toView->setCenter({b.midX() + sign * b.width(), b.midY()});
    });
    if (onShow(*this)) {
        if (from)
            from->beginAppearanceTransition(false, animated);
        to->beginAppearanceTransition(true, animated);
        running->appearance = true;
    }
    if (!animated || !fromShown) {
        complete(running, true, true);
        return;
    }
    // Forward: from slides to x 160 - 320 = -160 while to comes to the middle.
    run(running, [&] {
        toView->setCenter(b.mid());
        fromView->setCenter({b.midX() - sign * b.width(), b.midY()});
    });
}

void PageViewController::run(const std::shared_ptr<Running>& running, const std::function<void()>& changes)
{
    // Set before animating so that settle keeps both pages attached during the slide.
    running_ = running;
    Animation::Options options;
    options.duration = transitionDuration;
    options.curve = AnimationCurve::EaseOut;
    // When the animation ends, finished is YES and the callbacks run at once; if finishRunning
    // already completed this Running, done makes the call a no-op.
    Animation::animate(options, changes, [self = WeakRef<PageViewController>(this), running](bool) {
        if (PageViewController* p = self.get())
            p->complete(running, true, false);
    });
}

void PageViewController::finishRunning()
{
    if (running_)
        complete(running_, false, true);
}

void PageViewController::complete(std::shared_ptr<Running> running, bool finished, bool deferCallbacks)
{
    if (running->done)
        return;
    // The order matters: running_ is cleared before settle, so the pages of a finished transition
    // are no longer kept and the off-screen one leaves the children.
    running->done = true;
    if (running_ == running)
        running_.reset();
    if (running->appearance) {
        if (running->from)
            running->from->endAppearanceTransition();
        if (running->to)
            running->to->endAppearanceTransition();
    }
    settle();

    // The lambda captures running by value, which keeps it alive until the posted call runs; the
    // controller itself is held weakly.
    auto callbacks = [self = WeakRef<PageViewController>(this), running, finished] {
        PageViewController* p = self.get();
        if (!p)
            return;
        if (running->swipe && running->notify) {
            if (PageViewControllerDelegate* d = p->delegate())
                d->didFinishAnimating(*p, finished, {running->from}, running->completed);
        }
        if (running->completion)
            running->completion(finished);
    };
    if (deferCallbacks)
        RunLoop::main().post(std::move(callbacks));
    else
        callbacks();
}

std::shared_ptr<ViewController> PageViewController::neighbour(int side)
{
    if (!drag_ || side == 0)
        return nullptr;
    // The answer is cached per side, so turning back and forth asks the data source at most once
    // per side per drag.
    auto& slot = side > 0 ? drag_->after : drag_->before;
    if (!slot) {
        std::shared_ptr<ViewController> found;
        if (PageViewControllerDataSource* source = dataSource())
            found = side > 0 ? source->viewControllerAfterViewController(*this, *drag_->from)
                             : source->viewControllerBeforeViewController(*this, *drag_->from);
        // Rejected answers are the same rules as setViewControllers uses, plus the page itself;
        // they are cached as null.
        if (found && (found == drag_->from || found.get() == this || found->presentingViewController() ||
                      (found->parentViewController() && found->parentViewController() != this)))
            found = nullptr;
        if (found)
            drag_->offered = true;
        slot = found;
    }
    return *slot;
}

// Asked as a pan is about to begin: the drag starts here, with the data
// source's answer for that side, and goes on only if there is a page.
bool PageViewController::admitDrag(int side)
{
    // With no page there is nothing to drag. Otherwise the Drag is created here so that neighbour
    // can ask the data source; it is discarded when that side is empty, and the pan then does not
    // begin.
    if (current_.empty())
        return false;
    drag_ = std::make_unique<Drag>();
    drag_->from = current_.front();
    drag_->side = side;
    if (neighbour(side))
        return true;
    drag_.reset();
    return false;
}

void PageViewController::handlePan(PanGestureRecognizer* pan)
{
    if (!pan || !isViewLoaded())
        return;
    double dx = pan->translationInView(viewIfLoaded()).x;
    switch (pan->state()) {
    case GestureState::Began:
        // A swipe that starts during an animation first completes it, then drags whatever page is
        // now current.
        finishRunning();
        if (current_.empty())
            return;
        // A Drag left from admitDrag is reused only if it still starts at the page on show; a
        // fresh one has side 0, and dragTo picks the side.
        if (!drag_ || drag_->from != current_.front()) {
            drag_ = std::make_unique<Drag>();
            drag_->from = current_.front();
        }
        dragTo(dx);
        return;
    case GestureState::Changed:
        if (drag_)
            dragTo(dx);
        return;
    case GestureState::Ended:
    case GestureState::Cancelled:
        if (drag_)
            release(pan->state() == GestureState::Ended, dx, pan->velocityInView(viewIfLoaded()).x);
        return;
    default:
        return;
    }
}

void PageViewController::dragTo(double dx)
{
    View& root = *viewIfLoaded();
    Rect b = root.bounds();
    double w = b.width();
    // dx 0 keeps the last side, so a finger back at its start does not drop the neighbour.
    int side = dx < 0 ? 1 : dx > 0 ? -1 : drag_->side;
    drag_->side = side;
    auto next = neighbour(side);
    if (next) {
        // The neighbour becomes a child and its view is installed at full bounds before it is
        // positioned.
        addChildViewController(next);
        const auto& v = next->view();
        if (v->superview() != &root) {
            Animation::performWithoutAnimation([&] { v->setFrame(b); });
            root.addSubview(v);
        }
    }
    // With a neighbour, the offset is clamped to one width: for w 320 and dx -400 it is -320,
    // which puts the neighbour exactly in the middle. With no neighbour the page moves a third as
    // far: dx 90 gives 30.
    double offset = next ? std::clamp(dx, -w, w) : dx / 3;
    Animation::performWithoutAnimation([&] {
        if (View* v = drag_->from->viewIfLoaded())
            v->setCenter({b.midX() + offset, b.midY()});
        if (next)
            next->viewIfLoaded()->setCenter({b.midX() + offset + side * w, b.midY()});
    });
    // Drops the neighbour of the other side once the drag turns past its start.
    settle();
}

void PageViewController::release(bool ended, double dx, double velocity)
{
    // drag_ is cleared first, so settle and layoutPages no longer treat the pages as dragged.
    std::unique_ptr<Drag> drag = std::move(drag_);
    int side = drag->side;
    auto next = side > 0 ? drag->after.value_or(nullptr) : side < 0 ? drag->before.value_or(nullptr) : nullptr;
    View& root = *viewIfLoaded();
    Rect b = root.bounds();
    double w = b.width();
    // Both values are positive towards the neighbour. With w 320 and side +1: dx -170 gives
    // towards 170 > 160, and velocity 100 gives speed -100 > -300, so it commits. dx -50 with
    // velocity -400 gives speed 400 > 300, which also commits.
    double towards = -side * dx;
    double speed = -side * velocity;
    bool commit = ended && next &&
                  ((towards > w * swipeDistance && speed > -swipeVelocity) || speed > swipeVelocity);

    auto running = std::make_shared<Running>();
    running->from = drag->from;
    // A neighbour that springs back stays part of the transition (its view
    // stays until it has slid away) but hears no appearance.
    running->to = next;
    running->swipe = true;
    running->notify = drag->offered;
    running->completed = commit;
    if (commit) {
        // The model changes as the finger lifts, and appearance begins only for a committed swipe.
        current_ = {next};
        if (onShow(*this)) {
            drag->from->beginAppearanceTransition(false, true);
            next->beginAppearanceTransition(true, true);
            running->appearance = true;
        }
    }
    std::shared_ptr<View> fromView = drag->from->view();
    std::shared_ptr<View> nextView = next ? next->view() : nullptr;
    run(running, [&] {
        if (commit) {
            fromView->setCenter({b.midX() - side * w, b.midY()});
            nextView->setCenter(b.mid());
        } else {
            fromView->setCenter(b.mid());
            if (nextView)
                nextView->setCenter({b.midX() + side * w, b.midY()});
        }
    });
}

void PageViewController::abandonDrag()
{
    if (!drag_)
        return;
    auto drag = std::move(drag_);
    // The page goes back to the middle without animation, and settle then drops the neighbour
    // because drag_ is already null.
    if (View* root = viewIfLoaded()) {
        Rect b = root->bounds();
        if (View* v = drag->from->viewIfLoaded())
            Animation::performWithoutAnimation([&] { v->setCenter(b.mid()); });
    }
    settle();
    pan_->setEnabled(false);
    pan_->setEnabled(true);
}

void PageViewController::settle()
{
    View* root = viewIfLoaded();
    // keep holds the page on show, the drag's start page and its current neighbour, and a running
    // transition's two pages (to may be null).
    std::vector<const ViewController*> keep;
    if (page())
        keep.push_back(page());
    if (drag_) {
        keep.push_back(drag_->from.get());
        auto& slot = drag_->side > 0 ? drag_->after : drag_->before;
        if (drag_->side != 0 && slot && *slot)
            keep.push_back(slot->get());
    }
    if (running_) {
        keep.push_back(running_->from.get());
        keep.push_back(running_->to.get());
    }
    auto kept = [&](const ViewController* c) { return std::find(keep.begin(), keep.end(), c) != keep.end(); };

    auto children = childViewControllers();
    for (const auto& child : children)
        if (!kept(child.get()))
            child->removeFromParentViewController();
    if (!root)
        return;
    Rect b = root->bounds();
    auto subviews = root->subviews();
    // Root subviews with no view controller are left in place. A page view that is removed gets
    // its frame reset to the bounds, so a later reuse starts centred.
    for (const auto& view : subviews) {
        auto* c = dynamic_cast<ViewController*>(view->controller());
        if (!c || kept(c))
            continue;
        view->removeFromSuperview();
        Animation::performWithoutAnimation([&] { view->setFrame(b); });
    }
    // Installs the page view when it is missing, such as a page set before the view loaded.
    if (ViewController* p = page()) {
        const auto& v = p->view();
        if (v->superview() != root) {
            Animation::performWithoutAnimation([&] { v->setFrame(b); });
            root->addSubview(v);
        }
    }
}

} // namespace tk
