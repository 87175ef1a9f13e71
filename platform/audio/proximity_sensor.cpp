/*
 * Keeps the sensor's flags under one mutex so that monitoring_ implies supported_ and close_
 * implies monitoring_; each setter restores this before unlocking.
 */
#include "platform/audio/proximity_sensor.h"

#include "platform/runtime/notification_center.h"

namespace platform::audio {

ProximitySensor& ProximitySensor::shared() {
    static ProximitySensor s;
    return s;
}

void ProximitySensor::reset() {
    std::lock_guard lock(mutex_);
    supported_ = true;
    monitoring_ = false;
    close_ = false;
}

void ProximitySensor::setMonitoringEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    monitoring_ = enabled && supported_;
    if (!monitoring_) close_ = false;
}

bool ProximitySensor::isMonitoringEnabled() const {
    std::lock_guard lock(mutex_);
    return monitoring_;
}

bool ProximitySensor::proximityState() const {
    std::lock_guard lock(mutex_);
    return monitoring_ && close_;
}

void ProximitySensor::setSupported(bool supported) {
    std::lock_guard lock(mutex_);
    supported_ = supported;
    // Making the sensor supported again does not bring monitoring back; the app has to enable it
    // anew.
    if (!supported) monitoring_ = close_ = false;
}

bool ProximitySensor::isSupported() const {
    std::lock_guard lock(mutex_);
    return supported_;
}

void ProximitySensor::setProximityState(bool close) {
    {
        std::lock_guard lock(mutex_);
        if (!monitoring_ || close_ == close) return;
        close_ = close;
    }
    // Posted after unlocking, so an observer can read proximityState(). Repeating the current
    // state, or a change while monitoring is off, posts nothing.
    NotificationCenter::defaultCenter().post(kProximityStateDidChangeNotification);
}

}  // namespace platform::audio
