#pragma once

#include <string>

namespace tk {

// An sRGB colour with straight (not premultiplied) alpha; components 0..1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    friend bool operator==(const Color&, const Color&) = default;

    // Components 0..255, as the app writes its colours: rgb(98, 98, 98).
    static Color rgb(int r, int g, int b, double alpha = 1.0);
    static Color fromFloat(double r, double g, double b, double alpha = 1.0);
    // A grey of the given white level 0..1.
    static Color white(double level, double alpha = 1.0);

    static Color black() { return white(0); }
    static Color white() { return white(1); }
    static Color clear() { return white(0, 0); }
    static Color gray() { return white(0.5); }            // the platform's standard grey
    static Color lightGray() { return white(2.0 / 3.0); }
    static Color darkGray() { return white(1.0 / 3.0); }

    Color withAlpha(double a) const { return {red, green, blue, a}; }
    bool isClear() const { return alpha <= 0; }
    // Linear interpolation of every component (animations).
    Color mix(const Color& to, double t) const;
    // "rgba(98,98,98,1)" with components 0..255 rounded, alpha as formatNumber.
    std::string toString() const;
};

} // namespace tk
