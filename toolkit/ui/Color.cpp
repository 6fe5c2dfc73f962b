/*
 * Builds colours with every component clamped to 0..1, blends two colours linearly, and formats
 * them as rgba text with the channels scaled back to 0..255.
 */
#include "ui/Color.h"

#include "ui/Geometry.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace tk {

namespace {
double unit(double v)
{
    return std::clamp(v, 0.0, 1.0);
}
} // namespace

Color Color::rgb(int r, int g, int b, double alpha)
{
    // Channels are divided by 255 before clamping, so rgb(300, 98, 0) gives red 1 and green about
    // 0.384.
    return {unit(r / 255.0), unit(g / 255.0), unit(b / 255.0), unit(alpha)};
}

Color Color::fromFloat(double r, double g, double b, double alpha)
{
    return {unit(r), unit(g), unit(b), unit(alpha)};
}

Color Color::white(double level, double alpha)
{
    return {unit(level), unit(level), unit(level), unit(alpha)};
}

Color Color::mix(const Color& to, double t) const
{
    // t is not clamped: 0 gives this colour, 1 gives to, and values outside 0..1 extrapolate past
    // them.
    return {red + (to.red - red) * t, green + (to.green - green) * t, blue + (to.blue - blue) * t,
            alpha + (to.alpha - alpha) * t};
}

std::string Color::toString() const
{
    auto byte = [](double v) { return static_cast<int>(std::lround(unit(v) * 255)); };
    return fmt::format("rgba({},{},{},{})", byte(red), byte(green), byte(blue), formatNumber(alpha));
}

} // namespace tk
