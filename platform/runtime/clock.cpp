/*
 * Keeps the one replaceable clock behind now() and nowMs(). The mutex guards only the slot; the
 * time itself is read after the lock is released.
 */
#include "platform/runtime/clock.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

namespace platform {

namespace {
std::mutex g_clockMutex;
// Built on first use. Callers must hold g_clockMutex.
std::shared_ptr<Clock>& slot() {
    static std::shared_ptr<Clock> c = std::make_shared<SystemClock>();
    return c;
}
}  // namespace

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

ManualClock::ManualClock(double start) : t_(start) {}

Clock& clock() {
    std::lock_guard<std::mutex> lock(g_clockMutex);
    return *slot();
}

std::shared_ptr<Clock> currentClock() {
    std::lock_guard<std::mutex> lock(g_clockMutex);
    return slot();
}

void setClock(std::shared_ptr<Clock> c) {
    std::lock_guard<std::mutex> lock(g_clockMutex);
    // Callers may still hold a reference from clock(); keep replaced clocks alive.
    static std::vector<std::shared_ptr<Clock>> retired;
    retired.push_back(slot());
    // Null brings the system clock back, so the slot is never empty and clock() can dereference it
    // unchecked.
    slot() = c ? std::move(c) : std::make_shared<SystemClock>();
}

std::shared_ptr<ManualClock> useManualClock(double start) {
    auto c = std::make_shared<ManualClock>(start);
    setClock(c);
    return c;
}

void useSystemClock() { setClock(std::make_shared<SystemClock>()); }

// Rounds to the nearest millisecond: 1.0006 s gives 1001, where truncation would give 1000.
long long nowMs() { return static_cast<long long>(std::llround(now() * 1000.0)); }

}  // namespace platform
