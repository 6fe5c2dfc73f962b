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
// as the host places the widget). `view` is the view the widget stands for.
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
// The tree alone leaves out what native widgets show over it. When the host
// shows the root in a window it installs a source of native pictures, and a
// screenshot of that root shows what the window shows: the drawn tree, the
// widgets' pictures over it, and over those again the views that the window
// draws above the widgets (the cover layer, Cover.h). Without a window
// (headless, or a tree the window does not show) the picture is the tree's
// alone: a web view is then what lies behind it, with no page.
struct Screenshot {
    // An ARGB32 surface of ceil(frame size × scale) pixels.
    static CairoSurfacePtr render(const View& root, double scale = 2);
    // Writes the picture as PNG (through a temporary file beside it, renamed
    // into place, so a reader never sees half a file). On failure returns
    // false with the reason in `error`.
    static bool writePng(const View& root, const std::string& path, double scale = 2, std::string* error = nullptr);

    // The pictures of the native widgets on show over `root` (none when the
    // host does not show it). One source at a time; an empty one removes it.
    using NativePictureSource = std::function<std::vector<NativePicture>(const View& root, double scale)>;
    static void setNativePictureSource(NativePictureSource source);
};

} // namespace tk::host
