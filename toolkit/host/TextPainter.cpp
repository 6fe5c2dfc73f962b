/*
 * Draws attributed text with Pango onto a Cairo context. TextPainter::draw gets a shaped layout
 * from one shared cache of recently used layouts, keyed by everything that decides line breaks and
 * glyphs. It then places the layout by alignment and vertical placement, clips it, shows it and
 * returns the rectangle the text takes. shape() builds a layout from the block's font, per-run
 * attributes, alignment and line-break mode, and stores its measures in points. The cache hands
 * out references, so each one must be used before the next lookup.
 */
#include "host/TextPainter.h"

#include "host/CairoHandles.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <list>
#include <unordered_map>

namespace tk::host {

namespace {

PangoContext* context()
{
    // The same construction as TextMeasure's context: default Cairo font map,
    // default font options, so layouts break and measure alike.
    static GObjectPtr<PangoContext> ctx(pango_font_map_create_context(pango_cairo_font_map_get_default()));
    return ctx.get();
}

PangoFontDescriptionPtr describe(const Font& font)
{
    return PangoFontDescriptionPtr(pango_font_description_from_string(font.pangoDescription().c_str()));
}

guint16 channel(double value)
{
    // Clamps to [0, 1] and scales to 16 bits: 0.5 gives lround(32767.5) = 32768, and 1.2 gives
    // 65535.
    return static_cast<guint16>(std::lround(std::clamp(value, 0.0, 1.0) * 65535.0));
}

void addColor(PangoAttrList* attrs, const Color& color, guint start, guint end)
{
    PangoAttribute* fg = pango_attr_foreground_new(channel(color.red), channel(color.green), channel(color.blue));
    fg->start_index = start;
    fg->end_index = end;
    pango_attr_list_insert(attrs, fg);
    // Pango reads an alpha of 0 as "unset"; 1/65535 is as transparent as it gets.
    PangoAttribute* alpha = pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(color.alpha)));
    alpha->start_index = start;
    alpha->end_index = end;
    pango_attr_list_insert(attrs, alpha);
}

PangoAttrListPtr attributesFor(const TextBlock& block)
{
    PangoAttrListPtr attrs(pango_attr_list_new());
    auto whole = static_cast<guint>(block.text.string().size());
    // The block's colour spans every byte first; each run's own colour is added afterwards over
    // its range.
    addColor(attrs.get(), block.color, 0, whole);
    for (const auto& run : block.text.runs()) {
        auto start = static_cast<guint>(run.start);
        // Run offsets are handed to Pango as byte indices into the UTF-8 string.
        auto end = static_cast<guint>(run.start + run.length);
        if (run.attributes.font) {
            auto desc = describe(*run.attributes.font);
            PangoAttribute* a = pango_attr_font_desc_new(desc.get());
            a->start_index = start;
            a->end_index = end;
            pango_attr_list_insert(attrs.get(), a);
        }
        if (run.attributes.color)
            addColor(attrs.get(), *run.attributes.color, start, end);
        if (run.attributes.underline != UnderlineStyle::None) {
            PangoAttribute* a = pango_attr_underline_new(
                run.attributes.underline == UnderlineStyle::Double ? PANGO_UNDERLINE_DOUBLE : PANGO_UNDERLINE_SINGLE);
            a->start_index = start;
            a->end_index = end;
            pango_attr_list_insert(attrs.get(), a);
        }
    }
    return attrs;
}

bool truncates(LineBreakMode mode)
{
    return mode == LineBreakMode::TruncateHead || mode == LineBreakMode::TruncateMiddle ||
           mode == LineBreakMode::TruncateTail;
}

PangoEllipsizeMode ellipsizeFor(LineBreakMode mode)
{
    switch (mode) {
    case LineBreakMode::TruncateHead: return PANGO_ELLIPSIZE_START;
    case LineBreakMode::TruncateMiddle: return PANGO_ELLIPSIZE_MIDDLE;
    case LineBreakMode::TruncateTail: return PANGO_ELLIPSIZE_END;
    default: return PANGO_ELLIPSIZE_NONE;
    }
}

PangoAlignment alignmentFor(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::Center: return PANGO_ALIGN_CENTER;
    case TextAlignment::Right: return PANGO_ALIGN_RIGHT;
    default: return PANGO_ALIGN_LEFT;
    }
}

// The height of the first `limit` lines (all when limit <= 0).
double visibleHeight(PangoLayout* layout, int limit)
{
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    double all = static_cast<double>(logical.height) / PANGO_SCALE;
    // With no limit, or no more lines than the limit, the whole logical height is the answer.
    if (limit <= 0 || pango_layout_get_line_count(layout) <= limit)
        return all;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    for (int i = 1; i < limit; ++i)
        pango_layout_iter_next_line(iter);
    int y0 = 0, y1 = 0;
    pango_layout_iter_get_line_yrange(iter, &y0, &y1);
    pango_layout_iter_free(iter);
    // The bottom of the last allowed line, measured from the logical top, so the result does not
    // depend on where the layout starts.
    return static_cast<double>(y1 - logical.y) / PANGO_SCALE;
}

// A shaped layout and its measures, as the drawing needs them.
struct Shaped {
    GObjectPtr<PangoLayout> layout;
    // Logical extents in points. With manualAlign set, the layout has no width, so Pango cannot
    // align it and draw() shifts it itself.
    double textWidth = 0;
    double textHeight = 0;
    double logicalX = 0; // points
    double logicalY = 0;
    bool manualAlign = false;
};

// What decides a layout's lines and glyphs (the colour is in its attributes).
struct ShapeKey {
    AttributedString text;
    Font font;
    Color color;
    TextAlignment alignment = TextAlignment::Natural;
    int lines = 1;
    LineBreakMode lineBreak = LineBreakMode::TruncateTail;
    // Stored in Pango units, so rectangles that round to the same width and height share one
    // entry. The rectangle's position is not part of the key, because a layout can be shown at any
    // origin.
    int width = 0;  // Pango units
    int height = 0; // Pango units
    friend bool operator==(const ShapeKey&, const ShapeKey&) = default;
};

struct ShapeKeyHash {
    std::size_t operator()(const ShapeKey& k) const
    {
        // Hashes only some of the fields. Every hashed field is also compared by ==, so equal keys
        // hash alike; keys that differ only in font name or colour share a bucket and are told
        // apart by ==.
        std::size_t h = std::hash<std::string>()(k.text.string());
        // The usual hash-combine step with the golden-ratio constant.
        auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
        mix(std::hash<double>()(k.font.size));
        mix(static_cast<std::size_t>(k.width));
        mix(static_cast<std::size_t>(k.height));
        mix(static_cast<std::size_t>(k.lines));
        mix(static_cast<std::size_t>(k.lineBreak) * 31 + static_cast<std::size_t>(k.alignment));
        mix(k.text.runs().size());
        return h;
    }
};

Shaped shape(const TextBlock& block, const Rect& rect)
{
    Shaped shaped;
    shaped.layout = GObjectPtr<PangoLayout>(pango_layout_new(context()));
    PangoLayout* layout = shaped.layout.get();
    auto desc = describe(block.font);
    pango_layout_set_font_description(layout, desc.get());
    const std::string& text = block.text.string();
    // The length is passed in bytes, so the whole string is used.
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    auto attrs = attributesFor(block);
    pango_layout_set_attributes(layout, attrs.get());
    pango_layout_set_alignment(layout, alignmentFor(block.alignment));
    pango_layout_set_justify(layout, block.alignment == TextAlignment::Justified);

    // A negative rectangle width counts as 0; widths are in Pango units (PANGO_SCALE per point).
    const int width = static_cast<int>(std::max(0.0, rect.width()) * PANGO_SCALE);
    if (block.lines == 1) {
        if (truncates(block.lineBreak)) {
            pango_layout_set_width(layout, width);
            pango_layout_set_ellipsize(layout, ellipsizeFor(block.lineBreak));
        } else {
            // Unwrapped: one long line, clipped below.
            pango_layout_set_width(layout, -1);
            shaped.manualAlign = true;
        }
    } else {
        pango_layout_set_width(layout, width);
        // Every multi-line mode except CharWrap wraps at words, falling back to characters.
        pango_layout_set_wrap(layout, block.lineBreak == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        if (truncates(block.lineBreak)) {
            pango_layout_set_ellipsize(layout, ellipsizeFor(block.lineBreak));
            pango_layout_set_height(layout, block.lines > 0 ? -block.lines
                                                            : static_cast<int>(std::max(0.0, rect.height()) * PANGO_SCALE));
        }
    }

    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    shaped.textWidth = static_cast<double>(logical.width) / PANGO_SCALE;
    shaped.textHeight = visibleHeight(layout, block.lines);
    shaped.logicalX = static_cast<double>(logical.x) / PANGO_SCALE;
    shaped.logicalY = static_cast<double>(logical.y) / PANGO_SCALE;
    return shaped;
}

// Shaped layouts by what shaped them, most recently used first. A list
// redrawn frame after frame shapes each label once; a changed text, font,
// colour, width or attribute is another key. Drawing happens on the main
// thread only.
class ShapeCache {
public:
    // At most this many layouts are kept. Text longer than longestKept is never cached.
    static constexpr std::size_t capacity = 512;
    // Text kept in all, in bytes (layouts take some tens of times that); a
    // longer text (a page in a text view) is shaped for its draw alone.
    static constexpr std::size_t textBudget = 256 * 1024;
    static constexpr std::size_t longestKept = 8 * 1024;

    const Shaped& get(const TextBlock& block, const Rect& rect)
    {
        const std::size_t bytes = block.text.string().size();
        // A long text is shaped into the one spare slot, which the next long text overwrites.
        // Together with eviction, this makes the returned reference valid only until the next
        // get().
        if (bytes > longestKept) {
            oneOff_ = shape(block, rect);
            return oneOff_;
        }
        ShapeKey key{block.text,
                     block.font,
                     block.color,
                     block.alignment,
                     block.lines,
                     block.lineBreak,
                     static_cast<int>(std::max(0.0, rect.width()) * PANGO_SCALE),
                     static_cast<int>(std::max(0.0, rect.height()) * PANGO_SCALE)};
        if (auto it = index_.find(key); it != index_.end()) {
            // Moves the hit to the front. List iterators survive splicing, so the iterator stored
            // in index_ stays valid.
            order_.splice(order_.begin(), order_, it->second);
            return it->second->second;
        }
        // Evicts from the least recently used end until there is room for one more entry and the
        // text budget holds. At 512 entries one is dropped, so the count after insertion is again
        // 512. The empty check ends the loop even when this text alone would exceed the budget.
        while (!order_.empty() && (order_.size() >= capacity || textBytes_ + bytes > textBudget)) {
            // The back entry's key is still needed to erase it from index_, so pop_back comes
            // last.
            textBytes_ -= order_.back().first.text.string().size();
            index_.erase(order_.back().first);
            order_.pop_back();
        }
        // key is an lvalue here, so the list gets a copy and the original can then be moved into
        // index_.
        order_.emplace_front(key, shape(block, rect));
        index_.emplace(std::move(key), order_.begin());
        textBytes_ += bytes;
        return order_.front().second;
    }

    static ShapeCache& shared()
    {
        static ShapeCache cache;
        return cache;
    }

private:
    std::list<std::pair<ShapeKey, Shaped>> order_;
    std::unordered_map<ShapeKey, std::list<std::pair<ShapeKey, Shaped>>::iterator, ShapeKeyHash> index_;
    std::size_t textBytes_ = 0;
    Shaped oneOff_;
};

} // namespace

Rect TextPainter::draw(cairo_t* cr, const TextBlock& block, const Rect& rect, VerticalPlacement placement)
{
    // The reference must be used before any other cache lookup.
    const Shaped& shaped = ShapeCache::shared().get(block, rect);
    PangoLayout* layout = shaped.layout.get();
    const std::string& text = block.text.string();
    const int limit = block.lines;
    const bool manualAlign = shaped.manualAlign;
    const double textWidth = shaped.textWidth;
    const double textHeight = shaped.textHeight;

    double x = rect.x();
    if (manualAlign) {
        switch (block.alignment) {
        // Example: rect width 100, text 60: centre adds 20 and right adds 40.
        case TextAlignment::Center: x += (rect.width() - textWidth) / 2; break;
        case TextAlignment::Right: x += rect.width() - textWidth; break;
        default: break;
        }
    }
    // Example: rect height 30, text 18: centring starts 6 below the top. Text taller than the
    // rectangle starts above it and is clipped.
    double y = placement == VerticalPlacement::Center ? rect.y() + (rect.height() - textHeight) / 2 : rect.y();

    cairo_save(cr);
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    if (limit > 0) {
        // Lines past the limit are not drawn at all.
        cairo_clip(cr);
        cairo_rectangle(cr, rect.x(), y, rect.width(), textHeight);
    }
    cairo_clip(cr);
    // Subtracting logicalY puts the logical top of the layout exactly at y.
    cairo_move_to(cr, x, y - shaped.logicalY);
    cairo_set_source_rgba(cr, block.color.red, block.color.green, block.color.blue, block.color.alpha);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);

    // Without manual alignment, Pango aligns within the layout width, so the logical x offset
    // gives the left edge.
    double left = manualAlign ? x : rect.x() + shaped.logicalX;
    if (text.empty()) {
        // Where a caret would stand.
        switch (block.alignment) {
        case TextAlignment::Center: left = rect.midX(); break;
        case TextAlignment::Right: left = rect.maxX(); break;
        default: left = rect.x(); break;
        }
    }
    return Rect(left, y, textWidth, textHeight);
}

} // namespace tk::host
