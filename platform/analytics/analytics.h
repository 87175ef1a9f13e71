#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/json.h"

// The vendor services of counting and remote settings: the analytics kit
// (named events with text attributes), the online-parameter service (a
// dictionary of remote settings with a change notification), the feedback
// service and the second analytics kit. Nothing leaves the machine: the kits
// record what the app gave them, and tests decide what the online-parameter
// service holds.
namespace platform::analytics {

// Posted on the main loop when the online parameters arrived; object: none,
// userInfo: the parameter dictionary.
inline constexpr const char* kOnlineConfigDidFinishedNotification = "OnlineConfigDidFinishedNotification";

enum class SendPolicy { RealTime, Batch, SendInterval };

struct Event {
    std::string name;
    Json attributes;  // an object of texts; null for a plain event
    bool operator==(const Event&) const = default;
};

class Analytics {
public:
    static Analytics& shared();
    void reset();  // not started, no events

    void setAppVersion(const std::string& version);
    std::string appVersion() const;
    void start(const std::string& appKey, SendPolicy policy, const std::string& channel);
    bool started() const;
    std::string appKey() const;
    std::string channel() const;
    SendPolicy policy() const;

    // Events given before the start are kept too (the kit buffers them).
    void event(const std::string& name);
    // Attribute values that are not texts are written as texts.
    void event(const std::string& name, const Json& attributes);

    std::vector<Event> events() const;
    std::vector<Event> eventsNamed(const std::string& name) const;
    void clearEvents();

private:
    Analytics() = default;
    mutable std::mutex mutex_;
    std::string version_, appKey_, channel_;
    SendPolicy policy_ = SendPolicy::RealTime;
    bool started_ = false;
    std::vector<Event> events_;
};

class OnlineParams {
public:
    static OnlineParams& shared();
    void reset();  // no key, nothing held, nothing delivered

    // Asks the service for the parameters; when it holds some, they arrive on
    // the main loop: kept, then announced with
    // kOnlineConfigDidFinishedNotification. A service without parameters (or
    // unreachable) delivers nothing.
    void updateWithKey(const std::string& appKey);
    std::string appKey() const;
    int updateRequests() const;
    // The last delivered parameters ({} before any).
    Json params() const;
    std::optional<Json> param(const std::string& key) const;

    // Test hooks: what the service holds (null: nothing to deliver).
    void setServiceParams(const Json& params);

private:
    OnlineParams() = default;
    mutable std::mutex mutex_;
    std::string appKey_;
    int requests_ = 0;
    Json service_;
    Json delivered_ = Json::object();
};

// The feedback service and the second analytics kit: started with their key.
class Feedback {
public:
    static Feedback& shared();
    void reset();
    void start(const std::string& appKey);
    bool started() const;
    std::string appKey() const;

private:
    Feedback() = default;
    mutable std::mutex mutex_;
    std::string appKey_;
    bool started_ = false;
};

class SecondAnalytics {
public:
    static SecondAnalytics& shared();
    void reset();
    void start(const std::string& appKey);
    bool started() const;
    std::string appKey() const;

private:
    SecondAnalytics() = default;
    mutable std::mutex mutex_;
    std::string appKey_;
    bool started_ = false;
};

// Every service back to a fresh install (test fixtures).
void resetAll();

}  // namespace platform::analytics
