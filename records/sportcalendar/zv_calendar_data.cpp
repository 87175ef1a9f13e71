/*
 * Turns a list of records into what the calendar's grid and list need. One pass groups the records
 * by day, a second sums each day and works out where its header sits in the list, and the last
 * copies those sums onto the month pages from CalendarLogic. The day ID text is the key that joins
 * the three, so it must be spelled alike everywhere.
 */
#include "records/sportcalendar/zv_calendar_data.h"

#include <cstdio>

#include "foundation/util/time_conversion.h"

ZVCalendarData ZVCalendarData::initRunnerArrayWithArray(const ZVRunModelList& records,
                                                        const platform::Calendar& calendar, std::optional<double> now) {
    ZVCalendarData out;
    out.logic = std::make_shared<CalendarLogic>(calendar);
    out.sortedArray = records;
    // Without records there is no date range; the result keeps its logic object and has no groups
    // or pages.
    if (records.empty()) return out;
    const TimeConversion::DayTexts texts;
    for (const auto& r : records) {
        double t = r->time.value_or(0);
        r->month = texts.month(t);
        r->monthDay = texts.monthDay(t);
        r->dayID = texts.dayId(t);
        // Only the latest group is compared, so records of one day must be adjacent. Newest-first
        // order ensures that.
        if (out.runArray.empty() || *out.runArray.back().front()->dayID != *r->dayID) out.runArray.emplace_back();
        out.runArray.back().push_back(r);
    }
    std::int64_t rowsBefore = 0;
    for (std::size_t i = 0; i < out.runArray.size(); ++i) {
        const auto& group = out.runArray[i];
        std::int64_t metres = 0, seconds = 0;
        for (const auto& r : group) {
            // Fractions are cut per record before adding: 999.9 and 0.9 m add up to 999.
            metres += static_cast<std::int64_t>(r->distance.value_or(0));
            seconds += static_cast<std::int64_t>(r->costTime.value_or(0));
        }
        const std::string& id = *group.front()->dayID;
        out.dayRunMileArray.push_back(metres);
        out.distanceDictionary[id] = metres;
        out.costTimeDictionary[id] = seconds;
        const auto offset = static_cast<std::int64_t>(static_cast<double>(i) * kHeaderHeight +
                                                      static_cast<double>(rowsBefore) * kRowHeight);
        out.tablePosiontArray.push_back(offset);
        out.tablePositionDictionary[std::to_string(offset)] = id;
        out.tableDayIdDictionary[id] = std::to_string(offset);
        rowsBefore += static_cast<std::int64_t>(group.size());
    }
    // The pages run from the oldest record, at the back, to the newest.
    out.calendarMonth =
        out.logic->reloadCalendarView(records.back()->time.value_or(0), records.front()->time.value_or(0), 0, now);
    for (std::size_t s = 0; s < out.calendarMonth.size(); ++s) {
        auto& page = out.calendarMonth[s];
        for (std::size_t i = 0; i < page.size(); ++i) {
            auto& day = *page[i];
            // Cells of other styles are skipped, so an ID leads to the day in its own month's
            // page.
            if (day.style != CalendarDayModel::kSelected && day.style != CalendarDayModel::kInRange) continue;
            char id[32];
            std::snprintf(id, sizeof id, "%lu-%02lu-%02lu", day.year, day.month, day.day);
            day.dayID = id;
            out.collectionPositionDictionary[day.dayID] =
                platform::ui::IndexPath{static_cast<int>(s), static_cast<int>(i)};
            auto d = out.distanceDictionary.find(day.dayID);
            day.distance = d == out.distanceDictionary.end() ? 0 : static_cast<double>(d->second);
            auto c = out.costTimeDictionary.find(day.dayID);
            day.costTime = c == out.costTimeDictionary.end() ? 0 : static_cast<double>(c->second);
        }
    }
    return out;
}
