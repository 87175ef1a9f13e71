#pragma once
#include <vector>

#include "platform/location/location.h"
#include "platform/location/location_manager.h"

namespace platform::maps {

// Hands a location manager's fixes and errors to a map view that cannot be
// the manager's delegate itself (the manager holds its delegate weakly, and a
// map view is not held by a shared pointer): `owner->onFix(fix)` for each
// fix, `owner->onError(error)`, until the owner detaches in its destructor.
template <class Owner>
class LocationAdapter : public location::LocationManagerDelegate {
public:
    explicit LocationAdapter(Owner* owner) : owner_(owner) {}
    void detach() { owner_ = nullptr; }

    void didUpdateLocations(location::LocationManager&, const std::vector<location::Location>& fixes) override {
        for (const auto& f : fixes) {
            if (!owner_) return;
            owner_->onFix(f);
        }
    }
    void didFailWithError(location::LocationManager&, const location::LocationError& e) override {
        if (owner_) owner_->onError(e);
    }

private:
    Owner* owner_;
};

}  // namespace platform::maps
