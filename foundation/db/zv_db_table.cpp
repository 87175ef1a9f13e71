/*
 * Holds the SQL for the sport records and the local id counter, and converts between RunnerTable
 * rows and ZVRunModel objects. The record lookups share one column list, and modelFromRow reads
 * values by their position in it, so the list, the insert and the reader have to change together.
 * Single lookups, list lookups, earliest-time queries and deletes each pass through a helper that
 * checks the connection and binds the id. New local ids come from a single counter row, which must
 * exist before one can be handed out.
 */
#include "foundation/db/zv_db_table.h"

#include <sqlite3.h>

#include "foundation/db/ms_database.h"
#include "foundation/db/ms_mts_db.h"

namespace {

// The order is a contract: the insert binds its values in this order and modelFromRow reads by
// index, with LocalRunnerID at 0, RunnerID at 13 and local_status at 24. A column added in the
// middle shifts every index after it. It is a macro so that the literals join into whole
// statements at compile time.
#define ZV_RUNNER_COLUMNS                                                                             \
    "LocalRunnerID,UserID,KindID,Distance,Time,CostTime,AvgPace,AvgSpeed,ActivityID,Caloric,Weather," \
    "Feeling,Detail,RunnerID,IsUp,IsGetRunnerID,Status,AudioID,AudioUrlStr,AudioName,LocationSdk,"    \
    "InnerKind,Expand,RunSource,local_status"

// An existing table is left unchanged, so a column added here reaches older files only through an
// ALTER, as ZVDB::upgradeDb does for local_status. In SQLite an integer column still keeps a value
// with a fraction, which is how Distance can hold 812.6.
constexpr const char* kCreateRunner =
    "CREATE TABLE if not exists RunnerTable (LocalRunnerID integer PRIMARY KEY AUTOINCREMENT,UserID integer,"
    "KindID integer,Distance integer,Time integer,CostTime integer,AvgPace integer,AvgSpeed integer,"
    "ActivityID integer,Caloric integer,Weather text,Feeling text,Detail text,RunnerID integer,IsUp Boolean,"
    "IsGetRunnerID Boolean,Status integer,AudioID integer,AudioUrlStr text,AudioName text,LocationSdk integer,"
    "InnerKind integer,Expand text,RunSource text,local_status integer)";

// One placeholder for each of the 25 listed columns, filled in list order.
constexpr const char* kInsertRunner =
    "INSERT INTO RunnerTable (" ZV_RUNNER_COLUMNS ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

// RunnerID is the key here and is bound last, after 24 new values. LocalRunnerID is among the
// values set and is the primary key, so the statement fails if another row already holds that
// local id.
constexpr const char* kUpdateByRunnerID =
    "UPDATE RunnerTable SET LocalRunnerID=?,UserID=?,KindID=?,Distance=?,Time=?,CostTime=?,AvgPace=?,"
    "AvgSpeed=?,ActivityID=?,Caloric=?,Weather=?,Feeling=?,Detail=?,IsUp=?,IsGetRunnerID=?,Status=?,AudioID=?,"
    "AudioUrlStr=?,AudioName=?,LocationSdk=?,InnerKind=?,Expand=?,RunSource=?,local_status=? WHERE RunnerID=?";

// The same order as the statement above except at the two ends: RunnerID takes the first slot and
// LocalRunnerID the last. Through this one a record known by its local id can receive its
// RunnerID.
constexpr const char* kUpdateByLocalRunnerID =
    "UPDATE RunnerTable SET RunnerID=?,UserID=?,KindID=?,Distance=?,Time=?,CostTime=?,AvgPace=?,"
    "AvgSpeed=?,ActivityID=?,Caloric=?,Weather=?,Feeling=?,Detail=?,IsUp=?,IsGetRunnerID=?,Status=?,AudioID=?,"
    "AudioUrlStr=?,AudioName=?,LocationSdk=?,InnerKind=?,Expand=?,RunSource=?,local_status=? "
    "WHERE LocalRunnerID=?";

// A whole number as stored; a fraction cut toward zero.
double wholeAt(const MSResultSet& rs, int i) { return static_cast<double>(rs.int64ForColumnIndex(i)); }

// The stored value with its fraction; integers come back exactly.
double realAt(const MSResultSet& rs, int i) {
    // SQLite keeps a type per value, not per column: in the same column 812 is stored as an
    // integer and 812.6 as a real, so each row has to be asked.
    if (rs.columnType(i) == SQLITE_INTEGER) return static_cast<double>(rs.int64ForColumnIndex(i));
    return rs.doubleForColumnIndex(i);
}

// The result set must already stand on a row, so callers run next() first. Each index below is a
// position in ZV_RUNNER_COLUMNS.
std::shared_ptr<ZVRunModel> modelFromRow(const MSResultSet& rs) {
    auto m = std::make_shared<ZVRunModel>();
    m->localRunnerID = wholeAt(rs, 0);
    m->userID = wholeAt(rs, 1);
    m->kindID = wholeAt(rs, 2);
    // Distance, costTime, avgPace and avgSpeed go through realAt; reading them with wholeAt would
    // turn 812.6 into 812, and a later full update would store the loss.
    m->distance = realAt(rs, 3);
    m->time = wholeAt(rs, 4);
    m->costTime = realAt(rs, 5);
    m->avgPace = realAt(rs, 6);
    m->avgSpeed = realAt(rs, 7);
    m->activityID = wholeAt(rs, 8);
    m->caloric = wholeAt(rs, 9);
    m->weather = rs.stringForColumnIndex(10);
    m->feeling = rs.stringForColumnIndex(11);
    m->detail = rs.stringForColumnIndex(12);
    m->runnerID = wholeAt(rs, 13);
    // Flags are stored as numbers; any value but 0 counts as set, and NULL reads as 0 and so as
    // not set.
    m->isUp = rs.int64ForColumnIndex(14) != 0;
    m->isGetRunner = rs.int64ForColumnIndex(15) != 0;
    m->status = wholeAt(rs, 16);
    m->audioID = wholeAt(rs, 17);
    m->audioUrlStr = rs.stringForColumnIndex(18);
    m->audioName = rs.stringForColumnIndex(19);
    m->locationSdk = wholeAt(rs, 20);
    m->innerKind = wholeAt(rs, 21);
    m->expand = rs.stringForColumnIndex(22);
    m->runSource = rs.stringForColumnIndex(23);
    m->localStatus = wholeAt(rs, 24);
    return m;
}

// Only the first row is used. RunnerID is not declared unique, so when several rows share one, the
// statement does not settle which of them is returned.
std::shared_ptr<ZVRunModel> selectOne(MSDatabase* db, const char* sql, std::initializer_list<MSSqlValue> args) {
    if (!db) return nullptr;
    MSResultSet rs = db->executeQuery(sql, args);
    if (!rs.next()) return nullptr;
    return modelFromRow(rs);
}

// An empty list stands both for no matching rows and for no connection; callers cannot tell the
// two apart.
ZVRunModelList selectList(MSDatabase* db, const char* sql, std::initializer_list<MSSqlValue> args) {
    ZVRunModelList out;
    if (!db) return out;
    MSResultSet rs = db->executeQuery(sql, args);
    while (rs.next()) out.push_back(modelFromRow(rs));
    return out;
}

#define ZV_SELECT_RUNNER "SELECT " ZV_RUNNER_COLUMNS " FROM RunnerTable "
constexpr const char* kWhereRunnerID = ZV_SELECT_RUNNER "WHERE RunnerID=?";
constexpr const char* kWhereLocalRunnerID = ZV_SELECT_RUNNER "WHERE LocalRunnerID=?";
// KindID 3 marks the rides. The cycle lookups add it to the id, so the id of a record of another
// kind finds nothing.
constexpr const char* kWhereCycleRunnerID = ZV_SELECT_RUNNER "WHERE RunnerID=? AND KindID=3";
constexpr const char* kWhereCycleLocalRunnerID = ZV_SELECT_RUNNER "WHERE LocalRunnerID=? AND KindID=3";
// A row whose IsUp or local_status is NULL matches neither condition and is passed over, which is
// why the upgrade fills local_status in for the rows it finds.
constexpr const char* kWhereFirstNoUpload = ZV_SELECT_RUNNER "WHERE IsUp=0 AND UserID=? and local_status = 1 limit 0,1";
// The complement of the ride lists, except that a row with a NULL KindID is in neither, because
// comparing NULL with 3 is not true in SQL.
constexpr const char* kWhereAllRuns = ZV_SELECT_RUNNER "WHERE UserID=? AND KindID!=3";
constexpr const char* kWhereAllRunsDesc = ZV_SELECT_RUNNER "WHERE UserID=? AND KindID!=3 order by Time desc";
constexpr const char* kWhereAllCycles = ZV_SELECT_RUNNER "WHERE UserID=? AND KindID=3";
constexpr const char* kWhereAllCyclesDesc = ZV_SELECT_RUNNER "WHERE UserID=? AND KindID=3 order by Time desc";
constexpr const char* kWhereAllNoUpload = ZV_SELECT_RUNNER "WHERE IsUp=0 AND UserID=? AND local_status = 1";

// MIN without GROUP BY yields exactly one row even when nothing matches, holding NULL, which reads
// as 0. So a user without records gets 0, and nothing is returned only without a connection or
// when the query fails.
std::optional<std::int64_t> minTime(MSDatabase* db, const char* statement, std::optional<double> userID) {
    if (!db) return std::nullopt;
    MSResultSet rs = db->executeQuery(statement, {userID});
    if (!rs.valid() || !rs.next()) return std::nullopt;
    return rs.int64ForColumnIndex(0);
}

// Deletes rows and their points in one step: all or nothing, inside or
// outside a caller's transaction. No row of that id is a failure: the caller
// meant a record that is not there.
bool deleteRecords(MSDatabase* db, const char* deletePoints, const char* deleteRows, std::optional<double> id) {
    if (!db) return false;
    // A savepoint nests inside a caller's open transaction, where a plain BEGIN would fail; with
    // none open it starts one itself.
    if (!db->executeUpdate("SAVEPOINT zv_delete_record")) return false;
    // Points go first, because their statement may look up local ids in rows that the second one
    // removes. The change count must be read right after the row delete, since it covers only the
    // latest statement. With 500 points but no row, the points are deleted, the count is 0 and the
    // rollback brings all 500 back.
    bool ok = (!deletePoints || db->executeUpdate(deletePoints, {id})) && db->executeUpdate(deleteRows, {id}) &&
              db->changes() > 0;
    // ROLLBACK TO undoes the work but leaves the savepoint open, so the RELEASE below is needed on
    // both paths; without it the transaction would stay open.
    if (!ok) db->executeUpdate("ROLLBACK TO zv_delete_record");
    db->executeUpdate("RELEASE zv_delete_record");
    return ok;
}

}  // namespace

bool ZVDBTable::createAccountNumTable(MSDatabase* db) {
    if (!db) return false;
    // The returned value covers the table only; the counter row is added as a further step, and
    // ZVDB::initDb asks for it again at its end.
    bool ok = db->executeUpdate(
        "CREATE TABLE if not exists AccountNumTable (AccountKey integer PRIMARY KEY AUTOINCREMENT,SportNum integer)");
    ensureCounterRow(db);
    return ok;
}

bool ZVDBTable::ensureCounterRow(MSDatabase* db) {
    if (!db) return false;
    // The result set lives in its own block so that it is gone before the insert writes to the
    // same table.
    bool exists;
    {
        MSResultSet rs = db->executeQuery("SELECT AccountKey FROM AccountNumTable WHERE AccountKey=?", {kCounterKey});
        // An invalid result means the query itself failed, for instance because the table is
        // missing. That must not be taken for a missing row.
        if (!rs.valid()) return false;
        exists = rs.next();
    }
    if (exists) return true;
    // Starting at -1 makes -2 the first id handed out.
    return db->executeUpdate("INSERT INTO AccountNumTable (AccountKey,SportNum) VALUES (?,?)", {kCounterKey, -1});
}

bool ZVDBTable::createRunnerTable(MSDatabase* db) { return db && db->executeUpdate(kCreateRunner); }

bool ZVDBTable::createPathPointTable(MSDatabase* db) {
    return db && db->executeUpdate(
                     "CREATE TABLE if not exists PathPointTable (PointID integer PRIMARY KEY AUTOINCREMENT,"
                     "LocalRunnerID integer,Longitude integer,latitude integer,time integer,RunnerID integer,"
                     "IsGetRunnerID Boolean)");
}

bool ZVDBTable::createAutoRecordTable(MSDatabase* db) {
    return db && db->executeUpdate(
                     "CREATE TABLE if not exists AutoRecordTable (AutoID integer PRIMARY KEY AUTOINCREMENT,"
                     "UserID integer,KindID integer,Step integer,Distance integer,BeginTime integer,EndTime integer,"
                     "Caloric integer,Type integer,DayNum integer,ReportID integer,IsUp Boolean,NetID integer,"
                     "Status integer)");
}

bool ZVDBTable::createBraceletSyncTable(MSDatabase* db) {
    return db && db->executeUpdate(
                     "CREATE TABLE if not exists BraceletSyncTable (SyncID integer PRIMARY KEY AUTOINCREMENT,"
                     "UserID integer,PointNum integer,BeginTime integer,EndTime integer,PointDetail text,"
                     "DayNum integer,BeginNum integer,EndNum integer,PeripheralUUID text)");
}

bool ZVDBTable::createBraceletDayTable(MSDatabase* db) {
    return db && db->executeUpdate(
                     "CREATE TABLE if not exists BraceletDayTable (SyncID integer PRIMARY KEY AUTOINCREMENT,"
                     "UserID integer,StepTarget integer,PointDetail text,PeripheralUUID text,DayNum integer,"
                     "IsUp Boolean,RunnerID integer,Caloric integer,Steps integer,CostTime integer,Status integer,"
                     "BeginTime integer,Distance integer,DeviceSeq text)");
}

// Unlike the tables with an AUTOINCREMENT key, this one has a text key, so the writer has to
// supply StepId.
bool ZVDBTable::createCalendarStepTable(MSDatabase* db) {
    return db && db->executeUpdate(
                     "CREATE TABLE if not exists CalendarStepTable (StepId text PRIMARY KEY,DayId text,"
                     "UserID integer,Caloric integer,Step integer,Time integer,Distance integer)");
}

// The counter runs downward: a stored -1 gives -2, the next call -3. The read and the write are
// separate statements, so two calls must not interleave, or both would get the same id.
std::optional<std::int64_t> ZVDBTable::localSportIDForNewSportDb(MSDatabase* db) {
    if (!db) return std::nullopt;
    std::int64_t next;
    {
        MSResultSet rs = db->executeQuery("SELECT SportNum FROM AccountNumTable WHERE AccountKey=?", {kCounterKey});
        if (!rs.next()) return std::nullopt;
        next = static_cast<std::int64_t>(rs.intForColumnIndex(0)) - 1;
    }
    // The id is given out only once it is stored; otherwise the next call would read the old value
    // and hand out the same number again.
    if (!db->executeUpdate("UPDATE AccountNumTable SET SportNum=? WHERE AccountKey=?", {next, kCounterKey})) {
        return std::nullopt;
    }
    return next;
}

// The values follow ZV_RUNNER_COLUMNS one by one. LocalRunnerID is the primary key, so inserting a
// local id that is already present fails and leaves the existing row alone.
bool ZVDBTable::insertDistanceRecordToDataBase(MSDatabase* db, const ZVRunModel& m) {
    if (!db) return false;
    return db->executeUpdate(kInsertRunner, {m.localRunnerID, m.userID,    m.kindID,   m.distance,    m.time,
                                             m.costTime,      m.avgPace,   m.avgSpeed, m.activityID,  m.caloric,
                                             m.weather,       m.feeling,   m.detail,   m.runnerID,    m.isUp,
                                             m.isGetRunner,   m.status,    m.audioID,  m.audioUrlStr, m.audioName,
                                             m.locationSdk,   m.innerKind, m.expand,   m.runSource,   m.localStatus});
}

// Success means the statement ran, even if no row had the id; db->changes() would tell the
// difference.
bool ZVDBTable::updateRunnerFromDataBaseAndRunnerID(MSDatabase* db, const ZVRunModel& m,
                                                    std::optional<double> runnerID) {
    if (!db) return false;
    return db->executeUpdate(
        kUpdateByRunnerID,
        {m.localRunnerID, m.userID,     m.kindID,      m.distance,    m.time,      m.costTime,    m.avgPace,
         m.avgSpeed,      m.activityID, m.caloric,     m.weather,     m.feeling,   m.detail,      m.isUp,
         m.isGetRunner,   m.status,     m.audioID,     m.audioUrlStr, m.audioName, m.locationSdk, m.innerKind,
         m.expand,        m.runSource,  m.localStatus, runnerID});
}

// Rewrites the whole row from the model, so a model read earlier also puts back its old values
// over columns changed since. Here too, an id without a row is not reported as a failure.
bool ZVDBTable::updateRunnerFromDataBaseAndLocalRunnerID(MSDatabase* db, const ZVRunModel& m,
                                                         std::optional<double> localRunnerID) {
    if (!db) return false;
    return db->executeUpdate(
        kUpdateByLocalRunnerID,
        {m.runnerID,    m.userID,     m.kindID,      m.distance,    m.time,      m.costTime,    m.avgPace,
         m.avgSpeed,    m.activityID, m.caloric,     m.weather,     m.feeling,   m.detail,      m.isUp,
         m.isGetRunner, m.status,     m.audioID,     m.audioUrlStr, m.audioName, m.locationSdk, m.innerKind,
         m.expand,      m.runSource,  m.localStatus, localRunnerID});
}

// Touches a single column, so a note can be saved without overwriting what another writer has put
// in the rest of the row.
bool ZVDBTable::updateFeelingByLocalRunnerID(MSDatabase* db, std::optional<double> localRunnerID,
                                             const std::optional<std::string>& feeling) {
    if (!db || !localRunnerID) return false;
    // SQLite counts matched rows as changed even when the new text equals the old, so saving the
    // same note again still succeeds.
    return db->executeUpdate("UPDATE RunnerTable SET Feeling=? WHERE LocalRunnerID=?", {feeling, localRunnerID}) &&
           db->changes() > 0;
}

// Track points are keyed by local id, so the RunnerID is first translated through RunnerTable. If
// several rows share it, the points of all of them go.
bool ZVDBTable::deleteRunnerFromDataBaseForRunnerID(MSDatabase* db, std::optional<double> runnerID) {
    return deleteRecords(db,
                         "DELETE FROM zv_run_point WHERE record_id IN "
                         "(SELECT LocalRunnerID FROM RunnerTable WHERE RunnerID=?)",
                         "DELETE FROM RunnerTable WHERE RunnerID=?", runnerID);
}

bool ZVDBTable::deleteRunnerRowKeepingPointsForRunnerID(MSDatabase* db, std::optional<double> runnerID) {
    // The null statement makes deleteRecords skip the points step; the check that a row was really
    // deleted still applies.
    return deleteRecords(db, nullptr, "DELETE FROM RunnerTable WHERE RunnerID=?", runnerID);
}

// Here the id is itself the record_id of the points, so no lookup in RunnerTable is needed.
bool ZVDBTable::deleteRunnerFromDataBaseForLocalRunnerID(MSDatabase* db, std::optional<double> localRunnerID) {
    return deleteRecords(db, "DELETE FROM zv_run_point WHERE record_id=?",
                         "DELETE FROM RunnerTable WHERE LocalRunnerID=?", localRunnerID);
}

std::shared_ptr<ZVRunModel> ZVDBTable::selectRunnerFromDataBaseForRunnerID(MSDatabase* db,
                                                                           std::optional<double> runnerID) {
    return selectOne(db, kWhereRunnerID, {runnerID});
}

std::shared_ptr<ZVRunModel> ZVDBTable::selectRunnerFromDataBaseForLocalRunnerID(MSDatabase* db,
                                                                                std::optional<double> localRunnerID) {
    return selectOne(db, kWhereLocalRunnerID, {localRunnerID});
}

std::shared_ptr<ZVRunModel> ZVDBTable::selectCycleFromDataBaseForRunnerID(MSDatabase* db,
                                                                          std::optional<double> runnerID) {
    return selectOne(db, kWhereCycleRunnerID, {runnerID});
}

std::shared_ptr<ZVRunModel> ZVDBTable::selectCycleFromDataBaseForLocalRunnerID(MSDatabase* db,
                                                                               std::optional<double> localRunnerID) {
    return selectOne(db, kWhereCycleLocalRunnerID, {localRunnerID});
}

std::shared_ptr<ZVRunModel> ZVDBTable::selectFirstDistanceRecordNoUploadFromAccountForUserID(
    MSDatabase* db, std::optional<double> userID) {
    return selectOne(db, kWhereFirstNoUpload, {userID});
}

ZVRunModelList ZVDBTable::selectAllRunnerFromAccountForUserID(MSDatabase* db, std::optional<double> userID) {
    return selectList(db, kWhereAllRuns, {userID});
}

ZVRunModelList ZVDBTable::selectAllRunnerFromAccountSortByTimeDescForUserID(MSDatabase* db,
                                                                            std::optional<double> userID) {
    return selectList(db, kWhereAllRunsDesc, {userID});
}

ZVRunModelList ZVDBTable::selectAllCycleFromAccountForUserID(MSDatabase* db, std::optional<double> userID) {
    return selectList(db, kWhereAllCycles, {userID});
}

ZVRunModelList ZVDBTable::selectAllCycleFromAccountSortByTimeDescForUserID(MSDatabase* db,
                                                                           std::optional<double> userID) {
    return selectList(db, kWhereAllCyclesDesc, {userID});
}

ZVRunModelList ZVDBTable::selectAllDistanceRecordNoUploadFromAccountForUserID(MSDatabase* db,
                                                                              std::optional<double> userID) {
    return selectList(db, kWhereAllNoUpload, {userID});
}

std::optional<std::int64_t> ZVDBTable::selectMinTimeOfCycleFromRunnerTableWithUserID(MSDatabase* db,
                                                                                     std::optional<double> userID) {
    return minTime(db, "SELECT MIN(Time) AS MinTime FROM RunnerTable WHERE UserID=? AND KindID=3", userID);
}

// No KindID filter: runs and rides both count, unlike the lookup above.
std::optional<std::int64_t> ZVDBTable::selectMinTimeFromRunnerTableWithUserID(MSDatabase* db,
                                                                              std::optional<double> userID) {
    return minTime(db, "SELECT MIN(Time) AS MinTime FROM RunnerTable WHERE UserID=?", userID);
}

void ZVDBTable::asyncUpdateRunnerByLocalRunnerID(MSMTSDB& database, const ZVRunModel& model, MSDbCompletion done) {
    // The lambda owns its copy of the model, so the caller may change or destroy the original
    // before the job runs. The copy's own local id selects the row, so it must be set before this
    // call.
    database.inAsyncMainDatabase(
        [snapshot = model](MSDatabase* db) {
            updateRunnerFromDataBaseAndLocalRunnerID(db, snapshot, snapshot.localRunnerID);
        },
        std::move(done));
}
