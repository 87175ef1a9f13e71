/*
 * Tests the wired user and app hubs: the managers they hand out, the user id the recorder reads,
 * the inbox file chosen for a user, and the launch check that stops on an incomplete wiring. The
 * ordinary tests sign users in through the app hub and then read the results through the user hub
 * or the recorder's services. The death tests install or remove a wiring inside the statement
 * expected to die, so that damage stays in a child process and the parent's hubs go on serving.
 */
#include <gtest/gtest.h>

#include <functional>

#include "account/manager/zv_qq_mgr.h"
#include "account/manager/zv_wechat_mgr.h"
#include "api/managers/zv_auth_mgr.h"
#include "api/managers/zv_bind_mgr.h"
#include "api/managers/zv_circle_mgr.h"
#include "api/managers/zv_invite_mgr.h"
#include "api/managers/zv_mall_mgr.h"
#include "api/managers/zv_notify_mgr.h"
#include "api/managers/zv_out_mgr.h"
#include "api/managers/zv_pay_mgr.h"
#include "api/managers/zv_shuiyin_mgr.h"
#include "api/managers/zv_sport_mgr.h"
#include "app/wiring/tests/wired_hub_test_support.h"
#include "chat/im/zv_huanxin_mgr.h"
#include "foundation/prefs/ms_preference.h"
#include "recording/config/zv_um_config.h"
#include "recording/recorder/zv_run_mgr.h"
#include "rewards/wallet/zv_wallet_mgr.h"
#include "sharing/share/zv_share_mgr.h"
#include "shell/inbox/zv_user_msg_mgr.h"
#include "shell/lang/zv_lang_mgr.h"
#include "shell/shortcut/zv_short_cut_mgr.h"
#include "shell/statistics/zv_statistics_mgr.h"

namespace {

using WiredUserHubTest = WiredHubTest;

// Every accessor of the user hub, as an address so one table holds them all.
const std::pair<const char*, std::function<const void*()>> kUserHubAccessors[] = {
    {"accountMgr", [] { return (const void*)ZVUserInstance::accountMgr().get(); }},
    {"sportMgr", [] { return (const void*)ZVUserInstance::sportMgr().get(); }},
    {"payMgr", [] { return (const void*)ZVUserInstance::payMgr().get(); }},
    {"circleMgr", [] { return (const void*)ZVUserInstance::circleMgr().get(); }},
    {"mallMgr", [] { return (const void*)ZVUserInstance::mallMgr().get(); }},
    {"bindMgr", [] { return (const void*)ZVUserInstance::bindMgr().get(); }},
    {"shuiyinMgr", [] { return (const void*)ZVUserInstance::shuiyinMgr().get(); }},
    {"notifyMgr", [] { return (const void*)ZVUserInstance::notifyMgr().get(); }},
    {"inviteMgr", [] { return (const void*)ZVUserInstance::inviteMgr().get(); }},
    {"huanxinMgr", [] { return (const void*)ZVUserInstance::huanxinMgr().get(); }},
    {"outMgr", [] { return (const void*)ZVUserInstance::outMgr().get(); }},
    {"qqMgr", [] { return (const void*)ZVUserInstance::qqMgr().get(); }},
    {"wechatMgr", [] { return (const void*)ZVUserInstance::wechatMgr().get(); }},
    {"authMgr", [] { return (const void*)ZVUserInstance::authMgr().get(); }},
    {"walletMgr", [] { return (const void*)ZVUserInstance::walletMgr().get(); }},
    {"runMgr", [] { return (const void*)ZVUserInstance::runMgr().get(); }},
    {"shareMgr", [] { return (const void*)ZVUserInstance::shareMgr().get(); }},
    {"userMsgMgr", [] { return (const void*)ZVUserInstance::userMsgMgr().get(); }},
};

TEST_F(WiredUserHubTest, ManagersStayTheSameObjectAcrossSignOutAndSignIn) {
    ZVAppInstance::setLoginState(Json(1));
    std::vector<const void*> first;
    for (const auto& [name, get] : kUserHubAccessors) {
        // The first call records the address and the second must return the same one, so a maker
        // that ran on every request would show up here, before any change of user.
        first.push_back(get());
        EXPECT_NE(first.back(), nullptr) << name;
        EXPECT_EQ(get(), first.back()) << name;
    }
    ZVAppInstance::removeLogin();
    // A different id from the first sign-in, so managers kept per user would come back at other
    // addresses below.
    ZVAppInstance::setLoginState(Json(2));
    // Wiring again (a second launch step, a second fixture) keeps them too.
    ZVWireHubs();
    // Addresses were pushed in table order, so index i pairs each accessor with its own earlier
    // result.
    for (size_t i = 0; i < std::size(kUserHubAccessors); ++i)
        EXPECT_EQ(kUserHubAccessors[i].second(), first[i])
            << kUserHubAccessors[i].first << " after another user signed in";
}

TEST_F(WiredUserHubTest, RecorderAsksTheAppHubForTheUserId) {
    // The wiring fills only hooks that are empty, so they are cleared first; asking for the run
    // manager then has its maker put them back.
    ZVRunMgr::setServices({});
    ZVUserInstance::runMgr();
    ASSERT_TRUE(ZVRunMgr::services().userId && ZVRunMgr::services().hasUserId);
    EXPECT_EQ(ZVRunMgr::services().userId(), -99);
    ZVAppInstance::setLoginState(Json(731));
    // The hook asks the app hub on every call: the same installed function gave -99 before the
    // sign-in and gives 731 now, with no rewiring.
    EXPECT_EQ(ZVRunMgr::services().userId(), 731);
    EXPECT_TRUE(ZVRunMgr::services().hasUserId());
    // The services are static and outlive this test, so its hooks are dropped here.
    ZVRunMgr::setServices({});
}

TEST_F(WiredUserHubTest, InboxFileIsNamedByTheNumericUserId) {
    ZVAppInstance::setUserId(Json(64));
    // Written before the inbox manager is asked for, so that it has a file to read. Of the three
    // entries the bare string is dropped, leaving two, and id 2 stays ahead of id 1 as in the
    // file.
    platform::files::writeAtomic(documentsFile("zelvo_user_msg_international_64"),
                                 R"({"MSG_RECENT_KEY":[{"id":2,"title":"b"},"junk",{"id":1,"title":"a"}]})");
    auto inbox = ZVUserInstance::userMsgMgr();
    EXPECT_EQ(inbox->sharedUserMsgPreference()->path(), documentsFile("zelvo_user_msg_international_64"));
    ASSERT_EQ(inbox->data().size(), 2u);
    EXPECT_EQ(inbox->data()[0]->title, "b");
}

// The launch check: a wiring with an empty slot, or a hub asked before the
// wiring is installed, stops the program with the slot's name.
class WiredHubDeathTest : public WiredHubTest {
protected:
    void SetUp() override {
        // In this style the child process runs the test again from its start up to the dying
        // statement, instead of continuing from a fork in the middle of it. The fixture's setup
        // therefore runs in the child too.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        WiredHubTest::SetUp();
    }
};

TEST_F(WiredHubDeathTest, AnEmptySlotStopsTheLaunchByName) {
    ZVUserHubWiring user;
    user.accountMgr = [] { return std::make_shared<ZVAccountMgr>(); };
    std::vector<std::string> missing = user.missing();
    // The wiring has 18 manager slots and 3 account steps, 21 in all; filling accountMgr leaves
    // 20. Names are listed in slot order, so the list now starts at sportMgr and ends at logout.
    EXPECT_EQ(missing.size(), 20u) << "17 managers and the three account steps are still empty";
    EXPECT_EQ(missing.front(), "sportMgr");
    EXPECT_EQ(missing.back(), "logout");
    EXPECT_DEATH(ZVUserInstance::install(user),
                 "ZVUserInstance has empty slots: sportMgr, payMgr, .*clearLogin, logout");
    EXPECT_DEATH(ZVAppInstance::install(ZVAppHubWiring{}),
                 "ZVAppInstance has empty slots: statisticsMgr, shortCutMgr, langMgr, onlineConfig, m7StepSpeed");
    // The check refuses the whole wiring: what was installed still serves.
    EXPECT_NE(ZVUserInstance::sportMgr(), nullptr);
}

TEST_F(WiredHubDeathTest, AskingBeforeTheWiringStopsWithTheAccessorsName) {
    EXPECT_DEATH(
        {
            ZVUserInstance::unwireForTesting();
            ZVUserInstance::sportMgr();
        },
        "ZVUserInstance::sportMgr asked for before the hubs were wired");
    // The message carries the accessor's name, UMOnlineConfig, while the slot behind it is called
    // onlineConfig.
    EXPECT_DEATH(
        {
            ZVAppInstance::unwireForTesting();
            ZVAppInstance::UMOnlineConfig();
        },
        "ZVAppInstance::UMOnlineConfig asked for before the hubs were wired");
    // Every slot is set here, so install accepts the wiring, and the failure comes only when a
    // maker runs. The reset after install drops instances already made, so langMgr has to call its
    // new maker and gets the null pointer.
    EXPECT_DEATH(
        {
            // A maker that makes nothing is as loud as a missing one.
            ZVAppHubWiring app;
            app.statisticsMgr = [] { return std::shared_ptr<ZVStatisticsMgr>(); };
            app.shortCutMgr = [] { return std::shared_ptr<ZVShortCutMgr>(); };
            app.langMgr = [] { return std::shared_ptr<ZVLangMgr>(); };
            app.onlineConfig = [](const Json&) { return std::shared_ptr<ZVUMConfig>(); };
            app.m7StepSpeed = [](const ZVUMConfig&) { return std::int64_t{0}; };
            ZVAppInstance::install(app);
            ZVAppInstance::resetForTesting();
            ZVAppInstance::langMgr();
        },
        "ZVAppInstance::langMgr: its maker made nothing");
    EXPECT_TRUE(ZVUserInstance::wired() && ZVAppInstance::wired()) << "the parent process is untouched";
}

}  // namespace
