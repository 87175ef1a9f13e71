/*
 * Checks, through the wired app hub, that ids, sign-in, online parameters and quick actions behave
 * as the launch leaves them. Most tests act through the hub's static calls and then look at what
 * reached the outside: the stored preference file, the recorded profile requests, the posted
 * notifications or the application's shortcut items. The hub keeps what it has made or read, so a
 * test that changes stored data underneath it calls resetHubs() before reading again. Server
 * answers arrive only when a test calls pendingAnswer_, which leaves a fetch in flight until then.
 */
#include <gtest/gtest.h>

#include "app/wiring/tests/wired_hub_test_support.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/application.h"
#include "platform/runtime/device.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/user_defaults.h"
#include "recording/config/zv_um_config.h"
#include "shell/lang/zv_lang_mgr.h"
#include "shell/shortcut/zv_short_cut_mgr.h"
#include "shell/statistics/zv_statistics_mgr.h"

// The app hub's parts that come from the layers above: the profile fetch at
// sign-in, the shell's managers and the online configuration.
namespace {

using WiredAppHubTest = WiredHubTest;

// What the hub should report after a step. Login and user id are separate flags because an id can
// be set without signing in: after setUserId(77) the state is {false, true, 77}.
struct WiredLoginState {
    bool hasLogin;
    bool hasUserId;
    std::int64_t userId;
};

// The step text is printed with a failed check, so a failure inside a loop shows which input
// caused it.
void expectWiredState(const WiredLoginState& want, const std::string& step) {
    EXPECT_EQ(ZVAppInstance::hasLogin(), want.hasLogin) << step;
    EXPECT_EQ(ZVAppInstance::hasUserId(), want.hasUserId) << step;
    EXPECT_EQ(ZVAppInstance::userId(), want.userId) << step;
}

// Keeps the order of the items, so comparing the result with a list checks their order as well as
// their presence.
std::vector<std::string> shortcutTypes() {
    std::vector<std::string> out;
    for (const auto& item : platform::Application::shared().shortcutItems) out.push_back(item.type);
    return out;
}

TEST_F(WiredAppHubTest, IdsThatAreNotWholeNumbersAreRefused) {
    // A valid id goes in first, so that each refusal below can be seen to leave 77 in place rather
    // than merely finding nothing stored.
    ZVAppInstance::setUserId(Json(77));
    // The last text is all digits but has twenty of them, beyond the largest 64-bit value,
    // 9223372036854775807, so it must be refused rather than wrapped or clamped.
    const Json refused[] = {Json("../../etc"), Json("12a"),    Json(""),
                            Json(" 12"),       Json(1.5),      Json(nullptr),
                            Json(true),        Json::object(), Json("99999999999999999999")};
    for (const Json& id : refused) {
        EXPECT_FALSE(ZVAppInstance::setUserId(id)) << id.dump();
        EXPECT_FALSE(ZVAppInstance::setLoginState(id)) << id.dump();
        expectWiredState({false, true, 77}, id.dump());
    }
    // A refused sign-in must not start a profile fetch either.
    EXPECT_TRUE(profileRequests_.empty());
    // Numbers given as decimal text or as whole reals are stored as numbers.
    EXPECT_TRUE(ZVAppInstance::setUserId(Json("4242")));
    // Comparing with the number 4242 shows the file holds a number, as the text "4242" would not
    // be equal to it.
    EXPECT_EQ(fileJson(ZVAppInstance::kPreferenceName)["APP_USER_ID_KEY"], 4242);
    EXPECT_TRUE(ZVAppInstance::setLoginState(Json(9.0)));
    EXPECT_EQ(ZVAppInstance::userId(), 9);
    // A hand-edited file with a text id never names the per-user file.
    platform::files::writeAtomic(documentsFile(ZVAppInstance::kPreferenceName), R"({"APP_USER_ID_KEY":"../x"})");
    resetHubs();
    // The text id counts as no id at all, and -99 is what userId() answers then.
    expectWiredState({false, false, -99}, "edited file");
    EXPECT_EQ(ZVUserInstance::userPreferenceName(), "zelvo_user_preference");
}

TEST_F(WiredAppHubTest, SignInFetchesTheProfileOnceUntilSignOut) {
    // The recorder has to exist before the sign-in, since it counts the posts checked further
    // down.
    platform::NotificationRecorder posted({NTF_MGR_GET_USER_INFO_FINISHED});
    ZVAppInstance::setLoginState(Json(731));
    ASSERT_EQ(profileRequests_.size(), 1u);
    EXPECT_EQ(profileRequests_[0], (Json{{"user_ids", "731"}, {"get_hx", 1}}));

    // While the fetch runs (and after it succeeded) another sign-in asks nothing.
    ZVAppInstance::setLoginState(Json(731));
    EXPECT_EQ(profileRequests_.size(), 1u);
    // Finishes the first fetch. The password comes as the number 998877 and is read back as text.
    pendingAnswer_(Json{{"code", 0}, {"info", {{{"user_id", 731}, {"nick", "Lin"}, {"hx_pwd", 998877}}}}});
    EXPECT_EQ(posted.count(NTF_MGR_GET_USER_INFO_FINISHED), 1u);
    ASSERT_NE(ZVUserInstance::getAccount(), nullptr);
    EXPECT_EQ(ZVUserInstance::getAccount()->nick, "Lin");
    EXPECT_EQ(ZVUserInstance::getHuanPwd(), "998877");
    ZVAppInstance::setLoginState(Json(731));
    EXPECT_EQ(profileRequests_.size(), 1u);

    // Sign-out clears the mark: the next sign-in fetches again.
    ZVAppInstance::removeLogin();
    EXPECT_FALSE(ZVAccountMgr::userInfoFetchMarked());
    ZVAppInstance::setLoginState(Json(800));
    ASSERT_EQ(profileRequests_.size(), 2u);
    EXPECT_EQ(profileRequests_[1]["user_ids"], "800");

    // An empty answer clears the mark too; nothing is stored or posted.
    pendingAnswer_(Json{{"code", 0}, {"info", Json::array()}});
    EXPECT_FALSE(ZVAccountMgr::userInfoFetchMarked());
    // The account of 731 must not linger under user 800 either.
    EXPECT_EQ(ZVUserInstance::getAccount(), nullptr);
    EXPECT_EQ(posted.count(NTF_MGR_GET_USER_INFO_FINISHED), 1u);

    // With only a device id nothing is fetched.
    ZVAppInstance::removeLogin();
    // This sets an id without a login, so the direct call to getUserInfo() below must leave the
    // request count at 2.
    ZVAppInstance::setUserId(Json(5));
    ZVUserInstance::accountMgr()->getUserInfo();
    EXPECT_EQ(profileRequests_.size(), 2u);
}

TEST_F(WiredAppHubTest, OnlineConfigurationWithDefaults) {
    // Nothing cached: every built-in default.
    auto cfg = ZVAppInstance::UMOnlineConfig();
    EXPECT_EQ(ZVAppInstance::m7StepSpeedFilter(), 100);
    EXPECT_EQ(cfg->gpsAccuracy(), ZVUMConfig::kAllowMaxGPSAccuracy);
    EXPECT_EQ(ZVUMConfig::inUse(), cfg) << "the fix filter reads the hub's configuration";
    EXPECT_EQ(ZVAppInstance::UMOnlineConfig(), cfg);

    // New parameters replace it; absent keys keep their defaults.
    ZVAppInstance::setUMOnlineConfig({{"m7_step_speed_filter", 120}});
    auto next = ZVAppInstance::UMOnlineConfig();
    // Setting parameters makes a new configuration object, so one fetched earlier is out of date
    // and has to be asked for again.
    EXPECT_NE(next, cfg);
    EXPECT_EQ(ZVAppInstance::m7StepSpeedFilter(), 120);
    EXPECT_EQ(next->gpsAccuracy(), ZVUMConfig::kAllowMaxGPSAccuracy);
    EXPECT_EQ(next->minRecordDistance(), ZVUMConfig::kRunMinRecordDistance);
    EXPECT_EQ(ZVUMConfig::inUse(), next);
}

TEST_F(WiredAppHubTest, OnlineParametersAreReadFromTheDefaultsOnce) {
    auto& defaults = platform::UserDefaults::standard();
    // One value is a number and the other is text; both must be read as numbers, "80" giving 80.
    defaults.setDictionary("um_online_dic", {{"run_gps_accuracy", 50}, {"m7_step_speed_filter", "80"}});
    EXPECT_EQ(ZVAppInstance::UMOnlineConfig()->gpsAccuracy(), 50);
    EXPECT_EQ(ZVAppInstance::m7StepSpeedFilter(), 80);
    defaults.setDictionary("um_online_dic", {{"run_gps_accuracy", 60}});
    EXPECT_EQ(ZVAppInstance::UMOnlineConfig()->gpsAccuracy(), 50) << "read once per process";
    // Something that is not a dictionary gives the defaults.
    resetHubs();
    // The text looks like a setting but is not parsed: the accuracy must be the default, not 10.
    defaults.setString("um_online_dic", "run_gps_accuracy=10");
    EXPECT_EQ(ZVAppInstance::UMOnlineConfig()->gpsAccuracy(), ZVUMConfig::kAllowMaxGPSAccuracy);
}

TEST_F(WiredAppHubTest, AppManagersAreMadeOnce) {
    auto stats = ZVAppInstance::statisticsMgr();
    EXPECT_EQ(ZVAppInstance::statisticsMgr(), stats);
    EXPECT_TRUE(stats->watchesBackground());
    EXPECT_EQ(ZVAppInstance::langMgr(), ZVAppInstance::langMgr());
    auto shortcuts = ZVAppInstance::shortCutMgr();
    EXPECT_EQ(ZVAppInstance::shortCutMgr(), shortcuts);
    // A new manager starts with -1 and 0, before any quick action has been chosen.
    EXPECT_EQ(shortcuts->goTab, -1);
    EXPECT_EQ(shortcuts->goWhere, 0);

    // Once the install report is marked sent, the manager no longer watches.
    resetHubs();
    // The mark has to be stored before the manager is first asked for, because it is made once and
    // then kept.
    platform::UserDefaults::standard().setString(ZVStatisticsMgr::kNewUserAddedKey, "YES");
    EXPECT_FALSE(ZVAppInstance::statisticsMgr()->watchesBackground());
}

TEST_F(WiredAppHubTest, QuickActionsFollowTheRecordingFlag) {
    ZVAppInstance::shortCutMgr()->initShortCutItem();
    const std::vector<std::string> four = {ZVShortCutMgr::kOutdoorRunType, ZVShortCutMgr::kIndoorRunType,
                                           ZVShortCutMgr::kRideBikeType, ZVShortCutMgr::kChallengeTabType};
    EXPECT_EQ(shortcutTypes(), four);
    for (const auto& item : platform::Application::shared().shortcutItems) {
        EXPECT_FALSE(item.localizedTitle.empty());
        EXPECT_EQ(item.localizedSubtitle, "") << "the four items carry titles only";
    }

    // Pairs a sport type with the only quick action left while that sport is being recorded.
    struct Case {
        std::int32_t sportType;
        std::vector<std::string> whileRecording;
    };
    const Case cases[] = {
        {0, {ZVShortCutMgr::kOutdoorRunType}},
        {2, {ZVShortCutMgr::kIndoorRunType}},
        {3, {ZVShortCutMgr::kRideBikeType}},
    };
    auto tool = ZVSportTool::shareSportTool();
    for (const Case& c : cases) {
        // The type is set before the flag, because switching the flag rebuilds the items for the
        // current type. With type 2 the four items shrink to the indoor run, and switching it off
        // brings all four back in order.
        tool->sportType = c.sportType;
        tool->setIsSportRecording(true);
        EXPECT_EQ(shortcutTypes(), c.whileRecording) << c.sportType;
        // Unlike the four idle items, the one shown during a recording has a subtitle.
        EXPECT_EQ(platform::Application::shared().shortcutItems[0].localizedSubtitle.empty(), false);
        tool->setIsSportRecording(false);
        EXPECT_EQ(shortcutTypes(), four) << c.sportType;
    }

    // Systems before version 9 have no quick actions.
    platform::Application::shared().shortcutItems.clear();
    platform::Device::current().systemVersion = "8.4";
    ZVAppInstance::shortCutMgr()->initShortCutItem();
    // The single-item path must respect the system version as well. The list was emptied
    // beforehand, so anything in it now would come from these two calls.
    ZVAppInstance::shortCutMgr()->rideBikeShortCutItem();
    EXPECT_TRUE(shortcutTypes().empty());
}

}  // namespace
