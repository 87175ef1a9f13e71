/*
 * Holds the part of map drawing that does not depend on the kit: it picks and makes the provider,
 * gates live fixes and walks stored tracks, and leaves the actual marks to virtual hooks. Live
 * fixes go through takeFix into locArr_ and out as a notification; stored tracks go through
 * drawLocations into drawTrack. Both paths feed the same low, current and high speeds, from which
 * speedColor takes its colours. Drawn flags keep a marker from being placed twice. The use type
 * must be set through initMapViewWithFrame before a track is drawn, since drawTrack branches on
 * it.
 */
#include "recording/maps/map_manager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "foundation/hubs/zv_online_config.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/util/ms_util.h"
#include "platform/location/location_manager.h"
#include "platform/maps/map_types.h"
#include "platform/runtime/device.h"
#include "platform/runtime/main_thread.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/user_defaults.h"
#include "recording/maps/baidu_map_manager.h"
#include "recording/maps/google_map_manager.h"
#include "recording/maps/ma_map_manager.h"

namespace pl = platform::location;

namespace {

// The class-level permission request of getLocPermission.
struct ClassPermission {
    // Kept in a static because getLocPermission returns before the user has answered; a local
    // manager would be gone by then.
    std::unique_ptr<pl::LocationManager> manager;
    std::shared_ptr<platform::ui::AlertView> alert;
};
ClassPermission& classPermission() {
    static ClassPermission p;
    return p;
}

// The notification names as strings made once (the per-fix post makes none).
const std::string& locationUpdateName() {
    static const std::string n = NTF_MGR_MAP_LOCATION_UPDATE;
    return n;
}

}  // namespace

std::shared_ptr<MapManager> MapManager::initWithMapType(int mapType) {
    switch (mapType) {
        case kLocationSdkAMap: return std::make_shared<MaMapManager>();
        case kLocationSdkBaidu: return std::make_shared<BaiduMapManager>();
        case kLocationSdkGoogle: return std::make_shared<GoogleMapManager>();
        default: return nullptr;
    }
}

int MapManager::mapTypeForNewRecord() {
    if (!MSLocalizable::shared().isZhHans()) return kLocationSdkGoogle;
    auto& defaults = platform::UserDefaults::standard();
    std::string choice = defaults.stringForKey("local_run_map_type").value_or("");
    if (choice.empty()) choice = ZVOnlineConfig::text("run_map_type_c") == "bmk" ? "bmk" : "ma";
    // The online override is read last and beats the stored choice: "ma" here gives AMap even when
    // the user stored "bmk". Any other value leaves the choice in force, and a choice other than
    // "bmk" means AMap.
    const std::string forced = ZVOnlineConfig::text("show_map_type").value_or("");
    if (forced == "ma") return kLocationSdkAMap;
    if (forced == "bmk") return kLocationSdkBaidu;
    return choice == "bmk" ? kLocationSdkBaidu : kLocationSdkAMap;
}

void MapManager::getLocPermission(std::weak_ptr<pl::LocationManagerDelegate> rawDelegate,
                                  std::weak_ptr<platform::ui::AlertViewDelegate> alertDelegate) {
    platform::requireMainThread("MapManager::getLocPermission");
    if (platform::Device::current().systemVersionNumber() < 8.0) return;
    auto& p = classPermission();
    if (!p.manager) p.manager = std::make_unique<pl::LocationManager>();
    p.manager->delegate = std::move(rawDelegate);
    // Once permission is denied the system shows no prompt for a further request, so the user is
    // offered the settings instead. Every other status goes to the request.
    if (pl::LocationManager::authorizationStatus() == pl::AuthorizationStatus::Denied) {
        p.alert = LocationManager::showSettingsAlert("common.location.askToSetLocationAuth", "common.location.cancel",
                                                     "common.location.setting", std::move(alertDelegate));
    } else {
        p.manager->requestAlwaysAuthorization();
    }
}

MapManager::Location MapManager::constructLoc(const ZvRunPoint& p) {
    Location l;
    l.coordinate = {p.latitude.value_or(0), p.longitude.value_or(0)};
    l.altitude = p.altitude.value_or(0);
    l.horizontalAccuracy = p.horizontalAccuracy.value_or(0);
    // -1 marks vertical accuracy and course as unknown, as Core Location does; the other missing
    // numbers become 0. A level of 0 counts as no floor, so the floor field is then left alone.
    l.verticalAccuracy = p.verticalAccuracy.value_or(-1);
    l.course = p.course.value_or(-1);
    l.speed = p.speed.value_or(0);
    l.timestamp = p.time.value_or(0);
    if (p.level && *p.level != 0) l.floor = static_cast<int>(*p.level);
    return l;
}

MapManager::MapManager() { locArr_.reserve(4096); }

MapManager::~MapManager() {
    auto& p = classPermission();
    p.manager.reset();
    p.alert.reset();
}

void MapManager::initMapViewWithFrame(const platform::Rect& /*frame*/, int mapUseType) {
    mapUseType_ = mapUseType;
    // Lets the start and end markers be placed again on the newly set up view.
    clearStartEndFlags();
}

void MapManager::enableLocation() { isLocating_ = true; }
void MapManager::disableLocation() { isLocating_ = false; }

void MapManager::pause() {
    // The early return keeps showUserPosition from being called twice for one change. While the
    // flag is set, takeFix refuses every fix, so nothing is kept, drawn or posted.
    if (isPause_) return;
    isPause_ = true;
    showUserPosition(false);
}

void MapManager::resume() {
    if (!isPause_) return;
    isPause_ = false;
    showUserPosition(true);
}

void MapManager::drawOverlay() {
    if (overlayDrawn_ || !hasMapView()) return;
    placeOverlay();
    overlayDrawn_ = true;
}

platform::Color MapManager::speedColor(double speed) const {
    return MSUtil::getPathColorByLowSpeed(lowSpeed_, speed, highSpeed_);
}

// The low and high speeds only ever widen here, so a track must first seed all three with its
// first point's speed; otherwise the initial 0 would remain the low speed.
void MapManager::takeSpeed(double speed) {
    currentSpeed_ = speed;
    lowSpeed_ = std::min(lowSpeed_, speed);
    highSpeed_ = std::max(highSpeed_, speed);
}

bool MapManager::takeFix(const Location& fix) {
    if (isPause_) return false;
    if (plausibility_.admit(fix) != FixPlausibility::Verdict::Plausible) return false;
    if (locFilter_.shouldFilterWeakly(fix, locArr_)) return false;
    // The first fix has no predecessor, hence the null. Only TooFast is refused at this step: a
    // Reanchored fix is kept like a plausible one and flagged in the notification.
    const auto step = plausibility_.judgeStep(fix, locArr_.empty() ? nullptr : &locArr_.back());
    if (step == FixPlausibility::Verdict::TooFast) return false;
    onFixAccepted(fix);
    if (locArr_.empty()) {
        lowSpeed_ = highSpeed_ = currentSpeed_ = fix.speed;
    } else {
        takeSpeed(MSUtil::getSpeedByLoc(locArr_.back(), fix));
        // Must run before the push_back below: locArr_.back() is still the previous fix here, and
        // afterwards the piece would join the new fix to itself.
        drawLivePiece(locArr_.back(), fix);
    }
    locArr_.push_back(fix);
    // Reads the fix back from locArr_, so it has to follow the append.
    postMapLocationUpdateNtf(step == FixPlausibility::Verdict::Reanchored);
    // Called for each accepted fix, but startDrawn_ lets it place one marker. If no view existed
    // at the first fix, a later call still marks the front of locArr_.
    if (mapUseType_ == kUseRecording) drawStartPoint();
    return true;
}

void MapManager::drawLocations(const std::vector<Location>& points, bool shouldAdd, double distance) {
    drawTrack(points, nullptr, shouldAdd, distance);
}

void MapManager::drawLocations(const ZvRunPointList& points, bool shouldAdd, double distance) {
    // An empty list never matches the size of a non-empty track, so drawTrack measures the steps
    // itself.
    static const std::vector<double> kUnmeasured;
    drawLocations(points, shouldAdd, distance, kUnmeasured);
}

void MapManager::drawLocations(const ZvRunPointList& points, bool shouldAdd, const std::vector<double>& steps) {
    drawLocations(points, shouldAdd, -1, steps);
}

std::vector<double> MapManager::stepsOf(const ZvRunPointList& points) {
    // One missing point makes the whole result empty. drawLocations sees that the size does not
    // fit and falls back to measuring.
    if (std::find(points.begin(), points.end(), nullptr) != points.end()) return {};
    return pl::stepDistances(stepPositionsOf(points));
}

std::vector<MapManager::Coordinate> MapManager::stepPositionsOf(const ZvRunPointList& points) {
    std::vector<Coordinate> positions;
    if (std::find(points.begin(), points.end(), nullptr) != points.end()) return positions;
    // constructLoc's coordinates, read without building the locations.
    positions.reserve(points.size());
    for (const auto& p : points) positions.push_back({p->latitude.value_or(0), p->longitude.value_or(0)});
    return positions;
}

void MapManager::drawLocations(const ZvRunPointList& points, bool shouldAdd, double distance,
                               const std::vector<double>& steps) {
    std::vector<Location> locs;
    locs.reserve(points.size());
    for (const auto& p : points) {
        if (p) locs.push_back(constructLoc(*p));
    }
    if (locs.size() != points.size()) {
        // Gaps in the list: keep the points that exist, in order.
        ZvRunPointList present;
        for (const auto& p : points) {
            if (p) present.push_back(p);
        }
        drawTrack(locs, &present, shouldAdd, distance);
        return;
    }
    drawTrack(locs, &points, shouldAdd, distance, steps.size() == locs.size() ? &steps : nullptr);
}

void MapManager::drawTrack(const std::vector<Location>& pts, const ZvRunPointList* stored, bool keep, double D,
                           const std::vector<double>* measured) {
    if (pts.empty()) return;
    // Writes the kilometre number into the caller's stored point; does nothing for a track given
    // as plain locations.
    auto setMile = [&](size_t i, std::int64_t k) {
        if (stored) (*stored)[i]->mile = k;
    };
    const Location& p0 = pts.front();
    setMile(0, 1);
    if (keep) locArr_.reserve(locArr_.size() + pts.size());
    if (keep) locArr_.push_back(p0);
    drawStartPoint(p0.coordinate);

    if (mapUseType_ == kUseRecording) {
        lowSpeed_ = currentSpeed_ = highSpeed_ = p0.speed;
        for (size_t i = 1; i < pts.size(); ++i) {
            if (keep) locArr_.push_back(pts[i]);
            takeSpeed(MSUtil::getSpeedByLoc(pts[i - 1], pts[i]));
            drawRestorePiece(pts[i - 1], pts[i]);
        }
        drawRestoreEnd(pts);
        return;
    }
    // A manager draws one review in its life: reviewDrawn_ is set below and nothing clears it.
    if (mapUseType_ != kUseReview || reviewDrawn_) return;

    if (milestoneArr_) milestoneArr_->clear();
    else milestoneArr_.emplace();
    // Each step is measured once (the geodesic is the same both ways round):
    // the track's length, the speeds and the kilometre walk reuse it.
    std::vector<double> ownSteps;
    if (!measured) {
        std::vector<Coordinate> positions;
        positions.reserve(pts.size());
        for (const auto& p : pts) positions.push_back(p.coordinate);
        ownSteps = pl::stepDistances(positions);
    }
    const std::vector<double>& steps = measured ? *measured : ownSteps;
    double L = 0;
    for (size_t i = 1; i < pts.size(); ++i) L += steps[i];
    reviewDrawn_ = true;
    // The extra metre cancels the 1 subtracted in the next line, so C comes out at 0 apart from
    // rounding, and it keeps D above 0 for a one-point track.
    if (D == -1) D = L + 1;
    // C is the correction in metres per kilometre that spreads the gap between the given distance
    // D and the measured length L. With D = 3000 and L = 2900 it is 99 / 3 = 33, so the first
    // milestone falls once T passes 967 and the second once T passes 1934.
    const double C = (D - L - 1) / (D / 1000);

    lowSpeed_ = currentSpeed_ = highSpeed_ = p0.speed;
    std::int64_t K = 1;
    double T = 0;
    reviewBegin(pts);
    auto& milestones = *milestoneArr_;
    // Cost times count from the first kept point (P0 when nothing was kept).
    const double firstTime = locArr_.empty() ? p0.timestamp : locArr_.front().timestamp;
    auto makeMilestone = [&](const Location& at, double distance, double total) {
        auto m = std::make_shared<ZVMilestoneModel>();
        m->distance = distance;
        m->latitude = at.latitude();
        m->longitude = at.longitude();
        m->altitude = at.altitude;
        m->time = at.timestamp;
        m->totalDistance = total;
        m->totalCostTime = at.timestamp - p0.timestamp;
        // Looks at the last milestone already in the list, so a new one must be made before it is
        // appended. With a first time of 0, milestones at 300 s and 620 s get cost times of 300
        // and 320.
        m->costTime = at.timestamp - (milestones.empty() ? firstTime : milestones.back()->time);
        return m;
    };
    for (size_t i = 1; i < pts.size(); ++i) {
        const Location& a = pts[i - 1];
        const Location& b = pts[i];
        // Set before K can grow, so the point that completes a kilometre still carries that
        // kilometre's number.
        setMile(i, K);
        if (keep) locArr_.push_back(b);
        const double dt = std::fabs(b.timestamp - a.timestamp);
        takeSpeed(dt == 0 ? 0 : steps[i] / dt);  // as MSUtil::getSpeedByLoc
        reviewPiece(i, a, b);
        T += steps[i];
        // Inside the loop, so a track of a single point gets a start marker but no end marker.
        if (i + 1 == pts.size()) drawEndPoint(b.coordinate);
        const double m = static_cast<double>(milestones.size());
        // Tested once per point, so one step adds at most one milestone. It sits at the point that
        // crossed the mark, without interpolation, while its distances are the round 1000 and K *
        // 1000.
        if ((T + C * std::min(m + 1, D / 1000)) / 1000 > m + 1) {
            auto ms = makeMilestone(b, 1000, static_cast<double>(K) * 1000);
            milestones.push_back(ms);
            ++K;
            reviewMilestone(i, *ms);
        }
    }
    // D is cut to whole metres first. A remainder of 79 makes no partial milestone, one of 80
    // does; D = 2501 leaves 501 and gets one at the last point.
    const auto R = static_cast<std::int64_t>(D) % 1000;
    if (R < 80) {
        hasAddMilestone_ = false;
        reviewEnd(pts, D, nullptr);
    } else {
        auto partial = makeMilestone(pts.back(), static_cast<double>(R), D);
        milestones.push_back(partial);
        hasAddMilestone_ = true;
        reviewEnd(pts, D, partial.get());
    }
}

platform::maps::CoordinateRegion MapManager::regionForBounds(double south, double west, double north, double east) {
    platform::maps::CoordinateRegion r;
    // The box takes 60% of the latitude span and 80% of the longitude span. The centre is moved
    // south, which lifts the track in a north-up view. For 30 to 30.06 north and 120 to 120.08
    // east both spans are 0.1, and the centre is about 30.0233, 120.04.
    r.center.latitude = (south + north) / 2 - 0.05 * (east - west) / 0.6;
    r.center.longitude = (west + east) / 2;
    r.span.latitudeDelta = (north - south) / 0.6;
    r.span.longitudeDelta = (east - west) / 0.8;
    return r;
}

namespace {

// South, west, north and east of the coordinates `at(item)` gives for the
// items it takes (it skips one by giving nullopt); all 0 without any.
template <class List, class At>
std::array<double, 4> mapBoundsOf(const List& items, At&& at) {
    std::array<double, 4> b{0, 0, 0, 0};
    bool first = true;
    for (const auto& item : items) {
        const std::optional<MapManager::Coordinate> c = at(item);
        if (!c) continue;
        // The first coordinate replaces the zeros; comparing against them would stretch the box to
        // 0, 0.
        if (first) {
            b = {c->latitude, c->longitude, c->latitude, c->longitude};
            first = false;
        }
        b[0] = std::min(b[0], c->latitude);
        b[1] = std::min(b[1], c->longitude);
        b[2] = std::max(b[2], c->latitude);
        b[3] = std::max(b[3], c->longitude);
    }
    return b;
}

}  // namespace

void MapManager::fitCamera(const std::vector<Location>& points) {
    if (!hasMapView()) return;
    const auto b = mapBoundsOf(points, [](const Location& l) { return std::optional<Coordinate>(l.coordinate); });
    applyCameraBounds(b[0], b[1], b[2], b[3]);
}

void MapManager::fitCamera(const ZvRunPointList& points) {
    // constructLoc's coordinates, read without building the locations.
    if (!hasMapView()) return;
    const auto b = mapBoundsOf(points, [](const std::shared_ptr<ZvRunPoint>& p) {
        return p ? std::optional<Coordinate>(Coordinate{p->latitude.value_or(0), p->longitude.value_or(0)})
                 : std::nullopt;
    });
    applyCameraBounds(b[0], b[1], b[2], b[3]);
}

void MapManager::drawStartPoint() {
    // Uses the kept points only, so after a track drawn with shouldAdd false and no earlier fixes
    // there is nothing to mark.
    if (!hasMapView() || locArr_.empty()) return;
    drawStartPoint(locArr_.front().coordinate);
}

void MapManager::drawEndPoint() {
    if (!hasMapView() || locArr_.empty()) return;
    drawEndPoint(locArr_.back().coordinate);
}

void MapManager::drawStartPoint(const Coordinate& c) {
    if (startDrawn_ || !hasMapView()) return;
    placeMarker(Marker::Start, c);
    startDrawn_ = true;
}

void MapManager::drawEndPoint(const Coordinate& c) {
    if (endDrawn_ || !hasMapView()) return;
    placeMarker(Marker::End, c);
    endDrawn_ = true;
}

void MapManager::removeEndPoint() {
    if (!endDrawn_) return;
    takeOffMarker(Marker::End);
    endDrawn_ = false;
}

void MapManager::drawLocPoint(const Coordinate& c) {
    // A second position is ignored while one is shown; to move the marker, call removeLocPoint
    // first.
    if (locDrawn_ || !hasMapView()) return;
    placeMarker(Marker::Position, c);
    locDrawn_ = true;
}

void MapManager::removeLocPoint() {
    if (!locDrawn_) return;
    takeOffMarker(Marker::Position);
    locDrawn_ = false;
}

void MapManager::drawMilestonePoints() {
    if (milestoneDrawn_ || !milestoneArr_ || !hasMapView()) return;
    size_t n = milestoneArr_->size();
    // The partial last milestone gets no marker: for a 2501 m track the list holds three and
    // markers 1 and 2 are placed. The n > 0 test keeps the unsigned count from wrapping.
    if (hasAddMilestone_ && n > 0) --n;
    for (size_t i = 0; i < n; ++i) placeMilestoneMarker(static_cast<long>(i + 1), *(*milestoneArr_)[i]);
    milestoneDrawn_ = true;
}

void MapManager::removeMilestonePoints() {
    if (!milestoneDrawn_) return;
    takeOffMilestoneMarkers();
    milestoneDrawn_ = false;
}

void MapManager::postMapLocationUpdateNtf(bool reanchored) {
    if (locArr_.empty()) return;
    // std::any holds a copy of the fix, so the payload does not depend on locArr_ growing later.
    // The key is present only for a re-anchored fix; observers should read its absence as false.
    platform::NotificationCenter::defaultCenter().post(locationUpdateName(), std::any(locArr_.back()),
                                                       reanchored ? Json{{kMapLocationReanchoredKey, true}} : Json());
}

void MapManager::postMapStartLocateNtf() {
    platform::NotificationCenter::defaultCenter().post(NTF_MGR_MAP_START_LOCATE);
}
void MapManager::postMapEndLocateNtf() { platform::NotificationCenter::defaultCenter().post(NTF_MGR_MAP_END_LOCATE); }
void MapManager::postMapLocateFailNtf() { platform::NotificationCenter::defaultCenter().post(NTF_MGR_MAP_LOCATE_FAIL); }
