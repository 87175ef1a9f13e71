/*
 * Passes the application's network status on to registered handlers while monitoring is on.
 * Starting subscribes to change notifications and posts one initial report to the main run loop;
 * both routes end in report(). Until the first report, the queries answer "not reachable",
 * whatever the application knows.
 */
#include "platform/net/reachability.h"

#include <algorithm>

#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"

namespace platform::net {

ReachabilityMonitor& ReachabilityMonitor::shared() {
    // Never deleted, so no destructor runs at exit while observers may still refer to it.
    static ReachabilityMonitor* monitor = new ReachabilityMonitor();
    return *monitor;
}

void ReachabilityMonitor::startMonitoring() {
    if (monitoring_) return;
    monitoring_ = true;
    reported_ = false;
    const std::uint64_t gen = ++generation_;
    NotificationCenter::defaultCenter().addObserver(this, kReachabilityChangedNotification,
                                                    [this](const Notification&) {
                                                        if (monitoring_) report(Application::shared().networkStatus());
                                                    });
    RunLoop::main().post([this, gen] {
        // A change notification may have reported first, making this one redundant. The generation
        // covers a stop and restart before the loop gets here: the older post no longer matches,
        // and only the newest start reports.
        if (monitoring_ && generation_ == gen && !reported_) report(Application::shared().networkStatus());
    });
}

void ReachabilityMonitor::stopMonitoring() {
    if (!monitoring_) return;
    monitoring_ = false;
    reported_ = false;
    ++generation_;
    NotificationCenter::defaultCenter().removeObserver(this, kReachabilityChangedNotification);
}

void ReachabilityMonitor::report(NetworkStatus s) {
    reported_ = true;
    auto handlers = handlers_;  // a handler may remove itself
    // The loop runs over the copy, so handlers added or removed during a round count from the next
    // report on.
    for (auto& [token, h] : handlers) {
        if (h) h(s);
    }
}

bool ReachabilityMonitor::isReachable() const {
    return monitoring_ && reported_ && Application::shared().internetReachable();
}

bool ReachabilityMonitor::isReachableViaWiFi() const { return isReachable() && Application::shared().wifiReachable(); }

bool ReachabilityMonitor::isReachableViaWWAN() const {
    return isReachable() && Application::shared().networkStatus() == NetworkStatus::ViaWWAN;
}

NetworkStatus ReachabilityMonitor::status() const {
    return isReachable() ? Application::shared().networkStatus() : NetworkStatus::NotReachable;
}

std::uint64_t ReachabilityMonitor::addChangeHandler(Handler handler) {
    // The stored token and the returned one are the same number; the counter moves on only in the
    // return.
    handlers_.emplace_back(nextToken_, std::move(handler));
    return nextToken_++;
}

void ReachabilityMonitor::removeChangeHandler(std::uint64_t token) {
    handlers_.erase(std::remove_if(handlers_.begin(), handlers_.end(), [&](const auto& p) { return p.first == token; }),
                    handlers_.end());
}

void ReachabilityMonitor::reset() {
    stopMonitoring();
    // The token counter isn't rewound, so a token from before the reset can't remove a later
    // handler.
    handlers_.clear();
}

}  // namespace platform::net
