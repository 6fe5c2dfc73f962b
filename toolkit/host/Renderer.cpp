/*
 * Draws a view tree into a Cairo context in two passes over the same views in the same order. plan
 * records in nodes_ one Node per drawable view, a view before its subtree, with the whole pixels
 * its subtree and its own painting can reach, and in occluders_ the pixels that opaque,
 * axis-aligned backgrounds fill; covered then marks what later occluders hide. drawView walks the
 * tree again, advancing cursor_ through nodes_ to skip hidden work, and draws everything once a
 * view fails to match its node. switches_ and indicatorsUntil_ outlive a draw so switch slides and
 * indicator fades span frames.
 */
#include "host/Renderer.h"

#include "foundation/RunLoop.h"
#include "host/TextPainter.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/Switch.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/View.h"
#include "ui/WebView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tk::host {

namespace {

// Shared by every renderer; drawContent tries the painters in the order they were added, and
// ownReach gives up bounding a view's painting while any painter is registered.
std::vector<Renderer::Painter>& painters()
{
    static std::vector<Renderer::Painter> list;
    return list;
}

void setColor(cairo_t* cr, const Color& c)
{
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

// The radius is clamped to half the shorter side, so a 10×6 rectangle asked for radius 5 gets 3; a
// radius of 0 or less gives a plain rectangle. The arcs go clockwise from the top-right corner,
// and the new sub-path keeps the shape from joining a current point left by earlier path calls.
void roundedRect(cairo_t* cr, const Rect& r, double radius)
{
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    if (radius <= 0) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    double x0 = r.x(), y0 = r.y(), x1 = r.maxX(), y1 = r.maxY();
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Checked together with isInvertible before a transform is used, so a view whose presented
// transform is degenerate or non-finite is dropped with its subtree in both the plan and the
// drawing.
bool finite(const AffineTransform& t)
{
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
           std::isfinite(t.tx) && std::isfinite(t.ty);
}

// From a view's bounds coordinates to its superview's, with presented values.
AffineTransform presentedToSuperview(const View& view)
{
    Rect b = view.presentedBounds();
    Point c = view.presentedCenter();
    // Moves the bounds' centre to the origin, applies the presented transform about it, then moves
    // it to the presented centre: bounds (0, 0, 100, 50) centred at (200, 100) with the identity
    // map (0, 0) to (150, 75). A bounds origin of (0, 30) shifts everything 30 up instead, which
    // is how scrolling moves the subviews.
    return AffineTransform::translation(-b.x() - b.width() / 2, -b.y() - b.height() / 2)
        .concat(view.presentedTransform())
        .concat(AffineTransform::translation(c.x, c.y));
}

cairo_matrix_t toCairo(const AffineTransform& t)
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

// A button's image view darkens while the button is held, unless the button
// has a picture of its own for the highlighted state.
bool darkensWhileHighlighted(const ImageView& view)
{
    // Only the button's own internal image views count, and only while it is held and they are
    // shown; equal images for the highlighted and normal states mean the button gives no
    // highlighted picture of its own.
    auto* button = dynamic_cast<const Button*>(view.superview());
    if (!button || !view.isInternal() || !button->isHighlighted() || view.isHidden())
        return false;
    if (&view == button->imageView())
        return button->imageForState(Control::Highlighted) == button->imageForState(Control::Normal);
    if (&view == button->backgroundImageView())
        return button->backgroundImageForState(Control::Highlighted) == button->backgroundImageForState(Control::Normal);
    return false;
}

// Where an image view's picture goes within the presented bounds `b`.
Rect imageTarget(const ImageView& imageView, const Rect& b)
{
    Rect target = imageView.imageRect();
    // The model bounds may differ from the presented ones mid-animation:
    // place the picture relative to what is drawn.
    Rect model = imageView.bounds();
    // Scales the image rectangle's offset and size by the presented-to-model ratio: model width
    // 100, presented width 50 and an image at x 10, 80 wide give fx 0.5 and a target at b.x() + 5,
    // 40 wide. A zero-sized model leaves the target as is.
    if (!(model == b) && model.width() > 0 && model.height() > 0) {
        double fx = b.width() / model.width(), fy = b.height() / model.height();
        target = Rect(b.x() + (target.x() - model.x()) * fx, b.y() + (target.y() - model.y()) * fy,
                      target.width() * fx, target.height() * fy);
    }
    return target;
}

void drawImage(cairo_t* cr, const ImageRef& image, const Rect& rect, std::size_t frame, bool darken)
{
    if (!darken) {
        image->draw(cr, rect, frame);
        return;
    }
    if (rect.isEmpty())
        return;
    // The picture stays inside its rectangle: the darkening group needs no more.
    cairo_save(cr);
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(cr);
    // Painting the picture, then 30% black through the picture itself as a mask, darkens only
    // where the picture has coverage; its transparent parts stay transparent.
    cairo_push_group(cr);
    image->draw(cr, rect, frame);
    cairo_pattern_t* picture = cairo_pop_group(cr);
    cairo_set_source(cr, picture);
    cairo_paint(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
    cairo_mask(cr, picture);
    cairo_pattern_destroy(picture);
    cairo_restore(cr);
}

void drawTextField(cairo_t* cr, const TextField& field, const Rect& b, bool native)
{
    // The border is drawn even for native fields: native only leaves out the text and the caret.
    // padding is the horizontal room between border and text: 2 inside a line or bezel, 7 inside a
    // rounded rectangle, 0 without a border.
    constexpr double inset = 7;
    double padding = 0;
    switch (field.borderStyle()) {
    case TextField::BorderStyle::None: break;
    case TextField::BorderStyle::Line:
        // Offsetting by half a point and shrinking by one centres the 1-point stroke half a point
        // inside the bounds, so at unit scale it fills exactly the outer row of pixels.
        cairo_rectangle(cr, b.x() + 0.5, b.y() + 0.5, b.width() - 1, b.height() - 1);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        padding = 2;
        break;
    case TextField::BorderStyle::Bezel:
        cairo_rectangle(cr, b.x() + 0.5, b.y() + 0.5, b.width() - 1, b.height() - 1);
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        padding = 2;
        break;
    case TextField::BorderStyle::RoundedRect:
        roundedRect(cr, Rect(b.x() + 0.25, b.y() + 0.25, b.width() - 0.5, b.height() - 0.5), 5);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
        cairo_set_line_width(cr, 0.5);
        cairo_stroke(cr);
        padding = inset;
        break;
    }
    if (native)
        return;
    TextBlock block;
    block.font = field.font();
    block.alignment = field.textAlignment();
    block.lineBreak = LineBreakMode::Clip;
    const std::string& text = field.text();
    if (!text.empty()) {
        std::string shown = text;
        if (field.isSecureTextEntry()) {
            shown.clear();
            // Bytes of the form 10xxxxxx continue a UTF-8 sequence, so counting the others gives
            // one bullet per code point: a 6-byte text of five characters, one of them two bytes
            // long, shows five bullets.
            for (std::size_t i = 0; i < text.size(); ++i)
                if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
                    shown += "\xE2\x80\xA2"; // one bullet per character
        }
        block.text = AttributedString(shown);
        block.color = field.textColor();
        if (field.isSecureTextEntry())
            block.font.family = "DejaVu Sans"; // the CJK face's bullet is full-width
    } else {
        block.text = AttributedString(field.placeholder());
        block.color = Color::white(0.7);
    }
    // Only the left and right sides are inset by padding; the text keeps the field's full height.
    Rect area = b.inset({0, padding, 0, padding});
    Rect drawn = TextPainter::draw(cr, block, area);
    if (field.isEditing()) {
        // A caret after the text (the toolkit keeps none of its own: typing appends).
        double x = text.empty() ? drawn.x() : drawn.maxX();
        // Clamped so the 2-point caret stays in the text area even when the text overflows; the
        // max keeps the upper bound no lower than the lower one for areas under 2 points wide, as
        // std::clamp requires.
        x = std::clamp(x, area.x(), std::max(area.x(), area.maxX() - 2));
        cairo_rectangle(cr, x, drawn.y(), 2, drawn.height());
        cairo_set_source_rgb(cr, 0, 122 / 255.0, 1);
        cairo_fill(cr);
    }
}

void drawTextView(cairo_t* cr, const TextView& view, const Rect& b)
{
    TextBlock block;
    block.text = AttributedString(view.text());
    block.font = view.font();
    block.color = view.textColor();
    block.alignment = view.textAlignment();
    block.lines = 0;
    block.lineBreak = LineBreakMode::WordWrap;
    // The platform's text container inset (8 above and below) and line padding (5).
    Rect area = b.inset({8, 5, 8, 5});
    Rect drawn = TextPainter::draw(cr, block, area, VerticalPlacement::Top);
    if (view.isEditing()) {
        // The caret goes at the right edge of the drawn text's rectangle, one estimated line
        // height (1.2 times the font size, 20.4 for a 17-point font) above its bottom, or at the
        // area's top-left with no text; only its right side is clamped.
        double x = view.text().empty() ? area.x() : drawn.maxX();
        double lineHeight = view.font().size * 1.2;
        double y = view.text().empty() ? area.y() : drawn.maxY() - lineHeight;
        cairo_rectangle(cr, std::min(x, area.maxX() - 2), y, 2, lineHeight);
        cairo_set_source_rgb(cr, 0, 122 / 255.0, 1);
        cairo_fill(cr);
    }
}


// Where a view's own drawing (background, contents, content, indicators,
// border) can reach, in its bounds coordinates `b`; none when it cannot be
// told (painters, text views, which place their caret by the text).
std::optional<Rect> ownReach(const View& view, const Rect& b)
{
    // No reach makes the node's own area the whole clip inside the view, so nothing it paints can
    // be taken as covered.
    if (!painters().empty() || dynamic_cast<const TextView*>(&view))
        return std::nullopt;
    if (const auto* imageView = dynamic_cast<const ImageView*>(&view)) {
        // An image's target can extend past the bounds, so the reach is the union of both: bounds
        // (0, 0, 100, 100) with a target (-20, 10, 140, 80) reach (-20, 0, 140, 100).
        Rect target = imageTarget(*imageView, b);
        if (!imageView->image() || target.isEmpty())
            return b;
        double x0 = std::min(b.x(), target.x()), y0 = std::min(b.y(), target.y());
        double x1 = std::max(b.maxX(), target.maxX()), y1 = std::max(b.maxY(), target.maxY());
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
    // drawSwitch uses the default size whatever the bounds, so a small switch paints past them;
    // the 2-point margin holds the thumb shadow's 1.5-point drop.
    if (dynamic_cast<const Switch*>(&view)) {
        // Drawn at its own size from the origin, the thumb's shadow a little below.
        return Rect(b.x() - 2, b.y() - 2, std::max(b.width(), Switch::defaultSize.width) + 4,
                    std::max(b.height(), Switch::defaultSize.height) + 4);
    }
    return b;
}

// The same visibility test drawView makes first, so plan and drawing agree on which views get
// nodes.
bool drawable(const View& view)
{
    return !view.isHidden() && view.presentedAlpha() > 0;
}

} // namespace

void Renderer::addPainter(Painter painter)
{
    painters().push_back(std::move(painter));
}

// Entries for switches whose views have died are pruned first; the plan is dropped after drawing,
// so it is only used by the draw that made it.
void Renderer::draw(cairo_t* cr, const View& root)
{
    std::erase_if(switches_, [](const auto& entry) { return !entry.second.view.get(); });
    plan(cr, root);
    viewsDrawn_ = 0;
    drawView(cr, root);
    planned_ = false;
    nodes_.clear();
    occluders_.clear();
}

void Renderer::plan(cairo_t* cr, const View& root)
{
    nodes_.clear();
    occluders_.clear();
    cursor_ = 0;
    planned_ = false;

    // User space to the target's pixels (device scale included).
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(cairo_get_group_target(cr), &sx, &sy);
    if (!(sx > 0) || !(sy > 0))
        return;
    pixelScaleX_ = sx;
    pixelScaleY_ = sy;
    // The user-space matrix followed by the device scale: the identity on a surface scaled 2 gives
    // a = d = 2. Any early return leaves planned_ false, and drawView then draws every view.
    AffineTransform toPixels{m.xx * sx, m.yx * sy, m.xy * sx, m.yy * sy, m.x0 * sx, m.y0 * sy};
    if (!finite(toPixels) || !toPixels.isInvertible())
        return;
    double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    // The clip extents are in user space; their bounding box in pixels bounds everything the plan
    // considers.
    Rect clipRect = toPixels.apply(Rect(cx0, cy0, cx1 - cx0, cy1 - cy0));
    Box clip{clipRect.x(), clipRect.y(), clipRect.maxX(), clipRect.maxY()};
    if (clip.isEmpty())
        return;

    planView(root, toPixels, clip, true);

    // Covered: inside the opaque backgrounds drawn after the whole subtree
    // (or, for the view's own painting, after it: its subviews come later).
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        Node& node = nodes_[i];
        if (node.area.isEmpty()) {
            node.skip = true;
            continue;
        }
        node.skip = covered(node.area, node.end);
        node.skipOwn = node.skip || node.own.isEmpty() || covered(node.own, i + 1);
    }
    planned_ = true;
}

// Splits the rest into pieces outside each occluder in turn: area (0, 0, 10, 10) less occluder (0,
// 0, 10, 4) leaves (0, 4, 10, 10), which a second occluder (0, 4, 10, 10) takes entirely, so the
// area is covered. Occluders are in node order, so skipping indices below from keeps only views
// drawn later. Past 32 pieces it answers false, bounding the work at the cost of drawing something
// hidden.
bool Renderer::covered(const Box& area, std::size_t from) const
{
    // What is left of the area after each later occluder takes its part;
    // covered when nothing is left. A very fragmented rest counts as shown.
    constexpr std::size_t mostPieces = 32;
    std::vector<Box> rest{area};
    std::vector<Box> next;
    for (const auto& o : occluders_) {
        if (o.index < from)
            continue;
        next.clear();
        for (const Box& r : rest) {
            if (o.box.x0 >= r.x1 || o.box.x1 <= r.x0 || o.box.y0 >= r.y1 || o.box.y1 <= r.y0) {
                next.push_back(r);
                continue;
            }
            // Up to four pieces of r outside o: above, below, left, right.
            if (r.y0 < o.box.y0)
                next.push_back({r.x0, r.y0, r.x1, o.box.y0});
            if (o.box.y1 < r.y1)
                next.push_back({r.x0, o.box.y1, r.x1, r.y1});
            // The side pieces span only the rows the occluder overlaps, so no two pieces overlap.
            const double y0 = std::max(r.y0, o.box.y0), y1 = std::min(r.y1, o.box.y1);
            if (r.x0 < o.box.x0)
                next.push_back({r.x0, y0, o.box.x0, y1});
            if (o.box.x1 < r.x1)
                next.push_back({o.box.x1, y0, r.x1, y1});
        }
        rest.swap(next);
        if (rest.empty())
            return true;
        if (rest.size() > mostPieces)
            return false;
    }
    return false;
}

// The node is pushed before the subviews so nodes_ follows the order drawView visits views; area
// and end are filled in after them. Returns the subtree's area, empty when the view draws nothing,
// and passes its own clip and opaque chain down.
Renderer::Box Renderer::planView(const View& view, const AffineTransform& toPixels, const Box& clip, bool opaqueChain)
{
    // The same views as drawView visits.
    if (!drawable(view))
        return {};
    AffineTransform toSuper = presentedToSuperview(view);
    if (!finite(toSuper) || !toSuper.isInvertible())
        return {};
    const std::size_t index = nodes_.size();
    nodes_.push_back({&view, {}, {}, 0, false, false});

    const AffineTransform t = toSuper.concat(toPixels);
    const Rect b = view.presentedBounds();
    auto toBox = [&](const Rect& r) {
        Rect p = t.apply(r);
        return Box{p.x(), p.y(), p.maxX(), p.maxY()};
    };
    auto meet = [](const Box& a, const Box& c) {
        return Box{std::max(a.x0, c.x0), std::max(a.y0, c.y0), std::min(a.x1, c.x1), std::min(a.y1, c.y1)};
    };

    const double alpha = view.presentedAlpha();
    const bool opaque = opaqueChain && alpha >= 1;
    // A background is an occluder only when the view and each ancestor are fully opaque, it has no
    // corner radius and the transform has no rotation or shear (b and c zero), so its pixel box is
    // what it fills.
    if (opaque && view.layer().cornerRadius() <= 0 && t.b == 0 && t.c == 0) {
        if (auto bg = view.backgroundColor(); bg && bg->alpha >= 1) {
            // Only pixels the fill covers completely (its edges are blended).
            Box filled = meet(toBox(b), clip);
            // Shrinks to the pixels fully inside: 10.3 to 20.7 becomes 11 to 20.
            Box inner{std::ceil(filled.x0), std::ceil(filled.y0), std::floor(filled.x1), std::floor(filled.y1)};
            if (!inner.isEmpty())
                occluders_.push_back({inner, index});
        }
    }

    Box inner = clip;
    // Subviews get the clip narrowed to the bounds only when the view clips; otherwise they may
    // paint wherever the parent's clip allows.
    if (view.clipsToBounds())
        inner = meet(inner, toBox(b));
    Box area{};
    if (auto reach = ownReach(view, b))
        area = meet(toBox(*reach), view.clipsToBounds() ? inner : clip);
    else
        area = inner;
    // Whole pixels, with one to spare for antialiased edges, and never past the clip.
    const Box clipPixels{std::floor(clip.x0), std::floor(clip.y0), std::ceil(clip.x1), std::ceil(clip.y1)};
    // Widens to whole pixels plus one: 10.3 to 20.7 becomes 9 to 22, then limited to the clip's
    // own pixels.
    auto roundOut = [&](const Box& a) {
        return meet({std::floor(a.x0) - 1, std::floor(a.y0) - 1, std::ceil(a.x1) + 1, std::ceil(a.y1) + 1}, clipPixels);
    };
    if (!area.isEmpty())
        nodes_[index].own = roundOut(area);
    // The subtree's area is the bounding box of the view's own area and each drawn subview's area.
    for (const auto& sub : view.subviews()) {
        Box child = planView(*sub, t, inner, opaque);
        if (child.isEmpty())
            continue;
        if (area.isEmpty())
            area = child;
        else
            area = {std::min(area.x0, child.x0), std::min(area.y0, child.y0), std::max(area.x1, child.x1),
                    std::max(area.y1, child.y1)};
    }
    if (!area.isEmpty())
        area = roundOut(area);
    nodes_[index].area = area;
    nodes_[index].end = nodes_.size();
    return area;
}

void Renderer::drawView(cairo_t* cr, const View& view)
{
    if (view.isHidden())
        return;
    double alpha = view.presentedAlpha();
    if (!(alpha > 0))
        return;
    AffineTransform toSuper = presentedToSuperview(view);
    if (!finite(toSuper) || !toSuper.isInvertible())
        return; // scaled to nothing

    const Node* node = nullptr;
    // A view that does not sit at cursor_ turns the plan off for the rest of this draw rather than
    // being matched with a wrong node.
    if (planned_) {
        if (cursor_ < nodes_.size() && nodes_[cursor_].view == &view)
            node = &nodes_[cursor_];
        else
            planned_ = false; // the tree is not the one planned: draw the rest whole
    }
    if (node) {
        // A skipped subtree jumps the cursor past its nodes; its switches still record their
        // state, so a flip made while covered does not slide when they show again.
        if (node->skip) {
            cursor_ = node->end;
            keepSwitchesCurrent(view);
            return;
        }
        ++cursor_;
    }
    ++viewsDrawn_;

    Rect b = view.presentedBounds();
    const Layer& layer = view.layer();
    double radius = layer.cornerRadius();

    cairo_save(cr);
    bool group = alpha < 1;
    // node->area is in pixels and Cairo applies the device scale even under the identity matrix,
    // so scaling by its inverse lands the rectangle on those pixels. The clip, set before
    // push_group, limits the group's surface; the user matrix is restored before the view's own
    // transform.
    if (group && node) {
        // The group's surface only as large as what the subtree can paint.
        cairo_matrix_t user;
        cairo_get_matrix(cr, &user);
        cairo_identity_matrix(cr);
        cairo_scale(cr, 1 / pixelScaleX_, 1 / pixelScaleY_);
        cairo_rectangle(cr, node->area.x0, node->area.y0, node->area.x1 - node->area.x0, node->area.y1 - node->area.y0);
        cairo_clip(cr);
        cairo_set_matrix(cr, &user);
    }
    cairo_matrix_t m = toCairo(toSuper);
    cairo_transform(cr, &m);
    if (group)
        cairo_push_group(cr);

    const bool own = !node || !node->skipOwn;
    if (auto bg = view.backgroundColor(); own && bg && !bg->isClear()) {
        roundedRect(cr, b, radius);
        setColor(cr, *bg);
        cairo_fill(cr);
    }

    cairo_save(cr);
    if (view.clipsToBounds()) {
        roundedRect(cr, b, radius);
        cairo_clip(cr);
    }
    if (own) {
        if (const auto& contents = layer.contents())
            contents->draw(cr, b);
        drawContent(cr, view, b);
    } else if (dynamic_cast<const Switch*>(&view)) {
        keepSwitchesCurrent(view);
    }
    for (const auto& sub : view.subviews())
        drawView(cr, *sub);
    drawScrollIndicators(cr, view, b);
    cairo_restore(cr);

    // Stroking a path inset by half the width keeps the border inside the bounds: width 2 on
    // bounds 0 to 100 strokes along 1 to 99, covering 0 to 100, with the radius reduced by 1 to
    // match.
    if (double w = layer.borderWidth(); w > 0) {
        Rect inner = b.insetBy(w / 2, w / 2);
        roundedRect(cr, inner, std::max(0.0, radius - w / 2));
        setColor(cr, layer.borderColor());
        cairo_set_line_width(cr, w);
        cairo_stroke(cr);
    }

    // The subtree was drawn into the group at full strength and is composited once with alpha, so
    // overlapping subviews do not show through one another.
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
}

// A view not yet tracked, or a new view at a freed address whose weak reference no longer matches,
// starts from its current state; a changed state is taken with no start time, so no slide is shown
// for it. Recurses into every subview.
void Renderer::keepSwitchesCurrent(const View& view)
{
    // A switch flipped while out of sight is already over when it shows again.
    if (const auto* sw = dynamic_cast<const Switch*>(&view)) {
        auto& state = switches_[&view];
        if (!state.view.is(&view))
            state = SwitchState{WeakRef<const View>(&view, view.lifetime()), sw->isOn(), -1};
        else if (state.on != sw->isOn())
            state = SwitchState{state.view, sw->isOn(), -1};
    }
    for (const auto& sub : view.subviews())
        keepSwitchesCurrent(*sub);
}

// Painters come first; the built-in kinds are then tried in this order and the first match draws.
// native only matters to text fields and text views.
void Renderer::drawContent(cairo_t* cr, const View& view, const Rect& b)
{
    for (const auto& painter : painters())
        if (painter(cr, view, b))
            return;
    bool native = nativeContent_ && nativeContent_(view);

    if (const auto* label = dynamic_cast<const Label*>(&view)) {
        if (label->text().empty())
            return;
        TextBlock block;
        block.text = label->attributedText();
        block.font = label->font();
        block.color = label->textColor();
        block.alignment = label->textAlignment();
        block.lines = label->numberOfLines();
        block.lineBreak = label->lineBreakMode();
        TextPainter::draw(cr, block, b);
        return;
    }
    if (const auto* imageView = dynamic_cast<const ImageView*>(&view)) {
        const ImageRef& image = imageView->image();
        if (!image)
            return;
        drawImage(cr, image, imageTarget(*imageView, b), imageView->currentFrameIndex(),
                  darkensWhileHighlighted(*imageView));
        return;
    }
    if (dynamic_cast<const Switch*>(&view)) {
        drawSwitch(cr, view, b);
        return;
    }
    if (const auto* field = dynamic_cast<const TextField*>(&view)) {
        drawTextField(cr, *field, b, native);
        return;
    }
    if (const auto* textView = dynamic_cast<const TextView*>(&view)) {
        if (!native)
            drawTextView(cr, *textView, b);
        return;
    }
}

void Renderer::drawSwitch(cairo_t* cr, const View& view, const Rect& b)
{
    const auto& sw = static_cast<const Switch&>(view);
    const Seconds now = RunLoop::main().now();
    // A first sighting records the state without a slide; a change since the last draw records now
    // as its start. 0.1 s after switching on, t is 0.5 and position is the ease-in-out value at
    // 0.5. A t past 1, or negative when the clock went back, ends the slide.
    auto& state = switches_[&view];
    if (!state.view.is(&view)) {
        state = SwitchState{WeakRef<const View>(&view, view.lifetime()), sw.isOn(), -1};
    } else if (state.on != sw.isOn()) {
        state.on = sw.isOn();
        state.changedAt = now;
    }
    // 0 = off, 1 = on; slides after a flip.
    double position = sw.isOn() ? 1 : 0;
    if (state.changedAt >= 0) {
        double t = (now - state.changedAt) / switchFlipDuration;
        if (t >= 1 || t < 0)
            state.changedAt = -1;
        else
            position = sw.isOn() ? Animation::ease(AnimationCurve::EaseInOut, t)
                                 : 1 - Animation::ease(AnimationCurve::EaseInOut, t);
    }

    // The platform draws a switch at its own size from the frame's origin.
    Rect track(b.x(), b.y(), Switch::defaultSize.width, Switch::defaultSize.height);
    double r = track.height() / 2;
    cairo_save(cr);
    // A disabled switch is drawn into a group and painted at half opacity, so its overlapping
    // parts do not add up.
    if (!sw.isEnabled())
        cairo_push_group(cr);
    Color onColor = sw.onTintColor().value_or(Color::rgb(76, 217, 100));
    Color offBorder = Color::rgb(229, 229, 229);
    roundedRect(cr, track, r);
    setColor(cr, Color::white());
    cairo_fill(cr);
    // As position goes from 0 to 1 the on colour fades in and the off border fades out.
    if (position > 0) {
        roundedRect(cr, track, r);
        setColor(cr, onColor.withAlpha(onColor.alpha * position));
        cairo_fill(cr);
    }
    if (position < 1) {
        roundedRect(cr, track.insetBy(0.75, 0.75), r - 0.75);
        setColor(cr, offBorder.withAlpha(1 - position));
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    }
    // The thumb is 4 less than the track's height; at position 0 its left edge is 2 in from the
    // track's left, at 1 its right edge 2 in from the track's right. Its shadow is the same circle
    // 1.5 lower, drawn first.
    double d = track.height() - 4;
    double x = track.x() + 2 + position * (track.width() - 4 - d);
    double cy = track.midY();
    cairo_arc(cr, x + d / 2, cy + 1.5, d / 2, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.15);
    cairo_fill(cr);
    cairo_arc(cr, x + d / 2, cy, d / 2, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.08);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
    if (!sw.isEnabled()) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, 0.5);
    }
    cairo_restore(cr);
}

void Renderer::drawScrollIndicators(cairo_t* cr, const View& view, const Rect& b)
{
    const auto* scroll = dynamic_cast<const ScrollView*>(&view);
    if (!scroll || dynamic_cast<const WebView*>(scroll->superview()))
        return;
    auto shownAt = scroll->scrollIndicatorsShownAt();
    if (!shownAt)
        return;
    double alpha = 1;
    if (!scroll->isDragging() && !scroll->isDecelerating() && !scroll->isScrollAnimating()) {
        Seconds since = RunLoop::main().now() - *shownAt;
        if (since >= indicatorHold + indicatorFade)
            return;
        indicatorsUntil_ = std::max(indicatorsUntil_, *shownAt + indicatorHold + indicatorFade);
        if (since > indicatorHold)
            alpha = 1 - (since - indicatorHold) / indicatorFade;
    }
    const EdgeInsets inset = scroll->contentInset();
    const Size content = scroll->contentSize();
    const Point offset = b.origin;
    constexpr double edge = 2.5, minLength = 36, minSquashed = 7;

    // One axis: `visible` and `total` lengths, the offset within
    // [-before, total - visible - before], the track from `start`, `length` long.
    auto bar = [&](double visible, double total, double position, double start, double length) {
        double range = total - visible;
        double fraction = std::clamp(position / range, 0.0, 1.0);
        double size = std::max(minLength, length * visible / total);
        double over = position < 0 ? -position : (position > range ? position - range : 0);
        size = std::max(minSquashed, std::min(size, length) - over);
        return std::pair<double, double>(start + (length - size) * fraction, size);
    };
    cairo_save(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35 * alpha);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, indicatorThickness);
    const double half = indicatorThickness / 2;
    double totalHeight = content.height + inset.top + inset.bottom;
    if (scroll->showsVerticalScrollIndicator() && totalHeight > b.height() + 0.5) {
        double trackStart = offset.y + inset.top + edge, trackLength = b.height() - inset.top - inset.bottom - 2 * edge;
        auto [y, size] = bar(b.height(), totalHeight, offset.y + inset.top, trackStart, trackLength);
        // Round caps reach half the thickness past each end, so the ends are pulled in by half to
        // keep the bar within its computed span.
        double x = b.maxX() - edge - half;
        cairo_move_to(cr, x, y + half);
        cairo_line_to(cr, x, y + size - half);
        cairo_stroke(cr);
    }
    double totalWidth = content.width + inset.left + inset.right;
    if (scroll->showsHorizontalScrollIndicator() && totalWidth > b.width() + 0.5) {
        double trackStart = offset.x + inset.left + edge, trackLength = b.width() - inset.left - inset.right - 2 * edge;
        auto [x, size] = bar(b.width(), totalWidth, offset.x + inset.left, trackStart, trackLength);
        double y = b.maxY() - edge - half;
        cairo_move_to(cr, x + half, y);
        cairo_line_to(cr, x + size - half, y);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

// True while an indicator fade runs or a live switch is within switchFlipDuration of its flip.
bool Renderer::isAnimating() const
{
    Seconds now = RunLoop::main().now();
    if (now < indicatorsUntil_)
        return true;
    return std::any_of(switches_.begin(), switches_.end(), [&](const auto& entry) {
        return entry.second.view.get() && entry.second.changedAt >= 0 && now - entry.second.changedAt < switchFlipDuration;
    });
}

AffineTransform Renderer::presentedTransformToWindow(const View& view)
{
    AffineTransform t;
    for (const View* v = &view; v; v = v->superview())
        t = t.concat(presentedToSuperview(*v));
    return t;
}

// A hidden ancestor or one under 1% opacity makes the view invisible. Its rectangle is then cut by
// each clipping ancestor's and by the topmost ancestor's whether it clips or not, each carried to
// window coordinates.
Rect Renderer::visibleRectInWindow(const View& view)
{
    for (const View* v = &view; v; v = v->superview())
        if (v->isHidden() || !(v->presentedAlpha() >= 0.01))
            return {};
    Rect visible = presentedTransformToWindow(view).apply(view.presentedBounds());
    for (const View* v = view.superview(); v; v = v->superview()) {
        if (v->clipsToBounds() || !v->superview())
            visible = visible.intersection(presentedTransformToWindow(*v).apply(v->presentedBounds()));
        if (visible.isEmpty())
            return {};
    }
    return visible;
}

} // namespace tk::host
