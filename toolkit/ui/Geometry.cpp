/*
 * Implements rectangle edges, set operations and insets, affine composition, inversion and
 * mapping, and the number formatting the dumps use. Edges come from the standardized rectangle, so
 * everything built on minX/maxX also handles negative sizes, and every toString goes through
 * formatNumber.
 */
#include "ui/Geometry.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace tk {

// A negative width counts leftwards: origin.x 10 with width -4 gives minX 6 and maxX 10.
double Rect::minX() const { return std::min(origin.x, origin.x + size.width); }
double Rect::maxX() const { return std::max(origin.x, origin.x + size.width); }
double Rect::midX() const { return origin.x + size.width / 2; }
double Rect::minY() const { return std::min(origin.y, origin.y + size.height); }
double Rect::maxY() const { return std::max(origin.y, origin.y + size.height); }
double Rect::midY() const { return origin.y + size.height / 2; }

Rect Rect::standardized() const
{
    return {minX(), minY(), std::abs(size.width), std::abs(size.height)};
}

bool Rect::contains(Point p) const
{
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& r) const
{
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
}

bool Rect::intersects(const Rect& r) const
{
    return !intersection(r).isEmpty();
}

Rect Rect::intersection(const Rect& r) const
{
    double x0 = std::max(minX(), r.minX());
    double y0 = std::max(minY(), r.minY());
    double x1 = std::min(maxX(), r.maxX());
    double y1 = std::min(maxY(), r.maxY());
    // Touching counts as no overlap: (0,0,10,10) and (10,0,5,5) give x0 = x1 = 10, so the result
    // is the default empty rect.
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::united(const Rect& r) const
{
    // Empty rectangles are not skipped: uniting with a zero rect at the origin still stretches the
    // result to include (0,0).
    double x0 = std::min(minX(), r.minX());
    double y0 = std::min(minY(), r.minY());
    double x1 = std::max(maxX(), r.maxX());
    double y1 = std::max(maxY(), r.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::insetBy(double dx, double dy) const
{
    // Positive dx and dy shrink both sides; an inset larger than half the size leaves a negative
    // size, which isEmpty reports.
    return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
}

Rect Rect::inset(const EdgeInsets& e) const
{
    return {origin.x + e.left, origin.y + e.top, size.width - e.left - e.right, size.height - e.top - e.bottom};
}

AffineTransform AffineTransform::concat(const AffineTransform& n) const
{
    // This is the product this × next, so a point goes through this first and then next. For
    // example, scale(2,2) then translation(5,0) maps (1,1) to (7,2).
    return {a * n.a + b * n.c,
            a * n.b + b * n.d,
            c * n.a + d * n.c,
            c * n.b + d * n.d,
            tx * n.a + ty * n.c + n.tx,
            tx * n.b + ty * n.d + n.ty};
}

AffineTransform AffineTransform::inverted() const
{
    double det = a * d - b * c;
    if (det == 0)
        return {};
    // This is the closed-form 2×2 inverse with the translation carried back. For example, scale 2
    // with tx 6 inverts to scale 0.5 with tx -3.
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

Point AffineTransform::apply(Point p) const
{
    return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
}

Point AffineTransform::applyToVector(Point v) const
{
    return {a * v.x + c * v.y, b * v.x + d * v.y};
}

Rect AffineTransform::apply(const Rect& r) const
{
    // All four corners are mapped because a flip, rotation or shear can send any of them to an
    // extreme; the result is the box around their images.
    Point corners[4] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                        apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
    double x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (const auto& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

std::string formatNumber(double value)
{
    // Rounding to thousandths comes first, so -0.0004 becomes -0, which compares equal to 0 and
    // prints as "0".
    double rounded = std::round(value * 1000) / 1000;
    if (rounded == 0)
        return "0"; // no "-0"
    // The 1e15 bound keeps the value within long long; larger whole values fall through to the
    // fixed format.
    if (rounded == std::floor(rounded) && std::abs(rounded) < 1e15)
        return fmt::format("{}", static_cast<long long>(rounded));
    std::string s = fmt::format("{:.3f}", rounded);
    // Trailing zeros and then a lone point are stripped, so "12.500" becomes "12.5".
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

std::string toString(Point p)
{
    return fmt::format("({}, {})", formatNumber(p.x), formatNumber(p.y));
}

std::string toString(Size s)
{
    return fmt::format("({}, {})", formatNumber(s.width), formatNumber(s.height));
}

std::string toString(const Rect& r)
{
    return fmt::format("({}, {}, {}, {})", formatNumber(r.origin.x), formatNumber(r.origin.y),
                       formatNumber(r.size.width), formatNumber(r.size.height));
}

std::string toString(const EdgeInsets& e)
{
    return fmt::format("({}, {}, {}, {})", formatNumber(e.top), formatNumber(e.left), formatNumber(e.bottom),
                       formatNumber(e.right));
}

std::string toString(const AffineTransform& t)
{
    return fmt::format("[{}, {}, {}, {}, {}, {}]", formatNumber(t.a), formatNumber(t.b), formatNumber(t.c),
                       formatNumber(t.d), formatNumber(t.tx), formatNumber(t.ty));
}

} // namespace tk
