/*
 * Gives an older way into the app's database file: one shared object for the current path, with
 * its own connection, offers record, path point, profile and group operations. Opening creates
 * missing tables; the 24-column RunnerTable is defined here, while the others come from table
 * classes. Each operation takes the object's mutex, then runs its own statement or calls a table
 * class, and record rows are copied into models before the lock is released. The record queries
 * share one column list, whose order the row reader depends on.
 */
#include "foundation/chatcache/zv_database.h"

#include <sqlite3.h>

#include "foundation/chatcache/zv_older_tables.h"
#include "foundation/db/ms_database.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/log/ms_log.h"
#include "foundation/models/zv_chat_group.h"
#include "foundation/sport/zv_path_point_model.h"
#include "foundation/user/user_model.h"

namespace {

// The older RunnerTable: the 24 columns before local_status.
#define ZV_OLDER_RUNNER_COLUMNS                                                                       \
    "LocalRunnerID,UserID,KindID,Distance,Time,CostTime,AvgPace,AvgSpeed,ActivityID,Caloric,Weather," \
    "Feeling,Detail,RunnerID,IsUp,IsGetRunnerID,Status,AudioID,AudioUrlStr,AudioName,LocationSdk,"    \
    "InnerKind,Expand,RunSource"
// The trailing space lets a WHERE clause follow directly. The columns come in the order
// olderModelFromRow reads them, so one added in the middle would shift every later index.
#define ZV_OLDER_SELECT "SELECT " ZV_OLDER_RUNNER_COLUMNS " FROM RunnerTable "
// These are the 22 columns besides LocalRunnerID and RunnerID. Each update sets one of those two
// in front and matches the other in its WHERE clause, so 22 + 2 = 24 values are bound.
#define ZV_OLDER_SET                                                                                    \
    "UserID=?,KindID=?,Distance=?,Time=?,CostTime=?,AvgPace=?,AvgSpeed=?,ActivityID=?,Caloric=?,"       \
    "Weather=?,Feeling=?,Detail=?,IsUp=?,IsGetRunnerID=?,Status=?,AudioID=?,AudioUrlStr=?,AudioName=?," \
    "LocationSdk=?,InnerKind=?,Expand=?,RunSource=?"

// The primary key refuses a second row with the same LocalRunnerID, but RunnerID has no such
// constraint, so several rows can share one. "If not exists" leaves a RunnerTable that is already
// in the file as it is.
constexpr const char* kOlderCreateRunner =
    "CREATE TABLE if not exists RunnerTable (LocalRunnerID integer PRIMARY KEY AUTOINCREMENT,UserID integer,"
    "KindID integer,Distance integer,Time integer,CostTime integer,AvgPace integer,AvgSpeed integer,"
    "ActivityID integer,Caloric integer,Weather text,Feeling text,Detail text,RunnerID integer,IsUp Boolean,"
    "IsGetRunnerID Boolean,Status integer,AudioID integer,AudioUrlStr text,AudioName text,LocationSdk integer,"
    "InnerKind integer,Expand text,RunSource text)";

// Guards g_olderShared and the whole opening sequence, so two threads cannot both open the file
// through sharedDataBase. It is separate from each object's mutex_.
std::mutex g_olderMutex;
std::shared_ptr<ZVDatabase> g_olderShared;

// The column is read as an integer and only then widened to double, so a stored 812.6 comes back
// as 812 and a NULL as 0.
double olderInt(const MSResultSet& rs, int i) { return static_cast<double>(rs.intForColumnIndex(i)); }

// Indexes 0 to 23 follow ZV_OLDER_RUNNER_COLUMNS, which puts RunnerID at 13, far from
// LocalRunnerID at 0. Text columns keep NULL as absent, which the number columns do not.
std::shared_ptr<ZVRunModel> olderModelFromRow(const MSResultSet& rs) {
    auto m = std::make_shared<ZVRunModel>();
    m->localRunnerID = olderInt(rs, 0);
    m->userID = olderInt(rs, 1);
    m->kindID = olderInt(rs, 2);
    m->distance = olderInt(rs, 3);
    m->time = olderInt(rs, 4);
    m->costTime = olderInt(rs, 5);
    m->avgPace = olderInt(rs, 6);
    m->avgSpeed = olderInt(rs, 7);
    m->activityID = olderInt(rs, 8);
    m->caloric = olderInt(rs, 9);
    m->weather = rs.stringForColumnIndex(10);
    m->feeling = rs.stringForColumnIndex(11);
    m->detail = rs.stringForColumnIndex(12);
    m->runnerID = olderInt(rs, 13);
    m->isUp = rs.intForColumnIndex(14) != 0;
    m->isGetRunner = rs.intForColumnIndex(15) != 0;
    m->status = olderInt(rs, 16);
    m->audioID = olderInt(rs, 17);
    m->audioUrlStr = rs.stringForColumnIndex(18);
    m->audioName = rs.stringForColumnIndex(19);
    m->locationSdk = olderInt(rs, 20);
    m->innerKind = olderInt(rs, 21);
    m->expand = rs.stringForColumnIndex(22);
    m->runSource = rs.stringForColumnIndex(23);
    return m;
}

// The statement must select the full column list and hold exactly one placeholder, which takes
// arg. No matching row gives an empty list.
ZVRunModelList olderList(MSDatabase* db, const char* sql, std::optional<double> arg) {
    ZVRunModelList out;
    MSResultSet rs = db->executeQuery(sql, {arg});
    while (rs.next()) out.push_back(olderModelFromRow(rs));
    return out;
}

// Takes the first row the query gives; when several match, no ORDER BY decides which one that is.
std::shared_ptr<ZVRunModel> olderOne(MSDatabase* db, const char* sql, std::optional<double> arg) {
    MSResultSet rs = db->executeQuery(sql, {arg});
    return rs.next() ? olderModelFromRow(rs) : nullptr;
}

// MIN over no matching rows still yields one row holding NULL, which reads as 0. An absent result
// therefore means that the query gave no row at all, not that there were no records.
std::optional<std::int64_t> olderMin(MSDatabase* db, const char* sql, std::optional<double> arg) {
    MSResultSet rs = db->executeQuery(sql, {arg});
    if (!rs.valid() || !rs.next()) return std::nullopt;
    return rs.intForColumnIndex(0);
}

}  // namespace

std::shared_ptr<ZVDatabase> ZVDatabase::sharedDataBase() {
    std::lock_guard<std::mutex> lock(g_olderMutex);
    const std::string path = ZVDB::databasePath();
    // A changed database path leads to a new object, just as a first call does. Callers that still
    // hold the former one keep its connection alive through their shared_ptr.
    if (g_olderShared && g_olderShared->path() == path) return g_olderShared;
    g_olderShared.reset();
    MSLOG_INFO("path is %@", path);
    std::unique_ptr<MSDatabase> db = MSDatabase::openWithPath(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // The former object has already been dropped, so a failed opening leaves nothing cached and
    // the next call tries again.
    if (!db) {
        MSLOG_ERROR("can not open dataBase!");
        return nullptr;
    }
    ZVDBTable::createAccountNumTable(db.get());
    ZVDBTable::createAutoRecordTable(db.get());
    ZVDBTable::createBraceletDayTable(db.get());
    ZVDBTable::createBraceletSyncTable(db.get());
    ZVDBTable::createCalendarStepTable(db.get());
    ZVDBTable::createPathPointTable(db.get());
    db->executeUpdate(kOlderCreateRunner);
    ZVTableChatGroup::createTable(db.get());
    ZVTableUserInfo::createTable(db.get());
    // The object is stored only after the creation calls have run, so no caller gets it before
    // then.
    g_olderShared = std::make_shared<ZVDatabase>(path, std::move(db));
    return g_olderShared;
}

// Takes over the connection. The methods use db_ without a check, so it must not be null;
// sharedDataBase returns early when opening fails.
ZVDatabase::ZVDatabase(std::string path, std::unique_ptr<MSDatabase> db) : path_(std::move(path)), db_(std::move(db)) {}

ZVDatabase::~ZVDatabase() = default;

std::optional<std::int64_t> ZVDatabase::localSportIDForNewSport() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ZVDBTable::localSportIDForNewSportDb(db_.get());
}

// LocalRunnerID comes from the model, so one already in the table makes the insert fail. The
// values must follow the column list, with RunnerID after Detail.
bool ZVDatabase::insertDistanceRecordToDataBase(const ZVRunModel& m) {
    std::lock_guard<std::mutex> lock(mutex_);
    return db_->executeUpdate(
        "INSERT INTO RunnerTable (" ZV_OLDER_RUNNER_COLUMNS
        ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
        {m.localRunnerID, m.userID,  m.kindID,      m.distance,  m.time,        m.costTime,  m.avgPace, m.avgSpeed,
         m.activityID,    m.caloric, m.weather,     m.feeling,   m.detail,      m.runnerID,  m.isUp,    m.isGetRunner,
         m.status,        m.audioID, m.audioUrlStr, m.audioName, m.locationSdk, m.innerKind, m.expand,  m.runSource});
}

// The argument only picks the rows: LocalRunnerID is rewritten from the model, but RunnerID stays
// as it is and m.runnerID is not used.
bool ZVDatabase::updateRunnerFromDataBaseAndRunnerID(const ZVRunModel& m, std::optional<double> runnerID) {
    std::lock_guard<std::mutex> lock(mutex_);
    return db_->executeUpdate(
        "UPDATE RunnerTable SET LocalRunnerID=?," ZV_OLDER_SET " WHERE RunnerID=?",
        {m.localRunnerID, m.userID,      m.kindID,    m.distance,    m.time,      m.costTime, m.avgPace,     m.avgSpeed,
         m.activityID,    m.caloric,     m.weather,   m.feeling,     m.detail,    m.isUp,     m.isGetRunner, m.status,
         m.audioID,       m.audioUrlStr, m.audioName, m.locationSdk, m.innerKind, m.expand,   m.runSource,   runnerID});
}

// The reverse of the update by RunnerID: the row keeps its LocalRunnerID and takes m.runnerID, so
// the record with local id -3 can go from runner id -3 to 9001.
bool ZVDatabase::updateRunnerFromDataBaseAndLocalRunnerID(const ZVRunModel& m, std::optional<double> localRunnerID) {
    std::lock_guard<std::mutex> lock(mutex_);
    return db_->executeUpdate("UPDATE RunnerTable SET RunnerID=?," ZV_OLDER_SET " WHERE LocalRunnerID=?",
                              {m.runnerID,  m.userID,      m.kindID,      m.distance, m.time,      m.costTime,
                               m.avgPace,   m.avgSpeed,    m.activityID,  m.caloric,  m.weather,   m.feeling,
                               m.detail,    m.isUp,        m.isGetRunner, m.status,   m.audioID,   m.audioUrlStr,
                               m.audioName, m.locationSdk, m.innerKind,   m.expand,   m.runSource, localRunnerID});
}

// Every row with this RunnerID goes, but from RunnerTable only; path points have delete calls of
// their own.
bool ZVDatabase::deleteRunnerFromDataBaseForRunnerID(std::optional<double> runnerID) {
    std::lock_guard<std::mutex> lock(mutex_);
    return db_->executeUpdate("DELETE FROM RunnerTable WHERE RunnerID=?", {runnerID});
}

// KindID is not looked at, so this also finds records of kind 3, unlike the selectCycle lookups,
// which give null for any other kind.
std::shared_ptr<ZVRunModel> ZVDatabase::selectRunnerFromDataBaseForRunnerID(std::optional<double> id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return olderOne(db_.get(), ZV_OLDER_SELECT "WHERE RunnerID=?", id);
}

std::shared_ptr<ZVRunModel> ZVDatabase::selectRunnerFromDataBaseForLocalRunnerID(std::optional<double> id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return olderOne(db_.get(), ZV_OLDER_SELECT "WHERE LocalRunnerID=?", id);
}

std::shared_ptr<ZVRunModel> ZVDatabase::selectCycleFromDataBaseForRunnerID(std::optional<double> id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return olderOne(db_.get(), ZV_OLDER_SELECT "WHERE RunnerID=? AND KindID=3", id);
}

std::shared_ptr<ZVRunModel> ZVDatabase::selectCycleFromDataBaseForLocalRunnerID(std::optional<double> id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return olderOne(db_.get(), ZV_OLDER_SELECT "WHERE LocalRunnerID=? AND KindID=3", id);
}

// In SQL a NULL KindID is neither equal nor unequal to 3, so such a record appears neither in this
// list nor in the cycle list.
ZVRunModelList ZVDatabase::selectAllRunnerFromAccountForUserID(std::optional<double> userID) {
    std::lock_guard<std::mutex> lock(mutex_);
    return olderList(db_.get(), ZV_OLDER_SELECT "WHERE UserID=? AND KindID!=3", userID);
}

ZVRunModelList ZVDatabase::selectAllRunnerFromAccountSortByTimeDescForUserID(std::optional<double> userID) {
    std::lock_guard<std::mutex> lock(mutex_);
    return olderList(db_.get(), ZV_OLDER_SELECT "WHERE UserID=? AND KindID!=3 order by Time desc", userID);
}

ZVRunModelList ZVDatabase::selectAllCycleFromAccountForUserID(std::optional<double> userID) {
    std::lock_guard<std::mutex> lock(mutex_);
    return olderList(db_.get(), ZV_OLDER_SELECT "WHERE UserID=? AND KindID=3", userID);
}

ZVRunModelList ZVDatabase::selectAllCycleFromAccountSortByTimeDescForUserID(std::optional<double> userID) {
    std::lock_guard<std::mutex> lock(mutex_);
    return olderList(db_.get(), ZV_OLDER_SELECT "WHERE UserID=? AND KindID=3 order by Time desc", userID);
}

// Records of all kinds are listed. A NULL in IsUp does not equal 0, so such a row is left out.
ZVRunModelList ZVDatabase::selectAllDistanceRecordNoUploadFromAccountForUserID(std::optional<double> userID) {
    std::lock_guard<std::mutex> lock(mutex_);
    return olderList(db_.get(), ZV_OLDER_SELECT "WHERE IsUp=0 AND UserID=?", userID);
}

std::optional<std::int64_t> ZVDatabase::selectMinTimeOfCycleFromRunnerTableWithUserID(std::optional<double> userID) {
    std::lock_guard<std::mutex> lock(mutex_);
    return olderMin(db_.get(), "SELECT MIN(Time) AS MinTime FROM RunnerTable WHERE UserID=? AND KindID=3", userID);
}

// All kinds count here: with kind 3 at 1450000000 and kind 0 at 1440000000 this gives 1440000000,
// while the cycle version gives 1450000000.
std::optional<std::int64_t> ZVDatabase::selectMinTimeFromRunnerTableWithUserID(std::optional<double> userID) {
    std::lock_guard<std::mutex> lock(mutex_);
    return olderMin(db_.get(), "SELECT MIN(Time) AS MinTime FROM RunnerTable WHERE UserID=?", userID);
}

// The static table functions get the bare connection, so the lock taken here is what keeps calls
// through this object apart.
bool ZVDatabase::insertPathPointToDataBase(const ZVPathPointModel& point) {
    std::lock_guard<std::mutex> lock(mutex_);
    return ZVDBTable::insertPathPointToDataBase(db_.get(), point);
}

bool ZVDatabase::deletePathPointFromDataBaseForPathPointID(std::optional<double> pointID) {
    std::lock_guard<std::mutex> lock(mutex_);
    return ZVDBTable::deletePathPointFromDataBaseForPathPointID(db_.get(), pointID);
}

bool ZVDatabase::deletePathPointFromDataBaseForRunnerID(std::optional<double> runnerID) {
    std::lock_guard<std::mutex> lock(mutex_);
    return ZVDBTable::deletePathPointFromDataBaseForRunnerID(db_.get(), runnerID);
}

std::shared_ptr<ZVPathPointModel> ZVDatabase::selectPathPointFromDataBaseForPathPointID(std::optional<double> id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return ZVDBTable::selectPathPointFromDataBaseForPathPointID(db_.get(), id);
}

std::vector<std::shared_ptr<ZVPathPointModel>> ZVDatabase::selectAllPathPointFromAccountForLocalRunnerID(
    std::optional<double> localRunnerID) {
    std::lock_guard<std::mutex> lock(mutex_);
    return ZVDBTable::selectAllPathPointFromAccountForLocalRunnerID(db_.get(), localRunnerID);
}

std::optional<std::int64_t> ZVDatabase::selectMinTimeFromBraceletDayTableWithDeviceSeq(
    const std::optional<std::string>& seq) {
    std::lock_guard<std::mutex> lock(mutex_);
    return ZVDBTable::selectMinTimeFromBraceletDayTableWithDeviceSeq(db_.get(), seq);
}

// The row lands in the same user_info table that the app's ZVUserInfoTable reads, so either class
// can read what the other wrote.
bool ZVDatabase::updateUserInfo(const UserModel& model) {
    std::lock_guard<std::mutex> lock(mutex_);
    return ZVTableUserInfo::updateUserInfo(db_.get(), &model);
}

std::shared_ptr<UserModel> ZVDatabase::queryUserInfo(std::int64_t userId) {
    std::lock_guard<std::mutex> lock(mutex_);
    return ZVTableUserInfo::queryUserInfo(db_.get(), userId);
}

bool ZVDatabase::updateChatGroupInfo(const ZVChatGroup& group) {
    std::lock_guard<std::mutex> lock(mutex_);
    return ZVTableChatGroup::updateChatGroupInfo(db_.get(), &group);
}

std::shared_ptr<ZVChatGroup> ZVDatabase::queryChatGroupInfo(const std::string& groupId) {
    std::lock_guard<std::mutex> lock(mutex_);
    return ZVTableChatGroup::queryChatGroupInfo(db_.get(), groupId);
}
