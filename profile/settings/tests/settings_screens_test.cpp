// The settings screens of both editions driven as a user drives them: every
// switch turned and read back by the screen that uses it, and the sign-out
// of both editions online and offline against the stand-in app server.
#include "profile/settings/tests/settings_fixture.h"

#include <nlohmann/json.hpp>

#include "account/social/zv_shared_memory_store.h"
#include "api/kit/zv_in_http_kit.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/user/user_model.h"
#include "platform/render/render.h"
#include "platform/runtime/files.h"
#include "platform/runtime/secure_store.h"
#include "platform/speech/speech_synthesizer.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/controls.h"
#include "profile/settings/zv_set_view_controller.h"
#include "profile/settings/zv_setting_fore_view_controller.h"
#include "recording/maps/map_manager.h"
#include "recording/recorder/zv_run_mgr.h"
#include "recording/screens/zv_ride_recording_view_controller.h"

namespace settingstest {
namespace {

using platform::UserDefaults;

class SettingsScreensTest : public SettingsTest {
protected:
    void TearDown() override {
        if (auto mgr = ZVUserInstance::runMgr(); mgr && (mgr->isRunning() || mgr->isStarting())) {
            mgr->stopRecord();
            runUntilIdle();
        }
        ZVSportTool::resetSharedForTesting();
        SettingsTest::TearDown();
    }
    // A tap on one segment of a segmented control, where the finger lands.
    bool tapSegment(ui::SegmentedControl& control, int segment) {
        const auto r = control.rectForSegment(segment);
        const auto f = ui::UiTestDriver::frameInWindow(&control);
        return driver_->tapAt({f.x() + r.midX(), f.y() + r.midY()});
    }
    // A tap on a view of the Chinese settings, scrolled into sight first.
    bool tapOnSettings(ZVSetViewController& set, ui::View* v) {
        if (!v) return false;
        const auto f = ui::UiTestDriver::frameInWindow(v);
        const auto content = ui::UiTestDriver::frameInWindow(set.contentBackView.get());
        set.backSV->scrollRectToVisible(platform::Rect::make(0, f.y() - content.y(), f.width(), f.height()), false);
        settle();
        return driver_->tap(v);
    }
    void writePicture(const std::string& name) {
        ASSERT_TRUE(platform::render::writeScreenPng(driver_->window(),
                                                     std::string(platform::testing::testOutputDir()) + "/" + name));
    }
    // Signs out through the screen of the edition as the user does: the
    // foot button, the sheet's sign-out, the alert's confirmation.
    void confirmSignOut(ui::Button& button, ZVSetViewController* set) {
        auto tapButton = [&] { return set ? tapOnSettings(*set, &button) : driver_->tap(&button); };
        ASSERT_TRUE(tapButton());
        ASSERT_TRUE(driver_->topSheet());
        EXPECT_TRUE(driver_->answerSheet(MSLocalizedString("common.cancel")));  // first thoughts: nothing happens
        EXPECT_FALSE(driver_->topAlert());
        ASSERT_TRUE(tapButton());
        ASSERT_TRUE(driver_->answerSheet(MSLocalizedString("common.logout2")));
        ASSERT_TRUE(driver_->topAlert());
        EXPECT_EQ(driver_->topAlert()->message, MSLocalizedString("common.sureAboutLogout.text"));
        ASSERT_TRUE(driver_->answerAlert(MSLocalizedString("common.confirm")));
    }
    // Nothing of the user who left is on the device.
    void expectNothingOf(std::int64_t uid, const std::string& phone) {
        auto& store = platform::SecureStore::shared();
        EXPECT_FALSE(ZVInHttpKit::sessionTokenOfUser(uid).value_or("") != "") << "session token";
        EXPECT_FALSE(store.contains(std::to_string(uid) + "_xyy"));
        EXPECT_EQ(ZVTools::getLoginPassword().value_or(""), "");
        EXPECT_NE(ZVTools::getLoginAccount().value_or(""), phone);
        auto& d = UserDefaults::standard();
        EXPECT_FALSE(d.contains("myusermodel"));
        EXPECT_EQ(d.stringForKey(ZVTools::kIsLoginKey), "no");
        EXPECT_FALSE(ZVAppInstance::hasLogin());
        EXPECT_NE(ZVAppInstance::userId(), uid);
        const Json id = UserModel::shareUserModel()->userID;
        EXPECT_FALSE(id.is_number() && id.get<std::int64_t>() == uid);
    }
};

TEST_F(SettingsScreensTest, ChineseSwitchesStoreWhatTheyShowAndTheNextRecordingTakesThem) {
    signedInUser("13800005601");
    auto set = pushOnMeTab<ZVSetViewController>("ZVSetViewController");
    ASSERT_TRUE(set);
    EXPECT_EQ(ui::UiTestDriver::textOf(set->mTitleLabel.get()), "设置");
    // Nothing stored yet: everything off, the AMap of the online default.
    EXPECT_FALSE(set->voiceSwitch->isOn());
    EXPECT_FALSE(set->autoSwitch->isOn());
    EXPECT_FALSE(set->longSitRemindSwitch->isOn());
    EXPECT_EQ(set->mapTypeSC->selectedSegmentIndex(), 1);
    EXPECT_FALSE(UserDefaults::standard().contains(ZVSetViewController::kMapTypeKey));
    EXPECT_EQ(set->mapTypeSC->titleForSegment(0), "百度地图");

    // The user turns every switch and picks the Baidu map.
    for (auto* sw : {set->voiceSwitch.get(), set->autoSwitch.get(), set->longSitRemindSwitch.get()})
        ASSERT_TRUE(driver_->tap(sw));
    ASSERT_TRUE(tapSegment(*set->mapTypeSC, 0));
    auto& d = UserDefaults::standard();
    EXPECT_TRUE(d.boolForKey(ZVSetViewController::kVoiceKey));
    EXPECT_EQ(d.stringForKey(ZVSetViewController::kAutoPedometerKey), "yes");
    EXPECT_EQ(d.stringForKey(ZVSetViewController::kLongSitKey), "yes");
    EXPECT_EQ(d.stringForKey(ZVSetViewController::kMapTypeKey), "bmk");
    settle();
    writePicture("settings_chinese.png");

    // Back and in again (a new screen): it shows what was stored.
    ASSERT_TRUE(driver_->tap(set->backBtn));
    settle();
    EXPECT_EQ(topClass(), "ZVMeViewController");
    auto again = pushOnMeTab<ZVSetViewController>("ZVSetViewController");
    EXPECT_TRUE(again->voiceSwitch->isOn());
    EXPECT_TRUE(again->autoSwitch->isOn());
    EXPECT_TRUE(again->longSitRemindSwitch->isOn());
    EXPECT_EQ(again->mapTypeSC->selectedSegmentIndex(), 0);
    // Turned off again, it stays off.
    ASSERT_TRUE(driver_->tap(again->longSitRemindSwitch));
    EXPECT_EQ(d.stringForKey(ZVSetViewController::kLongSitKey), "no");

    // The next recording speaks its prompts and records on the Baidu map.
    auto recording = std::dynamic_pointer_cast<ZVRideRecordingViewController>(
        ui::ScreenFactory::create(ZVRideRecordingViewController::kClassName));
    ASSERT_TRUE(recording);
    meStack()->pushViewController(recording, false);
    settle();
    ASSERT_TRUE(runUntilTrue([&] { return recording->mapManager() != nullptr; }));
    EXPECT_FALSE(recording->voiceOff());
    EXPECT_EQ(recording->mapManager()->locationSdk(), kLocationSdkBaidu);
}

TEST_F(SettingsScreensTest, ChineseDefaultsFromTheOnlineConfigurationAndTheOfflineLine) {
    // With nothing stored, the online defaults: step counting on (and then
    // stored), the Baidu map shown but not stored.
    UserDefaults::standard().setDictionary(
        ZVOnlineConfig::kDefaultsKey,
        {{"is_auto_pedometer_open", "YES"}, {"run_map_type_c", "bmk"}, {"tabbar_select_index", 3}});
    auto set = pushOnMeTab<ZVSetViewController>("ZVSetViewController");
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->autoSwitch->isOn());
    EXPECT_EQ(UserDefaults::standard().stringForKey(ZVSetViewController::kAutoPedometerKey), "yes");
    EXPECT_EQ(set->mapTypeSC->selectedSegmentIndex(), 0);
    EXPECT_FALSE(UserDefaults::standard().contains(ZVSetViewController::kMapTypeKey));
    // No city known: the no-city line; the AMap kit's statuses by number.
    EXPECT_EQ(set->offlineMapLabel->text(), "离线地图：未知城市");
    UserDefaults::standard().setString("location_city", "深圳市");
    set->downloadMAOfflineMapProgressWithstatus(1);  // the city line follows at the next status
    struct Case {
        int status;
        const char* shown;
    } cases[] = {{0, "等待下载"}, {2, "正在下载"}, {6, "已下载"}, {7, "下载出错"}, {8, "下载出错"}, {-1, "下载出错"}};
    driver_->tap(set->backBtn);
    settle();
    set = pushOnMeTab<ZVSetViewController>("ZVSetViewController");
    EXPECT_EQ(set->offlineMapLabel->text(), "离线地图：深圳市");
    for (const auto& c : cases) {
        set->downloadMAOfflineMapProgressWithstatus(c.status);
        EXPECT_EQ(set->offlineMapStatusLabel->text(), c.shown) << c.status;
    }
    // Signed out, the bind row asks to sign in instead of opening the bindings.
    ASSERT_TRUE(tapOnSettings(*set, set->rowOf(set->NoBindTitleLabel)));
    ASSERT_TRUE(driver_->topAlert());
    EXPECT_EQ(driver_->topAlert()->message, MSLocalizedString("ZVBaseViewController.shouldLogin.msg"));
    EXPECT_TRUE(driver_->answerAlert(0));
    EXPECT_EQ(topClass(), "ZVSetViewController");
    EXPECT_FALSE(set->loginBtn->isHidden());
    EXPECT_TRUE(set->logoutBtn->isHidden());
    // The about row opens the about page.
    ASSERT_TRUE(tapOnSettings(*set, set->rowOf(set->aboutZelvoTitleLabel)));
    settle();
    EXPECT_EQ(topClass(), "ZVAboutViewController");
}

TEST_F(SettingsScreensTest, ChineseRowsOpenTheirScreens) {
    signedInUser("13800005605");
    auto set = pushOnMeTab<ZVSetViewController>("ZVSetViewController");
    ASSERT_TRUE(set);
    struct Case {
        ui::View* row;
        const char* opens;  // the settings screen itself: not in the app yet
    } cases[] = {
        {set->rowOf(set->NoBindTitleLabel), "ZVBindAccountViewController"},
        {set->rowOf(set->appleHealthSyncTitleLabel), "ZVHealthKitViewController"},
        {set->rowOf(set->faqTitleLabel), "ZVServiceWebViewController"},
        {set->offlineMapBtn.get(), "OfflineDetailViewController"},  // the AMap of the online default
        {set->rowOf(set->aboutZelvoTitleLabel), "ZVAboutViewController"},
        {set->rowOf(set->HeightWeightTitleLabel), "ZVBodySetViewController"},
        {set->feedbackBtn.get(), "UMFeedbackViewController"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opens);
        ASSERT_TRUE(tapOnSettings(*set, c.row));
        settle();
        EXPECT_EQ(topClass(), c.opens);
        if (topClass() != "ZVSetViewController") meStack()->popViewController(false);
        settle();
        ASSERT_EQ(topClass(), "ZVSetViewController");
    }
    // The Baidu map's offline cities when Baidu is chosen.
    ASSERT_TRUE(tapSegment(*set->mapTypeSC, 0));
    ASSERT_TRUE(tapOnSettings(*set, set->offlineMapBtn.get()));
    settle();
    EXPECT_EQ(topClass(), "OfflineDemoViewController");
}

TEST_F(SettingsScreensTest, TheDiagnosisUploadReachesTheServerOrSaysItFailed) {
    const std::int64_t uid = signedInUser("13800005606");
    auto set = pushOnMeTab<ZVSetViewController>("ZVSetViewController");
    ASSERT_TRUE(set);
    auto archives = [&] {
        int n = 0;
        for (const auto& name : platform::files::list(appServer().dataDir() + "/files"))
            n += name.rfind("diagnosis-" + std::to_string(uid) + "-ios_", 0) == 0;
        return n;
    };
    ASSERT_TRUE(tapOnSettings(*set, set->rowOf(set->uploadErrorInfoTitleLabel)));
    // Two archives zipped and sent one after the other: slow on a busy machine.
    ASSERT_TRUE(runUntilTrue([&] { return driver_->topAlert() != nullptr; }, 30));
    EXPECT_EQ(driver_->topAlert()->title, "上传完成");
    EXPECT_EQ(archives(), 2);  // the logs and the databases
    EXPECT_FALSE(set->loadingTimer());
    ASSERT_TRUE(driver_->answerAlert(0));

    appServer().stop();
    ASSERT_TRUE(tapOnSettings(*set, set->rowOf(set->uploadErrorInfoTitleLabel)));
    ASSERT_TRUE(runUntilTrue([&] { return driver_->topAlert() != nullptr; }, 30));
    EXPECT_EQ(driver_->topAlert()->message, "诊断数据上传失败，请稍后重试");
    EXPECT_FALSE(set->loadingTimer());
}

TEST_F(SettingsScreensTest, InternationalRowsStoreWhatTheyShowAndTheVoiceIsSpokenInEnglish) {
    MSLocalizable::shared().setLanguage("en");
    signedInUser("13800005602");
    auto& d = UserDefaults::standard();
    // Step counting turned off earlier; nothing else is stored.
    d.setString(ZVSettingForeViewController::kAutoPedometerKey, "no");
    auto fore = pushOnMeTab<ZVSettingForeViewController>("ZVSettingForeViewController");
    ASSERT_TRUE(fore);
    auto& table = *fore->tableView;
    ASSERT_EQ(table.numberOfSections(), 1);
    auto cell = [&](int row) { return std::dynamic_pointer_cast<ZVMeSettingCell>(table.cellForRow({0, row})); };
    EXPECT_EQ(ui::UiTestDriver::textOf(cell(0)->textLabel()), "Voice Broadcast");
    EXPECT_TRUE(cell(0)->switchView->isOn());   // absent: on
    EXPECT_FALSE(cell(1)->switchView->isOn());  // "no"
    EXPECT_EQ(ui::UiTestDriver::textOf(cell(2)->detailTextLabel()), "中文");
    EXPECT_EQ(ui::UiTestDriver::textOf(fore->logoutBtn.get()), "Sign out");

    // A tap on a switch row turns its switch and stores it.
    ASSERT_TRUE(driver_->pickRow(&table, {0, 0}));
    EXPECT_FALSE(cell(0)->switchView->isOn());
    EXPECT_EQ(d.integerForKey(ZVSettingForeViewController::kVoiceKey), 0);
    ASSERT_TRUE(driver_->pickRow(&table, {0, 1}));
    EXPECT_TRUE(cell(1)->switchView->isOn());
    EXPECT_EQ(d.stringForKey(ZVSettingForeViewController::kAutoPedometerKey), "yes");
    // The voice row: a sheet; cancelling changes nothing, English is shown at once.
    ASSERT_TRUE(driver_->pickRow(&table, {0, 2}));
    ASSERT_TRUE(driver_->answerSheet(MSLocalizedString("common.cancel")));
    EXPECT_FALSE(d.contains(ZVSettingForeViewController::kVoiceTypeKey));
    ASSERT_TRUE(driver_->pickRow(&table, {0, 2}));
    ASSERT_TRUE(driver_->answerSheet("English"));
    EXPECT_EQ(ui::UiTestDriver::textOf(cell(2)->detailTextLabel()), "English");
    settle();
    writePicture("settings_international.png");

    // Read back: a new screen shows the stored values, the recording screen
    // keeps quiet and the prompts that are spoken are English.
    ASSERT_TRUE(driver_->tap(fore->backBtn));
    settle();
    auto again = pushOnMeTab<ZVSettingForeViewController>("ZVSettingForeViewController");
    auto cell2 = [&](int row) {
        return std::dynamic_pointer_cast<ZVMeSettingCell>(again->tableView->cellForRow({0, row}));
    };
    EXPECT_FALSE(cell2(0)->switchView->isOn());
    EXPECT_TRUE(cell2(1)->switchView->isOn());
    EXPECT_EQ(ui::UiTestDriver::textOf(cell2(2)->detailTextLabel()), "English");
    platform::speech::SpeechSynthesizer::clearSpokenHistory();
    ZVSportTool::shareSportTool()->speak("one kilometre");
    ASSERT_TRUE(runUntilTrue([] { return !platform::speech::SpeechSynthesizer::spokenHistory().empty(); }));
    EXPECT_EQ(platform::speech::SpeechSynthesizer::spokenHistory().back().language, "en-US");
    auto recording = std::dynamic_pointer_cast<ZVRideRecordingViewController>(
        ui::ScreenFactory::create(ZVRideRecordingViewController::kClassName));
    meStack()->pushViewController(recording, false);
    settle();
    ASSERT_TRUE(runUntilTrue([&] { return recording->mapManager() != nullptr; }));
    EXPECT_TRUE(recording->voiceOff());
}

TEST_F(SettingsScreensTest, InternationalFootButtonFollowsTheSignedInStateAtEveryAppearance) {
    MSLocalizable::shared().setLanguage("en");
    signedInUser("13800005603");
    auto fore = pushOnMeTab<ZVSettingForeViewController>("ZVSettingForeViewController");
    ASSERT_TRUE(fore);
    EXPECT_EQ(ui::UiTestDriver::textOf(fore->logoutBtn.get()), "Sign out");
    // Signed out elsewhere while the screen lives, covered by another.
    meStack()->pushViewController(std::make_shared<ui::ViewController>(), false);
    settle();
    ZVAppInstance::removeLogin();
    meStack()->popViewController(false);
    settle();
    EXPECT_EQ(ui::UiTestDriver::textOf(fore->logoutBtn.get()), "Sign in");
    // Signed out, the button opens the sign-in screen; no sheet.
    ASSERT_TRUE(driver_->tap(fore->logoutBtn));
    settle();
    EXPECT_FALSE(driver_->topSheet());
    EXPECT_EQ(topClass(), "ZVMLoginViewController");
}

TEST_F(SettingsScreensTest, InternationalModelOfAnotherLanguageShowsOnlyTheBar) {
    // Chinese: the international screen has no rows and no button.
    signedInUser("13800005604");
    auto fore = pushOnMeTab<ZVSettingForeViewController>("ZVSettingForeViewController");
    ASSERT_TRUE(fore);
    EXPECT_EQ(fore->tableView->numberOfSections(), 0);
    EXPECT_FALSE(fore->footView);
    EXPECT_TRUE(ui::UiTestDriver::isVisible(fore->topView.get()));
}

// Both editions, online and offline: the user is gone from the device
// either way and the app shows a fresh tab bar; online, the app is then
// the server's device user.
TEST_F(SettingsScreensTest, SignOutOfBothEditionsOnlineAndOffline) {
    struct Case {
        const char* language;
        bool online;
    } cases[] = {{"zh-Hans", true}, {"zh-Hans", false}, {"en", true}, {"en", false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.online ? " online" : " offline"));
        if (!appServer().isRunning()) restartServer();
        MSLocalizable::shared().setLanguage(c.language);
        const std::string phone = "1380000561" + std::to_string(n++);
        const std::int64_t uid = signedInUser(phone);
        const auto logouts = served("/sport/logout"), deviceUsers = served("/sport/get_user_id_by_device");
        auto oldRoot = openRoot();
        std::shared_ptr<ui::ViewController> screen;
        ui::Button* button = nullptr;
        ZVSetViewController* chinese = nullptr;
        if (std::string(c.language) == "zh-Hans") {
            auto set = pushOnMeTab<ZVSetViewController>("ZVSetViewController");
            ASSERT_TRUE(set);
            EXPECT_FALSE(set->logoutBtn->isHidden());
            EXPECT_TRUE(set->loginBtn->isHidden());
            chinese = set.get();
            screen = set;
            button = set->logoutBtn.get();
        } else {
            auto fore = pushOnMeTab<ZVSettingForeViewController>("ZVSettingForeViewController");
            ASSERT_TRUE(fore);
            screen = fore;
            button = fore->logoutBtn.get();
        }
        // The registration screens leave the number they were given in memory.
        ZVSharedMemoryStore::sharedInstance()->saveData(phone, ZVSharedMemoryStore::kVerifyPhoneKey);
        if (!c.online) appServer().stop();
        confirmSignOut(*button, chinese);
        ASSERT_TRUE(awaitNewRoot(oldRoot));
        expectNothingOf(uid, phone);
        // The fresh tab bar (its home tab offers the sign-in) shows nothing of the old user.
        EXPECT_FALSE(driver_->findViewByText(phone));
        if (c.online) {
            EXPECT_EQ(served("/sport/logout"), logouts + 1);
            EXPECT_EQ(served("/sport/get_user_id_by_device"), deviceUsers + 1);
            const auto device = UserDefaults::standard().integerForKey("mydeviceuserid");
            EXPECT_GT(device, 0);
            EXPECT_NE(device, uid);
            EXPECT_EQ(ZVAppInstance::userId(), device);
            EXPECT_EQ(UserModel::shareUserModel()->userID, Json(device));
        } else {
            EXPECT_FALSE(UserDefaults::standard().contains("mydeviceuserid"));
        }
        // The overlay or indicator is gone with the old tree; the new tab
        // bar's Me tab is the device user's.
        auto fresh = shownRoot();
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->selectedIndex(), 0);
        screen.reset();
    }
}

}  // namespace
}  // namespace settingstest
