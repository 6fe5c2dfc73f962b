#pragma once

#include <string>

namespace tk {

// Geometry in points, double precision. A Rect's origin is its top-left corner;
// y grows downwards, as on the phone.

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
    Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
    Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
    Point operator*(double f) const { return {x * f, y * f}; }
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
    static EdgeInsets all(double inset) { return {inset, inset, inset, inset}; }
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    friend bool operator==(const Rect&, const Rect&) = default;

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    // Edges of the standardized rectangle (a negative width or height counts
    // from the other side, as the platform's helpers do).
    double minX() const;
    double midX() const;
    double maxX() const;
    double minY() const;
    double midY() const;
    double maxY() const;
    Point mid() const { return {midX(), midY()}; }

    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
    Rect standardized() const;
    // Half-open: a point on the right or bottom edge is outside.
    bool contains(Point p) const;
    bool contains(const Rect& r) const;
    bool intersects(const Rect& r) const;
    // The overlap; an empty rectangle at the origin when there is none.
    Rect intersection(const Rect& r) const;
    Rect united(const Rect& r) const;
    Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
    Rect insetBy(double dx, double dy) const;
    Rect inset(const EdgeInsets& insets) const;
};

// An affine map p' = (a·x + c·y + tx, b·x + d·y + ty). The app uses scale and
// translation; the general form keeps composition and inversion exact.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
    static AffineTransform identity() { return {}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }

    bool isIdentity() const { return *this == AffineTransform{}; }
    // No rotation or shear: the image of a rectangle is a rectangle.
    bool isAxisAligned() const { return b == 0 && c == 0; }
    bool isInvertible() const { return a * d - b * c != 0; }
    // `this` first, then `next`.
    AffineTransform concat(const AffineTransform& next) const;
    AffineTransform scaledBy(double sx, double sy) const { return scale(sx, sy).concat(*this); }
    AffineTransform translatedBy(double dx, double dy) const { return translation(dx, dy).concat(*this); }
    // The inverse, or the identity when the map is not invertible.
    AffineTransform inverted() const;
    Point apply(Point p) const;
    // The linear part only (for vectors such as translations and velocities).
    Point applyToVector(Point v) const;
    // The bounding box of the rectangle's image.
    Rect apply(const Rect& r) const;
};

// Numbers as the dumps print them: integers without a fraction, others with up
// to three decimals and no trailing zeros ("12", "12.5", "-0.333").
std::string formatNumber(double value);
std::string toString(Point p);              // "(x, y)"
std::string toString(Size s);               // "(w, h)"
std::string toString(const Rect& r);        // "(x, y, w, h)"
std::string toString(const EdgeInsets& e);  // "(top, left, bottom, right)"
std::string toString(const AffineTransform& t);

} // namespace tk
