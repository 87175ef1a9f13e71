#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/runtime/application.h"

// The reachability monitor the HTTP kits consult to tell "the server failed"
// from "the network is down". The state itself is the application object's
// (Application::networkStatus, settable in tests); the monitor adds the
// platform's start/stop and the rule that an unknown state - not monitoring,
// or no state reported yet since the start - counts as unreachable.
namespace platform::net {

class ReachabilityMonitor {
public:
    static ReachabilityMonitor& shared();

    // The first state is reported on the next turn of the main run loop.
    void startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const { return monitoring_; }
    bool hasReported() const { return reported_; }

    bool isReachable() const;
    bool isReachableViaWiFi() const;
    bool isReachableViaWWAN() const;
    NetworkStatus status() const;  // NotReachable while unknown

    // Called on main with the new state at the first report and at every
    // change while monitoring.
    using Handler = std::function<void(NetworkStatus)>;
    std::uint64_t addChangeHandler(Handler handler);
    void removeChangeHandler(std::uint64_t token);

    // Not monitoring, nothing reported, no handlers (between tests).
    void reset();

private:
    ReachabilityMonitor() = default;
    void report(NetworkStatus s);

    bool monitoring_ = false;
    bool reported_ = false;
    std::uint64_t generation_ = 0;
    std::uint64_t nextToken_ = 1;
    std::vector<std::pair<std::uint64_t, Handler>> handlers_;
};

}  // namespace platform::net
