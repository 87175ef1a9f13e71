#pragma once
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/location/location.h"

// Camera geometry shared by the three map kits: Web Mercator with 256-point
// tiles, so the world is 256 x 2^zoom points wide at a zoom level.
namespace platform::maps {

using location::Coordinate;

struct CoordinateSpan {
    double latitudeDelta = 0;
    double longitudeDelta = 0;
    bool operator==(const CoordinateSpan&) const = default;
};

struct CoordinateRegion {
    Coordinate center;
    CoordinateSpan span;
    bool operator==(const CoordinateRegion&) const = default;
};

// South-west and north-east corners.
struct CoordinateBounds {
    Coordinate southWest, northEast;
    bool valid = false;
    void include(const Coordinate& c);
    static CoordinateBounds of(const std::vector<Coordinate>& points);
};

inline constexpr double kTileSize = 256;
inline constexpr double kMaxMercatorLatitude = 85.05112878;

// A point of the Mercator world at zoom 0 (0..256 on both axes, y down).
Point project(const Coordinate& c);
Coordinate unproject(Point world);
double worldSize(double zoom);
// Metres on the ground per point of the screen at a latitude.
double metresPerPoint(double latitude, double zoom);

// The largest zoom at which `region` fits into `size` (points).
double zoomToFit(const CoordinateRegion& region, Size size);
// The region a camera shows in a view of `size`.
CoordinateRegion regionFor(const Coordinate& center, double zoom, Size size);
// Screen point (in a view of `size`) of a coordinate for a camera.
Point toScreen(const Coordinate& c, const Coordinate& center, double zoom, Size size);
Coordinate fromScreen(Point p, const Coordinate& center, double zoom, Size size);

}  // namespace platform::maps
