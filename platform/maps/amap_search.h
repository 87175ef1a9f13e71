#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/location/location.h"

namespace platform::maps {

// AMap's search service, reverse geocoding only. Positions are in AMap's
// coordinates (GCJ-02 inside China).
struct AMapReGeocodeRequest {
    location::Coordinate location;
    bool requireExtension = false;
};

struct AMapAddressComponent {
    std::string province, city, district, township, citycode, adcode;
};

struct AMapReGeocode {
    std::string formattedAddress;
    AMapAddressComponent addressComponent;
};

struct AMapReGeocodeResponse {
    std::optional<AMapReGeocode> regeocode;  // none: nothing found there
};

class AMapSearchDelegate {
public:
    virtual ~AMapSearchDelegate() = default;
    virtual void onReGeocodeSearchDone(const AMapReGeocodeRequest&, const AMapReGeocodeResponse&) {}
    virtual void didFailWithError(const AMapReGeocodeRequest&, const location::LocationError&) {}
};

// Answers on main after the geocoding service's delay, from the same place
// table (or test script) as the platform's geocoder.
class AMapSearch {
public:
    AMapSearch();
    ~AMapSearch();  // answers still pending are dropped
    AMapSearch(const AMapSearch&) = delete;
    AMapSearch& operator=(const AMapSearch&) = delete;
    std::weak_ptr<AMapSearchDelegate> delegate;
    void reGeocodeSearch(const AMapReGeocodeRequest& request);
    void cancelAllRequests();
    size_t pendingRequests() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace platform::maps
