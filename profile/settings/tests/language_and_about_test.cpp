// The language choice reached from both sign-in screens, and the about,
// developer and plain feedback screens.
#include "profile/settings/tests/settings_fixture.h"

#include <nlohmann/json.hpp>

#include "foundation/db/ms_database.h"
#include "foundation/db/zv_db.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/settings.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "profile/feedback/um_chat_tool_bar.h"
#include "profile/feedback/um_feedback_view_controller.h"
#include "profile/feedback/um_text_view.h"
#include "profile/settings/zv_about_view_controller.h"
#include "profile/settings/zv_developer_view_controller.h"
#include "profile/settings/zv_feedback_view_controller.h"
#include "profile/settings/zv_m_language_view_controller.h"
#include "shell/lang/zv_lang_mgr.h"
#include "shell/login/zv_m_login_view_controller.h"

namespace settingstest {
namespace {

using platform::UserDefaults;

// Adds the steps these tests share to the signed-in server fixture: reaching the language screen
// and reading back what it and the tab bar show.
class LanguageAndAboutTest : public SettingsTest {
protected:
    // The sign-in screen of the current language alone on the window, as a
    // signed-out user meets it; returns its language screen once tapped.
    std::shared_ptr<ZVMLanguageViewController> openLanguageFromSignIn(bool english) {
        // The class name of the sign-in screen is itself a localized string, so the current
        // language decides which screen opens. The argument `english` must agree with that
        // language, as it selects the way to the button.
        auto nav = driver_->openInNavigation(ui::ScreenFactory::create(MSLocalizedString("vc.login")));
        settle();
        if (english) {
            auto login = std::dynamic_pointer_cast<ZVMLoginViewController>(nav->topViewController());
            EXPECT_TRUE(login);
            // A helper that returns a value can't use ASSERT, so it records the failure and
            // returns null; callers assert on the result before using it.
            if (!login) return nullptr;
            EXPECT_TRUE(driver_->tap(login->changeLangButton.lock().get()));
        } else {
            EXPECT_TRUE(driver_->tapButton("中/En"));
        }
        settle();
        return std::dynamic_pointer_cast<ZVMLanguageViewController>(nav->topViewController());
    }
    // Returns the labels of the ticked rows in row order. Comparing the whole list catches a
    // missing tick as well as two ticks at once.
    std::vector<std::string> checked(ZVMLanguageViewController& screen) {
        std::vector<std::string> out;
        for (int row = 0; row < 2; ++row) {
            auto cell = screen.tableView->cellForRow({0, row});
            if (cell && cell->accessoryType == ui::TableViewCellAccessory::Checkmark)
                out.push_back(ui::UiTestDriver::textOf(cell->textLabel()));
        }
        return out;
    }
    // Without a root tab bar the list is empty, which is why callers check for four titles before
    // indexing.
    std::vector<std::string> tabTitles() {
        std::vector<std::string> out;
        auto root = shownRoot();
        for (int i = 0; root && i < ZVRootTabBarController::kTabCount; ++i)
            out.push_back(ui::UiTestDriver::textOf(root->itemTitle(i)));
        return out;
    }
};

// Runs three rounds in one app state: a choice undone before confirming, a switch to English and a
// switch back. Each later round starts from the language the previous one left.
TEST_F(LanguageAndAboutTest, TheLanguageChangesBothWaysAndTheTabBarIsBuiltAnewInIt) {
    auto screen = openLanguageFromSignIn(false);
    ASSERT_TRUE(screen);
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->titleLabel.get()), "语言");
    EXPECT_EQ(checked(*screen), std::vector<std::string>{"简体中文"});
    // English, then Chinese again, then confirmed: only the pop.
    ASSERT_TRUE(driver_->pickRow(screen->tableView.get(), {0, 1}));
    EXPECT_EQ(checked(*screen), std::vector<std::string>{"English"});
    ASSERT_TRUE(driver_->pickRow(screen->tableView.get(), {0, 0}));
    // The choice is back on the language in use, so confirming must only close the screen, with
    // the language unchanged and no reminder key written.
    ASSERT_TRUE(driver_->tap(screen->confirmBtn));
    settle();
    EXPECT_EQ(topClass(), "ZVLoginViewController");
    EXPECT_FALSE(UserDefaults::standard().contains(ZVLangMgr::kRemindLoginKey));
    EXPECT_EQ(MSLocalizable::shared().language(), "zh-Hans");

    // To English: a new tab bar in English; the home tab offers the
    // international sign-in again.
    UserDefaults::standard().setBool(ZVLangMgr::kRemindLoginKey, true);
    screen = openLanguageFromSignIn(false);
    ASSERT_TRUE(screen);
    // awaitNewRoot compares pointers, so the old root is taken before confirming. Holding it also
    // keeps its address from being reused by the new tab bar.
    auto before = driver_->window().rootViewController();
    ASSERT_TRUE(driver_->pickRow(screen->tableView.get(), {0, 1}));
    ASSERT_TRUE(driver_->tap(screen->confirmBtn));
    ASSERT_TRUE(awaitNewRoot(before));
    EXPECT_EQ(MSLocalizable::shared().language(), "en");
    // The key was set to true before the switch, so false here shows that the change reset it.
    EXPECT_FALSE(UserDefaults::standard().boolForKey(ZVLangMgr::kRemindLoginKey));
    const auto english = tabTitles();
    ASSERT_EQ(english.size(), 4u);
    // The localized names string starts with the first tab's title, so only that many bytes of it
    // are compared.
    EXPECT_EQ(english[0], MSLocalizable::shared()
                              .localizedStringForKey(ZVRootTabBarController::kTabNamesKey, "", "")
                              .substr(0, english[0].size()));
    // In UTF-8 each byte of a non-ASCII character is 0x80 or above. The loop needs unsigned char:
    // where plain char is signed, such bytes are negative and would pass the check.
    for (const auto& t : english)
        for (unsigned char ch : t) EXPECT_LT(ch, 0x80) << t;  // no Chinese title left
    EXPECT_EQ(topClass(), "ZVMLoginViewController");

    // And back, from the international sign-in screen, names in their own language.
    screen = openLanguageFromSignIn(true);
    ASSERT_TRUE(screen);
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->titleLabel.get()), "Language");
    EXPECT_EQ(checked(*screen), std::vector<std::string>{"English"});
    EXPECT_TRUE(driver_->findViewByText("简体中文"));
    // Taken again because the root has changed since the first switch, and awaitNewRoot rejects
    // only the root it is given.
    before = driver_->window().rootViewController();
    ASSERT_TRUE(driver_->pickRow(screen->tableView.get(), {0, 0}));
    ASSERT_TRUE(driver_->tap(screen->confirmBtn));
    ASSERT_TRUE(awaitNewRoot(before));
    EXPECT_EQ(MSLocalizable::shared().language(), "zh-Hans");
    const auto chinese = tabTitles();
    ASSERT_EQ(chinese.size(), 4u);
    EXPECT_NE(chinese, english);
    EXPECT_EQ(topClass(), "ZVLoginViewController");
}

TEST_F(LanguageAndAboutTest, TheAboutPageLoadsFromTheStaticHostUnderItsOverlay) {
    // Set before the screen is created, so that the page it loads comes from the local test
    // server.
    platform::Settings::shared().set("web.static_host", serverUrl(""));
    // A blank screen at the bottom of the stack gives the back button something to return to; a
    // stack of one at the end proves the pop.
    auto nav = driver_->openInNavigation(std::make_shared<ui::ViewController>());
    auto about = std::dynamic_pointer_cast<ZVAboutViewController>(ui::ScreenFactory::create("ZVAboutViewController"));
    ASSERT_TRUE(about);
    nav->pushViewController(about, false);
    settle();
    EXPECT_EQ(ui::UiTestDriver::textOf(about->mTitleLabel.get()), "关于Zelvo");
    ASSERT_TRUE(runUntilTrue([&] { return !about->aboutMV->isLoading(); }));
    // The page can stop loading before the callbacks that follow have run; they are drained before
    // the overlay's timer is checked.
    runUntilIdle();
    EXPECT_FALSE(about->loadingTimer());
    // The title is read from the loaded document itself, so it shows that the served page arrived,
    // not merely that loading ended.
    EXPECT_EQ(about->aboutMV->evaluateJavaScript("document.title"), "About Zelvo");
    ASSERT_TRUE(driver_->tap(about->backBtn));
    settle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// Taps the same button first without and then with the developer setting, and follows one record
// from creation through the upload to the local table.
TEST_F(LanguageAndAboutTest, TestRecordsReachTheServerOnlyFromADeveloperBuild) {
    const std::int64_t uid = signedInUser("13800005620");
    auto nav = driver_->openInNavigation(std::make_shared<ui::ViewController>());
    auto open = [&] {
        auto dev = std::dynamic_pointer_cast<ZVDeveloperViewController>(
            ui::ScreenFactory::create("ZVDeveloperViewController"));
        nav->pushViewController(dev, false);
        settle();
        return dev;
    };
    // The query block runs synchronously, so the captured count is filled before it is returned.
    auto storedRecords = [] {
        std::int64_t n = 0;
        ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
            auto rows = db->executeQuery("SELECT COUNT(*) FROM RunnerTable");
            if (rows.next()) n = rows.int64ForColumnIndex(0);
        });
        return n;
    };
    // Not a developer build: the button says so, nothing is sent or stored.
    auto dev = open();
    ASSERT_TRUE(dev);
    ASSERT_TRUE(driver_->tap(dev->addOutsideRunBtn));
    settle();
    EXPECT_FALSE(dev->runnerModel);
    EXPECT_EQ(served("/sport/report_runner_info"), 0u);
    EXPECT_EQ(storedRecords(), 0);

    // The screen is already open when the setting changes, so the button has to consult it at the
    // tap, not at creation.
    platform::Settings::shared().set("developer.build", true);
    const double made = platform::now();
    // Nothing is settled after this tap, so the record's fields and the still empty table are
    // checked before the test waits for the server's answer.
    ASSERT_TRUE(driver_->tap(dev->addOutsideRunBtn));
    ASSERT_TRUE(dev->runnerModel);
    // Keeps hold of the same record, so that the upload's changes to it can be checked after
    // another screen has taken over.
    const auto record = dev->runnerModel;
    const double distance = record->distance.value_or(0), cost = record->costTime.value_or(0);
    EXPECT_GE(distance, 3000);
    EXPECT_LE(distance, 3999);
    EXPECT_GE(cost, 1000);
    EXPECT_LE(cost, 1999);
    // Both values carry the same offset: a distance of 3250 goes with a cost of 1250.
    EXPECT_EQ(distance - 3000, cost - 1000);
    // The record ends at the moment of the tap: with a cost of 1250, its start time lies 1250
    // seconds earlier. One second of tolerance covers the time between the two clock readings.
    EXPECT_NEAR(record->time.value_or(0) + cost, made, 1.0);
    EXPECT_EQ(record->avgPace, 1.0);
    EXPECT_EQ(record->userID, static_cast<double>(uid));
    // The local id is negative before the upload, while the server's id checked below is positive,
    // so the two can't be confused.
    EXPECT_LT(record->localRunnerID.value_or(0), 0);
    // Stored only once the server took it, with the server's id, then shown.
    EXPECT_EQ(storedRecords(), 0);
    // The record screen opens last, so its appearance is the signal that upload and storage are
    // done and the counts below are final.
    ASSERT_TRUE(runUntilTrue([&] { return topClass() == "ZVRideRunRecordViewController"; }));
    EXPECT_EQ(served("/sport/report_runner_info"), 1u);
    EXPECT_TRUE(record->isUp);
    EXPECT_GT(record->runnerID.value_or(0), 0);
    EXPECT_EQ(storedRecords(), 1);
}

TEST_F(LanguageAndAboutTest, PlainFeedbackPlaceholderFollowsTheText) {
    auto nav = driver_->openInNavigation(std::make_shared<ui::ViewController>());
    auto screen =
        std::dynamic_pointer_cast<ZVFeedbackViewController>(ui::ScreenFactory::create("ZVFeedbackViewController"));
    ASSERT_TRUE(screen);
    nav->pushViewController(screen, false);
    settle();
    const std::string placeholder = "请写下您的意见或建议";
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->placeholderLabel.get()), placeholder);
    // The result counts characters, not bytes: this one takes three bytes in UTF-8 and still
    // counts as one.
    ASSERT_EQ(driver_->type(screen->feedbackInfoTV.get(), "好"), 1u);
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->placeholderLabel.get()), "");
    // A single backward delete has to remove the whole three-byte character; a leftover byte would
    // keep the text from being empty and the placeholder from returning.
    screen->feedbackInfoTV->deleteBackward();
    EXPECT_EQ(screen->feedbackInfoTV->text(), "");
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->placeholderLabel.get()), placeholder);
    // A tap beside the text ends the typing.
    ASSERT_TRUE(driver_->type(screen->feedbackInfoTV.get(), "地图很好用"));
    EXPECT_TRUE(screen->feedbackInfoTV->isFirstResponder());
    ASSERT_TRUE(driver_->tapAt({160, 500}));
    EXPECT_FALSE(screen->feedbackInfoTV->isFirstResponder());
    // Sending hands over to the conversation with the support: the text
    // typed waits in its input bar, ready to go, and the form keeps it.
    ASSERT_TRUE(driver_->tap(screen->sendBtn));
    settle();
    auto conversation = std::dynamic_pointer_cast<UMFeedbackViewController>(nav->topViewController());
    ASSERT_TRUE(conversation);
    EXPECT_EQ(conversation->inputToolBar->inputTextView->text(), "地图很好用");
    EXPECT_TRUE(conversation->inputToolBar->textValid());
    EXPECT_TRUE(ui::UiTestDriver::isVisible(conversation->inputToolBar->rightButton.get()));
    EXPECT_EQ(screen->feedbackInfoTV->text(), "地图很好用");
    // Only once: coming back to the conversation later finds the bar empty.
    ASSERT_TRUE(driver_->tapBack(false));
    settle();
    // Pushes the same conversation object, kept alive by the local pointer after the pop. A new
    // one would not show whether a second appearance fills the bar again.
    nav->pushViewController(conversation, false);
    settle();
    EXPECT_EQ(conversation->inputToolBar->inputTextView->text(), "");
}

}  // namespace
}  // namespace settingstest
