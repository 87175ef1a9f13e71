#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"
#include "platform/maps/map_scene.h"
#include "platform/maps/map_types.h"

// The part the Baidu and AMap kits share: annotations shown through views the
// delegate makes, overlays drawn through overlay views the delegate makes,
// a camera given as centre and zoom level or as a region, and the user dot.
namespace platform::maps {

class Annotation {
public:
    virtual ~Annotation() = default;
    Coordinate coordinate;
    std::string title;
    std::string subtitle;
};

// A plain point annotation (the kits' point annotation class).
class PointAnnotation : public Annotation {};

class Overlay {
public:
    virtual ~Overlay() = default;
    virtual CoordinateBounds boundingBox() const = 0;
};

class Polyline : public Overlay {
public:
    Polyline() = default;
    explicit Polyline(std::vector<Coordinate> points) : coordinates(std::move(points)) {}
    void setPolylineWithCoordinates(std::vector<Coordinate> points) { coordinates = std::move(points); }
    size_t pointCount() const { return coordinates.size(); }
    CoordinateBounds boundingBox() const override { return CoordinateBounds::of(coordinates); }
    std::vector<Coordinate> coordinates;
};

class Polygon : public Overlay {
public:
    Polygon() = default;
    explicit Polygon(std::vector<Coordinate> points) : coordinates(std::move(points)) {}
    CoordinateBounds boundingBox() const override { return CoordinateBounds::of(coordinates); }
    std::vector<Coordinate> coordinates;
};

class Circle : public Overlay {
public:
    Coordinate center;
    double radiusMetres = 0;
    CoordinateBounds boundingBox() const override;
};

// How an annotation looks: an image (or the default pin) centred on the
// coordinate, moved by centerOffset; labels are the text drawn over it.
class AnnotationView {
public:
    virtual ~AnnotationView() = default;
    AnnotationView() = default;
    AnnotationView(std::shared_ptr<Annotation> a, std::string reuseId)
        : annotation(std::move(a)), reuseIdentifier(std::move(reuseId)) {}
    std::shared_ptr<Annotation> annotation;
    std::string reuseIdentifier;
    std::shared_ptr<gfx::Image> image;  // nullptr: the pin
    Rect frame;                         // size 0: the image's size
    Point centerOffset;
    int pinColor = 0;
    bool animatesDrop = false;
    bool draggable = false;
    bool hidden = false;
    bool canShowCallout = true;  // a selected view shows its annotation's title
    bool selected = false;
    std::vector<SceneLabel> labels;
};

// A pin view: the default look, or an image set on it.
class PinAnnotationView : public AnnotationView {
public:
    using AnnotationView::AnnotationView;
};

class OverlayView {
public:
    virtual ~OverlayView() = default;
    std::shared_ptr<Overlay> overlay;
    Color strokeColor = Color::clear();
    Color fillColor = Color::clear();
    double lineWidth = 0;
    std::vector<double> lineDash;
};

class PolylineView : public OverlayView {
public:
    // One colour per segment; empty: the stroke colour throughout.
    std::vector<Color> strokeColors;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
};

class PolygonView : public OverlayView {};
class CircleView : public OverlayView {};

class AnnotationMapView {
public:
    AnnotationMapView(const Rect& frame, double minZoom, double maxZoom);
    virtual ~AnnotationMapView() = default;
    AnnotationMapView(const AnnotationMapView&) = delete;
    AnnotationMapView& operator=(const AnnotationMapView&) = delete;

    Rect frame() const { return frame_; }
    void setFrame(const Rect& f) { frame_ = f; }

    double zoomLevel() const { return zoom_; }
    void setZoomLevel(double z);
    double minZoomLevel() const { return minZoom_; }
    double maxZoomLevel() const { return maxZoom_; }
    Coordinate centerCoordinate() const { return center_; }
    void setCenterCoordinate(const Coordinate& c, bool animated = false);
    // The region shown now (the view's aspect, not the one asked for).
    CoordinateRegion region() const;
    // Centre on the region and zoom so that all of it shows.
    void setRegion(const CoordinateRegion& r, bool animated = false);
    // What setRegion was last given (tests compare it with what callers asked).
    const std::optional<CoordinateRegion>& lastSetRegion() const { return lastRegion_; }
    int cameraMoves() const { return cameraMoves_; }
    bool lastMoveAnimated() const { return lastAnimated_; }

    void addAnnotation(const std::shared_ptr<Annotation>& a);
    void addAnnotations(const std::vector<std::shared_ptr<Annotation>>& list);
    void removeAnnotation(const std::shared_ptr<Annotation>& a);
    void removeAnnotations(const std::vector<std::shared_ptr<Annotation>>& list);
    std::vector<std::shared_ptr<Annotation>> annotations() const;
    std::shared_ptr<AnnotationView> viewForAnnotation(const std::shared_ptr<Annotation>& a) const;

    void addOverlay(const std::shared_ptr<Overlay>& o);
    void addOverlays(const std::vector<std::shared_ptr<Overlay>>& list);
    void removeOverlay(const std::shared_ptr<Overlay>& o);
    void removeOverlays(const std::vector<std::shared_ptr<Overlay>>& list);
    // In drawing order (first added, lowest).
    std::vector<std::shared_ptr<Overlay>> overlays() const;
    size_t overlayCount() const { return overlays_.size(); }
    std::shared_ptr<OverlayView> viewForOverlay(const std::shared_ptr<Overlay>& o) const;

    bool showsUserLocation() const { return showsUser_; }
    virtual void setShowsUserLocation(bool on) { showsUser_ = on; }
    int userTrackingMode() const { return tracking_; }
    void setUserTrackingMode(int mode) { tracking_ = mode; }

    // What a user does on the map (a map host view sends these; tests may).
    // A tap selects the top-most annotation under the point (the previous
    // one is deselected) or, on open map, tells the kit's delegate where.
    void userTap(Point p);
    // A drag: the map follows the finger.
    void userPan(Point translation);
    // A pinch by a scale factor about a point of the view.
    void userZoom(double scale, Point focus);
    std::shared_ptr<Annotation> annotationAtPoint(Point p) const;
    void selectAnnotation(const std::shared_ptr<Annotation>& a, bool animated = false);
    void deselectAnnotation(const std::shared_ptr<Annotation>& a, bool animated = false);
    std::vector<std::shared_ptr<Annotation>> selectedAnnotations() const;

    // What the view shows, in drawing order; and its picture.
    MapScene scene() const;
    std::shared_ptr<gfx::Image> snapshot(double scale = 2) const;

protected:
    // The delegate's views; nullptr for an annotation gives the default pin,
    // for an overlay nothing is drawn.
    virtual std::shared_ptr<AnnotationView> requestAnnotationView(const std::shared_ptr<Annotation>& a) = 0;
    virtual std::shared_ptr<OverlayView> requestOverlayView(const std::shared_ptr<Overlay>& o) = 0;
    virtual void overlayViewsAdded(const std::vector<std::shared_ptr<OverlayView>>&) {}
    // What the kits tell their delegates.
    virtual void annotationSelected(AnnotationView&) {}
    virtual void annotationDeselected(AnnotationView&) {}
    virtual void mapTapped(const Coordinate&) {}
    virtual void regionChanged(bool /*animated*/) {}
    // The kit's switches for the user's drags and pinches.
    virtual bool scrollAllowed() const { return true; }
    virtual bool zoomAllowed() const { return true; }
    // Asks the delegate again for every view it has not given (a delegate set late).
    void requestMissingViews();
    // The user dot, in the kit's datum.
    void setUserDot(std::optional<SceneUserDot> dot) { userDot_ = std::move(dot); }
    const std::optional<SceneUserDot>& userDot() const { return userDot_; }
    bool showsScaleBar_ = true;

private:
    struct AnnotationEntry {
        std::shared_ptr<Annotation> annotation;
        std::shared_ptr<AnnotationView> view;
        bool fromDelegate = false;
    };
    struct OverlayEntry {
        std::shared_ptr<Overlay> overlay;
        std::shared_ptr<OverlayView> view;
    };
    Rect frame_;
    double minZoom_, maxZoom_;
    double zoom_;
    Coordinate center_{39.915, 116.404};
    std::optional<CoordinateRegion> lastRegion_;
    int cameraMoves_ = 0;
    bool lastAnimated_ = false;
    std::vector<AnnotationEntry> annotations_;
    std::vector<OverlayEntry> overlays_;
    bool showsUser_ = false;
    int tracking_ = 0;
    std::optional<SceneUserDot> userDot_;
};

}  // namespace platform::maps
