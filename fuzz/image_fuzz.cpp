// Pictures as the image loader takes them from a server or its disk cache
// (PNG, JPEG or GIF only), and as resources are read (SVG too): whatever the
// bytes, nothing decodes past the budget or past what Cairo can hold, and
// what decodes has a surface for every frame and draws.

#include "FuzzSupport.h"
#include "foundation/Log.h"
#include "ui/Image.h"

#include <cairo.h>

#include <cstdint>

namespace {

void checkWithinLimits(const tk::Image& image)
{
    const std::int64_t w = image.pixelWidth(), h = image.pixelHeight();
    fuzz::check(w > 0 && h > 0, "a decoded picture has pixels");
    fuzz::check(w <= tk::Image::largestSide && h <= tk::Image::largestSide, "no side over what Cairo holds");
    fuzz::check(w * h * static_cast<std::int64_t>(image.frameCount()) <= tk::Image::pixelBudget,
                "width x height x frames within the budget");
}

} // namespace

// Refusals are logged, one line each: not to the terminal here.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tk::LogSink::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = fuzz::bytes(data, size);
    const tk::ImageRef raster = tk::Image::fromRasterData(bytes, 1.0, "fuzz");
    const tk::ImageRef any = tk::Image::fromData(bytes, 2.0, "fuzz");
    fuzz::check(!raster || !raster->isVector(), "a picture from outside is never an SVG");
    fuzz::check(static_cast<bool>(raster) == (any && !any->isVector()), "the two factories agree on rasters");
    if (any && any->isVector()) {
        // Only its size: an SVG's drawing costs what its content says (the
        // reason none is taken from outside).
        checkWithinLimits(*any);
        return 0;
    }
    if (!raster)
        return 0;
    checkWithinLimits(*raster);
    raster->prepare();
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 24, 16);
    for (std::size_t frame = 0; frame < raster->frameCount(); ++frame) {
        cairo_surface_t* surface = raster->surface(frame);
        fuzz::check(surface && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS, "every frame has pixels");
        fuzz::check(cairo_image_surface_get_width(surface) == raster->pixelWidth() &&
                        cairo_image_surface_get_height(surface) == raster->pixelHeight(),
                    "every frame is the picture's size");
        cairo_t* cr = cairo_create(target);
        raster->draw(cr, tk::Rect(1, 1, 22, 14), frame);
        cairo_destroy(cr);
    }
    cairo_surface_destroy(target);
    return 0;
}
