/*
 * Serves generated pictures by path. The constructor registers each known path with a size, a seed
 * and a format, and find draws a picture on its first request and keeps the encoded bytes in the
 * entry. draw paints a two-colour diagonal gradient and six translucent white shapes placed by
 * Scatter, so the same seed always yields the same pixels. png and jpeg then encode that surface.
 */
#include "site/Pictures.h"

#include "site/Catalog.h"
#include "site/CommentService.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace site {

namespace {

struct SurfaceUnref {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextUnref {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct PatternUnref {
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceUnref>;

struct Colour {
    double r, g, b;
};

// Eight colours; draw picks both gradient ends from this table by seed.
constexpr std::array<Colour, 8> kPalette = {{
    {0.00, 0.69, 0.92}, {0.95, 0.45, 0.20}, {0.30, 0.70, 0.40}, {0.55, 0.35, 0.75},
    {0.90, 0.75, 0.20}, {0.20, 0.35, 0.60}, {0.85, 0.30, 0.45}, {0.40, 0.45, 0.50},
}};

// A small linear congruential sequence: enough to scatter shapes the same way on every run.
class Scatter {
public:
    explicit Scatter(std::uint32_t seed) : state_(seed * 2654435761u + 1) { }
    // Each call takes one step of the recurrence and keeps the top 24 of the 32 state bits, scaled
    // into [0, 1).
    double next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) / static_cast<double>(1u << 24);
    }

private:
    std::uint32_t state_;
};

Surface draw(int width, int height, std::uint32_t seed)
{
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    std::unique_ptr<cairo_t, ContextUnref> cr(cairo_create(surface.get()));
    // For seed 5 the ends are entries 5 and (0 + 5 + 3) % 8 = 0; for seed 200 they are entries 0
    // and (25 + 200 + 3) % 8 = 4.
    const Colour& a = kPalette[seed % kPalette.size()];
    const Colour& b = kPalette[(seed / kPalette.size() + seed + 3) % kPalette.size()];
    std::unique_ptr<cairo_pattern_t, PatternUnref> gradient(cairo_pattern_create_linear(0, 0, width, height));
    cairo_pattern_add_color_stop_rgb(gradient.get(), 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(gradient.get(), 1, b.r, b.g, b.b);
    cairo_set_source(cr.get(), gradient.get());
    cairo_paint(cr.get());

    Scatter scatter(seed);
    // Even steps draw a circle of radius size and odd steps a size*2 by size rectangle centred on
    // (x, y). Size runs from 0.1 to 0.4 of the height and alpha from 0.15 to 0.4. Four numbers are
    // taken per shape, so the order of these calls fixes the picture.
    for (int i = 0; i < 6; ++i) {
        const double x = scatter.next() * width;
        const double y = scatter.next() * height;
        const double size = (0.1 + scatter.next() * 0.3) * height;
        cairo_set_source_rgba(cr.get(), 1, 1, 1, 0.15 + scatter.next() * 0.25);
        if (i % 2 == 0)
            cairo_arc(cr.get(), x, y, size, 0, 2 * M_PI);
        else
            cairo_rectangle(cr.get(), x - size, y - size / 2, size * 2, size);
        cairo_fill(cr.get());
    }
    // Flushes pending drawing so the surface data that jpeg reads is complete.
    cairo_surface_flush(surface.get());
    return surface;
}

// Cairo's write callback appends each encoded chunk to the string passed as closure.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::string png(int width, int height, std::uint32_t seed)
{
    Surface surface = draw(width, height, seed);
    std::string out;
    if (cairo_surface_write_to_png_stream(surface.get(), &appendBytes, &out) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot encode a PNG picture");
    return out;
}

std::string jpeg(int width, int height, std::uint32_t seed)
{
    Surface surface = draw(width, height, seed);
    // Cairo keeps native-endian premultiplied ARGB; the pictures are opaque, so
    // the colour channels can be copied as they are.
    const int stride = cairo_image_surface_get_stride(surface.get());
    const unsigned char* source = cairo_image_surface_get_data(surface.get());
    // Three bytes per pixel with no row padding, matching the rowstride of width * 3 given to the
    // pixbuf.
    std::vector<guchar> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(source + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = row[x];
            guchar* out = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            // Shifting the 32-bit pixel by 16, 8 and 0 takes red, green and blue; the top byte,
            // alpha, is dropped.
            out[0] = static_cast<guchar>(pixel >> 16);
            out[1] = static_cast<guchar>(pixel >> 8);
            out[2] = static_cast<guchar>(pixel);
        }
    }
    // The pixbuf borrows rgb without a destroy function, so rgb must outlive it; it is declared
    // after rgb and is therefore destroyed first.
    std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> pixbuf(
        gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, width, height, width * 3, nullptr, nullptr),
        &g_object_unref);
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "jpeg", &error, "quality", "85", nullptr)) {
        std::string message = error ? error->message : "cannot encode a JPEG picture";
        g_clear_error(&error);
        throw std::runtime_error(message);
    }
    std::string out(buffer, size);
    g_free(buffer);
    return out;
}

} // namespace

Pictures::Pictures()
{
    // Seeds are the index plus 0, 100, 200 or 300 by kind, so they stay distinct while each kind
    // has fewer than 100 pictures. Only page pictures are JPEG.
    for (int i = 0; i < Catalog::kCoverPictures; ++i)
        pictures_[Catalog::coverPath(i)] = {240, 180, static_cast<unsigned>(i), false, std::nullopt};
    for (int i = 0; i < Catalog::kTagPictures; ++i)
        pictures_[Catalog::tagPicturePath(i)] = {355, 130, static_cast<unsigned>(100 + i), false, std::nullopt};
    for (int i = 0; i < Catalog::kPagePictures; ++i)
        pictures_[Catalog::pagePicturePath(i)] = {640, 360, static_cast<unsigned>(200 + i), true, std::nullopt};
    for (int platform : {2, 3})
        pictures_[CommentService::avatarPath(platform)] = {120, 120, static_cast<unsigned>(300 + platform), false,
            std::nullopt};
}

const Picture* Pictures::find(std::string_view path)
{
    auto it = pictures_.find(path);
    if (it == pictures_.end())
        return nullptr;
    Entry& e = it->second;
    // If drawing throws, drawn stays empty and the next find tries again. Once set it is never
    // reset, so the returned pointer stays valid as long as the map node does.
    if (!e.drawn) {
        e.drawn = e.jpeg ? Picture {"image/jpeg", jpeg(e.width, e.height, e.seed)}
                         : Picture {"image/png", png(e.width, e.height, e.seed)};
    }
    return &*e.drawn;
}

} // namespace site
