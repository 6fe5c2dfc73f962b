/*
 * Runs a stack of view controllers inside one container view. Push and pop change stack_ and the
 * parent links at once; transition() then places the views and, when animated, slides them, and
 * settle() removes every container subview that is not the top, the back swipe's lower screen or
 * still moving. moving_ counts how many running animations move each view, so overlapping
 * transitions never remove a view another one still slides. The back-swipe recogniser drives
 * handleBackSwipe, which moves swipeTop_ and swipeBelow_ with the finger and on release either
 * pops or springs back. Every stack change first cancels a swipe in progress.
 */
#include "ui/NavigationController.h"

#include "foundation/Log.h"
#include "ui/Animation.h"
#include "ui/DirectionalPanGestureRecognizer.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace tk {

namespace {

bool onShow(const ViewController& controller)
{
    auto state = controller.appearanceState();
    return state == AppearanceState::Appearing || state == AppearanceState::Appeared;
}

// Animated push and pop and the back swipe's spring-back share this duration and ease-in-out
// curve.
Animation::Options transitionOptions()
{
    Animation::Options options;
    options.duration = ViewController::transitionDuration;
    options.curve = AnimationCurve::EaseInOut;
    return options;
}

// Where the covered screen rests beside the moving one.
constexpr double coveredShift = 1.0 / 3.0;

} // namespace

NavigationController::NavigationController(std::shared_ptr<ViewController> root)
    : backSwipe_(std::make_shared<DirectionalPanGestureRecognizer>())
{
    // The recogniser and its closures can outlive this controller, so they hold a weak reference
    // and do nothing once it is gone.
    WeakRef<NavigationController> self(this);
    backSwipe_->setAdmits([self](Point movement, const Touch& touch) {
        NavigationController* nav = self.get();
        // Admits a drag only with something to pop, moving right and more right than vertical, and
        // only for touches inside the container. For example movement (10, 4) passes, but (10,
        // -12) and (-5, 0) do not.
        return nav && nav->stack_.size() > 1 && movement.x > 0 && movement.x > std::fabs(movement.y) &&
               touch.view() && nav->container_ && touch.view()->isDescendantOf(nav->container_.get());
    });
    backSwipe_->addTarget(this, &NavigationController::handleBackSwipe);
    // A null root leaves the stack empty: topViewController returns null, and a later push starts
    // the stack without a transition.
    if (root) {
        addChildViewController(root);
        stack_.push_back(std::move(root));
    } else {
        log("NavigationController made without a root");
    }
}

NavigationController::~NavigationController() = default;

PanGestureRecognizer* NavigationController::interactivePopGestureRecognizer()
{
    return backSwipe_.get();
}

View* NavigationController::containerView()
{
    loadViewIfNeeded();
    return container_.get();
}

void NavigationController::loadView()
{
    auto root = std::make_shared<View>(Screen::bounds());
    container_ = std::make_shared<View>(root->bounds());
    root->addSubview(container_);
    root->addGestureRecognizer(backSwipe_);
    WeakRef<NavigationController> self(this);
    // After each layout of the root, layoutContent refits the container and the top screen to the
    // new bounds.
    root->setDidLayoutSubviewsHandler([self](View&) {
        if (NavigationController* nav = self.get())
            nav->layoutContent();
    });
    setView(root);
    if (ViewController* top = topViewController()) {
        const auto& topView = top->view();
        Animation::performWithoutAnimation([&] { topView->setFrame(container_->bounds()); });
        container_->addSubview(topView);
    }
}

void NavigationController::layoutContent()
{
    View* root = viewIfLoaded();
    if (!root || !container_)
        return;
    Animation::performWithoutAnimation([&] {
        container_->setFrame(root->bounds());
        ViewController* top = topViewController();
        // The top view is resized only when nothing slides and no back swipe runs. Those set its
        // centre themselves, and a resize here would snap it back to the middle.
        if (top && top->viewIfLoaded() && moving_.empty() && !swipeTop_)
            top->viewIfLoaded()->setFrame(container_->bounds());
    });
}

std::vector<ViewController*> NavigationController::childViewControllersForAppearance() const
{
    ViewController* top = topViewController();
    if (top && top->isViewLoaded())
        return {top};
    return {};
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated)
{
    if (!controller)
        return;
    // Rejects the controller itself, one with another parent or a presenter, and a duplicate
    // already in this stack.
    if (controller.get() == this || controller->parentViewController() || controller->presentingViewController() ||
        std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) {
        log(std::string("push: ") + controller->className() + " is already in a container");
        return;
    }
    // A swipe in progress is cancelled before the stack changes, so its screens spring back
    // instead of tracking a stack they no longer match.
    cancelBackSwipe();
    std::shared_ptr<ViewController> from = stack_.empty() ? nullptr : stack_.back();
    addChildViewController(controller);
    stack_.push_back(controller);
    // With an empty stack there is nothing to slide from, so settle just places the new screen,
    // and only once the view is loaded.
    if (from)
        transition(std::move(from), std::move(controller), Kind::Push, animated, {});
    else if (isViewLoaded())
        settle();
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated)
{
    // The root is never popped: with one screen or none, the call returns null and changes
    // nothing.
    if (stack_.size() < 2)
        return nullptr;
    cancelBackSwipe();
    auto popped = stack_.back();
    stack_.pop_back();
    // The stack and the parent link change before the slide starts, so callers see the new top
    // right away.
    popped->removeFromParentViewController();
    transition(popped, stack_.back(), Kind::Pop, animated, {});
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated)
{
    if (stack_.size() < 2)
        return {};
    cancelBackSwipe();
    // All screens above the root, bottom first. Only the top one slides out; settle removes any
    // others still in the container.
    std::vector<std::shared_ptr<ViewController>> popped(stack_.begin() + 1, stack_.end());
    stack_.resize(1);
    for (auto& c : popped)
        c->removeFromParentViewController();
    transition(popped.back(), stack_.back(), Kind::Pop, animated, popped);
    return popped;
}

void NavigationController::transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                                      Kind kind, bool animated,
                                      std::vector<std::shared_ptr<ViewController>> released)
{
    if (!isViewLoaded() || !container_)
        return; // the top's view is placed when the navigation view loads
    View& box = *container_;
    Rect b = box.bounds();
    Point mid = b.mid();
    double w = b.width();

    std::shared_ptr<View> fromView = from->isViewLoaded() ? from->view() : nullptr;
    // These flags record whether each view is already in the container, for instance because an
    // earlier transition still holds it.
    bool fromShown = fromView && fromView->superview() == &box;
    std::shared_ptr<View> toView = to->view();
    bool toShown = toView->superview() == &box;
    // A push puts the new view on top. A pop slips the uncovered view under the outgoing one so
    // that one slides out above it, unless the outgoing view is not in the container.
    if (kind == Kind::Push || !fromShown)
        box.addSubview(toView);
    else
        box.insertSubviewBelow(toView, fromView.get());
    Animation::performWithoutAnimation([&] {
        toView->setBounds({toView->bounds().origin, b.size});
        // A view already on show keeps its centre and animates from there. A new one starts beside
        // the middle: with w = 300, a pushed view starts at mid.x + 300 and a popped-to view at
        // mid.x - 100.
        if (!toShown) {
            Point start = mid;
            if (animated)
                start.x += kind == Kind::Push ? w : -w * coveredShift;
            toView->setCenter(start);
        }
    });

    // Appearance calls go out only while this controller itself is on show.
    bool shown = onShow(*this);
    if (shown) {
        from->beginAppearanceTransition(false, animated);
        to->beginAppearanceTransition(true, animated);
    }
    // Without animation, or with no outgoing view on screen, appearance ends at once. An
    // unanimated change then settles and stops; an animated one still slides the incoming view in.
    if (!animated || !fromShown) {
        if (shown) {
            from->endAppearanceTransition();
            to->endAppearanceTransition();
        }
        if (!animated) {
            settle();
            return;
        }
    }

    // The views are counted as moving before the animation starts, so a settle from any other
    // transition meanwhile keeps them in the container.
    ++moving_[toView.get()];
    if (fromShown)
        ++moving_[fromView.get()];
    Animation::animate(
        transitionOptions(),
        [&] {
            toView->setCenter(mid);
            // A push moves the outgoing view left to mid.x - w/3; a pop moves it fully out to the
            // right, to mid.x + w.
            if (fromShown)
                fromView->setCenter({mid.x + (kind == Kind::Push ? -w * coveredShift : w), mid.y});
        },
        [self = WeakRef<NavigationController>(this), from, to, fromView, toView, fromShown, shown,
         released = std::move(released)](bool) {
            NavigationController* nav = self.get();
            if (nav) {
                // Each finished slide decrements its views' counts and forgets a view at zero, so
                // a view moved by two overlapping transitions stays until both end.
                for (const View* v : {toView.get(), fromShown ? fromView.get() : nullptr}) {
                    auto it = v ? nav->moving_.find(v) : nav->moving_.end();
                    if (it != nav->moving_.end() && --it->second <= 0)
                        nav->moving_.erase(it);
                }
            }
            // Appearance ends here only if it was not already ended before the slide.
            if (shown && fromShown) {
                from->endAppearanceTransition();
                to->endAppearanceTransition();
            }
            if (nav)
                nav->settle();
        });
}

void NavigationController::settle()
{
    if (!container_)
        return;
    ViewController* top = topViewController();
    View* topView = top ? top->viewIfLoaded() : nullptr;
    const View* below = swipeBelow_ ? swipeBelow_->viewIfLoaded() : nullptr;
    Rect b = container_->bounds();
    // A copy of the subview list, because views are removed from the container while it is walked.
    auto subviews = container_->subviews();
    for (const auto& view : subviews) {
        // Every other view leaves and is reset to the container's frame, so a later reuse starts
        // full size.
        if (view.get() == topView || view.get() == below || moving_.count(view.get()))
            continue;
        view->removeFromSuperview();
        Animation::performWithoutAnimation([&] { view->setFrame(b); });
    }
    // If the top screen's view is not in the container yet, it is loaded, sized to the bounds and
    // added on top.
    if (top && (!topView || topView->superview() != container_.get())) {
        const auto& v = top->view();
        Animation::performWithoutAnimation([&] { v->setFrame(b); });
        container_->addSubview(v);
    }
}

void NavigationController::followFinger(PanGestureRecognizer& pan)
{
    Rect b = container_->bounds();
    // Leftward movement is clamped to 0, so the top screen never goes left of its resting place.
    double t = std::max(0.0, pan.translationInView(container_.get()).x);
    Animation::performWithoutAnimation([&] {
        if (View* v = swipeTop_->viewIfLoaded())
            v->setCenter({b.midX() + t, b.midY()});
        // The lower screen moves at a third of the finger's pace from -w/3 and reaches the middle
        // when the top reaches w. For example, with w = 300 and t = 150 the top is at midX + 150
        // and the lower screen at midX - 50.
        if (View* v = swipeBelow_->viewIfLoaded())
            v->setCenter({b.midX() - b.width() * coveredShift + t * coveredShift, b.midY()});
    });
}

void NavigationController::handleBackSwipe(PanGestureRecognizer* pan)
{
    if (!pan || !container_)
        return;
    switch (pan->state()) {
    case GestureState::Began: {
        // With only the root on the stack, swipeTop_ stays null, so later reports of this pan do
        // nothing.
        if (stack_.size() < 2)
            return;
        swipeTop_ = stack_.back();
        swipeBelow_ = stack_[stack_.size() - 2];
        const auto& topView = swipeTop_->view();
        const auto& belowView = swipeBelow_->view();
        // The lower view is added only if it is not already shown. It goes a third of the width to
        // the left, under the top view, or at the bottom when the top view is not in the
        // container.
        if (belowView->superview() != container_.get()) {
            Rect b = container_->bounds();
            Animation::performWithoutAnimation([&] {
                belowView->setFrame(b);
                belowView->setCenter({b.midX() - b.width() * coveredShift, b.midY()});
            });
            if (topView->superview() == container_.get())
                container_->insertSubviewBelow(belowView, topView.get());
            else
                container_->insertSubview(belowView, 0);
        }
        followFinger(*pan);
        return;
    }
    case GestureState::Changed:
        // Tracking goes on only while the top is still the screen the swipe began on.
        if (swipeTop_ && !stack_.empty() && stack_.back() == swipeTop_)
            followFinger(*pan);
        return;
    case GestureState::Ended:
    case GestureState::Cancelled: {
        if (!swipeTop_)
            return;
        // The swipe fields are cleared before popping, so the pop's cancelBackSwipe leaves the
        // finishing gesture alone and settle no longer keeps the lower view.
        auto top = std::move(swipeTop_);
        auto below = std::move(swipeBelow_);
        swipeTop_ = nullptr;
        swipeBelow_ = nullptr;
        if (stack_.empty() || stack_.back() != top) {
            settle(); // the stack changed under the finger
            return;
        }
        Rect b = container_->bounds();
        double t = pan->translationInView(container_.get()).x;
        double v = pan->velocityInView(container_.get()).x;
        // Cancelled never pops. Ended pops past half the width unless flicked left faster than 500
        // pt/s, or when flicked right faster than 500 pt/s. With w = 300: t = 160, v = -100 pops;
        // t = 100, v = 600 pops; t = 200, v = -600 springs back.
        bool commit = pan->state() == GestureState::Ended &&
                      ((t > b.width() * backSwipeDistance && v > -backSwipeVelocity) || v > backSwipeVelocity);
        if (commit) {
            // The pop animates from where the finger left the screens, because transition keeps
            // the centres of views already in the container.
            popViewControllerAnimated(true);
            return;
        }
        std::shared_ptr<View> topView = top->view();
        std::shared_ptr<View> belowView = below->view();
        // Both views are counted as moving, so a transition started during the spring-back does
        // not remove them early.
        ++moving_[topView.get()];
        ++moving_[belowView.get()];
        Animation::animate(
            transitionOptions(),
            [&] {
                topView->setCenter(b.mid());
                belowView->setCenter({b.midX() - b.width() * coveredShift, b.midY()});
            },
            [self = WeakRef<NavigationController>(this), topView, belowView](bool) {
                NavigationController* nav = self.get();
                if (!nav)
                    return;
                for (const View* view : {topView.get(), belowView.get()}) {
                    auto it = nav->moving_.find(view);
                    if (it != nav->moving_.end() && --it->second <= 0)
                        nav->moving_.erase(it);
                }
                // Once they are back in place, settle removes the lower view, which nothing keeps
                // any more.
                nav->settle();
            });
        return;
    }
    default:
        return;
    }
}

void NavigationController::cancelBackSwipe()
{
    if (!swipeTop_)
        return;
    // Disabling a recogniser cancels its gesture; the Cancelled report springs
    // the screens back before the stack changes.
    backSwipe_->setEnabled(false);
    backSwipe_->setEnabled(true);
    // Cleared here whatever the Cancelled report did, so the stack change that follows no longer
    // treats these as the swipe's screens.
    swipeTop_ = nullptr;
    swipeBelow_ = nullptr;
}

} // namespace tk
