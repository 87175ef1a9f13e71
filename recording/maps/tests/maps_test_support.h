/*
 * Common ground for the map tests: a fixture that puts the shared location and geocoder services
 * into a known state, and helpers that feed and inspect a provider. A test takes a started manager
 * from the fixture, enables location itself, delivers fixes and reads back what was drawn. The
 * three kits keep their lines in different types, so these are brought into one form that a single
 * set of checks can use. Synthetic tracks can be built as locations and turned into stored run
 * points.
 */
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/util/ms_util.h"
#include "platform/location/geocoder.h"
#include "platform/location/location_manager.h"
#include "platform/location/track_file.h"
#include "platform/location/track_replay.h"
#include "platform/maps/google_map.h"
#include "platform/runtime/notification_center.h"
#include "platform/testing/device_test.h"
#include "recording/config/zv_um_config.h"
#include "recording/maps/baidu_map_manager.h"
#include "recording/maps/google_map_manager.h"
#include "recording/maps/ma_map_manager.h"
#include "recording/maps/zv_polylines.h"

namespace zvtest {

namespace pl = platform::location;
namespace pm = platform::maps;
using pl::Coordinate;
using pl::Location;

class MapsTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        pl::LocationServices::shared().reset();
        pl::GeocoderService::shared().reset();
        // Set after the reset, so that the reset cannot undo it.
        pl::LocationServices::shared().setAuthorizationStatus(pl::AuthorizationStatus::AuthorizedAlways);
        ZVUMConfig::setInUseSource(nullptr);
    }
    void TearDown() override {
        // Reset before the base class tears down, the reverse of the order in SetUp.
        pl::LocationServices::shared().reset();
        DeviceTest::TearDown();
    }
    // The code must be -1, 0 or 1, since any other gives a null manager that the next line would
    // dereference. The map view is created before start is called.
    static std::shared_ptr<MapManager> provider(int code, int useType) {
        auto m = MapManager::initWithMapType(code);
        m->initMapViewWithFrame(platform::Rect::make(0, 0, 320, 400), useType);
        m->start();
        return m;
    }
};

inline bool sameColor(const platform::Color& a, const platform::Color& b) {
    return std::abs(a.r - b.r) < 1e-9 && std::abs(a.g - b.g) < 1e-9 && std::abs(a.b - b.b) < 1e-9 &&
           std::abs(a.a - b.a) < 1e-9;
}

// The other two arguments are fixed at 0, so the colour varies with the speed alone.
inline platform::Color speedColour(double speed) { return MSUtil::getPathColorByLowSpeed(0, speed, 0); }

// A drawn piece of track as any provider draws it.
struct Drawn {
    std::vector<Coordinate> points;
    platform::Color color;
    // Filled for Google lines only; the other two providers leave it empty.
    std::vector<pm::GoogleStyleSpan> spans;
};

// The manager's actual type selects the branch. Overlays of other classes are skipped, and a Baidu
// or AMap line without a stroke colour is reported as clear.
inline std::vector<Drawn> trackLines(MapManager& m) {
    std::vector<Drawn> out;
    if (auto* b = dynamic_cast<BaiduMapManager*>(&m)) {
        for (const auto& o : b->mapView()->overlays()) {
            if (auto l = std::dynamic_pointer_cast<ZVBMKPolyline>(o))
                out.push_back({l->coordinates, l->strokeColor.value_or(platform::Color::clear()), {}});
        }
    } else if (auto* g = dynamic_cast<GoogleMapManager*>(&m)) {
        for (const auto& l : g->mapView()->overlaysOf<pm::GooglePolyline>())
            out.push_back({l->path.coordinates(), l->strokeColor, l->spans});
    } else if (auto* a = dynamic_cast<MaMapManager*>(&m)) {
        for (const auto& o : a->mapView()->overlays()) {
            if (auto l = std::dynamic_pointer_cast<ZVMAPolyline>(o))
                out.push_back({l->coordinates, l->strokeColor.value_or(platform::Color::clear()), {}});
        }
    }
    return out;
}

// Markers on the map: {start, end, position, milestones}.
struct Markers {
    std::optional<Coordinate> start, end, position;
    std::vector<Coordinate> milestones;
    std::vector<std::string> milestoneTitles;
};

// Points `step` metres apart due east from `from`, one a second.
// `stretch` lengthens every step a little (rounding of the distances).
inline std::vector<Location> straightTrack(const Coordinate& from, double metres, double step, double t0, double speed,
                                           double stretch = 0) {
    std::vector<Location> out;
    // Rounding keeps a quotient such as 2.9999 from losing a point. Both ends are included, so 100
    // m in steps of 10 gives 11 points.
    const int n = static_cast<int>(std::lround(metres / step));
    for (int i = 0; i <= n; ++i) {
        const Coordinate c = pl::destination(from, 90, i * (step + stretch));
        // The interval is step / speed seconds, which is one second only when the two are equal:
        // step 10 at speed 5 gives 2 s. The stretch moves the points but not their times.
        out.push_back(Location::make(c.latitude, c.longitude, t0 + i * step / speed, 5, 10, 8, 90, speed));
    }
    return out;
}

inline ZvRunPointList storedPoints(const std::vector<Location>& locs) {
    ZvRunPointList out;
    for (const auto& l : locs) {
        auto p = std::make_shared<ZvRunPoint>();
        // Altitude comes before horizontal accuracy here, while Location::make takes the accuracy
        // first. Both are plain numbers, so a swap would compile unnoticed.
        p->constructByLocation(l.latitude(), l.longitude(), l.altitude, l.horizontalAccuracy, l.verticalAccuracy,
                               l.course, l.speed, l.timestamp);
        out.push_back(p);
    }
    return out;
}

}  // namespace zvtest
