// Records: upload with the point list, the list, the path points, edits
// and deletion.
#include "platform/appserver/app_core.h"

#include <array>
#include <cmath>
#include <optional>
#include "platform/runtime/json_depth.h"

namespace platform::appserver {

namespace {

constexpr std::int64_t kRecordsRideKind = 3;
constexpr std::size_t kRecordsMaxPoints = 200000;

constexpr double kRecordsLatestTime = 4102444800;  // 2100-01-01

// What a point holds under one of the keys it is judged by.
struct RecordsPointValue {
    enum Kind { Absent, Null, Number, Other } kind = Absent;
    double number = 0;
};

// The point list read as it streams by: no document is built, only each
// point's place and time are kept until the point ends. The first fault is
// kept and told only once the whole text has read as JSON, so every text
// gets the refusal a parsed document would have given.
class RecordsPointReader final : public nlohmann::json_sax<Json> {
public:
    explicit RecordsPointReader(const std::string& field) : field_(field) {}

    bool null() override { return value(RecordsPointValue{RecordsPointValue::Null}); }
    bool boolean(bool) override { return value(RecordsPointValue{RecordsPointValue::Other}); }
    bool number_integer(number_integer_t v) override { return number(static_cast<double>(v)); }
    bool number_unsigned(number_unsigned_t v) override { return number(static_cast<double>(v)); }
    bool number_float(number_float_t v, const string_t&) override { return number(v); }
    bool string(string_t&) override { return value(RecordsPointValue{RecordsPointValue::Other}); }
    bool binary(binary_t&) override { return value(RecordsPointValue{RecordsPointValue::Other}); }
    bool start_object(std::size_t) override {
        if (depth_ == 1) {
            point_ = {};
            inPoint_ = true;
        } else {
            value(RecordsPointValue{RecordsPointValue::Other});
        }
        return open();
    }
    bool key(string_t& k) override {
        if (depth_ == 2 && inPoint_) {
            slot_ = -1;
            for (int i = 0; i < kKeys; ++i)
                if (k == kKeyNames[i]) slot_ = i;
        }
        return true;
    }
    bool end_object() override {
        if (--depth_ == 1 && inPoint_) {
            judge();
            inPoint_ = false;
            ++count_;
        }
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_ == 0) list_ = true;
        else value(RecordsPointValue{RecordsPointValue::Other});
        return open();
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        malformed_ = true;
        return false;
    }

    // The number of points, or the refusal the text deserves.
    std::size_t count(const std::string& text) {
        if (!Json::sax_parse(text, this) || malformed_ || !list_)
            throw Refusal{1, field_ + " must be the JSON text of a list of points"};
        if (count_ > kRecordsMaxPoints)
            throw Refusal{1, field_ + " holds more than " + std::to_string(kRecordsMaxPoints) + " points"};
        if (fault_) throw Refusal{1, *fault_};
        return count_;
    }

private:
    static constexpr int kKeys = 5;
    static constexpr const char* kKeyNames[kKeys] = {"latitude", "a", "longitude", "b", "time"};

    bool open() {
        // Deeper than the app takes from outside counts as malformed.
        if (++depth_ > kMaxJsonDepth) malformed_ = true;
        return !malformed_;
    }
    bool number(double v) { return value(RecordsPointValue{RecordsPointValue::Number, v}); }
    // A value at the list's level is a point that is no dictionary; one at a
    // point's level fills the key just read (the last of a repeated key wins).
    bool value(RecordsPointValue v) {
        if (depth_ == 1) {
            fail("must list point dictionaries", true);
            ++count_;
        } else if (depth_ == 2 && inPoint_ && slot_ >= 0) {
            point_[slot_] = v;
            slot_ = -1;
        } else if (depth_ == 2) {
            slot_ = -1;
        }
        return true;
    }
    void fail(const std::string& why, bool whole) {
        if (fault_) return;
        fault_ = whole ? field_ + " " + why : field_ + ": point " + std::to_string(count_) + " " + why;
    }
    // One coordinate: in degrees, or in millionths of a degree (the app
    // sends both; either may be null).
    void coordinate(int degrees, int micro, double bound) {
        bool given = false;
        for (const auto& [slot, scale] : {std::pair<int, double>{degrees, 1}, {micro, 1e6}}) {
            const auto& v = point_[slot];
            if (v.kind == RecordsPointValue::Absent || v.kind == RecordsPointValue::Null) continue;
            if (v.kind != RecordsPointValue::Number || !(std::fabs(v.number / scale) <= bound)) {
                fail(std::string("has an impossible ") + kKeyNames[slot], false);
                return;
            }
            given = true;
        }
        if (!given) fail(std::string("has no ") + kKeyNames[degrees], false);
    }
    void judge() {
        if (fault_) return;
        coordinate(0, 1, 90);
        if (fault_) return;
        coordinate(2, 3, 180);
        if (fault_) return;
        const auto& time = point_[4];
        if (time.kind != RecordsPointValue::Number || !(time.number >= 0 && time.number <= kRecordsLatestTime))
            fail("has no time or an impossible one", false);
    }

    const std::string& field_;
    int depth_ = 0;
    bool list_ = false;
    bool malformed_ = false;
    bool inPoint_ = false;
    int slot_ = -1;
    std::array<RecordsPointValue, kKeys> point_{};
    std::size_t count_ = 0;
    std::optional<std::string> fault_;
};

// The point list: the JSON text of a list of point dictionaries, each with
// its place and its time.
std::size_t recordsPointCount(const std::string& field, const std::string& text) {
    return RecordsPointReader(field).count(text);
}

Json recordsDict(const Json& row) {
    Json d = Json::object();
    for (const char* key : {"runner_id", "user_id", "kind_id", "distance", "cost_time", "avg_pace", "avg_speed", "time",
                            "activity_id", "caloric", "weather", "feeling", "location_sdk", "inner_kind", "run_source",
                            "audio_id", "status", "points"}) {
        auto it = row.find(key);
        if (it != row.end() && !it->is_null()) d[key] = *it;
    }
    return d;
}

Json recordsOwned(AppServer::Core& core, std::int64_t runnerId, std::int64_t userId) {
    Json row = core.db.queryOne("SELECT * FROM records WHERE runner_id = ? AND user_id = ?", {runnerId, userId});
    if (row.is_null())
        throw Refusal{1, "user " + std::to_string(userId) + " has no record " + std::to_string(runnerId)};
    return row;
}

Json recordsOpt(const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(); }
Json recordsOpt(const std::optional<double>& v) { return v ? Json(*v) : Json(); }
Json recordsOpt(const std::optional<std::string>& v) { return v ? Json(*v) : Json(); }

ApiReply recordsReport(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const std::int64_t kind = r.requiredInt("kind_id", 0, 99);
    const double distance = r.requiredNumber("distance", 0, 1e7);
    const double cost = r.requiredNumber("cost_time", 0, 1e7);
    const std::int64_t time = r.requiredInt("time", 0, 4102444800);
    const auto pace = r.optionalNumber("avg_pace", 0, 1e7);
    const auto speed = r.optionalNumber("avg_speed", 0, 1e4);
    const auto runnerId = r.optionalInt("runner_id", INT64_MIN + 1, INT64_MAX);
    const auto activity = r.optionalInt("activity_id", INT64_MIN + 1, INT64_MAX);
    const auto caloric = r.optionalNumber("caloric", 0, 1e7);
    const auto weather = r.optional("weather", 256);
    const auto feeling = r.optional("feeling", 2000);
    const auto sdk = r.optionalInt("location_sdk", -1, 9);
    const auto innerKind = r.optionalInt("inner_kind", -1, 99);
    const auto runSource = r.optional("run_source", 64);
    const auto detail = r.optional("detail", core.options.maxFormBytes);
    const std::size_t points = detail ? recordsPointCount("detail", *detail) : 0;

    // Which row: the server's id of an earlier upload, or the same local
    // record (or the same start) sent again.
    Json existing;
    std::optional<std::int64_t> localId;
    if (runnerId && *runnerId > 0) {
        existing = recordsOwned(core, *runnerId, user);
    } else {
        if (runnerId && *runnerId < 0) localId = *runnerId;
        existing = localId ? core.db.queryOne("SELECT * FROM records WHERE user_id = ? AND local_id = ? AND time = ?",
                                              {user, *localId, time})
                           : core.db.queryOne(
                                 "SELECT * FROM records WHERE user_id = ? AND local_id IS NULL AND "
                                 "kind_id = ? AND time = ?",
                                 {user, kind, time});
    }
    const Json values = {kind,
                         distance,
                         cost,
                         recordsOpt(pace),
                         recordsOpt(speed),
                         time,
                         recordsOpt(activity),
                         recordsOpt(caloric),
                         recordsOpt(weather),
                         recordsOpt(feeling),
                         recordsOpt(sdk),
                         recordsOpt(innerKind),
                         recordsOpt(runSource),
                         r.now};
    std::int64_t id = 0;
    if (existing.is_null()) {
        Json params = {user, recordsOpt(localId)};
        for (const auto& v : values) params.push_back(v);
        params.push_back(recordsOpt(detail));
        params.push_back(static_cast<std::int64_t>(points));
        params.push_back(r.now);
        if (!core.db.exec("INSERT INTO records(user_id, local_id, kind_id, distance, cost_time, avg_pace, avg_speed, "
                          "time, activity_id, caloric, weather, feeling, location_sdk, inner_kind, run_source, "
                          "updated, detail, points, created) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                          "?, ?, ?)",
                          params))
            throw Refusal{1, "the record could not be stored"};
        id = core.db.lastInsertId();
    } else {
        id = existing["runner_id"].get<std::int64_t>();
        Json params = values;
        params.push_back(id);
        core.db.exec(
            "UPDATE records SET kind_id = ?, distance = ?, cost_time = ?, avg_pace = ?, avg_speed = ?, "
            "time = ?, activity_id = ?, caloric = ?, weather = ?, feeling = ?, location_sdk = ?, "
            "inner_kind = ?, run_source = ?, updated = ? WHERE runner_id = ?",
            params);
        if (detail)
            core.db.exec("UPDATE records SET detail = ?, points = ? WHERE runner_id = ?",
                         {*detail, static_cast<std::int64_t>(points), id});
    }
    return ApiReply::ok({{"runner_id", id}});
}

ApiReply recordsReportPath(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const std::int64_t id = r.requiredInt("runner_id", 1, INT64_MAX);
    const std::string detail = r.required("detail", core.options.maxFormBytes);
    const auto inner = r.optional("inner_detail", core.options.maxFormBytes);
    const std::size_t points = recordsPointCount("detail", detail);
    recordsOwned(core, id, user);
    core.db.exec("UPDATE records SET detail = ?, inner_detail = ?, points = ?, updated = ? WHERE runner_id = ?",
                 {detail, recordsOpt(inner), static_cast<std::int64_t>(points), r.now, id});
    return ApiReply::ok({{"runner_id", id}});
}

// A page of the user's own records, newest first, any stretch of them: the
// rows carry no points, so even all of a long history is a small answer.
ApiReply recordsList(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const auto one = r.optionalInt("runner_id", INT64_MIN + 1, INT64_MAX);
    const auto kind = r.optionalInt("kind_id", 0, 99);
    const std::int64_t begin = r.optionalInt("begin_cnt", 0, INT32_MAX).value_or(0);
    const std::int64_t end = r.optionalInt("end_cnt", 0, INT32_MAX).value_or(begin + 10);
    if (end < begin) throw Refusal{1, "end_cnt must not be below begin_cnt"};
    // Without a kind the list holds every kind but rides, which have a list
    // of their own (kind_id 3).
    std::string where = "user_id = ?";
    Json params = {user};
    if (kind) {
        where += " AND kind_id = ?";
        params.push_back(*kind);
    } else {
        where += " AND kind_id <> ?";
        params.push_back(kRecordsRideKind);
    }
    Json totals = core.db.queryOne(
        "SELECT COUNT(*) AS n, COALESCE(SUM(distance), 0) AS d, "
        "COALESCE(SUM(cost_time), 0) AS t FROM records WHERE " +
            where,
        params);
    Json pageParams = params;
    std::string sql = "SELECT * FROM records WHERE " + where;
    if (one) {
        sql += " AND runner_id = ?";
        pageParams.push_back(*one);
    }
    sql += " ORDER BY time DESC, runner_id DESC LIMIT ? OFFSET ?";
    pageParams.push_back(end - begin);
    pageParams.push_back(begin);
    Json infos = Json::array();
    for (const Json& row : core.db.query(sql, pageParams)) infos.push_back(recordsDict(row));
    return ApiReply::ok({{"total_cnt", totals["n"]},
                         {"total_distance", totals["d"]},
                         {"total_cost_time", totals["t"]},
                         {"infos", infos}});
}

// The points of one of the user's own records. Another user's record is
// answered as one that does not exist: ids are sequential and tell nothing.
ApiReply recordsPath(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t id = r.requiredInt("runner_id", 1, INT64_MAX);
    if (auto user = r.field("user_id"); user && *user != std::to_string(*r.sessionUser)) r.actingUser();
    Json row = core.db.queryOne(
        "SELECT runner_id, user_id, detail, inner_detail FROM records WHERE runner_id = ? AND user_id = ?",
        {id, *r.sessionUser});
    if (row.is_null()) throw Refusal{1, "there is no record " + std::to_string(id)};
    Json answer = {{"runner_id", id},
                   {"user_id", row["user_id"]},
                   {"detail", row["detail"].is_string() ? row["detail"] : Json("[]")}};
    if (row["inner_detail"].is_string()) answer["inner_detail"] = row["inner_detail"];
    return ApiReply::ok(answer);
}

ApiReply recordsDelete(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const std::int64_t id = r.requiredInt("runner_id", 1, INT64_MAX);
    recordsOwned(core, id, user);
    core.db.exec("DELETE FROM records WHERE runner_id = ?", {id});
    return ApiReply::ok({{"runner_id", id}});
}

ApiReply recordsModify(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const std::int64_t id = r.requiredInt("runner_id", 1, INT64_MAX);
    const auto audio = r.optionalInt("audio_id", 0, INT64_MAX);
    const auto feeling = r.optional("feeling", 2000);
    recordsOwned(core, id, user);
    if (audio) core.db.exec("UPDATE records SET audio_id = ? WHERE runner_id = ?", {*audio, id});
    if (feeling) core.db.exec("UPDATE records SET feeling = ? WHERE runner_id = ?", {*feeling, id});
    return ApiReply::ok({{"runner_id", id}});
}

// The daily aim of each kind the home tab reads (outdoor run, ride, walk):
// today's distance of the caller's records started since midnight of the
// user's day (the request's time zone), against a fixed aim; no aim change,
// no reward of its own; the red packets waiting for the user are announced.
ApiReply recordsAim(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    constexpr double kAimDay = 86400, kAimMetres = 2000;
    const double zone = static_cast<double>(r.zoneOffset());
    const double dayStart = std::floor((r.now + zone) / kAimDay) * kAimDay - zone;
    Json days = Json::array();
    for (std::int64_t kind : {std::int64_t{0}, kRecordsRideKind, std::int64_t{4}}) {
        Json sum = core.db.queryOne(
            "SELECT COALESCE(SUM(distance), 0) AS d FROM records WHERE user_id = ? AND "
            "kind_id = ? AND time >= ? AND time < ?",
            {user, kind, dayStart, dayStart + kAimDay});
        const double today = sum.value("d", 0.0);
        days.push_back({{"kind_id", kind},
                        {"today_distance", today},
                        {"aim_distance", kAimMetres},
                        {"aim_add_percent", 0},
                        {"today_reward", 0},
                        {"reward", 0},
                        {"status", today >= kAimMetres ? 3 : 0}});
    }
    return ApiReply::ok({{"day_infos", days}, {"new_rewards", announcedRedPackets(core, user)}});
}

}  // namespace

const std::vector<ApiRoute>& recordRoutes() {
    static const std::vector<ApiRoute> routes = {
        {"/sport/report_runner_info", true, &recordsReport},
        {"/sport/report_runner_path_data", true, &recordsReportPath},
        {"/sport/get_runner_info", true, &recordsList},
        {"/sport/get_runner_path_data", true, &recordsPath},
        {"/sport/delete_runner_info", true, &recordsDelete},
        {"/sport/modify_runner_info", true, &recordsModify},
        {"/sport/get_user_run_aim_v2", true, &recordsAim},
    };
    return routes;
}

}  // namespace platform::appserver
