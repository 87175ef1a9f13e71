/*
 * Runs posted tasks and due timers on one main thread. Tasks can come from other threads: a mutex
 * guards the queue, the stop flag and the main thread's id. The timer list has no lock, so it has
 * to be used on the main thread, and postAfter gets there by way of a posted task. The running
 * methods prefer waiting tasks to timers and fire one timer at a time; they differ in when they
 * return and in whether they move a manual clock. The loop picks the timer with the earliest fire
 * date, and the timer works out its own next date before calling back.
 */
#include "platform/runtime/run_loop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/runtime/clock.h"
#include "platform/runtime/main_thread.h"

namespace platform {

// The constructing thread counts as the main one, so the first call to main() decides it until
// adoptCurrentThread() is called.
RunLoop::RunLoop() : mainThread_(std::this_thread::get_id()) {}

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop();  // never destroyed: workers may post at exit
    return *loop;
}

void RunLoop::post(Task task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    cv_.notify_all();
}

// The timer is created on the calling thread, so the delay counts from this call even when adding
// it has to wait for the main thread.
std::shared_ptr<Timer> RunLoop::postAfter(double seconds, Task task) {
    auto t = Timer::create(seconds, false, [task = std::move(task)](Timer&) { task(); });
    if (isMainThread()) {
        addTimer(t, RunLoopMode::Common);
    } else {
        post([this, t] { addTimer(t, RunLoopMode::Common); });
    }
    return t;
}

namespace {
std::atomic<bool> mainThreadChecks{false};
}

void setMainThreadChecks(bool on) { mainThreadChecks.store(on, std::memory_order_relaxed); }

void requireMainThread(const char* operation) {
    if (!mainThreadChecks.load(std::memory_order_relaxed) || RunLoop::main().isMainThread()) return;
    std::fprintf(stderr, "%s: main thread only, called from another thread\n", operation);
    std::abort();
}

bool RunLoop::isMainThread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::this_thread::get_id() == mainThread_;
}

void RunLoop::adoptCurrentThread() {
    std::lock_guard<std::mutex> lock(mutex_);
    mainThread_ = std::this_thread::get_id();
}

// Common is a way to register timers, not a mode the loop can be in, so it falls back to Default.
void RunLoop::setCurrentMode(RunLoopMode mode) { mode_ = mode == RunLoopMode::Common ? RunLoopMode::Default : mode; }

bool RunLoop::eligible(RunLoopMode timerMode) const { return timerMode == RunLoopMode::Common || timerMode == mode_; }

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer, RunLoopMode mode) {
    if (!timer || !timer->isValid()) return;
    for (auto& e : timers_) {
        if (e.timer == timer) {
            // Adding to a second mode makes it fire in both.
            if (e.mode != mode) e.mode = RunLoopMode::Common;
            return;
        }
    }
    timers_.push_back({timer, mode});
}

// The task runs after the lock is released, so it can itself post; what it posts goes to the back
// of the queue.
bool RunLoop::runOneTask() {
    Task task;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (tasks_.empty()) return false;
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    task();
    return true;
}

// Sweeps out invalid timers first. Among equal fire dates the one added first wins, because the
// comparison is strict.
std::shared_ptr<Timer> RunLoop::earliestEligible(double upTo) {
    std::shared_ptr<Timer> best;
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const Entry& e) { return !e.timer->isValid(); }),
                  timers_.end());
    for (auto& e : timers_) {
        if (!eligible(e.mode)) continue;
        double fd = e.timer->fireDate();
        if (fd > upTo) continue;
        if (!best || fd < best->fireDate()) best = e.timer;
    }
    return best;
}

bool RunLoop::fireOneDueTimer(double upTo, bool moveClock) {
    auto t = earliestEligible(upTo);
    if (!t) return false;
    auto& c = clock();
    // The clock stops at each timer's own date, so a callback sees the time it was due, not the
    // end of the whole advance.
    if (moveClock && c.isManual() && t->fireDate() > c.now()) { static_cast<ManualClock&>(c).set(t->fireDate()); }
    t->fireScheduled(c.now());
    return true;
}

double RunLoop::nextFireDate() {
    double best = std::numeric_limits<double>::infinity();
    for (auto& e : timers_) {
        if (e.timer->isValid() && eligible(e.mode)) best = std::min(best, e.timer->fireDate());
    }
    return best;
}

// After each timer the queue is drained again, so tasks posted by a callback run before the next
// timer.
size_t RunLoop::runUntilIdle() {
    requireMainThread("RunLoop::runUntilIdle");
    size_t ran = 0;
    for (;;) {
        bool any = false;
        while (runOneTask()) {
            ++ran;
            any = true;
        }
        if (fireOneDueTimer(clock().now(), false)) {
            ++ran;
            any = true;
        }
        if (!any) return ran;
    }
}

// With a manual clock at 10 and a repeating timer of 0.4 s made at that moment, advance(1) fires
// it at 10.4 and 10.8 and leaves the clock at 11.
void RunLoop::advance(double seconds) {
    requireMainThread("RunLoop::advance");
    auto& c = clock();
    if (!c.isManual()) {
        runUntil([] { return false; }, seconds);
        return;
    }
    auto& mc = static_cast<ManualClock&>(c);
    const double target = mc.now() + std::max(0.0, seconds);
    for (;;) {
        while (runOneTask()) {}
        if (!fireOneDueTimer(target, true)) break;
    }
    if (mc.now() < target) mc.set(target);
    runUntilIdle();
}

// The deadline is looked at only when nothing is ready, so a timeout of 0 still runs the work that
// is waiting.
bool RunLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    requireMainThread("RunLoop::runUntil");
    using namespace std::chrono;
    // Clamp so that "for ever" (run()) does not overflow the clock's ticks.
    timeoutSeconds = std::clamp(timeoutSeconds, 0.0, 1e9);
    const auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(timeoutSeconds));
    for (;;) {
        if (done()) return true;
        bool any = runOneTask();
        if (!any) any = fireOneDueTimer(clock().now(), false);
        if (any) continue;
        if (done()) return true;
        auto now = steady_clock::now();
        if (now >= deadline) return done();
        auto wake = deadline;
        // Waiting does not move a manual clock, so its fire dates say nothing about how long to
        // sleep.
        if (!clock().isManual()) {
            double next = nextFireDate();
            if (std::isfinite(next)) {
                double wait = std::max(0.0, next - clock().now());
                wake = std::min(wake, now + duration_cast<steady_clock::duration>(duration<double>(wait)));
            }
        }
        // Poll at least every 10 ms so done() conditions set by other threads are seen.
        wake = std::min(wake, now + milliseconds(10));
        std::unique_lock<std::mutex> lock(mutex_);
        // The queue is checked again under the lock, so a task posted since runOneTask() found it
        // empty ends the wait at once.
        cv_.wait_until(lock, wake, [this] { return !tasks_.empty() || stopped_; });
    }
}

void RunLoop::run() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A stop() made before run() is forgotten here; only one made during the run ends it.
        stopped_ = false;
    }
    runUntil(
        [this] {
            std::lock_guard<std::mutex> lock(mutex_);
            return stopped_;
        },
        std::numeric_limits<double>::max() / 4);
}

void RunLoop::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    cv_.notify_all();
}

size_t RunLoop::pendingTaskCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
}

size_t RunLoop::timerCount() const {
    size_t n = 0;
    for (auto& e : timers_) n += e.timer->isValid() ? 1 : 0;
    return n;
}

void RunLoop::reset() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.clear();
        stopped_ = false;
    }
    // Timers still held elsewhere become invalid too: fire() does nothing on them and addTimer()
    // refuses them.
    for (auto& e : timers_) e.timer->valid_ = false;
    timers_.clear();
    mode_ = RunLoopMode::Default;
}

// ---- Timer

Timer::Timer(double interval, bool repeats, Callback cb)
    : interval_(std::max(interval, repeats ? 1e-4 : 0.0)), repeats_(repeats), cb_(std::move(cb)) {
    // Counted from creation, not from being added to a loop. The interval is already clamped: -5
    // gives a one-shot that is due at once, and 0 gives a repeating timer 0.0001 s, which keeps
    // the division in fireScheduled() away from zero.
    fireDate_ = now() + interval_;
}

std::shared_ptr<Timer> Timer::create(double interval, bool repeats, Callback cb) {
    return std::shared_ptr<Timer>(new Timer(interval, repeats, std::move(cb)));
}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Callback cb, RunLoopMode mode) {
    auto t = create(interval, repeats, std::move(cb));
    RunLoop::main().addTimer(t, mode);
    return t;
}

void Timer::invalidate() {
    valid_ = false;
    // Drop the callback (and what it captured) now, not when the loop next sweeps.
    cb_ = nullptr;
}

double Timer::distantFuture() { return 64092211200.0; }  // year 4001, as the platform has it

void Timer::fireScheduled(double now) {
    if (!valid_) return;
    auto self = shared_from_this();  // the callback may drop the last outside reference
    if (repeats_) {
        // Later dates stay on the original grid. With a fire date of 10, an interval of 2 and now
        // at 15, ceil(2.5) is 3 and the next date is 16. At exactly 14 the small addend lifts the
        // quotient 2 to 3, giving 16 rather than 14 again.
        double next = fireDate_ + interval_;
        if (next <= now) {
            // Missed ticks are skipped, not replayed.
            next = fireDate_ + std::ceil((now - fireDate_) / interval_ + 1e-9) * interval_;
            if (next <= now) next = now + interval_;
        }
        // Far from 1970 one interval can be below the clock's resolution: the
        // date still moves forward, or the loop would fire this timer for ever.
        if (!(next > now)) next = std::nextafter(now, std::numeric_limits<double>::infinity());
        fireDate_ = next;
    } else {
        valid_ = false;
    }
    // A copy is called because the callback may invalidate its own timer, which clears cb_ while
    // the function is still running. The date or validity is already updated, so a loop run inside
    // the callback does not fire this tick twice.
    auto cb = cb_;
    if (!repeats_) cb_ = nullptr;
    if (cb) cb(*this);
}

// Fires at once whatever the date. A repeating timer keeps its schedule; a one-shot is spent
// before its callback starts, so a nested fire() does nothing.
void Timer::fire() {
    if (!valid_) return;
    auto self = shared_from_this();
    auto cb = cb_;
    if (!repeats_) invalidate();
    if (cb) cb(*this);
}

}  // namespace platform
