/*
 * Draws a view tree into an ARGB32 image surface, and writes such surfaces as PNG files. render()
 * paints only the tree; capture() first asks the one installed native picture source for the
 * widgets' pictures, then paints the tree, every widget picture, and every widget's cover patches,
 * in that order. The source is held in a function-local static shared by all calls, so
 * setNativePictureSource affects each later capture.
 */
#include "host/Screenshot.h"

#include "host/Cover.h"
#include "host/Renderer.h"
#include "ui/Object.h"
#include "ui/View.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace tk::host {

namespace {

Screenshot::NativePictureSource& nativeSource()
{
    // A function-local static exists on first use, so capture() and setNativePictureSource() can
    // run in any order.
    static Screenshot::NativePictureSource source;
    return source;
}

void clipTo(cairo_t* cr, const Rect& rect)
{
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(cr);
}

// A widget's picture at its place, cut as the host cuts the widget.
void paintNative(cairo_t* cr, const NativePicture& native, double scale)
{
    if (!native.picture || native.clip.isEmpty())
        return;
    cairo_save(cr);
    clipTo(cr, native.clip);
    cairo_translate(cr, native.frame.x(), native.frame.y());
    // The picture holds `scale` device pixels per point while cr works in points; at scale 2, a
    // 200×100 picture covers 100×50 points.
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, native.picture.get(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

// The views the window draws above a widget, as its cover layer does.
void paintCover(cairo_t* cr, Renderer& renderer, const NativePicture& native)
{
    if (!native.view)
        return;
    for (const auto& patch : coverPatches(*native.view, native.clip)) {
        const View* root = patch.root.get();
        // A patch whose root is gone, or has no superview to take a transform from, is skipped.
        if (!root || !root->superview())
            continue;
        cairo_save(cr);
        clipTo(cr, patch.rect);
        // The patch root is placed through its superview's transform to the window, the same space
        // as the widget frames and clips.
        AffineTransform toWindow = Renderer::presentedTransformToWindow(*root->superview());
        cairo_matrix_t m{toWindow.a, toWindow.b, toWindow.c, toWindow.d, toWindow.tx, toWindow.ty};
        cairo_transform(cr, &m);
        renderer.draw(cr, *root);
        cairo_restore(cr);
    }
}

} // namespace

void Screenshot::setNativePictureSource(NativePictureSource source)
{
    nativeSource() = std::move(source);
}

namespace {

CairoSurfacePtr draw(const View& root, double scale, const std::vector<NativePicture>& natives)
{
    // The negated test also turns NaN into 1, which `scale <= 0` would let through.
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    Rect frame = root.presentedFrame();
    // The small subtraction stops float error from adding a pixel: 50 points at scale 3 that come
    // out as 150.0000001 still give 150. An empty frame still gives a 1×1 surface.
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
    for (const auto& native : natives)
        paintNative(cr.get(), native, scale);
    // Covers come after all pictures, so a cover view lies above every widget, not just its own.
    for (const auto& native : natives)
        paintCover(cr.get(), renderer, native);
    cairo_surface_flush(surface.get());
    return surface;
}

} // namespace

CairoSurfacePtr Screenshot::render(const View& root, double scale)
{
    return draw(root, scale, {});
}

void Screenshot::capture(const View& root, double scale, Captured done)
{
    if (!nativeSource()) {
        done(render(root, scale));
        return;
    }
    // The source may answer on a later turn of the loop, so the root is held weakly and checked
    // again then.
    WeakRef<const View> target(&root);
    nativeSource()(root, scale, [target, scale, done = std::move(done)](std::vector<NativePicture> natives) {
        const View* view = target.get();
        done(view ? draw(*view, scale, natives) : nullptr);
    });
}

bool Screenshot::writePng(cairo_surface_t* picture, const std::string& path, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (path.empty())
        return fail("no file name");
    // The process id in the name keeps two processes that write the same path from sharing one
    // temporary file.
    std::string temporary = path + ".part-" + std::to_string(getpid());
    cairo_status_t status = cairo_surface_write_to_png(picture, temporary.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        std::remove(temporary.c_str());
        return fail(std::string("cannot write ") + path + ": " + cairo_status_to_string(status));
    }
    std::error_code ec;
    // Renaming replaces the target in one step, so a reader sees either the old file or the new
    // one.
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::remove(temporary.c_str());
        return fail("cannot write " + path + ": " + ec.message());
    }
    return true;
}

bool Screenshot::writePng(const View& root, const std::string& path, double scale, std::string* error)
{
    return writePng(render(root, scale).get(), path, error);
}

} // namespace tk::host
