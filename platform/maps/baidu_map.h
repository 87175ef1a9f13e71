#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/location/location.h"
#include "platform/maps/annotation_map.h"
#include "platform/runtime/json.h"

namespace platform::location {
class LocationManager;
}

// The Baidu map kit stand-in. Coordinates on a Baidu map are BD-09 inside
// China and WGS-84 outside.
namespace platform::maps {

class BaiduMapView;

// Kit value types: a Baidu polyline or polygon is one of the shared shapes.
class BaiduPolyline : public Polyline {
public:
    using Polyline::Polyline;
};
class BaiduPolygon : public Polygon {
public:
    using Polygon::Polygon;
};
class BaiduCircle : public Circle {};
class BaiduPointAnnotation : public PointAnnotation {};

class BaiduPinAnnotationView : public PinAnnotationView {
public:
    using PinAnnotationView::PinAnnotationView;
};
class BaiduPolylineView : public PolylineView {
public:
    explicit BaiduPolylineView(std::shared_ptr<Overlay> o) { overlay = std::move(o); }
    bool isFocus = false;
};
class BaiduPolygonView : public PolygonView {
public:
    explicit BaiduPolygonView(std::shared_ptr<Overlay> o) { overlay = std::move(o); }
};
class BaiduCircleView : public CircleView {
public:
    explicit BaiduCircleView(std::shared_ptr<Overlay> o) { overlay = std::move(o); }
};

// The kit's user position: a fix in Baidu coordinates and a compass heading.
struct BaiduUserLocation {
    location::Location location;
    std::optional<double> heading;
    bool updating = false;
    std::string title;
};

class BaiduMapViewDelegate {
public:
    virtual ~BaiduMapViewDelegate() = default;
    virtual std::shared_ptr<AnnotationView> viewForAnnotation(BaiduMapView&, const std::shared_ptr<Annotation>&) {
        return nullptr;
    }
    virtual std::shared_ptr<OverlayView> viewForOverlay(BaiduMapView&, const std::shared_ptr<Overlay>&) {
        return nullptr;
    }
    virtual void didAddOverlayViews(BaiduMapView&, const std::vector<std::shared_ptr<OverlayView>>&) {}
    virtual void didSelectAnnotationView(BaiduMapView&, AnnotationView&) {}
    virtual void didDeselectAnnotationView(BaiduMapView&, AnnotationView&) {}
    // A tap on the map away from every annotation.
    virtual void onClickedMapBlank(BaiduMapView&, const Coordinate&) {}
    virtual void regionDidChangeAnimated(BaiduMapView&, bool /*animated*/) {}
};

class BaiduMapView : public AnnotationMapView {
public:
    explicit BaiduMapView(const Rect& frame);

    std::weak_ptr<BaiduMapViewDelegate> delegate() const { return delegate_; }
    // Setting a delegate asks it for the views it has not given yet.
    void setDelegate(std::weak_ptr<BaiduMapViewDelegate> d);

    bool buildingsEnabled = true;
    bool trafficEnabled = false;
    bool baiduHeatMapEnabled = false;
    bool zoomEnabled = true;
    bool zoomEnabledWithTap = true;
    bool scrollEnabled = true;
    bool overlookEnabled = true;
    bool rotateEnabled = true;
    bool showMapScaleBar() const { return showsScaleBar_; }
    void setShowMapScaleBar(bool on) { showsScaleBar_ = on; }

    // The dot shows what the kit's location service last reported.
    void updateLocationData(const BaiduUserLocation& user);
    const std::optional<BaiduUserLocation>& userLocation() const { return user_; }
    int locationDataUpdates() const { return locationUpdates_; }

    // The screen holding the map appears or goes.
    void viewWillAppear() {
        visible_ = true;
        ++appearances_;
    }
    void viewWillDisappear() { visible_ = false; }
    bool isVisible() const { return visible_; }
    int appearances() const { return appearances_; }

    // The app leaves and re-enters the foreground: the kit stops and
    // resumes drawing of every map.
    static void willBackground();
    static void didForeground();
    static bool isInBackground();

protected:
    std::shared_ptr<AnnotationView> requestAnnotationView(const std::shared_ptr<Annotation>& a) override;
    std::shared_ptr<OverlayView> requestOverlayView(const std::shared_ptr<Overlay>& o) override;
    void overlayViewsAdded(const std::vector<std::shared_ptr<OverlayView>>& views) override;
    void annotationSelected(AnnotationView& v) override;
    void annotationDeselected(AnnotationView& v) override;
    void mapTapped(const Coordinate& c) override;
    void regionChanged(bool animated) override;
    bool scrollAllowed() const override { return scrollEnabled; }
    bool zoomAllowed() const override { return zoomEnabled; }

private:
    std::weak_ptr<BaiduMapViewDelegate> delegate_;
    std::optional<BaiduUserLocation> user_;
    int locationUpdates_ = 0;
    bool visible_ = false;
    int appearances_ = 0;
};

class BaiduLocationServiceDelegate {
public:
    virtual ~BaiduLocationServiceDelegate() = default;
    virtual void didUpdateBMKUserLocation(const BaiduUserLocation&) {}
    virtual void didUpdateUserHeading(const BaiduUserLocation&) {}
    virtual void didStopLocatingUser() {}
    virtual void didFailToLocateUserWithError(const location::LocationError&) {}
};

// The kit's own location service: device fixes in Baidu coordinates, plus the
// compass heading, on main.
class BaiduLocationService {
public:
    BaiduLocationService();
    ~BaiduLocationService();
    std::weak_ptr<BaiduLocationServiceDelegate> delegate;
    void startUserLocationService();
    void stopUserLocationService();
    bool isRunning() const { return running_; }
    // The device's compass turned (degrees from north).
    void simulateHeading(double degrees);
    const BaiduUserLocation& userLocation() const { return user_; }

private:
    class Adapter;
    std::shared_ptr<Adapter> adapter_;
    std::unique_ptr<location::LocationManager> manager_;
    BaiduUserLocation user_;
    bool running_ = false;
};

// The kit's coordinate conversion: into BD-09 from a source datum. The
// answer is the kit's encoded dictionary {"x": ..., "y": ...} (Base64 of the
// longitude and latitude texts), which decodeBaiduCoordinate turns back.
enum class BaiduCoordType { Gps = 0, Common = 1 };  // Gps: WGS-84; Common: GCJ-02
struct BaiduEncodedCoordinate {
    std::string x, y;
    // The dictionary as JSON, as it travels.
    Json toJson() const;
};
BaiduEncodedCoordinate baiduConvertFrom(const Coordinate& c, BaiduCoordType from);
std::optional<Coordinate> decodeBaiduCoordinate(const BaiduEncodedCoordinate& encoded);
// The dictionary as JSON: none unless it holds the two texts.
std::optional<Coordinate> decodeBaiduCoordinate(const Json& encoded);

}  // namespace platform::maps
