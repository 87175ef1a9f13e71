#pragma once
// The social screens against the stand-in app server on 127.0.0.1: the app
// wired as at launch, a user registered and signed in, more users seeded on
// the server, and a UI driver for the screens.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/hubs/zv_app_instance.h"
#include "foundation/tools/zv_tools.h"
#include "platform/render/render.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/widgets/refresh.h"
#include "records/ridestats/tests/records_server_fixture.h"

namespace socialtest {

class SocialServerTest : public recordstest::RecordsServerTest {
protected:
    void SetUp() override {
        RecordsServerTest::SetUp();
        ZVWireApp();
    }
    void TearDown() override {
        ZVAppInstance::removeLogin();
        driver.reset();
        runUntilIdle();
        RecordsServerTest::TearDown();
    }
    // Registers the number and signs in as a user would have.
    std::int64_t signedInUser(const std::string& phone) {
        const std::int64_t uid = signUp(phone);
        ZVAppInstance::setLoginState(uid);
        platform::UserDefaults::standard().setString(ZVTools::kIsLoginKey, "yes");
        return uid;
    }
    // Every answer in and its work done, then the screens laid out.
    void settle() {
        EXPECT_TRUE(runUntilQuiet()) << "requests still in flight";
        driver->settle();
    }
    // Points the app at a port nobody listens on: requests fail in transport.
    void cutTheNetwork() { platform::Settings::shared().set("api.host", "http://127.0.0.1:9"); }
    void mendTheNetwork() { platform::Settings::shared().set("api.host", serverUrl()); }
    // Pulls the table's load-more footer as a user does.
    static void pullUp(platform::ui::ScrollView& table) {
        auto* footer = platform::widgets::LoadMoreFooter::of(table);
        ASSERT_NE(footer, nullptr);
        footer->simulatePullUp();
    }
    // Writes the window's picture for a look.
    void writeScreen(const std::string& name) {
        advance(2);
        settle();
        const auto out = std::filesystem::path(platform::testing::testOutputDir()) / (name + ".png");
        EXPECT_TRUE(platform::render::writeScreenPng(driver->window(), out, 2)) << out;
    }

    std::unique_ptr<platform::ui::UiTestDriver> driver = std::make_unique<platform::ui::UiTestDriver>();
};

}  // namespace socialtest
