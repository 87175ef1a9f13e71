#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/location/location.h"

namespace platform::location {

// A recorded track: fixes in time order (WGS-84), as a track file holds them.
struct Track {
    std::string name;
    std::vector<Location> fixes;

    // Sum of the distances between consecutive fixes, metres.
    double length() const;
    // Seconds from the first fix to the last.
    double duration() const;
};

// Horizontal accuracy given to a point that states none (metres), and the
// factor that turns a GPX dilution of precision into metres.
inline constexpr double kDefaultTrackAccuracy = 5;
inline constexpr double kMetresPerDop = 5;

// GPX 1.1 (<trk>/<trkseg>/<trkpt lat lon> with <ele>, <time>, <hdop>, <vdop>,
// <extensions> holding <accuracy>, <speed>, <course> in any namespace).
//  - horizontal accuracy: <accuracy> in metres, else <hdop> x 5, else 5 m;
//  - vertical accuracy: <vdop> x 5, else 1.5 x horizontal, or -1 without <ele>;
//  - speed: <speed> where given, else from the neighbouring points;
//  - course: <course> where given, else the bearing of the movement (-1 when still).
// Every point needs a valid position and a time; times may not go backwards.
std::optional<Track> parseGpx(std::string_view text, std::string* error = nullptr);

// CSV with the header line `time,latitude,longitude,altitude,accuracy,speed`:
// time in seconds since 1970 (fractions allowed), accuracy in metres (empty:
// 5 m), speed in m/s (empty: none), altitude empty for none. Course is the
// bearing of the movement.
std::optional<Track> parseTrackCsv(std::string_view text, std::string* error = nullptr);

// By content: GPX when it starts with XML, else CSV. Errors name the file.
std::optional<Track> readTrackFile(const std::string& path, std::string* error = nullptr);

// Track times run from 1970 to the end of 9999 (four year digits); readers
// refuse a point outside, and a time there never reaches the clock.
inline constexpr double kTrackTimeEnd = 253402300800.0;  // 10000-01-01T00:00:00Z
bool trackTimeInRange(double secondsSince1970);

// The whole track as a file, or nullopt (and why) for a fix the readers would
// refuse: a time outside 1970-9999, a position out of range, a value that is
// not a finite number (and, in CSV, a negative accuracy).
std::optional<std::string> writeGpx(const Track& track, const std::string& creator = "Zelvo",
                                    std::string* error = nullptr);
std::optional<std::string> writeTrackCsv(const Track& track, std::string* error = nullptr);

// "2026-01-01T08:00:00Z", with fractions and zone offsets; nullopt otherwise.
std::optional<double> parseIsoTime(std::string_view text);
// UTC, milliseconds when not whole; empty for a time outside 1970-9999.
std::string formatIsoTime(double secondsSince1970);

}  // namespace platform::location
