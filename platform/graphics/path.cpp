/*
 * Builds outlines as a list of Move, Line, Curve and Close elements and answers questions about
 * them. Rectangles, arcs, ellipses and quadratic curves are all reduced to those four, so readers
 * handle nothing else. The building calls share a pen: current_ is where the next piece begins,
 * start_ is where close() returns, and hasCurrent_ tells whether there is a pen position yet.
 * polygons() and contains() replay the list with a pen of their own and cut curves into chords,
 * while bounds() takes the stored points as they are.
 */
#include "platform/graphics/path.h"

#include <algorithm>
#include <cmath>

namespace platform::gfx {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

Path Path::rect(const Rect& r) {
    Path p;
    p.addRect(r);
    return p;
}

Path Path::roundedRect(const Rect& r, double radius, unsigned corners) {
    Path p;
    p.addRoundedRect(r, radius, corners);
    return p;
}

Path Path::ellipse(const Rect& r) {
    Path p;
    p.addEllipse(r);
    return p;
}

Path Path::polyline(const std::vector<Point>& points) {
    Path p;
    p.elements_.reserve(points.size());
    // No points give an empty path, and a single point gives a lone Move.
    for (size_t i = 0; i < points.size(); ++i) {
        if (i == 0) p.moveTo(points[i]);
        else p.lineTo(points[i]);
    }
    return p;
}

void Path::moveTo(Point p) {
    elements_.push_back({Op::Move, {p, {}, {}}});
    // Also sets start_, so a later close() returns to this subpath and not to the one before.
    current_ = start_ = p;
    hasCurrent_ = true;
}

void Path::lineTo(Point p) {
    // Without a pen position the line turns into a Move, so a list built by these calls begins
    // with a Move.
    if (!hasCurrent_) {
        moveTo(p);
        return;
    }
    elements_.push_back({Op::Line, {p, {}, {}}});
    current_ = p;
}

void Path::curveTo(Point c1, Point c2, Point end) {
    // With no pen position the curve starts at its own first control point.
    if (!hasCurrent_) moveTo(c1);
    elements_.push_back({Op::Curve, {c1, c2, end}});
    current_ = end;
}

void Path::quadCurveTo(Point c, Point end) {
    if (!hasCurrent_) moveTo(c);
    Point s = current_;
    // The same curve written as a cubic: each control point lies two thirds of the way from an end
    // to c. From (0, 0) over (3, 3) to (6, 0) they are (2, 2) and (4, 2). The start is read after
    // the possible moveTo, which sets it.
    Point c1{s.x + 2.0 / 3.0 * (c.x - s.x), s.y + 2.0 / 3.0 * (c.y - s.y)};
    Point c2{end.x + 2.0 / 3.0 * (c.x - end.x), end.y + 2.0 / 3.0 * (c.y - end.y)};
    curveTo(c1, c2, end);
}

void Path::addArc(Point c, double radius, double a0, double a1, bool clockwise) {
    // Visually clockwise with y down means increasing angles.
    if (clockwise) {
        while (a1 < a0) a1 += 2 * kPi;
    } else {
        while (a1 > a0) a1 -= 2 * kPi;
    }
    Point first{c.x + radius * std::cos(a0), c.y + radius * std::sin(a0)};
    if (hasCurrent_) lineTo(first);
    else moveTo(first);
    double sweep = a1 - a0;
    // Tested after the join, so an arc of no extent still leaves its line or Move to the first
    // point.
    if (radius <= 0 || sweep == 0) return;
    // One cubic covers at most a quarter turn, where it follows a circle closely; 270 degrees take
    // three. The 1e-9 stops a quarter turn with rounding noise from being split in two.
    int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
    double step = sweep / segments;
    // Length of the control handles as a share of the radius, about 0.5523 for a quarter turn. It
    // is negative for a counterclockwise step, which points the handles the other way without a
    // separate case.
    double k = 4.0 / 3.0 * std::tan(step / 4);
    double a = a0;
    for (int i = 0; i < segments; ++i) {
        double b = a + step;
        double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        Point p1{c.x + radius * (ca - k * sa), c.y + radius * (sa + k * ca)};
        Point p2{c.x + radius * (cb + k * sb), c.y + radius * (sb - k * cb)};
        Point p3{c.x + radius * cb, c.y + radius * sb};
        curveTo(p1, p2, p3);
        a = b;
    }
}

void Path::addArcToPoint(Point p1, Point p2, double radius) {
    // The pen is then at p1 itself, so the first leg has no length and the call ends in the plain
    // lineTo below.
    if (!hasCurrent_) moveTo(p1);
    Point p0 = current_;
    double v1x = p0.x - p1.x, v1y = p0.y - p1.y, v2x = p2.x - p1.x, v2y = p2.y - p1.y;
    double l1 = std::hypot(v1x, v1y), l2 = std::hypot(v2x, v2y);
    if (radius <= 0 || l1 == 0 || l2 == 0) {
        lineTo(p1);
        return;
    }
    v1x /= l1;
    v1y /= l1;
    v2x /= l2;
    v2y /= l2;
    double cross = v1x * v2y - v1y * v2x;
    double dot = v1x * v2x + v1y * v2y;
    // Legs on one line leave no corner to round: the tangent points or the centre would move off
    // to infinity.
    if (std::fabs(cross) < 1e-12) {  // collinear
        lineTo(p1);
        return;
    }
    double angle = std::acos(std::clamp(dot, -1.0, 1.0));
    // Distance from the corner to both tangent points: equal to the radius at a right angle, about
    // 1.73 times it at 60 degrees. It is not limited to the length of the legs.
    double dist = radius / std::tan(angle / 2);
    Point t1{p1.x + v1x * dist, p1.y + v1y * dist};
    Point t2{p1.x + v2x * dist, p1.y + v2y * dist};
    // Centre lies along the bisector.
    double bx = v1x + v2x, by = v1y + v2y, bl = std::hypot(bx, by);
    // The centre is further out than the tangent points: 1.41 times the radius at a right angle.
    double cd = radius / std::sin(angle / 2);
    Point c{p1.x + bx / bl * cd, p1.y + by / bl * cd};
    double a0 = std::atan2(t1.y - c.y, t1.x - c.x);
    double a1 = std::atan2(t2.y - c.y, t2.x - c.x);
    // Turning direction decides the sweep: the shorter arc between the tangents.
    bool clockwise = cross < 0;
    lineTo(t1);
    addArc(c, radius, a0, a1, clockwise);
}

void Path::addRect(const Rect& r) {
    // Runs clockwise on screen, as do the rounded rectangle and the ellipse. Under the winding
    // rule, such shapes add up where they overlap and do not cut holes.
    moveTo({r.minX(), r.minY()});
    lineTo({r.maxX(), r.minY()});
    lineTo({r.maxX(), r.maxY()});
    lineTo({r.minX(), r.maxY()});
    close();
}

void Path::addRoundedRect(const Rect& r, double radius, unsigned corners) {
    double maxR = std::min(std::fabs(r.width()), std::fabs(r.height())) / 2;
    // At most half the shorter side, so neighbouring arcs cannot overlap: a 100 x 20 rectangle
    // asked for radius 30 gets 10 and has round ends.
    radius = std::clamp(radius, 0.0, maxR);
    if (radius <= 0 || corners == 0) {
        addRect(r);
        return;
    }
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    // A corner left out gets radius 0, so its two edges meet in the sharp corner and its arc is
    // skipped.
    auto rad = [&](Corner c) { return (corners & c) ? radius : 0.0; };
    double tl = rad(TopLeft), tr = rad(TopRight), br = rad(BottomRight), bl = rad(BottomLeft);
    moveTo({x0 + tl, y0});
    lineTo({x1 - tr, y0});
    if (tr > 0) addArc({x1 - tr, y0 + tr}, tr, -kPi / 2, 0, true);
    lineTo({x1, y1 - br});
    if (br > 0) addArc({x1 - br, y1 - br}, br, 0, kPi / 2, true);
    lineTo({x0 + bl, y1});
    if (bl > 0) addArc({x0 + bl, y1 - bl}, bl, kPi / 2, kPi, true);
    lineTo({x0, y0 + tl});
    if (tl > 0) addArc({x0 + tl, y0 + tl}, tl, kPi, 3 * kPi / 2, true);
    close();
}

void Path::addEllipse(const Rect& r) {
    double cx = r.midX(), cy = r.midY(), rx = std::fabs(r.width()) / 2, ry = std::fabs(r.height()) / 2;
    // The handle share that addArc computes for a quarter turn. Scaling it by rx and ry separately
    // stretches the circle into the ellipse.
    const double k = 0.5522847498307936;
    moveTo({cx + rx, cy});
    curveTo({cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry});
    curveTo({cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy});
    curveTo({cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry});
    curveTo({cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy});
    close();
}

void Path::append(const Path& other) {
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
    // The other path brings its own Moves, so nothing joins the two. The pen continues from its
    // end, or stays put when it has none.
    if (other.hasCurrent_) {
        hasCurrent_ = true;
        current_ = other.current_;
        start_ = other.start_;
    }
}

void Path::close() {
    if (!hasCurrent_) return;
    elements_.push_back({Op::Close, {}});
    // The pen stays valid, so a lineTo straight after closing continues from the start point
    // without a new Move.
    current_ = start_;
}

void Path::applyTransform(const AffineTransform& t) {
    // Moving the control points moves the whole curve exactly, because the map is affine. The
    // unused slots of an element are mapped too, though readers skip them.
    for (auto& e : elements_)
        for (auto& p : e.p) p = t.apply(p);
    // The pen must follow, or later pieces would join at the old position.
    current_ = t.apply(current_);
    start_ = t.apply(start_);
}

Path Path::transformed(const AffineTransform& t) const {
    Path p = *this;
    p.applyTransform(t);
    return p;
}

Rect Path::bounds() const {
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    auto add = [&](Point p) {
        // Seeding from the first point keeps the origin out of the box. Control points can make it
        // larger than the drawn curve: (0, 0), (2, 2), (4, 2), (6, 0) reaches y = 1.5 but reports
        // 2.
        if (!any) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
            any = true;
        }
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    };
    for (const auto& e : elements_) {
        if (e.op == Op::Close) continue;
        add(e.p[0]);
        if (e.op == Op::Curve) {
            add(e.p[1]);
            add(e.p[2]);
        }
    }
    return any ? Rect::make(x0, y0, x1 - x0, y1 - y0) : Rect{};
}

std::vector<std::vector<Point>> Path::polygons(double tolerance) const {
    std::vector<std::vector<Point>> out;
    // Keeps the division below away from zero.
    tolerance = std::max(tolerance, 1e-3);
    Point cur{}, start{};
    for (const auto& e : elements_) {
        switch (e.op) {
            case Op::Move:
                out.push_back({e.p[0]});
                cur = start = e.p[0];
                break;
            case Op::Line:
                if (out.empty()) out.push_back({cur});
                out.back().push_back(e.p[0]);
                cur = e.p[0];
                break;
            case Op::Curve: {
                if (out.empty()) out.push_back({cur});
                // Segments from the control polygon's length.
                double poly = std::hypot(e.p[0].x - cur.x, e.p[0].y - cur.y) +
                              std::hypot(e.p[1].x - e.p[0].x, e.p[1].y - e.p[0].y) +
                              std::hypot(e.p[2].x - e.p[1].x, e.p[2].y - e.p[1].y);
                // The count grows with the square root of length over tolerance: 100 points at
                // 0.25 gives 20 * 1.5 = 30 chords. A curve of no length still gets one, and very
                // long ones stop at 256.
                int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(poly / tolerance) * 1.5)), 1, 256);
                // Starts at 1 because the curve's first point is already the last one in the
                // polygon.
                for (int i = 1; i <= n; ++i) {
                    double t = static_cast<double>(i) / n, u = 1 - t;
                    out.back().push_back(
                        {u * u * u * cur.x + 3 * u * u * t * e.p[0].x + 3 * u * t * t * e.p[1].x + t * t * t * e.p[2].x,
                         u * u * u * cur.y + 3 * u * u * t * e.p[0].y + 3 * u * t * t * e.p[1].y +
                             t * t * t * e.p[2].y});
                }
                cur = e.p[2];
                break;
            }
            case Op::Close:
                // A subpath that already ends on its start gets no second copy of that point.
                if (!out.empty() && !(out.back().back() == start)) out.back().push_back(start);
                cur = start;
                break;
        }
    }
    return out;
}

double Path::length() const {
    double total = 0;
    // Closing edges count, since polygons() adds the start point, but the gaps between subpaths do
    // not.
    for (const auto& poly : polygons())
        for (size_t i = 1; i < poly.size(); ++i)
            total += std::hypot(poly[i].x - poly[i - 1].x, poly[i].y - poly[i - 1].y);
    return total;
}

bool Path::contains(Point pt, bool evenOdd) const {
    int winding = 0;
    Point cur{}, start{};
    // Counts edges to the right of the point, +1 when y increases and -1 when it decreases. An
    // edge includes its upper end and excludes its lower one, so a corner level with the point is
    // not counted twice and flat edges do not count. For (5, 5) in a 10 x 10 rectangle just the
    // right edge counts, giving 1.
    auto edge = [&](Point a, Point b) {
        if (a.y <= pt.y) {
            if (b.y > pt.y && (b.x - a.x) * (pt.y - a.y) - (pt.x - a.x) * (b.y - a.y) > 0) ++winding;
        } else if (b.y <= pt.y && (b.x - a.x) * (pt.y - a.y) - (pt.x - a.x) * (b.y - a.y) < 0) {
            --winding;
        }
    };
    bool open = false;
    for (const auto& e : elements_) {
        switch (e.op) {
            case Op::Move:
                // A subpath left open is tested as if a straight edge closed it, the way a fill
                // treats it.
                if (open) edge(cur, start);
                cur = start = e.p[0];
                open = true;
                break;
            case Op::Line:
                edge(cur, e.p[0]);
                cur = e.p[0];
                break;
            case Op::Curve: {
                // A fixed number of chords, so near a curve the answer can differ from the
                // polygons() outline.
                constexpr int n = 16;
                Point prev = cur;
                for (int i = 1; i <= n; ++i) {
                    double t = static_cast<double>(i) / n, u = 1 - t;
                    Point q{
                        u * u * u * cur.x + 3 * u * u * t * e.p[0].x + 3 * u * t * t * e.p[1].x + t * t * t * e.p[2].x,
                        u * u * u * cur.y + 3 * u * u * t * e.p[0].y + 3 * u * t * t * e.p[1].y + t * t * t * e.p[2].y};
                    edge(prev, q);
                    prev = q;
                }
                cur = e.p[2];
                break;
            }
            case Op::Close:
                edge(cur, start);
                cur = start;
                open = false;
                break;
        }
    }
    if (open) edge(cur, start);
    // Each crossing changes the count by one, so its parity is that of the crossings. Inside two
    // nested rectangles of the same direction the count is 2: in by winding, out by even-odd. The
    // comparison with 0 also covers the -1 that a negative odd count leaves.
    return evenOdd ? (winding % 2) != 0 : winding != 0;
}

}  // namespace platform::gfx
