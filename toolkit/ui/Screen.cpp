/*
 * Keeps the screen size override and the scale in function-local statics. bounds() prefers the
 * override to the settings' width and height, and setScale turns bad values back into 2.
 */
#include "ui/Screen.h"

#include "foundation/Settings.h"

#include <cmath>

namespace tk {

namespace {
std::optional<Size>& sizeOverride()
{
    static std::optional<Size> size;
    return size;
}
} // namespace

Rect Screen::bounds()
{
    if (auto& s = sizeOverride())
        return {Point{}, *s};
    const auto& settings = Settings::shared();
    return {0, 0, settings.screenWidth, settings.screenHeight};
}

void Screen::setSizeOverride(std::optional<Size> size)
{
    sizeOverride() = size;
}

namespace {
double& scaleValue()
{
    static double value = 2.0;
    return value;
}
} // namespace

double Screen::scale()
{
    return scaleValue();
}

void Screen::setScale(double scale)
{
    // A NaN fails both tests, so it also restores 2.
    scaleValue() = scale > 0 && std::isfinite(scale) ? scale : 2.0;
}

} // namespace tk
