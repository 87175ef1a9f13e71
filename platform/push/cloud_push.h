#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/runtime/json.h"

namespace platform::push {

// The cloud push client (Baidu style): the app starts it with its API key,
// hands it the APNs device token, binds a channel (the service then knows
// this device by a channel id) and sets tags. Completions run on a thread of
// the service, not the main thread, as the vendor's do. Tests decide the
// service's answers.
class CloudPush {
public:
    // result: {"channel_id", "user_id", "app_id", "error_code": 0} on success;
    // error: "" on success.
    using Completion = std::function<void(const Json& result, const std::string& error)>;

    static CloudPush& shared();
    // A fresh install: not started, no token, no channel, no tags, answers
    // that succeed.
    void reset();

    void start(const std::string& apiKey);
    bool started() const;
    const std::string apiKey() const;
    void registerDeviceToken(const std::string& token);
    std::string deviceToken() const;

    // "" until a bind succeeded.
    std::string channelId() const;
    void bindChannel(Completion completion);
    void setTag(const std::string& tag, Completion completion);
    std::set<std::string> tags() const;
    int bindRequests() const;
    // The user opened this push (as it was received): the service counts it.
    void handleNotification(const Json& payload);
    std::vector<Json> handledNotifications() const;

    // Test hooks: the service's next bind answers with this channel id (a
    // new 19-digit one when not set) or with an error; a held answer waits
    // until releaseHeldAnswers().
    void setNextChannelId(const std::string& channelId);
    void failNextBind(const std::string& error);
    void holdAnswers(bool hold);
    void releaseHeldAnswers();
    // Waits until no answer is being delivered on the service's threads
    // (the process ends only after them); false when `seconds` ran out.
    bool waitForAnswers(double seconds);

private:
    CloudPush() = default;
    void answer(std::function<void()> job);

    mutable std::mutex mutex_;
    std::string apiKey_;
    bool started_ = false;
    std::string token_;
    std::string channelId_;
    std::set<std::string> tags_;
    int binds_ = 0;
    std::vector<Json> handled_;
    std::optional<std::string> nextChannel_;
    std::optional<std::string> failBind_;
    bool hold_ = false;
    int inFlight_ = 0;
    std::condition_variable idle_;
    std::vector<std::function<void()>> held_;
};

}  // namespace platform::push
