#pragma once

namespace platform {

// Main-thread-only operations (running the loop, building views) call this
// first. With the checks on (the test fixture turns them on) a call from
// another thread aborts, naming the operation, so the test fails at the call
// instead of racing; off, it costs one relaxed load.
void requireMainThread(const char* operation);
void setMainThreadChecks(bool on);

}  // namespace platform
