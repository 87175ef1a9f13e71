#pragma once
#include <vector>

#include "platform/graphics/geometry.h"

namespace platform::gfx {

// Which corners a rounded rectangle rounds.
enum Corner : unsigned { TopLeft = 1, TopRight = 2, BottomLeft = 4, BottomRight = 8, AllCorners = 15 };

// A resolution-independent outline in points (the platform's bezier path).
class Path {
public:
    enum class Op { Move, Line, Curve, Close };
    struct Element {
        Op op;
        Point p[3];  // Move/Line: p[0]; Curve: control 1, control 2, end
    };

    static Path rect(const Rect& r);
    static Path roundedRect(const Rect& r, double radius, unsigned corners = AllCorners);
    static Path ellipse(const Rect& r);
    // Polyline through the points (open).
    static Path polyline(const std::vector<Point>& points);

    void moveTo(Point p);
    void lineTo(Point p);
    void curveTo(Point c1, Point c2, Point end);
    void quadCurveTo(Point c, Point end);
    // Angles in radians from +x; clockwise = visually clockwise on screen (y down).
    // Joins the current point with a line (or starts a subpath).
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    // A corner of `radius` tangent to (current point -> p1) and (p1 -> p2).
    void addArcToPoint(Point p1, Point p2, double radius);
    void addRect(const Rect& r);
    void addRoundedRect(const Rect& r, double radius, unsigned corners = AllCorners);
    void addEllipse(const Rect& r);
    void append(const Path& other);
    void close();

    void applyTransform(const AffineTransform& t);
    Path transformed(const AffineTransform& t) const;

    bool isEmpty() const { return elements_.empty(); }
    bool hasCurrentPoint() const { return hasCurrent_; }
    Point currentPoint() const { return current_; }
    // Bounds of all points, control points included.
    Rect bounds() const;
    // The path flattened to polylines, one per subpath (closed ones end at
    // their start); curves split until within `tolerance` points.
    std::vector<std::vector<Point>> polygons(double tolerance = 0.25) const;
    // Total length of the flattened path.
    double length() const;
    // Whether a point lies inside (winding or even-odd rule), curves flattened.
    bool contains(Point p, bool evenOdd = false) const;
    const std::vector<Element>& elements() const { return elements_; }

private:
    std::vector<Element> elements_;
    Point current_, start_;
    bool hasCurrent_ = false;
};

}  // namespace platform::gfx
