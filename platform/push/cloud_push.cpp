/*
 * Plays the push service inside the process, with its state behind one mutex. A bind or tag
 * request settles on success or error under that lock when it is called, then hands a job to
 * answer(), which queues it on the default-priority global queue or parks it while answers are
 * held. The job stores the new channel or tag first and runs the caller's completion afterwards,
 * with the lock released. setTag needs a stored channel, so the bind's answer has to arrive before
 * it is called.
 */
#include "platform/push/cloud_push.h"

#include <chrono>

#include <random>

#include "platform/runtime/crypto.h"
#include "platform/runtime/dispatch.h"

namespace platform::push {

namespace {
std::string newChannelId() {
    std::random_device rd;
    std::mt19937_64 gen(rd());
    // Both bounds have 19 digits, so the text has 19 characters and no leading zero; the upper one
    // still fits in 64 unsigned bits (about 1.8e19).
    std::uniform_int_distribution<unsigned long long> d(1000000000000000000ULL, 9999999999999999999ULL);
    return std::to_string(d(gen));
}
}  // namespace

CloudPush& CloudPush::shared() {
    static CloudPush push;
    return push;
}

// inFlight_ keeps its value: jobs already queued will still count it down, and zeroing it here
// would take it below zero. Held jobs are dropped, so their completions do not run.
void CloudPush::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    apiKey_.clear();
    started_ = false;
    token_.clear();
    channelId_.clear();
    tags_.clear();
    binds_ = 0;
    handled_.clear();
    nextChannel_.reset();
    failBind_.reset();
    hold_ = false;
    held_.clear();
}

void CloudPush::start(const std::string& apiKey) {
    std::lock_guard<std::mutex> lock(mutex_);
    apiKey_ = apiKey;
    started_ = true;
}

bool CloudPush::started() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
}

const std::string CloudPush::apiKey() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return apiKey_;
}

void CloudPush::registerDeviceToken(const std::string& token) {
    std::lock_guard<std::mutex> lock(mutex_);
    token_ = token;
}

std::string CloudPush::deviceToken() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return token_;
}

std::string CloudPush::channelId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return channelId_;
}

void CloudPush::answer(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (hold_) {
            held_.push_back(std::move(job));
            return;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counted before the job is queued, so a waitForAnswers() right after the request cannot
        // see zero and return early.
        ++inFlight_;
    }
    GlobalQueue::defaultPriority().async([this, job = std::move(job)] {
        // Runs without the lock: the jobs take mutex_ themselves, and one thread cannot lock a
        // std::mutex twice. The count drops once the completion has returned.
        job();
        std::lock_guard<std::mutex> lock(mutex_);
        --inFlight_;
        idle_.notify_all();
    });
}

bool CloudPush::waitForAnswers(double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return inFlight_ == 0; });
}

void CloudPush::bindChannel(Completion completion) {
    std::string error, channel, app;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++binds_;
        // A planned failure is used up by one bind and leaves a planned channel id in place for
        // the bind after it.
        if (failBind_) {
            error = *failBind_;
            failBind_.reset();
        } else {
            channel = nextChannel_ ? *nextChannel_ : newChannelId();
            nextChannel_.reset();
            app = apiKey_;
        }
    }
    answer([this, completion = std::move(completion), error, channel, app] {
        Json result = Json::object();
        if (error.empty()) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                channelId_ = channel;
            }
            result =
                Json{{"channel_id", channel}, {"user_id", crypto::uuidString()}, {"app_id", app}, {"error_code", 0}};
        } else {
            result = Json{{"error_code", 30602}, {"error_msg", error}};
        }
        if (completion) completion(result, error);
    });
}

void CloudPush::setTag(const std::string& tag, Completion completion) {
    std::string error;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Checked at the call, not when the answer runs: a tag set while the bind's answer is
        // still pending gets this error.
        if (channelId_.empty()) error = "channel not bound";
    }
    answer([this, tag, error, completion = std::move(completion)] {
        Json result;
        if (error.empty()) {
            std::lock_guard<std::mutex> lock(mutex_);
            tags_.insert(tag);
            result = Json{{"details", Json::array({Json{{"tag", tag}, {"result", 0}}})}, {"error_code", 0}};
        } else {
            result = Json{{"error_code", 30608}, {"error_msg", error}};
        }
        if (completion) completion(result, error);
    });
}

std::set<std::string> CloudPush::tags() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tags_;
}

void CloudPush::handleNotification(const Json& payload) {
    std::lock_guard<std::mutex> lock(mutex_);
    handled_.push_back(payload);
}

std::vector<Json> CloudPush::handledNotifications() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handled_;
}

int CloudPush::bindRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return binds_;
}

void CloudPush::setNextChannelId(const std::string& channelId) {
    std::lock_guard<std::mutex> lock(mutex_);
    nextChannel_ = channelId;
}

void CloudPush::failNextBind(const std::string& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    failBind_ = error;
}

void CloudPush::holdAnswers(bool hold) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Turning this off does not queue the jobs already parked; releaseHeldAnswers() does.
    hold_ = hold;
}

void CloudPush::releaseHeldAnswers() {
    std::vector<std::function<void()>> jobs;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // hold_ stays as it was, so answers made after this are still parked until
        // holdAnswers(false).
        jobs.swap(held_);
    }
    for (auto& j : jobs) GlobalQueue::defaultPriority().async(std::move(j));
}

}  // namespace platform::push
