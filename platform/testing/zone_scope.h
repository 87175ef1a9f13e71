#pragma once
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/runtime/locale.h"

namespace platform::testing {

// Makes a named zone of the system's zone database (its daylight-saving
// rules included) the machine's and the app's zone for a scope; puts the
// earlier ones back after it.
class ScopedZone {
public:
    explicit ScopedZone(const std::string& name) : saved_(platform::currentTimeZone()) {
        if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
        ::setenv("TZ", name.c_str(), 1);
        ::tzset();
        platform::setCurrentTimeZone(platform::TimeZone::system());
    }
    ~ScopedZone() {
        if (savedTz_) ::setenv("TZ", savedTz_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
        platform::setCurrentTimeZone(saved_);
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    platform::TimeZone saved_;
    std::optional<std::string> savedTz_;
};

// Zones with and without daylight saving; some set their clocks forward at
// midnight, so that a day has no 00:00.
inline const char* const kZonesWithAndWithoutMidnightChanges[] = {
    "Asia/Shanghai",  "UTC",         "Europe/Berlin",    "America/New_York", "America/Asuncion", "America/Sao_Paulo",
    "America/Havana", "Asia/Beirut", "America/Santiago",
};

}  // namespace platform::testing
