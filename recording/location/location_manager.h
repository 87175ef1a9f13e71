#pragma once
// The recorder's source of location fixes: one process-wide platform location
// manager set up for a workout in the background, shared by every
// LocationManager. Each started LocationManager hands every new fix to its
// delegate (the map provider that owns it). Main thread only.
#include <memory>
#include <vector>

#include "platform/location/location.h"
#include "platform/runtime/json.h"
#include "platform/ui/alert.h"

namespace platform::location {
class LocationManager;
class LocationManagerDelegate;
}  // namespace platform::location

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void didUpdateUserLocation(const platform::location::Location& /*location*/) {}
};

class LocationManager : public platform::ui::AlertViewDelegate, public std::enable_shared_from_this<LocationManager> {
public:
    LocationManager();
    ~LocationManager() override;
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    std::weak_ptr<LocationManagerDelegate> delegate;

    // Makes the shared platform manager when there is none.
    static void initClm();
    // Makes the shared manager, then asks for permission to locate always, or,
    // when the user refused it, shows the alert that leads to the settings.
    void getLocPermission();
    // The same for an outside object: it gets the shared manager's raw
    // callbacks and answers the alert.
    static void getLocPermission(std::weak_ptr<platform::location::LocationManagerDelegate> rawDelegate,
                                 std::weak_ptr<platform::ui::AlertViewDelegate> alertDelegate);

    // Starts (asking for permission first when the shared manager is new);
    // from then on every fix reaches this object's delegate.
    void startUpdatingLocation();
    // This object gets no more fixes; the shared manager stops once no
    // LocationManager is updating (and only while location services are on).
    void stopUpdatingLocation();
    bool isUpdating() const { return updating_; }

    void alertViewDidDismiss(platform::ui::AlertView& alert, int buttonIndex) override;

    // The shared platform manager (nullptr while there is none).
    static platform::location::LocationManager* sharedPlatformManager();
    // The permission alert while it is shown.
    static std::shared_ptr<platform::ui::AlertView> settingsAlert();
    // URL of the device's location settings.
    static constexpr const char* kLocationSettingsURL = "prefs:root=LOCATION_SERVICES";

    // Shows the settings alert (title/cancel/other keys, main bundle texts).
    static std::shared_ptr<platform::ui::AlertView> showSettingsAlert(
        const char* titleKey, const char* cancelKey, const char* settingKey,
        std::weak_ptr<platform::ui::AlertViewDelegate> alertDelegate);

private:
    friend struct LocationManagerShared;
    void deliver(const platform::location::Location& fix);
    bool updating_ = false;
};
