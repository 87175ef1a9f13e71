/*
 * Adds up stored rides by day and draws the last seven days as a strip of labels, bars, dots and
 * buttons. dayTotals keys its sums by day id and weekDays lists the ids to show; showWeekCycleInfo
 * joins the two by that id, so both must spell a day the same way. The sync steps work on ride
 * rows in the database their caller hands them: count what is there, merge a server answer, then
 * thin out repeats.
 */
#include "records/home/zv_home_week.h"

#include <nlohmann/json.hpp>

#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/util/time_conversion.h"
#include "platform/runtime/locale.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "records/calendar/calendar_logic.h"
#include "records/list/zv_foot_records.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace ZVHomeWeek {

namespace {
constexpr int kWeekRideKind = 3;
constexpr double kWeekSpan = 604800;
constexpr std::int64_t kWeekMedalMetres = 2000;
// A missing value counts as 0 and fractions are cut off, so 1999.9 m becomes 1999.
std::int64_t weekWhole(const std::optional<double>& v) { return static_cast<std::int64_t>(v.value_or(0)); }
void weekDayFields(ZVRunModel& r) {
    const double t = r.time.value_or(0);
    r.dayID = TimeConversion::getDayIdWithSecond(t);
    r.month = TimeConversion::getMonthWithSecond(t);
    r.monthDay = TimeConversion::getMonthDayWithSecond(t);
}
}  // namespace

std::map<std::string, std::int64_t> dayTotals(const ZVRunModelList& rides, double now) {
    std::map<std::string, std::int64_t> totals;
    // 604800 s is seven days. The comparison is by day number, so a ride early on the cut-off day
    // still counts, and up to eight day ids can result; the strip looks up just the ids it is
    // given.
    const std::int64_t cutOff = TimeConversion::getDayNumWithSecond(now - kWeekSpan);
    // Rides come newest first: the walk ends at the first one before the cut-off day.
    for (const auto& ride : rides) {
        if (TimeConversion::getDayNumWithSecond(ride->time.value_or(0)) < cutOff) break;
        // Fills dayID, which the next line dereferences, and writes into the caller's own ride
        // objects rather than copies.
        weekDayFields(*ride);
        totals[*ride->dayID] += weekWhole(ride->distance);
    }
    return totals;
}

std::vector<WeekDay> weekDays(double now, const platform::Calendar& cal) {
    std::vector<WeekDay> days;
    for (int k = -6; k <= 0; ++k) {
        const double date = NXCalendarLogic::dayInTheFollowingDay(now, cal, k);
        days.push_back({NXCalendarLogic::getWeekString(date, cal), TimeConversion::stringFromDate(date)});
    }
    return days;
}

void showWeekCycleInfo(ui::View& back, double screenWidth, const std::vector<WeekDay>& days,
                       const std::map<std::string, std::int64_t>& totals, bool isAddShadow) {
    while (!back.subviews().empty()) back.subviews().back()->removeFromSuperview();
    const double w = screenWidth / 7;
    const int n = static_cast<int>(days.size());
    std::vector<float> total(n, 0.0f);
    for (int i = 0; i < n; ++i) {
        // A day without rides has no entry and keeps the total 0, which gives a small dot and no
        // button.
        auto it = totals.find(days[i].dayId);
        if (it != totals.end()) total[i] = static_cast<float>(it->second);
    }
    for (int i = 0; i < n; ++i) {
        auto label = ui::make<ui::Label>(Rect::make(w * i, 24, w, 11));
        label->setText(days[i].label);
        label->textAlignment = ui::TextAlignment::Center;
        label->font = Font::systemFont(10);
        label->textColor = Color::white();
        if (isAddShadow) {
            label->shadowColor = Color::rgb255(200, 200, 200);
            label->shadowOffset = {1, 1};
        }
        back.addSubview(label);
    }
    // A bar joins two or more consecutive days of 2 km or more.
    for (int i = 0; i < n;) {
        // The last column has no right-hand neighbour, so it can end a bar but not start one.
        if (total[i] < kWeekMedalMetres || i == n - 1) {
            ++i;
            continue;
        }
        int h = i;
        while (h + 1 < n && total[h + 1] >= kWeekMedalMetres) ++h;
        if (h > i) {
            // The bar reaches 12 points past the centres of its end columns. With w = 50, i = 2
            // and h = 4 it starts at 25 + 100 - 12 = 113 and is 124 wide, ending at 237, 12 past
            // the centre 225.
            auto bar = ui::make<ui::View>(Rect::make(w / 2 + w * i - 12, 0, w * (h - i) + 24, 24));
            bar->setBackgroundColor(Color::black().withAlpha(0.2));
            bar->layer().cornerRadius = 12;
            back.addSubview(bar);
        }
        // Column h + 1 is either past the end or under the limit, so the walk can skip it.
        i = h + 2;
    }
    for (int i = 0; i < n; ++i) {
        if (total[i] >= kWeekMedalMetres) {
            auto dot = ui::make<ui::View>(Rect::make(w / 2 + w * i - 9, 3, 18, 18));
            dot->layer().cornerRadius = 9;
            dot->setClipsToBounds(true);
            dot->setBackgroundColor(ZVSportTool::getDistanceColorWithDistance(total[i]));
            auto km = ui::make<ui::Label>(Rect::make(0, 2, 18, 16));
            km->font = Font::named("Trade Gothic LT Std", 10);
            km->textAlignment = ui::TextAlignment::Center;
            km->textColor = Color::white();
            km->setText(ZVSportTool::getMedalMileWithCycleDistance(total[i]));
            dot->addSubview(km);
            back.addSubview(dot);
        } else {
            auto dot = ui::make<ui::View>(Rect::make(w / 2 + w * i - 4, 8, 8, 8));
            dot->layer().cornerRadius = 4;
            dot->setClipsToBounds(true);
            dot->setBackgroundColor(Color::white(2.0 / 3.0));
            back.addSubview(dot);
        }
    }
    // The clear buttons go in last, above the dots. The tag is the column plus one, so a handler
    // has to subtract 1 to index days.
    for (int i = 0; i < n; ++i) {
        if (static_cast<std::int64_t>(total[i]) <= 0) continue;
        auto day = ui::make<ui::Button>(Rect::make(w * i, 0, w, 35));
        day->setBackgroundColor(Color::clear());
        day->tag = i + 1;
        back.addSubview(day);
    }
}

LocalRides countRides(MSDatabase* db, std::optional<double> userID, std::optional<double> newestServerId) {
    LocalRides out;
    out.count = static_cast<std::int64_t>(ZVFootRecords::selectShown(db, kWeekRideKind, userID, false).size());
    out.newestStored = ZVFootRecords::selectByRunnerID(db, kWeekRideKind, newestServerId) != nullptr;
    return out;
}

int mergeServerRides(MSDatabase* db, const Json& infos) {
    if (!infos.is_array()) return 0;
    int stored = 0;
    for (const Json& dic : infos) {
        if (!dic.is_object()) continue;
        auto ride = ZVRunModel::initWithDic(dic);
        // Another kind in a ride answer is not the strip's to store.
        if (!ride || ride->kindID.value_or(-1) != kWeekRideKind || !ride->runnerID) continue;
        // A record the server sent counts as uploaded; deleteRepeatCycleData depends on this flag
        // when it picks which of two copies goes.
        ride->isUp = true;
        ride->isGetRunner = true;
        if (ZVFootRecords::storeServerRecord(db, kWeekRideKind, *ride)) ++stored;
    }
    return stored;
}

int deleteRepeatCycleData(MSDatabase* db, std::optional<double> userID) {
    return ZVFootRecords::deleteRepeatRunData(db, kWeekRideKind, userID);
}

}  // namespace ZVHomeWeek
