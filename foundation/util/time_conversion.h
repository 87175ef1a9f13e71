#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/runtime/json.h"
#include "platform/runtime/locale.h"

// Times turned into the texts and numbers that screens show and that group
// records: day ids ("yyyy-MM-dd"), day numbers (yyyyMMdd), month and
// month-day texts of the app's language, the time of day with a period word.
// Times are seconds since 1970 (dates are the same numbers). Formatting uses
// the device's locale, calendar and time zone, each call afresh.
class TimeConversion {
public:
    // A seconds argument given as a number or a numeric text ("1450000000").
    static double secondsValue(const Json& seconds);

    static std::string getDayIdWithSecond(double seconds);
    static std::string stringFromDate(double date);
    // year * 10000 + month * 100 + day.
    static std::int64_t getDayNumWithSecond(double seconds);
    static std::int64_t numberFromDate(double date);
    // Month text with the pattern of "datetime.month.format" (whole seconds).
    static std::string getMonthWithSecond(double seconds);
    // Month and day with the pattern of "datetime.monthDay.format".
    static std::string getMonthDayWithSecond(double seconds);
    static std::string monthPointDayWithDate(double date);    // "MM.dd"
    static std::string getyyyyMMddHHmmWithDate(double date);  // "yyyy-MM-dd HH:mm"
    // "HH:mm" for a time of today, else "MM-dd HH:mm".
    static std::string conversionWithSecond(double seconds);
    // The period word of the hour followed by the hour on a 12-hour dial
    // (0 to 12) and the minutes: "下午1:05".
    static std::string getDayTimeWithSecond(double seconds);

    // Operations no screen calls, kept with the class.
    // English month name and two-digit day: "March15".
    static std::string conversionEnWithSecond(double seconds);
    static int getHourNumWithSecond(double seconds);           // hour of "HH:mm"
    static std::string getFullDateWithSecond(double seconds);  // "yyyy-MM-dd HH:mm"
    // The five-minute slot of the day, 1 (00:00-00:04) to 288 (23:55-23:59).
    static int getDaySeqWithSecond(double seconds);
    // A span as whole minutes (below 3,599 s), hours (below 86,399 s) or days,
    // counted from the span plus one second, with the localised unit: "5分钟";
    // 100 days or more "99+天"; nothing for a span below -1 s.
    static std::optional<std::string> timeLengthWithBeginTime(double beginTime, double endTime);
    static std::optional<std::string> timeLengthWithTimelength(double timeLength);

    // An activity countdown (the instance side): before the deadline the
    // remaining whole days ("99+" beyond 99), hours or minutes with type 0;
    // after it the status text: sign-up over (1) before the begin time, in
    // progress (2) up to the end time, ended (3) after it.
    std::int32_t type = 0;
    std::string timeNum;
    std::string timeUnit;
    std::string activityStatus;
    void dhmWithDeadlineTime(double deadlineTime, double beginTime, double endTime);

    // The month, month-day and day-id texts of many records at once (lists of
    // thousands): the same texts as getMonthWithSecond, getMonthDayWithSecond
    // and getDayIdWithSecond, with the patterns, language and zone looked up
    // once when it is made. Records come by time: an instant on the same
    // local day as the one asked before gets that one's text again, without
    // formatting, where the pattern reads the date alone. One thread at a
    // time.
    class DayTexts {
    public:
        DayTexts();
        std::string month(double seconds) const;
        std::string monthDay(double seconds) const;
        std::string dayId(double seconds) const;

    private:
        struct Texts {
            explicit Texts(platform::DateFormatter f);
            std::string text(double seconds) const;
            platform::DateFormatter formatter;
            bool dateOnly;  // the pattern has no time-of-day or zone field
            mutable std::optional<long long> day;
            mutable std::string last;
        };
        Texts month_, monthDay_, dayId_;
    };
};
