/*
 * Records in memory what the app hands to four singleton services, and plays the arrival of remote
 * settings. Each service guards its fields with its own mutex, and the getters return copies made
 * under it, so callers hold no reference into shared state. Settings travel from
 * setServiceParams() through updateWithKey() to a main-loop task that stores them and posts the
 * notification.
 */
#include "platform/analytics/analytics.h"

#include "platform/runtime/notification_center.h"
#include "platform/runtime/object_model.h"
#include "platform/runtime/run_loop.h"

namespace platform::analytics {

namespace {

Json textAttributes(const Json& attributes) {
    // Anything but an object is stored as null, so an event without attributes and one given null
    // compare equal. An empty object stays an empty object.
    if (!attributes.is_object()) return nullptr;
    Json out = Json::object();
    for (auto it = attributes.begin(); it != attributes.end(); ++it) out[it.key()] = stringValue(it.value());
    return out;
}

}  // namespace

Analytics& Analytics::shared() {
    // Built on the first call; the language makes that initialisation happen once even when
    // threads race for it.
    static Analytics a;
    return a;
}

void Analytics::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    version_.clear();
    appKey_.clear();
    channel_.clear();
    policy_ = SendPolicy::RealTime;
    started_ = false;
    events_.clear();
}

void Analytics::setAppVersion(const std::string& version) {
    std::lock_guard<std::mutex> lock(mutex_);
    version_ = version;
}

std::string Analytics::appVersion() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return version_;
}

void Analytics::start(const std::string& appKey, SendPolicy policy, const std::string& channel) {
    std::lock_guard<std::mutex> lock(mutex_);
    appKey_ = appKey;
    policy_ = policy;
    channel_ = channel;
    started_ = true;
}

bool Analytics::started() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
}

std::string Analytics::appKey() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return appKey_;
}

std::string Analytics::channel() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return channel_;
}

SendPolicy Analytics::policy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return policy_;
}

// Takes no lock itself: the overload locks the same mutex, which is not recursive.
void Analytics::event(const std::string& name) { event(name, nullptr); }

void Analytics::event(const std::string& name, const Json& attributes) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(Event{name, textAttributes(attributes)});
}

std::vector<Event> Analytics::events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<Event> Analytics::eventsNamed(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copies the matches in the order they were recorded; an unknown name gives an empty list.
    std::vector<Event> out;
    for (const Event& e : events_) {
        if (e.name == name) out.push_back(e);
    }
    return out;
}

void Analytics::clearEvents() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

OnlineParams& OnlineParams::shared() {
    static OnlineParams p;
    return p;
}

void OnlineParams::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    appKey_.clear();
    requests_ = 0;
    service_ = nullptr;
    delivered_ = Json::object();
}

void OnlineParams::updateWithKey(const std::string& appKey) {
    // Taken under the lock and carried into the task, so a later setServiceParams() does not
    // change a delivery already queued. The request is counted even when nothing will be
    // delivered.
    Json held;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        appKey_ = appKey;
        ++requests_;
        held = service_;
    }
    // Leaves the earlier delivery in place and posts nothing. An empty object still passes and is
    // announced.
    if (!held.is_object()) return;
    RunLoop::main().post([this, held] {
        {
            // Stored before the announcement, so an observer already reads the new values. The
            // lock ends first, as an observer calling params() on this thread would otherwise wait
            // for a mutex the thread itself holds.
            std::lock_guard<std::mutex> lock(mutex_);
            delivered_ = held;
        }
        NotificationCenter::defaultCenter().post(kOnlineConfigDidFinishedNotification, {}, held);
    });
}

std::string OnlineParams::appKey() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return appKey_;
}

int OnlineParams::updateRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

Json OnlineParams::params() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return delivered_;
}

std::optional<Json> OnlineParams::param(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // `delivered_` is an object from the start, so the lookup by key is valid before any delivery.
    // A key that holds null yields that null, not an empty optional.
    auto it = delivered_.find(key);
    if (it == delivered_.end()) return std::nullopt;
    return *it;
}

void OnlineParams::setServiceParams(const Json& params) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only replaces what the service holds; params() changes after the next updateWithKey() and a
    // turn of the main loop.
    service_ = params;
}

Feedback& Feedback::shared() {
    static Feedback f;
    return f;
}

void Feedback::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    appKey_.clear();
    started_ = false;
}

void Feedback::start(const std::string& appKey) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Starting again simply replaces the key.
    appKey_ = appKey;
    started_ = true;
}

bool Feedback::started() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
}

std::string Feedback::appKey() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return appKey_;
}

SecondAnalytics& SecondAnalytics::shared() {
    static SecondAnalytics s;
    return s;
}

void SecondAnalytics::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    appKey_.clear();
    started_ = false;
}

void SecondAnalytics::start(const std::string& appKey) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Key and flag change under one lock, but started() and appKey() each lock separately, so two
    // calls in a row may see different states.
    appKey_ = appKey;
    started_ = true;
}

bool SecondAnalytics::started() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
}

std::string SecondAnalytics::appKey() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return appKey_;
}

// Resets one service after another, each under its own lock, so no two locks are held together and
// their order does not matter.
void resetAll() {
    Analytics::shared().reset();
    OnlineParams::shared().reset();
    Feedback::shared().reset();
    SecondAnalytics::shared().reset();
}

}  // namespace platform::analytics
