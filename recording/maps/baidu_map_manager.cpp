/*
 * Turns device fixes into a Baidu track and draws it with the Baidu kit. Two position sources run
 * side by side: LocationManager fixes go through didUpdateUserLocation(), toBaidu() and takeFix()
 * into the record, while the kit's own location service only moves the position dot. MapManager
 * calls back into the drawing hooks, which add overlays and pins to the map view. The kit then
 * asks viewForOverlay() and viewForAnnotation() how to show them, so start() must have set the
 * delegate by then. enableLocation() and disableLocation() form a pair, as do start() and end().
 */
#include "recording/maps/baidu_map_manager.h"

#include "foundation/log/ms_log.h"
#include "foundation/util/ms_util.h"
#include "platform/runtime/device.h"
#include "recording/maps/map_markers.h"
#include "recording/maps/zv_map_view.h"
#include "recording/maps/zv_polylines.h"

namespace pm = platform::maps;
using platform::Color;

namespace {
// Updates of the kit's user-position dot, process-wide.
long gDotUpdates = 0;
constexpr int kBaiduTrackingFollow = 1;
constexpr int kBaiduPinColor = 2;
constexpr double kLineWidth = 6;
}  // namespace

BaiduMapManager::~BaiduMapManager() {
    // The location service and the map view are handed out as shared pointers and may outlive this
    // object, so they are stopped or detached here.
    if (locSrc_) {
        locSrc_->stopUserLocationService();
        locSrc_->delegate.reset();
    }
    if (mLoc_) mLoc_->stopUpdatingLocation();
    if (mapView_) mapView_->setDelegate({});
    pins_.milestones.clear();
}

MapManager::Location BaiduMapManager::toBaidu(const Location& wgs) {
    // The kit returns the converted position in encoded form, so it has to be decoded before use.
    // If decoding gives nothing, the device coordinate is kept unchanged.
    const auto encoded = pm::baiduConvertFrom(wgs.coordinate, pm::BaiduCoordType::Gps);
    Location out;
    out.coordinate = pm::decodeBaiduCoordinate(encoded).value_or(wgs.coordinate);
    out.altitude = wgs.altitude;
    out.horizontalAccuracy = wgs.horizontalAccuracy;
    out.verticalAccuracy = wgs.verticalAccuracy;
    out.timestamp = wgs.timestamp;
    // Course and speed are not carried over: both are -1 in the result, whatever the device
    // reported.
    out.course = -1;
    out.speed = -1;
    return out;
}

void BaiduMapManager::initMapViewWithFrame(const platform::Rect& frame, int mapUseType) {
    MapManager::initMapViewWithFrame(frame, mapUseType);
    mapView_ = std::make_shared<pm::BaiduMapView>(frame);
    // Other use types keep the kit's own defaults for all of these settings.
    if (mapUseType == kUseRecording || mapUseType == kUseReview) {
        const bool review = mapUseType == kUseReview;
        mapView_->setZoomLevel(18);
        mapView_->buildingsEnabled = false;
        mapView_->trafficEnabled = false;
        mapView_->baiduHeatMapEnabled = false;
        mapView_->zoomEnabled = true;
        // A review map can be panned, tilted, rotated and tapped to zoom. While recording these
        // are off, since the map is recentred on each accepted fix, and plain zooming stays on.
        mapView_->zoomEnabledWithTap = review;
        mapView_->scrollEnabled = review;
        mapView_->overlookEnabled = review;
        mapView_->rotateEnabled = review;
        mapView_->setShowMapScaleBar(true);
    }
    hostView_ = ZVMapView::hosting(frame, mapView_);
}

std::shared_ptr<platform::ui::View> BaiduMapManager::getMapView() { return hostView_; }

void BaiduMapManager::enableLocation() {
    MapManager::enableLocation();
    // The kit and LocationManager take this object as a shared delegate, so it must already be
    // owned by a shared_ptr. The cast is needed because shared_from_this() yields the base type.
    auto self = std::dynamic_pointer_cast<BaiduMapManager>(shared_from_this());
    if (platform::Device::current().systemVersionNumber() >= 7) {
        // Created on the first call and reused afterwards, because disableLocation() stops it but
        // does not release it.
        if (!mLoc_) mLoc_ = std::make_shared<LocationManager>();
        mLoc_->delegate = self;
        mLoc_->startUpdatingLocation();
    }
    if (!locSrc_) locSrc_ = std::make_shared<pm::BaiduLocationService>();
    locSrc_->delegate = self;
    locSrc_->startUserLocationService();
    if (mapView_) {
        // The dot is hidden while the tracking mode changes and shown again afterwards. Keep the
        // three calls in this order.
        mapView_->setShowsUserLocation(false);
        mapView_->setUserTrackingMode(kBaiduTrackingFollow);
        mapView_->setShowsUserLocation(true);
    }
    // A track that is running again has no end yet, so the end pin from the last disableLocation()
    // goes. The notification comes last, when sources and map are already in their new state.
    removeEndPoint();
    postMapStartLocateNtf();
}

void BaiduMapManager::disableLocation() {
    MapManager::disableLocation();
    if (platform::Device::current().systemVersionNumber() >= 7 && mLoc_) {
        mLoc_->stopUpdatingLocation();
        // Dropping the delegate after the stop keeps a late fix from reaching the record.
        // enableLocation() sets it again.
        mLoc_->delegate.reset();
    }
    if (locSrc_) {
        locSrc_->stopUserLocationService();
        locSrc_->delegate.reset();
    }
    if (mapView_) mapView_->setShowsUserLocation(false);
    drawEndPoint();
    postMapEndLocateNtf();
}

void BaiduMapManager::start() {
    if (!mapView_) return;
    mapView_->viewWillAppear();
    // From here until end() the kit asks this object for the views of overlays and annotations.
    mapView_->setDelegate(std::dynamic_pointer_cast<BaiduMapManager>(shared_from_this()));
}

void BaiduMapManager::end() {
    if (!mapView_) return;
    mapView_->viewWillDisappear();
    mapView_->setDelegate({});
}

void BaiduMapManager::didUpdateUserLocation(const Location& location) {
    // Invalid coordinates are dropped before conversion, and fixes that arrive during a pause
    // never reach the record.
    if (!platform::location::isValidCoordinate(location.coordinate) || isPause()) return;
    takeFix(toBaidu(location));
}

void BaiduMapManager::onFixAccepted(const Location& fix) {
    // The fix is already in Baidu coordinates here, so it can be given to the map as it is.
    if (mapView_) mapView_->setCenterCoordinate(fix.coordinate, true);
}

void BaiduMapManager::addSegment(const Location& from, const Location& to, const Color& color) {
    if (!mapView_) return;
    auto line = std::make_shared<ZVBMKPolyline>(std::vector<Coordinate>{from.coordinate, to.coordinate});
    // viewForOverlay() reads the colour from the overlay, so it must be set before the overlay is
    // added.
    line->strokeColor = color;
    mapView_->addOverlay(line);
}

void BaiduMapManager::drawLivePiece(const Location& from, const Location& to) {
    addSegment(from, to, speedColor(currentSpeed()));
}

void BaiduMapManager::reviewBegin(const std::vector<Location>& points) {
    // Needs at least one point. The list starts with that point's speed and gains one entry per
    // piece, so after three pieces it holds four speeds.
    const Location& p0 = points.front();
    reviewSpeeds_.clear();
    reviewSpeeds_.push_back(static_cast<float>(p0.speed));
}

void BaiduMapManager::reviewPiece(size_t, const Location& from, const Location& to) {
    reviewSpeeds_.push_back(currentSpeed());
    // A piece is coloured by the average over all speeds collected so far, not by its own speed,
    // so colours change more gently along a reviewed track than along a live one.
    addSegment(from, to, speedColor(MSUtil::getAvgSpeed(reviewSpeeds_)));
}

void BaiduMapManager::didUpdateBMKUserLocation(const pm::BaiduUserLocation& user) {
    if (!mapView_ || !platform::location::isValidCoordinate(user.location.coordinate)) return;
    // Until one position has passed the filter below, the dot is moved at once, even by a position
    // the filter then rejects. Otherwise the map could start without a dot.
    if (gDotUpdates == 0) mapView_->updateLocationData(user);
    // With an empty record there is nothing to compare against, so the filter is skipped.
    if (!locArr().empty() && locFilter().shouldFilterWeakly(user.location, locArr())) return;
    mapView_->updateLocationData(user);
    ++gDotUpdates;
}

void BaiduMapManager::didUpdateUserHeading(const pm::BaiduUserLocation& user) {
    // Heading changes turn the dot without being filtered or counted as a position update.
    if (mapView_) mapView_->updateLocationData(user);
}

void BaiduMapManager::didStopLocatingUser() { MSLog::logI("stop locate"); }

void BaiduMapManager::didFailToLocateUserWithError(const platform::location::LocationError&) {
    MSLog::logI("location error");
}

std::shared_ptr<pm::OverlayView> BaiduMapManager::viewForOverlay(pm::BaiduMapView&,
                                                                 const std::shared_ptr<pm::Overlay>& overlay) {
    if (auto line = std::dynamic_pointer_cast<ZVBMKPolyline>(overlay)) {
        auto v = std::make_shared<pm::BaiduPolylineView>(overlay);
        v->lineWidth = kLineWidth;
        // Pieces from addSegment() carry one stroke colour and no colour list, so they take this
        // branch. A line with a list is drawn with several colours and needs isFocus on.
        if (line->colors.empty()) {
            if (line->strokeColor) v->strokeColor = *line->strokeColor;
            v->isFocus = false;
        } else {
            v->strokeColors = line->colors;
            v->isFocus = true;
        }
        return v;
    }
    if (std::dynamic_pointer_cast<pm::BaiduPolygon>(overlay)) {
        auto v = std::make_shared<pm::BaiduPolygonView>(overlay);
        // This is the look of the grey layer from placeOverlay(): black at 40 percent, so the map
        // stays visible beneath it.
        v->strokeColor = Color::rgb(0, 0, 0, 0.4);
        v->fillColor = Color::rgb(0, 0, 0, 0.4);
        v->lineWidth = kLineWidth;
        return v;
    }
    if (std::dynamic_pointer_cast<pm::BaiduCircle>(overlay)) {
        auto v = std::make_shared<pm::BaiduCircleView>(overlay);
        v->strokeColor = Color::rgb(0, 0, 0, 0.5);
        v->fillColor = Color::rgb(0, 0, 0, 0.5);
        v->lineWidth = kLineWidth;
        return v;
    }
    return nullptr;
}

std::shared_ptr<pm::AnnotationView> BaiduMapManager::viewForAnnotation(
    pm::BaiduMapView&, const std::shared_ptr<pm::Annotation>& annotation) {
    // Annotations that are not point annotations get no view from here.
    if (!std::dynamic_pointer_cast<pm::PointAnnotation>(annotation)) return nullptr;
    auto v = std::make_shared<pm::BaiduPinAnnotationView>(annotation, "my_av");
    v->pinColor = kBaiduPinColor;
    v->animatesDrop = false;
    v->centerOffset = {0, 0};
    pins_.dress(*v, *annotation, 7);
    return v;
}

// Dereferences the map view, so initMapViewWithFrame() must have run. The same holds for the
// milestone, overlay and camera hooks below.
void BaiduMapManager::placeMarker(Marker which, const Coordinate& c) { pins_.place(*mapView_, which, c); }

void BaiduMapManager::takeOffMarker(Marker which) { pins_.takeOff(mapView_.get(), which); }

void BaiduMapManager::placeMilestoneMarker(long number, const ZVMilestoneModel& m) {
    pins_.placeMilestone(*mapView_, number, {m.latitude, m.longitude});
}

void BaiduMapManager::takeOffMilestoneMarkers() { pins_.takeOffMilestones(mapView_.get()); }

void BaiduMapManager::placeOverlay() {
    // The four corners run from latitude -90 to 90 and longitude -180 to 180, so the layer covers
    // the whole world. It is kept in a member as well as on the map.
    overGrayLayer_ =
        std::make_shared<pm::BaiduPolygon>(std::vector<Coordinate>{{-90, -180}, {-90, 180}, {90, 180}, {90, -180}});
    mapView_->addOverlay(overGrayLayer_);
}

void BaiduMapManager::showUserPosition(bool on) {
    if (mapView_) mapView_->setShowsUserLocation(on);
}

void BaiduMapManager::applyCameraBounds(double south, double west, double north, double east) {
    mapView_->setRegion(regionForBounds(south, west, north, east));
}

std::optional<MapManager::Coordinate> BaiduMapManager::shownMarker(Marker which) const {
    return pins_.shown(mapView_.get(), which);
}

std::vector<std::pair<MapManager::Coordinate, std::string>> BaiduMapManager::shownMilestoneMarkers() const {
    return pins_.shownMilestones(mapView_.get());
}
