#pragma once
#include <optional>
#include <string>

// A failure of a voice operation as its completion receives it: the code
// and, as the domain, the app's text for the key naming the failure.
struct EMDeviceError {
    int code = 0;
    std::string key;     // "error.recordTooShort", ...
    std::string domain;  // the localised text of the key

    static EMDeviceError make(int code, const std::string& key);
};

using EMDeviceResult = std::optional<EMDeviceError>;

namespace EMDeviceErrorCode {
inline constexpr int kRecordTooShort = -100;
inline constexpr int kConvertFailed = -101;  // no voice file to play or send
inline constexpr int kRecordRunning = -102;
inline constexpr int kRecordNotBegun = -103;
inline constexpr int kNoRoom = -104;  // the device's disk is full
inline constexpr int kNotFound = 1010;
inline constexpr int kInitFailed = 1035;
inline constexpr int kPlayFailed = 1037;
}  // namespace EMDeviceErrorCode
