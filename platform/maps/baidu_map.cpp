/*
 * Passes the shared map view's requests and events on to a Baidu delegate, turns device fixes into
 * BD-09 user positions, and writes and reads the kit's Base64 coordinate texts. A fix goes from
 * the location manager to the Adapter, which converts it, stores it in the service and tells the
 * service's delegate; it reaches a map's dot when someone hands it to updateLocationData.
 * Delegates are held weakly and locked for each call, so an expired one means that nothing is
 * told. Encoding runs datum shift, degreesText, then base64; decoding runs unbase64, parseDouble,
 * then a validity check.
 */
#include "platform/maps/baidu_map.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/location/datum.h"
#include "platform/location/location_manager.h"

namespace platform::maps {

namespace {
// One flag for the whole process, since the background calls are static and concern every map at
// once.
bool gBackground = false;
constexpr double kBaiduMinZoom = 3, kBaiduMaxZoom = 21;

// A coordinate text is short: its Base64 form fits these.
constexpr size_t kCoordTextMax = 64;
// Base64 turns each started group of 3 bytes into 4 characters: 64 bytes make 22 groups, so 88
// characters.
constexpr size_t kCoordBase64Max = 4 * ((kCoordTextMax + 2) / 3);

std::string base64(std::string_view s) {
    // The extra byte is for the NUL that EVP_EncodeBlock writes after the text; the resize below
    // cuts it off again. Five bytes need 8 characters plus the NUL.
    std::string out(4 * ((s.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// The bytes a coordinate's Base64 text stands for, in `out`; none for a text
// that is not Base64 or too long to be a coordinate.
std::optional<std::string_view> unbase64(const std::string& s, std::array<char, kCoordBase64Max>& out) {
    // The length limit also guards `out`: decoding writes 3 bytes for every 4 characters, so at
    // most 66 of its 88 bytes are used.
    if (s.empty() || s.size() % 4 != 0 || s.size() > kCoordBase64Max) return std::nullopt;
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
    if (n < 0) return std::nullopt;
    size_t len = static_cast<size_t>(n);
    // EVP_DecodeBlock counts the padding as zero bytes.
    if (s.size() >= 1 && s[s.size() - 1] == '=') --len;
    // Eight characters ending in "==" decode to a count of 6, of which 4 are real bytes.
    if (s.size() >= 2 && s[s.size() - 2] == '=') --len;
    return std::string_view(out.data(), len);
}

std::optional<double> parseDouble(std::string_view s) {
    if (s.empty()) return std::nullopt;
    // from_chars: strtod's correctly rounded value, without its locale work.
    const char* first = s.data();
    const char* last = s.data() + s.size();
    // from_chars accepts a minus sign but no leading plus, so a plus is stepped over here.
    if (*first == '+') ++first;
    double v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    // The number has to reach the end of the text: "116.4x" stops at the x and gives nullopt.
    if (ec != std::errc() || end != last) return std::nullopt;
    return v;
}

// "%.12f" of a degree value, as the kit writes it, in `buf`: the exact
// binary value rounded half to even at the twelfth decimal, as printf does,
// without printf's general machinery (a fix's two texts are on the hot path).
std::string_view degreesText(double v, std::array<char, kCoordTextMax>& buf) {
    const double whole = std::trunc(v);
    const double frac = std::fabs(v - whole);  // exact
    // Infinities, NaN and huge values go to snprintf, because the integer steps below need a whole
    // part that fits 64 bits. The returned length is capped at what the buffer holds, as snprintf
    // reports the untruncated length.
    if (!std::isfinite(v) || std::fabs(whole) >= 1e15) {
        const int n = std::snprintf(buf.data(), buf.size(), "%.12f", v);
        return std::string_view(buf.data(), n > 0 ? std::min(static_cast<size_t>(n), buf.size() - 1) : 0);
    }
    // frac = m * 2^(e - 53); frac * 10^12 = m * 5^12 * 2^(e - 41).
    std::uint64_t digits = 0;
    if (frac > 0) {
        int e = 0;
        const double f = std::frexp(frac, &e);
        // frexp gives f in [0.5, 1), so m is an exact integer below 2^53. For a fraction of 0.5, f
        // is 0.5, e is 0 and m is 2^52.
        const auto m = static_cast<std::uint64_t>(std::ldexp(f, 53));
        const unsigned __int128 p = static_cast<unsigned __int128>(m) * 244140625u;  // 5^12
        const int shift = 41 - e;
        // p is below 2^81, so from a shift of 100 on the value is far under half a unit of the
        // twelfth decimal and digits stays 0. As frac is below 1, e is at most 0 and the shift at
        // least 41, which keeps the shift by shift - 1 valid.
        if (shift < 100) {
            // q is the whole number of twelfth-decimal units and r what the shift cut off. For
            // 0.5, q is 2^11 * 5^12 = 500000000000 and r is 0.
            const unsigned __int128 q = p >> shift;
            const unsigned __int128 r = p - (q << shift);
            const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
            digits = static_cast<std::uint64_t>(q);
            if (r > half || (r == half && (digits & 1))) ++digits;
        }
    }
    std::uint64_t units = static_cast<std::uint64_t>(std::fabs(whole));
    // 1.9999999999996 has a fraction that rounds to 1000000000000 units, one digit too many; the
    // carry makes it "2.000000000000".
    if (digits >= 1000000000000ull) {  // rounded up into the next unit
        digits -= 1000000000000ull;
        ++units;
    }
    char* out = buf.data();
    // The sign comes from v itself because units has lost it: -0.5 has a whole part of zero and
    // still has to print its minus.
    if (std::signbit(v)) *out++ = '-';
    out = std::to_chars(out, buf.data() + buf.size(), units).ptr;
    *out++ = '.';
    // Filled from the last decimal backwards so that leading zeros are kept: digits of 5 gives
    // "000000000005".
    for (int i = 11; i >= 0; --i) {
        out[i] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    out += 12;
    return std::string_view(buf.data(), static_cast<size_t>(out - buf.data()));
}
}  // namespace

// ---------------------------------------------------------------- map view

BaiduMapView::BaiduMapView(const Rect& frame) : AnnotationMapView(frame, kBaiduMinZoom, kBaiduMaxZoom) {}

void BaiduMapView::setDelegate(std::weak_ptr<BaiduMapViewDelegate> d) {
    delegate_ = std::move(d);
    // Annotations and overlays added before the delegate was set get their views now. An expired
    // delegate is stored but asked for nothing.
    if (!delegate_.expired()) requestMissingViews();
}

std::shared_ptr<AnnotationView> BaiduMapView::requestAnnotationView(const std::shared_ptr<Annotation>& a) {
    // lock() keeps the delegate alive until its answer is back, even if its owner lets go of it
    // during the call.
    if (auto d = delegate_.lock()) return d->viewForAnnotation(*this, a);
    return nullptr;
}

std::shared_ptr<OverlayView> BaiduMapView::requestOverlayView(const std::shared_ptr<Overlay>& o) {
    if (auto d = delegate_.lock()) return d->viewForOverlay(*this, o);
    return nullptr;
}

void BaiduMapView::annotationSelected(AnnotationView& v) {
    if (auto d = delegate_.lock()) d->didSelectAnnotationView(*this, v);
}
void BaiduMapView::annotationDeselected(AnnotationView& v) {
    if (auto d = delegate_.lock()) d->didDeselectAnnotationView(*this, v);
}
void BaiduMapView::mapTapped(const Coordinate& c) {
    if (auto d = delegate_.lock()) d->onClickedMapBlank(*this, c);
}
void BaiduMapView::regionChanged(bool animated) {
    if (auto d = delegate_.lock()) d->regionDidChangeAnimated(*this, animated);
}

void BaiduMapView::overlayViewsAdded(const std::vector<std::shared_ptr<OverlayView>>& views) {
    if (auto d = delegate_.lock()) d->didAddOverlayViews(*this, views);
}

void BaiduMapView::updateLocationData(const BaiduUserLocation& user) {
    user_ = user;
    ++locationUpdates_;
    SceneUserDot dot;
    dot.coordinate = user.location.coordinate;
    // A negative accuracy becomes 0, so the dot's circle has no negative radius.
    dot.accuracyMetres = std::max(0.0, user.location.horizontalAccuracy);
    dot.heading = user.heading;
    setUserDot(dot);
    // Mode 0 leaves the camera where the user put it; with another mode each update recentres the
    // map.
    if (userTrackingMode() != 0) setCenterCoordinate(user.location.coordinate, true);
}

void BaiduMapView::willBackground() { gBackground = true; }
void BaiduMapView::didForeground() { gBackground = false; }
bool BaiduMapView::isInBackground() { return gBackground; }

// ---------------------------------------------------------------- location service

class BaiduLocationService::Adapter : public location::LocationManagerDelegate {
public:
    // Stands between the location manager and the service. The pointer back to the service is not
    // owning; the service's destructor clears it, and both callbacks test it before use.
    explicit Adapter(BaiduLocationService* s) : service(s) {}
    void didUpdateLocations(location::LocationManager&, const std::vector<location::Location>& fixes) override {
        for (const auto& f : fixes) {
            // Tested again for each fix, since a delegate may stop the service while it is told of
            // one; the rest of the batch is then dropped.
            if (!service || !service->running_) return;
            location::Location l = f;
            // Only the coordinate changes datum; the fix's other fields are passed on as they
            // came.
            l.coordinate = location::wgs84ToBd09(f.coordinate);
            service->user_.location = l;
            service->user_.updating = true;
            if (auto d = service->delegate.lock()) d->didUpdateBMKUserLocation(service->user_);
        }
    }
    void didFailWithError(location::LocationManager&, const location::LocationError& e) override {
        if (service && service->running_) {
            if (auto d = service->delegate.lock()) d->didFailToLocateUserWithError(e);
        }
    }
    BaiduLocationService* service;
};

BaiduLocationService::BaiduLocationService() : adapter_(std::make_shared<Adapter>(this)) {}

BaiduLocationService::~BaiduLocationService() {
    // Cleared before the manager is stopped, so a callback arriving during or after the stop finds
    // no service.
    adapter_->service = nullptr;
    if (manager_) manager_->stopUpdatingLocation();
}

void BaiduLocationService::startUserLocationService() {
    if (running_) return;
    running_ = true;
    // The manager is made on the first start and kept for later ones. Permission is therefore
    // asked for at most once per service, and only while the user has not yet decided.
    if (!manager_) {
        manager_ = std::make_unique<location::LocationManager>();
        manager_->delegate = adapter_;
        manager_->desiredAccuracy = location::kAccuracyBest;
        if (location::LocationManager::authorizationStatus() == location::AuthorizationStatus::NotDetermined) {
            manager_->requestWhenInUseAuthorization();
        }
    }
    manager_->startUpdatingLocation();
}

void BaiduLocationService::stopUserLocationService() {
    if (!running_) return;
    // Set before the manager is stopped, so that the Adapter ignores late fixes. The last position
    // and heading stay in user_, marked as no longer updating.
    running_ = false;
    if (manager_) manager_->stopUpdatingLocation();
    user_.updating = false;
    if (auto d = delegate.lock()) d->didStopLocatingUser();
}

void BaiduLocationService::simulateHeading(double degrees) {
    if (!running_) return;
    // The heading is kept beside the location, and the Adapter replaces just the location, so
    // later fixes still carry this heading. It is stored as given, without wrapping to 0-360.
    user_.heading = degrees;
    if (auto d = delegate.lock()) d->didUpdateUserHeading(user_);
}

// ---------------------------------------------------------------- conversion

BaiduEncodedCoordinate baiduConvertFrom(const Coordinate& c, BaiduCoordType from) {
    const Coordinate bd = from == BaiduCoordType::Gps ? location::wgs84ToBd09(c) : location::gcj02ToBd09(c);
    std::array<char, kCoordTextMax> text;
    BaiduEncodedCoordinate encoded;
    // Both texts share one buffer, which works because base64 copies the first before the second
    // is written. A longitude of 116.404 becomes the 16 characters "116.404000000000", and those
    // become 24 in Base64.
    encoded.x = base64(degreesText(bd.longitude, text));
    encoded.y = base64(degreesText(bd.latitude, text));
    return encoded;
}

Json BaiduEncodedCoordinate::toJson() const { return Json{{"x", x}, {"y", y}}; }

std::optional<Coordinate> decodeBaiduCoordinate(const BaiduEncodedCoordinate& encoded) {
    // Each text needs its own buffer here: the views xs and ys point into them until both numbers
    // are parsed.
    std::array<char, kCoordBase64Max> xb, yb;
    auto xs = unbase64(encoded.x, xb), ys = unbase64(encoded.y, yb);
    if (!xs || !ys) return std::nullopt;
    auto lon = parseDouble(*xs), lat = parseDouble(*ys);
    // x holds the longitude and y the latitude, while Coordinate takes the latitude first.
    if (!lon || !lat || !location::isValidCoordinate({*lat, *lon})) return std::nullopt;
    return Coordinate{*lat, *lon};
}

std::optional<Coordinate> decodeBaiduCoordinate(const Json& encoded) {
    if (!encoded.is_object()) return std::nullopt;
    auto x = encoded.find("x"), y = encoded.find("y");
    // Both entries have to be there and be strings before get is called, so {"x": 1, "y": 2} gives
    // nullopt.
    if (x == encoded.end() || y == encoded.end() || !x->is_string() || !y->is_string()) return std::nullopt;
    return decodeBaiduCoordinate(BaiduEncodedCoordinate{x->get<std::string>(), y->get<std::string>()});
}

}  // namespace platform::maps
