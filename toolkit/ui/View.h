#pragma once

#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/Layer.h"
#include "ui/Object.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tk {

class GestureRecognizer;
class PropertyAnimation;
class Touch;
class ViewDescription;
class Window;

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center, Top, Bottom, Left, Right };

// Which view properties animate (Animation.h); frame is center plus bounds.
enum class AnimatedProperty { Center, Bounds, Transform, Alpha };

// A rectangle in the view tree.
//
// Ownership: a view owns its subviews (std::shared_ptr) and its gesture
// recognisers; the superview link is a plain pointer that the superview keeps
// right (cleared when the view leaves it, or when the superview dies). Views
// are made with std::make_shared, so that touches and animations can keep them
// alive; a view may build its subviews, recognisers and targets in its
// constructor.
//
// Geometry, as on the phone:
//  - bounds: the view's own coordinate space; its origin is the scroll offset
//    (what lies at the top-left corner), its size the view's size;
//  - center: where the bounds' mid-point lies in the superview's coordinates;
//  - transform: applied about the center (the app uses scale and identity);
//  - frame: derived. With the identity transform it is the rectangle of size
//    bounds.size centred on center. Under any other transform, frame reads as
//    the bounding box of the transformed bounds (a view scaled by 0.8 about its
//    centre reads a frame 0.8 times as large, centred on the same point).
//    Setting frame under a transform moves center to the frame's mid-point and,
//    when the transform keeps axes (scale and translation), sets bounds.size so
//    that frame reads back what was set; under a rotation only center moves.
//
// Animated properties (center, bounds, transform, alpha, and frame through
// center and bounds) have a model value, which changes at once, and a
// presented value that animations interpolate on the run loop's clock; the
// presented* accessors are what the host draws. See Animation.h.
//
// Layout: setNeedsLayout() marks the view and schedules one layout pass on the
// next run-loop turn (RunLoop::post); layoutIfNeeded() lays out at once.
// A change of bounds size, and adding or removing a subview, mark the view.
class View : public Object, public std::enable_shared_from_this<View> {
public:
    View();
    explicit View(const Rect& frame);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The type's name for dumps ("View", "Label", ...). Every subclass,
    // the app's included, overrides it with its own name.
    virtual const char* className() const { return "View"; }

    // --- Geometry (model values) ---
    Rect frame() const;
    void setFrame(const Rect& frame);
    Rect bounds() const { return bounds_; }
    void setBounds(const Rect& bounds);
    Point center() const { return center_; }
    void setCenter(Point center);
    AffineTransform transform() const { return transform_; }
    void setTransform(const AffineTransform& transform);

    // --- Geometry as presented (model values unless an animation runs) ---
    Rect presentedFrame() const;
    Rect presentedBounds() const;
    Point presentedCenter() const;
    AffineTransform presentedTransform() const;
    double presentedAlpha() const;

    // --- Appearance ---
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    // None: nothing is painted behind the subviews.
    std::optional<Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color);
    // The same flag as layer().masksToBounds().
    bool clipsToBounds() const { return layer_.masksToBounds(); }
    void setClipsToBounds(bool clips) { layer_.setMasksToBounds(clips); }
    bool isOpaque() const { return layer_.isOpaque(); }
    void setOpaque(bool opaque) { layer_.setOpaque(opaque); }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);
    Layer& layer() { return layer_; }
    const Layer& layer() const { return layer_; }

    // --- Behaviour ---
    // Off: the view and its whole subtree take no touches (hit-testing skips them).
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // Recorded only: the toolkit has no autoresizing masks.
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool value) { autoresizesSubviews_ = value; }

    // --- The tree ---
    View* superview() const { return superview_; }
    // Back to front: later subviews lie on top.
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // Appends on top. A null view, the view itself or one of its ancestors is
    // refused (nothing happens); a view that has another superview leaves it first.
    void addSubview(std::shared_ptr<View> view);
    // Index clamped to 0..count.
    void insertSubview(std::shared_ptr<View> view, std::size_t index);
    void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
    void bringSubviewToFront(const View* subview);
    void sendSubviewToBack(const View* subview);
    // No-op when detached. The view may die here if nothing else owns it.
    void removeFromSuperview();
    bool isDescendantOf(const View* ancestor) const; // true for the view itself
    // The window at the root of the tree, or null when the root is no window.
    Window* window() const;
    // The view itself or the first descendant (depth first, back to front)
    // whose tag is `tag`.
    View* viewWithTag(int tag);
    // A shared_ptr to this view (non-owning when the view was not made shared).
    std::shared_ptr<View> retained();

    // --- Coordinates ---
    // From this view's bounds coordinates to `to`'s; nullptr means the
    // window's (or, in a tree with no window, the root's). Views of different
    // trees convert through their roots as if both roots sat at the origin.
    Point convertPointTo(Point point, const View* to) const;
    Point convertPointFrom(Point point, const View* from) const;
    // The bounding box of the converted rectangle.
    Rect convertRectTo(const Rect& rect, const View* to) const;
    Rect convertRectFrom(const Rect& rect, const View* from) const;
    Rect frameInWindow() const { return convertRectTo(bounds_, nullptr); }
    // This view's bounds coordinates to the superview's, and to the root's.
    AffineTransform transformToSuperview() const;
    AffineTransform transformToRoot() const;

    // --- Hit-testing ---
    // `point` in this view's bounds coordinates. Returns null when the view is
    // hidden, has alpha < 0.01 or takes no touches (its subtree is skipped with
    // it), or when the point is not inside it (so a subview is never reached
    // at a point outside its superview's bounds); otherwise the front-most
    // subview's hit, or the view itself.
    virtual View* hitTest(Point point);
    virtual bool pointInside(Point point) const;
    // Hidden, nearly transparent or non-interactive.
    bool ignoresTouches() const;

    // --- Touches ---
    // Delivered by the window to the view hit at touch-down, unless a gesture
    // recogniser has cancelled the touch for views (then touchCancelled). The
    // default passes the touch on to the superview, as a responder chain does.
    virtual void touchBegan(const Touch& touch);
    virtual void touchMoved(const Touch& touch);
    virtual void touchEnded(const Touch& touch);
    virtual void touchCancelled(const Touch& touch);

    // --- Gesture recognisers ---
    // The view owns them. Adding one that sits on another view moves it.
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
    // Asked before a recogniser of this view begins or recognises; false makes it fail.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer);

    // --- First responder and keyboard ---
    // One view in the process is the first responder: the one that takes the
    // keyboard's text. A view may become it before it is in a window; the
    // keyboard then shows once it is (Window::isKeyboardShown). Leaving the
    // window resigns it.
    virtual bool canBecomeFirstResponder() const { return false; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;
    static View* firstResponder();

    // --- Layout ---
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Lays out this view if marked, then its subviews, depth first.
    void layoutIfNeeded();
    // The size that best fits its content within `size`; the base keeps its own size.
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();

    // --- Hooks for the controller layer ---
    // A view controller cannot subclass the views it manages, so it watches
    // them: these run after the matching virtual hooks below. One handler of
    // each kind per view (setting replaces).
    void setWillMoveToWindowHandler(std::function<void(View&, Window* next)> handler);
    void setDidMoveToWindowHandler(std::function<void(View&, Window* previous)> handler);
    void setDidLayoutSubviewsHandler(std::function<void(View&)> handler);
    // The view controller whose root view this is (weak; any Object).
    Object* controller() const { return controller_.get(); }
    void setController(WeakRef<Object> controller) { controller_ = std::move(controller); }

    // --- Drawing ---
    // Anything visible changed; the host redraws on the next turn. The
    // handler (one per process, the host's) is called at most once per change burst.
    void setNeedsDisplay();
    static void setDisplayInvalidationHandler(std::function<void()> handler);

    // --- Dumps ---
    // Adds this view's properties to a dump line (see ViewDump.h). Overrides
    // call the base first.
    virtual void describe(ViewDescription& description) const;
    // Internal parts of a control (a button's title label) are left out of dumps.
    bool isInternal() const { return internal_; }

protected:
    // Overridable moments, in this order for a move: willMoveToSuperview,
    // willMoveToWindow (when the window changes), the move, didMoveToSuperview,
    // didMoveToWindow. Every view of a moving subtree gets the window hooks.
    virtual void willMoveToSuperview(View* newSuperview);
    virtual void didMoveToSuperview();
    virtual void willMoveToWindow(Window* newWindow);
    virtual void didMoveToWindow();
    virtual void didAddSubview(View* subview);
    virtual void willRemoveSubview(View* subview);
    virtual void layoutSubviews();
    // Around a change of first responder.
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
    // Called when bounds' size changed (before layout is marked).
    virtual void boundsSizeDidChange(Size oldSize);

    void setInternal(bool internal) { internal_ = internal; }

private:
    friend class Animation;
    friend class Animator;
    friend class Window;

    void detachFromSuperview();
    void attach(std::shared_ptr<View> view, std::size_t index);
    void notifyWillMoveToWindow(Window* next);
    void notifyDidMoveToWindow(Window* previous);
    std::size_t indexOf(const View* subview) const;
    const PropertyAnimation* animationFor(AnimatedProperty property) const;
    void setAnimation(AnimatedProperty property, std::shared_ptr<PropertyAnimation> animation);
    void dropAnimation(AnimatedProperty property);

    Point center_;
    Rect bounds_;
    AffineTransform transform_;
    double alpha_ = 1;
    bool hidden_ = false;
    std::optional<Color> backgroundColor_;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    Layer layer_;
    bool userInteractionEnabled_ = true;
    int tag_ = 0;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = false;
    bool internal_ = false;

    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    std::map<AnimatedProperty, std::shared_ptr<PropertyAnimation>> animations_;

    std::function<void(View&, Window*)> willMoveToWindowHandler_;
    std::function<void(View&, Window*)> didMoveToWindowHandler_;
    std::function<void(View&)> didLayoutSubviewsHandler_;
    WeakRef<Object> controller_;
};

} // namespace tk
