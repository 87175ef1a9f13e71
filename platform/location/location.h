#pragma once
#include <optional>
#include <string>
#include <vector>

namespace platform::location {

// Degrees. Which datum a coordinate is in (WGS-84, GCJ-02, BD-09) is the
// business of whoever holds it; the type does not record it.
struct Coordinate {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const Coordinate&) const = default;
};

// Latitude in [-90, 90], longitude in [-180, 180], both finite, and not
// exactly (0, 0) (the mark of a receiver without a position).
bool isValidCoordinate(const Coordinate& c);

// The WGS-84 equatorial radius (map projections, small noise offsets).
inline constexpr double kEarthRadiusMetres = 6378137.0;

// Length in metres of the geodesic from a to b on the WGS-84 ellipsoid.
double distanceBetween(const Coordinate& a, const Coordinate& b);
// The length of each step along `points`: steps[i] = distanceBetween(points[i - 1],
// points[i]), steps[0] = 0 (no steps for no points). A long list is measured
// in parts at once on the high-priority global queue (the user waits for it);
// each step is the same value whichever part measures it.
std::vector<double> stepDistances(const std::vector<Coordinate>& points);
// stepDistances of each list, all of them in one go: the parts are cut from
// all their steps together, so short and long lists keep every thread busy.
std::vector<std::vector<double>> stepDistancesOfEach(const std::vector<const std::vector<Coordinate>*>& lists);
// Initial azimuth of that geodesic, degrees clockwise from true north in [0, 360).
double bearingBetween(const Coordinate& a, const Coordinate& b);
// The point `metres` along the geodesic from `from` in direction `bearingDegrees`.
Coordinate destination(const Coordinate& from, double bearingDegrees, double metres);

// One location fix, as the platform reports it. Negative accuracies mean
// "invalid" (a negative horizontal accuracy: no position; a negative vertical
// accuracy: no altitude); a negative course or speed means "no reading".
struct Location {
    Coordinate coordinate;
    double altitude = 0;            // metres above sea level
    double horizontalAccuracy = 0;  // metres (radius)
    double verticalAccuracy = -1;   // metres
    double course = -1;             // degrees from true north
    double speed = -1;              // metres per second
    double timestamp = 0;           // seconds since 1970
    std::optional<int> floor;       // building floor level, when known

    static Location make(double latitude, double longitude, double timestamp = 0, double horizontalAccuracy = 5,
                         double altitude = 0, double verticalAccuracy = -1, double course = -1, double speed = -1) {
        Location l;
        l.coordinate = {latitude, longitude};
        l.altitude = altitude;
        l.horizontalAccuracy = horizontalAccuracy;
        l.verticalAccuracy = verticalAccuracy;
        l.course = course;
        l.speed = speed;
        l.timestamp = timestamp;
        return l;
    }

    double latitude() const { return coordinate.latitude; }
    double longitude() const { return coordinate.longitude; }
    // Distance on the earth's surface in metres (altitude not counted).
    double distanceFrom(const Location& other) const { return distanceBetween(coordinate, other.coordinate); }

    bool operator==(const Location&) const = default;
};

// Error codes as the platform's location errors number them.
enum class LocationErrorCode {
    LocationUnknown = 0,  // no fix right now; updates go on
    Denied = 1,           // not authorised, or location services are off
    Network = 2,          // the network (geocoder) could not be reached
    HeadingFailure = 3,
    GeocodeFoundNoResult = 8,
    GeocodeCanceled = 10,
};

struct LocationError {
    LocationErrorCode code = LocationErrorCode::LocationUnknown;
    std::string message;
    int intCode() const { return static_cast<int>(code); }
    bool operator==(const LocationError&) const = default;
};

std::string describe(const Location& l);  // one line, for logs and the demo

}  // namespace platform::location
