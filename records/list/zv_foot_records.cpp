/*
 * Reads, merges and thins out run and ride records, works out which page to ask the server for
 * next, and turns records into month groups and display texts. showType 3 picks the ride queries
 * and other values the run queries, so a sync must pass the same one throughout. A server record
 * enters through storeServerRecord, which looks up its server id and then merges or inserts.
 */
#include "records/list/zv_foot_records.h"

#include <cmath>

#include "foundation/db/zv_db_table.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/util/time_conversion.h"

namespace ZVFootRecords {

namespace {
bool footIsRide(int showType) { return showType == 3; }
std::int64_t footWhole(const std::optional<double>& v) { return static_cast<std::int64_t>(v.value_or(0)); }
bool footHasText(const std::optional<std::string>& s) { return s && !s->empty(); }
}  // namespace

ZVRunModelList selectShown(MSDatabase* db, int showType, std::optional<double> userID, bool newestFirst) {
    if (footIsRide(showType))
        return newestFirst ? ZVDBTable::selectAllCycleFromAccountSortByTimeDescForUserID(db, userID)
                           : ZVDBTable::selectAllCycleFromAccountForUserID(db, userID);
    return newestFirst ? ZVDBTable::selectAllRunnerFromAccountSortByTimeDescForUserID(db, userID)
                       : ZVDBTable::selectAllRunnerFromAccountForUserID(db, userID);
}

std::shared_ptr<ZVRunModel> selectByRunnerID(MSDatabase* db, int showType, std::optional<double> runnerID) {
    return footIsRide(showType) ? ZVDBTable::selectCycleFromDataBaseForRunnerID(db, runnerID)
                                : ZVDBTable::selectRunnerFromDataBaseForRunnerID(db, runnerID);
}

// Changes server in place, then writes it over the row with the same server id. Taking over the
// row's local id first keeps the device's key for the record.
bool mergeServerRecord(MSDatabase* db, ZVRunModel& server, const ZVRunModel& row) {
    server.localRunnerID = row.localRunnerID;
    // The device's value wins when it has one; an empty text or audio id 0 leaves the server's.
    if (row.audioID && *row.audioID != 0) server.audioID = row.audioID;
    if (footHasText(row.audioName)) server.audioName = row.audioName;
    if (footHasText(row.feeling)) server.feeling = row.feeling;
    if (footHasText(row.expand)) server.expand = row.expand;
    if (footHasText(row.detail)) server.detail = row.detail;
    // The list answer carries none of these; writing the server's empty
    // values would wipe what the device recorded.
    server.weather = row.weather;
    server.activityID = row.activityID;
    server.localStatus = row.localStatus;
    // Here the order is reversed: the device fills in just what the server left out.
    if (!server.runSource) server.runSource = row.runSource;
    if (!server.locationSdk) server.locationSdk = row.locationSdk;
    if (!server.innerKind) server.innerKind = row.innerKind;
    return ZVDBTable::updateRunnerFromDataBaseAndRunnerID(db, server, server.runnerID);
}

bool storeServerRecord(MSDatabase* db, int showType, ZVRunModel& server) {
    if (auto row = selectByRunnerID(db, showType, server.runnerID)) return mergeServerRecord(db, server, *row);
    // A record new to the device takes its server id as local id, so 603 is stored as 603.
    server.localRunnerID = server.runnerID;
    return ZVDBTable::insertDistanceRecordToDataBase(db, server);
}

// Compares neighbours in a list read once, so it needs the time order that brings copies together.
// Of a matching pair, b goes when a is uploaded, otherwise a goes.
int deleteRepeatRunData(MSDatabase* db, int showType, std::optional<double> userID) {
    auto list = selectShown(db, showType, userID, true);
    int removed = 0;
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        const auto& a = *list[i];
        const auto& b = *list[i + 1];
        if (footWhole(a.time) != footWhole(b.time) || footWhole(a.distance) != footWhole(b.distance)) continue;
        const auto& gone = a.isUp ? b : a;
        if (ZVDBTable::deleteRunnerFromDataBaseForLocalRunnerID(db, gone.localRunnerID)) ++removed;
    }
    return removed;
}

// Gives the end of the follow-up page, or nothing when the newest is stored and the total is
// reached. 40 against 5 gives 35; 6 against 6 with the newest missing gives a gap of 0, raised to
// 10.
std::optional<std::int64_t> followUpEndCount(std::int64_t totalCnt, std::int64_t localCount, bool newestStored) {
    if (newestStored && localCount >= totalCnt) return std::nullopt;
    std::int64_t want = totalCnt - localCount;
    return want < 10 ? 10 : want;
}

std::optional<FollowUpPage> nextFollowUpPage(std::int64_t totalCnt, std::int64_t localCount, FollowUpPage page,
                                             std::int64_t received) {
    // A page that came back short is taken as the end. With 40 in total, 12 here and a full page 0
    // to 10, the next one is 10 to 38.
    if (received < page.end - page.begin || localCount >= totalCnt || page.end >= totalCnt) return std::nullopt;
    const std::int64_t want = std::max<std::int64_t>(10, totalCnt - localCount);
    return FollowUpPage{page.end, page.end + want};
}

// Opens a group whenever the month differs from the record before, so the input must be in time
// order or a month could appear twice. The two arrays stay in step, index for index.
MonthGroups initRunnerArrayWithArray(const ZVRunModelList& records) {
    MonthGroups out;
    const std::string* lastMonth = nullptr;
    const TimeConversion::DayTexts texts;
    for (const auto& r : records) {
        double t = r->time.value_or(0);
        r->month = texts.month(t);
        r->monthDay = texts.monthDay(t);
        if (!lastMonth || *lastMonth != *r->month) {
            out.runArray.emplace_back();
            out.monthRunMileArray.push_back(0);
        }
        out.runArray.back().push_back(r);
        out.monthRunMileArray.back() += footWhole(r->distance);
        // Points into the record itself, which the input list keeps alive during the loop.
        lastMonth = &*r->month;
    }
    return out;
}

std::string getAvgSpeedWithDistance(double distance, double costTime) {
    const float d = static_cast<float>(distance);
    const float c = static_cast<float>(costTime);
    auto& lang = MSLocalizable::shared();
    if (d <= 0.01f) return lang.localizedStringForKey("common.pace.min.text");
    const float perKm = c / d * 1000.0f;
    // Tested before the cast, since turning an infinite float into a long is undefined.
    if (!std::isfinite(perKm)) return lang.localizedStringForKey("common.pace.max.text");
    const auto s = static_cast<long>(perKm);
    if (s > 3600) return lang.localizedStringForKey("common.pace.max.text");
    return MSFormatv(lang.localizedStringForKey("common.pace.format"), s / 60, s % 60);
}

std::string totalDistanceText(double metres) {
    // The key is chosen by metres but the number printed is kilometres: 100000 m gives 100.0.
    const float m = static_cast<float>(metres);
    const char* key = m >= 1000000.0f  ? "common.distance3.format"
                      : m >= 100000.0f ? "common.distance2.format"
                                       : "common.distance4.format";
    return MSFormatv(MSLocalizable::shared().localizedStringForKey(key), static_cast<double>(m / 1000.0f));
}

std::string costTimeText(double costTime) {
    const auto c = static_cast<long>(costTime);
    return MSFormatv("%02ld'%02ld", c / 60, c % 60) + "\"";
}

std::string typeText(double kindID) {
    auto& lang = MSLocalizable::shared();
    // A fraction in kindID is cut off before the choice is made.
    switch (static_cast<int>(kindID)) {
        case 0:
        case 1: return lang.localizedStringForKey("common.run.outdoor.text");
        case 2: return lang.localizedStringForKey("common.run.indoor.text");
        case 3: return lang.localizedStringForKey("common.ride");
        case 4: return lang.localizedStringForKey("common.walk");
        default: return lang.localizedStringForKey("common.sport.text");
    }
}

}  // namespace ZVFootRecords
