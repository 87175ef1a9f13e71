/*
 * Searches and thins out JSON lists by field, and adds a few time and language conversions. The
 * field helpers read through msUtilField, which keeps a missing field apart from a null one;
 * uniqArray and extractArray then use find to see whether a value was met before. Input that is
 * not an array yields -1 or an empty array.
 */
#include "foundation/util/ms_util.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/locale.h"

namespace {

// The field of an object, or nothing (a missing field is not null).
const Json* msUtilField(const Json& object, const std::string& name) {
    // The result points into the object, so it is usable only while that object lives unchanged.
    if (!object.is_object()) return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

long MSUtil::findByField(const Json& list, const std::string& fieldName, const Json& fieldValue) {
    if (!list.is_array()) return -1;
    for (size_t i = 0; i < list.size(); ++i) {
        const Json* v = msUtilField(list[i], fieldName);
        // Searching for null therefore matches an explicit null, not an absent field.
        if (v && *v == fieldValue) return static_cast<long>(i);
    }
    return -1;
}

long MSUtil::find(const Json& list, const Json& value) {
    if (!list.is_array()) return -1;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == value) return static_cast<long>(i);
    }
    return -1;
}

Json MSUtil::findArrayByField(const Json& list, const std::string& fieldName, const Json& fieldValue) {
    Json out = Json::array();
    if (!list.is_array()) return out;
    for (const auto& o : list) {
        const Json* v = msUtilField(o, fieldName);
        if (v && *v == fieldValue) out.push_back(o);
    }
    return out;
}

Json MSUtil::uniqArray(const Json& list, const std::string& field) {
    Json out = Json::array();
    Json seen = Json::array();
    if (!list.is_array()) return out;
    for (const auto& o : list) {
        const Json* v = msUtilField(o, field);
        // Here a missing field does become null, so objects without the field and objects with a
        // null there form one group, of which the first is kept.
        Json key = v ? *v : Json();
        // Each element is checked against all values seen so far, so the cost grows with list
        // length times distinct values.
        if (find(seen, key) >= 0) continue;
        seen.push_back(key);
        out.push_back(o);
    }
    return out;
}

Json MSUtil::extractArray(const Json& list, const std::string& field) {
    Json out = Json::array();
    if (!list.is_array()) return out;
    for (const auto& o : list) {
        const Json* v = msUtilField(o, field);
        // Unlike uniqArray, objects lacking the field are skipped, while an explicit null is kept
        // once.
        if (v && find(out, *v) < 0) out.push_back(*v);
    }
    return out;
}

double MSUtil::dateToTimestamp(std::optional<double> date) { return date ? *date * 1000.0 : 0.0; }

double MSUtil::timestampToDateForUnix(std::optional<double> seconds) { return seconds ? *seconds : platform::now(); }

int MSUtil::getTimeOffset() { return platform::currentTimeZone().secondsFromGMT(platform::now()); }

std::string MSUtil::getPreferredLanguage() {
    platform::Locale l = platform::currentLocale();
    return l.script.empty() ? l.language : l.language + "-" + l.script;
}

double MSUtil::getDayBeginDateByDate(double date, std::int64_t dayOffset) {
    // The days are added before cutting to midnight: 28 February 18:00 plus one step is 1 March
    // 18:00, which gives 1 March 00:00.
    return platform::Calendar::current().startOfDay(date + 86400.0 * dayOffset);
}
