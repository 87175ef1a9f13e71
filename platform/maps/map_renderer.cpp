#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/graphics/context.h"
#include "platform/graphics/font.h"
#include "platform/graphics/path.h"
#include "platform/graphics/text.h"
#include "platform/maps/map_scene.h"

namespace platform::maps {
namespace {

const Color kLand = Color::rgb255(242, 239, 233);
const Color kGrid = Color::rgb255(218, 212, 200);
const Color kDot = Color::rgb255(30, 136, 229);
// Route steps shorter than this (device pixels) are drawn with the next.
constexpr double kMinRouteStepPixels = 0.5;

gfx::LineCap cap(LineCap c) {
    switch (c) {
        case LineCap::Round: return gfx::LineCap::Round;
        case LineCap::Square: return gfx::LineCap::Square;
        default: return gfx::LineCap::Butt;
    }
}

gfx::LineJoin join(LineJoin j) {
    switch (j) {
        case LineJoin::Round: return gfx::LineJoin::Round;
        case LineJoin::Bevel: return gfx::LineJoin::Bevel;
        default: return gfx::LineJoin::Miter;
    }
}

struct Projector {
    const MapScene& s;
    Point operator()(const Coordinate& c) const { return toScreen(c, s.center, s.zoom, s.size); }
};

// Great-circle points between a and b for long geodesic segments.
void appendGeodesic(const Coordinate& a, const Coordinate& b, std::vector<Coordinate>& out) {
    // Under a tenth of a degree apart (16 km at most) a step stays one piece:
    // no need to measure it (a long ride has tens of thousands).
    if (std::fabs(a.latitude - b.latitude) < 0.1 && std::fabs(a.longitude - b.longitude) < 0.1) {
        out.push_back(b);
        return;
    }
    const double d = location::distanceBetween(a, b);
    const int n = std::clamp(static_cast<int>(d / 20000), 1, 256);
    if (n == 1) {
        out.push_back(b);
        return;
    }
    const double brg = location::bearingBetween(a, b);
    for (int i = 1; i <= n; ++i) out.push_back(i == n ? b : location::destination(a, brg, d * i / n));
}

double niceStep(double x) {
    const double p = std::pow(10.0, std::floor(std::log10(x)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * p >= x) return m * p;
    }
    return 10 * p;
}

void drawGrid(gfx::Context& g, const MapScene& s) {
    const Coordinate nw = fromScreen({0, 0}, s.center, s.zoom, s.size);
    const Coordinate se = fromScreen({s.size.width, s.size.height}, s.center, s.zoom, s.size);
    const double step = niceStep(std::max(1e-6, (se.longitude - nw.longitude) / 5));
    Projector at{s};
    g.save();
    g.setStrokeColor(kGrid);
    g.setLineWidth(0.5);
    for (double lon = std::floor(nw.longitude / step) * step; lon <= se.longitude; lon += step) {
        const double x = at({s.center.latitude, lon}).x;
        g.beginPath();
        g.moveTo({x, 0});
        g.lineTo({x, s.size.height});
        g.strokePath();
    }
    // Parallels at the same angular step: their spacing grows towards the poles.
    for (double lat = std::floor(se.latitude / step) * step; lat <= nw.latitude; lat += step) {
        const double y = at({lat, s.center.longitude}).y;
        g.beginPath();
        g.moveTo({0, y});
        g.lineTo({s.size.width, y});
        g.strokePath();
    }
    g.restore();
}

// The one colour of a line drawn in one colour (no gradients; segment colours
// all alike, covering every segment); nullopt otherwise.
std::optional<Color> uniformColor(const SceneLine& l) {
    if (!l.segmentGradients.empty()) return std::nullopt;
    const Color c = l.segmentColors.empty() ? l.color : l.segmentColors[0];
    if (!std::all_of(l.segmentColors.begin(), l.segmentColors.end(), [&](const Color& x) { return x == c; }))
        return std::nullopt;
    if (!l.segmentColors.empty() && l.segmentColors.size() + 1 < l.points.size()) return std::nullopt;
    return c;
}

// Whether b, after a, is drawn in the same stroke: both single steps (a kit
// that adds a line per step of a route: tens of thousands for a long ride)
// of one look, an opaque colour without dashes.
bool strokedTogether(const SceneLine& a, const SceneLine& b) {
    if (a.points.size() != 2 || b.points.size() != 2 || a.width <= 0 || !a.dash.empty() || !b.dash.empty())
        return false;
    if (a.width != b.width || a.cap != b.cap || a.join != b.join || a.geodesic != b.geodesic) return false;
    const auto ca = uniformColor(a), cb = uniformColor(b);
    return ca && cb && *ca == *cb && ca->a >= 1;
}

// A row of single steps of one look as one stroke: steps that continue each
// other are one path with round joins, and as on one line, steps shorter
// than half a device pixel go with the step after them. Stroked one by one,
// steps of a fraction of a pixel left a faint trail of slivers, notched at
// the bends, at a stroke each.
void drawSteps(gfx::Context& g, const MapScene& s, const std::vector<const SceneLine*>& steps) {
    const SceneLine& first = *steps.front();
    Projector at{s};
    const AffineTransform t = g.transform();
    const double pixelsPerUnit = g.scale() * std::sqrt(std::fabs(t.a * t.d - t.b * t.c));
    const double minStep = pixelsPerUnit > 0 ? kMinRouteStepPixels / pixelsPerUnit : 0;
    g.save();
    g.setLineWidth(first.width);
    g.setLineCap(cap(first.cap));
    g.setLineJoin(gfx::LineJoin::Round);
    g.setStrokeColor(*uniformColor(first));
    g.beginPath();
    std::vector<Coordinate> run, piece;
    const auto drawRun = [&] {
        if (run.empty()) return;
        Point last = at(run.front());
        g.moveTo(last);
        for (size_t i = 1; i < run.size(); ++i) {
            const Point p = at(run[i]);
            if (i + 1 < run.size() && std::hypot(p.x - last.x, p.y - last.y) < minStep) continue;
            g.lineTo(p);
            last = p;
        }
        run.clear();
    };
    for (const SceneLine* l : steps) {
        if (!run.empty() && !(run.back() == l->points[0])) drawRun();
        if (run.empty()) run.push_back(l->points[0]);
        piece.clear();
        if (l->geodesic) {
            appendGeodesic(l->points[0], l->points[1], piece);
        } else {
            piece.push_back(l->points[1]);
        }
        run.insert(run.end(), piece.begin(), piece.end());
    }
    drawRun();
    g.strokePath();
    g.restore();
}

void drawLine(gfx::Context& g, const MapScene& s, const SceneLine& l) {
    if (l.points.empty() || l.width <= 0) return;
    Projector at{s};
    g.save();
    g.setLineWidth(l.width);
    g.setLineCap(cap(l.cap));
    g.setLineJoin(join(l.join));
    g.setLineDash(0, l.dash);
    if (l.points.size() == 1) {
        // A line of one point shows as a dot of its width.
        const Point p = at(l.points[0]);
        g.setFillColor(l.segmentColors.empty() ? l.color : l.segmentColors[0]);
        g.fillEllipse(Rect::make(p.x - l.width / 2, p.y - l.width / 2, l.width, l.width));
        g.restore();
        return;
    }
    std::vector<Coordinate> piece;
    if (const auto one = uniformColor(l)) {
        g.setStrokeColor(*one);
        g.beginPath();
        g.moveTo(at(l.points[0]));
        for (size_t i = 0; i + 1 < l.points.size(); ++i) {
            piece.clear();
            if (l.geodesic) {
                appendGeodesic(l.points[i], l.points[i + 1], piece);
            } else {
                piece.push_back(l.points[i + 1]);
            }
            for (const auto& c : piece) g.lineTo(at(c));
        }
        g.strokePath();
        g.restore();
        return;
    }
    // Segment by segment in its own colour; round ends hide the seams.
    if (l.cap == LineCap::Butt) g.setLineCap(gfx::LineCap::Round);
    const bool roundEnds = l.cap != LineCap::Square;
    // Steps shorter than a fraction of a pixel go with the step after them
    // (a long ride on a small map has tens of thousands such); the kept
    // step takes the colour of its first one.
    const AffineTransform t = g.transform();
    const double pixelsPerUnit = g.scale() * std::sqrt(std::fabs(t.a * t.d - t.b * t.c));
    const double minStep = pixelsPerUnit > 0 ? kMinRouteStepPixels / pixelsPerUnit : 0;
    const size_t last = l.points.size() - 1;
    // Opaque colours in a row of one colour are one stroke with round
    // joins: the same pixels as round-ended pieces, at a fraction of the
    // cost. Translucent ones stay apart (their overlaps show).
    bool open = false;
    Color openColor;
    Point openEnd;
    const auto close = [&] {
        if (open) g.strokePath();
        open = false;
    };
    size_t i = 0;
    while (i < last) {
        const Point start = at(l.points[i]);
        if (i < l.segmentGradients.size()) {
            // Short gradient steps in a row are one, from the first one's
            // start colour to the last one's end colour.
            close();
            size_t j = i + 1;
            while (j < last && j < l.segmentGradients.size()) {
                const Point p = at(l.points[j]);
                if (std::hypot(p.x - start.x, p.y - start.y) >= minStep) break;
                ++j;
            }
            const Point end = at(l.points[j]);
            gfx::Path path;
            path.moveTo(start);
            path.lineTo(end);
            g.strokeWithLinearGradient(
                path, gfx::Gradient::evenly({l.segmentGradients[i].first, l.segmentGradients[j - 1].second}), start,
                end);
            i = j;
            continue;
        }
        size_t j = i + 1;
        while (j < last && j >= l.segmentGradients.size()) {
            const Point p = at(l.points[j]);
            if (std::hypot(p.x - start.x, p.y - start.y) >= minStep) break;
            ++j;
        }
        const Color c = i < l.segmentColors.size() ? l.segmentColors[i] : l.color;
        const bool joins = roundEnds && c.a >= 1 && g.alpha() >= 1;
        if (!(open && joins && c == openColor && openEnd == start)) {
            close();
            g.setStrokeColor(c);
            g.setLineJoin(joins ? gfx::LineJoin::Round : join(l.join));
            g.beginPath();
            g.moveTo(start);
            open = true;
        }
        piece.clear();
        if (l.geodesic) {
            appendGeodesic(l.points[i], l.points[j], piece);
        } else {
            piece.push_back(l.points[j]);
        }
        for (const auto& k : piece) g.lineTo(at(k));
        openColor = c;
        openEnd = at(l.points[j]);
        if (!joins) close();
        i = j;
    }
    close();
    g.restore();
}

void drawPolygon(gfx::Context& g, const MapScene& s, const ScenePolygon& p) {
    if (p.points.size() < 2) return;
    Projector at{s};
    g.save();
    g.beginPath();
    g.moveTo(at(p.points[0]));
    for (size_t i = 1; i < p.points.size(); ++i) g.lineTo(at(p.points[i]));
    g.closePath();
    g.setFillColor(p.fill);
    g.setStrokeColor(p.stroke);
    g.setLineWidth(p.width);
    if (!p.fill.isClear() && p.width > 0 && !p.stroke.isClear()) {
        g.fillAndStrokePath();
    } else if (!p.fill.isClear()) {
        g.fillPath();
    } else if (p.width > 0) {
        g.strokePath();
    }
    g.restore();
}

void drawCircle(gfx::Context& g, const MapScene& s, const SceneCircle& c) {
    Projector at{s};
    const Point p = at(c.center);
    const double r = c.radiusMetres / metresPerPoint(c.center.latitude, s.zoom);
    const Rect box = Rect::make(p.x - r, p.y - r, 2 * r, 2 * r);
    g.save();
    if (!c.fill.isClear()) {
        g.setFillColor(c.fill);
        g.fillEllipse(box);
    }
    if (c.width > 0 && !c.stroke.isClear()) {
        g.setStrokeColor(c.stroke);
        g.setLineWidth(c.width);
        g.strokeEllipse(box);
    }
    g.restore();
}

void drawCallout(gfx::Context& g, const Rect& box, const std::string& text, Size area) {
    const auto font = platform::Font::boldSystemFont(13);
    gfx::AttributedText t(text, font, Color::hex(0x202124));
    t.maxLines = 1;
    const Size ts = gfx::measure(t);
    // Kept inside the map; its pointer stays on the marker.
    const double bw = ts.width + 20;
    const double bx = std::clamp(box.midX() - bw / 2, 4.0, std::max(4.0, area.width - bw - 4));
    const Rect bubble = Rect::make(bx, box.minY() - ts.height - 22, bw, ts.height + 12);
    g.save();
    g.setShadow({0, 1}, 4, Color::black().withAlpha(0.3));
    g.setFillColor(Color::white());
    g.fill(gfx::Path::roundedRect(bubble, 6));
    g.beginPath();
    g.moveTo({box.midX() - 7, bubble.maxY() - 0.5});
    g.lineTo({box.midX(), bubble.maxY() + 7});
    g.lineTo({box.midX() + 7, bubble.maxY() - 0.5});
    g.closePath();
    g.fillPath();
    g.restore();
    g.drawText(t, Rect::make(bubble.x() + 10, bubble.y() + 6, ts.width + 1, ts.height));
}

// Where each marker is drawn: at its place, or just beside it when it would
// cover a marker of its own kind (its size) drawn before it — the kilometre
// pins of an out-and-back route: right, left, above or below, one marker
// size away at most, so each stays readable and next to its place. A marker
// of another kind (the replay marker passing a pin) stays where it is.
std::vector<Rect> placedMarkerRects(const MapScene& s) {
    std::vector<Rect> placed;
    placed.reserve(s.markers.size());
    auto covers = [&placed](const Rect& box) {
        for (const Rect& other : placed)
            if (other.size == box.size && box.intersects(other)) return true;
        return false;
    };
    for (const auto& m : s.markers) {
        const Rect box = markerRect(s, m);
        Rect chosen = box;
        if (covers(box)) {
            const double w = box.width() + 1, h = box.height() + 1;
            for (const Point d : {Point{w, 0}, Point{-w, 0}, Point{0, -h}, Point{0, h}}) {
                const Rect moved = Rect::make(box.x() + d.x, box.y() + d.y, box.width(), box.height());
                if (!covers(moved)) {
                    chosen = moved;
                    break;
                }
            }
        }
        placed.push_back(chosen);
    }
    return placed;
}

void drawMarker(gfx::Context& g, const MapScene& s, const SceneMarker& m, const Rect& box) {
    Projector at{s};
    const Point p = at(m.coordinate);
    g.save();
    if (m.rotation != 0) {
        g.translate(p.x, p.y);
        g.rotate(m.rotation * M_PI / 180);
        g.translate(-p.x, -p.y);
    }
    if (m.image) {
        g.drawImage(*m.image, box);
    } else {
        // The default pin: a round head over a point.
        const double r = std::min(box.width(), box.height()) / 2;
        g.setFillColor(m.pinColor);
        g.beginPath();
        g.moveTo({box.midX(), box.maxY()});
        g.lineTo({box.midX() - r * 0.6, box.minY() + r * 1.2});
        g.lineTo({box.midX() + r * 0.6, box.minY() + r * 1.2});
        g.closePath();
        g.fillPath();
        g.fillEllipse(Rect::make(box.midX() - r, box.minY(), 2 * r, 2 * r));
        g.setFillColor(Color::white(1, 0.9));
        g.fillEllipse(Rect::make(box.midX() - r * 0.35, box.minY() + r * 0.65, r * 0.7, r * 0.7));
    }
    for (const auto& l : m.labels) {
        const auto font = platform::Font::systemFont(l.fontSize);
        const double w = std::max(box.width(), l.text.size() * l.fontSize);
        const Rect r = Rect::make(box.midX() + l.offset.x - w / 2, box.midY() + l.offset.y - l.fontSize * 0.6, w,
                                  l.fontSize * 1.4);
        g.drawText(l.text, r, font, l.color, gfx::TextAlignment::Center);
    }
    g.restore();
    if (!m.callout.empty()) drawCallout(g, box, m.callout, s.size);
}

void drawUserDot(gfx::Context& g, const MapScene& s, const SceneUserDot& d) {
    Projector at{s};
    const Point p = at(d.coordinate);
    g.save();
    const double acc = d.accuracyMetres / metresPerPoint(d.coordinate.latitude, s.zoom);
    if (acc > 8) {
        g.setFillColor(kDot.withAlpha(0.15));
        g.fillEllipse(Rect::make(p.x - acc, p.y - acc, 2 * acc, 2 * acc));
    }
    if (d.heading) {
        const double h = (*d.heading - 90) * M_PI / 180;
        g.setFillColor(kDot.withAlpha(0.35));
        g.beginPath();
        g.moveTo(p);
        g.addArc(p, 22, h - 0.5, h + 0.5, true);
        g.closePath();
        g.fillPath();
    }
    g.setFillColor(Color::white());
    g.fillEllipse(Rect::make(p.x - 8, p.y - 8, 16, 16));
    g.setFillColor(kDot);
    g.fillEllipse(Rect::make(p.x - 6, p.y - 6, 12, 12));
    g.restore();
}

void drawScale(gfx::Context& g, const MapScene& s) {
    const ScaleBar bar = scaleBarFor(s.center.latitude, s.zoom, std::min(100.0, s.size.width / 3));
    if (bar.points <= 0) return;
    const double x = 10, y = s.size.height - 12;
    g.save();
    g.setStrokeColor(Color::rgb255(60, 60, 60));
    g.setLineWidth(2);
    g.setLineCap(gfx::LineCap::Square);
    g.beginPath();
    g.moveTo({x, y - 5});
    g.lineTo({x, y});
    g.lineTo({x + bar.points, y});
    g.lineTo({x + bar.points, y - 5});
    g.strokePath();
    g.drawText(bar.text, Point{x + 2, y - 18}, platform::Font::systemFont(10), Color::rgb255(60, 60, 60));
    g.restore();
}

}  // namespace

ScaleBar scaleBarFor(double latitude, double zoom, double maxPoints) {
    ScaleBar b;
    // The map shows no latitude past the projection's limit, and its centre
    // there is drawn at the limit: so is the bar measured (at a pole the
    // cosine would shrink it to nothing).
    const double mpp = metresPerPoint(std::clamp(latitude, -kMaxMercatorLatitude, kMaxMercatorLatitude), zoom);
    if (!(mpp > 0) || maxPoints <= 0) return b;
    const double most = mpp * maxPoints;
    const double p = std::pow(10.0, std::floor(std::log10(most)));
    for (double m : {5.0, 2.0, 1.0}) {
        if (m * p <= most) {
            b.metres = m * p;
            break;
        }
    }
    if (b.metres == 0) b.metres = p;
    b.points = b.metres / mpp;
    char buf[32];
    if (b.metres >= 1000) {
        std::snprintf(buf, sizeof buf, "%g km", b.metres / 1000);
    } else {
        std::snprintf(buf, sizeof buf, "%g m", b.metres);
    }
    b.text = buf;
    return b;
}

Rect markerRect(const MapScene& s, const SceneMarker& m) {
    const Point p = toScreen(m.coordinate, s.center, s.zoom, s.size);
    Size size = m.size;
    if (size.width <= 0 || size.height <= 0) size = m.image ? m.image->size() : Size{18, 28};
    return Rect::make(p.x - m.anchor.x * size.width + m.offset.x, p.y - m.anchor.y * size.height + m.offset.y,
                      size.width, size.height);
}

std::shared_ptr<gfx::Image> renderMap(const MapScene& scene, double scale) {
    gfx::Context g(scene.size, scale, true);
    drawMap(scene, g);
    return g.image();
}

void drawMap(const MapScene& scene, gfx::Context& g) {
    g.save();
    g.clipToRect(Rect{{0, 0}, scene.size});
    g.fillRect(Rect{{0, 0}, scene.size}, kLand);
    if (scene.rotation != 0) {
        g.translate(scene.size.width / 2, scene.size.height / 2);
        g.rotate(-scene.rotation * M_PI / 180);
        g.translate(-scene.size.width / 2, -scene.size.height / 2);
    }
    if (scene.showGrid) drawGrid(g, scene);
    std::vector<const SceneLine*> row;
    for (size_t k = 0; k < scene.order.size(); ++k) {
        const auto& item = scene.order[k];
        if (item.kind == MapScene::Shape::Line && g.alpha() >= 1) {
            const SceneLine& l = scene.lines[item.index];
            row.assign(1, &l);
            while (k + 1 < scene.order.size() && scene.order[k + 1].kind == MapScene::Shape::Line &&
                   strokedTogether(l, scene.lines[scene.order[k + 1].index]))
                row.push_back(&scene.lines[scene.order[++k].index]);
            if (row.size() > 1) {
                drawSteps(g, scene, row);
                continue;
            }
        }
        switch (item.kind) {
            case MapScene::Shape::Line: drawLine(g, scene, scene.lines[item.index]); break;
            case MapScene::Shape::Polygon: drawPolygon(g, scene, scene.polygons[item.index]); break;
            case MapScene::Shape::Circle: drawCircle(g, scene, scene.circles[item.index]); break;
        }
    }
    const std::vector<Rect> boxes = placedMarkerRects(scene);
    for (std::size_t i = 0; i < scene.markers.size(); ++i) drawMarker(g, scene, scene.markers[i], boxes[i]);
    if (scene.userDot) drawUserDot(g, scene, *scene.userDot);
    if (scene.rotation != 0) {
        g.translate(scene.size.width / 2, scene.size.height / 2);
        g.rotate(scene.rotation * M_PI / 180);
        g.translate(-scene.size.width / 2, -scene.size.height / 2);
    }
    if (scene.showScale) drawScale(g, scene);
    g.restore();
}

}  // namespace platform::maps
