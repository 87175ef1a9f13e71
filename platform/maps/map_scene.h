#pragma once
#include <memory>

namespace platform::gfx {
class Context;
}
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"
#include "platform/maps/map_types.h"

// What a map view shows, in drawing order, independent of the kit. Each kit
// builds one from its own objects; the renderer draws it.
namespace platform::maps {

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

struct SceneLine {
    std::vector<Coordinate> points;
    // One colour per segment (points.size() - 1); when shorter, the rest use `color`.
    std::vector<Color> segmentColors;
    // Per-segment gradients (from, to); used instead of segmentColors where given.
    std::vector<std::pair<Color, Color>> segmentGradients;
    Color color = Color::rgb(0, 0, 1);
    double width = 1;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    std::vector<double> dash;
    bool geodesic = false;
};

struct ScenePolygon {
    std::vector<Coordinate> points;
    Color fill = Color::clear();
    Color stroke = Color::clear();
    double width = 0;
};

struct SceneCircle {
    Coordinate center;
    double radiusMetres = 0;
    Color fill = Color::clear();
    Color stroke = Color::clear();
    double width = 0;
};

struct SceneLabel {
    std::string text;
    double fontSize = 12;
    Color color = Color::black();
    Point offset;  // of the label's centre from the marker image's centre
};

struct SceneMarker {
    Coordinate coordinate;
    std::shared_ptr<gfx::Image> image;  // nullptr: the kit's default pin
    Size size{0, 0};                    // 0: the image's own size
    // Which point of the image sits on the coordinate (0..1 of its size), then
    // moved by `offset` points.
    Point anchor{0.5, 0.5};
    Point offset;
    Color pinColor = Color::rgb255(230, 60, 50);
    std::vector<SceneLabel> labels;
    double rotation = 0;  // degrees clockwise
    // A selected marker's bubble above it ("" = none).
    std::string callout;
};

struct SceneUserDot {
    Coordinate coordinate;
    double accuracyMetres = 0;
    std::optional<double> heading;  // degrees from north
};

struct MapScene {
    Size size{320, 480};
    Coordinate center;
    double zoom = 16;
    double rotation = 0;
    // Drawing order: shapes as listed (the kit's z-order), then markers, then the dot.
    struct Shape {
        enum Kind { Line, Polygon, Circle } kind;
        size_t index;
    };
    std::vector<Shape> order;
    std::vector<SceneLine> lines;
    std::vector<ScenePolygon> polygons;
    std::vector<SceneCircle> circles;
    std::vector<SceneMarker> markers;
    std::optional<SceneUserDot> userDot;
    bool showScale = true;
    bool showGrid = true;

    void add(SceneLine l) {
        order.push_back({Shape::Line, lines.size()});
        lines.push_back(std::move(l));
    }
    void add(ScenePolygon p) {
        order.push_back({Shape::Polygon, polygons.size()});
        polygons.push_back(std::move(p));
    }
    void add(SceneCircle c) {
        order.push_back({Shape::Circle, circles.size()});
        circles.push_back(std::move(c));
    }
};

// Draws the scene over a plain Web Mercator background (a graticule, no
// tiles) with a scale bar; `scale` pixels per point.
std::shared_ptr<gfx::Image> renderMap(const MapScene& scene, double scale = 2);
// The same into a context (a map view inside a screen), at its current
// transform, clipped to the scene's size.
void drawMap(const MapScene& scene, gfx::Context& context);
// Where a marker's picture lies in the view (points).
Rect markerRect(const MapScene& scene, const SceneMarker& marker);

// The scale bar the renderer draws: a round length in metres that takes at
// most `maxPoints` points, and its text ("200 m", "1 km").
struct ScaleBar {
    double metres = 0;
    double points = 0;
    std::string text;
};
ScaleBar scaleBarFor(double latitude, double zoom, double maxPoints = 100);

}  // namespace platform::maps
