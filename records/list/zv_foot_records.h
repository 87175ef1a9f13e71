#pragma once
// The data side of the record list (ZVFootViewController): the month groups,
// the pace and distance texts, the merge of server records into the record
// table and the removal of duplicate rows. The database steps run inside
// jobs of the app database; the groups are built from whatever list is given.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/sport/zv_run_model.h"

class MSDatabase;

namespace ZVFootRecords {

// Records of the shown kind: rides when showType is 3, every other kind otherwise.
ZVRunModelList selectShown(MSDatabase* db, int showType, std::optional<double> userID, bool newestFirst);
std::shared_ptr<ZVRunModel> selectByRunnerID(MSDatabase* db, int showType, std::optional<double> runnerID);

// A server record over the stored row of the same server id: only the
// columns the server owns change; the row keeps its local id and whatever
// the device alone knows (voice note, feeling, extras, track detail,
// weather, activity, local status).
bool mergeServerRecord(MSDatabase* db, ZVRunModel& server, const ZVRunModel& row);
// Stores a server record: merged into its row when one exists, else inserted.
bool storeServerRecord(MSDatabase* db, int showType, ZVRunModel& server);

// Removes adjacent rows with the same start second and whole metres, keeping
// the uploaded one; rows go by their local id, since two copies of one record
// may carry the same server id. Gives the number of rows removed.
int deleteRepeatRunData(MSDatabase* db, int showType, std::optional<double> userID);

// Size of the follow-up page: nothing when the newest server record is
// stored and the device holds as many records as the server.
std::optional<std::int64_t> followUpEndCount(std::int64_t totalCnt, std::int64_t localCount, bool newestStored);

// A stretch [begin, end) of the server's list, newest first.
struct FollowUpPage {
    std::int64_t begin = 0;
    std::int64_t end = 0;
};
// The page after `page` (answered with `received` records, the device now
// holding `localCount`): the follow-up asks for the newest records, but the
// ones missing may lie further down the server's list (the device already
// held some of the newest), so it goes on down the list, a page of the
// missing count (at least 10) at a time, until the device holds as many as
// the server or the server's list ends.
std::optional<FollowUpPage> nextFollowUpPage(std::int64_t totalCnt, std::int64_t localCount, FollowUpPage page,
                                             std::int64_t received);

struct MonthGroups {
    std::vector<ZVRunModelList> runArray;
    std::vector<std::int64_t> monthRunMileArray;
};
// Sets month and monthDay of every record and cuts the list into runs of
// equal month texts.
MonthGroups initRunnerArrayWithArray(const ZVRunModelList& records);

// "common.pace.format" of whole seconds per kilometre, in single precision.
std::string getAvgSpeedWithDistance(double distance, double costTime);
// Total distance with the format of its size (kilometres).
std::string totalDistanceText(double metres);
// "62'05\"".
std::string costTimeText(double costTime);
// The row's kind caption; every kind gets one.
std::string typeText(double kindID);

}  // namespace ZVFootRecords
