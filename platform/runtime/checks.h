#pragma once
// Checks of the program's own assumptions: a broken one is a programmer
// error, never a state outside input can bring about (that gets an error
// value and a log line). With the checks on — tests turn them on, debug
// builds start with them on — a failed check aborts, naming the condition and
// its place, so the test fails where the assumption broke; off, the program
// goes on as before.
#include "platform/runtime/main_thread.h"

namespace platform {

bool programChecksOn();
// Turns these checks and requireMainThread on or off together.
void setProgramChecks(bool on);
[[noreturn]] void programCheckFailed(const char* condition, const char* what, const char* file, int line);

}  // namespace platform

#define ZV_CHECK(condition, what)                                                   \
    do {                                                                            \
        if (!(condition) && ::platform::programChecksOn())                          \
            ::platform::programCheckFailed(#condition, (what), __FILE__, __LINE__); \
    } while (false)
