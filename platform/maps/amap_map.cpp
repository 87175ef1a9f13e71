/*
 * A map view that passes map events to a weakly held delegate and shows the user's position. Fixes
 * arrive through an adapter, are shifted from WGS-84 to GCJ-02, stored in user_, and then drive
 * the dot, the tracking mode and the delegate. user_ is empty until the first fix, and the
 * location manager is created when the user location is first shown, then reused.
 */
#include "platform/maps/amap_map.h"

#include "platform/location/datum.h"
#include "platform/location/location_manager.h"

namespace platform::maps {

namespace {
constexpr double kAMapMinZoom = 3, kAMapMaxZoom = 20;
}

AMapPolylineView::AMapPolylineView(std::shared_ptr<Overlay> o) { overlay = std::move(o); }

// joinType_ keeps the value as requested, while join holds its LineJoin equivalent; anything but
// round or miter becomes bevel.
void AMapPolylineView::setLineJoinType(AMapLineJoin j) {
    joinType_ = j;
    join = j == AMapLineJoin::Round ? LineJoin::Round : j == AMapLineJoin::Miter ? LineJoin::Miter : LineJoin::Bevel;
}

void AMapPolylineView::setLineCapType(AMapLineCap c) {
    capType_ = c;
    // An arrow end is drawn as a square one here.
    cap = c == AMapLineCap::Round ? LineCap::Round : c == AMapLineCap::Butt ? LineCap::Butt : LineCap::Square;
}

AMapView::AMapView(const Rect& frame)
    : AnnotationMapView(frame, kAMapMinZoom, kAMapMaxZoom),
      adapter_(std::make_shared<LocationAdapter<AMapView>>(this)) {}

AMapView::~AMapView() {
    // The adapter was given a pointer to this view, so it is detached before the view's members
    // are destroyed.
    adapter_->detach();
    if (manager_) manager_->stopUpdatingLocation();
}

void AMapView::setDelegate(std::weak_ptr<AMapViewDelegate> d) {
    delegate_ = std::move(d);
    // Views come from the delegate, so they are requested again only once a live one is set.
    if (!delegate_.expired()) requestMissingViews();
}

void AMapView::annotationSelected(AnnotationView& v) {
    if (auto d = delegate_.lock()) d->didSelectAnnotationView(*this, v);
}
void AMapView::annotationDeselected(AnnotationView& v) {
    if (auto d = delegate_.lock()) d->didDeselectAnnotationView(*this, v);
}
void AMapView::mapTapped(const Coordinate& c) {
    if (auto d = delegate_.lock()) d->didSingleTappedAtCoordinate(*this, c);
}
void AMapView::regionChanged(bool animated) {
    if (auto d = delegate_.lock()) d->regionDidChangeAnimated(*this, animated);
}

// Returns null without a live delegate; lock() keeps the delegate alive during the call.
std::shared_ptr<AnnotationView> AMapView::requestAnnotationView(const std::shared_ptr<Annotation>& a) {
    if (auto d = delegate_.lock()) return d->viewForAnnotation(*this, a);
    return nullptr;
}

std::shared_ptr<OverlayView> AMapView::requestOverlayView(const std::shared_ptr<Overlay>& o) {
    if (auto d = delegate_.lock()) return d->viewForOverlay(*this, o);
    return nullptr;
}

void AMapView::setShowsUserLocation(bool on) {
    if (on == showsUserLocation()) return;
    // The base state changes before updates start, because onFix() drops fixes while it is off.
    AnnotationMapView::setShowsUserLocation(on);
    if (!on) {
        if (manager_) manager_->stopUpdatingLocation();
        // The last position and heading are kept; they are only marked as no longer updating.
        if (user_) user_->updating = false;
        return;
    }
    if (!manager_) {
        manager_ = std::make_unique<location::LocationManager>();
        manager_->delegate = adapter_;
        if (location::LocationManager::authorizationStatus() == location::AuthorizationStatus::NotDetermined) {
            manager_->requestWhenInUseAuthorization();
        }
    }
    // Copied at each switch-on, so a reused manager gets the current settings.
    manager_->pausesLocationUpdatesAutomatically = pausesLocationUpdatesAutomatically;
    manager_->allowsBackgroundLocationUpdates = allowsBackgroundLocationUpdates;
    manager_->startUpdatingLocation();
}

void AMapView::refreshDot() {
    if (!user_) return;
    SceneUserDot dot;
    dot.coordinate = user_->location.coordinate;
    // A negative accuracy, such as -1, is drawn as radius 0.
    dot.accuracyMetres = std::max(0.0, user_->location.horizontalAccuracy);
    dot.heading = user_->heading;
    setUserDot(dot);
}

void AMapView::onFix(const location::Location& wgs) {
    if (!showsUserLocation()) return;
    // Starting from the previous value carries the heading over, since a fix replaces only the
    // location.
    AMapUserLocation u = user_.value_or(AMapUserLocation{});
    u.location = wgs;
    // Only the coordinate is shifted; accuracy, speed and time stay as received.
    u.location.coordinate = location::wgs84ToGcj02(wgs.coordinate);
    u.updating = true;
    user_ = u;
    refreshDot();
    if (userTrackingMode() != kAMapTrackingNone) setCenterCoordinate(u.location.coordinate, true);
    // The last argument is true for a new position and false for a heading change. user_ and the
    // dot are updated beforehand, so the delegate sees the current state.
    if (auto d = delegate_.lock()) d->didUpdateUserLocation(*this, *user_, true);
}

void AMapView::onError(const location::LocationError& e) {
    if (auto d = delegate_.lock()) d->didFailToLocateUserWithError(*this, e);
}

void AMapView::simulateHeading(double degrees) {
    // Before the first fix there is no position to attach a heading to, so the call is ignored.
    if (!showsUserLocation() || !user_) return;
    user_->heading = degrees;
    refreshDot();
    if (auto d = delegate_.lock()) d->didUpdateUserLocation(*this, *user_, false);
}

}  // namespace platform::maps
