#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/db/ms_database_queue.h"
#include "foundation/sport/zv_run_model.h"

class MSDatabase;
class MSMTSDB;
class UserModel;
class ZVPathPointModel;

// Data access of the sport records (RunnerTable) and the local id counter
// (AccountNumTable). Every operation runs at once on the connection of the
// job it is called from; without a connection it does nothing and returns
// false / nothing / an empty list.
//
// Reading: ids, kinds, times, calories and statuses come back as whole
// numbers; Distance, CostTime, AvgPace and AvgSpeed keep a stored fraction
// (812.6 m stays 812.6). NULL numbers read 0, NULL texts absent.
class ZVDBTable {
public:
    static constexpr std::int64_t kCounterKey = 123;

    static bool createAccountNumTable(MSDatabase* db);
    static bool createRunnerTable(MSDatabase* db);
    static bool createPathPointTable(MSDatabase* db);
    static bool createAutoRecordTable(MSDatabase* db);
    static bool createBraceletSyncTable(MSDatabase* db);
    static bool createBraceletDayTable(MSDatabase* db);
    static bool createCalendarStepTable(MSDatabase* db);
    // Inserts the counter row (123, -1) when it is missing.
    static bool ensureCounterRow(MSDatabase* db);

    // Hands out the next local record id (-2, -3, ...) and stores it;
    // nothing when the counter row is missing.
    static std::optional<std::int64_t> localSportIDForNewSportDb(MSDatabase* db);

    static bool insertDistanceRecordToDataBase(MSDatabase* db, const ZVRunModel& model);
    // Every column but RunnerID, LocalRunnerID included, on the rows whose
    // RunnerID is the given server id.
    static bool updateRunnerFromDataBaseAndRunnerID(MSDatabase* db, const ZVRunModel& model,
                                                    std::optional<double> runnerID);
    // Every column but LocalRunnerID on the row of the given local id.
    static bool updateRunnerFromDataBaseAndLocalRunnerID(MSDatabase* db, const ZVRunModel& model,
                                                         std::optional<double> localRunnerID);
    // Only the mood and note (Feeling) of the row of the given local id; false
    // when no row has the id.
    static bool updateFeelingByLocalRunnerID(MSDatabase* db, std::optional<double> localRunnerID,
                                             const std::optional<std::string>& feeling);
    // Deletes the rows of a server id together with their track points.
    // Every delete fails when no row has the id.
    static bool deleteRunnerFromDataBaseForRunnerID(MSDatabase* db, std::optional<double> runnerID);
    // Deletes the rows of a server id; their track points stay.
    static bool deleteRunnerRowKeepingPointsForRunnerID(MSDatabase* db, std::optional<double> runnerID);
    // Deletes the row of a local id together with its track points.
    static bool deleteRunnerFromDataBaseForLocalRunnerID(MSDatabase* db, std::optional<double> localRunnerID);

    static std::shared_ptr<ZVRunModel> selectRunnerFromDataBaseForRunnerID(MSDatabase* db,
                                                                           std::optional<double> runnerID);
    static std::shared_ptr<ZVRunModel> selectRunnerFromDataBaseForLocalRunnerID(MSDatabase* db,
                                                                                std::optional<double> localRunnerID);
    static std::shared_ptr<ZVRunModel> selectCycleFromDataBaseForRunnerID(MSDatabase* db,
                                                                          std::optional<double> runnerID);
    static std::shared_ptr<ZVRunModel> selectCycleFromDataBaseForLocalRunnerID(MSDatabase* db,
                                                                               std::optional<double> localRunnerID);
    // The upload lookups: finished and whole records (local_status 1) of the
    // user not yet uploaded; an unfinished one, or one that lacks points the
    // database refused (2), is never sent as a whole ride. The first by
    // ascending local id, and all of them.
    static std::shared_ptr<ZVRunModel> selectFirstDistanceRecordNoUploadFromAccountForUserID(
        MSDatabase* db, std::optional<double> userID);

    static ZVRunModelList selectAllRunnerFromAccountForUserID(MSDatabase* db, std::optional<double> userID);
    static ZVRunModelList selectAllRunnerFromAccountSortByTimeDescForUserID(MSDatabase* db,
                                                                            std::optional<double> userID);
    static ZVRunModelList selectAllCycleFromAccountForUserID(MSDatabase* db, std::optional<double> userID);
    static ZVRunModelList selectAllCycleFromAccountSortByTimeDescForUserID(MSDatabase* db,
                                                                           std::optional<double> userID);
    static ZVRunModelList selectAllDistanceRecordNoUploadFromAccountForUserID(MSDatabase* db,
                                                                              std::optional<double> userID);

    // Earliest ride start of the user; 0 when there is none, nothing when
    // the query fails.
    static std::optional<std::int64_t> selectMinTimeOfCycleFromRunnerTableWithUserID(MSDatabase* db,
                                                                                     std::optional<double> userID);
    static std::optional<std::int64_t> selectMinTimeFromRunnerTableWithUserID(MSDatabase* db,
                                                                              std::optional<double> userID);

    // Operations of the older tables, which no screen calls.
    // Path points (PathPointTable): the readers fill everything but the
    // local record id; the record id comes from RunnerID.
    static bool insertPathPointToDataBase(MSDatabase* db, const ZVPathPointModel& point);
    static bool deletePathPointFromDataBaseForPathPointID(MSDatabase* db, std::optional<double> pointID);
    static bool deletePathPointFromDataBaseForRunnerID(MSDatabase* db, std::optional<double> runnerID);
    static std::shared_ptr<ZVPathPointModel> selectPathPointFromDataBaseForPathPointID(MSDatabase* db,
                                                                                       std::optional<double> pointID);
    static std::vector<std::shared_ptr<ZVPathPointModel>> selectAllPathPointFromAccountForLocalRunnerID(
        MSDatabase* db, std::optional<double> localRunnerID);
    // Wristband days (BraceletDayTable): the earliest BeginTime of a device
    // (0 when it has none, nothing when the query fails), and the first
    // DayNum of a user's peripheral.
    static std::optional<std::int64_t> selectMinTimeFromBraceletDayTableWithDeviceSeq(
        MSDatabase* db, const std::optional<std::string>& deviceSeq);
    static std::optional<std::int64_t> selectMinTimeFromBraceletDayTableByUserID(
        MSDatabase* db, std::optional<double> userID, const std::optional<std::string>& peripheralUUID);
    // Do nothing: the two updates answer true, the lookup nothing.
    static bool updateAccountFromDataBase(MSDatabase* db, const UserModel* account, std::optional<double> userID);
    static bool updatePathPointFromDataBase(MSDatabase* db, const ZVPathPointModel& point,
                                            std::optional<double> pointID);
    static std::shared_ptr<UserModel> selectAccountFromDataBaseForUserID(MSDatabase* db, std::optional<double> userID);

    // The recorder's per-fix write, queued: the job rewrites the row from a
    // copy of the model taken now, so later changes on the main thread never
    // reach a half-written row. `done` (main loop) gets whether it was stored.
    static void asyncUpdateRunnerByLocalRunnerID(MSMTSDB& database, const ZVRunModel& model,
                                                 MSDbCompletion done = nullptr);
};
