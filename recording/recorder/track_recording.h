#pragma once
// Records a track file on the device as a user would: the file is replayed
// as the phone's GPS, the map provider of a new record takes the fixes
// through the fix filter, the recorder stores them, and the recording is
// stopped at the end of the track. Drives the main run loop itself; meant for
// the manual clock, where an hour of track takes well under a second.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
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
    // Turns the spoken kilometre prompts on (the user's voice switch).
    bool voice = true;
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
    std::size_t milestones = 0;
    double minAltitude = 0, maxAltitude = 0;
    std::vector<std::string> prompts;    // spoken during the recording
    std::string databasePath;
    double trackSeconds = 0;             // clock time the recording took
    double realSeconds = 0;              // machine time it took

    // local_id, distance_m, cost_time_s, avg_pace_s_per_km, avg_speed_m_s,
    // calories, points, prompts, ...
    Json toJson() const;
    // A few lines for people.
    void print(std::ostream& out, const std::string& indent = "") const;
};

TrackRecordingResult recordTrackFile(const TrackRecordingOptions& options);
