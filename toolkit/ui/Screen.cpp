#include "ui/Screen.h"

#include "foundation/Settings.h"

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

double Screen::scale()
{
    return 2.0;
}

} // namespace tk
