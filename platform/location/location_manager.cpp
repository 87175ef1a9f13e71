/*
 * Carries location fixes, errors and permission changes to the location managers and on to their
 * delegates. A fix enters the shared services object, which checks that location is enabled and
 * authorised and offers it to the registered managers; each manager applies its background, pause
 * and distance rules before its delegate hears of it. Errors, injected fixes and permission
 * changes wait for a turn of the main run loop and find their manager by id when they run.
 * Delegates may add or remove managers during a delivery, so removed entries are only blanked
 * until the outermost delivery ends.
 */
#include "platform/location/location_manager.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/main_thread.h"
#include "platform/runtime/run_loop.h"

namespace platform::location {

namespace {

// The sign of a's distance from b against `metres` (-1 closer, 1 farther,
// 0 exactly there), as the geodesic says. A spherical estimate (within
// about 0.6 % of the ellipsoid's geodesic) decides the clear cases; the
// geodesic is measured only near the threshold.
int distanceVersus(const Location& a, const Location& b, double metres) {
    // With a threshold of 500 m, an estimate under 490 m or over 510 m is decided here, and only
    // the band between pays for the geodesic. The 2 % margin must stay wider than the sphere's
    // error, or clear cases would be decided wrongly.
    constexpr double kRadians = 3.14159265358979323846 / 180;
    constexpr double kMeanRadius = 6371008.8;
    const double lat1 = a.coordinate.latitude * kRadians, lat2 = b.coordinate.latitude * kRadians;
    const double sLat = std::sin((lat2 - lat1) / 2);
    // Squaring the sine of half the difference also handles the 180 degree meridian: 179.9 and
    // -179.9 come out 0.2 degrees apart.
    const double sLon = std::sin((b.coordinate.longitude - a.coordinate.longitude) * kRadians / 2);
    // Rounding can push the sum just above 1 for opposite points, where asin would give NaN.
    const double h = std::min(1.0, sLat * sLat + std::cos(lat1) * std::cos(lat2) * sLon * sLon);
    const double estimate = 2 * kMeanRadius * std::asin(std::sqrt(h));
    if (estimate < metres * 0.98) return -1;
    if (estimate > metres * 1.02) return 1;
    const double d = a.distanceFrom(b);
    return d < metres ? -1 : (d > metres ? 1 : 0);
}

}  // namespace

bool isAuthorized(AuthorizationStatus s) {
    return s == AuthorizationStatus::AuthorizedAlways || s == AuthorizationStatus::AuthorizedWhenInUse;
}

// Breaks a batch into single old/new pairs. With P as the previous fix, the batch A, B, C is
// reported as (A, P), (B, A), (C, B); the first old fix is null when there is none.
void LocationManagerDelegate::didUpdateLocations(LocationManager& manager, const std::vector<Location>& locations) {
    const Location* before = manager.previousLocation();
    // Copy the previous fix: the callback may stop or replace what it points at.
    std::optional<Location> prev = before ? std::optional<Location>(*before) : std::nullopt;
    for (const Location& l : locations) {
        didUpdateToLocation(manager, l, prev ? &*prev : nullptr);
        prev = l;
    }
}

// ---------------------------------------------------------------- manager

LocationManager::LocationManager() : id_(LocationServices::shared().add(this)) {}

LocationManager::~LocationManager() { LocationServices::shared().remove(this); }

AuthorizationStatus LocationManager::authorizationStatus() { return LocationServices::shared().authorizationStatus(); }

bool LocationManager::locationServicesEnabled() { return LocationServices::shared().servicesEnabled(); }

void LocationManager::requestAlwaysAuthorization() { LocationServices::shared().requestAuthorization(true); }

void LocationManager::requestWhenInUseAuthorization() { LocationServices::shared().requestAuthorization(false); }

void LocationManager::reportErrorLater(LocationError error) {
    // The id is captured instead of this, as the manager may be destroyed before the task runs.
    const auto id = id_;
    RunLoop::main().post([id, error] {
        auto* m = LocationServices::shared().find(id);
        if (!m) return;
        if (auto d = m->delegate.lock()) d->didFailWithError(*m, error);
    });
}

void LocationManager::startUpdatingLocation() {
    platform::requireMainThread("LocationManager::startUpdatingLocation");
    // Set even when access is refused, so fixes begin to flow once permission arrives without
    // another start. A status of NotDetermined brings no error.
    updating_ = true;
    auto& s = LocationServices::shared();
    const auto st = s.authorizationStatus();
    if (!s.servicesEnabled() || st == AuthorizationStatus::Denied || st == AuthorizationStatus::Restricted) {
        reportErrorLater({LocationErrorCode::Denied, "location services are not authorised"});
    }
}

void LocationManager::stopUpdatingLocation() {
    platform::requireMainThread("LocationManager::stopUpdatingLocation");
    updating_ = false;
    // Forgetting the filter, pause and anchor state lets the first fix after a restart through,
    // however close it is to the last one.
    lastPassed_.reset();
    paused_ = false;
    hasAnchor_ = false;
}

void LocationManager::startMonitoringSignificantLocationChanges() {
    platform::requireMainThread("LocationManager::startMonitoringSignificantLocationChanges");
    significant_ = true;
    // Without a reference fix the first one after a start always counts as a significant change.
    lastSignificant_.reset();
    auto& s = LocationServices::shared();
    const auto st = s.authorizationStatus();
    if (!s.servicesEnabled() || st == AuthorizationStatus::Denied || st == AuthorizationStatus::Restricted) {
        reportErrorLater({LocationErrorCode::Denied, "location services are not authorised"});
    }
}

void LocationManager::stopMonitoringSignificantLocationChanges() { significant_ = false; }

// Decides whether a fix reaches the delegate and updates the filter and pause state on the way.
// When pauseAfter comes back true, the caller must deliver first and pause afterwards, so that the
// delegate sees the fix before the pause.
bool LocationManager::admit(const Location& fix, bool background, bool& pauseAfter) {
    pauseAfter = false;
    // An updating manager without background permission falls back to significant changes while
    // the app is in the background, if it monitors them.
    const bool full = updating_ && (!background || allowsBackgroundLocationUpdates);
    if (!full) {
        if (!significant_) return false;
        if (lastSignificant_ && distanceVersus(fix, *lastSignificant_, kSignificantChangeMetres) < 0) return false;
        lastSignificant_ = fix;
        return true;
    }
    if (paused_) {
        if (distanceVersus(fix, stillAnchor_, kAutoResumeMetres) < 0) return false;
        paused_ = false;
        // Dropping the anchor makes the standstill period start afresh from this fix.
        hasAnchor_ = false;
        if (auto d = delegate.lock()) d->didResumeLocationUpdates(*this);
    }
    if (pausesLocationUpdatesAutomatically) {
        // The anchor is the first fix of a standstill and stays put while later ones lie within
        // the radius, edge included. Time is counted between fix timestamps, not by the clock.
        if (!hasAnchor_ || distanceVersus(fix, stillAnchor_, kAutoPauseRadiusMetres) > 0) {
            stillAnchor_ = fix;
            hasAnchor_ = true;
        } else if (fix.timestamp - stillAnchor_.timestamp >= kAutoPauseAfterSeconds) {
            pauseAfter = true;
        }
    }
    // The comparison is with the last fix that passed, so short steps add up. With a filter of 10
    // m and fixes every 4 m along a line, those at 0, 12 and 24 m pass.
    if (distanceFilter > 0 && lastPassed_ && distanceVersus(fix, *lastPassed_, distanceFilter) < 0) {
        // A filtered fix can still complete the standstill. Nothing will be delivered, so the
        // pause happens here and the flag is cleared.
        if (pauseAfter) {
            paused_ = true;
            if (auto d = delegate.lock()) d->didPauseLocationUpdates(*this);
            pauseAfter = false;
        }
        return false;
    }
    lastPassed_ = fix;
    return true;
}

void LocationManager::deliverBatch(const std::vector<Location>& batch) {
    if (batch.empty()) return;
    // Both fields move before the callback so the delegate reads the new state. The previous fix
    // is the last of the former batch, not the one before last in this batch.
    previous_ = location_;
    location_ = batch.back();
    if (auto d = delegate.lock()) d->didUpdateLocations(*this, batch);
}

void LocationManager::receive(const Location& fix, bool background, std::vector<Location>& scratch) {
    if (!updating_ && !significant_) return;
    const auto id = id_;
    auto& services = LocationServices::shared();
    bool pauseAfter = false;
    if (!admit(fix, background, pauseAfter)) return;
    if (services.find(id) != this) return;  // a resume callback let go of this manager
    scratch.clear();
    scratch.push_back(fix);
    deliverBatch(scratch);
    // The delegate may have destroyed or stopped the manager. Marking a stopped one as paused
    // would make its next start swallow fixes near the old anchor.
    if (pauseAfter && services.find(id) == this && updating_) {
        paused_ = true;
        if (auto d = delegate.lock()) d->didPauseLocationUpdates(*this);
    }
}

// Reaches this manager alone and leaves the services' last fix and count untouched, but the
// permission check and the admit rules still apply. Accepted fixes arrive as one batch.
void LocationManager::injectLocations(std::vector<Location> locations) {
    const auto id = id_;
    RunLoop::main().post([id, locations = std::move(locations)] {
        auto& services = LocationServices::shared();
        auto* m = services.find(id);
        if (!m || !services.servicesEnabled() || !isAuthorized(services.authorizationStatus())) return;
        std::vector<Location> accepted;
        bool pause = false;
        for (const auto& l : locations) {
            bool p = false;
            if (m->admit(l, services.appInBackground(), p)) accepted.push_back(l);
            if (services.find(id) != m) return;
            pause = pause || p;
        }
        m->deliverBatch(accepted);
        if (pause && services.find(id) == m && m->updating_) {
            m->paused_ = true;
            if (auto d = m->delegate.lock()) d->didPauseLocationUpdates(*m);
        }
    });
}

void LocationManager::injectError(LocationError error) { reportErrorLater(std::move(error)); }

// ---------------------------------------------------------------- services

LocationServices& LocationServices::shared() {
    static LocationServices s;
    return s;
}

// Managers stay registered and are not told of the change. Clearing the pending flag makes a
// prompt task already posted do nothing.
void LocationServices::reset() {
    enabled_ = true;
    status_ = AuthorizationStatus::NotDetermined;
    answer_ = AuthorizationStatus::AuthorizedAlways;
    promptPending_ = false;
    prompts_ = 0;
    background_ = false;
    lastFix_.reset();
    fixCount_ = 0;
}

std::uint64_t LocationServices::add(LocationManager* m) {
    // Ids are not reused, so an old id cannot match a new manager that happens to get the same
    // address.
    const auto id = nextId_++;
    managers_.push_back({id, m});
    return id;
}

void LocationServices::remove(LocationManager* m) {
    for (auto& e : managers_) {
        // Erasing during a delivery would shift the list under its index: if A of A, B, C went
        // away in its own callback, B would move to slot 0 and miss the fix.
        if (e.manager == m) e.manager = nullptr;
    }
    if (depth_ == 0) compact();
}

void LocationServices::compact() {
    managers_.erase(std::remove_if(managers_.begin(), managers_.end(), [](const Entry& e) { return !e.manager; }),
                    managers_.end());
}

LocationManager* LocationServices::find(std::uint64_t id) const {
    for (const auto& e : managers_) {
        if (e.id == id) return e.manager;
    }
    return nullptr;
}

size_t LocationServices::managerCount() const {
    return static_cast<size_t>(
        std::count_if(managers_.begin(), managers_.end(), [](const Entry& e) { return e.manager != nullptr; }));
}

void LocationServices::setServicesEnabled(bool on) {
    platform::requireMainThread("LocationServices::setServicesEnabled");
    if (enabled_ == on) return;
    enabled_ = on;
    notifyAuthorization();
}

void LocationServices::setAuthorizationStatus(AuthorizationStatus s) {
    platform::requireMainThread("LocationServices::setAuthorizationStatus");
    if (status_ == s) return;
    status_ = s;
    notifyAuthorization();
}

void LocationServices::requestAuthorization(bool always) {
    // Only an undecided status prompts, and one prompt is open at a time; a second request is
    // ignored along with its choice of always or when in use.
    if (status_ != AuthorizationStatus::NotDetermined || promptPending_) return;
    promptPending_ = true;
    promptForAlways_ = always;
    ++prompts_;
    RunLoop::main().post([this] {
        if (!promptPending_) return;
        promptPending_ = false;
        // The status may have been set directly while the prompt was open, and that decision
        // stands.
        if (status_ != AuthorizationStatus::NotDetermined) return;
        auto s = answer_;
        // A scripted answer of AuthorizedAlways is reduced to AuthorizedWhenInUse if that was all
        // the app asked for; other answers pass unchanged.
        if (!promptForAlways_ && s == AuthorizationStatus::AuthorizedAlways)
            s = AuthorizationStatus::AuthorizedWhenInUse;
        setAuthorizationStatus(s);
    });
}

// Every manager hears the new status; those that are running and can no
// longer get fixes also get a Denied error, as the platform reports it.
void LocationServices::notifyAuthorization() {
    // Ids are collected now, so managers created before the task runs are not notified and
    // destroyed ones are skipped.
    std::vector<std::uint64_t> ids;
    for (const auto& e : managers_) {
        if (e.manager) ids.push_back(e.id);
    }
    RunLoop::main().post([this, ids = std::move(ids)] {
        // Read when the task runs, so two quick changes both report the final status. Disabled
        // services show as Denied whatever the stored status is.
        const auto status = enabled_ ? status_ : AuthorizationStatus::Denied;
        for (auto id : ids) {
            auto* m = find(id);
            if (!m) continue;
            auto d = m->delegate.lock();
            if (!d) continue;
            d->didChangeAuthorizationStatus(*m, status);
            m = find(id);
            if (m && (m->updating_ || m->significant_) &&
                (status == AuthorizationStatus::Denied || status == AuthorizationStatus::Restricted)) {
                if (auto d2 = m->delegate.lock()) {
                    d2->didFailWithError(*m, {LocationErrorCode::Denied, "location services are not authorised"});
                }
            }
        }
    });
}

void LocationServices::deliver(const Location& fix) {
    // Recorded before the permission check, so fixes that no manager may see still count.
    lastFix_ = fix;
    ++fixCount_;
    if (!enabled_ || !isAuthorized(status_)) return;
    ++depth_;
    std::vector<Location> nested;
    // A delegate can trigger another delivery from its callback. The inner one needs its own
    // buffer, since clearing the shared one would empty the batch the outer delegate is still
    // reading.
    auto& buf = depth_ == 1 ? scratch_ : nested;
    // The size is read again at each step and entries are reached by index, because a callback may
    // add a manager and reallocate the list. The newcomer is offered this fix too.
    for (size_t i = 0; i < managers_.size(); ++i) {
        if (auto* m = managers_[i].manager) m->receive(fix, background_, buf);
    }
    if (--depth_ == 0) compact();
}

void LocationServices::postFix(const Location& fix) {
    RunLoop::main().post([fix] { LocationServices::shared().deliver(fix); });
}

void LocationServices::deliverError(const LocationError& error) {
    for (const auto& e : managers_) {
        // Managers that only monitor significant changes are left out. Reporting is posted, so no
        // delegate runs during this loop.
        if (e.manager && e.manager->updating_) e.manager->reportErrorLater(error);
    }
}

}  // namespace platform::location
