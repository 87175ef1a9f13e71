/*
 * Keeps a map's camera, overlays, selection and device location as plain state and turns them into
 * a MapScene when asked. Camera updates and user gestures that move the map go through setCamera,
 * which limits the zoom and tells the delegate. Overlays join and leave through
 * GoogleOverlay::setMap, which keeps the map's owning list and the overlay's weak link in step.
 * Fixes reach myLocation_ from a LocationManager by way of the Adapter.
 */
#include "platform/maps/google_map.h"

#include <algorithm>
#include <cmath>

#include "platform/location/location_manager.h"

namespace platform::maps {

// Latitude and longitude are sorted separately, so opposite corners may come in either order: (10,
// 50) and (20, 40) give south-west (10, 40) and north-east (20, 50).
GoogleCoordinateBounds::GoogleCoordinateBounds(const Coordinate& a, const Coordinate& b)
    : southWest{std::min(a.latitude, b.latitude), std::min(a.longitude, b.longitude)},
      northEast{std::max(a.latitude, b.latitude), std::max(a.longitude, b.longitude)} {}

GoogleCoordinateBounds GoogleCoordinateBounds::including(const Coordinate& c) const {
    GoogleCoordinateBounds r = *this;
    r.southWest = {std::min(r.southWest.latitude, c.latitude), std::min(r.southWest.longitude, c.longitude)};
    r.northEast = {std::max(r.northEast.latitude, c.latitude), std::max(r.northEast.longitude, c.longitude)};
    return r;
}

GoogleCameraUpdate GoogleCameraUpdate::setTarget(const Coordinate& c) {
    GoogleCameraUpdate u;
    u.kind = Kind::Target;
    u.target = c;
    return u;
}
GoogleCameraUpdate GoogleCameraUpdate::setCamera(const GoogleCameraPosition& p) {
    GoogleCameraUpdate u;
    u.kind = Kind::Camera;
    u.camera = p;
    return u;
}
GoogleCameraUpdate GoogleCameraUpdate::fitBounds(const GoogleCoordinateBounds& b, const EdgeInsets& insets) {
    GoogleCameraUpdate u;
    u.kind = Kind::FitBounds;
    u.bounds = b;
    u.insets = insets;
    return u;
}
GoogleCameraUpdate GoogleCameraUpdate::zoomTo(double zoom) {
    GoogleCameraUpdate u;
    u.kind = Kind::Zoom;
    u.zoom = zoom;
    return u;
}

void GoogleOverlay::setMap(const std::shared_ptr<GoogleMapView>& map) {
    auto old = map_.lock();
    // Setting the same map again stops here, which keeps an overlay from being listed twice.
    if (old == map) return;
    auto self = shared_from_this();  // stays alive while it moves between maps
    if (old) old->detach(this);
    // The link is weak because the map owns its overlays; a strong one would form a cycle that
    // keeps both alive.
    map_ = map;
    if (map) map->attach(self);
}

std::shared_ptr<GoogleMarker> GoogleMarker::markerWithPosition(const Coordinate& c) {
    auto m = std::make_shared<GoogleMarker>();
    m->position = c;
    return m;
}

std::shared_ptr<GooglePolyline> GooglePolyline::polylineWithPath(const GooglePath& p) {
    auto l = std::make_shared<GooglePolyline>();
    l->path = p;
    return l;
}

std::shared_ptr<GooglePolygon> GooglePolygon::polygonWithPath(const GooglePath& p) {
    auto g = std::make_shared<GooglePolygon>();
    g->path = p;
    return g;
}

// Receives fixes on the map's behalf. The view pointer is raw and does not keep the map alive; the
// map's destructor clears it, so a later callback does nothing.
class GoogleMapView::Adapter : public location::LocationManagerDelegate {
public:
    explicit Adapter(GoogleMapView* v) : view(v) {}
    void didUpdateLocations(location::LocationManager&, const std::vector<location::Location>& fixes) override {
        if (view && !fixes.empty()) view->myLocation_ = fixes.back();
    }
    GoogleMapView* view;
};

GoogleMapView::GoogleMapView(const Rect& frame, const GoogleCameraPosition& camera)
    : frame_(frame), camera_(camera), adapter_(std::make_shared<Adapter>(this)) {}

std::shared_ptr<GoogleMapView> GoogleMapView::mapWithFrame(const Rect& frame, const GoogleCameraPosition& camera) {
    return std::shared_ptr<GoogleMapView>(new GoogleMapView(frame, camera));
}

// Defined here, where LocationManager is a complete type, as its unique_ptr needs for deletion.
// The adapter is cut off first, so a fix delivered while stopping finds no view.
GoogleMapView::~GoogleMapView() {
    adapter_->view = nullptr;
    if (manager_) manager_->stopUpdatingLocation();
}

// Each call counts as a move and sends both callbacks, even for an unchanged camera. The clamped
// camera is stored first, so a callback sees zoom 21 when 25 was asked for.
void GoogleMapView::setCamera(const GoogleCameraPosition& c) {
    camera_ = c;
    camera_.zoom = std::clamp(c.zoom, minZoom(), maxZoom());
    ++cameraMoves_;
    if (auto d = delegate.lock()) {
        d->didChangeCameraPosition(*this, camera_);
        d->idleAtCameraPosition(*this, camera_);
    }
}

std::shared_ptr<GoogleMarker> GoogleMapView::markerAtPoint(Point p) const {
    MapScene s;
    s.size = frame_.size;
    s.center = camera_.target;
    s.zoom = camera_.zoom;
    std::shared_ptr<GoogleMarker> hit;
    int hitZ = 0;
    for (const auto& o : overlays_) {
        auto m = std::dynamic_pointer_cast<GoogleMarker>(o);
        if (!m) continue;
        SceneMarker sm;
        sm.coordinate = m->position;
        sm.image = m->icon;
        sm.anchor = m->groundAnchor;
        Rect r = markerRect(s, sm);
        // Small markers get a touch area of at least 44 points a side: an 18 by 28 pin gains 13
        // left and right and 8 above and below. Sides of 44 or more gain nothing.
        double padX = std::max(0.0, (44 - r.width()) / 2), padY = std::max(0.0, (44 - r.height()) / 2);
        // Later and higher markers are drawn above earlier ones.
        if (r.insetBy(-padX, -padY).contains(p) && (!hit || m->zIndex >= hitZ)) {
            hit = m;
            hitZ = m->zIndex;
        }
    }
    return hit;
}

// A true answer from didTapMarker ends the tap with selection and camera untouched. Otherwise the
// marker is selected before setCamera, so the camera callbacks already see it.
void GoogleMapView::userTap(Point p) {
    auto d = delegate.lock();
    if (auto m = markerAtPoint(p)) {
        if (d && d->didTapMarker(*this, *m)) return;
        selectedMarker = m;
        GoogleCameraPosition c = camera_;
        c.target = m->position;
        setCamera(c);
        lastAnimated_ = true;
        return;
    }
    selectedMarker.reset();
    if (d) d->didTapAtCoordinate(*this, fromScreen(p, camera_.target, camera_.zoom, frame_.size));
}

// The new target is the coordinate shown at the frame's centre minus the drag: dragging 30 to the
// right centres the point that was 30 left of centre.
void GoogleMapView::userPan(Point t) {
    if (!settings_.scrollGestures || (t.x == 0 && t.y == 0)) return;
    GoogleCameraPosition c = camera_;
    c.target =
        fromScreen({frame_.width() / 2 - t.x, frame_.height() / 2 - t.y}, camera_.target, camera_.zoom, frame_.size);
    setCamera(c);
    lastAnimated_ = false;
}

// Keeps the coordinate under focus in place. In a frame 200 wide, with focus.x 150 and scale 2,
// that coordinate would move from 150 to 200; shifting the centre by 50 brings it back. The zoom
// is clamped before this shift is worked out, so the two agree at the limits.
void GoogleMapView::userZoom(double scale, Point focus) {
    if (!settings_.zoomGestures || scale <= 0) return;
    const Coordinate under = fromScreen(focus, camera_.target, camera_.zoom, frame_.size);
    GoogleCameraPosition c = camera_;
    c.zoom = std::clamp(camera_.zoom + std::log2(scale), minZoom(), maxZoom());
    const Point now = toScreen(under, camera_.target, c.zoom, frame_.size);
    c.target = fromScreen({frame_.width() / 2 + (now.x - focus.x), frame_.height() / 2 + (now.y - focus.y)},
                          camera_.target, c.zoom, frame_.size);
    setCamera(c);
    lastAnimated_ = false;
}

GoogleCameraPosition GoogleMapView::cameraForBounds(const GoogleCoordinateBounds& b, const EdgeInsets& insets) const {
    const Rect inner =
        frame_.size.width > 0 ? Rect::make(0, 0, frame_.width(), frame_.height()).insetBy(insets) : Rect{};
    // Projected distances grow by 2^zoom on screen, so log2 of room over size gives the zoom: 400
    // points for a width of 25 is 16 times, zoom 4. The smaller result wins so that both sides
    // fit.
    const Point sw = project(b.southWest), ne = project(b.northEast);
    const double w = std::fabs(ne.x - sw.x), h = std::fabs(sw.y - ne.y);
    // Stays at the maximum when the bounds are a single point or the insets leave no room, as
    // neither division is then made.
    double zoom = maxZoom();
    if (inner.width() > 0 && inner.height() > 0) {
        if (w > 0) zoom = std::min(zoom, std::log2(inner.width() / w));
        if (h > 0) zoom = std::min(zoom, std::log2(inner.height() / h));
    }
    zoom = std::clamp(zoom, minZoom(), maxZoom());
    // The bounds' centre goes to the centre of the inset area.
    const double s = std::pow(2.0, zoom);
    const Point mid{(sw.x + ne.x) / 2, (sw.y + ne.y) / 2};
    // With only a top inset of 100, the inset area's centre lies 50 below the frame's, so the
    // target moves up by 50 / s.
    const double dx = inner.midX() - frame_.width() / 2, dy = inner.midY() - frame_.height() / 2;
    GoogleCameraPosition c;
    c.target = unproject({mid.x - dx / s, mid.y - dy / s});
    c.zoom = zoom;
    return c;
}

void GoogleMapView::moveCamera(const GoogleCameraUpdate& u) {
    GoogleCameraPosition c = camera_;
    switch (u.kind) {
        case GoogleCameraUpdate::Kind::Target: c.target = u.target; break;
        case GoogleCameraUpdate::Kind::Camera: c = u.camera; break;
        case GoogleCameraUpdate::Kind::Zoom: c.zoom = u.zoom; break;
        case GoogleCameraUpdate::Kind::FitBounds:
            // Needs bounds to be set, as fitBounds() does. The returned camera has bearing 0,
            // hence the copy that follows.
            c = cameraForBounds(*u.bounds, u.insets);
            c.bearing = camera_.bearing;
            break;
    }
    setCamera(c);
    lastAnimated_ = false;
}

// The camera jumps at once here too; only the flag differs. It is set last because moveCamera
// clears it.
void GoogleMapView::animateWithCameraUpdate(const GoogleCameraUpdate& u) {
    moveCamera(u);
    lastAnimated_ = true;
}

// Switching off keeps the manager and the last fix, so switching on again shows that fix until a
// new one arrives. Permission is asked for only when the manager is first made.
void GoogleMapView::setMyLocationEnabled(bool on) {
    if (on == myLocationEnabled_) return;
    myLocationEnabled_ = on;
    if (!on) {
        if (manager_) manager_->stopUpdatingLocation();
        return;
    }
    if (!manager_) {
        manager_ = std::make_unique<location::LocationManager>();
        manager_->delegate = adapter_;
        if (location::LocationManager::authorizationStatus() == location::AuthorizationStatus::NotDetermined) {
            manager_->requestWhenInUseAuthorization();
        }
    }
    manager_->startUpdatingLocation();
}

void GoogleMapView::attach(const std::shared_ptr<GoogleOverlay>& o) { overlays_.push_back(o); }

void GoogleMapView::detach(const GoogleOverlay* o) {
    overlays_.erase(std::remove_if(overlays_.begin(), overlays_.end(),
                                   [o](const std::shared_ptr<GoogleOverlay>& p) { return p.get() == o; }),
                    overlays_.end());
}

void GoogleMapView::clear() {
    // Walks a copy, because setMap(nullptr) leads to detach, which erases from overlays_.
    auto all = overlays_;
    for (auto& o : all) o->setMap(nullptr);
}

MapScene GoogleMapView::scene() const {
    MapScene s;
    s.size = frame_.size;
    s.center = camera_.target;
    s.zoom = camera_.zoom;
    s.rotation = camera_.bearing;
    std::vector<std::shared_ptr<GoogleOverlay>> shapes, markers;
    for (const auto& o : overlays_) { (std::dynamic_pointer_cast<GoogleMarker>(o) ? markers : shapes).push_back(o); }
    auto byZ = [](const std::shared_ptr<GoogleOverlay>& a, const std::shared_ptr<GoogleOverlay>& b) {
        return a->zIndex < b->zIndex;
    };
    std::stable_sort(shapes.begin(), shapes.end(), byZ);
    std::stable_sort(markers.begin(), markers.end(), byZ);
    for (const auto& o : shapes) {
        if (auto l = std::dynamic_pointer_cast<GooglePolyline>(o)) {
            SceneLine line;
            line.points = l->path.coordinates();
            line.color = l->strokeColor;
            line.width = l->strokeWidth;
            line.geodesic = l->geodesic;
            line.cap = LineCap::Round;
            line.join = LineJoin::Round;
            // Spans cover whole segments in order; a fractional count is rounded.
            const size_t segments = line.points.empty() ? 0 : line.points.size() - 1;
            for (const auto& span : l->spans) {
                // A count of 2.4 covers two segments; 0.4 or a negative count covers none.
                const auto n = static_cast<size_t>(std::max(0.0, std::round(span.segments)));
                // A gradient runs over the whole span, each segment taking its share.
                auto mix = [&](double f) {
                    const auto& a = span.style.from;
                    const auto& b = span.style.to;
                    return Color::rgb(a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f,
                                      a.a + (b.a - a.a) * f);
                };
                // With n = 4, the second segment runs from 0.25 to 0.5 of the gradient. The list
                // grows across spans, so each starts where the previous one ended; segments left
                // without an entry are drawn in the line's own colour.
                for (size_t k = 0; k < n && line.segmentGradients.size() < segments; ++k) {
                    line.segmentGradients.push_back({mix(double(k) / n), mix(double(k + 1) / n)});
                }
            }
            s.add(std::move(line));
        } else if (auto p = std::dynamic_pointer_cast<GooglePolygon>(o)) {
            s.add(ScenePolygon{p->path.coordinates(), p->fillColor, p->strokeColor, p->strokeWidth});
        }
    }
    for (const auto& o : markers) {
        auto m = std::static_pointer_cast<GoogleMarker>(o);
        SceneMarker sm;
        sm.coordinate = m->position;
        sm.image = m->icon;
        sm.anchor = m->groundAnchor;
        sm.rotation = m->rotation;
        if (m == selectedMarker) sm.callout = m->title;
        s.markers.push_back(std::move(sm));
    }
    // A negative accuracy becomes 0, which draws no halo, and a negative course leaves out the
    // heading.
    if (myLocationEnabled_ && myLocation_) {
        s.userDot = SceneUserDot{myLocation_->coordinate, std::max(0.0, myLocation_->horizontalAccuracy),
                                 myLocation_->course >= 0 ? std::optional<double>(myLocation_->course) : std::nullopt};
    }
    return s;
}

std::shared_ptr<gfx::Image> GoogleMapView::snapshot(double scale) const { return renderMap(scene(), scale); }

}  // namespace platform::maps
