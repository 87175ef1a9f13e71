#pragma once
#include <utility>

#include "platform/runtime/notification_center.h"

namespace platform {

// One observer of a notification centre that lives as long as this object:
// destroying it, reset() or assigning another removes the observer. Move-only.
class Subscription {
public:
    Subscription() = default;
    Subscription(NotificationCenter& center, ObserverId id) : center_(&center), id_(id) {}
    Subscription(Subscription&& other) noexcept : center_(std::exchange(other.center_, nullptr)), id_(other.id_) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            center_ = std::exchange(other.center_, nullptr);
            id_ = other.id_;
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset() {
        if (auto* center = std::exchange(center_, nullptr)) center->removeObserverId(id_);
    }
    explicit operator bool() const { return center_ != nullptr; }

private:
    NotificationCenter* center_ = nullptr;
    ObserverId id_ = 0;
};

}  // namespace platform
