/*
 * Shares one platform location manager among the LocationManager objects. Starting one adds it to
 * a client list; each fix is handed to the clients in start order, then the whole batch goes to
 * the raw delegate, and stopping the last client stops the platform updates. The platform manager
 * is made on first need and released with the last instance. Permission uses the same shared
 * state: a system request, or an alert that leads to the settings after a refusal.
 */
#include "recording/location/location_manager.h"

#include <algorithm>

#include "platform/location/location_manager.h"
#include "platform/runtime/application.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/device.h"
#include "platform/runtime/main_thread.h"

namespace pl = platform::location;

// Process-wide state behind every LocationManager.
struct LocationManagerShared : pl::LocationManagerDelegate {
    std::unique_ptr<pl::LocationManager> manager;
    std::shared_ptr<platform::ui::AlertView> alert;
    std::weak_ptr<pl::LocationManagerDelegate> rawDelegate;
    // Started instances, in start order. Entries are nulled while a delivery
    // runs and compacted afterwards, so a delegate may stop during its fix.
    std::vector<LocationManager*> clients;
    int depth = 0;
    int instances = 0;

    static LocationManagerShared& get();
    static std::shared_ptr<LocationManagerShared> holder();

    void add(LocationManager* m) {
        // A second start of the same object must not enter it twice, or it would get each fix
        // twice.
        if (std::find(clients.begin(), clients.end(), m) == clients.end()) clients.push_back(m);
    }
    void remove(LocationManager* m) {
        auto it = std::find(clients.begin(), clients.end(), m);
        if (it == clients.end()) return;
        // With clients A, B and C, erasing A during its own fix would move B to index 0 while the
        // loop goes on to index 1, so B would miss the fix. A null keeps the places.
        if (depth > 0) *it = nullptr;
        else clients.erase(it);
    }
    bool anyClient() const {
        return std::any_of(clients.begin(), clients.end(), [](LocationManager* c) { return c != nullptr; });
    }

    void didUpdateLocations(pl::LocationManager& m, const std::vector<pl::Location>& locations) override {
        ++depth;
        for (const auto& fix : locations) {
            // Indexed because a delegate may start another client during its fix, and growing the
            // vector would invalidate iterators.
            for (size_t i = 0; i < clients.size(); ++i) {
                if (LocationManager* c = clients[i]) c->deliver(fix);
            }
        }
        --depth;
        if (depth == 0) clients.erase(std::remove(clients.begin(), clients.end(), nullptr), clients.end());
        if (auto raw = rawDelegate.lock()) raw->didUpdateLocations(m, locations);
    }
    void didFailWithError(pl::LocationManager& m, const pl::LocationError& e) override {
        if (auto raw = rawDelegate.lock()) raw->didFailWithError(m, e);
    }
    void didChangeAuthorizationStatus(pl::LocationManager& m, pl::AuthorizationStatus s) override {
        if (auto raw = rawDelegate.lock()) raw->didChangeAuthorizationStatus(m, s);
    }

    void makeManager() {
        if (manager) return;
        manager = std::make_unique<pl::LocationManager>();
        manager->activityType = pl::ActivityType::Fitness;
        // Otherwise the system may pause the updates by itself, for instance while the user stands
        // still.
        manager->pausesLocationUpdatesAutomatically = false;
        // The property exists from iOS 9 on, so it is left alone on older systems.
        if (platform::Device::current().systemVersionNumber() >= 9.0) manager->allowsBackgroundLocationUpdates = true;
        manager->delegate = holder();
    }
    void release() {
        if (manager && pl::LocationManager::locationServicesEnabled()) manager->stopUpdatingLocation();
        manager.reset();
        alert.reset();
        rawDelegate.reset();
    }
};

std::shared_ptr<LocationManagerShared> LocationManagerShared::holder() {
    static const auto shared = std::make_shared<LocationManagerShared>();
    return shared;
}
LocationManagerShared& LocationManagerShared::get() { return *holder(); }

namespace {

void askPermission(std::weak_ptr<platform::ui::AlertViewDelegate> alertDelegate) {
    // Before iOS 8 there is no such request to make; the system asks by itself when updates start.
    if (platform::Device::current().systemVersionNumber() < 8.0) return;
    auto& s = LocationManagerShared::get();
    // iOS does not show its own question again after a refusal, so the way left is through the
    // settings.
    if (pl::LocationManager::authorizationStatus() == pl::AuthorizationStatus::Denied) {
        s.alert = LocationManager::showSettingsAlert("ASK_TO_SET_LOCATION_AUTH", "CANCEL", "SETTING",
                                                     std::move(alertDelegate));
    } else {
        // Both callers run initClm first, so the manager exists here.
        s.manager->requestAlwaysAuthorization();
    }
}

}  // namespace

LocationManager::LocationManager() { ++LocationManagerShared::get().instances; }

LocationManager::~LocationManager() {
    auto& s = LocationManagerShared::get();
    // Taken out first, so anyClient below looks at the other objects alone.
    s.remove(this);
    // The shared manager goes with the last instance, not with whichever
    // instance happened to make it.
    if (--s.instances == 0) s.release();
    else if (!s.anyClient() && s.manager && pl::LocationManager::locationServicesEnabled())
        s.manager->stopUpdatingLocation();
}

void LocationManager::initClm() { LocationManagerShared::get().makeManager(); }

void LocationManager::getLocPermission() {
    initClm();
    // weak_from_this is empty unless a shared_ptr owns this object, and then the alert has no
    // delegate to answer to.
    askPermission(weak_from_this());
}

void LocationManager::getLocPermission(std::weak_ptr<pl::LocationManagerDelegate> rawDelegate,
                                       std::weak_ptr<platform::ui::AlertViewDelegate> alertDelegate) {
    initClm();
    LocationManagerShared::get().rawDelegate = std::move(rawDelegate);
    askPermission(std::move(alertDelegate));
}

void LocationManager::startUpdatingLocation() {
    platform::requireMainThread("LocationManager::startUpdatingLocation");
    auto& s = LocationManagerShared::get();
    // Permission is asked for only when the manager is made here; after an earlier initClm this
    // step is passed over. Either way the manager exists below.
    if (!s.manager) getLocPermission();
    s.add(this);
    updating_ = true;
    s.manager->startUpdatingLocation();
}

void LocationManager::stopUpdatingLocation() {
    platform::requireMainThread("LocationManager::stopUpdatingLocation");
    auto& s = LocationManagerShared::get();
    updating_ = false;
    // Removed before the anyClient check, which would otherwise still count this object and keep
    // the updates running.
    s.remove(this);
    if (!s.manager || !pl::LocationManager::locationServicesEnabled()) return;
    if (!s.anyClient()) s.manager->stopUpdatingLocation();
}

void LocationManager::deliver(const pl::Location& fix) {
    // With an expired delegate the fix is dropped, but the object stays a client until it is
    // stopped or destroyed.
    if (auto d = delegate.lock()) d->didUpdateUserLocation(fix);
}

void LocationManager::alertViewDidDismiss(platform::ui::AlertView& alert, int buttonIndex) {
    auto& s = LocationManagerShared::get();
    if (s.alert.get() == &alert) s.alert.reset();
    // Only the settings button leads to the settings; cancel means no.
    if (buttonIndex == alert.cancelButtonIndex()) return;
    if (platform::Device::current().systemVersionNumber() >= 7.0)
        platform::Application::shared().openURL(kLocationSettingsURL);
}

std::shared_ptr<platform::ui::AlertView> LocationManager::showSettingsAlert(
    const char* titleKey, const char* cancelKey, const char* settingKey,
    std::weak_ptr<platform::ui::AlertViewDelegate> alertDelegate) {
    const auto& bundle = platform::Bundle::main();
    auto alert = platform::ui::AlertView::make(bundle.localizedString(titleKey), "", std::move(alertDelegate),
                                               bundle.localizedString(cancelKey), {bundle.localizedString(settingKey)});
    alert->show();
    return alert;
}

// The pointer is borrowed: it dangles once the last LocationManager is destroyed.
platform::location::LocationManager* LocationManager::sharedPlatformManager() {
    return LocationManagerShared::get().manager.get();
}

// Stays set until alertViewDidDismiss clears it, another refusal replaces it or release drops it.
std::shared_ptr<platform::ui::AlertView> LocationManager::settingsAlert() { return LocationManagerShared::get().alert; }
