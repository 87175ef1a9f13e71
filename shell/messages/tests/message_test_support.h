#pragma once
// The message screens against the stand-in of the app's server: the app
// wired as at launch, a signed-in user with a session the server issued,
// and the server's store seeded as other users and the server would fill it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "api/kit/zv_in_http_kit.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "platform/appserver/app_server_test.h"
#include "platform/render/render.h"
#include "platform/testing/build_paths.h"
#include "platform/widgets/remote_image.h"

class MessageScreensTest : public platform::testing::AppServerTest {
protected:
    void SetUp() override {
        AppServerTest::SetUp();
        ZVWireHubs();
        resetHubs();
        platform::widgets::resetImageLoader();
        me_ = appServer().addUser("Ann");
        partner_ = appServer().addUser("Lin");
        ASSERT_GT(me_, 0);
        ASSERT_GT(partner_, 0);
        const std::string token = appServer().openSession(me_);
        ASSERT_FALSE(token.empty());
        ASSERT_TRUE(ZVInHttpKit::setSessionTokenOfUser(me_, token));
        auto user = UserModel::shareUserModel();
        user->userID = me_;
        user->nick = "Ann";
        ZVAppInstance::setUserId(Json(me_));
    }
    void TearDown() override {
        platform::widgets::resetImageLoader();
        resetHubs();
        UserModel::shareUserModel()->clear();
        MSLog::flush();
        AppServerTest::TearDown();
    }
    static void resetHubs() {
        ZVUserInstance::resetForTesting();
        ZVAppInstance::resetForTesting();
    }
    // The rows of one of the server's tables matching a column's value.
    Json serverRows(const std::string& table, const std::string& column, const Json& value) {
        Json out = Json::array();
        for (const Json& row : appServer().rows(table))
            if (row.value(column, Json()) == value) out.push_back(row);
        return out;
    }
    // Writes a screenshot of the window next to the test binary.
    std::filesystem::path screenshot(platform::ui::Window& window, const std::string& name) {
        const auto out = std::filesystem::path(platform::testing::testOutputDir()) / name;
        EXPECT_TRUE(platform::render::writeScreenPng(window, out, 2));
        return out;
    }

    std::int64_t me_ = 0, partner_ = 0;
};
