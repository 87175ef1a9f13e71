/*
 * Plain value types for layout and drawing: points, sizes, insets, rectangles, colours and 2D
 * affine transforms. The methods change nothing in place; each returns a new value or an answer.
 * Rectangle tests build on the min and max accessors, which put the edges in order, and on
 * isEmpty, which decides whether a rectangle counts at all. Equality is exact for the geometry
 * types but has a small tolerance for colours.
 */
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace platform {

// Points, as the phone lays out screens (320 x 568 at scale 2 by default).
struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    static Rect make(double x, double y, double w, double h) { return Rect{{x, y}, {w, h}}; }
    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    // A negative width places the origin on the right edge: x = 10 with width -4 spans 6 to 10.
    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    Point center() const { return {midX(), midY()}; }
    // A negative size counts as empty here, although contains still works on the ordered edges.
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
    // The left and top edges belong to the rectangle, the right and bottom ones do not, so a point
    // on a shared edge falls in just one of two neighbours.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    // Strict comparisons mean rectangles that merely touch do not intersect.
    bool intersects(const Rect& o) const {
        return !isEmpty() && !o.isEmpty() && minX() < o.maxX() && o.minX() < maxX() && minY() < o.maxY() &&
               o.minY() < maxY();
    }
    Rect intersection(const Rect& o) const {
        if (!intersects(o)) return {};
        double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
        double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
        return make(x0, y0, x1 - x0, y1 - y0);
    }
    // An empty rectangle is left out, so its origin does not stretch the result.
    Rect unionWith(const Rect& o) const {
        if (isEmpty()) return o;
        if (o.isEmpty()) return *this;
        double x0 = std::min(minX(), o.minX()), y0 = std::min(minY(), o.minY());
        double x1 = std::max(maxX(), o.maxX()), y1 = std::max(maxY(), o.maxY());
        return make(x0, y0, x1 - x0, y1 - y0);
    }
    // Negative amounts grow the rectangle. Insetting by more than half the size gives a negative
    // size, which isEmpty reports as empty.
    Rect insetBy(double dx, double dy) const {
        return make(origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy);
    }
    Rect insetBy(const EdgeInsets& e) const {
        return make(origin.x + e.left, origin.y + e.top, size.width - e.left - e.right, size.height - e.top - e.bottom);
    }
    Rect offsetBy(double dx, double dy) const { return make(origin.x + dx, origin.y + dy, size.width, size.height); }
    bool operator==(const Rect&) const = default;
};

// Colour components in 0..1. `monochrome` remembers a white+alpha colour
// (the platform answers a colour-space query with it).
struct Color {
    double r = 0, g = 0, b = 0, a = 1;
    bool monochrome = false;

    static Color rgb(double r, double g, double b, double a = 1) { return {r, g, b, a, false}; }
    // 0..255 components, as the Parts write colours.
    static Color rgb255(int r, int g, int b, double a = 1) { return {r / 255.0, g / 255.0, b / 255.0, a, false}; }
    // Reads 0xRRGGBB; bits above the lowest 24 are ignored, so alpha has to come through the
    // second argument.
    static Color hex(std::uint32_t rgb, double a = 1) {
        return rgb255((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, a);
    }
    static Color white(double w = 1, double a = 1) { return {w, w, w, a, true}; }
    static Color black() { return white(0, 1); }
    static Color clear() { return white(0, 0); }
    bool isClear() const { return a <= 0; }
    Color withAlpha(double alpha) const {
        Color c = *this;
        c.a = alpha;
        return c;
    }
    // Equality by components, as the platform compares colours.
    bool operator==(const Color& o) const {
        // Absorbs rounding from the division by 255. The monochrome flag is not compared, so
        // white() equals rgb(1, 1, 1).
        auto eq = [](double x, double y) { return std::fabs(x - y) < 1e-6; };
        return eq(r, o.r) && eq(g, o.g) && eq(b, o.b) && eq(a, o.a);
    }
};

// Maps x to a*x + c*y + tx and y to b*x + d*y + ty; the defaults are the identity.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // A positive angle turns the +x axis towards +y, which looks clockwise where y points down.
    static AffineTransform rotation(double radians) {
        double cs = std::cos(radians), sn = std::sin(radians);
        return {cs, sn, -sn, cs, 0, 0};
    }
    // this then o.
    AffineTransform concat(const AffineTransform& o) const {
        // Order matters: translation(10, 0) followed by scale(2, 2) gives tx = 20, so x = 1 lands
        // on 22; the other way round it lands on 12.
        return {a * o.a + b * o.c, a * o.b + b * o.d,          c * o.a + d * o.c,
                c * o.b + d * o.d, tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
    }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The comparison is exact, so a rotation by a full turn can fail it through rounding in the
    // sine.
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    bool operator==(const AffineTransform&) const = default;
};

}  // namespace platform
