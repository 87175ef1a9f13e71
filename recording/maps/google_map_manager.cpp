/*
 * Records device fixes unconverted and draws the track with Google kit shapes. A fix enters at
 * didUpdateUserLocation(), moves the camera and goes on to takeFix(), from where MapManager calls
 * the drawing hooks. A shape appears when setMap() is given the map view and disappears when it is
 * given null, so no view callbacks are involved. Live and restored tracks are built from separate
 * two-point lines, while a review gathers one path with a colour span per piece and puts it on the
 * map at the end.
 */
#include "recording/maps/google_map_manager.h"

#include "platform/runtime/device.h"
#include "recording/maps/map_markers.h"
#include "recording/maps/zv_map_view.h"

namespace pm = platform::maps;
using platform::Color;

namespace {
constexpr double kGoogleLineWidth = 6;
// Puts the track above the grey shade (90) and below the start pin (98) and the other markers
// (99).
constexpr int kTrackZ = 92;
}  // namespace

GoogleMapManager::~GoogleMapManager() {
    if (mLoc_) mLoc_->stopUpdatingLocation();
    mileStoneMArr_.clear();
}

void GoogleMapManager::initMapViewWithFrame(const platform::Rect& frame, int mapUseType) {
    MapManager::initMapViewWithFrame(frame, mapUseType);
    // A fixed starting camera, so the map has a defined view before the first fix moves it.
    mapView_ = pm::GoogleMapView::mapWithFrame(frame, pm::GoogleCameraPosition::cameraWithLatitude(22.545, 113.95, 16));
    if (mapUseType == kUseRecording || mapUseType == kUseReview) {
        // Gestures work only in review. While recording, the camera is moved by each valid fix and
        // the user cannot drag the map away.
        mapView_->settings().setAllGesturesEnabled(mapUseType == kUseReview);
        mapView_->trafficEnabled = false;
    }
    hostView_ = ZVMapView::hosting(frame, mapView_);
}

std::shared_ptr<platform::ui::View> GoogleMapManager::getMapView() { return hostView_; }

void GoogleMapManager::enableLocation() {
    MapManager::enableLocation();
    if (platform::Device::current().systemVersionNumber() >= 7) {
        // Made once and reused, because disableLocation() only stops it and drops its delegate.
        if (!mLoc_) mLoc_ = std::make_shared<LocationManager>();
        mLoc_->delegate = std::dynamic_pointer_cast<GoogleMapManager>(shared_from_this());
        mLoc_->startUpdatingLocation();
    }
    if (mapView_) mapView_->setMyLocationEnabled(true);
    // The end marker belongs to a finished stretch, so it is taken off when locating resumes;
    // disableLocation() draws it again. The notification is posted last, after the map has
    // changed.
    removeEndPoint();
    postMapStartLocateNtf();
}

void GoogleMapManager::disableLocation() {
    MapManager::disableLocation();
    if (platform::Device::current().systemVersionNumber() >= 7 && mLoc_) {
        mLoc_->stopUpdatingLocation();
        mLoc_->delegate.reset();
    }
    if (mapView_) mapView_->setMyLocationEnabled(false);
    drawEndPoint();
    postMapEndLocateNtf();
}

void GoogleMapManager::didUpdateUserLocation(const Location& location) {
    if (!platform::location::isValidCoordinate(location.coordinate)) return;
    // The camera follows each valid fix, before takeFix() gets to decide what becomes of it.
    if (mapView_) mapView_->moveCamera(pm::GoogleCameraUpdate::setTarget(location.coordinate));
    takeFix(location);
}

std::shared_ptr<pm::GooglePolyline> GoogleMapManager::segment(const Location& from, const Location& to, int zIndex) {
    pm::GooglePath path;
    path.addCoordinate(from.coordinate);
    path.addCoordinate(to.coordinate);
    auto line = pm::GooglePolyline::polylineWithPath(path);
    // The colour comes from the speed at the moment of the call, so the base class must have
    // updated currentSpeed() for this piece beforehand.
    line->strokeColor = speedColor(currentSpeed());
    line->strokeWidth = kGoogleLineWidth;
    line->geodesic = true;
    line->zIndex = zIndex;
    line->setMap(mapView_);
    return line;
}

void GoogleMapManager::drawLivePiece(const Location& from, const Location& to) {
    if (mapView_) segment(from, to, 0);
}

void GoogleMapManager::drawRestorePiece(const Location& from, const Location& to) {
    // Restored pieces get the track's z-index so that they stay visible on top of the shade.
    if (mapView_) segment(from, to, kTrackZ);
}

void GoogleMapManager::reviewBegin(const std::vector<Location>& points) {
    const Location& p0 = points.front();
    reviewPath_ = {};
    reviewPath_.addCoordinate(p0.coordinate);
    reviewSpans_.clear();
    // A track of n points has n - 1 pieces, so five points need four spans. The point list must
    // not be empty, or front() and this subtraction would be invalid.
    reviewSpans_.reserve(points.size() - 1);
    reviewPrevSpeed_ = p0.speed;
}

void GoogleMapManager::reviewPiece(size_t, const Location&, const Location& to) {
    // Each span fades from the previous piece's speed colour to this one's, so neighbours meet in
    // the same colour. A first point at 2 followed by pieces at 3 and 4 gives the spans 2 to 3 and
    // 3 to 4.
    reviewSpans_.push_back(pm::GoogleStyleSpan::spanWithStyle(
        pm::GoogleStrokeStyle::gradientFromColor(speedColor(reviewPrevSpeed_), speedColor(currentSpeed()))));
    // One span and one point are added together, which keeps the spans matched to the path's
    // edges.
    reviewPath_.addCoordinate(to.coordinate);
    reviewPrevSpeed_ = currentSpeed();
}

void GoogleMapManager::reviewEnd(const std::vector<Location>&, double, const ZVMilestoneModel*) {
    reviewLine_ = pm::GooglePolyline::polylineWithPath(reviewPath_);
    reviewLine_->geodesic = true;
    reviewLine_->strokeWidth = kGoogleLineWidth;
    reviewLine_->spans = std::move(reviewSpans_);
    // A moved-from vector has no guaranteed content, so it is set to empty explicitly.
    reviewSpans_ = {};
    reviewLine_->zIndex = kTrackZ;
    reviewLine_->setMap(mapView_);
}

// Returns the slot itself, not a copy of the pointer, so placeMarker() can fill it on first use.
// Position falls under the default case.
std::shared_ptr<pm::GoogleMarker>& GoogleMapManager::markerFor(Marker which) {
    switch (which) {
        case Marker::Start: return startMarker_;
        case Marker::End: return endMarker_;
        default: return locMarker_;
    }
}

void GoogleMapManager::placeMarker(Marker which, const Coordinate& c) {
    auto& m = markerFor(which);
    // Icon, anchor and z-index are set only on creation; later calls just move the marker. The end
    // marker lies above the start marker, so it stays visible when a track finishes where it
    // began.
    if (!m) {
        m = pm::GoogleMarker::markerWithPosition(c);
        m->title = "";
        m->flat = true;
        m->groundAnchor = {0.5, 0.5};
        switch (which) {
            case Marker::Start:
                m->icon = zvMarkerImage(zvStartMarkerName());
                m->zIndex = 98;
                break;
            case Marker::End:
                m->icon = zvMarkerImage(zvEndMarkerName());
                m->zIndex = 99;
                break;
            case Marker::Position:
                m->icon = zvMarkerImage("icon_map_point_loc");
                m->zIndex = 99;
                break;
        }
    }
    m->position = c;
    // Needed for an existing marker too, since takeOffMarker() may have detached it.
    m->setMap(mapView_);
}

void GoogleMapManager::takeOffMarker(Marker which) {
    // The marker is detached but kept, so the next placeMarker() can reuse it.
    if (auto& m = markerFor(which)) m->setMap(nullptr);
}

void GoogleMapManager::placeMilestoneMarker(long number, const ZVMilestoneModel& milestone) {
    auto m = pm::GoogleMarker::markerWithPosition({milestone.latitude, milestone.longitude});
    m->title = "";
    m->icon = zvMilestoneIcon(number);
    // The middle of the icon's bottom edge sits on the coordinate, unlike the other markers, which
    // are centred on theirs.
    m->groundAnchor = {0.5, 1.0};
    m->flat = true;
    m->zIndex = 99;
    m->tappable = true;
    m->setMap(mapView_);
    mileStoneMArr_.push_back(m);
}

void GoogleMapManager::takeOffMilestoneMarkers() {
    for (auto& m : mileStoneMArr_) m->setMap(nullptr);
}

void GoogleMapManager::placeOverlay() {
    const Color shade = Color::rgb(0, 0, 0, 0.4);
    // Longitudes 180 and -180 are the same meridian, so a single polygon between them would have
    // no clear inside. Two halves that meet at longitude 0 cover the world instead.
    for (double side : {180.0, -180.0}) {
        pm::GooglePath path;
        path.addCoordinate({-89, 0});
        path.addCoordinate({89, 0});
        path.addCoordinate({89, side});
        path.addCoordinate({-89, side});
        auto p = pm::GooglePolygon::polygonWithPath(path);
        p->fillColor = shade;
        p->strokeColor = shade;
        p->strokeWidth = 0;
        p->zIndex = 90;
        p->setMap(mapView_);
        overlays_.push_back(p);
    }
}

void GoogleMapManager::showUserPosition(bool on) {
    if (mapView_) mapView_->setMyLocationEnabled(on);
}

void GoogleMapManager::applyCameraBounds(double south, double west, double north, double east) {
    const pm::GoogleCoordinateBounds bounds({south, west}, {north, east});
    const auto screen = platform::Device::current().screenBounds.size;
    platform::EdgeInsets insets;
    // Margins follow the screen size, with twice as much room at the bottom. A 320 by 480 screen
    // gives 48 at the top, 96 at the bottom and 32 on each side.
    insets.top = 0.1 * screen.height;
    insets.left = 0.1 * screen.width;
    insets.bottom = 0.2 * screen.height;
    insets.right = 0.1 * screen.width;
    mapView_->moveCamera(pm::GoogleCameraUpdate::setCamera(mapView_->cameraForBounds(bounds, insets)));
}

std::optional<MapManager::Coordinate> GoogleMapManager::shownMarker(Marker which) const {
    const auto& m = which == Marker::Start ? startMarker_ : which == Marker::End ? endMarker_ : locMarker_;
    // A marker that exists but has been taken off the map counts as not shown.
    if (!m || !m->map()) return std::nullopt;
    return m->position;
}

std::vector<std::pair<MapManager::Coordinate, std::string>> GoogleMapManager::shownMilestoneMarkers() const {
    std::vector<std::pair<Coordinate, std::string>> out;
    for (size_t i = 0; i < mileStoneMArr_.size(); ++i) {
        // The label is the marker's place in the array plus one, so the first is "1". Detached
        // markers are left out but still take up their number.
        if (mileStoneMArr_[i]->map()) out.emplace_back(mileStoneMArr_[i]->position, std::to_string(i + 1));
    }
    return out;
}
