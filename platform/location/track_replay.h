#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/location/track_file.h"

namespace platform {
class Timer;
}

namespace platform::location {

class LocationServices;

struct ReplayOptions {
    // 1 = as recorded; 10 = ten times faster (clock time between fixes / 10).
    double speedFactor = 1;
    // Seconds of clock time before the first fix.
    double startDelay = 0;
    // Time stamps: the clock time of delivery (default), or the file's own.
    bool keepFileTimes = false;
    // Extra position noise: standard deviation in metres (0 = none).
    double noiseMetres = 0;
    // Share of fixes thrown `outlierMetres` off in a random direction.
    double outlierRate = 0;
    double outlierMetres = 300;
    // Signal gaps in seconds from the track's first fix, [from, to): no fixes
    // are delivered there; at the start of each gap the GPS reports
    // LocationUnknown when `errorAtGaps`.
    std::vector<std::pair<double, double>> gaps;
    bool errorAtGaps = true;
    std::uint32_t seed = 1;  // noise and outliers are repeatable
};

// Replays a track as the device's GPS: each fix reaches LocationServices (and
// so every running LocationManager) on the main run loop at its time, scaled
// by the speed factor. One timer, rescheduled from fix to fix; nothing is
// allocated per fix. On the manual clock RunLoop::advance delivers the fixes
// in order and on time.
class TrackReplay {
public:
    explicit TrackReplay(Track track, ReplayOptions options = {});
    ~TrackReplay();
    TrackReplay(const TrackReplay&) = delete;
    TrackReplay& operator=(const TrackReplay&) = delete;

    // nullptr (and `error`) when the file cannot be read.
    static std::unique_ptr<TrackReplay> fromFile(const std::string& path, ReplayOptions options = {},
                                                 std::string* error = nullptr);

    // Starts from the first fix; the first fix arrives startDelay seconds from now.
    void start();
    void stop();
    bool isRunning() const { return running_; }
    bool isFinished() const { return next_ >= track_.fixes.size(); }

    const Track& track() const { return track_; }
    size_t delivered() const { return delivered_; }
    size_t nextIndex() const { return next_; }
    // Clock time of the last fix of this run (valid once started).
    double endTime() const;
    // Clock time at which fix `i` is due.
    double dueTime(size_t i) const;

    // Called on main after the last fix.
    std::function<void()> onFinished;

private:
    void fire();
    Location fixAt(size_t i);
    bool inGap(double trackSeconds, bool& gapStarts);

    Track track_;
    ReplayOptions options_;
    std::shared_ptr<Timer> timer_;
    double startClock_ = 0;
    size_t next_ = 0;
    size_t delivered_ = 0;
    size_t gapIndex_ = 0;
    size_t openedGap_ = SIZE_MAX;
    bool running_ = false;
    std::mt19937 rng_;
};

// Path of a sample track shipped in the bundle's tracks/ folder ("run-5k.gpx").
std::string sampleTrackPath(const std::string& name);

// The device demo: replays a track file (a path, or the name of a sample
// track) through a new LocationManager on the main run loop at `speedFactor`
// and prints every fix the manager received, then a summary line. Drives the
// run loop itself (the manual clock jumps, the system clock waits). Returns
// the number of fixes received, or -1 when the file cannot be read.
long replayTrackAndPrint(const std::string& pathOrSampleName, std::ostream& out, double speedFactor = 1);

}  // namespace platform::location
