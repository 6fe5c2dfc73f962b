#include "host/Screenshot.h"

#include "host/Renderer.h"
#include "ui/View.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace tk::host {

CairoSurfacePtr Screenshot::render(const View& root, double scale)
{
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    Rect frame = root.presentedFrame();
    int width = std::max(1, static_cast<int>(std::ceil(frame.width() * scale - 1e-6)));
    int height = std::max(1, static_cast<int>(std::ceil(frame.height() * scale - 1e-6)));
    CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    CairoPtr cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    cairo_paint(cr.get());
    cairo_scale(cr.get(), scale, scale);
    cairo_translate(cr.get(), -frame.x(), -frame.y());
    Renderer renderer;
    renderer.draw(cr.get(), root);
    cairo_surface_flush(surface.get());
    return surface;
}

bool Screenshot::writePng(const View& root, const std::string& path, double scale, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (path.empty())
        return fail("no file name");
    auto surface = render(root, scale);
    std::string temporary = path + ".part-" + std::to_string(getpid());
    cairo_status_t status = cairo_surface_write_to_png(surface.get(), temporary.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        std::remove(temporary.c_str());
        return fail(std::string("cannot write ") + path + ": " + cairo_status_to_string(status));
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::remove(temporary.c_str());
        return fail("cannot write " + path + ": " + ec.message());
    }
    return true;
}

} // namespace tk::host
