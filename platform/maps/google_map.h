#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"
#include "platform/location/location.h"
#include "platform/maps/map_scene.h"
#include "platform/maps/map_types.h"

namespace platform::location {
class LocationManager;
}

// The Google map kit stand-in: the map owns the shapes put on it; each shape
// knows its map. Coordinates are WGS-84 everywhere.
namespace platform::maps {

class GoogleMapView;

struct GoogleCameraPosition {
    Coordinate target;
    double zoom = 0;
    double bearing = 0;
    double viewingAngle = 0;
    static GoogleCameraPosition cameraWithLatitude(double lat, double lon, double zoom) {
        return {{lat, lon}, zoom, 0, 0};
    }
    bool operator==(const GoogleCameraPosition&) const = default;
};

struct GoogleCoordinateBounds {
    Coordinate southWest, northEast;
    // Any two corners.
    GoogleCoordinateBounds(const Coordinate& a, const Coordinate& b);
    GoogleCoordinateBounds including(const Coordinate& c) const;
};

// A camera change: a new target, a whole camera, or bounds to fit.
struct GoogleCameraUpdate {
    enum class Kind { Target, Camera, FitBounds, Zoom } kind = Kind::Target;
    Coordinate target;
    GoogleCameraPosition camera;
    std::optional<GoogleCoordinateBounds> bounds;
    EdgeInsets insets;
    double zoom = 0;
    static GoogleCameraUpdate setTarget(const Coordinate& c);
    static GoogleCameraUpdate setCamera(const GoogleCameraPosition& p);
    static GoogleCameraUpdate fitBounds(const GoogleCoordinateBounds& b, const EdgeInsets& insets = {});
    static GoogleCameraUpdate zoomTo(double zoom);
};

struct GoogleUiSettings {
    bool scrollGestures = true, zoomGestures = true, tiltGestures = true, rotateGestures = true;
    bool myLocationButton = false, compassButton = false;
    void setAllGesturesEnabled(bool on) { scrollGestures = zoomGestures = tiltGestures = rotateGestures = on; }
    bool allGesturesEnabled() const { return scrollGestures && zoomGestures && tiltGestures && rotateGestures; }
};

class GoogleOverlay : public std::enable_shared_from_this<GoogleOverlay> {
public:
    virtual ~GoogleOverlay() = default;
    std::string title;
    int zIndex = 0;
    bool tappable = false;
    // Puts the shape on a map (taking it off any other) or, with nullptr, off.
    void setMap(const std::shared_ptr<GoogleMapView>& map);
    std::shared_ptr<GoogleMapView> map() const { return map_.lock(); }

private:
    std::weak_ptr<GoogleMapView> map_;
};

class GoogleMarker : public GoogleOverlay {
public:
    static std::shared_ptr<GoogleMarker> markerWithPosition(const Coordinate& c);
    Coordinate position;
    std::string snippet;
    std::shared_ptr<gfx::Image> icon;  // nullptr: the default marker
    Point groundAnchor{0.5, 1.0};
    bool flat = false;
    double rotation = 0;
};

class GooglePath {
public:
    void addCoordinate(const Coordinate& c) { coords_.push_back(c); }
    void removeLastCoordinate() {
        if (!coords_.empty()) coords_.pop_back();
    }
    size_t count() const { return coords_.size(); }
    const Coordinate& coordinateAtIndex(size_t i) const { return coords_[i]; }
    const std::vector<Coordinate>& coordinates() const { return coords_; }

private:
    std::vector<Coordinate> coords_;
};

// A stroke: solid, or a gradient along a span.
struct GoogleStrokeStyle {
    Color from, to;
    static GoogleStrokeStyle solidColor(Color c) { return {c, c}; }
    static GoogleStrokeStyle gradientFromColor(Color a, Color b) { return {a, b}; }
};

// Style of `segments` consecutive segments of a polyline.
struct GoogleStyleSpan {
    GoogleStrokeStyle style;
    double segments = 1;
    static GoogleStyleSpan spanWithStyle(GoogleStrokeStyle s, double segments = 1) { return {s, segments}; }
    static GoogleStyleSpan spanWithColor(Color c, double segments = 1) {
        return {GoogleStrokeStyle::solidColor(c), segments};
    }
};

class GooglePolyline : public GoogleOverlay {
public:
    static std::shared_ptr<GooglePolyline> polylineWithPath(const GooglePath& p);
    GooglePath path;
    Color strokeColor = Color::rgb(0, 0, 1);
    double strokeWidth = 1;
    bool geodesic = false;
    std::vector<GoogleStyleSpan> spans;
};

class GooglePolygon : public GoogleOverlay {
public:
    static std::shared_ptr<GooglePolygon> polygonWithPath(const GooglePath& p);
    GooglePath path;
    Color fillColor = Color::rgb(0, 0, 1, 0.3);
    Color strokeColor = Color::black();
    double strokeWidth = 1;
};

class GoogleMapViewDelegate {
public:
    virtual ~GoogleMapViewDelegate() = default;
    virtual void didTapAtCoordinate(GoogleMapView&, const Coordinate&) {}
    // True when the app handled it; otherwise the marker is selected (its
    // info window shows) and the camera centres on it.
    virtual bool didTapMarker(GoogleMapView&, GoogleMarker&) { return false; }
    virtual void didChangeCameraPosition(GoogleMapView&, const GoogleCameraPosition&) {}
    virtual void idleAtCameraPosition(GoogleMapView&, const GoogleCameraPosition&) {}
};

class GoogleMapView : public std::enable_shared_from_this<GoogleMapView> {
public:
    static std::shared_ptr<GoogleMapView> mapWithFrame(const Rect& frame, const GoogleCameraPosition& camera);
    ~GoogleMapView();
    GoogleMapView(const GoogleMapView&) = delete;
    GoogleMapView& operator=(const GoogleMapView&) = delete;

    Rect frame() const { return frame_; }
    void setFrame(const Rect& f) { frame_ = f; }
    const GoogleCameraPosition& camera() const { return camera_; }
    void setCamera(const GoogleCameraPosition& c);
    void moveCamera(const GoogleCameraUpdate& update);
    void animateWithCameraUpdate(const GoogleCameraUpdate& update);
    // The camera that shows the bounds inside the frame less the insets.
    GoogleCameraPosition cameraForBounds(const GoogleCoordinateBounds& b, const EdgeInsets& insets) const;
    int cameraMoves() const { return cameraMoves_; }
    bool lastMoveAnimated() const { return lastAnimated_; }
    double minZoom() const { return 2; }
    double maxZoom() const { return 21; }

    GoogleUiSettings& settings() { return settings_; }
    bool trafficEnabled = false;

    // The my-location layer: device fixes (WGS-84) drawn as the blue dot.
    bool myLocationEnabled() const { return myLocationEnabled_; }
    void setMyLocationEnabled(bool on);
    const std::optional<location::Location>& myLocation() const { return myLocation_; }

    // Shapes on the map, in the order they were put there.
    const std::vector<std::shared_ptr<GoogleOverlay>>& overlays() const { return overlays_; }
    template <class T>
    std::vector<std::shared_ptr<T>> overlaysOf() const {
        std::vector<std::shared_ptr<T>> out;
        for (const auto& o : overlays_) {
            if (auto t = std::dynamic_pointer_cast<T>(o)) out.push_back(t);
        }
        return out;
    }
    void clear();

    std::weak_ptr<GoogleMapViewDelegate> delegate;
    std::shared_ptr<GoogleMarker> selectedMarker;
    // What a user does on the map (see AnnotationMapView).
    void userTap(Point p);
    void userPan(Point translation);
    void userZoom(double scale, Point focus);
    // The top-most tappable marker under a point of the view.
    std::shared_ptr<GoogleMarker> markerAtPoint(Point p) const;

    // Drawing order: shapes by z-index (ties in the order added), markers above all shapes.
    MapScene scene() const;
    std::shared_ptr<gfx::Image> snapshot(double scale = 2) const;

private:
    friend class GoogleOverlay;
    class Adapter;
    GoogleMapView(const Rect& frame, const GoogleCameraPosition& camera);
    void attach(const std::shared_ptr<GoogleOverlay>& o);
    void detach(const GoogleOverlay* o);

    Rect frame_;
    GoogleCameraPosition camera_;
    int cameraMoves_ = 0;
    bool lastAnimated_ = false;
    GoogleUiSettings settings_;
    bool myLocationEnabled_ = false;
    std::optional<location::Location> myLocation_;
    std::shared_ptr<Adapter> adapter_;
    std::unique_ptr<location::LocationManager> manager_;
    std::vector<std::shared_ptr<GoogleOverlay>> overlays_;
};

}  // namespace platform::maps
