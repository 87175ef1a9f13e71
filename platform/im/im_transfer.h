#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/im/im_wire.h"

// Attachment uploads (HTTP PUT to a slot) and downloads (HTTP GET), one at a
// time on a thread of their own, so the IM thread never waits for a file.
// Only addresses of the IM server's own file share (its exact origin) are used.
namespace platform::im {

struct ImOrigin {
    std::string scheme, host, port;
    bool operator==(const ImOrigin&) const = default;
};
// The origin of an http(s) address as libcurl parses it (the port given or
// the scheme's); none for another scheme, text that is no address, or an
// address with user information. `normalized`: the address as parsed.
std::optional<ImOrigin> imUrlOrigin(const std::string& url, std::string* normalized);

class ImTransfers {
public:
    using Progress = std::function<void(double)>;
    using Done = std::function<void(bool ok)>;
    ~ImTransfers();
    // The file share's origin ("http://host:port/"): the only one whose
    // addresses are used (none until it is set).
    void setAllowedOrigin(const std::string& originUrl);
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
    std::optional<ImOrigin> allowedOrigin_;
    // The address as it will be fetched, when it is of the allowed origin.
    std::optional<std::string> allowed(const std::string& url);
};

}  // namespace platform::im
