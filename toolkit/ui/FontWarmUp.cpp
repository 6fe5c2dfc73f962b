#include "ui/FontWarmUp.h"

#include <pango/pangocairo.h>

#include <memory>
#include <thread>

namespace tk {

namespace {

struct WarmUp {
    std::thread thread;
    PangoFontMap* fontMap = nullptr; // handed over to the main thread by adopt()

    // A program that ends before its first text (a refused option) still
    // waits for the thread.
    ~WarmUp()
    {
        if (thread.joinable())
            thread.join();
        if (fontMap)
            g_object_unref(fontMap);
    }
};

std::unique_ptr<WarmUp>& pending()
{
    static std::unique_ptr<WarmUp> warmUp;
    return warmUp;
}

// Every script the screens show: Chinese titles, Latin letters, digits.
constexpr const char* sample = "头条新闻业界八卦视频评测成功为您推荐条内容评论 Aa0123456789";

} // namespace

void FontWarmUp::start(const std::vector<Font>& fonts)
{
    if (pending())
        return;
    auto warmUp = std::make_unique<WarmUp>();
    WarmUp* state = warmUp.get();
    std::vector<std::string> descriptions;
    for (const auto& font : fonts)
        descriptions.push_back(font.pangoDescription());
    // The font map, its context and a layout are made here: GObject types
    // registered on two threads at once can deadlock in GLib's type system
    // (a class initialiser on one thread waiting for a type the other is
    // registering), so the thread only loads fonts into objects whose types
    // already exist. Cheap: no font is loaded yet.
    //
    // The context keeps the default font options, as the contexts of
    // TextMeasure and the host's TextPainter do: a font map keeps its fonts
    // (their faces, shaping data and glyph caches) per font options, so a
    // context set up from the sample surface's options would warm fonts the
    // main thread never uses.
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* context = pango_font_map_create_context(map);
    g_object_unref(pango_layout_new(context));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1024, 64);
    cairo_t* cr = cairo_create(surface);
    state->thread = std::thread([state, map, context, surface, cr, descriptions = std::move(descriptions)] {
        // Drawn too, so that the glyphs' outlines are read as well.
        for (const auto& text : descriptions) {
            PangoFontDescription* description = pango_font_description_from_string(text.c_str());
            PangoLayout* layout = pango_layout_new(context);
            pango_layout_set_font_description(layout, description);
            pango_layout_set_text(layout, sample, -1);
            int width = 0, height = 0;
            pango_layout_get_size(layout, &width, &height);
            cairo_move_to(cr, 0, 0);
            pango_cairo_show_layout(cr, layout);
            g_object_unref(layout);
            pango_font_description_free(description);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        g_object_unref(context);
        state->fontMap = map;
    });
    pending() = std::move(warmUp);
}

void FontWarmUp::adopt()
{
    auto warmUp = std::move(pending());
    if (!warmUp)
        return;
    warmUp->thread.join();
    if (warmUp->fontMap)
        pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(warmUp->fontMap)); // takes its own reference
}

} // namespace tk
