/*
 * Turns a position into a named place from a fixed table of circles and reports it after a delay.
 * A geocoder gets its answer from the shared service at once, then keeps the completion in its own
 * pending list until a timer on the main run loop hands the answer over. All geocoders share that
 * service, so a scripted responder or a new delay affects every later request. Timers hold the
 * pending list only weakly, so one that outlives its geocoder does nothing.
 */
#include "platform/location/geocoder.h"

#include <algorithm>

#include "platform/runtime/run_loop.h"

namespace platform::location {

namespace {
// Takes the radius in kilometres and stores metres, so 6 becomes 6000. An empty township is more
// than a missing part: lookupPlace reads it as the mark of a whole-city row.
Place place(double lat, double lon, double radiusKm, const char* name, const char* sub, const char* city,
            const char* area, const char* country, const char* iso, const char* township, const char* cityCode,
            const char* adCode) {
    Place p;
    p.centre = {lat, lon};
    p.radiusMetres = radiusKm * 1000;
    p.placemark.name = name;
    p.placemark.subLocality = sub;
    p.placemark.locality = city;
    p.placemark.administrativeArea = area;
    p.placemark.country = country;
    p.placemark.isoCountryCode = iso;
    p.township = township;
    p.cityCode = cityCode;
    p.adCode = adCode;
    return p;
}
}  // namespace

const std::vector<Place>& builtInPlaces() {
    // Built on the first call and never changed afterwards, so the pointers lookupPlace returns
    // into it stay valid.
    static const std::vector<Place> places = {
        // Beijing: districts, then the city as a whole.
        place(39.9288, 116.4160, 6, "天安门广场", "东城区", "北京市", "北京市", "中国", "CN", "东华门街道", "010",
              "110101"),
        place(39.9219, 116.4436, 9, "朝阳公园", "朝阳区", "北京市", "北京市", "中国", "CN", "朝外街道", "010",
              "110105"),
        place(39.9593, 116.2982, 9, "中关村", "海淀区", "北京市", "北京市", "中国", "CN", "海淀街道", "010", "110108"),
        place(39.9042, 116.4074, 45, "北京", "东城区", "北京市", "北京市", "中国", "CN", "", "010", "110100"),
        // Shanghai.
        place(31.2317, 121.4846, 4, "人民广场", "黄浦区", "上海市", "上海市", "中国", "CN", "南京东路街道", "021",
              "310101"),
        place(31.2215, 121.5447, 12, "陆家嘴", "浦东新区", "上海市", "上海市", "中国", "CN", "陆家嘴街道", "021",
              "310115"),
        place(31.2304, 121.4737, 45, "上海", "黄浦区", "上海市", "上海市", "中国", "CN", "", "021", "310100"),
        // Shenzhen: Nanshan holds the sample run along Shenzhen Bay.
        place(22.5333, 113.9304, 9, "深圳湾公园", "南山区", "深圳市", "广东省", "中国", "CN", "粤海街道", "0755",
              "440305"),
        place(22.5410, 114.0550, 6, "市民中心", "福田区", "深圳市", "广东省", "中国", "CN", "福田街道", "0755",
              "440304"),
        place(22.5431, 114.0579, 40, "深圳", "福田区", "深圳市", "广东省", "中国", "CN", "", "0755", "440300"),
        // Guangzhou.
        place(23.1247, 113.3612, 8, "天河体育中心", "天河区", "广州市", "广东省", "中国", "CN", "天河南街道", "020",
              "440106"),
        place(23.1291, 113.2644, 40, "广州", "越秀区", "广州市", "广东省", "中国", "CN", "", "020", "440100"),
        // Hangzhou: West Lake holds the sample ride.
        place(30.2500, 120.1400, 9, "西湖", "西湖区", "杭州市", "浙江省", "中国", "CN", "北山街道", "0571", "330106"),
        place(30.2425, 120.1690, 5, "吴山广场", "上城区", "杭州市", "浙江省", "中国", "CN", "清波街道", "0571",
              "330102"),
        place(30.2741, 120.1551, 40, "杭州", "西湖区", "杭州市", "浙江省", "中国", "CN", "", "0571", "330100"),
        // Chengdu.
        place(30.6420, 104.0430, 7, "武侯祠", "武侯区", "成都市", "四川省", "中国", "CN", "浆洗街街道", "028",
              "510107"),
        place(30.5728, 104.0668, 40, "成都", "锦江区", "成都市", "四川省", "中国", "CN", "", "028", "510100"),
        // Abroad.
        place(37.7749, -122.4194, 12, "Market Street", "SoMa", "San Francisco", "CA", "United States", "US", "", "",
              ""),
        place(51.5074, -0.1278, 20, "Trafalgar Square", "Westminster", "London", "England", "United Kingdom", "GB", "",
              "", ""),
    };
    return places;
}

const Place* lookupPlace(const Coordinate& wgs) {
    // Of the circles holding the point, a district before a whole city, and
    // then the one it lies deepest inside.
    const Place* best = nullptr;
    // Any start value above 2 works: a holding circle has a ratio of at most 1, plus 1 for a city
    // row.
    double bestRatio = 3;
    for (const auto& p : builtInPlaces()) {
        const double ratio = distanceBetween(p.centre, wgs) / p.radiusMetres;
        // The added 1 puts city rows behind districts. A point 5.4 km from the centre of a 6 km
        // district ranks 0.9, and beats a 45 km city whose centre is 2.25 km away, at 0.05 + 1 =
        // 1.05. On equal ranks the earlier row stays, because the comparison is strict.
        const double rank = ratio + (p.township.empty() ? 1 : 0);
        if (ratio <= 1 && rank < bestRatio) {
            best = &p;
            bestRatio = rank;
        }
    }
    return best;
}

GeocoderService& GeocoderService::shared() {
    static GeocoderService s;
    return s;
}

// Requests already in flight are not affected, since each one captured its answer and delay when
// it was made.
void GeocoderService::reset() {
    responder_ = nullptr;
    delay_ = 0.2;
    requests_.clear();
}

GeocodeAnswer GeocoderService::tableAnswer(const Location& location) {
    GeocodeAnswer a;
    if (!isValidCoordinate(location.coordinate)) {
        a.error = LocationError{LocationErrorCode::GeocodeFoundNoResult, "no place at an invalid position"};
        return a;
    }
    if (const Place* p = lookupPlace(location.coordinate)) {
        Placemark m = p->placemark;
        // The placemark carries the position asked about, not the centre of the matching circle.
        m.location = location;
        a.placemarks.push_back(std::move(m));
    } else {
        a.error = LocationError{LocationErrorCode::GeocodeFoundNoResult, "no place known there"};
    }
    return a;
}

// The request is recorded before it is answered, so failed lookups are listed too. A negative
// delay takes the service's default, while an explicit 0 is kept.
GeocodeAnswer GeocoderService::answer(const Location& location) {
    requests_.push_back(location);
    GeocodeAnswer a = responder_ ? responder_(location) : tableAnswer(location);
    if (a.delaySeconds < 0) a.delaySeconds = delay_;
    return a;
}

// ---------------------------------------------------------------- geocoder

struct Geocoder::State {
    struct Pending {
        std::shared_ptr<Timer> timer;
        Completion completion;
    };
    std::vector<Pending> pending;
};

Geocoder::Geocoder() : state_(std::make_shared<State>()) {}

Geocoder::~Geocoder() {
    for (auto& p : state_->pending) p.timer->invalidate();
}

void Geocoder::reverseGeocodeLocation(const Location& location, Completion completion) {
    auto answer = GeocoderService::shared().answer(location);
    std::weak_ptr<State> weak = state_;
    auto timer = Timer::create(answer.delaySeconds, false, [weak, answer](Timer& t) {
        auto st = weak.lock();
        if (!st) return;
        // The timer's address identifies its request. No entry is found once cancelGeocode has
        // taken the list.
        auto it = std::find_if(st->pending.begin(), st->pending.end(),
                               [&t](const State::Pending& p) { return p.timer.get() == &t; });
        if (it == st->pending.end()) return;
        // The completion is moved out and its entry erased before the call, so it may start
        // another request or cancel the rest without disturbing this one, and isGeocoding no
        // longer counts it.
        auto done = std::move(it->completion);
        st->pending.erase(it);
        if (!done) return;
        // An error wins: placemarks a responder supplied along with it are dropped.
        if (answer.error) {
            done({}, answer.error);
        } else {
            done(answer.placemarks, std::nullopt);
        }
    });
    // The entry goes in before the timer is scheduled, because the callback delivers only when it
    // finds itself in the list.
    state_->pending.push_back({timer, std::move(completion)});
    RunLoop::main().addTimer(timer, RunLoopMode::Common);
}

void Geocoder::cancelGeocode() {
    // The list is taken over first, so a request started from inside a completion lands in the
    // emptied state and is not cancelled by this loop.
    auto pending = std::move(state_->pending);
    state_->pending.clear();
    for (auto& p : pending) {
        p.timer->invalidate();
        if (p.completion) p.completion({}, LocationError{LocationErrorCode::GeocodeCanceled, "cancelled"});
    }
}

bool Geocoder::isGeocoding() const { return !state_->pending.empty(); }

}  // namespace platform::location
