#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/location/location.h"

namespace platform::location {

class LocationManager;

// Desired accuracies (metres; the two "best" values are the platform's
// negative markers).
inline constexpr double kAccuracyBestForNavigation = -2;
inline constexpr double kAccuracyBest = -1;
inline constexpr double kAccuracyNearestTenMeters = 10;
inline constexpr double kAccuracyHundredMeters = 100;
inline constexpr double kAccuracyKilometer = 1000;
inline constexpr double kAccuracyThreeKilometers = 3000;
// Distance filter: every movement.
inline constexpr double kDistanceFilterNone = -1;
// How far the device must move before significant-change monitoring reports.
inline constexpr double kSignificantChangeMetres = 500;
// Auto-pause: a device that stays within this radius for this long is
// taken as stationary; moving this far from there resumes updates.
inline constexpr double kAutoPauseRadiusMetres = 30;
inline constexpr double kAutoPauseAfterSeconds = 180;
inline constexpr double kAutoResumeMetres = 100;

enum class ActivityType { Other = 1, AutomotiveNavigation = 2, Fitness = 3, OtherNavigation = 4 };

enum class AuthorizationStatus {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    AuthorizedAlways = 3,
    AuthorizedWhenInUse = 4,
};
bool isAuthorized(AuthorizationStatus s);

// Callbacks of a manager, on the main run loop. Every method has a default.
class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    // New fixes, oldest first. The default hands each fix to the older
    // single-fix callback with the fix before it.
    virtual void didUpdateLocations(LocationManager& manager, const std::vector<Location>& locations);
    // Older form: `oldLocation` is the fix delivered before (nullptr for the first).
    virtual void didUpdateToLocation(LocationManager&, const Location& /*newLocation*/,
                                     const Location* /*oldLocation*/) {}
    virtual void didFailWithError(LocationManager&, const LocationError&) {}
    virtual void didChangeAuthorizationStatus(LocationManager&, AuthorizationStatus) {}
    virtual void didPauseLocationUpdates(LocationManager&) {}
    virtual void didResumeLocationUpdates(LocationManager&) {}
};

// One client of the device's location services; several may exist at once,
// each with its own settings and delegate. Main thread only. The device's
// fixes come from LocationServices (track replay or scripted fixes).
class LocationManager {
public:
    LocationManager();
    ~LocationManager();
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    std::weak_ptr<LocationManagerDelegate> delegate;
    double desiredAccuracy = kAccuracyBest;
    double distanceFilter = kDistanceFilterNone;
    ActivityType activityType = ActivityType::Other;
    bool pausesLocationUpdatesAutomatically = true;  // the platform's default
    bool allowsBackgroundLocationUpdates = false;

    static AuthorizationStatus authorizationStatus();
    static bool locationServicesEnabled();
    static bool significantLocationChangeMonitoringAvailable() { return true; }

    // Shows the permission prompt when the status is not determined; the
    // answer arrives later as didChangeAuthorizationStatus.
    void requestAlwaysAuthorization();
    void requestWhenInUseAuthorization();

    // While not authorised or with services off, starting reports a Denied
    // error (on main) and no fixes arrive until that changes.
    void startUpdatingLocation();
    void stopUpdatingLocation();
    void startMonitoringSignificantLocationChanges();
    void stopMonitoringSignificantLocationChanges();

    bool isUpdatingLocation() const { return updating_; }
    bool isMonitoringSignificantChanges() const { return significant_; }
    bool isPausedAutomatically() const { return paused_; }
    // The newest fix delivered to this manager.
    const std::optional<Location>& location() const { return location_; }
    // While delivering: the fix delivered before the current batch.
    const Location* previousLocation() const { return previous_ ? &*previous_ : nullptr; }

    // Test driver: fixes or an error for this manager alone, delivered on main
    // as one batch (settings, the distance filter and authorisation apply).
    void injectLocations(std::vector<Location> locations);
    void injectError(LocationError error);

private:
    friend class LocationServices;
    // Applies the pause state and the filters to one fix; true when it goes
    // to the delegate. May call the resume callback (check `alive` after).
    bool admit(const Location& fix, bool background, bool& pauseAfter);
    void receive(const Location& fix, bool background, std::vector<Location>& scratch);
    void deliverBatch(const std::vector<Location>& batch);
    void reportErrorLater(LocationError error);

    std::uint64_t id_;
    bool updating_ = false;
    bool significant_ = false;
    bool paused_ = false;
    std::optional<Location> location_;
    std::optional<Location> previous_;
    std::optional<Location> lastSignificant_;
    std::optional<Location> lastPassed_;  // the distance filter measures from here
    Location stillAnchor_;
    bool hasAnchor_ = false;
    std::vector<Location> batch_;  // reused: one fix per delivery, no allocation
};

// The device's location services: the authorisation the user gave, the
// location switch, the app's background state, and the fix source that feeds
// every manager. Main thread only, except postFix().
class LocationServices {
public:
    static LocationServices& shared();
    // A fresh device: services on, status not determined, the user answers
    // prompts with "always", foreground, no fix yet. Managers stay registered.
    void reset();

    bool servicesEnabled() const { return enabled_; }
    void setServicesEnabled(bool on);
    AuthorizationStatus authorizationStatus() const { return status_; }
    // The user changes the permission in the settings: every manager's
    // delegate hears of it on main.
    void setAuthorizationStatus(AuthorizationStatus s);
    // What the user answers the next permission prompt.
    void setPromptAnswer(AuthorizationStatus s) { answer_ = s; }
    int promptsShown() const { return prompts_; }

    // Managers without background updates get no fixes while the app is in
    // the background (significant-change monitoring still reports).
    bool appInBackground() const { return background_; }
    void setAppInBackground(bool b) { background_ = b; }

    // A fix of the device's GPS, handed to every interested manager now
    // (main thread). postFix does it from any thread through the main loop.
    void deliver(const Location& fix);
    void postFix(const Location& fix);
    // The GPS cannot fix right now: LocationUnknown to every updating manager.
    void deliverError(const LocationError& error);
    const std::optional<Location>& lastFix() const { return lastFix_; }
    std::uint64_t fixesDelivered() const { return fixCount_; }

    size_t managerCount() const;

private:
    friend class LocationManager;
    LocationServices() = default;
    std::uint64_t add(LocationManager* m);
    void remove(LocationManager* m);
    LocationManager* find(std::uint64_t id) const;
    void compact();
    void requestAuthorization(bool always);
    void notifyAuthorization();

    struct Entry {
        std::uint64_t id;
        LocationManager* manager;
    };
    std::vector<Entry> managers_;
    int depth_ = 0;  // deliveries in progress; removal only nulls entries then
    std::uint64_t nextId_ = 1;
    bool enabled_ = true;
    AuthorizationStatus status_ = AuthorizationStatus::NotDetermined;
    AuthorizationStatus answer_ = AuthorizationStatus::AuthorizedAlways;
    bool promptPending_ = false;
    bool promptForAlways_ = true;
    int prompts_ = 0;
    bool background_ = false;
    std::optional<Location> lastFix_;
    std::uint64_t fixCount_ = 0;
    std::vector<Location> scratch_;
};

}  // namespace platform::location
