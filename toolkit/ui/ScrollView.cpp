/*
 * Moves a scroll view's bounds origin under a pan, then settles it on release. A finger drag
 * passes through a rubber band past the range edges. The release snaps to a page, springs back
 * inside, or glides with exponential slowing. beginDrag, updateDrag and endDrag follow the pan's
 * states. startMotion and stepMotion run each settling move on two run-loop timers, one repeating
 * each frame and one firing at the exact end. applyOffset is the single path that changes the
 * offset and tells the subclass, the observers and the delegate. dragging_ and motion_ are the
 * shared state that every callback re-checks after outside code has run.
 */
#include "ui/ScrollView.h"

#include "ui/Animation.h"
#include "ui/GestureRecognizer.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/ViewDescription.h"

#include <algorithm>
#include <cmath>

namespace tk {

// Remembers where the finger touched down: the pan's translation is not
// readable before it begins, and the axis test needs the way it went. A
// finger that touches a gliding content stops it there.
class ScrollView::PanDelegate : public GestureRecognizerDelegate {
public:
    explicit PanDelegate(ScrollView& scroll) : scroll_(scroll) {}
    // numberOfTouches() being zero marks the first finger. Only a glide is stopped here: a bounce
    // or an animated scroll goes on until a drag actually begins. Every touch is accepted.
    bool gestureRecognizer(GestureRecognizer& recognizer, const Touch& touch) override
    {
        if (recognizer.numberOfTouches() == 0) {
            touchDown = touch.locationInWindow();
            if (scroll_.motion_ && scroll_.motion_->kind == MotionKind::Deceleration)
                scroll_.stopScrolling();
        }
        return true;
    }
    Point touchDown;

private:
    ScrollView& scroll_;
};

namespace {

Json pointJson(Point p) { return Json::array({p.x, p.y}); }

// Maps a raw, finger-driven offset to the shown one by scaling the excess past an edge. With min 0
// and raw -100, it returns 0 - 100 * 0.5 = -50.
double rubberAxis(double raw, double min, double max)
{
    if (raw < min)
        return min - (min - raw) * ScrollView::overscrollResistance;
    if (raw > max)
        return max + (raw - max) * ScrollView::overscrollResistance;
    return raw;
}

// Inverse of rubberAxis: a shown -50 gives back a raw -100. A drag that starts while over-scrolled
// therefore continues without a jump.
double unRubberAxis(double offset, double min, double max)
{
    if (offset < min)
        return min - (min - offset) / ScrollView::overscrollResistance;
    if (offset > max)
        return max + (offset - max) / ScrollView::overscrollResistance;
    return offset;
}

} // namespace

ScrollView::ScrollView()
    : ScrollView(Rect{})
{
}

ScrollView::ScrollView(const Rect& frame)
    : View(frame)
    , pan_(std::make_shared<PanGestureRecognizer>())
    , panDelegate_(std::make_shared<PanDelegate>(*this))
{
    setClipsToBounds(true);
    // The recogniser holds its delegate weakly, so panDelegate_ is what keeps it alive.
    pan_->setDelegate(WeakRef<GestureRecognizerDelegate>(panDelegate_));
    pan_->addTarget(this, &ScrollView::handlePan);
    addGestureRecognizer(pan_);
}

ScrollView::~ScrollView()
{
    // Invalidates any motion timers so that none fires for this view after it is gone.
    stopScrolling();
}

// --- Content ---

void ScrollView::setContentOffset(Point offset, bool animated)
{
    if (animated) {
        // A target equal to the current offset cancels only an animated scroll. A running glide or
        // bounce carries on.
        if (offset == contentOffset()) {
            if (isScrollAnimating())
                stopScrolling();
            return;
        }
        startMotion(MotionKind::Animation, offset, scrollAnimationDuration, false);
        return;
    }
    // Stops first, so a pending tick cannot overwrite the offset that was just set.
    stopScrolling();
    applyOffset(offset);
}

void ScrollView::setContentSize(Size size)
{
    if (size == contentSize_)
        return;
    contentSize_ = size;
    setNeedsDisplay();
    notify(ContentSizeChanged);
}

void ScrollView::setContentInset(const EdgeInsets& inset)
{
    if (inset == contentInset_)
        return;
    contentInset_ = inset;
    notify(ContentInsetChanged);
}

Point ScrollView::minimumContentOffset() const
{
    return {-contentInset_.left, -contentInset_.top};
}

Point ScrollView::maximumContentOffset() const
{
    Point min = minimumContentOffset();
    Size size = bounds().size;
    // max never drops below min, which clampToRange relies on. With content height 1000 and bounds
    // height 600, max y is 400; with content height 300, 300 - 600 gives -300, so max y falls back
    // to min y.
    return {std::max(min.x, contentSize_.width + contentInset_.right - size.width),
            std::max(min.y, contentSize_.height + contentInset_.bottom - size.height)};
}

bool ScrollView::canScrollHorizontally() const
{
    // alwaysBounce* bypasses the size test but never scrollEnabled_.
    return scrollEnabled_
        && (alwaysBounceHorizontal_
            || contentSize_.width + contentInset_.left + contentInset_.right > bounds().size.width);
}

bool ScrollView::canScrollVertically() const
{
    return scrollEnabled_
        && (alwaysBounceVertical_
            || contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().size.height);
}

void ScrollView::setScrollEnabled(bool enabled)
{
    scrollEnabled_ = enabled;
    pan_->setEnabled(enabled);
}

// --- Dragging ---

bool ScrollView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer)
{
    if (&recognizer != pan_.get())
        return View::gestureRecognizerShouldBegin(recognizer);
    // Movement since touch-down, converted from window space into this view's space so that a
    // transformed ancestor does not mislead the axis test.
    Point moved = pan_->locationInView(nullptr) - panDelegate_->touchDown;
    moved = transformToRoot().inverted().applyToVector(moved);
    // Ties count as vertical: a move of (8, -8), or no move at all, asks canScrollVertically().
    bool vertical = std::abs(moved.y) >= std::abs(moved.x);
    return vertical ? canScrollVertically() : canScrollHorizontally();
}

void ScrollView::handlePan(PanGestureRecognizer* pan)
{
    if (!pan)
        return;
    // Keeps the view retained while delegate and observer callbacks run inside this handler.
    auto keep = retained();
    switch (pan->state()) {
    case GestureState::Began:
        beginDrag();
        break;
    case GestureState::Changed:
        // Changed, Ended and Cancelled act only on a drag that beginDrag started and endDrag has
        // not yet closed.
        if (dragging_)
            updateDrag();
        break;
    case GestureState::Ended:
        if (dragging_)
            endDrag(false);
        break;
    case GestureState::Cancelled:
        if (dragging_)
            endDrag(true);
        break;
    default:
        break;
    }
}

void ScrollView::beginDrag()
{
    stopScrolling();
    dragging_ = true;
    // The axes are fixed for the whole drag, even if the content size changes during it.
    dragScrollsX_ = canScrollHorizontally();
    dragScrollsY_ = canScrollVertically();
    dragStartOffset_ = contentOffset();
    // The raw start is the unbanded position, so a drag from a shown -50 resumes from raw -100.
    dragStartRaw_ = unRubberBand(dragStartOffset_);
    notify(DraggingChanged);
    if (auto* d = delegate())
        d->scrollViewWillBeginDragging(*this);
    // Re-checked after the delegate callback. The first update applies the translation gathered
    // before the pan began.
    if (dragging_)
        updateDrag();
}

void ScrollView::updateDrag()
{
    Point t = pan_->translationInView(this);
    // Example: raw start y 0 and a finger 100 points down give raw -100, which shows -50 with min
    // 0. Axes that do not scroll keep their start offset.
    Point raw = dragStartRaw_ - t;
    Point target = dragStartOffset_;
    Point banded = rubberBand(raw);
    if (dragScrollsX_)
        target.x = banded.x;
    if (dragScrollsY_)
        target.y = banded.y;
    applyOffset(target);
}

void ScrollView::endDrag(bool cancelled)
{
    // A cancelled drag releases with zero velocity, so it never glides or flicks a page.
    Point fingerVelocity = cancelled ? Point{} : pan_->velocityInView(this);
    // Negated because the content moves against the finger. Axes that are not being dragged get
    // zero.
    Point velocity{dragScrollsX_ ? -fingerVelocity.x : 0, dragScrollsY_ ? -fingerVelocity.y : 0};
    Point released = contentOffset();
    // Taken before the observers run, since they may change the inset and so the range.
    bool wasOutside = released != clampToRange(released);

    dragging_ = false;
    notify(DraggingChanged);
    if (dragging_)
        return; // an observer started something new

    // Re-read because observers may have moved the offset.
    Point current = contentOffset();
    std::optional<MotionKind> kind;
    Point target = current;
    Seconds duration = bounceDuration;
    bool exponential = false;
    if (pagingEnabled_) {
        target = pagingTarget(velocity);
        if (target != current)
            kind = MotionKind::Bounce;
    } else if (wasOutside || current != clampToRange(current)) {
        target = clampToRange(current);
        if (target != current)
            kind = MotionKind::Bounce;
    } else {
        // glideTarget may replace duration through its reference parameter. Only a glide uses the
        // exponential curve.
        target = glideTarget(velocity, duration);
        if (target != current) {
            kind = MotionKind::Deceleration;
            exponential = true;
        }
    }
    if (kind)
        startMotion(*kind, target, duration, exponential);
    // willDecelerate is true only when a motion was actually started.
    if (auto* d = delegate())
        d->scrollViewDidEndDragging(*this, kind.has_value());
}

Point ScrollView::clampToRange(Point offset) const
{
    Point min = minimumContentOffset();
    Point max = maximumContentOffset();
    return {std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y)};
}

Point ScrollView::rubberBand(Point raw) const
{
    if (!bounces_)
        return clampToRange(raw);
    Point min = minimumContentOffset();
    Point max = maximumContentOffset();
    return {rubberAxis(raw.x, min.x, max.x), rubberAxis(raw.y, min.y, max.y)};
}

Point ScrollView::unRubberBand(Point offset) const
{
    Point min = minimumContentOffset();
    Point max = maximumContentOffset();
    return {unRubberAxis(offset.x, min.x, max.x), unRubberAxis(offset.y, min.y, max.y)};
}

Point ScrollView::pagingTarget(Point velocity) const
{
    Point current = contentOffset();
    Size page = bounds().size;
    Point target = current;
    auto axis = [](double offset, double start, double pageSize, double v) {
        // Example: page width 375 and a drag begun at x 375 (page 1). A flick at +400 targets (1 +
        // 1) * 375 = 750. A slow release at 500 rounds to page 1, that is 375. Axes with a zero
        // page size are skipped, and the final clamp keeps a flick from leaving the range.
        if (std::abs(v) >= pagingFlickVelocity) {
            double startPage = std::round(start / pageSize);
            return (startPage + (v > 0 ? 1 : -1)) * pageSize;
        }
        return std::round(offset / pageSize) * pageSize;
    };
    if (dragScrollsX_ && page.width > 0)
        target.x = axis(current.x, dragStartOffset_.x, page.width, velocity.x);
    if (dragScrollsY_ && page.height > 0)
        target.y = axis(current.y, dragStartOffset_.y, page.height, velocity.y);
    return clampToRange(target);
}

Point ScrollView::glideTarget(Point velocity, Seconds& duration) const
{
    Point current = contentOffset();
    // speed is the larger of the two components.
    double speed = std::max(std::abs(velocity.x), std::abs(velocity.y));
    if (speed < minimumGlideVelocity)
        return current;
    // An exponential decay with time constant tau travels velocity * tau in total. At 1000 points
    // per second that is 325 points, clamped to the range edges.
    Point target = clampToRange(current + velocity * decelerationTimeConstant);
    if (std::abs(target.x - current.x) < 0.5 && std::abs(target.y - current.y) < 0.5)
        return current;
    // The time the unclamped glide takes to come within half a point of rest.
    duration = std::max(frameInterval, decelerationTimeConstant * std::log(speed * decelerationTimeConstant / 0.5));
    return target;
}

// --- Motion ---

void ScrollView::stopScrolling()
{
    // Invalidates both timers before dropping the motion, and sends no delegate callback.
    if (!motion_)
        return;
    if (motion_->ticker)
        motion_->ticker->invalidate();
    if (motion_->end)
        motion_->end->invalidate();
    motion_.reset();
}

void ScrollView::startMotion(MotionKind kind, Point to, Seconds duration, bool exponential)
{
    stopScrolling();
    auto motion = std::make_unique<Motion>();
    motion->kind = kind;
    motion->from = contentOffset();
    motion->to = to;
    motion->start = RunLoop::main().now();
    motion->duration = std::max(duration, 0.0);
    motion->exponential = exponential;
    motion_ = std::move(motion);
    // A non-positive duration applies the target at once, end callback included.
    if (motion_->duration <= 0) {
        stepMotion(true);
        return;
    }
    // The timers hold the view only weakly, so they do nothing once it is gone.
    WeakRef<ScrollView> self(this);
    motion_->ticker = RunLoop::main().scheduleTimer(frameInterval, true, [self](Timer&) {
        if (auto* s = self.get())
            s->stepMotion(false);
    });
    motion_->end = RunLoop::main().after(motion_->duration, [self] {
        if (auto* s = self.get())
            s->stepMotion(true);
    });
}

void ScrollView::stepMotion(bool last)
{
    if (!motion_)
        return;
    auto keep = retained();
    Motion* motion = motion_.get();
    double fraction = 1;
    if (!last) {
        Seconds elapsed = RunLoop::main().now() - motion->start;
        fraction = elapsed / motion->duration;
        // The end timer lands exactly on the target, so a tick at or past the end does nothing.
        if (fraction >= 1)
            return; // the end timer lands exactly on the target
        if (motion->exponential) {
            double tau = decelerationTimeConstant;
            // Normalised so that it reaches 1 at the duration. With elapsed equal to tau and a
            // duration of 2.1 s, it is 0.632 / 0.998, about 0.63.
            fraction = (1 - std::exp(-elapsed / tau)) / (1 - std::exp(-motion->duration / tau));
        } else {
            fraction = Animation::ease(
                motion->kind == MotionKind::Animation ? AnimationCurve::EaseInOut : AnimationCurve::EaseOut, fraction);
        }
    }
    Point p = last ? motion->to : motion->from + (motion->to - motion->from) * fraction;
    applyOffset(p);
    // The comparison uses the pointer only. scrollViewDidScroll may have stopped this motion or
    // started another, and then no end callback is sent.
    if (!last || motion_.get() != motion)
        return; // still going, or someone took over from a callback
    // kind is copied before stopScrolling frees the motion. The delegate hears of the end with
    // motion_ already cleared, so isDecelerating() reads false and the delegate may start a new
    // motion.
    MotionKind kind = motion->kind;
    stopScrolling();
    if (auto* d = delegate()) {
        if (kind == MotionKind::Animation)
            d->scrollViewDidEndScrollingAnimation(*this);
        else
            d->scrollViewDidEndDecelerating(*this);
    }
}

void ScrollView::applyOffset(Point offset)
{
    Point old = contentOffset();
    // An unchanged offset notifies no one.
    if (offset == old)
        return;
    Rect b = bounds();
    b.origin = offset;
    // Only drags and motions stamp the indicator time, so jumps made in code do not show the
    // indicators.
    if (dragging_ || motion_)
        indicatorsShownAt_ = RunLoop::main().now();
    setBounds(b);
    contentOffsetDidChange(old);
    notify(ContentOffsetChanged);
    if (auto* d = delegate())
        d->scrollViewDidScroll(*this);
}

void ScrollView::flashScrollIndicators()
{
    indicatorsShownAt_ = RunLoop::main().now();
    setNeedsDisplay();
}

void ScrollView::boundsSizeDidChange(Size oldSize)
{
    View::boundsSizeDidChange(oldSize);
    notify(BoundsSizeChanged);
}

void ScrollView::describe(ViewDescription& description) const
{
    View::describe(description);
    // Lists only the values that differ from their defaults.
    if (contentOffset() != Point{})
        description.addRaw("contentOffset", toString(contentOffset()), pointJson(contentOffset()));
    if (contentSize_ != Size{})
        description.addRaw("contentSize", toString(contentSize_),
                           Json::array({contentSize_.width, contentSize_.height}));
    if (contentInset_ != EdgeInsets{})
        description.addRaw("contentInset", toString(contentInset_),
                           Json::array({contentInset_.top, contentInset_.left, contentInset_.bottom,
                                        contentInset_.right}));
}

} // namespace tk
