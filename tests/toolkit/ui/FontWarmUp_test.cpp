/*
 * Checks that warming fonts up in advance leaves text measurement unchanged and replaces Pango's
 * default cairo font map once. FontWarmUp::start is given the fonts to prepare, and the first
 * TextMeasure::measure then makes the prepared map the default. Each size it measures must equal
 * one taken on a brand-new font map, and a later adopt call leaves the default alone.
 */
#include "ui/FontWarmUp.h"
#include "ui/TextMeasure.h"

#include <gtest/gtest.h>

#include <pango/pangocairo.h>

#include <cmath>

namespace {

// The size Pango gives on a font map of its own, as TextMeasure rounds it.
tk::Size measuredAlone(const char* text, const tk::Font& font)
{
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* context = pango_font_map_create_context(map);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* description = pango_font_description_from_string(font.pangoDescription().c_str());
    pango_layout_set_font_description(layout, description);
    pango_layout_set_text(layout, text, -1);
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    pango_font_description_free(description);
    g_object_unref(layout);
    g_object_unref(context);
    g_object_unref(map);
    // Extents come in units of PANGO_SCALE (1024): a logical width of 51,300 units gives
    // ceil(50.1) = 51.
    return {std::ceil(static_cast<double>(logical.width) / PANGO_SCALE),
            std::ceil(static_cast<double>(logical.height) / PANGO_SCALE)};
}

TEST(FontWarmUp, TheFirstMeasureTakesOverThePreparedFontMapAndMeasuresAsWithoutIt)
{
    PangoFontMap* before = pango_cairo_font_map_get_default();
    // The extra reference keeps the old map alive, so a new map cannot take over its address and
    // defeat the inequality check below.
    g_object_ref(before);
    tk::FontWarmUp::start({tk::Font::systemFont(15), tk::Font::boldSystemFont(18)});

    const char* text = "头条新闻 Aa09";
    // systemFont(13) was not in the warm-up list, so fonts outside it must measure the same too.
    for (const tk::Font& font : {tk::Font::systemFont(15), tk::Font::boldSystemFont(18), tk::Font::systemFont(13)}) {
        SCOPED_TRACE(font.toString());
        EXPECT_EQ(tk::TextMeasure::measure(text, font), measuredAlone(text, font));
    }
    EXPECT_NE(pango_cairo_font_map_get_default(), before) << "the main thread now uses the prepared font map";
    PangoFontMap* adopted = pango_cairo_font_map_get_default();
    tk::FontWarmUp::adopt(); // once only: nothing more happens
    EXPECT_EQ(pango_cairo_font_map_get_default(), adopted);
    g_object_unref(before);
}

} // namespace
