// The language switch: the stored choice and its group-run host, and the
// language screen's road, which re-applies texts on the screens that exist
// and asks for a new root screen.
#include <gtest/gtest.h>

#include <memory>

#include "api/url/zv_url.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/device_test.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_test_driver.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/lang/zv_lang_mgr.h"

namespace ui = platform::ui;

namespace {

constexpr const char* kChinaRunHost = "https://run.example.cn";
constexpr const char* kGlobalRunHost = "https://run.example.com";

// A screen whose button text comes from the language tables.
class LangProbeScreen : public ZVBaseViewController {
public:
    // The label is created before the base class runs, because msLangInit writes through okLabel
    // and would hit a null pointer if called earlier.
    void viewDidLoad() override {
        okLabel = std::make_shared<ui::Label>();
        okLabel->setFrame(platform::Rect::make(20, 100, 200, 30));
        view()->addSubview(okLabel);
        ZVBaseViewController::viewDidLoad();
    }
    void msLangInit() override {
        ++langInits;
        okLabel->setText(MSLocalizedString("common.ok"));
    }
    std::shared_ptr<ui::Label> okLabel;
    int langInits = 0;
};

class LangMgrTest : public platform::testing::DeviceTest {
protected:
    // Language and host are process-wide state, so every test starts from Chinese with the
    // matching host. The two hosts differ, which lets a test tell from the host alone which one
    // was selected.
    void SetUp() override {
        DeviceTest::SetUp();
        platform::Settings::shared().set("api.group_run_china_host", kChinaRunHost);
        platform::Settings::shared().set("api.group_run_global_host", kGlobalRunHost);
        MSLocalizable::shared().setLanguage(ZVLangMgr::kChinese, false);
        ZVURL::setChinaGroupRunHost();
    }
    void TearDown() override {
        // A registered callback may capture a test's local variables by reference; dropping it
        // here keeps it from being called after they are gone.
        ZVLangMgr::setRootRebuild(nullptr);
        MSLocalizable::shared().setLanguage(ZVLangMgr::kChinese, false);
        ZVURL::setChinaGroupRunHost();
        DeviceTest::TearDown();
    }
    std::string language() { return MSLocalizable::shared().language(); }
    ZVLangMgr mgr;
};

TEST_F(LangMgrTest, SetLanguageSwitchesOnlyBetweenTheTwoLanguages) {
    platform::NotificationRecorder rec({NTF_MSLOCALIZABLE_SET_LANGUAGE});
    mgr.setLanguage("zh-Hant");
    mgr.setLanguage("fr");
    mgr.setLanguage("zh-Hans");  // already current
    // Three calls and no notification: two codes are unsupported and the third is already current.
    EXPECT_EQ(rec.count(NTF_MSLOCALIZABLE_SET_LANGUAGE), 0u);
    EXPECT_EQ(ZVURL::groupRunHost(), kChinaRunHost);

    mgr.setLanguage("en");
    EXPECT_EQ(language(), "en");
    EXPECT_EQ(ZVURL::groupRunHost(), kGlobalRunHost);
    EXPECT_EQ(rec.count(NTF_MSLOCALIZABLE_SET_LANGUAGE), 1u);

    // "en" again changes nothing, not even the host.
    ZVURL::setChinaGroupRunHost();
    // The host was just set to the Chinese one while the language is English. Had this call done
    // any switching work, the host would have gone back to the global one.
    mgr.setLanguage("en");
    EXPECT_EQ(ZVURL::groupRunHost(), kChinaRunHost);
    EXPECT_EQ(rec.count(NTF_MSLOCALIZABLE_SET_LANGUAGE), 1u);

    mgr.setLanguage("zh-Hans");
    EXPECT_EQ(language(), "zh-Hans");
    EXPECT_EQ(rec.count(NTF_MSLOCALIZABLE_SET_LANGUAGE), 2u);
}

TEST_F(LangMgrTest, LaunchKeepsTheStoredChoiceOnAPhoneSetToAnotherLanguage) {
    platform::setPreferredLanguages({"en-US"});
    // The host is deliberately set against the stored Chinese choice, so the check below passes
    // only if the launch step itself selects the host again.
    ZVURL::setGlobalGroupRunHost();
    mgr.destroySystemLangChange();
    EXPECT_EQ(language(), "zh-Hans");
    EXPECT_EQ(ZVURL::groupRunHost(), kChinaRunHost);
    EXPECT_EQ(MSLocalizable::shared().preferredLanguages().front(), "zh-Hans");

    MSLocalizable::shared().setLanguage("en", false);
    // The phone's preference has not changed since the first run; only the stored language has,
    // and the host follows it.
    mgr.destroySystemLangChange();
    EXPECT_EQ(ZVURL::groupRunHost(), kGlobalRunHost);
}

TEST_F(LangMgrTest, ChoosingALanguageReappliesTextsAndRebuildsTheRoot) {
    ui::UiTestDriver driver;
    auto screen = std::make_shared<LangProbeScreen>();
    driver.openInNavigation(screen);
    // Establishes that the Chinese text is on screen, which gives its later absence a meaning.
    EXPECT_TRUE(driver.findViewByText("确定"));
    // Starts as true so both outcomes can be seen: a refused choice leaves it alone, an accepted
    // one clears it.
    platform::UserDefaults::standard().setBool(ZVLangMgr::kRemindLoginKey, true);

    int rebuilds = 0;
    std::string languageAtRebuild;
    ZVLangMgr::setRootRebuild([&] {
        ++rebuilds;
        languageAtRebuild = language();
    });

    EXPECT_FALSE(mgr.chooseLanguage("zh-Hans")) << "the current language";
    EXPECT_EQ(rebuilds, 0);
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(ZVLangMgr::kRemindLoginKey));

    // Opening the screen may already have run msLangInit, so the test compares with a baseline
    // instead of a fixed number.
    const int before = screen->langInits;
    EXPECT_TRUE(mgr.chooseLanguage("en"));
    // Checked before settling: the texts must be re-applied within chooseLanguage itself, and
    // exactly once.
    EXPECT_EQ(screen->langInits, before + 1);
    driver.settle();
    EXPECT_TRUE(driver.findViewByText("OK"));
    EXPECT_FALSE(driver.findViewByText("确定"));
    // Read after settling, so the test does not fix whether the rebuild runs inside the call or
    // shortly after it.
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(languageAtRebuild, "en") << "the new root is built in the new language";
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(ZVLangMgr::kRemindLoginKey));
    EXPECT_EQ(ZVURL::groupRunHost(), kGlobalRunHost);
}

TEST_F(LangMgrTest, RebuildWithoutARegisteredRootIsReported) {
    // No callback is registered in this test, so the rebuild returns false. Choosing a language
    // still succeeds and the new language stays in force, which shows the switch does not depend
    // on a rebuilt root.
    EXPECT_FALSE(ZVLangMgr::rebuildRoot());
    EXPECT_TRUE(mgr.chooseLanguage("en"));
    EXPECT_EQ(language(), "en");
}

}  // namespace
