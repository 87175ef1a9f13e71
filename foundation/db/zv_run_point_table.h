#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "foundation/db/ms_database_queue.h"
#include "foundation/sport/zv_run_point.h"

class MSDatabase;
class MSMTSDB;

// Data access of the track points (zv_run_point). Each operation runs at
// once on the connection of the job it is called from; the caller picks the
// job form. Times are stored in milliseconds since 1970.
class ZvRunPointTable {
public:
    // The table and the index that serves the reads by record.
    static bool createTable(MSDatabase* db);

    // Inserts one row; on success sets the point's locationId to the new row
    // id. No connection: false, nothing written.
    static bool insertZvRunPoint(ZvRunPoint& point, MSDatabase* db);
    // A record's points by ascending time (equal times by row id). Nothing
    // without a connection; an empty list when the record has no points.
    // The points of one read share one allocation.
    static std::optional<ZvRunPointList> selectZvRunPointByRecordId(std::optional<double> recordId, MSDatabase* db);
    static bool deleteZvRunPointByRecordId(std::optional<double> recordId, MSDatabase* db);

    static bool selectZvRunPointByPk(ZvRunPoint& point, MSDatabase* db);
    static bool selectNewZvRunPoint(ZvRunPoint& point, MSDatabase* db);
    static bool updateZvRunPointByPk(const ZvRunPoint& point, MSDatabase* db);
    static bool deleteZvRunPointByPk(const ZvRunPoint& point, MSDatabase* db);
    static std::optional<ZvRunPointList> selectAllZvRunPointFromDb(MSDatabase* db);
    static std::int64_t countZvRunPointFromDb(MSDatabase* db);
    // Page numbers count from 1.
    static std::optional<ZvRunPointList> selectZvRunPointPageNo(std::int64_t pageNo, std::int64_t pageSize,
                                                                MSDatabase* db);

    // The rows whose column equals the value, in table order (no screen
    // calls these). The time is a date (seconds), compared in milliseconds.
    static std::optional<ZvRunPointList> selectZvRunPointByLatitude(std::optional<double> latitude, MSDatabase* db);
    static std::optional<ZvRunPointList> selectZvRunPointByLongitude(std::optional<double> longitude, MSDatabase* db);
    static std::optional<ZvRunPointList> selectZvRunPointByAltitude(std::optional<double> altitude, MSDatabase* db);
    static std::optional<ZvRunPointList> selectZvRunPointByHorizontalAccuracy(std::optional<double> accuracy,
                                                                              MSDatabase* db);
    static std::optional<ZvRunPointList> selectZvRunPointByVerticalAccuracy(std::optional<double> accuracy,
                                                                            MSDatabase* db);
    static std::optional<ZvRunPointList> selectZvRunPointByCourse(std::optional<double> course, MSDatabase* db);
    static std::optional<ZvRunPointList> selectZvRunPointBySpeed(std::optional<double> speed, MSDatabase* db);
    static std::optional<ZvRunPointList> selectZvRunPointByTime(std::optional<double> time, MSDatabase* db);
    static std::optional<ZvRunPointList> selectZvRunPointByLevel(std::optional<double> level, MSDatabase* db);
    static std::optional<ZvRunPointList> selectZvRunPointByUserId(std::optional<double> userId, MSDatabase* db);
    static std::optional<ZvRunPointList> selectZvRunPointByLocationSdk(std::optional<double> locationSdk,
                                                                       MSDatabase* db);
    static std::optional<ZvRunPointList> selectZvRunPointByResumePoint(std::optional<double> resumePoint,
                                                                       MSDatabase* db);
    static std::optional<ZvRunPointList> selectZvRunPointByIsDiscard(bool isDiscard, MSDatabase* db);
    static std::optional<ZvRunPointList> selectZvRunPointByDiscardRes(const std::optional<std::string>& discardRes,
                                                                      MSDatabase* db);

    // The recorder's per-fix insert, queued: the job stores a copy taken
    // now, and the new row id is given to the point on the main thread;
    // `done` then gets whether the row was stored.
    static void asyncInsertZvRunPoint(MSMTSDB& database, const std::shared_ptr<ZvRunPoint>& point,
                                      MSDbCompletion done = nullptr);
};
