// The operations of the older tables (path points, wristband days) and the
// three that do nothing. No screen calls them; their statements keep the
// tables' file format.
#include <sqlite3.h>

#include "foundation/db/ms_database.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/sport/zv_path_point_model.h"

namespace {

// The insert binds in this order and olderPathPointFromRow reads by position, so the three change
// together.
#define ZV_PATH_POINT_COLUMNS "PointID,LocalRunnerID,Longitude,latitude,time,RunnerID,IsGetRunnerID"

// Index 1, LocalRunnerID, is selected but not copied into the model. Numbers are read as 64-bit
// integers and then widened, so a stored 3.7 would come back as 3.
std::shared_ptr<ZVPathPointModel> olderPathPointFromRow(const MSResultSet& rs) {
    auto p = std::make_shared<ZVPathPointModel>();
    p->pointId = static_cast<double>(rs.int64ForColumnIndex(0));
    p->longitude = static_cast<double>(rs.int64ForColumnIndex(2));
    p->latitude = static_cast<double>(rs.int64ForColumnIndex(3));
    p->time = static_cast<double>(rs.int64ForColumnIndex(4));
    p->runId = static_cast<double>(rs.int64ForColumnIndex(5));
    p->isGetRunner = rs.int64ForColumnIndex(6) != 0;
    return p;
}

}  // namespace

// PointID is written from the model instead of being left to AUTOINCREMENT, so a point whose id is
// already in the table is refused.
bool ZVDBTable::insertPathPointToDataBase(MSDatabase* db, const ZVPathPointModel& point) {
    if (!db) return false;
    return db->executeUpdate("INSERT INTO PathPointTable (" ZV_PATH_POINT_COLUMNS ") VALUES (?,?,?,?,?,?,?)",
                             {point.pointId, point.localRunnerID, point.longitude, point.latitude, point.time,
                              point.runId, point.isGetRunner});
}

// True means the statement ran, even if no point had the id; the record deletes, by contrast, fail
// in that case.
bool ZVDBTable::deletePathPointFromDataBaseForPathPointID(MSDatabase* db, std::optional<double> pointID) {
    return db && db->executeUpdate("DELETE FROM PathPointTable WHERE PointID=?", {pointID});
}

// Can remove many points at once, as one RunnerID may be shared by a whole track.
bool ZVDBTable::deletePathPointFromDataBaseForRunnerID(MSDatabase* db, std::optional<double> runnerID) {
    return db && db->executeUpdate("DELETE FROM PathPointTable WHERE RunnerID=?", {runnerID});
}

std::shared_ptr<ZVPathPointModel> ZVDBTable::selectPathPointFromDataBaseForPathPointID(MSDatabase* db,
                                                                                       std::optional<double> pointID) {
    if (!db) return nullptr;
    // PointID is the primary key, so at most one row can match.
    MSResultSet rs =
        db->executeQuery("SELECT " ZV_PATH_POINT_COLUMNS " FROM PathPointTable WHERE PointID=?", {pointID});
    if (!rs.next()) return nullptr;
    return olderPathPointFromRow(rs);
}

// The statement has no ORDER BY, so a caller that needs the points in track order has to sort
// them, for example by time. The local id used as the filter is not filled in on the results.
std::vector<std::shared_ptr<ZVPathPointModel>> ZVDBTable::selectAllPathPointFromAccountForLocalRunnerID(
    MSDatabase* db, std::optional<double> localRunnerID) {
    std::vector<std::shared_ptr<ZVPathPointModel>> out;
    if (!db) return out;
    MSResultSet rs =
        db->executeQuery("SELECT " ZV_PATH_POINT_COLUMNS " FROM PathPointTable WHERE LocalRunnerID=?", {localRunnerID});
    while (rs.next()) out.push_back(olderPathPointFromRow(rs));
    return out;
}

std::optional<std::int64_t> ZVDBTable::selectMinTimeFromBraceletDayTableWithDeviceSeq(
    MSDatabase* db, const std::optional<std::string>& deviceSeq) {
    if (!db) return std::nullopt;
    MSResultSet rs =
        db->executeQuery("SELECT MIN(BeginTime) AS MinTime FROM BraceletDayTable WHERE DeviceSeq=?", {deviceSeq});
    // MIN always yields one row, so a device without days passes this check and its NULL reads as
    // 0; only a failed query returns nothing here.
    if (!rs.valid() || !rs.next()) return std::nullopt;
    return rs.int64ForColumnIndex(0);
}

// BraceletDayTable is the table that has a user, a peripheral and a day
// number; AutoRecordTable has no PeripheralUUID column to ask.
std::optional<std::int64_t> ZVDBTable::selectMinTimeFromBraceletDayTableByUserID(
    MSDatabase* db, std::optional<double> userID, const std::optional<std::string>& peripheralUUID) {
    if (!db) return std::nullopt;
    // The answer is a DayNum, not a time. Sorting with LIMIT 1 gives no row when nothing matches,
    // so the caller gets nothing, where a MIN query would have led to 0.
    MSResultSet rs = db->executeQuery(
        "SELECT DayNum FROM BraceletDayTable WHERE UserID=? AND PeripheralUUID=? ORDER BY DayNum ASC LIMIT 1",
        {userID, peripheralUUID});
    if (!rs.valid() || !rs.next()) return std::nullopt;
    return rs.int64ForColumnIndex(0);
}

// Answers true without looking at its arguments, even with a null connection, so the result says
// nothing about stored data.
bool ZVDBTable::updateAccountFromDataBase(MSDatabase*, const UserModel*, std::optional<double>) { return true; }

bool ZVDBTable::updatePathPointFromDataBase(MSDatabase*, const ZVPathPointModel&, std::optional<double>) {
    return true;
}

// Null whatever the id, so callers have to handle a missing account.
std::shared_ptr<UserModel> ZVDBTable::selectAccountFromDataBaseForUserID(MSDatabase*, std::optional<double>) {
    return nullptr;
}
