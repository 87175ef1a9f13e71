#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/location/location.h"

namespace platform::location {

// A reverse-geocoding answer: the place a position lies in. Missing parts are "".
struct Placemark {
    std::string name;  // the place itself (a street or landmark)
    std::string thoroughfare;
    std::string subLocality;         // district
    std::string locality;            // city
    std::string administrativeArea;  // province or state
    std::string country;
    std::string isoCountryCode;
    Location location;
    bool operator==(const Placemark&) const = default;
};

// One row of the device's small place table: a circle around a WGS-84 centre.
struct Place {
    Coordinate centre;
    double radiusMetres = 0;
    Placemark placemark;
    std::string township;  // what a Chinese map service adds below the district
    std::string cityCode;  // telephone area code
    std::string adCode;    // administrative division code
};

// The built-in table: districts of a few Chinese cities and two places abroad.
const std::vector<Place>& builtInPlaces();
// The place whose circle holds the point (WGS-84): a district before a whole
// city (the rows without a township), then the one nearest its centre
// relative to its radius; nullptr when none does.
const Place* lookupPlace(const Coordinate& wgs);

// What the geocoding service answers for one request.
struct GeocodeAnswer {
    std::vector<Placemark> placemarks;
    std::optional<LocationError> error;
    double delaySeconds = -1;  // -1: the service's default delay
};

// The device's geocoding service behind every Geocoder: answers from the
// place table after a short delay unless a test scripts it. Main thread.
class GeocoderService {
public:
    using Responder = std::function<GeocodeAnswer(const Location&)>;
    static GeocoderService& shared();
    void reset();  // table answers, 0.2 s delay, no requests recorded

    void setResponder(Responder r) { responder_ = std::move(r); }
    void setDelay(double seconds) { delay_ = seconds; }
    double delay() const { return delay_; }
    // Positions asked for, in order.
    const std::vector<Location>& requests() const { return requests_; }

    GeocodeAnswer answer(const Location& location);
    static GeocodeAnswer tableAnswer(const Location& location);

private:
    GeocoderService() = default;
    Responder responder_;
    double delay_ = 0.2;
    std::vector<Location> requests_;
};

// The platform's reverse geocoder. The completion runs on the main run loop
// with placemarks or an error (never both). Several requests may be in flight.
class Geocoder {
public:
    using Completion = std::function<void(const std::vector<Placemark>&, const std::optional<LocationError>&)>;
    Geocoder();
    ~Geocoder();  // pending completions are dropped
    Geocoder(const Geocoder&) = delete;
    Geocoder& operator=(const Geocoder&) = delete;

    void reverseGeocodeLocation(const Location& location, Completion completion);
    // Pending requests complete now with GeocodeCanceled.
    void cancelGeocode();
    bool isGeocoding() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace platform::location
