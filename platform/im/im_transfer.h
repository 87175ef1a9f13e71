#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/im/im_wire.h"

// Attachment uploads (HTTP PUT to a slot) and downloads (HTTP GET), one at a
// time on a thread of their own, so the IM thread never waits for a file.
// Only addresses on the IM server's own host are used.
namespace platform::im {

class ImTransfers {
public:
    using Progress = std::function<void(double)>;
    using Done = std::function<void(bool ok)>;
    ~ImTransfers();
    // The IM server's host: the only one whose addresses are used.
    void setAllowedHost(const std::string& host);
    void put(const ImUploadSlot& slot, const std::string& path, Progress progress, Done done);
    // Writes to `target` through a temporary file, so a broken download
    // leaves no half file; `expectedLength` 0 when unknown.
    void get(const std::string& url, const std::string& target, std::int64_t expectedLength, Progress progress,
             Done done);
    void stop();

private:
    void enqueue(std::function<void()> job);
    void run();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::thread thread_;
    bool running_ = false;
    bool stopped_ = false;
    std::string allowedHost_;
    bool allowed(const std::string& url);
};

}  // namespace platform::im
