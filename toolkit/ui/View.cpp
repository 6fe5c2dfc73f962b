/*
 * Implements the view tree: each view keeps model geometry (bounds, center, transform, alpha), a
 * plain link to its superview and owning pointers to its subviews, and asks the main run loop for
 * layout and redraw. Setters of animated properties hand each change to the shared Animator before
 * storing the new model value, and the presented getters read any running PropertyAnimation at the
 * run loop's current time. Tree edits go through attach and removeFromSuperview, which fire the
 * superview and window hooks around the move. Layout requests gather in one process-wide queue
 * drained by a posted task, display requests collapse into one posted call of the host's handler,
 * and the first responder is one process-wide weak slot.
 */
#include "ui/View.h"

#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "ui/Animator.h"
#include "ui/GestureRecognizer.h"
#include "ui/Touch.h"
#include "ui/ViewDescription.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>

namespace tk {

namespace {

// Function-local static, built on first use; every view in the process shares this single slot.
WeakRef<View>& firstResponderRef()
{
    static WeakRef<View> responder;
    return responder;
}

// Views marked by setNeedsLayout wait here until the posted task runs; posted keeps at most one
// such task pending.
struct LayoutQueue {
    std::vector<WeakRef<View>> views;
    bool posted = false;
};

LayoutQueue& layoutQueue()
{
    static LayoutQueue queue;
    return queue;
}

// posted folds every setNeedsDisplay between two run-loop turns into one call of handler.
struct DisplayState {
    std::function<void()> handler;
    bool posted = false;
};

DisplayState& displayState()
{
    static DisplayState state;
    return state;
}

// Animations are timed on the main run loop's clock, so presented values are read at this time.
Seconds now()
{
    return RunLoop::main().now();
}

} // namespace

View::View()
    : layer_(*this)
{
}

// Goes through setFrame so a frame becomes bounds size and center just as later changes would:
// with the identity transform, frame (10,20,100,50) gives bounds size 100x50 and center (60,45).
View::View(const Rect& frame)
    : View()
{
    setFrame(frame);
}

// Subviews may outlive this view through other owners, so their back pointers are cleared;
// recognisers are detached because their view is going away.
View::~View()
{
    for (auto& sub : subviews_)
        sub->superview_ = nullptr;
    for (auto& r : recognizers_)
        r->detachFromView();
}

// --- Geometry ---

Rect View::frame() const
{
    // Builds the bounds size centred on the origin so the transform acts about the center, then
    // moves it to center; the bounds origin plays no part. A 100x50 view at center (60,45) scaled
    // by 0.8 reads (20,25,80,40).
    Rect local(-bounds_.width() / 2, -bounds_.height() / 2, bounds_.width(), bounds_.height());
    if (transform_.isIdentity())
        return local.offsetBy(center_.x, center_.y);
    return transform_.apply(local).offsetBy(center_.x, center_.y);
}

void View::setFrame(const Rect& f)
{
    Rect frame = f.standardized();
    Size size = frame.size;
    // Under an axis-aligned transform with non-zero scales the size is divided by each scale's
    // magnitude, so frame reads back what was set: width 80 under scale 0.8 gives bounds width
    // 100. Under a rotation, or a zero scale that would divide by zero, the bounds size is kept.
    if (!transform_.isIdentity()) {
        if (transform_.isAxisAligned() && transform_.a != 0 && transform_.d != 0)
            size = {frame.width() / std::abs(transform_.a), frame.height() / std::abs(transform_.d)};
        else
            size = bounds_.size;
    }
    // Only the size changes; the bounds origin, the scroll offset, is kept.
    setBounds(Rect(bounds_.origin, size));
    // The transform's translation is taken off so the translated center lands on the frame's
    // mid-point.
    setCenter({frame.midX() - transform_.tx, frame.midY() - transform_.ty});
}

void View::setBounds(const Rect& b)
{
    // Negative sizes are clamped to zero; the origin is kept as given.
    Rect bounds(b.origin, Size{std::max(0.0, b.width()), std::max(0.0, b.height())});
    bool differs = !(bounds == bounds_);
    auto* block = Animator::shared().current().get();
    // An equal value returns early unless an animation block is current and animates; then it
    // still reaches willChange, with differs false.
    if (!differs && !(block && block->animates))
        return;
    // Called before the model value is stored, with the presented value (which reflects any
    // running animation) and the new target.
    Animator::shared().willChange(*this, AnimatedProperty::Bounds, presentedBounds(), bounds, differs);
    Size oldSize = bounds_.size;
    bounds_ = bounds;
    // Only a size change calls boundsSizeDidChange and marks layout; moving the origin, as
    // scrolling does, only redraws.
    if (!(oldSize == bounds_.size)) {
        boundsSizeDidChange(oldSize);
        setNeedsLayout();
    }
    setNeedsDisplay();
}

void View::setCenter(Point c)
{
    bool differs = !(c == center_);
    auto* block = Animator::shared().current().get();
    if (!differs && !(block && block->animates))
        return;
    Animator::shared().willChange(*this, AnimatedProperty::Center, presentedCenter(), c, differs);
    center_ = c;
    setNeedsDisplay();
}

void View::setTransform(const AffineTransform& t)
{
    bool differs = !(t == transform_);
    auto* block = Animator::shared().current().get();
    if (!differs && !(block && block->animates))
        return;
    Animator::shared().willChange(*this, AnimatedProperty::Transform, presentedTransform(), t, differs);
    transform_ = t;
    setNeedsDisplay();
}

void View::setAlpha(double a)
{
    // Clamped before comparing, so 1.5 on a view at alpha 1 is a no-op outside an animating block.
    a = std::clamp(a, 0.0, 1.0);
    bool differs = a != alpha_;
    auto* block = Animator::shared().current().get();
    if (!differs && !(block && block->animates))
        return;
    Animator::shared().willChange(*this, AnimatedProperty::Alpha, presentedAlpha(), a, differs);
    alpha_ = a;
    setNeedsDisplay();
}

const PropertyAnimation* View::animationFor(AnimatedProperty property) const
{
    auto it = animations_.find(property);
    return it == animations_.end() ? nullptr : it->second.get();
}

void View::setAnimation(AnimatedProperty property, std::shared_ptr<PropertyAnimation> animation)
{
    // Replaces any animation already stored for the property.
    animations_[property] = std::move(animation);
}

void View::dropAnimation(AnimatedProperty property)
{
    // Redraws so the host stops drawing the interpolated value.
    animations_.erase(property);
    setNeedsDisplay();
}

Rect View::presentedBounds() const
{
    const auto* a = animationFor(AnimatedProperty::Bounds);
    // Falls back to the model value when there is no animation or it is over now; std::get throws
    // if the animation's value holds another type.
    return a && !a->isOver(now()) ? std::get<Rect>(a->valueAt(now())) : bounds_;
}

Point View::presentedCenter() const
{
    const auto* a = animationFor(AnimatedProperty::Center);
    return a && !a->isOver(now()) ? std::get<Point>(a->valueAt(now())) : center_;
}

AffineTransform View::presentedTransform() const
{
    const auto* a = animationFor(AnimatedProperty::Transform);
    return a && !a->isOver(now()) ? std::get<AffineTransform>(a->valueAt(now())) : transform_;
}

double View::presentedAlpha() const
{
    const auto* a = animationFor(AnimatedProperty::Alpha);
    return a && !a->isOver(now()) ? std::get<double>(a->valueAt(now())) : alpha_;
}

Rect View::presentedFrame() const
{
    // Unlike frame(), always applies the transform, here the presented one, to presented bounds
    // and center.
    Rect b = presentedBounds();
    Point c = presentedCenter();
    Rect local(-b.width() / 2, -b.height() / 2, b.width(), b.height());
    return presentedTransform().apply(local).offsetBy(c.x, c.y);
}

// --- Appearance ---

void View::setHidden(bool hidden)
{
    // Redraws only on an actual change; the two setters below redraw even when the value is the
    // same.
    if (hidden == hidden_)
        return;
    hidden_ = hidden;
    setNeedsDisplay();
}

void View::setBackgroundColor(std::optional<Color> color)
{
    backgroundColor_ = color;
    setNeedsDisplay();
}

void View::setContentMode(ContentMode mode)
{
    contentMode_ = mode;
    setNeedsDisplay();
}

// --- The tree ---

bool View::isDescendantOf(const View* ancestor) const
{
    // Starts at the view itself, so a view counts as its own descendant; a null ancestor gives
    // false because the loop stops on null.
    for (const View* v = this; v; v = v->superview_)
        if (v == ancestor)
            return true;
    return false;
}

Window* View::window() const
{
    // Climbs to the root; a tree is in a window only when its root is a Window, so a detached
    // subtree gives null.
    const View* root = this;
    while (root->superview_)
        root = root->superview_;
    return dynamic_cast<Window*>(const_cast<View*>(root));
}

std::shared_ptr<View> View::retained()
{
    // Prefers a real owning pointer when a shared_ptr manages the view.
    if (auto shared = weak_from_this().lock())
        return shared;
    // The aliasing constructor with an empty owner gives a pointer to this view that keeps nothing
    // alive.
    return std::shared_ptr<View>(std::shared_ptr<View>{}, this); // not made shared: no ownership
}

std::size_t View::indexOf(const View* subview) const
{
    for (std::size_t i = 0; i < subviews_.size(); ++i)
        if (subviews_[i].get() == subview)
            return i;
    // Returns the count, one past the last index, when subview is not a child; callers compare
    // against size().
    return subviews_.size();
}

void View::addSubview(std::shared_ptr<View> view)
{
    attach(std::move(view), subviews_.size());
}

void View::insertSubview(std::shared_ptr<View> view, std::size_t index)
{
    attach(std::move(view), index);
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling)
{
    std::size_t i = indexOf(sibling);
    // An unknown sibling gives the count, so the view goes on top.
    attach(std::move(view), i == subviews_.size() ? i : i + 1);
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling)
{
    std::size_t i = indexOf(sibling);
    // An unknown sibling gives the count here too, so the view also goes on top.
    attach(std::move(view), i);
}

void View::attach(std::shared_ptr<View> view, std::size_t index)
{
    if (!view)
        return;
    // Refuses this view or any of its ancestors, which would make a cycle.
    if (isDescendantOf(view.get())) {
        log("view: refused to add a view into itself or its own subtree");
        return;
    }
    if (view->superview_ == this) {
        // A move within the same superview changes only the order.
        std::size_t at = indexOf(view.get());
        // Erasing shifts later indices down by one, so a target past the old slot is decremented:
        // moving A of [A,B,C] to index 3 erases A and inserts at 2, giving [B,C,A].
        if (index > at)
            --index;
        subviews_.erase(subviews_.begin() + static_cast<std::ptrdiff_t>(at));
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
        // Only the order changed, so no hooks run and no layout is marked.
        setNeedsDisplay();
        return;
    }
    // Both windows are read before anything moves, so the window hooks run only when the window
    // really changes.
    Window* oldWindow = view->window();
    Window* newWindow = window();
    view->willMoveToSuperview(this);
    if (oldWindow != newWindow)
        view->notifyWillMoveToWindow(newWindow);
    // The old parent is told, loses the child and is marked; the by-value shared_ptr keeps the
    // view alive in between.
    if (View* old = view->superview_) {
        old->willRemoveSubview(view.get());
        // Looked up after willRemoveSubview runs, since that hook may change the list.
        std::size_t at = old->indexOf(view.get());
        if (at < old->subviews_.size())
            old->subviews_.erase(old->subviews_.begin() + static_cast<std::ptrdiff_t>(at));
        old->setNeedsLayout();
        old->setNeedsDisplay();
    }
    // Clamps the index to 0..count.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    // The link is set before didMoveToSuperview, so the hook sees the new superview.
    view->superview_ = this;
    view->didMoveToSuperview();
    if (oldWindow != newWindow)
        view->notifyDidMoveToWindow(oldWindow);
    didAddSubview(view.get());
    // Both the new superview and the moved view are marked for layout.
    setNeedsLayout();
    view->setNeedsLayout();
    setNeedsDisplay();
}

void View::removeFromSuperview()
{
    View* parent = superview_;
    if (!parent)
        return;
    std::size_t at = parent->indexOf(this);
    // Copies the parent's owning pointer to keep this view alive until return; if the parent does
    // not list it, retained() stands in.
    std::shared_ptr<View> hold = at < parent->subviews_.size() ? parent->subviews_[at] : retained();
    // Read before the link is cut, since window() walks up superviews.
    Window* oldWindow = window();
    willMoveToSuperview(nullptr);
    if (oldWindow)
        notifyWillMoveToWindow(nullptr);
    parent->willRemoveSubview(this);
    // Looked up again because willRemoveSubview may have reordered or removed children.
    at = parent->indexOf(this);
    if (at < parent->subviews_.size())
        parent->subviews_.erase(parent->subviews_.begin() + static_cast<std::ptrdiff_t>(at));
    superview_ = nullptr;
    parent->setNeedsLayout();
    parent->setNeedsDisplay();
    // Runs after superview_ is null, so the view sees itself detached.
    didMoveToSuperview();
    if (oldWindow)
        notifyDidMoveToWindow(oldWindow);
    // `hold` may be the last owner: this view may die on return.
}

void View::bringSubviewToFront(const View* subview)
{
    std::size_t at = indexOf(subview);
    // Nothing happens when subview is not a child or is already last, the front-most.
    if (at >= subviews_.size() || at + 1 == subviews_.size())
        return;
    auto view = subviews_[at];
    subviews_.erase(subviews_.begin() + static_cast<std::ptrdiff_t>(at));
    subviews_.push_back(std::move(view));
    setNeedsDisplay();
}

void View::sendSubviewToBack(const View* subview)
{
    std::size_t at = indexOf(subview);
    // Nothing happens when subview is not a child or is already first.
    if (at >= subviews_.size() || at == 0)
        return;
    auto view = subviews_[at];
    subviews_.erase(subviews_.begin() + static_cast<std::ptrdiff_t>(at));
    subviews_.insert(subviews_.begin(), std::move(view));
    setNeedsDisplay();
}

View* View::viewWithTag(int tag)
{
    // The view itself first, then each subview's whole subtree back to front; the first match
    // wins, so with duplicate tags the earliest in that order is returned.
    if (tag_ == tag)
        return this;
    for (auto& sub : subviews_)
        if (View* found = sub->viewWithTag(tag))
            return found;
    return nullptr;
}

void View::notifyWillMoveToWindow(Window* next)
{
    willMoveToWindow(next);
    if (willMoveToWindowHandler_)
        willMoveToWindowHandler_(*this, next);
    // Copied so a hook that adds or removes subviews does not break the loop; the copy also keeps
    // each child alive.
    auto children = subviews_;
    for (auto& child : children)
        child->notifyWillMoveToWindow(next);
}

void View::notifyDidMoveToWindow(Window* previous)
{
    // Each view of the subtree that had a window and now has none gives up first responder before
    // its hooks run.
    if (previous && !window() && isFirstResponder())
        resignFirstResponder();
    didMoveToWindow();
    if (didMoveToWindowHandler_)
        didMoveToWindowHandler_(*this, previous);
    auto children = subviews_;
    for (auto& child : children)
        child->notifyDidMoveToWindow(previous);
}

void View::willMoveToSuperview(View*) {}
void View::didMoveToSuperview() {}
void View::willMoveToWindow(Window*) {}
void View::didMoveToWindow() {}
void View::didAddSubview(View*) {}
void View::willRemoveSubview(View*) {}
void View::layoutSubviews() {}
void View::boundsSizeDidChange(Size) {}

// --- Coordinates ---

AffineTransform View::transformToSuperview() const
{
    // Moves the bounds' mid-point to the origin, applies the transform there, then moves to
    // center. With identity, bounds (0,100,320,480) and center (160,240), bounds point (0,100)
    // maps to (0,0) in the superview.
    return AffineTransform::translation(-(bounds_.x() + bounds_.width() / 2), -(bounds_.y() + bounds_.height() / 2))
        .concat(transform_)
        .concat(AffineTransform::translation(center_.x, center_.y));
}

AffineTransform View::transformToRoot() const
{
    AffineTransform t;
    // Stops at the root without adding a root's own transform, so every root acts as if it sat at
    // the origin.
    for (const View* v = this; v->superview_; v = v->superview_)
        t = t.concat(v->transformToSuperview());
    return t;
}

Point View::convertPointTo(Point point, const View* to) const
{
    Point root = transformToRoot().apply(point);
    // Up to root coordinates, then into to's through the inverse of its root transform; a null to
    // keeps root coordinates.
    return to ? to->transformToRoot().inverted().apply(root) : root;
}

Point View::convertPointFrom(Point point, const View* from) const
{
    Point root = from ? from->transformToRoot().apply(point) : point;
    return transformToRoot().inverted().apply(root);
}

Rect View::convertRectTo(const Rect& rect, const View* to) const
{
    AffineTransform t = transformToRoot();
    if (to)
        t = t.concat(to->transformToRoot().inverted());
    return t.apply(rect);
}

Rect View::convertRectFrom(const Rect& rect, const View* from) const
{
    AffineTransform t = from ? from->transformToRoot() : AffineTransform{};
    return t.concat(transformToRoot().inverted()).apply(rect);
}

// --- Hit-testing ---

bool View::ignoresTouches() const
{
    // Reads model alpha and hidden, not presented values; below 0.01 a view takes no touches.
    return hidden_ || alpha_ < 0.01 || !userInteractionEnabled_;
}

bool View::pointInside(Point point) const
{
    // Tests the bounds, so the point is in the view's own coordinates, scroll offset included.
    return bounds_.contains(point);
}

View* View::hitTest(Point point)
{
    if (ignoresTouches() || !pointInside(point))
        return nullptr;
    // Copied because hitTest overrides may change subviews; walked from the back so the top-most
    // child wins.
    auto children = subviews_;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const auto& child = *it;
        // Takes the point into the child's bounds coordinates through the inverse of the child's
        // transform to this view.
        Point local = child->transformToSuperview().inverted().apply(point);
        if (View* hit = child->hitTest(local))
            return hit;
    }
    return this;
}

// --- Touches: the responder chain runs up the superviews ---

void View::touchBegan(const Touch& touch)
{
    // A root view drops the touch.
    if (superview_)
        superview_->touchBegan(touch);
}

void View::touchMoved(const Touch& touch)
{
    if (superview_)
        superview_->touchMoved(touch);
}

void View::touchEnded(const Touch& touch)
{
    if (superview_)
        superview_->touchEnded(touch);
}

void View::touchCancelled(const Touch& touch)
{
    if (superview_)
        superview_->touchCancelled(touch);
}

// --- Gesture recognisers ---

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer)
{
    if (!recognizer)
        return;
    // Re-adding to the same view is ignored, so the list holds no duplicate.
    if (recognizer->view_ == this)
        return;
    // A recogniser on another view is removed there first, which detaches it before the new link
    // is set.
    if (recognizer->view_)
        recognizer->view_->removeGestureRecognizer(recognizer.get());
    recognizer->view_ = this;
    recognizers_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer)
{
    auto it = std::find_if(recognizers_.begin(), recognizers_.end(),
                           [&](const auto& r) { return r.get() == recognizer; });
    if (it == recognizers_.end())
        return;
    // Held across the erase so detachFromView runs on a live object even when the list was its
    // only owner.
    auto hold = *it;
    recognizers_.erase(it);
    hold->detachFromView();
}

bool View::gestureRecognizerShouldBegin(GestureRecognizer&)
{
    return true;
}

// --- First responder ---

View* View::firstResponder()
{
    return firstResponderRef().get();
}

bool View::isFirstResponder() const
{
    return firstResponderRef().get() == this;
}

bool View::becomeFirstResponder()
{
    // Already first responder: succeeds without running the hooks.
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    // The current first responder must resign first; if it refuses, nothing changes.
    if (View* old = firstResponder())
        if (!old->resignFirstResponder())
            return false;
    firstResponderRef() = WeakRef<View>(this);
    didBecomeFirstResponder();
    setNeedsDisplay();
    return true;
}

bool View::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    // Cleared before didResignFirstResponder, so the hook sees the view no longer first responder.
    firstResponderRef() = nullptr;
    didResignFirstResponder();
    setNeedsDisplay();
    return true;
}

// --- Layout ---

void View::setNeedsLayout()
{
    // The flag keeps each view in the queue at most once per pass.
    if (needsLayout_)
        return;
    needsLayout_ = true;
    auto& queue = layoutQueue();
    queue.views.push_back(WeakRef<View>(this));
    if (!queue.posted) {
        queue.posted = true;
        // One task drains the whole queue; posted is reset and the list moved out first, so views
        // marked during the pass fill a fresh queue and post a new task.
        RunLoop::main().post([] {
            auto& q = layoutQueue();
            q.posted = false;
            auto views = std::move(q.views);
            q.views.clear();
            for (auto& ref : views)
                if (View* v = ref.get())
                    v->layoutIfNeeded();
        });
    }
}

void View::layoutIfNeeded()
{
    if (needsLayout_) {
        // Cleared before layoutSubviews, so a layoutSubviews that marks the view again queues
        // another pass.
        needsLayout_ = false;
        layoutSubviews();
        if (didLayoutSubviewsHandler_)
            didLayoutSubviewsHandler_(*this);
    }
    // Children are visited even when this view was not marked; the copy guards against a child's
    // layout changing this list.
    auto children = subviews_;
    for (auto& child : children)
        child->layoutIfNeeded();
}

Size View::sizeThatFits(Size) const
{
    return bounds_.size;
}

void View::sizeToFit()
{
    // Keeps the current frame's origin with the fitted size; under an axis-aligned scale setFrame
    // divides that size by the scale.
    Size fit = sizeThatFits(bounds_.size);
    Rect f = frame();
    setFrame(Rect(f.origin, fit));
}

// --- Hooks ---

void View::setWillMoveToWindowHandler(std::function<void(View&, Window*)> handler)
{
    willMoveToWindowHandler_ = std::move(handler);
}

void View::setDidMoveToWindowHandler(std::function<void(View&, Window*)> handler)
{
    didMoveToWindowHandler_ = std::move(handler);
}

void View::setDidLayoutSubviewsHandler(std::function<void(View&)> handler)
{
    didLayoutSubviewsHandler_ = std::move(handler);
}

// --- Drawing ---

void View::setNeedsDisplay()
{
    auto& state = displayState();
    // With no host handler nothing is posted, and while a call is pending further requests are
    // absorbed.
    if (!state.handler || state.posted)
        return;
    state.posted = true;
    RunLoop::main().post([] {
        auto& s = displayState();
        // Cleared before the handler runs, so changes the handler makes post another turn.
        s.posted = false;
        if (s.handler)
            s.handler();
    });
}

void View::setDisplayInvalidationHandler(std::function<void()> handler)
{
    displayState().handler = std::move(handler);
}

// --- Dumps ---

void View::describe(ViewDescription& d) const
{
    // Only values off their defaults are added: tag 0, not hidden, alpha 1, identity transform;
    // the layer contents are always added.
    if (tag_ != 0)
        d.add("tag", static_cast<double>(tag_));
    if (hidden_)
        d.addFlag("hidden");
    if (alpha_ != 1)
        d.add("alpha", alpha_);
    if (!transform_.isIdentity())
        d.addRaw("transform", toString(transform_),
                 Json::array({transform_.a, transform_.b, transform_.c, transform_.d, transform_.tx, transform_.ty}));
    d.addImage("contents", layer_.contents());
}

} // namespace tk
