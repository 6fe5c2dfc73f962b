#pragma once

#include "host/CairoHandles.h"

#include <string>

namespace tk {
class View;
}

namespace tk::host {

// Pictures of a view tree drawn by the Renderer into an image surface: no
// display is needed. The picture covers the root's frame; what nothing paints
// is black, like the screen of a phone.
struct Screenshot {
    // An ARGB32 surface of ceil(frame size × scale) pixels.
    static CairoSurfacePtr render(const View& root, double scale = 2);
    // Writes the picture as PNG (through a temporary file beside it, renamed
    // into place, so a reader never sees half a file). On failure returns
    // false with the reason in `error`.
    static bool writePng(const View& root, const std::string& path, double scale = 2, std::string* error = nullptr);
};

} // namespace tk::host
