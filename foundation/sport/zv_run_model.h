#pragma once
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using Json = nlohmann::json;

class ZVPathPointModel;
struct ZVRunSpeedModel;

using ZVPathPointList = std::vector<std::shared_ptr<ZVPathPointModel>>;
using ZVRunSpeedList = std::vector<std::shared_ptr<ZVRunSpeedModel>>;

// One sport record (a run, a walk or a ride): one row of RunnerTable plus the
// statistics the record screen works out while it shows the record.
//
// Numbers are optional reals (absent until set); whole values read back
// exactly. Copying (the copy constructor, copyWithZone) carries the 29 stored
// and display fields and leaves the statistics empty.
class ZVRunModel {
public:
    ZVRunModel() = default;
    ZVRunModel(const ZVRunModel& other);
    ZVRunModel& operator=(const ZVRunModel& other);
    virtual ~ZVRunModel() = default;

    // A record dictionary of a server answer; sets localStatus 3.
    static std::shared_ptr<ZVRunModel> initWithDic(const Json& dic);
    // A new model of the receiver's own class holding the copied fields.
    virtual std::shared_ptr<ZVRunModel> copyWithZone() const;
    std::shared_ptr<ZVRunModel> copy() const { return copyWithZone(); }

    // The hand-off slot to the record screen: the model itself, not a copy.
    // An empty slot gets a new empty model on the first shareRunModel().
    static std::shared_ptr<ZVRunModel> shareRunModel();
    static void shareRunModelWithModel(std::shared_ptr<ZVRunModel> model);

    std::optional<double> localRunnerID;  // local id (negative) or the server id
    std::optional<double> avgPace;        // s/km
    std::optional<double> avgSpeed;       // m/s
    std::optional<double> costTime;       // s
    std::optional<double> distance;       // m
    std::optional<std::string> feeling;   // ":" mood ":" note
    std::optional<double> kindID;         // 0 outdoor run, 2 indoor run, 3 ride, 4 walk
    std::optional<double> runnerID;       // server id (the local id until uploaded)
    std::optional<double> time;           // start, whole seconds since 1970
    std::optional<double> userID;
    std::optional<double> status;
    std::optional<double> activityID;
    std::optional<double> caloric;  // kcal
    std::optional<std::string> weather;
    std::optional<std::string> detail;  // JSON text of the point upload forms
    bool isUp = false;
    bool isGetRunner = false;
    std::optional<std::string> month;
    std::optional<std::string> monthDay;
    std::optional<std::string> dayID;
    std::optional<double> audioID;
    std::optional<std::string> audioUrlStr;
    std::optional<std::string> audioName;
    std::optional<std::string> levelName;
    std::optional<double> locationSdk;  // -1 Google, 0 Baidu, 1 AMap
    std::optional<double> innerKind;
    std::optional<std::string> expand;
    std::optional<std::string> runSource;  // "normal", "crash", "<source>_crash"
    // 0 unfinished, 1 finished, 2 finished without every point (the
    // database refused some: uploaded only at the user's choice), 3 from the server.
    std::optional<double> localStatus;
    static constexpr double kLocalStatusFinished = 1;
    static constexpr double kLocalStatusLacksPoints = 2;
    // Whole and finished: what an upload may send without asking.
    bool isCompleteRecord() const { return localStatus && *localStatus == kLocalStatusFinished; }

    // Statistics of the record screen; never stored, never copied. Lists are
    // shared with whoever set them.
    std::shared_ptr<ZVPathPointList> runPointArray;
    std::shared_ptr<std::vector<double>> speedArray;
    std::shared_ptr<ZVRunSpeedList> milePaceArray;
    bool isAddPace = false;
    double altitudeMax = 0;
    double altitudeMin = 0;
    std::int64_t altitudeMaxIndex = 0;
    std::int64_t altitudeMinIndex = 0;
    std::optional<std::string> maxPaceStr;
    bool isAltitude = false;
    std::optional<double> maxSlope;
    std::optional<double> riseDistance;
    std::optional<double> riseHeight;

protected:
    // Copies the 29 carried fields from other.
    void assignCopiedFields(const ZVRunModel& other);
};

using ZVRunModelList = std::vector<std::shared_ptr<ZVRunModel>>;
