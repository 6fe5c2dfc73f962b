#pragma once

#include "ui/Geometry.h"

#include <optional>

namespace tk {

// The main screen, which the window fills. Its size comes from the settings
// (screenWidth × screenHeight, 375 × 667 by default) unless overridden; screens
// read it when they build their views.
struct Screen {
    static Rect bounds();
    static Size size() { return bounds().size; }
    // Tests and the host may override the settings' size; nullopt restores it.
    static void setSizeOverride(std::optional<Size> size);
    // Device pixels per point (2 unless the host sets another), used when
    // rasterising vector images and for screenshots.
    static double scale();
    // Values <= 0 or not finite restore the default.
    static void setScale(double scale);
};

} // namespace tk
