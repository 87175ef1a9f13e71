/*
 * Holds the process-wide switch that ZV_CHECK reads only after its condition has already come out
 * false, and the abort path it then takes.
 */
#include "platform/runtime/checks.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
#ifdef NDEBUG
std::atomic<bool> programChecks{false};
#else
std::atomic<bool> programChecks{true};
#endif
}  // namespace

// Relaxed order is enough, since the flag publishes no other data.
bool programChecksOn() { return programChecks.load(std::memory_order_relaxed); }

void setProgramChecks(bool on) {
    programChecks.store(on, std::memory_order_relaxed);
    setMainThreadChecks(on);
}

void programCheckFailed(const char* condition, const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", file, line, what, condition);
    std::abort();
}

}  // namespace platform
