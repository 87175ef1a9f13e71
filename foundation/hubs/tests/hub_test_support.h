#pragma once
#include <string>
#include <vector>

#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json.h"
#include "platform/runtime/json_depth.h"
#include "platform/testing/device_test.h"

// A fresh device with both hubs forgotten, wired as the app wires them at
// launch, and the interface language zh-Hans.
class HubTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ZVWireHubs();
        resetHubs();
        MSLocalizable::shared().setLanguage("zh-Hans", false);
    }
    void TearDown() override {
        resetHubs();
        MSLocalizable::shared().setLanguage("zh-Hans", false);
        MSLog::flush();
        DeviceTest::TearDown();
    }
    static void resetHubs() {
        ZVUserInstance::resetForTesting();
        ZVAppInstance::resetForTesting();
        ZVSportTool::resetSharedForTesting();
    }

    std::string documentsFile(const std::string& name) const { return documentsPath() + name; }
    // The file's JSON, or null when it is missing or unreadable.
    Json fileJson(const std::string& name) const {
        auto text = platform::files::read(documentsFile(name));
        if (!text) return nullptr;
        return platform::parseJson(*text);
    }
};
