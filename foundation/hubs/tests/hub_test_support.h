#pragma once
#include <string>
#include <vector>

#include "account/manager/zv_account_mgr.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json.h"
#include "platform/testing/device_test.h"

// A fresh device with both hubs forgotten and the interface language
// zh-Hans. Profile requests are recorded, not sent.
class HubTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        resetHubs();
        MSLocalizable::shared().setLanguage("zh-Hans", false);
        ZVAccountMgr::setUserInfoRequest([this](const Json& params, std::function<void(std::optional<Json>)> done) {
            profileRequests_.push_back(params);
            pendingAnswer_ = std::move(done);
        });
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
        return Json::parse(*text, nullptr, false);
    }

    std::vector<Json> profileRequests_;
    std::function<void(std::optional<Json>)> pendingAnswer_;
};
