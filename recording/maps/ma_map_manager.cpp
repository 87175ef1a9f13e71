/*
 * Records the fixes that the AMap view itself delivers and draws them with AMap overlays. The view
 * calls didUpdateUserLocation(), which passes usable fixes to takeFix(), so start() must have set
 * the delegate before anything is recorded this way. The live track is a single overlay that grows
 * point by point; a review instead adds one line per milestone stretch, coloured by that stretch's
 * average speed. The kit asks viewForOverlay() and viewForAnnotation() for the look of what was
 * added. Locating is switched by enableLocation() and disableLocation(), which also handle the end
 * pin and the notifications.
 */
#include "recording/maps/ma_map_manager.h"

#include "platform/runtime/device.h"
#include "recording/maps/map_markers.h"
#include "recording/maps/zv_map_view.h"
#include "recording/maps/zv_polylines.h"

namespace pm = platform::maps;
using platform::Color;

namespace {
constexpr double kAMapLineWidth = 6;
constexpr int kAMapTrackingFollow = 1;

// Average speed in metres per second: 1000 m in 250 s gives 4. A zero or negative duration gives 0
// and avoids a division by zero.
double speedOf(double metres, double seconds) { return seconds > 0 ? metres / seconds : 0; }
}  // namespace

MaMapManager::~MaMapManager() {
    if (mLoc_) mLoc_->stopUpdatingLocation();
    // mapView_ is a shared pointer and can outlive this object, so the delegate is taken off here.
    if (mapView_) mapView_->setDelegate({});
    pins_.milestones.clear();
}

void MaMapManager::initMapViewWithFrame(const platform::Rect& frame, int mapUseType) {
    MapManager::initMapViewWithFrame(frame, mapUseType);
    mapView_ = std::make_shared<pm::AMapView>(frame);
    if (mapUseType == kUseRecording || mapUseType == kUseReview) {
        const bool review = mapUseType == kUseReview;
        mapView_->setZoomLevel(18);
        mapView_->showsLabels = true;
        mapView_->showTraffic = false;
        mapView_->showsBuildings = true;
        mapView_->zoomEnabled = true;
        // Panning is for review only; zooming and rotating work in both modes.
        mapView_->scrollEnabled = review;
        mapView_->rotateEnabled = true;
        mapView_->rotateCameraEnabled = true;
        mapView_->touchPOIEnabled = false;
        mapView_->skyModelEnable = false;
        mapView_->showsCompass = false;
        mapView_->setShowsScale(true);
        mapView_->openGLESDisabled = false;
        mapView_->pausesLocationUpdatesAutomatically = false;
        // The switch is touched only from system 9 on. It is on for recording, where fixes must
        // keep coming in the background, and off for review.
        if (platform::Device::current().systemVersionNumber() >= 9) mapView_->allowsBackgroundLocationUpdates = !review;
    }
    hostView_ = ZVMapView::hosting(frame, mapView_);
}

std::shared_ptr<platform::ui::View> MaMapManager::getMapView() { return hostView_; }

void MaMapManager::enableLocation() {
    MapManager::enableLocation();
    if (platform::Device::current().systemVersionNumber() >= 11) {
        // Created on first use and kept for later calls, as disableLocation() only stops it.
        if (!mLoc_) mLoc_ = std::make_shared<LocationManager>();
        mLoc_->delegate = std::dynamic_pointer_cast<MaMapManager>(shared_from_this());
        mLoc_->startUpdatingLocation();
    }
    if (mapView_) {
        // The tracking mode is changed while the position is hidden, and showing it again comes
        // last. Keep this order.
        mapView_->setShowsUserLocation(false);
        mapView_->setUserTrackingMode(kAMapTrackingFollow);
        mapView_->setShowsUserLocation(true);
    }
    // Locating again means the track goes on, so the old end pin is removed before observers are
    // told.
    removeEndPoint();
    postMapStartLocateNtf();
}

void MaMapManager::disableLocation() {
    MapManager::disableLocation();
    if (platform::Device::current().systemVersionNumber() >= 11 && mLoc_) {
        mLoc_->stopUpdatingLocation();
        mLoc_->delegate.reset();
    }
    // Hiding the position comes before the end pin and the notification, so observers find the map
    // in its final state.
    if (mapView_) mapView_->setShowsUserLocation(false);
    drawEndPoint();
    postMapEndLocateNtf();
}

void MaMapManager::start() {
    if (mapView_) mapView_->setDelegate(std::dynamic_pointer_cast<MaMapManager>(shared_from_this()));
}

void MaMapManager::end() {
    // Without a delegate the view delivers no more fixes here and asks for no overlay or pin
    // views.
    if (mapView_) mapView_->setDelegate({});
}

void MaMapManager::didUpdateUserLocation(pm::AMapView&, const pm::AMapUserLocation& user, bool updatingLocation) {
    // The view also calls this when the position itself has not changed; those calls and invalid
    // coordinates must not become track points.
    if (!updatingLocation || !platform::location::isValidCoordinate(user.location.coordinate)) return;
    // The coordinate is recorded as the kit gives it, with no conversion.
    takeFix(user.location);
}

void MaMapManager::didFailToLocateUserWithError(pm::AMapView&, const platform::location::LocationError& e) {
    // Only error code 1 is announced; other failures are passed over without a notification.
    if (e.intCode() == 1) postMapLocateFailNtf();
}

void MaMapManager::replacePathLine(std::vector<Coordinate> coords) {
    if (!mapView_) return;
    // The old line comes off first, so at most one path line is on the map. The colour is set
    // before adding because viewForOverlay() reads it from the overlay.
    if (pathLine_) mapView_->removeOverlay(pathLine_);
    pathLine_ = std::make_shared<ZVMAPolyline>(std::move(coords));
    pathLine_->strokeColor = pathColor();
    mapView_->addOverlay(pathLine_);
}

// The live line grows by the new fix. It is one line through every kept
// fix; it is extended in place instead of rebuilt, so a fix costs the same
// at the end of a long ride as at its start.
void MaMapManager::drawLivePiece(const Location& from, const Location& to) {
    if (!mapView_) return;
    const auto& kept = locArr();
    // The new fix is not yet in locArr() when this runs. With three kept fixes and a three-point
    // line that ends at "from", the line simply gains a fourth point. If the count or the last
    // point disagrees, the line is rebuilt below from the record.
    if (pathLine_ && pathLine_->pointCount() == kept.size() && pathLine_->coordinates.back() == from.coordinate) {
        pathLine_->coordinates.push_back(to.coordinate);
        return;
    }
    std::vector<Coordinate> coords;
    // Room for twice the kept fixes, and at least 64, lets later fixes be appended without moving
    // the points each time. With 100 kept fixes, 200 places are reserved.
    coords.reserve(std::max<size_t>(kept.size() * 2, 64));
    for (const auto& l : kept) coords.push_back(l.coordinate);
    coords.push_back(to.coordinate);
    replacePathLine(std::move(coords));
}

void MaMapManager::drawRestoreEnd(const std::vector<Location>& points) {
    std::vector<Coordinate> coords;
    // The extra 1024 places are for live fixes that continue a restored track, since
    // drawLivePiece() extends this same line.
    coords.reserve(points.size() + 1024);
    for (const auto& l : points) coords.push_back(l.coordinate);
    replacePathLine(std::move(coords));
}

void MaMapManager::addReviewLine(const std::vector<Location>& points, size_t from, size_t to, double speed) {
    if (!mapView_) return;
    std::vector<Coordinate> coords;
    coords.reserve(to - from + 1);
    for (size_t i = from; i <= to && i < points.size(); ++i) coords.push_back(points[i].coordinate);
    auto line = std::make_shared<ZVMAPolyline>(std::move(coords));
    line->strokeColor = speedColor(speed);
    mapView_->addOverlay(line);
}

void MaMapManager::reviewBegin(const std::vector<Location>& points) {
    // Only the address is kept, so the caller's list must stay alive and unchanged until
    // reviewEnd() clears it.
    reviewPoints_ = &points;
    reviewStart_ = 0;
}

void MaMapManager::reviewMilestone(size_t index, const ZVMilestoneModel& m) {
    if (!reviewPoints_) return;
    // The stretch is coloured by the milestone's own distance and time, and the next one starts at
    // the same point.
    addReviewLine(*reviewPoints_, reviewStart_, index, speedOf(m.distance, m.costTime));
    reviewStart_ = index;
}

void MaMapManager::reviewEnd(const std::vector<Location>& points, double distance, const ZVMilestoneModel* partial) {
    // Needs at least one point, as an empty list would make this index wrap around.
    const size_t last = points.size() - 1;
    // The rest after the last milestone uses its own partial figures. Without them the whole
    // track's average is used: 3000 m between timestamps 1000 s apart gives 3 m/s.
    if (partial) {
        addReviewLine(points, reviewStart_, last, speedOf(partial->distance, partial->costTime));
    } else {
        addReviewLine(points, reviewStart_, last,
                      speedOf(distance, points.back().timestamp - points.front().timestamp));
    }
    reviewPoints_ = nullptr;
}

std::shared_ptr<pm::OverlayView> MaMapManager::viewForOverlay(pm::AMapView&,
                                                              const std::shared_ptr<pm::Overlay>& overlay) {
    if (auto line = std::dynamic_pointer_cast<ZVMAPolyline>(overlay)) {
        auto v = std::make_shared<pm::AMapPolylineView>(overlay);
        // The colour is optional; a line without one keeps the view's default.
        if (line->strokeColor) v->strokeColor = *line->strokeColor;
        v->setLineJoinType(pm::AMapLineJoin::Round);
        v->setLineCapType(pm::AMapLineCap::Round);
        v->lineWidth = kAMapLineWidth;
        return v;
    }
    if (std::dynamic_pointer_cast<pm::AMapPolygon>(overlay)) {
        auto v = std::make_shared<pm::AMapPolygonView>(overlay);
        // The grey layer: black at 40 percent, so the map shows through.
        v->strokeColor = Color::rgb(0, 0, 0, 0.4);
        v->fillColor = Color::rgb(0, 0, 0, 0.4);
        v->lineWidth = kAMapLineWidth;
        return v;
    }
    return nullptr;
}

std::shared_ptr<pm::AnnotationView> MaMapManager::viewForAnnotation(pm::AMapView&,
                                                                    const std::shared_ptr<pm::Annotation>& annotation) {
    // Only point annotations are turned into pins; others get no view from here.
    if (!std::dynamic_pointer_cast<pm::PointAnnotation>(annotation)) return nullptr;
    auto v = std::make_shared<pm::AMapPinAnnotationView>(annotation, "my_av");
    v->animatesDrop = false;
    v->centerOffset = {0, 0};
    pins_.dress(*v, *annotation, 16);
    return v;
}

// Needs an existing map view, as do the milestone, overlay and camera hooks below, which
// dereference it without a check.
void MaMapManager::placeMarker(Marker which, const Coordinate& c) { pins_.place(*mapView_, which, c); }

void MaMapManager::takeOffMarker(Marker which) { pins_.takeOff(mapView_.get(), which); }

void MaMapManager::placeMilestoneMarker(long number, const ZVMilestoneModel& m) {
    pins_.placeMilestone(*mapView_, number, {m.latitude, m.longitude});
}

void MaMapManager::takeOffMilestoneMarkers() { pins_.takeOffMilestones(mapView_.get()); }

void MaMapManager::placeOverlay() {
    // The corners span all latitudes and longitudes, so the shade covers the entire map.
    overGrayLayer_ = pm::AMapPolygon::polygonWithCoordinates({{-90, -180}, {-90, 180}, {90, 180}, {90, -180}});
    mapView_->addOverlay(overGrayLayer_);
}

void MaMapManager::showUserPosition(bool on) {
    if (mapView_) mapView_->setShowsUserLocation(on);
}

void MaMapManager::applyCameraBounds(double south, double west, double north, double east) {
    // The bounds are turned into a region by the base class, because this view is positioned by
    // region and not by corner points.
    mapView_->setRegion(regionForBounds(south, west, north, east));
}

std::optional<MapManager::Coordinate> MaMapManager::shownMarker(Marker which) const {
    return pins_.shown(mapView_.get(), which);
}

std::vector<std::pair<MapManager::Coordinate, std::string>> MaMapManager::shownMilestoneMarkers() const {
    return pins_.shownMilestones(mapView_.get());
}
