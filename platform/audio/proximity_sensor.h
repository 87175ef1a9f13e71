#pragma once
#include <mutex>

// The phone's proximity sensor (the ear near the screen). Monitoring is
// switched on by the app; while it is on, a change of the state posts the
// notification below on the posting thread (tests and the device call
// setProximityState on the main thread). A device without the sensor keeps
// monitoring off whatever the app asks.
namespace platform::audio {

inline constexpr const char* kProximityStateDidChangeNotification = "UIDeviceProximityStateDidChangeNotification";

class ProximitySensor {
public:
    static ProximitySensor& shared();
    // A phone with the sensor, monitoring off, nothing near.
    void reset();

    void setMonitoringEnabled(bool enabled);
    bool isMonitoringEnabled() const;
    // True while something is close to the screen (only while monitoring).
    bool proximityState() const;

    // The device's side.
    void setSupported(bool supported);
    bool isSupported() const;
    void setProximityState(bool close);

private:
    mutable std::mutex mutex_;
    bool supported_ = true;
    bool monitoring_ = false;
    bool close_ = false;
};

}  // namespace platform::audio
