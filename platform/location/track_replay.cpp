/*
 * Plays a recorded track into the shared LocationServices at clock times derived from the fixes'
 * own time stamps. start() anchors the track to the clock and arms one timer; each firing delivers
 * what is due, skips signal gaps and moves the timer to the next fix, until the track ends and
 * onFinished runs. The read position, gap position and random generator advance together through
 * the run, so start() resets them all. The printing demo at the end registers a LocationManager
 * first, then drives the main run loop over the whole replay.
 */
#include "platform/location/track_replay.h"

#include <cmath>
#include <cstdio>
#include <ostream>

#include "platform/location/location_manager.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"

namespace platform::location {

TrackReplay::TrackReplay(Track track, ReplayOptions options)
    : track_(std::move(track)), options_(std::move(options)), rng_(options_.seed) {
    // Written as a negation so that NaN falls back to 1 as well as zero and negatives; dueTime()
    // divides by this factor.
    if (!(options_.speedFactor > 0)) options_.speedFactor = 1;
}

TrackReplay::~TrackReplay() { stop(); }

std::unique_ptr<TrackReplay> TrackReplay::fromFile(const std::string& path, ReplayOptions options, std::string* error) {
    auto track = readTrackFile(path, error);
    if (!track) return nullptr;
    return std::make_unique<TrackReplay>(std::move(*track), std::move(options));
}

// With speedFactor 10, a fix stamped 30 s after the first is due 3 s after startClock_.
double TrackReplay::dueTime(size_t i) const {
    if (track_.fixes.empty()) return startClock_;
    return startClock_ + (track_.fixes[i].timestamp - track_.fixes.front().timestamp) / options_.speedFactor;
}

double TrackReplay::endTime() const { return track_.fixes.empty() ? startClock_ : dueTime(track_.fixes.size() - 1); }

// Reseeding makes a second run repeat the same noise. An empty track returns before any timer
// exists, so fire() can rely on a first fix.
void TrackReplay::start() {
    stop();
    next_ = 0;
    delivered_ = 0;
    gapIndex_ = 0;
    openedGap_ = SIZE_MAX;
    rng_.seed(options_.seed);
    if (track_.fixes.empty()) return;
    startClock_ = platform::now() + std::max(0.0, options_.startDelay);
    running_ = true;
    // The interval is a placeholder: every firing sets the next fire date itself.
    timer_ = Timer::scheduled(
        3600, true, [this](Timer&) { fire(); }, RunLoopMode::Common);
    timer_->setFireDate(dueTime(0));
}

// Can be called repeatedly. The position and delivered count stay, so both can still be read after
// a stop.
void TrackReplay::stop() {
    running_ = false;
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}

// Needs ascending gaps and non-decreasing t, since gapIndex_ only moves forward. With gaps {10,20}
// and {30,40}, t = 12 opens the first, t = 15 is inside it without reopening it, and t = 20 moves
// on to the second and returns false.
bool TrackReplay::inGap(double t, bool& gapStarts) {
    gapStarts = false;
    const auto& gaps = options_.gaps;
    while (gapIndex_ < gaps.size() && t >= gaps[gapIndex_].second) ++gapIndex_;
    if (gapIndex_ >= gaps.size() || t < gaps[gapIndex_].first) return false;
    // The first fix that falls into this gap opens it.
    if (openedGap_ != gapIndex_) {
        gapStarts = true;
        openedGap_ = gapIndex_;
    }
    return true;
}

// Draws from rng_, so the result depends on the calls before it; fixes skipped in a gap draw
// nothing.
Location TrackReplay::fixAt(size_t i) {
    Location l = track_.fixes[i];
    if (!options_.keepFileTimes) l.timestamp = dueTime(i);
    double dx = 0, dy = 0;
    if (options_.noiseMetres > 0) {
        std::normal_distribution<double> n(0.0, options_.noiseMetres);
        dx = n(rng_);
        dy = n(rng_);
    }
    if (options_.outlierRate > 0) {
        std::uniform_real_distribution<double> u(0.0, 1.0);
        if (u(rng_) < options_.outlierRate) {
            const double a = u(rng_) * 2 * M_PI;
            dx += options_.outlierMetres * std::cos(a);
            dy += options_.outlierMetres * std::sin(a);
        }
    }
    if (dx != 0 || dy != 0) {
        // The offset along the geodesic, so it measures what was asked.
        constexpr double kDeg = 180.0 / M_PI;
        // dx points east and dy north, so atan2(dx, dy) gives the bearing clockwise from north: 3
        // m east and 4 m north become 5 m at about 36.9 degrees.
        l.coordinate = destination(l.coordinate, std::atan2(dx, dy) * kDeg, std::hypot(dx, dy));
    }
    return l;
}

void TrackReplay::fire() {
    auto& services = LocationServices::shared();
    // Read once per firing; the 1e-9 tolerance below keeps rounding from postponing a fix that is
    // due now.
    const double now = platform::now();
    const double t0 = track_.fixes.front().timestamp;
    // Every fix due by now, in order (several share a time, or the clock jumped).
    while (running_ && next_ < track_.fixes.size() && dueTime(next_) <= now + 1e-9) {
        // Advanced before delivery, so a skipped fix is consumed too and receivers already see the
        // next index.
        const size_t i = next_++;
        bool gapStarts = false;
        // Gaps are measured in track seconds, so speedFactor doesn't shift them. A gap that no fix
        // falls into reports no error.
        if (!options_.gaps.empty() && inGap(track_.fixes[i].timestamp - t0, gapStarts)) {
            if (gapStarts && options_.errorAtGaps) {
                services.deliverError({LocationErrorCode::LocationUnknown, "no GPS signal"});
            }
            continue;
        }
        services.deliver(fixAt(i));
        ++delivered_;
    }
    // A receiver may have called stop() during delivery, which clears timer_.
    if (!running_) return;
    if (next_ < track_.fixes.size()) {
        timer_->setFireDate(dueTime(next_));
        return;
    }
    // Stopping first lets onFinished see a finished replay and call start() again.
    stop();
    if (onFinished) onFinished();
}

std::string sampleTrackPath(const std::string& name) {
    std::string base = Sandbox::shared().bundlePath();
    if (base.empty()) base = Sandbox::bundleSearchPath();
    if (!base.empty() && base.back() != '/') base += '/';
    return base + "tracks/" + name;
}

namespace {
class PrintingDelegate : public LocationManagerDelegate {
public:
    explicit PrintingDelegate(std::ostream& out) : out_(out) {}
    void didUpdateLocations(LocationManager&, const std::vector<Location>& fixes) override {
        for (const auto& f : fixes) {
            // The first fix has no predecessor, so distance starts with the second.
            if (count_ > 0) distance_ += f.distanceFrom(last_);
            last_ = f;
            ++count_;
            out_ << "fix " << count_ << ' ' << describe(f) << '\n';
        }
    }
    void didFailWithError(LocationManager&, const LocationError& e) override {
        out_ << "location error " << e.intCode() << ": " << e.message << '\n';
    }
    std::ostream& out_;
    long count_ = 0;
    double distance_ = 0;
    Location last_;
};
}  // namespace

long replayTrackAndPrint(const std::string& pathOrSampleName, std::ostream& out, double speedFactor) {
    std::string path = pathOrSampleName;
    // A name without a slash is a sample; a file in the working directory needs "./" in front.
    if (path.find('/') == std::string::npos) path = sampleTrackPath(path);
    std::string error;
    ReplayOptions options;
    options.speedFactor = speedFactor;
    auto replay = TrackReplay::fromFile(path, options, &error);
    if (!replay) {
        out << "cannot replay " << error << '\n';
        return -1;
    }
    auto& services = LocationServices::shared();
    auto printer = std::make_shared<PrintingDelegate>(out);
    LocationManager manager;
    manager.delegate = printer;
    manager.activityType = ActivityType::Fitness;
    manager.pausesLocationUpdatesAutomatically = false;
    manager.allowsBackgroundLocationUpdates = true;
    if (services.authorizationStatus() == AuthorizationStatus::NotDetermined) manager.requestAlwaysAuthorization();
    RunLoop::main().runUntilIdle();
    // Updates begin before the replay starts, so the manager is listening when the first fix
    // arrives.
    manager.startUpdatingLocation();
    bool done = false;
    replay->onFinished = [&done] { done = true; };
    replay->start();
    // Must follow start(), which sets the clock anchor. A 600 s track at factor 10 gives about 61
    // s, one of them margin; the system clock branch allows ten more before giving up.
    const double span = replay->endTime() - platform::now() + 1;
    if (platform::clock().isManual()) {
        RunLoop::main().advance(span);
    } else {
        RunLoop::main().runUntil([&done] { return done; }, span + 10);
    }
    RunLoop::main().runUntilIdle();
    manager.stopUpdatingLocation();
    replay->stop();
    char line[200];
    std::snprintf(line, sizeof line, "%ld fixes received of %zu in the track, %.1f m\n", printer->count_,
                  replay->track().fixes.size(), printer->distance_);
    out << line;
    return printer->count_;
}

}  // namespace platform::location
