#pragma once
// The month pages of the sport calendar: whole weeks laid out per month with
// a style per day, the selected day, the date operations the history screens
// share, and the grid's day cell and layout.
//
// Pages are plain values: a builder may run on any thread (the calendar
// builds them inside its database job) and hands its list to the main
// thread, which alone puts them on screen.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/locale.h"

// One cell of a month page.
struct CalendarDayModel {
    enum Style : int { kNeighbour = 0, kSelected = 4, kInRange = 5, kOutOfRange = 6 };
    int style = kNeighbour;
    unsigned long year = 0, month = 0, day = 0;
    unsigned long week = 0;  // 1 Sunday .. 7 Saturday (days of the page's own month)
    double distance = 0;     // metres, filled by the calendar
    double costTime = 0;     // seconds, filled by the calendar
    std::string dayID;       // "yyyy-MM-dd", filled by the calendar for styles 4 and 5

    static std::shared_ptr<CalendarDayModel> calendarDayWithYear(unsigned long year, unsigned long month,
                                                                 unsigned long day);
    // Start of the day in the calendar's zone.
    double date(const platform::Calendar& calendar = platform::Calendar::current()) const;
};

using CalendarMonthPage = std::vector<std::shared_ptr<CalendarDayModel>>;
using CalendarMonthList = std::vector<CalendarMonthPage>;

// Date operations on an instant (seconds since 1970) in a calendar.
namespace NXCalendarLogic {
int numberOfDaysInCurrentMonth(double date, const platform::Calendar& cal);
// 1..7 counted from the calendar's first weekday.
int weeklyOrdinality(double date, const platform::Calendar& cal);
double firstDayOfCurrentMonth(double date, const platform::Calendar& cal);
double lastDayOfCurrentMonth(double date, const platform::Calendar& cal);
double dayInThePreviousMonth(double date, const platform::Calendar& cal);
double dayInTheFollowingMonth(double date, const platform::Calendar& cal, int months = 1);
double dayInTheFollowingDay(double date, const platform::Calendar& cal, int days);
platform::DateParts YMDComponents(double date, const platform::Calendar& cal);
// 1 Sunday .. 7 Saturday.
int getWeekIntValueWithDate(double date, const platform::Calendar& cal);
// Short weekday name from "common.weekday.text" (Sunday first).
std::string getWeekString(double date, const platform::Calendar& cal);
// The seven short names, Sunday first: the localised list when it has seven
// names or more, the built-in Chinese names otherwise.
std::vector<std::string> weekdayNames();
// The names in the order a calendar's weeks run (its first weekday first).
std::vector<std::string> weekdayNamesFrom(int firstWeekday);
}  // namespace NXCalendarLogic

// Builds the month list and keeps the selection.
class CalendarLogic {
public:
    explicit CalendarLogic(platform::Calendar calendar = platform::Calendar::current());

    // Pages from the month of `before` (now when missing) to the month of
    // `today` (now unless given), the day of `select` (default `before`)
    // selected. `needDays` is not used.
    CalendarMonthList reloadCalendarView(std::optional<double> before, std::optional<double> select, int needDays = 0,
                                         std::optional<double> today = std::nullopt);
    // Moves the selection to `day` (a day of a built page).
    void selectLogic(const std::shared_ptr<CalendarDayModel>& day);

    const platform::Calendar& calendar() const { return calendar_; }
    double before = 0;
    double today = 0;
    double select = 0;
    std::shared_ptr<CalendarDayModel> selectcalendarDay;

private:
    void calculateDaysInPreviousMonthWithDate(double monthDate, CalendarMonthPage& page) const;
    void calculateDaysInCurrentMonthWithDate(double monthDate, CalendarMonthPage& page);
    void calculateDaysInFollowingMonthWithDate(double monthDate, CalendarMonthPage& page) const;
    void changStyle(CalendarDayModel& day, const std::shared_ptr<CalendarDayModel>& shared);

    platform::Calendar calendar_;
};

// A screen that takes the calendar's month pages (the year record), found by
// class name so the calendar need not know it.
class ZVCalendarMonthReceiver {
public:
    virtual ~ZVCalendarMonthReceiver() = default;
    virtual void setCalendarMonth(std::shared_ptr<CalendarMonthList> months) = 0;
};
