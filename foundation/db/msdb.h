#pragma once

// Value converters of the database layer.
class MSDB {
public:
    // Seconds since 1970 -> milliseconds (fraction kept), and back.
    static double dateToTimestamp(double secondsSince1970) { return secondsSince1970 * 1000.0; }
    static double timestampToDate(double milliseconds) { return milliseconds / 1000.0; }
    static int boolToNumber(bool flag) { return flag ? 1 : 0; }
    static bool numberToBool(long long number) { return number > 0; }
};
