/*
 * Keeps a map's annotations and overlays with the views chosen for them, plus a camera of centre
 * and zoom, and turns them into a MapScene for drawing. Subclasses supply views through the
 * request hooks and hear of changes through the selection, tap and region hooks. Gestures convert
 * between screen and coordinates and change the same camera as the setters do. Annotations and
 * overlays are matched by pointer, not by content. An item added before its view was available can
 * get one later through requestMissingViews.
 */
#include "platform/maps/annotation_map.h"

#include <algorithm>
#include <cmath>

namespace platform::maps {

// Takes the four points of the rim due north, east, south and west; a radius of 1000 gives a box
// about 2 km on each side.
CoordinateBounds Circle::boundingBox() const {
    CoordinateBounds b;
    b.include(location::destination(center, 0, radiusMetres));
    b.include(location::destination(center, 90, radiusMetres));
    b.include(location::destination(center, 180, radiusMetres));
    b.include(location::destination(center, 270, radiusMetres));
    return b;
}

// Starts at zoom 12 where the limits allow it: limits of 14 and 20 give 14. minZoom must not
// exceed maxZoom, because std::clamp requires ordered bounds.
AnnotationMapView::AnnotationMapView(const Rect& frame, double minZoom, double maxZoom)
    : frame_(frame), minZoom_(minZoom), maxZoom_(maxZoom), zoom_(std::clamp(12.0, minZoom, maxZoom)) {}

// Leaves cameraMoves_ and lastAnimated_ alone, and calls the hook even when clamping leaves the
// zoom as it was.
void AnnotationMapView::setZoomLevel(double z) {
    zoom_ = std::clamp(z, minZoom_, maxZoom_);
    regionChanged(false);
}

void AnnotationMapView::setCenterCoordinate(const Coordinate& c, bool animated) {
    center_ = c;
    ++cameraMoves_;
    lastAnimated_ = animated;
    regionChanged(animated);
}

CoordinateRegion AnnotationMapView::region() const { return regionFor(center_, zoom_, frame_.size); }

void AnnotationMapView::setRegion(const CoordinateRegion& r, bool animated) {
    // Holds the region as requested. region() is computed from the camera instead, so it can
    // differ after the fit to the frame and the zoom limits.
    lastRegion_ = r;
    center_ = r.center;
    zoom_ = std::clamp(zoomToFit(r, frame_.size), minZoom_, maxZoom_);
    ++cameraMoves_;
    lastAnimated_ = animated;
    regionChanged(animated);
}

std::shared_ptr<Annotation> AnnotationMapView::annotationAtPoint(Point p) const {
    // Only the size and camera are filled in, which is what placing a marker uses here; overlays
    // take no part in hit testing.
    MapScene s;
    s.size = frame_.size;
    s.center = center_;
    s.zoom = zoom_;
    // Markers are drawn in order, so the last one under the point is on top.
    std::shared_ptr<Annotation> hit;
    for (auto it = annotations_.rbegin(); it != annotations_.rend() && !hit; ++it) {
        // The same test as in scene(), so a marker that is not drawn cannot be hit.
        if (!it->view || it->view->hidden) continue;
        SceneMarker m;
        m.coordinate = it->annotation->coordinate;
        m.image = it->view->image;
        m.size = it->view->frame.size;
        m.offset = it->view->centerOffset;
        // A finger is wider than a small pin.
        Rect r = markerRect(s, m);
        // Grows a small marker to at least 44 by 44: a 20 by 30 one gets 12 on the left and right
        // and 7 above and below, while a side of 60 gets nothing.
        double padX = std::max(0.0, (44 - r.width()) / 2), padY = std::max(0.0, (44 - r.height()) / 2);
        if (r.insetBy(-padX, -padY).contains(p)) hit = it->annotation;
    }
    return hit;
}

// Does nothing for an annotation that is not on the map or is already selected, so the hook does
// not run twice for one selection.
void AnnotationMapView::selectAnnotation(const std::shared_ptr<Annotation>& a, bool /*animated*/) {
    auto view = viewForAnnotation(a);
    if (!view || view->selected) return;
    // At most one annotation stays selected through this path. The loop runs over a copied list,
    // and the old one's deselect hook comes before the new one's select hook.
    for (const auto& sel : selectedAnnotations()) deselectAnnotation(sel);
    view->selected = true;
    annotationSelected(*view);
}

// The flag is cleared before the hook runs, and an annotation that is not selected triggers no
// hook.
void AnnotationMapView::deselectAnnotation(const std::shared_ptr<Annotation>& a, bool /*animated*/) {
    auto view = viewForAnnotation(a);
    if (!view || !view->selected) return;
    view->selected = false;
    annotationDeselected(*view);
}

std::vector<std::shared_ptr<Annotation>> AnnotationMapView::selectedAnnotations() const {
    std::vector<std::shared_ptr<Annotation>> out;
    for (const auto& e : annotations_)
        if (e.view && e.view->selected) out.push_back(e.annotation);
    return out;
}

// A tap on a marker only selects it, and mapTapped is not called. A tap elsewhere clears the
// selection first and then reports the coordinate.
void AnnotationMapView::userTap(Point p) {
    if (auto a = annotationAtPoint(p)) {
        selectAnnotation(a, true);
        return;
    }
    for (const auto& sel : selectedAnnotations()) deselectAnnotation(sel, true);
    mapTapped(fromScreen(p, center_, zoom_, frame_.size));
}

void AnnotationMapView::userPan(Point t) {
    if (!scrollAllowed() || (t.x == 0 && t.y == 0)) return;
    // The point under the finger stays under it: the centre moves the other way.
    Point c{frame_.width() / 2 - t.x, frame_.height() / 2 - t.y};
    // In a frame 400 wide, a drag of 50 to the right gives x = 150, so what was 50 left of the
    // middle becomes the centre.
    center_ = fromScreen(c, center_, zoom_, frame_.size);
    ++cameraMoves_;
    lastAnimated_ = false;
    regionChanged(false);
}

void AnnotationMapView::userZoom(double scale, Point focus) {
    // log2 has no finite value for a scale of zero or less, so such input is ignored.
    if (!zoomAllowed() || scale <= 0) return;
    // Must be read before the zoom changes, since it records what lies under the fingers at the
    // old zoom.
    const Coordinate under = fromScreen(focus, center_, zoom_, frame_.size);
    // A scale of 2 adds one level and 0.5 takes one away, within the limits.
    zoom_ = std::clamp(zoom_ + std::log2(scale), minZoom_, maxZoom_);
    // Keep the focus point under the fingers.
    const Point now = toScreen(under, center_, zoom_, frame_.size);
    // Moves the centre by as much as the point drifted. With a width of 400, focus at 300 and
    // twice the magnification, the point drifts to 400, so x = 200 + 100 = 300 becomes the centre
    // and the point shows at 300 again.
    Point c{frame_.width() / 2 + (now.x - focus.x), frame_.height() / 2 + (now.y - focus.y)};
    center_ = fromScreen(c, center_, zoom_, frame_.size);
    ++cameraMoves_;
    lastAnimated_ = false;
    regionChanged(false);
}

void AnnotationMapView::addAnnotation(const std::shared_ptr<Annotation>& a) {
    if (!a) return;
    for (const auto& e : annotations_) {
        // The same pointer is added only once.
        if (e.annotation == a) return;
    }
    // The entry is not stored yet, so viewForAnnotation finds nothing for it during this call.
    auto view = requestAnnotationView(a);
    // Remembers whether the view came from the hook, which lets requestMissingViews replace the
    // fallback pin later.
    const bool given = view != nullptr;
    if (!view) view = std::make_shared<PinAnnotationView>(a, "");
    if (!view->annotation) view->annotation = a;
    annotations_.push_back({a, std::move(view), given});
}

void AnnotationMapView::addAnnotations(const std::vector<std::shared_ptr<Annotation>>& list) {
    for (const auto& a : list) addAnnotation(a);
}

// A selected annotation goes without a call to annotationDeselected.
void AnnotationMapView::removeAnnotation(const std::shared_ptr<Annotation>& a) {
    annotations_.erase(std::remove_if(annotations_.begin(), annotations_.end(),
                                      [&](const AnnotationEntry& e) { return e.annotation == a; }),
                       annotations_.end());
}

void AnnotationMapView::removeAnnotations(const std::vector<std::shared_ptr<Annotation>>& list) {
    // One pass removes them all; pointers in the list that are not on the map have no effect.
    annotations_.erase(std::remove_if(annotations_.begin(), annotations_.end(),
                                      [&](const AnnotationEntry& e) {
                                          return std::find(list.begin(), list.end(), e.annotation) != list.end();
                                      }),
                       annotations_.end());
}

std::vector<std::shared_ptr<Annotation>> AnnotationMapView::annotations() const {
    std::vector<std::shared_ptr<Annotation>> out;
    out.reserve(annotations_.size());
    for (const auto& e : annotations_) out.push_back(e.annotation);
    return out;
}

// Null means the annotation is not on the map, as addAnnotation gives each entry at least the
// fallback pin.
std::shared_ptr<AnnotationView> AnnotationMapView::viewForAnnotation(const std::shared_ptr<Annotation>& a) const {
    for (const auto& e : annotations_) {
        if (e.annotation == a) return e.view;
    }
    return nullptr;
}

// There is no check for duplicates: an overlay added twice has two entries. removeOverlay takes
// out the newest one, removeOverlays both.
void AnnotationMapView::addOverlay(const std::shared_ptr<Overlay>& o) {
    if (!o) return;
    auto view = requestOverlayView(o);
    if (view && !view->overlay) view->overlay = o;
    // Stored even without a view, so it keeps its place in the order and can get a view later.
    overlays_.push_back({o, view});
    if (view) overlayViewsAdded({view});
}

// Like repeated addOverlay calls, but overlayViewsAdded runs once with all the new views, and not
// at all when there are none.
void AnnotationMapView::addOverlays(const std::vector<std::shared_ptr<Overlay>>& list) {
    std::vector<std::shared_ptr<OverlayView>> added;
    for (const auto& o : list) {
        if (!o) continue;
        auto view = requestOverlayView(o);
        if (view && !view->overlay) view->overlay = o;
        overlays_.push_back({o, view});
        if (view) added.push_back(view);
    }
    if (!added.empty()) overlayViewsAdded(added);
}

void AnnotationMapView::removeOverlay(const std::shared_ptr<Overlay>& o) {
    // The newest is the likeliest to go (a line replaced at every fix).
    for (auto it = overlays_.rbegin(); it != overlays_.rend(); ++it) {
        if (it->overlay == o) {
            // base() of a reverse iterator points one past its element, so stepping on first gives
            // the element itself. The return must follow, because the erase invalidates the loop's
            // iterator.
            overlays_.erase(std::next(it).base());
            return;
        }
    }
}

void AnnotationMapView::removeOverlays(const std::vector<std::shared_ptr<Overlay>>& list) {
    overlays_.erase(std::remove_if(overlays_.begin(), overlays_.end(),
                                   [&](const OverlayEntry& e) {
                                       return std::find(list.begin(), list.end(), e.overlay) != list.end();
                                   }),
                    overlays_.end());
}

std::vector<std::shared_ptr<Overlay>> AnnotationMapView::overlays() const {
    std::vector<std::shared_ptr<Overlay>> out;
    out.reserve(overlays_.size());
    for (const auto& e : overlays_) out.push_back(e.overlay);
    return out;
}

// Null can mean either that the overlay is not on the map or that it has no view yet.
std::shared_ptr<OverlayView> AnnotationMapView::viewForOverlay(const std::shared_ptr<Overlay>& o) const {
    for (const auto& e : overlays_) {
        if (e.overlay == o) return e.view;
    }
    return nullptr;
}

// Asks again for annotations that still have the fallback pin and for overlays without a view;
// views already supplied stay. The request hooks must not add or remove entries meanwhile, as that
// would invalidate these loops.
void AnnotationMapView::requestMissingViews() {
    for (auto& e : annotations_) {
        if (e.fromDelegate) continue;
        if (auto v = requestAnnotationView(e.annotation)) {
            if (!v->annotation) v->annotation = e.annotation;
            e.view = std::move(v);
            e.fromDelegate = true;
        }
    }
    for (auto& e : overlays_) {
        if (e.view) continue;
        if (auto v = requestOverlayView(e.overlay)) {
            if (!v->overlay) v->overlay = e.overlay;
            e.view = std::move(v);
        }
    }
}

// Takes positions and shapes from the annotations and overlays, and styling from their views.
MapScene AnnotationMapView::scene() const {
    MapScene s;
    s.size = frame_.size;
    s.center = center_;
    s.zoom = zoom_;
    s.showScale = showsScaleBar_;
    for (const auto& e : overlays_) {
        if (!e.view) continue;
        // The view's type decides what is drawn. A view whose overlay is of another kind is
        // skipped, and so is a view of any type not tested here.
        if (auto pv = std::dynamic_pointer_cast<PolylineView>(e.view)) {
            auto line = std::dynamic_pointer_cast<Polyline>(e.overlay);
            if (!line) continue;
            SceneLine l;
            l.points = line->coordinates;
            l.color = pv->strokeColor;
            l.segmentColors = pv->strokeColors;
            l.width = pv->lineWidth;
            l.cap = pv->cap;
            l.join = pv->join;
            l.dash = pv->lineDash;
            s.add(std::move(l));
        } else if (auto gv = std::dynamic_pointer_cast<PolygonView>(e.view)) {
            auto poly = std::dynamic_pointer_cast<Polygon>(e.overlay);
            if (!poly) continue;
            s.add(ScenePolygon{poly->coordinates, gv->fillColor, gv->strokeColor, gv->lineWidth});
        } else if (auto cv = std::dynamic_pointer_cast<CircleView>(e.view)) {
            auto c = std::dynamic_pointer_cast<Circle>(e.overlay);
            if (!c) continue;
            s.add(SceneCircle{c->center, c->radiusMetres, cv->fillColor, cv->strokeColor, cv->lineWidth});
        }
    }
    for (const auto& e : annotations_) {
        if (!e.view || e.view->hidden) continue;
        SceneMarker m;
        m.coordinate = e.annotation->coordinate;
        m.image = e.view->image;
        m.size = e.view->frame.size;
        m.offset = e.view->centerOffset;
        m.labels = e.view->labels;
        // The callout needs both the selection and the view's permission; otherwise the marker has
        // none.
        if (e.view->selected && e.view->canShowCallout) m.callout = e.annotation->title;
        s.markers.push_back(std::move(m));
    }
    // The dot appears only when it is switched on and a position is known.
    if (showsUser_ && userDot_) s.userDot = userDot_;
    return s;
}

// Builds a new scene on each call, so the picture shows the camera, views and selection as they
// are now.
std::shared_ptr<gfx::Image> AnnotationMapView::snapshot(double scale) const { return renderMap(scene(), scale); }

}  // namespace platform::maps
