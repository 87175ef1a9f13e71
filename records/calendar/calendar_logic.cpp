/*
 * Builds the month pages of a calendar and tracks the selected day. reloadCalendarView makes one
 * page per month from the start date to today, each filled up to whole weeks with days of the
 * neighbouring months. Days of the month itself get a style, and the one matching the selection is
 * remembered in selectcalendarDay. selectLogic later moves that selection by changing the shared
 * day objects, so pages already handed out see the change.
 */
#include "records/calendar/calendar_logic.h"

#include "foundation/lang/ms_localizable.h"
#include "platform/runtime/clock.h"

using platform::Calendar;

std::shared_ptr<CalendarDayModel> CalendarDayModel::calendarDayWithYear(unsigned long year, unsigned long month,
                                                                        unsigned long day) {
    auto model = std::make_shared<CalendarDayModel>();
    model->year = year;
    model->month = month;
    model->day = day;
    return model;
}

double CalendarDayModel::date(const Calendar& calendar) const {
    return calendar.date(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
}

namespace NXCalendarLogic {

int numberOfDaysInCurrentMonth(double date, const Calendar& cal) {
    auto p = cal.parts(date);
    return Calendar::daysInMonth(p.year, p.month);
}

// Position of the day in its week, 1 to 7, counted from the calendar's first weekday. With
// firstWeekday 2, weekday 1 gives (1 - 2 + 7) % 7 + 1 = 7, the last column; adding 7 keeps the
// remainder from going negative.
int weeklyOrdinality(double date, const Calendar& cal) { return (cal.weekday(date) - cal.firstWeekday + 7) % 7 + 1; }

double firstDayOfCurrentMonth(double date, const Calendar& cal) { return cal.startOfMonth(date); }

double lastDayOfCurrentMonth(double date, const Calendar& cal) {
    auto p = cal.parts(date);
    return cal.date(p.year, p.month, Calendar::daysInMonth(p.year, p.month));
}

double dayInThePreviousMonth(double date, const Calendar& cal) { return cal.addingMonths(date, -1); }

double dayInTheFollowingMonth(double date, const Calendar& cal, int months) { return cal.addingMonths(date, months); }

double dayInTheFollowingDay(double date, const Calendar& cal, int days) { return cal.addingDays(date, days); }

platform::DateParts YMDComponents(double date, const Calendar& cal) { return cal.parts(date); }

int getWeekIntValueWithDate(double date, const Calendar& cal) { return cal.weekday(date); }

// Splits the localized text at its commas. Fewer than seven pieces, as with an empty text, gives
// the built-in names, and extra pieces are cut, so callers can index 0 to 6.
std::vector<std::string> weekdayNames() {
    static const std::vector<std::string> kBuiltIn{"日", "一", "二", "三", "四", "五", "六"};
    std::string text = MSLocalizable::shared().localizedStringForKey("common.weekday.text");
    std::vector<std::string> names;
    std::size_t start = 0;
    while (true) {
        auto comma = text.find(',', start);
        names.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (names.size() < 7) return kBuiltIn;
    names.resize(7);
    return names;
}

std::vector<std::string> weekdayNamesFrom(int firstWeekday) {
    auto names = weekdayNames();
    std::vector<std::string> out;
    // Rotates the list: firstWeekday 2 begins at index 1 and wraps round to index 0 for the last
    // column.
    for (int i = 0; i < 7; ++i) out.push_back(names[static_cast<std::size_t>((firstWeekday - 1 + i) % 7)]);
    return out;
}

std::string getWeekString(double date, const Calendar& cal) {
    return weekdayNames()[static_cast<std::size_t>(getWeekIntValueWithDate(date, cal) - 1)];
}

}  // namespace NXCalendarLogic

CalendarLogic::CalendarLogic(Calendar calendar) : calendar_(std::move(calendar)) {}

CalendarMonthList CalendarLogic::reloadCalendarView(std::optional<double> beforeDate, std::optional<double> selectDate,
                                                    int /*needDays*/, std::optional<double> todayDate) {
    before = beforeDate.value_or(platform::now());
    today = todayDate.value_or(platform::now());
    select = selectDate.value_or(before);
    selectcalendarDay.reset();

    auto b = calendar_.parts(before);
    auto t = calendar_.parts(today);
    // Counts calendar months, not elapsed days: November 2023 to February 2024 gives 12 + 2 - 11 =
    // 3, hence four pages. A start month after today's gives an empty list with no selection.
    int n = (t.year - b.year) * 12 + t.month - b.month;
    CalendarMonthList months;
    if (n < 0) return months;
    months.reserve(static_cast<std::size_t>(n) + 1);
    // Month dates come from the first of before's month so a 31st never
    // clamps into a skipped month.
    double firstOfBefore = calendar_.startOfMonth(before);
    for (int i = 0; i <= n; ++i) {
        double monthDate = calendar_.addingMonths(firstOfBefore, i);
        CalendarMonthPage page;
        // Six weeks of seven days is the most a page can need: up to 6 leading days plus 31 make
        // 37, filled up to 42.
        page.reserve(42);
        calculateDaysInPreviousMonthWithDate(monthDate, page);
        calculateDaysInCurrentMonthWithDate(monthDate, page);
        calculateDaysInFollowingMonthWithDate(monthDate, page);
        months.push_back(std::move(page));
    }
    return months;
}

void CalendarLogic::calculateDaysInPreviousMonthWithDate(double monthDate, CalendarMonthPage& page) const {
    double first = NXCalendarLogic::firstDayOfCurrentMonth(monthDate, calendar_);
    int o = NXCalendarLogic::weeklyOrdinality(first, calendar_);
    auto prev = calendar_.parts(NXCalendarLogic::dayInThePreviousMonth(first, calendar_));
    int L = Calendar::daysInMonth(prev.year, prev.month);
    // Adds o - 1 days. If the month starts in column 4 and the previous one has 31 days, these are
    // 29, 30 and 31; column 1 starts the loop past L and adds none.
    for (int d = L - o + 2; d <= L; ++d)
        page.push_back(CalendarDayModel::calendarDayWithYear(prev.year, prev.month, static_cast<unsigned long>(d)));
}

void CalendarLogic::calculateDaysInCurrentMonthWithDate(double monthDate, CalendarMonthPage& page) {
    auto p = calendar_.parts(monthDate);
    int N = Calendar::daysInMonth(p.year, p.month);
    for (int d = 1; d <= N; ++d) {
        auto day = CalendarDayModel::calendarDayWithYear(p.year, p.month, static_cast<unsigned long>(d));
        day->week = static_cast<unsigned long>(calendar_.weekday(day->date(calendar_)));
        changStyle(*day, day);
        page.push_back(day);
    }
}

void CalendarLogic::calculateDaysInFollowingMonthWithDate(double monthDate, CalendarMonthPage& page) const {
    double last = NXCalendarLogic::lastDayOfCurrentMonth(monthDate, calendar_);
    int t = NXCalendarLogic::weeklyOrdinality(last, calendar_);
    // A month ending in the last column needs no filling; one ending in column 3 gets four days.
    if (t == 7) return;
    auto next = calendar_.parts(calendar_.addingMonths(calendar_.startOfMonth(monthDate), 1));
    for (int d = 1; d <= 7 - t; ++d)
        page.push_back(CalendarDayModel::calendarDayWithYear(next.year, next.month, static_cast<unsigned long>(d)));
}

// The selection is tested first, so a selected day outside the range still counts as selected.
// Both parameters name the same object: one is written to, the other is kept.
void CalendarLogic::changStyle(CalendarDayModel& day, const std::shared_ptr<CalendarDayModel>& shared) {
    auto s = calendar_.parts(select);
    if (static_cast<int>(day.year) == s.year && static_cast<int>(day.month) == s.month &&
        static_cast<int>(day.day) == s.day) {
        day.style = CalendarDayModel::kSelected;
        selectcalendarDay = shared;
        return;
    }
    double start = day.date(calendar_);
    // The limits may carry a time of day, hence one day of slack. With before at 15:00 on the
    // 10th, that day's midnight is 54000 s earlier and still in range, while the 9th is 140400 s
    // earlier and out.
    if (start < before - 86400 || start > today + 86400) day.style = CalendarDayModel::kOutOfRange;
    else day.style = CalendarDayModel::kInRange;
}

// Null or an already selected day changes nothing. The old day becomes in range without a new date
// check, and the range of the new day is not tested here either, so callers decide which days may
// be picked.
void CalendarLogic::selectLogic(const std::shared_ptr<CalendarDayModel>& day) {
    if (!day || day->style == CalendarDayModel::kSelected) return;
    day->style = CalendarDayModel::kSelected;
    if (selectcalendarDay && selectcalendarDay != day) selectcalendarDay->style = CalendarDayModel::kInRange;
    selectcalendarDay = day;
}
