#pragma once
#include <atomic>
#include <memory>

namespace platform {

// "Now" for the whole process, in seconds since 1970 with fractions.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
    virtual bool isManual() const { return false; }
};

class SystemClock final : public Clock {
public:
    double now() const override;
};

// Time moves only when told to. The main run loop's advance() moves it and
// fires due timers in order; set() alone fires nothing.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 1767225600.0);  // 2026-01-01 00:00:00 UTC
    double now() const override { return t_.load(); }
    bool isManual() const override { return true; }
    void set(double t) { t_.store(t); }

private:
    std::atomic<double> t_;
};

Clock& clock();
std::shared_ptr<Clock> currentClock();
void setClock(std::shared_ptr<Clock> c);
// Installs a fresh manual clock and returns it.
std::shared_ptr<ManualClock> useManualClock(double start = 1767225600.0);
void useSystemClock();

inline double now() { return clock().now(); }
// Milliseconds since 1970, as point times and mapped dates use.
long long nowMs();

}  // namespace platform
