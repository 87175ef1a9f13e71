#pragma once
// What the sport calendar shows, built in one go from the records (newest
// first) as plain values: the database job builds it, the main thread takes
// it over whole and only then touches the views.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/sport/zv_run_model.h"
#include "platform/ui/index_path.h"
#include "records/calendar/calendar_logic.h"

struct ZVCalendarData {
    static constexpr double kHeaderHeight = 24;
    static constexpr double kRowHeight = 65;

    ZVRunModelList sortedArray;
    std::vector<ZVRunModelList> runArray;  // day groups, newest day first
    std::vector<std::int64_t> dayRunMileArray;
    std::map<std::string, std::int64_t> distanceDictionary;
    std::map<std::string, std::int64_t> costTimeDictionary;
    std::vector<std::int64_t> tablePosiontArray;
    std::map<std::string, std::string> tablePositionDictionary;  // offset text -> day id
    std::map<std::string, std::string> tableDayIdDictionary;     // day id -> offset text
    CalendarMonthList calendarMonth;
    std::map<std::string, platform::ui::IndexPath> collectionPositionDictionary;
    std::shared_ptr<CalendarLogic> logic;

    // From the records (newest first); `now` is the last month's date.
    static ZVCalendarData initRunnerArrayWithArray(const ZVRunModelList& records, const platform::Calendar& calendar,
                                                   std::optional<double> now = std::nullopt);
};
