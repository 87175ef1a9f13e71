/*
 * Shared base for the location tests: a fixture that puts the process-wide location and geocoder
 * services back to their starting state around each test, and a delegate that stores what a
 * manager reports for later checks.
 */
#pragma once
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/location/geocoder.h"
#include "platform/location/location_manager.h"
#include "platform/testing/device_test.h"

namespace platform::location::testing {

// A fresh device whose location services start from scratch.
class LocationTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The services are singletons that outlive a test, so they are reset on both sides of it,
        // each time while the device fixture is set up.
        LocationServices::shared().reset();
        GeocoderService::shared().reset();
    }
    void TearDown() override {
        LocationServices::shared().reset();
        GeocoderService::shared().reset();
        DeviceTest::TearDown();
    }
    void authorize() { LocationServices::shared().setAuthorizationStatus(AuthorizationStatus::AuthorizedAlways); }
    std::string writeFile(const std::string& name, const std::string& text) {
        auto p = (deviceRoot_ / name).string();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
};

// Records everything a manager reports.
struct Recorder : LocationManagerDelegate {
    std::vector<Location> fixes;
    // One entry per fix, so arrival[i] belongs to fixes[i]; batchSizes has one entry per call
    // instead.
    std::vector<double> arrival;  // clock time of each delivery
    std::vector<size_t> batchSizes;
    std::vector<LocationError> errors;
    std::vector<AuthorizationStatus> statuses;
    int pauses = 0, resumes = 0;
    void didUpdateLocations(LocationManager&, const std::vector<Location>& l) override {
        batchSizes.push_back(l.size());
        for (const auto& f : l) {
            fixes.push_back(f);
            arrival.push_back(platform::now());
        }
    }
    void didFailWithError(LocationManager&, const LocationError& e) override { errors.push_back(e); }
    void didChangeAuthorizationStatus(LocationManager&, AuthorizationStatus s) override { statuses.push_back(s); }
    void didPauseLocationUpdates(LocationManager&) override { ++pauses; }
    void didResumeLocationUpdates(LocationManager&) override { ++resumes; }
};

}  // namespace platform::location::testing
