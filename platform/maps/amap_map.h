/*
 * Declares a map view with its own polylines, polygons, circles, pins and user location on top of
 * the shared AnnotationMapView. The base class keeps the annotations, overlays and camera, and
 * calls the protected hooks overridden here when it needs a view or when a selection, tap or
 * region change happens. Location updates reach the view through a LocationAdapter, and the last
 * known user position is kept in user_.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/location/location.h"
#include "platform/maps/annotation_map.h"
#include "platform/maps/location_adapter.h"

namespace platform::location {
class LocationManager;
}

// The AMap map kit stand-in. Coordinates on an AMap map are GCJ-02 inside
// China and WGS-84 outside; the map's own user location reports them so.
namespace platform::maps {

// Needed ahead of its definition because the delegate's callbacks take the map by reference.
class AMapView;

class AMapPolyline : public Polyline {
public:
    using Polyline::Polyline;
    // Keep the returned pointer to remove the line later: the base view finds overlays by pointer,
    // so another polyline with equal points does not match.
    static std::shared_ptr<AMapPolyline> polylineWithCoordinates(std::vector<Coordinate> points) {
        return std::make_shared<AMapPolyline>(std::move(points));
    }
};
class AMapPolygon : public Polygon {
public:
    using Polygon::Polygon;
    static std::shared_ptr<AMapPolygon> polygonWithCoordinates(std::vector<Coordinate> points) {
        return std::make_shared<AMapPolygon>(std::move(points));
    }
};
class AMapCircle : public Circle {};
class AMapPointAnnotation : public PointAnnotation {};

class AMapPinAnnotationView : public PinAnnotationView {
public:
    using PinAnnotationView::PinAnnotationView;
};

// The kit numbers joins and caps.
enum class AMapLineJoin { Bevel = 0, Miter = 1, Round = 2 };
// Round is 3 here but 2 among the joins, so a raw number must not be carried from one enum to the
// other.
enum class AMapLineCap { Butt = 0, Square = 1, Arrow = 2, Round = 3 };

class AMapPolylineView : public PolylineView {
public:
    explicit AMapPolylineView(std::shared_ptr<Overlay> o);
    AMapLineJoin lineJoinType() const { return joinType_; }
    // scene() draws with the inherited join field, not with joinType_, so a change to joinType_
    // alone would not reach the picture.
    void setLineJoinType(AMapLineJoin j);
    AMapLineCap lineCapType() const { return capType_; }
    // The same holds here: scene() reads the inherited cap field, not capType_.
    void setLineCapType(AMapLineCap c);

private:
    AMapLineJoin joinType_ = AMapLineJoin::Bevel;
    AMapLineCap capType_ = AMapLineCap::Butt;
};
class AMapPolygonView : public PolygonView {
public:
    // The overlay set here stays, because addOverlay fills in a view's overlay only when it is
    // empty.
    explicit AMapPolygonView(std::shared_ptr<Overlay> o) { overlay = std::move(o); }
};
class AMapCircleView : public CircleView {
public:
    explicit AMapCircleView(std::shared_ptr<Overlay> o) { overlay = std::move(o); }
};

struct AMapUserLocation {
    location::Location location;  // in the map's coordinates
    // Empty when no heading is known; 0 could not say that, since it is a valid heading.
    std::optional<double> heading;
    bool updating = false;
};

// Each callback has a default body, so a delegate overrides just those it needs.
class AMapViewDelegate {
public:
    virtual ~AMapViewDelegate() = default;
    virtual std::shared_ptr<AnnotationView> viewForAnnotation(AMapView&, const std::shared_ptr<Annotation>&) {
        return nullptr;
    }
    virtual std::shared_ptr<OverlayView> viewForOverlay(AMapView&, const std::shared_ptr<Overlay>&) { return nullptr; }
    // updatingLocation: the position changed (false: only the heading did).
    virtual void didUpdateUserLocation(AMapView&, const AMapUserLocation&, bool /*updatingLocation*/) {}
    virtual void didFailToLocateUserWithError(AMapView&, const location::LocationError&) {}
    virtual void didSelectAnnotationView(AMapView&, AnnotationView&) {}
    virtual void didDeselectAnnotationView(AMapView&, AnnotationView&) {}
    virtual void didSingleTappedAtCoordinate(AMapView&, const Coordinate&) {}
    virtual void regionDidChangeAnimated(AMapView&, bool /*animated*/) {}
};

// Tracking modes.
inline constexpr int kAMapTrackingNone = 0;
inline constexpr int kAMapTrackingFollow = 1;
inline constexpr int kAMapTrackingFollowWithHeading = 2;

class AMapView : public AnnotationMapView {
public:
    explicit AMapView(const Rect& frame);
    // Defined out of line because manager_ is a unique_ptr to a type this header only
    // forward-declares, and destroying it needs the complete type.
    ~AMapView() override;

    // The map does not keep its delegate alive, so lock the result and check it before use.
    std::weak_ptr<AMapViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<AMapViewDelegate> d);

    bool showsLabels = true;
    bool showTraffic = false;
    bool showsBuildings = true;
    bool zoomEnabled = true;
    bool scrollEnabled = true;
    bool rotateEnabled = true;
    bool rotateCameraEnabled = true;
    bool touchPOIEnabled = true;
    bool skyModelEnable = true;
    bool showsCompass = true;
    bool openGLESDisabled = false;
    bool showsScale() const { return showsScaleBar_; }
    // Sets the base class's flag, which scene() copies, so the change shows in the next scene
    // built.
    void setShowsScale(bool on) { showsScaleBar_ = on; }
    // Passed to the map's own location updates.
    bool pausesLocationUpdatesAutomatically = true;
    bool allowsBackgroundLocationUpdates = false;

    // Switching the user position on starts the map's own location updates
    // (asking for permission when none was given yet); off stops them.
    void setShowsUserLocation(bool on) override;
    const std::optional<AMapUserLocation>& userLocation() const { return user_; }
    // The device's compass turned: a heading-only update.
    void simulateHeading(double degrees);

protected:
    // Null makes addAnnotation use a plain pin, and requestMissingViews asks again later.
    std::shared_ptr<AnnotationView> requestAnnotationView(const std::shared_ptr<Annotation>& a) override;
    // Null leaves the overlay stored but not drawn until requestMissingViews obtains a view.
    std::shared_ptr<OverlayView> requestOverlayView(const std::shared_ptr<Overlay>& o) override;
    // The view's selected flag is already true here, and the earlier selection has been cleared.
    void annotationSelected(AnnotationView& v) override;
    void annotationDeselected(AnnotationView& v) override;
    void mapTapped(const Coordinate& c) override;
    // Runs after the new camera is stored. Calling a camera setter from here without a condition
    // would recurse, since the setters call this hook.
    void regionChanged(bool animated) override;
    // Asked by userPan only; setCenterCoordinate and setRegion move the map regardless.
    bool scrollAllowed() const override { return scrollEnabled; }
    bool zoomAllowed() const override { return zoomEnabled; }

private:
    // Lets the adapter reach the private onFix and onError.
    friend class LocationAdapter<AMapView>;
    void onFix(const location::Location& wgs);
    void onError(const location::LocationError& e);
    void refreshDot();
    std::weak_ptr<AMapViewDelegate> delegate_;
    std::shared_ptr<LocationAdapter<AMapView>> adapter_;
    std::unique_ptr<location::LocationManager> manager_;
    std::optional<AMapUserLocation> user_;
};

}  // namespace platform::maps
