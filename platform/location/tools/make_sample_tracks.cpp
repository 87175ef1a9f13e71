// Makes the demo's sample tracks: a 5 km run along Shenzhen Bay and a 20 km
// ride round Hangzhou's West Lake, each sampled once a second from a clean
// route with a varying pace, one pause, correlated GPS error, a few outliers
// and occasional missed fixes. Writes <dir>/run-5k.gpx, <dir>/ride-20k.gpx and
// <dir>/tracks.json (the clean route lengths and what was added).
//
//   make_sample_tracks resources/tracks
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/location/track_file.h"

using platform::location::Coordinate;
using platform::location::destination;
using platform::location::distanceBetween;
using platform::location::Location;
using platform::location::Track;

namespace {

struct Xy {
    double x, y;  // metres east, north of the origin
};

double routeLength(const std::vector<Coordinate>& r) {
    double d = 0;
    for (size_t i = 1; i < r.size(); ++i) d += distanceBetween(r[i - 1], r[i]);
    return d;
}

Coordinate toCoord(const Coordinate& origin, Xy p) {
    const double d = std::hypot(p.x, p.y);
    if (d == 0) return origin;
    return destination(origin, std::atan2(p.x, p.y) * 180 / M_PI, d);
}

// Scales a local shape so that the route on the ellipsoid is exactly `metres` long.
std::vector<Coordinate> makeRoute(const Coordinate& origin, const std::vector<Xy>& shape, double metres) {
    double scale = 1;
    std::vector<Coordinate> r;
    for (int pass = 0; pass < 4; ++pass) {
        r.clear();
        for (auto p : shape) r.push_back(toCoord(origin, {p.x * scale, p.y * scale}));
        scale *= metres / routeLength(r);
    }
    return r;
}

// A point `s` metres along the route (cursor moves forward only).
struct RouteWalker {
    const std::vector<Coordinate>& route;
    std::vector<double> cum;
    size_t seg = 0;
    explicit RouteWalker(const std::vector<Coordinate>& r) : route(r) {
        cum.push_back(0);
        for (size_t i = 1; i < r.size(); ++i) cum.push_back(cum.back() + distanceBetween(r[i - 1], r[i]));
    }
    double length() const { return cum.back(); }
    Coordinate at(double s) {
        s = std::min(std::max(s, 0.0), length());
        while (seg + 2 < cum.size() && cum[seg + 1] < s) ++seg;
        const double segLen = cum[seg + 1] - cum[seg];
        const double f = segLen > 0 ? (s - cum[seg]) / segLen : 0;
        const auto& a = route[seg];
        const auto& b = route[seg + 1];
        return {a.latitude + (b.latitude - a.latitude) * f, a.longitude + (b.longitude - a.longitude) * f};
    }
};

struct Profile {
    double cruise;   // m/s
    double swing;    // slow pace variation, m/s
    double pauseAt;  // metres along the route
    double pauseSeconds;
    double noiseSd;      // metres, stationary sd of the correlated error
    double outlierRate;  // per fix
    double missRate;     // per second, fixes the GPS did not deliver
    double startTime;    // seconds since 1970
    double altBase, altHill, hillAt, hillWidth;
};

Track sample(const std::string& name, const std::vector<Coordinate>& route, const Profile& p, unsigned seed,
             int& outliers, int& missed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> n01(0, 1);
    std::uniform_real_distribution<double> u(0, 1);
    RouteWalker walk(route);
    Track t;
    t.name = name;
    double s = 0, time = 0;
    double ex = 0, ey = 0;   // correlated error, metres
    const double a = 0.995;  // phone fixes are smoothed: the error drifts slowly
    const double w = p.noiseSd * std::sqrt(1 - a * a);
    bool paused = false;
    double pauseLeft = p.pauseSeconds;
    outliers = missed = 0;
    while (true) {
        double speed;
        if (!paused && s >= p.pauseAt && pauseLeft > 0) paused = true;
        if (paused) {
            speed = 0;
            pauseLeft -= 1;
            if (pauseLeft <= 0) paused = false;
        } else {
            const double warm = std::min(1.0, 0.5 + time / 120.0);
            speed = warm * (p.cruise + p.swing * std::sin(time / 170.0) + 0.4 * p.swing * std::sin(time / 47.0)) +
                    0.08 * n01(rng);
            speed = std::max(0.5, speed);
        }
        const bool last = s >= walk.length();
        ex = a * ex + w * n01(rng);
        ey = a * ey + w * n01(rng);
        if (last || u(rng) >= p.missRate) {
            Location l;
            Coordinate c = walk.at(s);
            double ox = ex + 0.3 * n01(rng), oy = ey + 0.3 * n01(rng);
            double acc = std::max(3.0, 4.0 + 1.5 * std::fabs(n01(rng)) + 0.3 * std::hypot(ex, ey));
            if (!last && time > 30 && u(rng) < p.outlierRate) {
                const double ang = u(rng) * 2 * M_PI, dist = 60 + 90 * u(rng);
                ox += dist * std::cos(ang);
                oy += dist * std::sin(ang);
                acc = 30 + 35 * u(rng);
                ++outliers;
            }
            c = toCoord(c, {ox, oy});
            l.coordinate = c;
            const double hill = p.altHill * std::exp(-std::pow((s - p.hillAt) / p.hillWidth, 2));
            l.altitude = p.altBase + hill + 0.6 * n01(rng);
            l.horizontalAccuracy = std::round(acc * 10) / 10;
            l.verticalAccuracy = std::round(acc * 15) / 10;
            l.speed = std::max(0.0, speed + 0.15 * n01(rng));
            if (paused || speed == 0) l.speed = std::max(0.0, 0.1 * std::fabs(n01(rng)));
            l.timestamp = p.startTime + time;
            t.fixes.push_back(l);
        } else {
            ++missed;
        }
        if (last) break;
        s += speed;
        time += 1;
    }
    return t;
}

std::vector<Xy> runShape() {
    // Along the bay path eastwards with gentle bends, turn at the far end and
    // come back on the other side of the path.
    std::vector<Xy> out, back;
    for (int i = 0; i <= 250; ++i) {
        const double x = i * 10.0;
        const double y = 60 * std::sin(x / 420.0) + 25 * std::sin(x / 130.0) - 0.08 * x;
        out.push_back({x, y});
    }
    for (int i = 250; i >= 0; --i) {
        const double x = i * 10.0;
        const double y = 60 * std::sin(x / 420.0) + 25 * std::sin(x / 130.0) - 0.08 * x - 4;
        back.push_back({x, y});
    }
    out.insert(out.end(), back.begin(), back.end());
    return out;
}

std::vector<Xy> rideShape() {
    // One irregular loop round the lake, clockwise from the north shore.
    std::vector<Xy> r;
    for (int i = 0; i <= 720; ++i) {
        const double th = i * 2 * M_PI / 720;
        const double rad = 1.0 + 0.18 * std::sin(3 * th + 0.7) + 0.07 * std::sin(7 * th) + 0.03 * std::sin(13 * th);
        r.push_back({1.15 * rad * std::sin(th), rad * std::cos(th) - 1.0});
    }
    return r;
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "resources/tracks";
    const double runStart = 1773442800;   // 2026-03-14 07:00 Beijing time
    const double rideStart = 1773534600;  // 2026-03-15 08:30 Beijing time

    const auto runRoute = makeRoute({22.5105, 113.9370}, runShape(), 5000);
    const auto rideRoute = makeRoute({30.2590, 120.1440}, rideShape(), 20000);

    Profile run{3.0, 0.22, 2600, 75, 2.5, 0.001, 0.01, runStart, 6, 7, 1200, 250};
    Profile ride{6.4, 0.9, 11000, 180, 3.0, 0.001, 0.01, rideStart, 9, 28, 15000, 900};

    int runOut = 0, runMiss = 0, rideOut = 0, rideMiss = 0;
    const Track runTrack = sample("Shenzhen Bay 5 km run", runRoute, run, 20260314, runOut, runMiss);
    const Track rideTrack = sample("West Lake 20 km ride", rideRoute, ride, 20260315, rideOut, rideMiss);
    writeFile(dir + "/run-5k.gpx", platform::location::writeGpx(runTrack, "Zelvo sample track maker").value());
    writeFile(dir + "/ride-20k.gpx", platform::location::writeGpx(rideTrack, "Zelvo sample track maker").value());

    char buf[2048];
    std::snprintf(buf, sizeof buf,
                  "{\n"
                  "  \"run-5k.gpx\": {\"kind\": \"run\", \"cleanRouteMetres\": %.1f, \"recordedMetres\": %.1f, "
                  "\"fixes\": %zu, \"durationSeconds\": %.0f, \"pauseAtMetres\": %.0f, \"pauseSeconds\": %.0f, "
                  "\"outliers\": %d, \"missedFixes\": %d, \"noiseSdMetres\": %.1f},\n"
                  "  \"ride-20k.gpx\": {\"kind\": \"ride\", \"cleanRouteMetres\": %.1f, \"recordedMetres\": %.1f, "
                  "\"fixes\": %zu, \"durationSeconds\": %.0f, \"pauseAtMetres\": %.0f, \"pauseSeconds\": %.0f, "
                  "\"outliers\": %d, \"missedFixes\": %d, \"noiseSdMetres\": %.1f}\n"
                  "}\n",
                  routeLength(runRoute), runTrack.length(), runTrack.fixes.size(), runTrack.duration(), run.pauseAt,
                  run.pauseSeconds, runOut, runMiss, run.noiseSd, routeLength(rideRoute), rideTrack.length(),
                  rideTrack.fixes.size(), rideTrack.duration(), ride.pauseAt, ride.pauseSeconds, rideOut, rideMiss,
                  ride.noiseSd);
    writeFile(dir + "/tracks.json", buf);
    std::fputs(buf, stdout);
    return 0;
}
