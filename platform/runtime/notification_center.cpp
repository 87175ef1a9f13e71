/*
 * Hands each posted notification to the observers registered for its name, on the thread that
 * posts it. One mutex guards the observer and tap lists, but handlers run with it released, so a
 * handler may add, remove or post without deadlocking. A post takes a snapshot of the matching
 * entries, calls the taps, then calls each entry not yet marked removed. The recorder is built on
 * a tap and keeps its own list under its own mutex.
 */
#include "platform/runtime/notification_center.h"

#include <algorithm>

#include "platform/runtime/run_loop.h"

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Allocated once and never deleted, so code running during static destruction can still use
    // it.
    static NotificationCenter* c = new NotificationCenter();
    return *c;
}

ObserverId NotificationCenter::addObserver(const void* owner, const std::string& name, Handler handler,
                                           const void* sender) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Shared ownership lets a delivery in progress keep an entry alive after it has left the list.
    auto e = std::make_shared<Entry>();
    e->id = nextId_++;
    e->owner = owner;
    e->name = name;
    e->sender = sender;
    e->handler = std::move(handler);
    entries_.push_back(e);
    return e->id;
}

void NotificationCenter::removeObserver(const void* owner) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Mark before erasing: a post already under way holds its own pointers to these entries and
    // learns of the removal only through the flag.
    for (auto& e : entries_)
        if (e->owner == owner) e->removed = true;
    std::erase_if(entries_, [](const auto& e) { return e->removed; });
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& e : entries_)
        if (e->owner == owner && e->name == name) e->removed = true;
    std::erase_if(entries_, [](const auto& e) { return e->removed; });
}

void NotificationCenter::removeObserverId(ObserverId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& e : entries_)
        if (e->id == id) e->removed = true;
    std::erase_if(entries_, [](const auto& e) { return e->removed; });
}

bool NotificationCenter::hasObserver(const void* owner, const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const auto& e) { return e->owner == owner && e->name == name; });
}

size_t NotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::count_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e->name == name; });
}

// Observers added while this runs are not in the snapshot and first hear the next post. A nested
// post from a handler is delivered in full before the outer one goes on.
void NotificationCenter::post(const Notification& n) {
    std::vector<std::shared_ptr<Entry>> targets;
    std::vector<Tap> taps;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& e : entries_) {
            // An entry without a sender matches every post of its name; one with a sender needs
            // the same pointer, so a post with a null sender does not reach it.
            if (e->name == n.name && (!e->sender || e->sender == n.sender)) targets.push_back(e);
        }
        for (auto& t : taps_) taps.push_back(t.second);
    }
    // Taps go before observers, so a recorder logs this notification ahead of those its handlers
    // post in turn.
    for (auto& t : taps) t(n);
    for (auto& e : targets) {
        Handler h;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Checked again for each entry, since an earlier handler or another thread may have
            // removed it after the snapshot.
            if (e->removed) continue;
            h = e->handler;
        }
        if (h) h(n);
    }
}

void NotificationCenter::post(const std::string& name, std::any object, Json userInfo, const void* sender) {
    Notification n;
    n.name = name;
    n.object = std::move(object);
    n.userInfo = std::move(userInfo);
    n.sender = sender;
    post(n);
}

void NotificationCenter::postOnMain(Notification n) {
    // The queued task keeps the notification but only a bare pointer to this center, which must
    // still exist when the loop runs it.
    RunLoop::main().post([this, n = std::move(n)] { post(n); });
}

ObserverId NotificationCenter::addTap(Tap tap) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taps and observers draw from one counter, so an id of one kind never matches an entry of the
    // other.
    ObserverId id = nextId_++;
    taps_.emplace_back(id, std::move(tap));
    return id;
}

void NotificationCenter::removeTap(ObserverId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(taps_, [&](const auto& t) { return t.first == id; });
}

void NotificationCenter::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flags also stop deliveries in progress. Taps and the id counter are left alone, so ids
    // from before a reset are not handed out again.
    for (auto& e : entries_) e->removed = true;
    entries_.clear();
}

NotificationRecorder::NotificationRecorder(std::vector<std::string> names, NotificationCenter& center)
    : center_(center), filter_(std::move(names)) {
    tap_ = center_.addTap([this](const Notification& n) {
        // The filter is read without the lock because it is set before the tap is added and not
        // changed later. An empty filter records every name.
        if (!filter_.empty() && std::find(filter_.begin(), filter_.end(), n.name) == filter_.end()) return;
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(n);
    });
}

NotificationRecorder::~NotificationRecorder() { center_.removeTap(tap_); }

std::vector<Notification> NotificationRecorder::all() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return posted_;
}

std::vector<Notification> NotificationRecorder::named(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Notification> out;
    for (auto& n : posted_)
        if (n.name == name) out.push_back(n);
    return out;
}

// The lock is taken inside named(); taking it here as well would deadlock.
size_t NotificationRecorder::count(const std::string& name) const { return named(name).size(); }

std::vector<std::string> NotificationRecorder::names() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (auto& n : posted_) out.push_back(n.name);
    return out;
}

void NotificationRecorder::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.clear();
}

}  // namespace platform
