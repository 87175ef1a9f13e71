#pragma once
// A device wired as at launch (the city database copied into Documents as
// the launch does), the stand-in app server on 127.0.0.1 answering the
// app's API and the map service's IP location, a registered user signed in,
// and the app's window with the root tab bar driven as a user would.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "account/social/zv_shared_memory_store.h"
#include "api/models/zv_kind_model.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/tools/zv_tools.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "profile/edit/zv_location_china_city_helper.h"
#include "profile/me/zv_me_view_controller.h"
#include "records/ridestats/tests/records_server_fixture.h"
#include "shell/app/zv_app_delegate.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"

namespace profileedittest {

namespace ui = platform::ui;

class ProfileEditTest : public recordstest::RecordsServerTest {
protected:
    void SetUp() override {
        RecordsServerTest::SetUp();
        ZVWireApp();
        ZVLocationChinaCityHelper::resetForTesting();
        ZVKindModel::shareKindModels().clear();
        ZVKindModel::shareArrSortKindModels().clear();
        ZVSharedMemoryStore::sharedInstance()->clear();
        std::make_shared<ZVAppDelegate>(ZVAppLaunchServices{})->copyLocalPositionDb();
    }
    void TearDown() override {
        driver_.reset();
        root_.reset();
        runUntilIdle();
        ZVLocationChinaCityHelper::resetForTesting();
        ZVKindModel::shareKindModels().clear();
        ZVKindModel::shareArrSortKindModels().clear();
        RecordsServerTest::TearDown();
    }

    std::string phoneOf(std::int64_t n) { return "1380000" + std::to_string(1000 + n); }

    // Registers and signs in as the sign-in screens leave it.
    std::int64_t signUpAndIn(const std::string& phone) {
        phone_ = phone;
        const std::int64_t uid = signUp(phone);
        ZVAppInstance::setLoginState(uid);
        platform::UserDefaults::standard().setString(ZVTools::kIsLoginKey, "yes");
        return uid;
    }
    // A new sign-in of the same account: a new session, the profile known
    // only by its id until the server tells the rest.
    void signInAgain(std::int64_t uid) {
        auto sport = ZVUserInstance::sportMgr();
        const std::string digest = platform::crypto::md5Hex("week-" + phone_);
        auto in =
            await("NTF_HTTP_LOGIN", [&] { sport->loginOfMid(2, ZVDataSolver::login(phone_, digest, 121.47, 31.23)); });
        ASSERT_TRUE(in && in->success);
        UserModel::shareUserModel()->clear();
        UserModel::shareUserModel()->userID = uid;
        ZVAppInstance::setLoginState(uid);
    }

    // The tab bar in the window, on the Me tab, the profile filled from the server.
    std::shared_ptr<ZVMeViewController> openMeTab() {
        driver_ = std::make_unique<ui::UiTestDriver>();
        root_ = std::dynamic_pointer_cast<ZVRootTabBarController>(
            ui::ScreenFactory::create(ZVRootTabBarController::kClassName));
        EXPECT_TRUE(root_);
        driver_->open(root_);
        settle();
        const auto infos = served("/sport/get_user_info");
        EXPECT_TRUE(driver_->tap(root_->item(3)));
        auto me = std::dynamic_pointer_cast<ZVMeViewController>(root_->meVC);
        EXPECT_TRUE(runUntilTrue([&] { return served("/sport/get_user_info") > infos; }));
        settle();
        return me;
    }
    // The user's road to the profile screen: the Me tab's header.
    template <class Screen>
    std::shared_ptr<Screen> top() {
        return std::dynamic_pointer_cast<Screen>(driver_->topNavigation() &&
                                                         driver_->topNavigation()->topViewController()
                                                     ? driver_->topNavigation()->topViewController()->sharedController()
                                                     : nullptr);
    }
    // Every answer in and its work done, then the screens laid out.
    void settle() {
        EXPECT_TRUE(runUntilQuiet()) << "requests still in flight";
        if (driver_) driver_->settle();
    }
    std::string shownClass() const {
        auto* nav = driver_->topNavigation();
        return nav && nav->topViewController() ? nav->topViewController()->className() : "";
    }
    std::string alertText() const {
        auto alert = driver_->topAlert();
        return alert ? alert->message : "";
    }
    Json serverUser(std::int64_t uid) {
        for (const auto& row : appServer().rows("users"))
            if (row["id"] == uid) return row;
        return Json();
    }

    std::unique_ptr<ui::UiTestDriver> driver_;
    std::shared_ptr<ZVRootTabBarController> root_;
    std::string phone_;
};

}  // namespace profileedittest
