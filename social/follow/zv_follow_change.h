#pragma once
// One follow or unfollow by the signed-in user, as a row's button sends it.
// It carries a request id of its own, so an answer reaches exactly the
// change that asked, whoever else has one under way; it lives until its
// answer. A change the server did not confirm is a failure: no stored
// answer stands in for it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/base/zv_result_subscriptions.h"

class ZVFollowChange : public std::enable_shared_from_this<ZVFollowChange> {
public:
    struct Outcome {
        bool success = false;
        std::optional<std::int64_t> status;  // the relation the server reports
        std::string message;                 // the server's reason, or a failure text
    };
    using Done = std::function<void(const Outcome&)>;

    // Sends "add_follow" (follow) or "cancel_follow" for the user; `done`
    // runs once with the outcome on the main thread. After a success the
    // signed-in user's counts are asked again.
    static std::shared_ptr<ZVFollowChange> send(std::int64_t userId, bool follow, Done done);

    const std::string& requestId() const { return uuid_; }
    std::int64_t userId() const { return userId_; }
    bool isFollow() const { return follow_; }

private:
    void answered(const class MSBaseResult& r);

    std::string uuid_;
    std::int64_t userId_ = 0;
    bool follow_ = true;
    Done done_;
    ZVResultSubscriptions subs_;
    std::shared_ptr<ZVFollowChange> self_;  // kept until the answer
};
