// The quick actions as the app hub's manager installs them, idle and while
// recording, and the targets of a chosen one.
#include <gtest/gtest.h>

#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "platform/runtime/application.h"
#include "platform/runtime/device.h"
#include "platform/testing/device_test.h"
#include "shell/shortcut/zv_short_cut_mgr.h"

namespace {

using platform::ShortcutItem;

class ShortCutMgrTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ZVWireHubs();
        resetHubs();
    }
    void TearDown() override {
        resetHubs();
        MSLocalizable::shared().setLanguage("zh-Hans", false);
        DeviceTest::TearDown();
    }
    static void resetHubs() {
        ZVUserInstance::resetForTesting();
        ZVAppInstance::resetForTesting();
        ZVSportTool::resetSharedForTesting();
    }
    static const std::vector<ShortcutItem>& installed() { return platform::Application::shared().shortcutItems; }
};

ShortcutItem item(const char* type, const char* title, const char* subtitle, const char* icon) {
    ShortcutItem i;
    i.type = type;
    i.localizedTitle = title;
    i.localizedSubtitle = subtitle;
    i.iconName = icon;
    return i;
}

TEST_F(ShortCutMgrTest, IdleItemsFollowThePhoneLanguageNotTheAppLanguage) {
    // The app speaks English, the phone Chinese: the home screen shows Chinese.
    MSLocalizable::shared().setLanguage("en", false);
    ZVAppInstance::shortCutMgr()->initShortCutItem();
    const std::vector<ShortcutItem> want = {
        item(ZVShortCutMgr::kOutdoorRunType, "户外跑", "", "icon_quick_outdoor_run"),
        item(ZVShortCutMgr::kIndoorRunType, "室内跑", "", "icon_quick_indoor_run"),
        item(ZVShortCutMgr::kRideBikeType, "骑行", "", "icon_quick_ride_bike"),
        item(ZVShortCutMgr::kChallengeTabType, "挑战", "", "icon_quick_chanllenge"),
    };
    EXPECT_EQ(installed(), want);
}

TEST_F(ShortCutMgrTest, WhileRecordingOnlyTheRecordedSportIsOfferedWithItsSubtitle) {
    auto mgr = ZVAppInstance::shortCutMgr();
    mgr->initShortCutItem();
    auto tool = ZVSportTool::shareSportTool();
    tool->sportType = 3;
    tool->setIsSportRecording(true);
    const std::vector<ShortcutItem> ride = {
        item(ZVShortCutMgr::kRideBikeType, "骑行", "开始一次骑行", "icon_quick_ride_bike")};
    EXPECT_EQ(installed(), ride);
    tool->setIsSportRecording(false);
    EXPECT_EQ(installed().size(), 4u);

    // Pace training has no item of its own: the four stay.
    tool->sportType = 1;
    tool->setIsSportRecording(true);
    EXPECT_EQ(installed().size(), 4u);
    tool->setIsSportRecording(false);
}

TEST_F(ShortCutMgrTest, OldSystemsGetNoQuickActions) {
    platform::Device::current().systemVersion = "8.4";
    auto mgr = ZVAppInstance::shortCutMgr();
    mgr->initShortCutItem();
    mgr->outdoorRuningShortCutItem();
    mgr->indoorRuningShortCutItem();
    ZVSportTool::shareSportTool()->setIsSportRecording(true);
    EXPECT_TRUE(installed().empty());
}

TEST_F(ShortCutMgrTest, AChosenTypeSetsBothTargetsUntilReset) {
    struct Case {
        std::string type;
        std::int64_t goWhere, goTab;
    };
    const std::vector<Case> cases = {
        {ZVShortCutMgr::kOutdoorRunType, 2, 0}, {ZVShortCutMgr::kIndoorRunType, 1, 0},
        {ZVShortCutMgr::kRideBikeType, 3, 0},   {ZVShortCutMgr::kChallengeTabType, 4, 1},
        {"com.sport.zelvo.unknown", 0, -1},     {"", 0, -1},
    };
    auto mgr = ZVAppInstance::shortCutMgr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        mgr->goWhere = 9;
        mgr->goTab = 9;
        mgr->configGoWhere(c.type);
        EXPECT_EQ(mgr->goWhere, c.goWhere);
        EXPECT_EQ(mgr->goTab, c.goTab);
    }
    mgr->configGoWhere(ZVShortCutMgr::kChallengeTabType);
    mgr->resetGoTab();
    EXPECT_EQ(mgr->goTab, -1);
    EXPECT_EQ(mgr->goWhere, 4) << "the home screen's target waits for the home screen";
    mgr->resetGoWhere();
    EXPECT_EQ(mgr->goWhere, 0);
}

}  // namespace
