// The chat push settings against the IM server: what the user picks is
// uploaded, and a new sign-in reads it back.
#include "chat/im/tests/huanxin_test_support.h"

#include "chat/im/zv_huanxin_mgr.h"
#include "chat/screen/push_notification_view_controller.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/ui/controls.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/table_view.h"
#include "platform/ui/ui_test_driver.h"

namespace im = platform::im;
namespace ui = platform::ui;

namespace {

// Fixture for tests that run the push settings screen against a signed-in IM client. The helpers
// with fatal checks return void because ASSERT_TRUE can only leave a void function. open() returns
// a pointer, so it uses EXPECT_TRUE and hands back nullptr for the test to check.
class PushSettingsTest : public HuanxinTest {
protected:
    void signIn() {
        ASSERT_TRUE(chain([&](auto done) { ZVUserInstance::huanxinMgr()->getHuanxinFlagShouldLogin(true, done); }));
    }
    // The IM server keeps an account's options between tests: each starts
    // from a new account's.
    void signInWithNewAccountOptions() {
        signIn();
        // Empty means no answer yet, while false means the server refused. The wait therefore ends
        // on either answer and the next check tells them apart.
        std::optional<bool> uploaded;
        im::ImClient::shared()->asyncUpdatePushOptions(im::ImPushOptions{}, [&](auto, auto e) { uploaded = !e; });
        ASSERT_TRUE(runUntil([&] { return uploaded.has_value(); }));
        ASSERT_TRUE(*uploaded);
    }
    // The settings screen opens it by its class name.
    std::shared_ptr<PushNotificationViewController> open(ui::UiTestDriver& driver) {
        auto home = std::make_shared<ui::ViewController>();
        auto nav = driver.openInNavigation(home);
        auto screen = std::dynamic_pointer_cast<PushNotificationViewController>(
            ui::ScreenFactory::create(PushNotificationViewController::kClassName));
        EXPECT_TRUE(screen) << "not registered by the wiring";
        if (!screen) return nullptr;
        nav->pushViewController(screen, false);
        // Lets the push finish, so that the table and buttons can be tapped as soon as the caller
        // gets the screen.
        driver.settle();
        return screen;
    }
    // The rows of the quiet-hours section that carry the check mark.
    static std::vector<int> checked(PushNotificationViewController& screen) {
        // Collects each marked row instead of stopping at the first, so a test notices when no row
        // is marked or when two are.
        std::vector<int> rows;
        auto& table = *screen.tableView();
        for (int row = 0; row < 3; ++row) {
            auto cell = screen.cellForRow(table, ui::IndexPath{1, row});
            if (cell->accessoryType == ui::TableViewCellAccessory::Checkmark) rows.push_back(row);
        }
        return rows;
    }
    static bool saved(ui::UiTestDriver& driver, PushNotificationViewController& screen) {
        // Both halves are needed: a failed upload also ends the saving but leaves the screen on
        // top, and leaving by Back takes the screen away without a save.
        return !screen.isSaving() && driver.topScreen() != &screen;
    }
};

TEST_F(PushSettingsTest, TheChoiceIsStoredOnTheServerAndReadBackAtTheNextSignIn) {
    signInWithNewAccountOptions();
    ui::UiTestDriver driver;
    auto screen = open(driver);
    ASSERT_TRUE(screen);
    EXPECT_EQ(driver.textOf(screen->labelTitle.get()),
              MSLocalizedString("pushNotificationViewController.labelTitle.text"));
    EXPECT_EQ(checked(*screen), std::vector<int>{2});  // never quiet, as a new account starts
    EXPECT_FALSE(screen->pushDisplaySwitch()->isOn());

    // The switch was just seen to be off, so one tap turns it on, which is the display style 1
    // expected from the server below.
    ASSERT_TRUE(driver.tap(screen->pushDisplaySwitch()));
    ASSERT_TRUE(driver.pickRow(screen->tableView().get(), ui::IndexPath{1, 1}));
    EXPECT_EQ(checked(*screen), std::vector<int>{1});
    ASSERT_TRUE(driver.tap(screen->btnSave));
    ASSERT_TRUE(runUntil([&] { return saved(driver, *screen); }));

    // A new process signs in again: the server's options come back.
    im::ImClient::shared()->logoff(false);
    // Drops the client that still holds the chosen options in memory, so the values read after the
    // new sign-in cannot come from it.
    im::ImClient::setShared(nullptr);
    ZVAppLaunchWiring().startMessaging(Json::object());
    signIn();
    const auto options = im::ImClient::shared()->pushOptions();
    EXPECT_EQ(options.displayStyle, 1);
    // Status 1 with the hours 22 to 7 is what row 1 stands for, hence the check mark expected on
    // that row when the screen opens again.
    EXPECT_EQ(options.noDisturbStatus, 1);
    EXPECT_EQ(options.noDisturbingStartH, 22);
    EXPECT_EQ(options.noDisturbingEndH, 7);
    auto again = open(driver);
    ASSERT_TRUE(again);
    EXPECT_EQ(checked(*again), std::vector<int>{1});
    EXPECT_TRUE(again->pushDisplaySwitch()->isOn());

    // All day quiet asks first; "no" keeps the choice.
    ASSERT_TRUE(driver.pickRow(again->tableView().get(), ui::IndexPath{1, 0}));
    ASSERT_TRUE(driver.answerAlert(MSLocalizedString("no")));
    EXPECT_EQ(checked(*again), std::vector<int>{1});
    ASSERT_TRUE(driver.pickRow(again->tableView().get(), ui::IndexPath{1, 0}));
    ASSERT_TRUE(driver.answerAlert(MSLocalizedString("yes")));
    // Save is not tapped here, so this checks only the mark on the screen and not what the server
    // holds.
    EXPECT_EQ(checked(*again), std::vector<int>{0});
}

TEST_F(PushSettingsTest, BackDiscardsAndNightHoursSetElsewhereAreReplacedByTheOnesShown) {
    signInWithNewAccountOptions();
    auto client = im::ImClient::shared();
    auto options = client->pushOptions();
    // The status is the one row 1 uses and only the hours differ, so an empty result below shows
    // that the hours count in choosing the marked row.
    options.noDisturbStatus = 1;
    options.noDisturbingStartH = 23;
    options.noDisturbingEndH = 6;
    std::optional<bool> uploaded;
    client->asyncUpdatePushOptions(options, [&](auto, auto e) { uploaded = !e; });
    ASSERT_TRUE(runUntil([&] { return uploaded.has_value(); }));

    ui::UiTestDriver driver;
    auto screen = open(driver);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(checked(*screen).empty());  // 23 to 6 is none of the rows
    ASSERT_TRUE(driver.tap(screen->pushDisplaySwitch()));
    ASSERT_TRUE(driver.tap(screen->btnBack));
    driver.settle();
    // The switch was turned on before Back, so a style still at 0 shows that the change was
    // dropped and not merely never made.
    EXPECT_EQ(client->pushOptions().displayStyle, 0);

    auto again = open(driver);
    // Picking row 1 has to overwrite both stored hours, 23 with 22 and 6 with 7, although the
    // status stays 1.
    ASSERT_TRUE(driver.pickRow(again->tableView().get(), ui::IndexPath{1, 1}));
    ASSERT_TRUE(driver.tap(again->btnSave));
    ASSERT_TRUE(runUntil([&] { return saved(driver, *again); }));
    EXPECT_EQ(client->pushOptions().noDisturbingStartH, 22);
    EXPECT_EQ(client->pushOptions().noDisturbingEndH, 7);
}

TEST_F(PushSettingsTest, AFailedUploadIsShownAndTheScreenStays) {
    signInWithNewAccountOptions();
    ui::UiTestDriver driver;
    auto screen = open(driver);
    ASSERT_TRUE(screen);
    // Comes after the screen has opened, so only the save meets the signed-off client.
    im::ImClient::shared()->logoff(false);  // the server cannot be told
    ASSERT_TRUE(driver.pickRow(screen->tableView().get(), ui::IndexPath{1, 1}));
    ASSERT_TRUE(driver.tap(screen->btnSave));
    // Waits for the saving flag alone, because saved() also wants the screen gone and would never
    // turn true here.
    ASSERT_TRUE(runUntil([&] { return !screen->isSaving(); }));
    EXPECT_EQ(driver.topScreen(), screen.get());
    ASSERT_TRUE(screen->shortMsgLabel());
    EXPECT_EQ(driver.textOf(screen->shortMsgLabel().get()),
              MSLocalizedString("pushNotificationViewController.saveFailed.text"));
}

}  // namespace
