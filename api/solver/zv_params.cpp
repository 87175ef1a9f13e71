/*
 * Turns a list of parameters into the JSON object a request is made from. build walks the list and
 * formed converts each value, and a null result is the signal to leave the key out. The source
 * helpers return null for an absent value, so callers can list optional parameters without testing
 * them first. The text conversions, list elements included, go through textOf, and no state is
 * kept between calls.
 */
#include "api/solver/zv_params.h"

#include <cmath>
#include <cstdio>

#include "foundation/util/ms_app_kit.h"

namespace zvparams {

namespace {

// The bound keeps the cast to long long defined, since 9.0e18 lies just below the 64-bit limit.
// 800.0 gives "800" and 0.5 gives "0.5", while 1e19 is printed as "1e+19".
std::string realText(double d) {
    // Whole values read as integers on the server ("800", not "800.0").
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e18) {
        return std::to_string(static_cast<long long>(d));
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.16g", d);
    return buf;
}

Json listValue(const Json& list, bool keepLastComma, bool onlyIfAny) {
    if (onlyIfAny && !hasElements(list)) return nullptr;
    return joinedList(list, keepLastComma);
}

Json formed(Form form, const Json& value) {
    switch (form) {
        case Form::Unchanged: return value;
        case Form::TextOf:
        case Form::Decimal: {
            auto t = textOf(value);
            return t ? Json(std::move(*t)) : Json();
        }
        case Form::NonEmptyText: {
            auto t = textOf(value);
            // textOf also yields text for booleans, lists and objects, so the type is tested as
            // well: true reads "1" but is left out here.
            if (!t || t->empty() || !(value.is_string() || value.is_number())) return nullptr;
            return value;
        }
        case Form::JoinedList: return listValue(value, false, false);
        case Form::JoinedListIfAny: return listValue(value, false, true);
        case Form::CommaList: return listValue(value, true, false);
        case Form::CommaListIfAny: return listValue(value, true, true);
    }
    return nullptr;
}

}  // namespace

Json build(std::initializer_list<Param> params) {
    Json map = Json::object();
    for (const Param& p : params) {
        Json v = formed(p.form, p.value);
        // A repeated key takes its last value that is not null; a later null leaves the earlier
        // one standing.
        if (!v.is_null()) map[p.key] = std::move(v);
    }
    return map;
}

Json flag(bool set) { return set ? Json("1") : Json(); }

Json when(bool condition, Json value) { return condition ? std::move(value) : Json(); }

Json number(const std::optional<double>& value) {
    if (!value) return nullptr;
    double d = *value;
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e18) return static_cast<std::int64_t>(d);
    return d;
}

Json text(const std::optional<std::string>& value) { return value ? Json(*value) : Json(); }

Json deviceModel() { return MSAppKit::getDeviceModel(); }
Json osVersion() { return MSAppKit::getOSVersion(); }
Json advertisingId() { return MSAppKit::getIDFA(); }
Json hardwareAddress() {
    auto mac = MSAppKit::getMacAddress();
    return mac ? Json(*mac) : Json();
}

std::optional<std::string> textOf(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded: return std::nullopt;
        case Json::value_t::string: return value.get<std::string>();
        case Json::value_t::boolean: return std::string(value.get<bool>() ? "1" : "0");
        case Json::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
        case Json::value_t::number_unsigned: return std::to_string(value.get<std::uint64_t>());
        case Json::value_t::number_float: return realText(value.get<double>());
        default: return value.dump();
    }
}

std::string joinedList(const Json& list, bool keepLastComma) {
    std::string out;
    if (!list.is_array()) return out;
    for (const Json& e : list) {
        // A null element adds no text but keeps its comma, so positions hold: ["a", null, "b"]
        // gives "a,,b".
        out += textOf(e).value_or("");
        out += ',';
    }
    if (!keepLastComma && !out.empty()) out.pop_back();
    return out;
}

bool hasElements(const Json& list) { return list.is_array() && !list.empty(); }

}  // namespace zvparams
