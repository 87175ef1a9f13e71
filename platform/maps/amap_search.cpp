/*
 * Answers reverse-geocoding requests from the shared geocoder service. The lookup runs at once,
 * and a one-shot timer on the main run loop later hands the finished response or error to the
 * delegate. Pending timers live in a shared State that their callbacks hold only weakly, so an
 * answer due after the search object is gone is dropped.
 */
#include "platform/maps/amap_search.h"

#include <algorithm>

#include "platform/location/datum.h"
#include "platform/location/geocoder.h"
#include "platform/runtime/run_loop.h"

namespace platform::maps {

struct AMapSearch::State {
    std::vector<std::shared_ptr<Timer>> timers;
};

AMapSearch::AMapSearch() : state_(std::make_shared<State>()) {}

AMapSearch::~AMapSearch() { cancelAllRequests(); }

void AMapSearch::reGeocodeSearch(const AMapReGeocodeRequest& request) {
    location::Location at;
    // The request is in GCJ-02, while both lookups below take the converted WGS-84 position.
    at.coordinate = location::gcj02ToWgs84(request.location);
    auto answer = location::GeocoderService::shared().answer(at);
    AMapReGeocodeResponse response;
    std::optional<location::LocationError> error = answer.error;
    // Finding nothing is not a failure: the delegate gets a normal response with an empty
    // regeocode.
    if (error && error->code == location::LocationErrorCode::GeocodeFoundNoResult) error.reset();
    if (!answer.placemarks.empty()) {
        const auto& p = answer.placemarks.front();
        AMapReGeocode r;
        const location::Place* place = location::lookupPlace(at.coordinate);
        r.addressComponent.province = p.administrativeArea;
        r.addressComponent.city = p.locality;
        r.addressComponent.district = p.subLocality;
        // Without a place, the township and both codes stay empty.
        if (place) {
            r.addressComponent.township = place->township;
            r.addressComponent.citycode = place->cityCode;
            r.addressComponent.adcode = place->adCode;
        }
        // Municipalities are their own province: the address does not repeat them.
        r.formattedAddress = p.administrativeArea;
        // With province and city both "X" and district "Y", the address starts "XY", not "XXY".
        if (p.locality != p.administrativeArea) r.formattedAddress += p.locality;
        r.formattedAddress += p.subLocality + r.addressComponent.township;
        if (request.requireExtension) r.formattedAddress += p.name;
        response.regeocode = std::move(r);
    }
    std::weak_ptr<State> weak = state_;
    // Taken at request time, so changing the delegate later does not redirect this answer.
    auto d = delegate;
    auto timer = Timer::create(answer.delaySeconds, false, [weak, d, request, response, error](Timer& t) {
        auto st = weak.lock();
        if (!st) return;
        // The timer leaves the list before the listener is told, so pendingRequests no longer
        // counts it and the listener may start or cancel requests.
        st->timers.erase(std::remove_if(st->timers.begin(), st->timers.end(),
                                        [&t](const std::shared_ptr<Timer>& p) { return p.get() == &t; }),
                         st->timers.end());
        auto listener = d.lock();
        if (!listener) return;
        if (error) {
            listener->didFailWithError(request, *error);
        } else {
            listener->onReGeocodeSearchDone(request, response);
        }
    });
    state_->timers.push_back(timer);
    RunLoop::main().addTimer(timer, RunLoopMode::Common);
}

void AMapSearch::cancelAllRequests() {
    // The run loop was given these timers too, so emptying the list alone would not tell it to
    // stop them.
    for (auto& t : state_->timers) t->invalidate();
    state_->timers.clear();
}

size_t AMapSearch::pendingRequests() const { return state_->timers.size(); }

}  // namespace platform::maps
