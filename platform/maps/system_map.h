#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/location/location.h"
#include "platform/maps/annotation_map.h"
#include "platform/maps/location_adapter.h"

namespace platform::location {
class LocationManager;
}

// The platform's own map kit (not a vendor's): a map view with the user's
// position from the device's location services, regions, point annotations,
// a map type and the zoom and scroll switches. Coordinates are WGS-84.
namespace platform::maps {

class SystemMapView;

enum class SystemMapType { Standard = 0, Satellite = 1, Hybrid = 2 };

// What the map says when it cannot find the user.
struct SystemMapError {
    int code = 0;  // the location error's code (1 = denied)
    std::string description;
    std::string recoverySuggestion;
};

class SystemMapViewDelegate {
public:
    virtual ~SystemMapViewDelegate() = default;
    virtual std::shared_ptr<AnnotationView> viewForAnnotation(SystemMapView&, const std::shared_ptr<Annotation>&) {
        return nullptr;
    }
    virtual std::shared_ptr<OverlayView> viewForOverlay(SystemMapView&, const std::shared_ptr<Overlay>&) {
        return nullptr;
    }
    virtual void didUpdateUserLocation(SystemMapView&, const location::Location&) {}
    virtual void didFailToLocateUserWithError(SystemMapView&, const SystemMapError&) {}
    virtual void didSelectAnnotationView(SystemMapView&, AnnotationView&) {}
    virtual void didDeselectAnnotationView(SystemMapView&, AnnotationView&) {}
    virtual void regionDidChangeAnimated(SystemMapView&, bool /*animated*/) {}
};

class SystemMapView : public AnnotationMapView {
public:
    explicit SystemMapView(const Rect& frame);
    ~SystemMapView() override;

    std::weak_ptr<SystemMapViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<SystemMapViewDelegate> d);

    SystemMapType mapType = SystemMapType::Standard;
    bool zoomEnabled = true;
    bool scrollEnabled = true;

    // On: the map follows the device's location services (asking for
    // permission when none was given) and shows the user's dot.
    void setShowsUserLocation(bool on) override;
    const std::optional<location::Location>& userLocation() const { return user_; }
    bool isUserLocationVisible() const;

protected:
    std::shared_ptr<AnnotationView> requestAnnotationView(const std::shared_ptr<Annotation>& a) override;
    std::shared_ptr<OverlayView> requestOverlayView(const std::shared_ptr<Overlay>& o) override;
    void annotationSelected(AnnotationView& v) override;
    void annotationDeselected(AnnotationView& v) override;
    void regionChanged(bool animated) override;
    bool scrollAllowed() const override { return scrollEnabled; }
    bool zoomAllowed() const override { return zoomEnabled; }

private:
    friend class LocationAdapter<SystemMapView>;
    void onFix(const location::Location& fix);
    void onError(const location::LocationError& e);
    std::weak_ptr<SystemMapViewDelegate> delegate_;
    std::shared_ptr<LocationAdapter<SystemMapView>> adapter_;
    std::unique_ptr<location::LocationManager> manager_;
    std::optional<location::Location> user_;
};

}  // namespace platform::maps
