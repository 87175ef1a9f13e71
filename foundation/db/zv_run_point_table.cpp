/*
 * Stores track points in the SQLite table zv_run_point and reads them back as ZvRunPoint objects.
 * Writes bind a point's fields in a fixed column order. Reads all start from one shared SELECT
 * prefix, so a single row reader can decode every result by position. List reads go through
 * selectPoints and single-row reads through selectOne; both give up when there is no connection.
 * The calls run at once on the connection passed in, except the async insert, which queues the
 * same insert and reports back afterwards. createTable has to succeed before the other statements
 * have a table to work on.
 */
#include "foundation/db/zv_run_point_table.h"

#include "foundation/db/ms_database.h"
#include "foundation/db/ms_mts_db.h"
#include "foundation/db/msdb.h"
#include "platform/runtime/run_loop.h"

namespace {

// IF NOT EXISTS leaves an existing table as it is, so a column added here does not reach databases
// that already have the table. Integer affinity stores a whole double such as 5.0 as the integer
// 5.
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS zv_run_point (    location_id integer PRIMARY KEY AUTOINCREMENT NOT NULL,    "
    "latitude double,    longitude double,    altitude double,    horizontal_accuracy double,    "
    "vertical_accuracy double,    course double,    speed double,    time integer,    level integer,    "
    "record_id integer,    user_id integer,    location_sdk integer,    resume_point integer,    "
    "is_discard integer,    discard_res text  )";

// Reads by record come sorted by time straight from the index.
constexpr const char* kCreateIndex =
    "CREATE INDEX IF NOT EXISTS zv_run_point_record_time ON zv_run_point (record_id, time)";

// The order is a contract: the insert binds its values in this order and fillFromRow reads them
// back by position. A new column also needs a placeholder in kInsert, an entry in kUpdate and in
// both argument lists, and an index in fillFromRow.
#define ZV_POINT_VALUE_COLUMNS                                                                             \
    "latitude,longitude,altitude,horizontal_accuracy,vertical_accuracy,course,speed,time,level,record_id," \
    "user_id,location_sdk,resume_point,is_discard,discard_res"
// Putting location_id first gives it index 0 and shifts the value columns to 1 through 15. The
// trailing space lets a WHERE, ORDER BY or LIMIT clause be appended directly.
#define ZV_SELECT_POINT "SELECT location_id," ZV_POINT_VALUE_COLUMNS " FROM zv_run_point "

// Leaves location_id out so that SQLite assigns it.
constexpr const char* kInsert =
    "INSERT INTO zv_run_point (" ZV_POINT_VALUE_COLUMNS ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
// Spells out its columns instead of using the macro, because each needs its own "=?". The row id
// is the sixteenth and last parameter.
constexpr const char* kUpdate =
    "UPDATE zv_run_point SET latitude=?,longitude=?,altitude=?,horizontal_accuracy=?,vertical_accuracy=?,"
    "course=?,speed=?,time=?,level=?,record_id=?,user_id=?,location_sdk=?,resume_point=?,is_discard=?,"
    "discard_res=? WHERE location_id=?";
// SQLite's index entries end in the row id, which is location_id here, so the index on (record_id,
// time) serves the tie-break as well.
constexpr const char* kSelectByRecord = ZV_SELECT_POINT "WHERE record_id=? ORDER BY time ASC, location_id ASC";
constexpr const char* kSelectByPk = ZV_SELECT_POINT "WHERE location_id=?";
constexpr const char* kSelectNewest = ZV_SELECT_POINT "ORDER BY location_id DESC LIMIT 1";
constexpr const char* kSelectAll = ZV_SELECT_POINT;
constexpr const char* kSelectPage = ZV_SELECT_POINT "LIMIT ? OFFSET ?";

// Keeps a missing time missing; converting it as zero would turn it into a real date in 1970.
std::optional<double> millis(const std::optional<double>& seconds) {
    if (!seconds) return std::nullopt;
    return MSDB::dateToTimestamp(*seconds);
}

// Fits only rows selected through ZV_SELECT_POINT, since the indexes follow that column order.
// Every field is overwritten, so nothing of the point's earlier content survives.
void fillFromRow(ZvRunPoint& p, const MSResultSet& rs) {
    p.locationId = rs.doubleForColumnIndex(0);
    p.latitude = rs.doubleForColumnIndex(1);
    p.longitude = rs.doubleForColumnIndex(2);
    p.altitude = rs.doubleForColumnIndex(3);
    p.horizontalAccuracy = rs.doubleForColumnIndex(4);
    p.verticalAccuracy = rs.doubleForColumnIndex(5);
    p.course = rs.doubleForColumnIndex(6);
    p.speed = rs.doubleForColumnIndex(7);
    // Whole milliseconds: a fraction of a millisecond is dropped.
    p.time = MSDB::timestampToDate(static_cast<double>(rs.int64ForColumnIndex(8)));
    p.level = rs.doubleForColumnIndex(9);
    p.recordId = rs.doubleForColumnIndex(10);
    p.userId = rs.doubleForColumnIndex(11);
    p.locationSdk = rs.doubleForColumnIndex(12);
    p.resumePoint = rs.doubleForColumnIndex(13);
    // Any nonzero number reads as true.
    p.isDiscard = rs.int64ForColumnIndex(14) != 0;
    p.discardRes = rs.stringForColumnIndex(15);
}

// Points of one read share one block of memory: one allocation instead of
// one per point, which is most of the cost of reading a long track. A point
// kept from the list keeps its block alive.
std::optional<ZvRunPointList> selectPoints(MSDatabase* db, const char* sql, std::initializer_list<MSSqlValue> args,
                                           std::int64_t expected = 0) {
    if (!db) return std::nullopt;
    auto block = std::make_shared<std::vector<ZvRunPoint>>();
    // The expected count only avoids regrowth while reading; more or fewer rows than expected
    // still give a correct list.
    if (expected > 0) block->reserve(static_cast<size_t>(expected));
    {
        MSResultSet rs = db->executeQuery(sql, args);
        while (rs.next()) {
            block->emplace_back();
            fillFromRow(block->back(), rs);
        }
    }
    ZvRunPointList out;
    out.reserve(block->size());
    // Each entry points at one element but shares ownership of the whole block. The pointers are
    // taken only after the last row is in, because a growing vector moves its elements and would
    // leave earlier pointers dangling.
    for (ZvRunPoint& p : *block) out.emplace_back(block, &p);
    return out;
}

// Leaves the point untouched and returns false when no row matches, so callers must check the
// result before using the fields.
bool selectOne(ZvRunPoint& point, MSDatabase* db, const char* sql, std::initializer_list<MSSqlValue> args) {
    if (!db) return false;
    MSResultSet rs = db->executeQuery(sql, args);
    if (!rs.next()) return false;
    fillFromRow(point, rs);
    return true;
}

}  // namespace

bool ZvRunPointTable::createTable(MSDatabase* db) {
    if (!db) return false;
    bool ok = db->executeUpdate(kCreate);
    // The index is attempted even when the table statement failed, and the result is true only if
    // both succeeded. The table comes first because the index refers to it.
    return db->executeUpdate(kCreateIndex) && ok;
}

bool ZvRunPointTable::insertZvRunPoint(ZvRunPoint& p, MSDatabase* db) {
    if (!db) return false;
    bool ok = db->executeUpdate(kInsert, {p.latitude, p.longitude, p.altitude, p.horizontalAccuracy, p.verticalAccuracy,
                                          p.course, p.speed, millis(p.time), p.level, p.recordId, p.userId,
                                          p.locationSdk, p.resumePoint, MSDB::boolToNumber(p.isDiscard), p.discardRes});
    // location_id is the integer primary key and therefore SQLite's row id, so the last inserted
    // row id is this point's key. An id the point already had is not stored; inserting the same
    // point twice adds two rows.
    if (ok) p.locationId = static_cast<double>(db->lastInsertRowId());
    return ok;
}

std::optional<ZvRunPointList> ZvRunPointTable::selectZvRunPointByRecordId(std::optional<double> recordId,
                                                                          MSDatabase* db) {
    if (!db) return std::nullopt;
    // The count is only a reservation hint for selectPoints, so staying at 0 merely means that the
    // block grows as rows arrive.
    std::int64_t count = 0;
    {
        MSResultSet rs = db->executeQuery("SELECT COUNT(*) FROM zv_run_point WHERE record_id=?", {recordId});
        if (rs.next()) count = rs.int64ForColumnIndex(0);
    }
    return selectPoints(db, kSelectByRecord, {recordId}, count);
}

bool ZvRunPointTable::deleteZvRunPointByRecordId(std::optional<double> recordId, MSDatabase* db) {
    return db && db->executeUpdate("DELETE FROM zv_run_point WHERE record_id=?", {recordId});
}

bool ZvRunPointTable::selectZvRunPointByPk(ZvRunPoint& point, MSDatabase* db) {
    // The point is both key and destination: its locationId must be set beforehand, and the found
    // row then replaces all its fields.
    return selectOne(point, db, kSelectByPk, {point.locationId});
}

bool ZvRunPointTable::selectNewZvRunPoint(ZvRunPoint& point, MSDatabase* db) {
    // Newest means the highest row id, which AUTOINCREMENT hands out in rising order, and not the
    // latest time.
    return selectOne(point, db, kSelectNewest, {});
}

bool ZvRunPointTable::updateZvRunPointByPk(const ZvRunPoint& p, MSDatabase* db) {
    if (!db) return false;
    return db->executeUpdate(kUpdate, {p.latitude, p.longitude, p.altitude, p.horizontalAccuracy, p.verticalAccuracy,
                                       p.course, p.speed, millis(p.time), p.level, p.recordId, p.userId, p.locationSdk,
                                       p.resumePoint, MSDB::boolToNumber(p.isDiscard), p.discardRes, p.locationId});
}

bool ZvRunPointTable::deleteZvRunPointByPk(const ZvRunPoint& point, MSDatabase* db) {
    return db && db->executeUpdate("DELETE FROM zv_run_point WHERE location_id=?", {point.locationId});
}

std::optional<ZvRunPointList> ZvRunPointTable::selectAllZvRunPointFromDb(MSDatabase* db) {
    return selectPoints(db, kSelectAll, {});
}

std::int64_t ZvRunPointTable::countZvRunPointFromDb(MSDatabase* db) {
    // Zero stands for a missing connection as well as for an empty table.
    if (!db) return 0;
    MSResultSet rs = db->executeQuery("SELECT COUNT(*) FROM zv_run_point");
    return rs.next() ? rs.int64ForColumnIndex(0) : 0;
}

std::optional<ZvRunPointList> ZvRunPointTable::selectZvRunPointPageNo(std::int64_t pageNo, std::int64_t pageSize,
                                                                      MSDatabase* db) {
    // SQLite takes a negative LIMIT as no limit, so a negative size would return the whole table.
    // With a connection, bad arguments give an empty list; without one the answer is nothing, as
    // in the other reads.
    if (pageNo < 1 || pageSize < 0) return db ? std::optional<ZvRunPointList>(ZvRunPointList()) : std::nullopt;
    // Page 3 of size 50 skips (3 - 1) * 50 = 100 rows and reads up to 50.
    return selectPoints(db, kSelectPage,
                        {static_cast<long long>(pageSize), static_cast<long long>((pageNo - 1) * pageSize)});
}

void ZvRunPointTable::asyncInsertZvRunPoint(MSMTSDB& database, const std::shared_ptr<ZvRunPoint>& point,
                                            MSDbCompletion done) {
    if (!point) {
        // Posted to the main loop, so a null point also gets its answer there.
        if (done) platform::RunLoop::main().post([done = std::move(done)] { done(false); });
        return;
    }
    // The job stores a copy taken now and never touches the caller's point;
    // the new id reaches that point on the main thread. One allocation
    // carries both, so job and completion stay within std::function's
    // small-object room.
    struct Insert {
        // The job writes the new row id here, not into the caller's point.
        ZvRunPoint copy;
        std::shared_ptr<ZvRunPoint> target;
    };
    auto insert = std::make_shared<Insert>(Insert{*point, point});
    database.inAsyncMainDatabase([insert](MSDatabase* db) { insertZvRunPoint(insert->copy, db); },
                                 [insert, done = std::move(done)](bool ok) {
                                     // The id is handed over before done runs, so the callback can
                                     // already read it from the point.
                                     if (ok && insert->copy.locationId)
                                         insert->target->locationId = insert->copy.locationId;
                                     if (done) done(ok);
                                 });
}

// One select per column; the statement names the column, the value is bound.
#define ZV_POINT_SELECT_BY(Name, column, Arg)                                                            \
    std::optional<ZvRunPointList> ZvRunPointTable::selectZvRunPointBy##Name(Arg value, MSDatabase* db) { \
        return selectPoints(db, ZV_SELECT_POINT "WHERE " column "=?", {value});                          \
    }
// Time is not in this list because its value must first be converted to milliseconds.
ZV_POINT_SELECT_BY(Latitude, "latitude", std::optional<double>)
ZV_POINT_SELECT_BY(Longitude, "longitude", std::optional<double>)
ZV_POINT_SELECT_BY(Altitude, "altitude", std::optional<double>)
ZV_POINT_SELECT_BY(HorizontalAccuracy, "horizontal_accuracy", std::optional<double>)
ZV_POINT_SELECT_BY(VerticalAccuracy, "vertical_accuracy", std::optional<double>)
ZV_POINT_SELECT_BY(Course, "course", std::optional<double>)
ZV_POINT_SELECT_BY(Speed, "speed", std::optional<double>)
ZV_POINT_SELECT_BY(Level, "level", std::optional<double>)
ZV_POINT_SELECT_BY(UserId, "user_id", std::optional<double>)
ZV_POINT_SELECT_BY(LocationSdk, "location_sdk", std::optional<double>)
ZV_POINT_SELECT_BY(ResumePoint, "resume_point", std::optional<double>)
ZV_POINT_SELECT_BY(IsDiscard, "is_discard", bool)
ZV_POINT_SELECT_BY(DiscardRes, "discard_res", const std::optional<std::string>&)
#undef ZV_POINT_SELECT_BY

std::optional<ZvRunPointList> ZvRunPointTable::selectZvRunPointByTime(std::optional<double> time, MSDatabase* db) {
    // The date arrives in seconds while the column holds milliseconds, so 2 seconds is looked up
    // as 2000.
    return selectPoints(db, ZV_SELECT_POINT "WHERE time=?", {millis(time)});
}
