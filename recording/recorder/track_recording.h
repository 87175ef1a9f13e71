#pragma once
// Records a track file on the device as a user would: the file is replayed
// as the phone's GPS, the map provider of a new record takes the fixes
// through the fix filter, the recorder stores them, and the recording is
// stopped at the end of the track. Drives the main run loop itself; meant for
// the manual clock, where an hour of track takes well under a second: the
// clock goes from one due fix to the next, and a silence of more than six
// hours (the track's clock jumped) is one step of the clock, not a tick of
// the recorder's clock for every second of it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/json.h"

class ZVRunMgr;
class ZVRunModel;

struct TrackRecordingOptions {
    std::string track;      // a file path, or the name of a sample track
    std::int64_t kind = 0;  // 0 run, 1 pace training, 3 ride
    // 0: as fast as the machine goes; N: N seconds of track per real second.
    double speedup = 0;
    // Spoken kilometre prompts for this run only: on, off, or (empty) as the
    // user's voice switch says. The switch itself is never changed.
    std::optional<bool> voice;
    // Continue the unfinished record a crash left behind instead of starting
    // a new one (the track, when given, is replayed after the stored points).
    bool resume = false;
    // Called after each track point the recorder took (the count so far).
    std::function<void(std::size_t)> onPoint;
    // The recorder to use; a new one when empty.
    std::shared_ptr<ZVRunMgr> recorder;
};

struct TrackRecordingResult {
    bool ok = false;
    std::string error;
    std::string trackPath;
    std::shared_ptr<ZVRunModel> record;  // as stored at the end
    bool kept = false;                   // false: shorter than the minimum, deleted
    std::size_t fixesDelivered = 0;      // by the GPS
    std::size_t pointsStored = 0;        // track-point rows of the record
    std::size_t pointsRestored = 0;      // of them, rows a resumed record already had
    std::size_t pointsUnwritten = 0;     // taken by the recorder, not in the database
    std::size_t milestones = 0;
    double minAltitude = 0, maxAltitude = 0;
    std::vector<std::string> prompts;  // spoken during the recording
    std::string databasePath;
    double trackSeconds = 0;  // clock time the recording took
    double realSeconds = 0;   // machine time it took

    // local_id, distance_m, cost_time_s, avg_pace_s_per_km, avg_speed_m_s,
    // calories, points, prompts, ...
    Json toJson() const;
    // A few lines for people.
    void print(std::ostream& out, const std::string& indent = "") const;
};

TrackRecordingResult recordTrackFile(const TrackRecordingOptions& options);

// The file of a track named on the command line: a name with a '/' is a
// path; a bare name is a sample of the bundle's tracks/, ".gpx" added when
// the name has no extension and there is no such file ("run-5k").
std::string trackFilePath(const std::string& pathOrSample);
