/*
 * Checks how LocationManager objects share one platform location manager and how permission is
 * asked for. A test builds managers, drives the fake LocationServices and reads the result through
 * a Receiver, the shared platform manager or the alerts shown. Fixes, alert taps and permission
 * changes go through the run loop, so a test has to run until idle before it looks at what
 * arrived. The services are process-wide, which is why the fixture resets them around each test.
 * The last test covers the separate LocationShareModel singleton.
 */
#include <gtest/gtest.h>

#include "foundation/models/zv_location_share_model.h"
#include "platform/location/geocoder.h"
#include "platform/location/location_manager.h"
#include "platform/runtime/application.h"
#include "platform/runtime/device.h"
#include "platform/testing/device_test.h"
#include "platform/ui/alert.h"
#include "recording/location/location_manager.h"

namespace {

namespace pl = platform::location;

// Records fixes in arrival order, so a test can count deliveries as well as look at values.
struct Receiver : LocationManagerDelegate {
    std::vector<pl::Location> fixes;
    void didUpdateUserLocation(const pl::Location& l) override { fixes.push_back(l); }
};

class LocationServiceTest : public platform::testing::DeviceTest {
protected:
    // The base class sets up first, and the two process-wide services are then emptied so that a
    // fix or prompt from an earlier test cannot be counted here.
    void SetUp() override {
        DeviceTest::SetUp();
        pl::LocationServices::shared().reset();
        pl::GeocoderService::shared().reset();
    }
    void TearDown() override {
        pl::LocationServices::shared().reset();
        DeviceTest::TearDown();
    }
    // Delivers one fix and drains the run loop, so the receivers have been called by the time this
    // returns.
    void gps(double lat, double lon) {
        pl::LocationServices::shared().deliver(pl::Location::make(lat, lon, platform::now(), 5));
        runUntilIdle();
    }
};

TEST_F(LocationServiceTest, SharedManagerIsSetUpForAWorkout) {
    auto m = std::make_shared<LocationManager>();
    auto r = std::make_shared<Receiver>();
    m->delegate = r;
    m->startUpdatingLocation();
    runUntilIdle();
    auto* shared = LocationManager::sharedPlatformManager();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->activityType, pl::ActivityType::Fitness);
    EXPECT_FALSE(shared->pausesLocationUpdatesAutomatically);
    EXPECT_TRUE(shared->allowsBackgroundLocationUpdates);
    EXPECT_EQ(shared->desiredAccuracy, pl::kAccuracyBest);
    EXPECT_EQ(pl::LocationServices::shared().promptsShown(), 1);
    gps(22.54, 113.95);
    ASSERT_EQ(r->fixes.size(), 1u);
    EXPECT_DOUBLE_EQ(r->fixes[0].latitude(), 22.54);
}

// On 7.1 getLocPermission() neither prompts nor touches the background flag, and a denied status
// brings up no settings alert either.
TEST_F(LocationServiceTest, OldSystemsGetNoPromptAndNoExplicitBackgroundSwitch) {
    platform::Device::current().systemVersion = "7.1";
    auto m = std::make_shared<LocationManager>();
    m->getLocPermission();
    EXPECT_EQ(pl::LocationServices::shared().promptsShown(), 0);
    EXPECT_FALSE(LocationManager::sharedPlatformManager()->allowsBackgroundLocationUpdates);
    pl::LocationServices::shared().setAuthorizationStatus(pl::AuthorizationStatus::Denied);
    m->getLocPermission();
    EXPECT_TRUE(platform::ui::AlertView::shown().empty());
}

// Two managers share one platform manager: one fix reaches both receivers, and updates end with
// the last started manager, not the first to leave.
TEST_F(LocationServiceTest, EveryStartedManagerGetsFixesAndOneLeavingStopsNobodyElse) {
    auto first = std::make_shared<LocationManager>();
    auto second = std::make_shared<LocationManager>();
    auto r1 = std::make_shared<Receiver>(), r2 = std::make_shared<Receiver>();
    first->delegate = r1;
    second->delegate = r2;
    first->startUpdatingLocation();
    second->startUpdatingLocation();
    runUntilIdle();
    gps(22.541, 113.951);
    EXPECT_EQ(r1->fixes.size(), 1u);
    EXPECT_EQ(r2->fixes.size(), 1u);

    first.reset();  // the manager that made the shared one goes
    ASSERT_NE(LocationManager::sharedPlatformManager(), nullptr);
    EXPECT_TRUE(LocationManager::sharedPlatformManager()->isUpdatingLocation());
    gps(22.542, 113.952);
    EXPECT_EQ(r2->fixes.size(), 2u);

    // The count stays at 2 after the third fix, because the last started manager has stopped the
    // shared one.
    second->stopUpdatingLocation();
    EXPECT_FALSE(LocationManager::sharedPlatformManager()->isUpdatingLocation());
    gps(22.543, 113.953);
    EXPECT_EQ(r2->fixes.size(), 2u);
    // The shared platform manager lives as long as some LocationManager does, so it is gone once
    // the second one is released.
    second.reset();
    EXPECT_EQ(LocationManager::sharedPlatformManager(), nullptr);
}

// With location services switched off, stopUpdatingLocation() does not reach the platform manager,
// which therefore still reports that it is updating.
TEST_F(LocationServiceTest, ServicesOffMeansStopIsNotPassedOn) {
    auto m = std::make_shared<LocationManager>();
    m->startUpdatingLocation();
    runUntilIdle();
    pl::LocationServices::shared().setServicesEnabled(false);
    m->stopUpdatingLocation();
    EXPECT_TRUE(LocationManager::sharedPlatformManager()->isUpdatingLocation());
}

TEST_F(LocationServiceTest, RefusedPermissionShowsTheSettingsAlert) {
    pl::LocationServices::shared().setAuthorizationStatus(pl::AuthorizationStatus::Denied);
    struct Case {
        const char* button;
        bool opensSettings;
    };
    // Both buttons are tried in turn: "取消" (cancel) must open nothing, "设置" (settings) must open
    // the settings URL. A new manager is made for each.
    for (const Case c : {Case{"取消", false}, Case{"设置", true}}) {
        SCOPED_TRACE(c.button);
        platform::Application::shared().clearOpenedURLs();
        auto m = std::make_shared<LocationManager>();
        m->getLocPermission();
        auto alerts = platform::ui::AlertView::shown();
        // Exactly one alert is expected in the second round too, so the first round's alert must
        // have left the list after its tap.
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title, "记录运动需要使用您的位置，请在设置中允许访问位置信息。");
        EXPECT_EQ(alerts[0]->buttonTitleAtIndex(alerts[0]->cancelButtonIndex()), "取消");
        ASSERT_TRUE(alerts[0]->tapButton(c.button));
        runUntilIdle();
        const auto& opened = platform::Application::shared().openedURLs();
        EXPECT_EQ(!opened.empty() && opened.back() == LocationManager::kLocationSettingsURL, c.opensSettings);
        EXPECT_EQ(LocationManager::settingsAlert(), nullptr);
        // The status is already denied, so the system prompt is not shown and the alert stands in
        // for it.
        EXPECT_EQ(pl::LocationServices::shared().promptsShown(), 0);
    }
}

TEST_F(LocationServiceTest, ShareModelIsOneInstance) {
    auto& a = LocationShareModel::sharedModel();
    a.afterResume = true;
    EXPECT_TRUE(LocationShareModel::sharedModel().afterResume);
    EXPECT_EQ(&a, &LocationShareModel::sharedModel());
    // The model outlives the test, so the flag is put back for whatever runs next in this process.
    a.afterResume = false;
}

}  // namespace
