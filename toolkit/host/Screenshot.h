#pragma once

#include "host/CairoHandles.h"
#include "ui/Geometry.h"

#include <functional>
#include <string>
#include <vector>

namespace tk {
class View;
}

namespace tk::host {

// What a native widget (a web page, a text input being edited) shows, for a
// screenshot: a picture of the whole widget, `scale` device pixels to a
// point, that stands at `frame` and shows only within `clip` (window points,
// as the host places the widget). `view` is the view the widget stands for,
// alive while the pictures are handed over.
struct NativePicture {
    const View* view = nullptr;
    Rect frame;
    Rect clip;
    CairoSurfacePtr picture;
};

// Pictures of a view tree drawn by the Renderer into an image surface: no
// display is needed. The picture covers the root's frame; what nothing paints
// is black, like the screen of a phone.
//
// render() draws the tree alone: a native widget (a web page, a text input
// being edited) is then what lies behind it. capture() shows what the window
// shows when the host shows the root: the drawn tree, the widgets' pictures
// over it, and over those again the views that the window draws above the
// widgets (the cover layer, Cover.h). A web page's picture is rendered by the
// web engine itself, asynchronously, so capture() answers on a later turn of
// the loop; without a window (headless, or a tree the window does not show)
// it answers at once with the tree alone.
struct Screenshot {
    // An ARGB32 surface of ceil(frame size × scale) pixels.
    static CairoSurfacePtr render(const View& root, double scale = 2);
    // The picture, or null when `root` went away before the widgets' pictures came.
    using Captured = std::function<void(CairoSurfacePtr picture)>;
    static void capture(const View& root, double scale, Captured done);

    // Writes the picture as PNG (through a temporary file beside it, renamed
    // into place, so a reader never sees half a file). On failure returns
    // false with the reason in `error`.
    static bool writePng(cairo_surface_t* picture, const std::string& path, std::string* error = nullptr);
    // render()'s picture as PNG.
    static bool writePng(const View& root, const std::string& path, double scale = 2, std::string* error = nullptr);

    // The pictures of the native widgets on show over `root`, handed to
    // `done` exactly once (none when the host does not show it). One source
    // at a time; an empty one removes it.
    using NativePicturesDone = std::function<void(std::vector<NativePicture> pictures)>;
    using NativePictureSource = std::function<void(const View& root, double scale, NativePicturesDone done)>;
    static void setNativePictureSource(NativePictureSource source);
};

} // namespace tk::host
