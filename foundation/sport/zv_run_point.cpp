/*
 * Moves one GPS fix between its forms: platform location, stored column values, path point model,
 * and upload dictionary or text. The upload form carries each coordinate twice, as whole
 * millionths of a degree under "a" and "b" and as plain degrees, and the degrees are applied last
 * when reading. jsonDic and appendJsonText produce the same form by separate routes, so a key or a
 * rounding changed in one has to change in the other. listText joins the texts of many points into
 * one array.
 */
#include "foundation/sport/zv_run_point.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "foundation/sport/sport_values.h"
#include "foundation/sport/zv_path_point_model.h"
#include "platform/location/location.h"
#include "platform/runtime/json.h"
#include "platform/runtime/json_depth.h"

namespace {

// Scaled coordinate, cut toward zero; a value outside the integer range
// (never a real coordinate) gives 0 rather than undefined behaviour.
std::int64_t microDegrees(double degrees) {
    // 31.2304567 becomes 31230456 and -31.2304567 becomes -31230456, so both signs lose their last
    // part the same way.
    double scaled = std::trunc(degrees * 1000000.0);
    // The limit lies just under the largest 64-bit integer, about 9.22e18, which keeps the cast
    // below defined.
    if (!std::isfinite(scaled) || std::fabs(scaled) > 9.0e18) return 0;
    return static_cast<std::int64_t>(scaled);
}

// An absent value becomes null instead of dropping its key, so the form has the same keys for each
// point.
Json optionalNumber(const std::optional<double>& v) { return v ? sport_values::numberJson(*v) : Json(nullptr); }

// Integer 0, 0.0 and -0.0 all match; the text "0" does not.
bool isNumberZero(const Json& v) { return v.is_number() && v.get<double>() == 0.0; }

// A number or null of the upload form as the JSON writer writes it: an
// integer by its digits, a finite fraction by the writer's own shortest
// digits (the routine its dump() calls for a double).
void appendFormValue(std::string& out, const Json& v) {
    // Neither conversion writes a terminating zero, so the returned end pointer decides how much
    // is appended. A 64-bit integer takes at most 20 characters and a shortest double not many
    // more, so 64 is ample.
    char digits[64];
    if (v.is_number_integer()) {
        out.append(digits, std::to_chars(digits, digits + sizeof digits, v.get<std::int64_t>()).ptr);
    } else if (v.is_number_float() && std::isfinite(v.get<double>())) {
        // std::to_chars would write 5.0 as 5, while this routine writes 5.0 as dump() does. It
        // lives in the library's detail namespace, so check it when the library is updated.
        out.append(digits, nlohmann::detail::to_chars(digits, digits + sizeof digits, v.get<double>()));
    } else if (v.is_null()) {
        out += "null";
    } else {
        // A NaN or an infinity would end up here, and dump() writes those as null.
        out += v.dump();
    }
}

}  // namespace

void ZvRunPoint::constructByLocation(double lat, double lon, double alt, double hAcc, double vAcc, double courseDeg,
                                     double speedMps, double timestamp, std::optional<int> floorLevel) {
    latitude = lat;
    longitude = lon;
    altitude = alt;
    horizontalAccuracy = hAcc;
    verticalAccuracy = vAcc;
    course = courseDeg;
    speed = speedMps;
    time = timestamp;
    level = floorLevel ? static_cast<double>(*floorLevel) : 0.0;
    resumePoint = 0.0;
    isDiscard = false;
    discardRes = std::string();
}

void ZvRunPoint::constructByCLLocation(const platform::location::Location* l) {
    if (!l) return;
    constructByLocation(l->coordinate.latitude, l->coordinate.longitude, l->altitude, l->horizontalAccuracy,
                        l->verticalAccuracy, l->course, l->speed, l->timestamp, l->floor);
}

// The level is not written back, so a location that goes through a point and out again loses its
// floor.
platform::location::Location ZvRunPoint::constructLoc() const {
    platform::location::Location l;
    l.coordinate = {latitude.value_or(0), longitude.value_or(0)};
    l.altitude = altitude.value_or(0);
    l.horizontalAccuracy = horizontalAccuracy.value_or(0);
    l.verticalAccuracy = verticalAccuracy.value_or(0);
    l.course = course.value_or(0);
    l.speed = speed.value_or(0);
    l.timestamp = time.value_or(0);
    return l;
}

void ZvRunPoint::constructRecordId(std::optional<double> record, std::optional<double> user,
                                   std::optional<double> sdk) {
    recordId = record;
    userId = user;
    locationSdk = sdk;
}

// Fourteen of the sixteen arguments share one type, so a call with two of them swapped still
// compiles. Only the column order tells them apart.
void ZvRunPoint::constructByLocationId(std::optional<double> id, std::optional<double> lat, std::optional<double> lon,
                                       std::optional<double> alt, std::optional<double> hAcc,
                                       std::optional<double> vAcc, std::optional<double> courseDeg,
                                       std::optional<double> speedMps, std::optional<double> timestamp,
                                       std::optional<double> lvl, std::optional<double> record,
                                       std::optional<double> user, std::optional<double> sdk,
                                       std::optional<double> resume, bool discard, std::optional<std::string> reason) {
    locationId = id;
    latitude = lat;
    longitude = lon;
    altitude = alt;
    horizontalAccuracy = hAcc;
    verticalAccuracy = vAcc;
    course = courseDeg;
    speed = speedMps;
    time = timestamp;
    level = lvl;
    recordId = record;
    userId = user;
    locationSdk = sdk;
    resumePoint = resume;
    isDiscard = discard;
    discardRes = std::move(reason);
}

// "pointId" and "runId" are not read, so locationId and recordId keep whatever they held.
void ZvRunPoint::initWithDic(const Json& dic) {
    if (!dic.is_object()) return;
    auto at = [&](const char* key) -> const Json* {
        auto it = dic.find(key);
        return it == dic.end() ? nullptr : &*it;
    };
    // Degrees win over the scaled pair; a 0 counts as "not given".
    if (const Json* a = at("a"); a && !isNumberZero(*a)) {
        // "a" 31230456 gives 31.230456. The degrees are read further down so that a finer
        // "latitude", such as 31.2304567, replaces it.
        if (auto v = sport_values::numberFrom(*a)) latitude = *v / 1000000.0;
    }
    if (const Json* b = at("b"); b && !isNumberZero(*b)) {
        if (auto v = sport_values::numberFrom(*b)) longitude = *v / 1000000.0;
    }
    // Skipping 0 protects the value taken from "a": with "a" 31230456 and "latitude" 0 the point
    // keeps 31.230456.
    if (const Json* v = at("latitude"); v && !isNumberZero(*v)) {
        if (auto d = sport_values::numberFrom(*v)) latitude = *d;
    }
    if (const Json* v = at("longitude"); v && !isNumberZero(*v)) {
        if (auto d = sport_values::numberFrom(*v)) longitude = *d;
    }
    // Only a JSON number is taken; a time given as text or null leaves the old one in place.
    if (const Json* t = at("time"); t && t->is_number()) time = t->get<double>();
    if (const Json* g = at("g")) {
        if (auto d = sport_values::numberFrom(*g)) horizontalAccuracy = *d;
    }
    if (const Json* intro = at("intro")) {
        Json parsed;
        // jsonDic writes the intro as text, but an object is taken as well. If the result is no
        // object or has no "altitude", the point's altitude stays as it was.
        if (intro->is_string()) {
            parsed = platform::parseJson(intro->get_ref<const std::string&>());
        } else {
            parsed = *intro;
        }
        if (parsed.is_object()) {
            auto alt = parsed.find("altitude");
            if (alt != parsed.end()) {
                if (auto d = sport_values::numberFrom(*alt)) altitude = *d;
            }
        }
    }
    // Reached for any dictionary, even an empty one, so earlier resume and discard marks are
    // cleared.
    resumePoint = 0.0;
    isDiscard = false;
    discardRes = std::string();
}

std::string ZvRunPoint::introText() const {
    std::string out = "{\"altitude\":";
    // JSON has no spelling for NaN or infinity, so null stands in for them and the text still
    // parses in initWithDic.
    if (altitude && std::isfinite(*altitude)) {
        out += sport_values::numberText(*altitude);
    } else {
        out += "null";
    }
    out += '}';
    return out;
}

Json ZvRunPoint::jsonDic() const {
    Json d = Json::object();
    d["a"] = latitude ? Json(microDegrees(*latitude)) : Json(nullptr);
    d["b"] = longitude ? Json(microDegrees(*longitude)) : Json(nullptr);
    d["pointId"] = optionalNumber(locationId);
    d["runId"] = optionalNumber(recordId);
    if (time && std::isfinite(*time)) {
        // The form carries whole seconds: 1500000000.9 goes out as 1500000000, and a point read
        // back has lost the fraction.
        d["time"] = static_cast<std::int64_t>(std::trunc(*time));
    } else {
        d["time"] = nullptr;
    }
    d["g"] = optionalNumber(horizontalAccuracy);
    d["latitude"] = optionalNumber(latitude);
    d["longitude"] = optionalNumber(longitude);
    // Stored as a string that holds JSON, not as a nested object, so its quotes get escaped when
    // the dictionary is dumped.
    d["intro"] = introText();
    return d;
}

// Has to match jsonDic().dump() character for character. A new member belongs at its alphabetical
// place among the fixed key texts, not at the end.
void ZvRunPoint::appendJsonText(std::string& out) const {
    // jsonDic's members in the object's (sorted) key order.
    out += "{\"a\":";
    appendFormValue(out, latitude ? Json(microDegrees(*latitude)) : Json(nullptr));
    out += ",\"b\":";
    appendFormValue(out, longitude ? Json(microDegrees(*longitude)) : Json(nullptr));
    out += ",\"g\":";
    appendFormValue(out, optionalNumber(horizontalAccuracy));
    // The intro text holds no control characters: only quotes need escaping.
    out += ",\"intro\":\"";
    // {"altitude":null} goes in as {\"altitude\":null}, which is how dump() writes the same
    // string.
    for (const char c : introText()) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += "\",\"latitude\":";
    appendFormValue(out, optionalNumber(latitude));
    out += ",\"longitude\":";
    appendFormValue(out, optionalNumber(longitude));
    out += ",\"pointId\":";
    appendFormValue(out, optionalNumber(locationId));
    out += ",\"runId\":";
    appendFormValue(out, optionalNumber(recordId));
    out += ",\"time\":";
    appendFormValue(out,
                    time && std::isfinite(*time) ? Json(static_cast<std::int64_t>(std::trunc(*time))) : Json(nullptr));
    out += '}';
}

std::string ZvRunPoint::listText(const std::vector<std::shared_ptr<ZvRunPoint>>& points) {
    std::string out = "[";
    // About 180 characters a point.
    out.reserve(2 + points.size() * 192);
    // A flag rather than the index decides on the comma, because null entries are skipped: a null
    // followed by one point must not give "[,". An empty list gives "[]".
    bool first = true;
    for (const auto& p : points) {
        if (!p) continue;
        if (!first) out += ',';
        first = false;
        p->appendJsonText(out);
    }
    out += ']';
    return out;
}

std::shared_ptr<ZvRunPoint> ZvRunPoint::constructFrom(const ZVPathPointModel& path) {
    auto p = std::make_shared<ZvRunPoint>();
    p->locationId = path.pointId;
    if (path.latitude) p->latitude = *path.latitude / 1000000.0;
    if (path.longitude) p->longitude = *path.longitude / 1000000.0;
    // Degrees replace the scaled value here too, but unlike in initWithDic a 0 counts as given.
    if (path.gLatitude) p->latitude = *path.gLatitude;
    if (path.gLongitude) p->longitude = *path.gLongitude;
    p->horizontalAccuracy = path.gpsAccuracy;
    // A missing time becomes 0 here, while the other missing values stay absent.
    p->time = path.time.value_or(0.0);
    // Taken from localRunnerID, not from the path's runId. ZVPathPointModel::initWithDic leaves
    // localRunnerID absent, so it has to be set before this call if the point is to have a record
    // id.
    p->recordId = path.localRunnerID;
    return p;
}

const std::vector<std::pair<std::string, std::string>>& ZvRunPoint::jsonKeyPathsByPropertyKey() {
    // A list of pairs, since latitude and longitude each appear twice; a map keyed by property
    // would keep one entry of each.
    static const std::vector<std::pair<std::string, std::string>> map = {
        {"latitude", "a"},           {"longitude", "b"},       {"locationId", "pointId"},  {"recordId", "runId"},
        {"horizontalAccuracy", "g"}, {"latitude", "latitude"}, {"longitude", "longitude"},
    };
    return map;
}

const std::vector<std::string>& ZvRunPoint::toJsonIgnoreKey() {
    static const std::vector<std::string> keys = {"costTime", "mile"};
    return keys;
}
