#include "platform/location/location.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <GeographicLib/Geodesic.hpp>

#include "platform/runtime/dispatch.h"
#include "platform/runtime/queued_task.h"

namespace platform::location {
bool isValidCoordinate(const Coordinate& c) {
    // Exactly (0, 0) is what a receiver without a position reports, never a
    // place a user records at.
    if (c.latitude == 0 && c.longitude == 0) return false;
    return std::isfinite(c.latitude) && std::isfinite(c.longitude) && c.latitude >= -90 && c.latitude <= 90 &&
           c.longitude >= -180 && c.longitude <= 180;
}

// Geodesics on the WGS-84 ellipsoid (Karney's algorithms, accurate to
// nanometres); a sphere of any radius is off by up to half a percent
// north-south, which a long run adds up to hundreds of metres.
namespace {
const GeographicLib::Geodesic& wgs84() { return GeographicLib::Geodesic::WGS84(); }
}  // namespace

double distanceBetween(const Coordinate& a, const Coordinate& b) {
    // The fix path measures the same step several times in a row (the
    // plausibility gate, the filter, the provider's speed, the recorder's
    // distance and speed), between other measures of each fix (the location
    // manager's still anchor, a map kit's own position dot): the last few
    // answers are kept per thread.
    struct Measured {
        Coordinate a, b;
        double s12 = -1;
    };
    constexpr int kKept = 4;
    thread_local Measured kept[kKept];
    thread_local int next = 0;
    for (const auto& m : kept)
        if (m.s12 >= 0 && ((m.a == a && m.b == b) || (m.a == b && m.b == a))) return m.s12;
    double s12 = 0;
    wgs84().Inverse(a.latitude, a.longitude, b.latitude, b.longitude, s12);
    kept[next] = {a, b, s12};
    next = (next + 1) % kKept;
    return s12;
}

namespace {

// Runs measure(from, to) over [0, n) in parts at once: the queue's threads
// and the caller.
template <class Measure>
void measureInParts(size_t n, const Measure& measure) {
    // A step costs about half a microsecond, a part handed to a queue thread
    // tens of microseconds: parts of fewer steps do not pay.
    constexpr size_t kStepsPerPart = 1000;
    constexpr size_t kMostParts = 4;
    const size_t parts =
        std::clamp<size_t>(std::min<size_t>(n / kStepsPerPart, platform::usableProcessors()), 1, kMostParts);
    auto& queue = platform::GlobalQueue::high();
    std::vector<platform::QueuedTask<void>> others;
    others.reserve(parts);
    for (size_t k = 1; k < parts; ++k)
        others.emplace_back(queue, [&measure, from = n * k / parts, to = n * (k + 1) / parts] { measure(from, to); });
    measure(0, n / parts);
    for (auto& part : others) part.get();
}

}  // namespace

std::vector<double> stepDistances(const std::vector<Coordinate>& points) {
    const size_t n = points.size();
    std::vector<double> steps(n, 0.0);
    measureInParts(n, [&points, &steps](size_t from, size_t to) {
        for (size_t i = std::max<size_t>(from, 1); i < to; ++i) steps[i] = distanceBetween(points[i - 1], points[i]);
    });
    return steps;
}

std::vector<std::vector<double>> stepDistancesOfEach(const std::vector<const std::vector<Coordinate>*>& lists) {
    std::vector<std::vector<double>> steps(lists.size());
    size_t total = 0;
    for (size_t k = 0; k < lists.size(); ++k) {
        steps[k].assign(lists[k]->size(), 0.0);
        total += lists[k]->size();
    }
    // Index g of all the lists' points in a row is point g - start of the
    // list that holds it; each list's first point has no step.
    measureInParts(total, [&lists, &steps](size_t from, size_t to) {
        size_t start = 0;
        for (size_t k = 0; k < lists.size() && start < to; start += lists[k]->size(), ++k) {
            const std::vector<Coordinate>& points = *lists[k];
            const size_t first = std::max(from, start + 1), end = std::min(to, start + points.size());
            for (size_t g = first; g < end; ++g) {
                const size_t i = g - start;
                steps[k][i] = distanceBetween(points[i - 1], points[i]);
            }
        }
    });
    return steps;
}

double bearingBetween(const Coordinate& a, const Coordinate& b) {
    double azi1 = 0, azi2 = 0;
    wgs84().Inverse(a.latitude, a.longitude, b.latitude, b.longitude, azi1, azi2);
    double deg = std::fmod(azi1, 360.0);
    if (deg < 0) deg += 360;
    if (deg >= 360) deg -= 360;
    return deg;
}

Coordinate destination(const Coordinate& from, double bearingDegrees, double metres) {
    double lat2 = 0, lon2 = 0;
    wgs84().Direct(from.latitude, from.longitude, bearingDegrees, metres, lat2, lon2);
    while (lon2 > 180) lon2 -= 360;
    while (lon2 < -180) lon2 += 360;
    return {lat2, lon2};
}

std::string describe(const Location& l) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "<%+.6f,%+.6f> alt %.1f m +/- %.1f m (v %.1f m) speed %.2f m/s course %.1f @ %.3f",
                  l.coordinate.latitude, l.coordinate.longitude, l.altitude, l.horizontalAccuracy, l.verticalAccuracy,
                  l.speed, l.course, l.timestamp);
    return buf;
}

}  // namespace platform::location
