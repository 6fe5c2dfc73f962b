#pragma once

#include "foundation/Clock.h"
#include "ui/Geometry.h"
#include "ui/Object.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;

namespace tk {
class View;
}

namespace tk::host {

// Draws a view tree with Cairo and Pango. It needs no display: the window's
// drawing area and headless screenshots (Screenshot.h) use the same code.
//
// What is drawn, for each view that is not hidden and whose presented alpha
// is above 0, back to front:
//  - geometry from the PRESENTED values (center, bounds, transform, alpha), so
//    running animations show; bounds' origin shifts the subviews (scrolling);
//    alpha composites the view with its subtree as one group;
//  - the background colour, rounded by the layer's corner radius;
//  - the layer's contents image, stretched over the bounds;
//  - the view's own content (see below), then its subviews; with
//    clipsToBounds both are clipped to the (rounded) bounds;
//  - the layer's border on top, inside the bounds.
// Own content by kind: labels (Label), images (ImageView: content mode, the
// current frame of a playing GIF; a button's image darkens while the button
// is highlighted, as the platform's custom buttons do), switches, text fields
// (border style, text or placeholder, secure bullets, a caret while editing)
// and text views. Buttons and table cells need nothing of their own: their
// titles, images, backgrounds and accessories are subviews.
//
// Other kinds can register a painter (addPainter); the first painter that
// claims a view draws its own content instead of the built-in ones.
//
// Before drawing, one pass over the tree works out where each view and its
// subtree can paint (in the target's pixels, within the clips that hold for
// it). A view is left out with its subtree when that area lies outside the
// clip or under opaque views drawn later (views with an opaque background
// colour, no corner radius, no rotation and no translucent ancestor, which
// together cover it); its own background and content alone are left out
// when such views drawn after them (its subviews included) cover them. A
// translucent view's group is only as large as that area. What is drawn does
// not change: only work whose pixels would not show is skipped.
class Renderer {
public:
    Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws `root` and its subtree. cr's user space must be the coordinate
    // space of root's superview in points: window coordinates for a window.
    void draw(cairo_t* cr, const View& root);

    // Views whose content a native widget shows on top (a text field being
    // edited in a native entry): their text is left out, the rest is drawn.
    void setNativeContentTest(std::function<bool(const View&)> test) { nativeContent_ = std::move(test); }

    // A painter draws a view's own content into its bounds coordinates
    // (`bounds` is the presented bounds) and returns true when it took the view.
    using Painter = std::function<bool(cairo_t* cr, const View& view, const Rect& bounds)>;
    static void addPainter(Painter painter);

    // True while this renderer's own transitions run (a switch's thumb
    // sliding after a flip); the host keeps drawing frames meanwhile.
    bool isAnimating() const;
    static constexpr Seconds switchFlipDuration = 0.2;

    // Scroll indicators (ScrollView): a dark translucent bar 2.5 points thick,
    // 2.5 points in from the right (bottom) edge, drawn over the content; its
    // length is the visible share of the content (at least 36 points, less
    // while the content is pulled past an edge) and its place follows the
    // offset, within the content insets. Only for an axis that scrolls and
    // whose indicator is shown; they show while the view is dragged or moves
    // by itself, stay for indicatorHold after the last such move (or a
    // flash), then fade out over indicatorFade. A web view's scroll view gets
    // none: the page's engine draws its own.
    static constexpr Seconds indicatorHold = 0.5;
    static constexpr Seconds indicatorFade = 0.3;
    static constexpr double indicatorThickness = 2.5;

    // Views drawn by the last draw() (tests, benchmarks).
    std::size_t viewsDrawn() const { return viewsDrawn_; }

    // Geometry as drawn: presented values, from a view's bounds coordinates to
    // the window's (the root's superview's space).
    static AffineTransform presentedTransformToWindow(const View& view);
    // The part of the view's bounds that shows in window coordinates: clipped
    // by the ancestors that clip to their bounds and by the root's bounds.
    // Empty when it or an ancestor is hidden or fully transparent.
    static Rect visibleRectInWindow(const View& view);

private:
    // A pixel-space box (x0, y0)-(x1, y1).
    struct Box {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool isEmpty() const { return !(x1 > x0 && y1 > y0); }
    };
    // One view of the pass before drawing, in drawing order.
    struct Node {
        const View* view = nullptr;
        Box area;            // where it and its subtree can paint, whole pixels
        Box own;             // where its background, contents and content can paint
        std::size_t end = 0; // one past its subtree's last node
        bool skip = false;
        bool skipOwn = false; // its background and content are under an opaque subview or later view
    };
    struct Occluder {
        Box box; // whole pixels the view's background covers completely
        std::size_t index = 0;
    };
    void plan(cairo_t* cr, const View& root);
    Box planView(const View& view, const AffineTransform& toPixels, const Box& clip, bool opaqueChain);
    // Whether the occluders from node `from` on cover the whole area.
    bool covered(const Box& area, std::size_t from) const;

    void drawView(cairo_t* cr, const View& view);
    void keepSwitchesCurrent(const View& view);
    void drawContent(cairo_t* cr, const View& view, const Rect& bounds);
    void drawSwitch(cairo_t* cr, const View& view, const Rect& bounds);
    void drawScrollIndicators(cairo_t* cr, const View& view, const Rect& bounds);
    struct SwitchState {
        WeakRef<const View> view;
        bool on = false;
        Seconds changedAt = -1;
    };
    std::map<const View*, SwitchState> switches_;
    std::function<bool(const View&)> nativeContent_;
    Seconds indicatorsUntil_ = -1; // indicators drawn are fading until then

    std::vector<Node> nodes_;
    std::vector<Occluder> occluders_;
    std::size_t cursor_ = 0;
    bool planned_ = false; // false: draw everything (the tree changed under the plan)
    double pixelScaleX_ = 1, pixelScaleY_ = 1;
    std::size_t viewsDrawn_ = 0;
};

} // namespace tk::host
