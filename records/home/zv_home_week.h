#pragma once
// The home screen's strip of the last seven days of rides and the ride-record
// sync behind it: the day totals from the stored rides, the seven days with
// their labels, the drawing, and the steps of the sync that run inside jobs of
// the app database.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/sport/zv_run_model.h"
#include "platform/runtime/json_fwd.h"

class MSDatabase;
namespace platform {
class Calendar;
namespace ui {
class View;
}
}  // namespace platform

namespace ZVHomeWeek {

struct WeekDay {
    std::string label;  // the short weekday text
    std::string dayId;  // "yyyy-MM-dd"
};

// Day id -> the day's ride total in whole metres, over the rides (newest
// first) from the day seven days before `now` on; sets dayID, month and
// monthDay of each ride counted.
std::map<std::string, std::int64_t> dayTotals(const ZVRunModelList& ridesNewestFirst, double now);
// Six days ago first, today last.
std::vector<WeekDay> weekDays(double now, const platform::Calendar& cal);

// Redraws the strip into `back` (its subviews replaced): labels, the bars
// joining runs of two or more days of 2 km or more, the dots and the day
// buttons. `screenWidth` divides into the seven columns.
void showWeekCycleInfo(platform::ui::View& back, double screenWidth, const std::vector<WeekDay>& days,
                       const std::map<std::string, std::int64_t>& totals, bool isAddShadow);

// The ride-sync steps (database jobs).
struct LocalRides {
    std::int64_t count = 0;
    bool newestStored = false;
};
LocalRides countRides(MSDatabase* db, std::optional<double> userID, std::optional<double> newestServerId);
// Merges every ride of a server answer's `infos` into the table; gives how
// many were stored.
int mergeServerRides(MSDatabase* db, const Json& infos);
// Removes duplicate rides, keeping the uploaded one.
int deleteRepeatCycleData(MSDatabase* db, std::optional<double> userID);

}  // namespace ZVHomeWeek
