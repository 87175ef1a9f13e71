#pragma once
// The older app database object: one connection of its own (no queue) on
// Documents/ZVDB22.db, with the record, local id, path point and wristband
// operations of ZVDBTable minus local_status (numbers read as 32-bit
// integers), and the chat cache through the older table twins. Nothing in the
// app makes it; its operations lock, so any thread may call them.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/sport/zv_run_model.h"

class MSDatabase;
class UserModel;
class ZVChatGroup;
class ZVPathPointModel;

class ZVDatabase {
public:
    // Made on the first call (and again when the Documents folder changed);
    // nullptr, logged "can not open dataBase!", when the file cannot be opened.
    static std::shared_ptr<ZVDatabase> sharedDataBase();
    ~ZVDatabase();

    std::optional<std::int64_t> localSportIDForNewSport();
    bool insertDistanceRecordToDataBase(const ZVRunModel& model);
    bool updateRunnerFromDataBaseAndRunnerID(const ZVRunModel& model, std::optional<double> runnerID);
    bool updateRunnerFromDataBaseAndLocalRunnerID(const ZVRunModel& model, std::optional<double> localRunnerID);
    bool deleteRunnerFromDataBaseForRunnerID(std::optional<double> runnerID);
    std::shared_ptr<ZVRunModel> selectRunnerFromDataBaseForRunnerID(std::optional<double> runnerID);
    std::shared_ptr<ZVRunModel> selectRunnerFromDataBaseForLocalRunnerID(std::optional<double> localRunnerID);
    std::shared_ptr<ZVRunModel> selectCycleFromDataBaseForRunnerID(std::optional<double> runnerID);
    std::shared_ptr<ZVRunModel> selectCycleFromDataBaseForLocalRunnerID(std::optional<double> localRunnerID);
    ZVRunModelList selectAllRunnerFromAccountForUserID(std::optional<double> userID);
    ZVRunModelList selectAllRunnerFromAccountSortByTimeDescForUserID(std::optional<double> userID);
    ZVRunModelList selectAllCycleFromAccountForUserID(std::optional<double> userID);
    ZVRunModelList selectAllCycleFromAccountSortByTimeDescForUserID(std::optional<double> userID);
    ZVRunModelList selectAllDistanceRecordNoUploadFromAccountForUserID(std::optional<double> userID);
    std::optional<std::int64_t> selectMinTimeOfCycleFromRunnerTableWithUserID(std::optional<double> userID);
    std::optional<std::int64_t> selectMinTimeFromRunnerTableWithUserID(std::optional<double> userID);

    bool insertPathPointToDataBase(const ZVPathPointModel& point);
    bool deletePathPointFromDataBaseForPathPointID(std::optional<double> pointID);
    bool deletePathPointFromDataBaseForRunnerID(std::optional<double> runnerID);
    std::shared_ptr<ZVPathPointModel> selectPathPointFromDataBaseForPathPointID(std::optional<double> pointID);
    std::vector<std::shared_ptr<ZVPathPointModel>> selectAllPathPointFromAccountForLocalRunnerID(
        std::optional<double> localRunnerID);
    std::optional<std::int64_t> selectMinTimeFromBraceletDayTableWithDeviceSeq(const std::optional<std::string>& seq);

    // The chat display cache.
    bool updateUserInfo(const UserModel& model);
    std::shared_ptr<UserModel> queryUserInfo(std::int64_t userId);
    bool updateChatGroupInfo(const ZVChatGroup& group);
    std::shared_ptr<ZVChatGroup> queryChatGroupInfo(const std::string& groupId);

    const std::string& path() const { return path_; }

    ZVDatabase(std::string path, std::unique_ptr<MSDatabase> db);

private:
    std::string path_;
    std::unique_ptr<MSDatabase> db_;
    std::mutex mutex_;
};
