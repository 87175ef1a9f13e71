#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/location/geocoder.h"
#include "platform/maps/system_map.h"
#include "shell/base/zv_base_view_controller.h"

namespace platform::ui {
class Button;
class Label;
}  // namespace platform::ui
namespace platform::maps {
class MapHostView;
}

// Receives the place the user chose to send.
class LocationViewDelegate {
public:
    virtual ~LocationViewDelegate() = default;
    virtual void sendLocationLatitude(double latitude, double longitude, const std::string& address) = 0;
};

// The chat's map screen. Send mode (the default) finds the user, names the
// place and hands it to its delegate on send; show mode (a coordinate given,
// or the "latitude" and "longitude" properties set) only shows a pin.
//
// One reverse geocoding request is in flight at a time: a position that
// arrives meanwhile waits (only the newest), and each name found is kept
// with the coordinate it was asked for, so the pin, the name and what is
// sent always belong together.
class LocationViewController : public ZVBaseViewController, public platform::maps::SystemMapViewDelegate {
public:
    static constexpr const char* kClassName = "LocationViewController";
    static constexpr double kSpan = 0.01;  // degrees, both ways
    static constexpr double kNavigationHeight = 64;

    LocationViewController();
    ~LocationViewController() override;
    static std::shared_ptr<LocationViewController> initWithLocation(const platform::location::Coordinate& coordinate);
    static std::shared_ptr<LocationViewController> defaultLocation();
    static void registerScreen();

    std::weak_ptr<LocationViewDelegate> delegate;
    std::optional<std::string> addressString;
    bool isSendLocation() const { return isSendLocation_; }
    const platform::location::Coordinate& currentLocationCoordinate() const { return current_; }

    std::shared_ptr<platform::ui::View> viewNavigation;
    std::shared_ptr<platform::ui::Label> labelTitle;
    std::shared_ptr<platform::ui::Button> btnBack, btnSend;
    const std::shared_ptr<platform::maps::SystemMapView>& mapView() const { return mapView_; }
    const std::shared_ptr<platform::maps::PointAnnotation>& annotation() const { return annotation_; }
    // True while a reverse geocoding request is out.
    bool isGeocoding() const { return geocoding_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void msLangInit() override;

    void onBtnBack();
    void onBtnSend();

    void didUpdateUserLocation(platform::maps::SystemMapView&, const platform::location::Location& location) override;
    void didFailToLocateUserWithError(platform::maps::SystemMapView&,
                                      const platform::maps::SystemMapError& error) override;

private:
    void startLocation();
    void geocode(const platform::location::Location& location);
    void removeToLocation(const platform::location::Coordinate& coordinate);
    void createAnnotationWithCoords(const platform::location::Coordinate& coordinate);

    bool isSendLocation_ = true;
    platform::location::Coordinate current_;
    std::shared_ptr<platform::maps::SystemMapView> mapView_;
    std::shared_ptr<platform::maps::MapHostView> mapHost_;
    std::shared_ptr<platform::maps::PointAnnotation> annotation_;
    std::unique_ptr<platform::location::Geocoder> geocoder_;
    bool geocoding_ = false;
    std::optional<platform::location::Location> waiting_;
};
