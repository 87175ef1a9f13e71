/*
 * Gives the recording screen tests a fresh app and a GPS they can drive. SetUp wires the app,
 * signs a user in and puts the shared services and settings into a known state; TearDown takes the
 * app apart again. A test moves the runner with runFor, which ticks the test clock and hands fixes
 * to stepEast, and stepEast delivers each one and lets the pending work finish. The prompts heard
 * along the way can be read back through spoken().
 */
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/db/zv_db.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/tools/zv_tools.h"
#include "platform/location/location.h"
#include "platform/location/location_manager.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/user_defaults.h"
#include "platform/speech/speech_synthesizer.h"
#include "platform/testing/device_test.h"
#include "platform/ui/alert.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "recording/config/zv_um_config.h"
#include "recording/maps/map_manager.h"
#include "recording/recorder/zv_location_holder.h"
#include "recording/recorder/zv_recording_follower.h"
#include "recording/recorder/zv_run_mgr.h"

namespace recscreen {

namespace pl = platform::location;
namespace ui = platform::ui;
using pl::Location;

constexpr double kUserId = 5151;
constexpr pl::Coordinate kStartPoint{22.5105, 113.9370};

class ScreensTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ZVWireApp();
        ZVAppInstance::setLoginState(static_cast<std::int64_t>(kUserId));
        pl::LocationServices::shared().reset();
        pl::LocationServices::shared().setAuthorizationStatus(pl::AuthorizationStatus::AuthorizedAlways);
        ZVUMConfig::setInUseSource(nullptr);
        ZVSportTool::resetSharedForTesting();
        ZVLocationHolder::resetForTesting();
        platform::speech::SpeechSynthesizer::clearSpokenHistory();
        ui::AlertView::resetShown();
        MSLocalizable::shared().setLanguage("zh-Hans");
        auto& defaults = platform::UserDefaults::standard();
        defaults.setDouble(ZVTools::kPersonWeightKey, 60);
        defaults.setBool(ZVRecordingFollower::kVoiceOnKey, true);
        defaults.setString("local_run_map_type", "ma");
        // The recorder's reports go nowhere: no server is set.
        ZVRunMgrServices s = ZVRunMgr::services();
        // The struct starts as a copy of the services in use, so only the report call is swapped
        // and the others stay as they were.
        s.postReport = [](const std::string&, const Json&) {};
        ZVRunMgr::setServices(std::move(s));
        east_ = 0;
    }
    void TearDown() override {
        // A recording still going when a test ends is stopped and drained while the app is still
        // wired, so its late work cannot reach the next test.
        if (auto mgr = ZVUserInstance::runMgr(); mgr && (mgr->isRunning() || mgr->isStarting())) {
            mgr->stopRecord();
            runUntilIdle();
        }
        ZVRunMgr::setServices({});
        runUntilIdle();
        ZVResetAppForTesting();
        pl::LocationServices::shared().reset();
        DeviceTest::TearDown();
    }

    // The GPS reports a fix `metres` further east than the last one, now.
    void stepEast(double metres, double accuracy = 5, double speed = -1) {
        east_ += metres;
        // Each point is worked out from the start, not from the last fix: stepEast(10) twice gives
        // points 10 and 20 metres out, with no rounding error carried along.
        const pl::Coordinate c = pl::destination(kStartPoint, 90, east_);
        // With the default of -1 the step's length becomes the speed, which fits steps made one
        // second apart.
        pl::LocationServices::shared().deliver(
            Location::make(c.latitude, c.longitude, platform::now(), accuracy, 10, 8, 90, speed < 0 ? metres : speed));
        runUntilIdle();
    }
    // `seconds` of running east at `metresPerSecond`, one fix every `every`
    // seconds (far enough apart for the fix filter to take each).
    void runFor(int seconds, double metresPerSecond, double accuracy = 5, int every = 4) {
        for (int i = 1; i <= seconds; ++i) {
            advance(1);
            // runFor(10, 3) sends fixes at seconds 4 and 8, 12 metres each. The last two seconds
            // only move the clock, so the runner ends 24 metres on, not 30.
            if (i % every == 0) stepEast(metresPerSecond * every, accuracy, metresPerSecond);
        }
    }
    static std::vector<std::string> spoken() {
        std::vector<std::string> out;
        for (const auto& u : platform::speech::SpeechSynthesizer::spokenHistory()) out.push_back(u.text);
        return out;
    }
    static std::string loc(const char* key) { return MSLocalizable::shared().localizedStringForKey(key); }

    double east_ = 0;
};

}  // namespace recscreen
