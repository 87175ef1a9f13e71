#pragma once
#include <cstdint>
#include <string>

// Date additions of the chat and inbox screens. Dates are seconds since 1970.
class NSDateCategory {
public:
    // The chat time label of `date`, measured in calendar days against today
    // in the device's zone: today "HH:mm" (on a 12-hour clock the pattern of
    // its part of the day), yesterday the "yesterday" pattern, any other day
    // "yyyy-MM-dd". Patterns come from the main bundle's tables, so they
    // follow the phone's language.
    static std::string formattedTime(double date);
    // formattedTime of a second or millisecond time stamp.
    static std::string formattedTimeFromTimeInterval(std::int64_t timeInterval);
    // Values above 140,000,000,000 are milliseconds, others seconds.
    static double dateWithTimeIntervalInMilliSecondSince1970(double timeInterval);
    // Whole hours from `date` to `receiver`, truncated toward zero.
    static std::int64_t hoursAfterDate(double receiver, double date);
};
