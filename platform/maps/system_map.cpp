/*
 * A map view that shows the user's position and passes map events on to a delegate. Turning the
 * user location on starts a location manager, whose delegate is the adapter built around this
 * view; onFix then stores the position, updates the dot and may move the camera. The delegate is
 * held weakly and locked for each call, so without one events are dropped and view requests return
 * null.
 */
#include "platform/maps/system_map.h"

#include "platform/location/location_manager.h"

namespace platform::maps {

namespace {
constexpr double kSystemMapMinZoom = 3, kSystemMapMaxZoom = 20;
}

SystemMapView::SystemMapView(const Rect& frame)
    : AnnotationMapView(frame, kSystemMapMinZoom, kSystemMapMaxZoom),
      adapter_(std::make_shared<LocationAdapter<SystemMapView>>(this)) {}

SystemMapView::~SystemMapView() {
    // The adapter is shared and was given this view's address, so it is detached before the view
    // goes away.
    adapter_->detach();
    if (manager_) manager_->stopUpdatingLocation();
}

void SystemMapView::setDelegate(std::weak_ptr<SystemMapViewDelegate> d) {
    delegate_ = std::move(d);
    // Requests made without a delegate returned null, so they are repeated once there is one.
    if (!delegate_.expired()) requestMissingViews();
}

void SystemMapView::setShowsUserLocation(bool on) {
    if (on == showsUserLocation()) return;
    AnnotationMapView::setShowsUserLocation(on);
    if (!on) {
        if (manager_) manager_->stopUpdatingLocation();
        return;
    }
    // The manager is created on first use and kept when updates stop; permission is requested only
    // then, and only if still undetermined.
    if (!manager_) {
        manager_ = std::make_unique<location::LocationManager>();
        manager_->delegate = adapter_;
        if (location::LocationManager::authorizationStatus() == location::AuthorizationStatus::NotDetermined)
            manager_->requestWhenInUseAuthorization();
    }
    manager_->startUpdatingLocation();
}

bool SystemMapView::isUserLocationVisible() const {
    // Turning the dot off does not clear user_ here, so the flag is checked too.
    if (!showsUserLocation() || !user_) return false;
    Point p = toScreen(user_->coordinate, centerCoordinate(), zoomLevel(), frame().size);
    return Rect{{0, 0}, frame().size}.contains(p);
}

void SystemMapView::onFix(const location::Location& fix) {
    // A fix that arrives after the dot was turned off is ignored.
    if (!showsUserLocation()) return;
    user_ = fix;
    SceneUserDot dot;
    dot.coordinate = fix.coordinate;
    // Negative accuracy becomes 0, while a negative course leaves the heading empty.
    dot.accuracyMetres = std::max(0.0, fix.horizontalAccuracy);
    if (fix.course >= 0) dot.heading = fix.course;
    setUserDot(dot);
    if (userTrackingMode() != 0) setCenterCoordinate(fix.coordinate, true);
    if (auto d = delegate_.lock()) d->didUpdateUserLocation(*this, fix);
}

void SystemMapView::onError(const location::LocationError& e) {
    SystemMapError err;
    err.code = e.intCode();
    err.description = e.message;
    // Only a denied permission gets a recovery hint; other errors leave it unset here.
    if (e.code == location::LocationErrorCode::Denied)
        err.recoverySuggestion = "Turn on Location Services in Settings to let the map find your position.";
    if (auto d = delegate_.lock()) d->didFailToLocateUserWithError(*this, err);
}

std::shared_ptr<AnnotationView> SystemMapView::requestAnnotationView(const std::shared_ptr<Annotation>& a) {
    auto d = delegate_.lock();
    return d ? d->viewForAnnotation(*this, a) : nullptr;
}

std::shared_ptr<OverlayView> SystemMapView::requestOverlayView(const std::shared_ptr<Overlay>& o) {
    auto d = delegate_.lock();
    return d ? d->viewForOverlay(*this, o) : nullptr;
}

void SystemMapView::annotationSelected(AnnotationView& v) {
    if (auto d = delegate_.lock()) d->didSelectAnnotationView(*this, v);
}
void SystemMapView::annotationDeselected(AnnotationView& v) {
    if (auto d = delegate_.lock()) d->didDeselectAnnotationView(*this, v);
}
void SystemMapView::regionChanged(bool animated) {
    if (auto d = delegate_.lock()) d->regionDidChangeAnimated(*this, animated);
}

}  // namespace platform::maps
