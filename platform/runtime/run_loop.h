#pragma once
#include <any>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// Run-loop modes as the platform has them. A timer is registered for Default,
// Tracking or Common (= both). While the loop runs in Tracking mode (a scroll
// or touch being tracked), Default-mode timers miss their ticks.
enum class RunLoopMode { Default, Tracking, Common };

class Timer;

// The main run loop. Posted tasks, timers, notifications delivered to main,
// answers of requests and location fixes all arrive here.
class RunLoop {
public:
    using Task = std::function<void()>;

    static RunLoop& main();

    // From any thread; runs after the current task, in posting order.
    void post(Task task);
    // A delayed call on main that fires in every mode (as a dispatch-after
    // does); invalidate the returned timer to cancel it.
    std::shared_ptr<Timer> postAfter(double seconds, Task task);

    bool isMainThread() const;
    // The calling thread becomes the main thread (device start, test set-up).
    void adoptCurrentThread();

    RunLoopMode currentMode() const { return mode_; }
    // Default or Tracking; switching back to Default lets late timers fire once.
    void setCurrentMode(RunLoopMode mode);

    // Runs posted tasks and timers due now until nothing is left; returns how
    // many items ran. Never moves a manual clock.
    size_t runUntilIdle();
    // Manual clock: moves time forward by `seconds`, firing due timers in
    // fire-date order with posted tasks drained between them.
    // System clock: runs the loop for that much real time.
    void advance(double seconds);
    void runFor(double seconds) { advance(seconds); }
    // Runs tasks and due timers, waiting in real time for work posted from
    // other threads, until done() holds or the real timeout passes.
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds = 10.0);

    // The app's own loop: runs until stop() (system clock).
    void run();
    void stop();

    void addTimer(const std::shared_ptr<Timer>& timer, RunLoopMode mode);
    size_t pendingTaskCount() const;
    size_t timerCount() const;
    // Drops every task and timer (between tests).
    void reset();

private:
    RunLoop();
    bool runOneTask();
    bool fireOneDueTimer(double upTo, bool moveClock);
    std::shared_ptr<Timer> earliestEligible(double upTo);
    bool eligible(RunLoopMode timerMode) const;
    double nextFireDate();

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Task> tasks_;
    struct Entry {
        std::shared_ptr<Timer> timer;
        RunLoopMode mode;
    };
    std::vector<Entry> timers_;  // main thread only
    std::thread::id mainThread_;
    RunLoopMode mode_ = RunLoopMode::Default;
    bool stopped_ = false;
};

// A timer on the main run loop. The loop keeps it alive until it is
// invalidated (a one-shot invalidates itself after firing).
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    // Made and added to the main loop; first fire `interval` seconds from now.
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Callback cb,
                                            RunLoopMode mode = RunLoopMode::Default);
    // Made only; add it with RunLoop::addTimer.
    static std::shared_ptr<Timer> create(double interval, bool repeats, Callback cb);

    void invalidate();
    bool isValid() const { return valid_; }
    double fireDate() const { return fireDate_; }
    // distantFuture() pauses a timer; a date in the past makes it fire at once.
    void setFireDate(double date) { fireDate_ = date; }
    double timeInterval() const { return interval_; }
    bool repeats() const { return repeats_; }
    // Fires now; a repeating timer keeps its schedule, a one-shot ends.
    void fire();

    static double distantFuture();

    std::any userInfo;

private:
    friend class RunLoop;
    Timer(double interval, bool repeats, Callback cb);
    void fireScheduled(double now);

    double interval_;
    bool repeats_;
    Callback cb_;
    double fireDate_ = 0;
    bool valid_ = true;
};

// Convenience for code that only wants "later on main".
inline void postToMain(RunLoop::Task t) { RunLoop::main().post(std::move(t)); }

}  // namespace platform
