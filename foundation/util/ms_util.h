#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/runtime/json.h"

namespace platform::location {
struct Location;
}

// Small tools of the in-house kit: sorting by a field, time stamps, the
// zone offset and country code sent with every request, speeds between fixes
// and the speed colours of drawn tracks.
class MSUtil {
public:
    // A new list of the objects sorted by the values under `field`, compared
    // as the platform compares values (numbers by value, texts by code
    // points). Objects lacking the field sort before the others; the sort is
    // stable, and `list` is not changed.
    // "a,,b" -> {"a", "", "b"}; "" -> {""}: every piece is kept, as the
    // online lists and string tables are read.
    static std::vector<std::string> componentsSeparatedByComma(const std::string& text);
    static Json sortArray(const Json& list, const std::string& field, bool isAsc);
    // The same for any objects, with `valueOf` reading the field as Json.
    template <class T, class ValueOf>
    static std::vector<T> sortArray(std::vector<T> list, ValueOf valueOf, bool isAsc) {
        std::stable_sort(list.begin(), list.end(), [&](const T& a, const T& b) {
            int c = compareValues(valueOf(a), valueOf(b));
            return isAsc ? c < 0 : c > 0;
        });
        return list;
    }
    // <0, 0, >0; a missing (null) value is smaller than any other.
    static int compareValues(const Json& a, const Json& b);

    // List helpers no screen calls. Fields are read from objects; values
    // compare as JSON values (1 equals 1.0). -1 when nothing matches.
    static long findByField(const Json& list, const std::string& fieldName, const Json& fieldValue);
    static long find(const Json& list, const Json& value);
    static Json findArrayByField(const Json& list, const std::string& fieldName, const Json& fieldValue);
    static Json sortArray(const Json& list, const std::string& field) { return sortArray(list, field, true); }
    // The first object of each distinct value of the field, in order.
    static Json uniqArray(const Json& list, const std::string& field);
    // The distinct values of the field in order of first appearance.
    static Json extractArray(const Json& list, const std::string& field);
    // Milliseconds since 1970; 0 for none.
    static double dateToTimestamp(std::optional<double> date);
    // The date of a Unix time in seconds; now for none.
    static double timestampToDateForUnix(std::optional<double> seconds);
    // The zone's offset from UTC in seconds.
    static int getTimeOffset();
    // "zh-Hans" when the locale has a script, else its language ("en").
    static std::string getPreferredLanguage();
    // The start of the local day `dayOffset` 86,400-second steps after `date`.
    static double getDayBeginDateByDate(double date, std::int64_t dayOffset);
    static double getDayBeginDateByDate(double date) { return getDayBeginDateByDate(date, 0); }

    // The date `milliseconds` after 1970 in seconds; now for none.
    static double timestampToDate(std::optional<double> milliseconds);
    // Whole seconds since 1970 (truncated); 0 for none.
    static std::int64_t dateToTimestampForUnix(std::optional<double> date);

    // The zone's offset from UTC in whole hours, truncated toward zero. Read
    // from the current zone at each call, so travel and daylight saving are
    // seen at once.
    static int getHourOffset();
    // The whole offset as the server and the web pages take it: "+8", "0",
    // "-5", and with the minutes of a zone off the hour, "+5:45", "-3:30".
    static std::string getHourOffsetStr();
    // Two-letter region code of the device's locale; nullopt when it has none.
    static std::optional<std::string> getLocaleCode();

    // Metres per second between two fixes, in either order; 0 for the same
    // time stamp.
    static double getSpeedByLoc(const platform::location::Location& a, const platform::location::Location& b);
    // Mean of the last six values (all of them when there are fewer than
    // seven), each taken in single precision; 0 for an empty list.
    static double getAvgSpeed(const std::vector<double>& speeds);

    static constexpr int kPathColorCount = 65;
    // Red (0 m/s) through yellow (10 m/s) to green (20 m/s and more); the low
    // and high speeds are not used.
    static platform::Color getPathColorByLowSpeed(double lowSpeed, double currentSpeed, double highSpeed);
    static const std::array<platform::Color, kPathColorCount>& generatePathColors();
    // Index of a speed in the colour table, clamped to 0...64.
    static int pathColorIndex(double speed);
};
