#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {
class Timer;
}

// The one IM request a screen has in flight for one purpose (a list's
// fetch, a join): answered once, by the IM client or by the screen's own time
// limit, whichever comes first. An answer that comes after the limit, or
// after a newer request began, is dropped. Main thread only.
class GroupRequest {
public:
    static constexpr double kTimeLimitSeconds = 20;

    GroupRequest() = default;
    GroupRequest(const GroupRequest&) = delete;
    GroupRequest& operator=(const GroupRequest&) = delete;
    ~GroupRequest();

    // A new request: its ticket. `timedOut` runs when no answer took the
    // ticket within the limit.
    std::uint64_t begin(std::function<void()> timedOut, double seconds = kTimeLimitSeconds);
    // True, once, when `ticket` is the request in flight; the request ends.
    bool finish(std::uint64_t ticket);
    // Waiting for an answer.
    bool isBusy() const { return busy_; }
    // Forgets the request in flight: its answer will be dropped.
    void cancel();

private:
    std::uint64_t ticket_ = 0;
    bool busy_ = false;
    std::shared_ptr<platform::Timer> limit_;
};
