#pragma once

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "ui/ActionList.h"
#include "ui/ScrollViewDelegate.h"
#include "ui/View.h"

#include <memory>
#include <optional>

namespace tk {

class GestureRecognizer;
class PanGestureRecognizer;

// A view that shows a larger content through its bounds: contentOffset is
// the bounds' origin, the point of the content at the top-left corner.
// Subviews are laid out in content coordinates. Clips to its bounds.
//
// Scroll range: from (-inset.left, -inset.top) to
// (contentWidth + inset.right - width, contentHeight + inset.bottom - height),
// the upper end never below the lower one.
//
// Dragging goes through its own PanGestureRecognizer (panGestureRecognizer()):
//  - The pan begins only along an axis the view can scroll: the content plus
//    insets is larger than the bounds on that axis, or alwaysBounce* is on
//    for it (tables bounce vertically). A drag along another axis fails the
//    pan, so it reaches an enclosing scroll view (a vertical list inside
//    horizontal pages) or another recogniser. scrollEnabled NO disables the
//    pan, so touches go on to the content and its tap recognisers.
//  - The content follows the finger from where it touched down (the pan's
//    translation, the 10 points before it began included): offset = offset at
//    the start − translation, per axis that can scroll.
//  - Past an edge the content moves at half the finger's speed (rubber band,
//    overscrollResistance): a finger 100 points past the top edge shows 50
//    points above it. Pull-to-refresh arms on that over-scroll. bounces NO
//    stops the content at the edges instead.
//  - The pan's translationInView is what a delegate reads in
//    scrollViewDidScroll; outside a drag (deceleration, animations, code) it
//    reads zero.
//
// On release (scrollViewDidEndDragging):
//  - paging: the content snaps to the nearest whole page (page = bounds size);
//    a flick faster than pagingFlickVelocity turns one page in its direction
//    from the page where the drag began;
//  - released past an edge: it springs back inside (bounceDuration, ease-out);
//  - otherwise, released faster than minimumGlideVelocity: it glides on and
//    slows down exponentially (time constant decelerationTimeConstant), ending
//    at an edge at the latest (it does not bounce off it);
//  - otherwise it stays.
// Observers of DraggingChanged (pull-to-refresh) run before the release is
// decided, so an inset they add is part of the range the content springs to.
//
// Motion is deterministic on the run loop's clock: the scroll view itself moves
// contentOffset step by step, every frameInterval, and at the exact end time;
// scrollViewDidScroll follows every step. This differs from view block
// animations (Animation.h), where the model value jumps at once: here
// contentOffset reads the value on show. A plain setContentOffset inside an
// animation block is a bounds change like any other and joins the block.
// A finger touching down stops a glide where it is; a drag or a plain
// setContentOffset stops any motion. An interrupted motion sends no end
// callback.
class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(const Rect& frame);
    ~ScrollView() override;
    const char* className() const override { return "ScrollView"; }

    static constexpr double overscrollResistance = 0.5;
    static constexpr Seconds scrollAnimationDuration = 0.3; // animated setContentOffset, ease-in-out
    static constexpr Seconds bounceDuration = 0.3;          // spring-back and page snap, ease-out
    static constexpr Seconds decelerationTimeConstant = 0.325;
    static constexpr double minimumGlideVelocity = 200;     // points per second
    static constexpr double pagingFlickVelocity = 300;      // points per second
    static constexpr Seconds frameInterval = 1.0 / 60;

    // --- Content ---
    Point contentOffset() const { return bounds().origin; }
    // Not clamped to the scroll range. Animated: moves there over
    // scrollAnimationDuration, then scrollViewDidEndScrollingAnimation; a
    // target equal to the current offset does nothing.
    void setContentOffset(Point offset, bool animated = false);
    Size contentSize() const { return contentSize_; }
    // Observers of ContentSizeChanged hear of real changes only: setting the
    // size it already has notifies no one.
    void setContentSize(Size size);
    EdgeInsets contentInset() const { return contentInset_; }
    // Leaves contentOffset where it is.
    void setContentInset(const EdgeInsets& inset);

    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

    // --- Behaviour ---
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool value) { alwaysBounceVertical_ = value; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool value) { alwaysBounceHorizontal_ = value; }
    // Scroll indicators: the host draws them while the content moves under
    // the user's finger, glides, bounces or scrolls animated, and for a moment
    // after (see scrollIndicatorsShownAt); a programmatic jump does not show
    // them. flashScrollIndicators() shows them now (the host calls it when the
    // wheel scrolls the view).
    bool showsHorizontalScrollIndicator() const { return showsHorizontalIndicator_; }
    void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontalIndicator_ = shows; }
    bool showsVerticalScrollIndicator() const { return showsVerticalIndicator_; }
    void setShowsVerticalScrollIndicator(bool shows) { showsVerticalIndicator_ = shows; }
    void flashScrollIndicators();
    // The run loop's time the indicators were last shown (a scroll that shows
    // them, or a flash); null when never.
    std::optional<Seconds> scrollIndicatorsShownAt() const { return indicatorsShownAt_; }

    // --- State ---
    // Its delegate is the scroll view's own (it watches touch-down): add
    // targets to it, but do not replace its delegate.
    PanGestureRecognizer* panGestureRecognizer() const { return pan_.get(); }
    // From the pan's beginning until the finger lifts.
    bool isDragging() const { return dragging_; }
    // From a release with willDecelerate until scrollViewDidEndDecelerating.
    bool isDecelerating() const { return motion_ && motion_->kind != MotionKind::Animation; }
    // An animated setContentOffset is under way.
    bool isScrollAnimating() const { return motion_ && motion_->kind == MotionKind::Animation; }

    // --- Delegate (weak) ---
    ScrollViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(WeakRef<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // --- Observers ---
    // For the scroll view's own companions (pull-to-refresh views, a web
    // view's bridge), besides the one delegate. Held weakly through their
    // owner, as target–actions are; each runs for the changes in its mask.
    enum Change : unsigned {
        ContentOffsetChanged = 1u << 0,
        ContentSizeChanged = 1u << 1,
        ContentInsetChanged = 1u << 2,
        DraggingChanged = 1u << 3, // isDragging() flipped
        BoundsSizeChanged = 1u << 4,
    };
    using Observers = ActionList<ScrollView>;
    Observers::Handle addObserver(std::weak_ptr<void> owner, Observers::Action action, unsigned changes)
    {
        return observers_.add(std::move(owner), std::move(action), changes);
    }
    template <class T, class Method>
        requires std::derived_from<T, Object>
    Observers::Handle addObserver(T* target, Method method, unsigned changes)
    {
        return observers_.add(target->lifetime(), bindAction<ScrollView>(target, method), changes);
    }
    // Held strongly, with no owner: must not capture the scroll view.
    Observers::Handle addObserver(Observers::Action action, unsigned changes)
    {
        return observers_.addUnowned(std::move(action), changes);
    }
    void removeObserver(Observers::Handle handle) { observers_.remove(handle); }
    void removeObserver(const Object* owner, unsigned changes = ~0u)
    {
        if (owner)
            observers_.removeOwner(owner->lifetime(), changes);
    }
    std::size_t observerCount(unsigned changes = ~0u) const { return observers_.count(changes); }

    void describe(ViewDescription& description) const override;

protected:
    // After every change of contentOffset, before the delegate hears of it.
    virtual void contentOffsetDidChange(Point oldOffset) { (void)oldOffset; }
    void boundsSizeDidChange(Size oldSize) override;
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
    void notify(unsigned change) { observers_.send(*this, change); }
    // Stops any motion (deceleration, bounce, animation) without callbacks.
    void stopScrolling();

private:
    class PanDelegate;
    enum class MotionKind { Animation, Deceleration, Bounce };
    struct Motion {
        MotionKind kind = MotionKind::Animation;
        Point from;
        Point to;
        Seconds start = 0;
        Seconds duration = 0;
        bool exponential = false; // the glide's curve; else eased
        TimerRef ticker;
        TimerRef end;
    };

    void handlePan(PanGestureRecognizer* pan);
    void beginDrag();
    void updateDrag();
    void endDrag(bool cancelled);
    // Moves the bounds and tells the subclass, the observers and the delegate.
    void applyOffset(Point offset);
    void startMotion(MotionKind kind, Point to, Seconds duration, bool exponential);
    void stepMotion(bool last);
    Point clampToRange(Point offset) const;
    Point rubberBand(Point raw) const;
    Point unRubberBand(Point offset) const;
    Point pagingTarget(Point velocity) const;
    Point glideTarget(Point velocity, Seconds& duration) const;

    Size contentSize_;
    EdgeInsets contentInset_;
    bool pagingEnabled_ = false;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool showsHorizontalIndicator_ = true;
    bool showsVerticalIndicator_ = true;

    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<PanDelegate> panDelegate_;
    WeakRef<ScrollViewDelegate> delegate_;
    Observers observers_;

    bool dragging_ = false;
    bool dragScrollsX_ = false;
    bool dragScrollsY_ = false;
    Point dragStartRaw_;
    Point dragStartOffset_;
    std::unique_ptr<Motion> motion_;
    std::optional<Seconds> indicatorsShownAt_;
};

} // namespace tk
