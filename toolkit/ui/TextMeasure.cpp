/*
 * Measures text with Pango by turning the toolkit's font, attributed runs and line-break settings
 * into a PangoLayout and reading its logical extents. One shared context is built lazily on first
 * use. Each measure call builds and frees its own layout, font descriptions and attribute list
 * through unique_ptr deleters. The string overload wraps its text in an AttributedString.
 */
#include "ui/TextMeasure.h"

#include "ui/FontWarmUp.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <memory>

namespace tk {

namespace {

// These deleters let unique_ptr release Pango and GObject handles on every return path.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct FontDescriptionFree {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
struct AttrListUnref {
    void operator()(PangoAttrList* l) const { pango_attr_list_unref(l); }
};
using FontDescription = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

PangoContext* context()
{
    // Main thread only, like everything of ours; made once, on the font map
    // prepared at launch when there is one.
    static std::unique_ptr<PangoContext, GObjectUnref> ctx([] {
        FontWarmUp::adopt();
        return pango_font_map_create_context(pango_cairo_font_map_get_default());
    }());
    return ctx.get();
}

FontDescription describe(const Font& font)
{
    return FontDescription(pango_font_description_from_string(font.pangoDescription().c_str()));
}

} // namespace

Size TextMeasure::measure(const AttributedString& text, const Font& font, double maxWidth, int lines,
                          LineBreakMode mode)
{
    // Empty text is reported as zero size without building a layout.
    if (text.empty())
        return {0, 0};
    std::unique_ptr<PangoLayout, GObjectUnref> layout(pango_layout_new(context()));
    auto desc = describe(font);
    pango_layout_set_font_description(layout.get(), desc.get());
    pango_layout_set_text(layout.get(), text.string().c_str(), static_cast<int>(text.string().size()));

    if (!text.runs().empty()) {
        std::unique_ptr<PangoAttrList, AttrListUnref> attrs(pango_attr_list_new());
        for (const auto& run : text.runs()) {
            // Run offsets are used directly as Pango's byte indices, so a run's start and length
            // count bytes of the UTF-8 string.
            auto start = static_cast<guint>(run.start);
            auto end = static_cast<guint>(run.start + run.length);
            if (run.attributes.font) {
                auto runDesc = describe(*run.attributes.font);
                // Pango copies the description, and the list takes ownership of the attribute, so
                // only runDesc is freed at the end of this block.
                PangoAttribute* a = pango_attr_font_desc_new(runDesc.get());
                a->start_index = start;
                a->end_index = end;
                pango_attr_list_insert(attrs.get(), a);
            }
            if (run.attributes.underline != UnderlineStyle::None) {
                PangoAttribute* a = pango_attr_underline_new(run.attributes.underline == UnderlineStyle::Double
                                                                 ? PANGO_UNDERLINE_DOUBLE
                                                                 : PANGO_UNDERLINE_SINGLE);
                a->start_index = start;
                a->end_index = end;
                pango_attr_list_insert(attrs.get(), a);
            }
        }
        // The layout keeps its own reference to the list, so attrs drops only its own reference at
        // the end of the block.
        pango_layout_set_attributes(layout.get(), attrs.get());
    }

    // Only lines == 1 stops wrapping; 0 (any number of lines) and counts above one both wrap.
    bool wraps = lines != 1;
    if (maxWidth > 0) {
        // Pango widths are in Pango units: maxWidth 100 becomes 100 * PANGO_SCALE = 102400.
        pango_layout_set_width(layout.get(), static_cast<int>(maxWidth * PANGO_SCALE));
        // Every mode other than CharWrap, Clip included, wraps at word boundaries and falls back
        // to characters for a word too long for the line.
        pango_layout_set_wrap(layout.get(), mode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
        switch (mode) {
        case LineBreakMode::TruncateHead: ellipsize = PANGO_ELLIPSIZE_START; break;
        case LineBreakMode::TruncateMiddle: ellipsize = PANGO_ELLIPSIZE_MIDDLE; break;
        case LineBreakMode::TruncateTail: ellipsize = PANGO_ELLIPSIZE_END; break;
        default: break;
        }
        if (!wraps && ellipsize == PANGO_ELLIPSIZE_NONE)
            ellipsize = PANGO_ELLIPSIZE_END; // one line that cannot wrap is cut
        pango_layout_set_ellipsize(layout.get(), ellipsize);
        if (lines > 0)
            pango_layout_set_height(layout.get(), -lines);
    }

    PangoRectangle logical{};
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    // The extents are in Pango units; dividing by PANGO_SCALE and rounding up gives whole points,
    // so 51300 units becomes 50.1 and then 51.
    double w = std::ceil(static_cast<double>(logical.width) / PANGO_SCALE);
    double h = std::ceil(static_cast<double>(logical.height) / PANGO_SCALE);
    // The reported width is never more than maxWidth, even when the logical width is wider.
    if (maxWidth > 0 && w > maxWidth)
        w = maxWidth;
    return {w, h};
}

Size TextMeasure::measure(const std::string& text, const Font& font, double maxWidth, int lines, LineBreakMode mode)
{
    return measure(AttributedString(text), font, maxWidth, lines, mode);
}

} // namespace tk
