#pragma once
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/json.h"

namespace platform {

struct Notification {
    std::string name;
    std::any object;  // e.g. std::shared_ptr<MSBaseResult>, a bool, a view
    Json userInfo;    // null when none
    const void* sender = nullptr;

    // The object as shared_ptr<T>, or empty when it holds something else.
    template <class T>
    std::shared_ptr<T> objectAs() const {
        if (auto p = std::any_cast<std::shared_ptr<T>>(&object)) return *p;
        return nullptr;
    }
    template <class T>
    const T* valueAs() const {
        return std::any_cast<T>(&object);
    }
};

using ObserverId = std::uint64_t;

// Named notifications delivered synchronously on the posting thread, in the
// order observers were added. Observers are grouped by an owner pointer
// (usually `this`) and removed by owner. Removing observers, including
// oneself, during a delivery is safe: a removed observer is not called again.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // sender == nullptr: from any sender.
    ObserverId addObserver(const void* owner, const std::string& name, Handler handler, const void* sender = nullptr);
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, const std::string& name);
    void removeObserverId(ObserverId id);
    bool hasObserver(const void* owner, const std::string& name) const;
    size_t observerCount(const std::string& name) const;

    void post(const Notification& n);
    void post(const std::string& name, std::any object = {}, Json userInfo = nullptr, const void* sender = nullptr);
    // Posts on the main run loop (from any thread).
    void postOnMain(Notification n);

    // Test hook: every post passes through the taps.
    using Tap = std::function<void(const Notification&)>;
    ObserverId addTap(Tap tap);
    void removeTap(ObserverId id);

    // Drops every observer (between tests).
    void reset();

private:
    struct Entry {
        ObserverId id;
        const void* owner;
        std::string name;
        const void* sender;
        Handler handler;
        bool removed = false;
    };
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
    std::vector<std::pair<ObserverId, Tap>> taps_;
    ObserverId nextId_ = 1;
};

// Records posted notifications for tests, optionally only some names.
class NotificationRecorder {
public:
    explicit NotificationRecorder(std::vector<std::string> names = {},
                                  NotificationCenter& center = NotificationCenter::defaultCenter());
    ~NotificationRecorder();
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    std::vector<Notification> all() const;
    std::vector<Notification> named(const std::string& name) const;
    size_t count(const std::string& name) const;
    std::vector<std::string> names() const;
    void clear();

private:
    NotificationCenter& center_;
    std::vector<std::string> filter_;
    ObserverId tap_;
    mutable std::mutex mutex_;
    std::vector<Notification> posted_;
};

}  // namespace platform
