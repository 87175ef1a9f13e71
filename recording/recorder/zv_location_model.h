#pragma once
#include <optional>

// A position as two numbers of degrees; each empty until someone knows it.
class ZVLocationModel {
public:
    std::optional<double> latitude;
    std::optional<double> longitude;

    void setLatitude(std::optional<double> value) { latitude = value; }
    void setLongitude(std::optional<double> value) { longitude = value; }
};
