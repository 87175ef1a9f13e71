// The next user of the phone: B signs in after A signed out, on the same
// device, and reads A's data on no screen and in no file B's app reads.
#include <gtest/gtest.h>

#include <filesystem>

#include "account/session/zv_sign_out.h"
#include "account/session/zv_user_owned.h"
#include "foundation/log/ms_log.h"
#include "foundation/sport/zv_run_model.h"
#include "platform/runtime/files.h"
#include "platform/ui/navigation.h"
#include "platform/ui/picker.h"
#include "profile/edit/tests/profile_edit_fixture.h"
#include "profile/edit/zv_body_set_view_controller.h"
#include "recording/recorder/track_recording.h"
#include "shell/login/zv_login_walk.h"

namespace {

using namespace profileedittest;

// The helpers share driver_ and nav_. Each one that opens screens puts a fresh driver there, and
// all but openBody close their screens before returning. The calls must therefore run one after
// another, and a screen pointer from one helper should not be used after the next helper has
// opened its own.
class NextUserTest : public ProfileEditTest {
protected:
    // Registers the number through the sign-in screens, as a new user would.
    std::int64_t registerOnThePhone(const std::string& phone, const std::string& nick) {
        driver_ = std::make_unique<ui::UiTestDriver>();
        auto nav = driver_->openInNavigation(std::make_shared<ZVBaseViewController>());
        ZVLoginWalk::Options o;
        o.phone = phone;
        o.password = "pass-" + phone;
        o.nick = nick;
        // The code is looked up when the callback runs, not when the options are filled in,
        // because the server has one to give only after the walk has asked for it. The phone is
        // captured by value, so the lambda stands on its own copy.
        o.readCode = [this, phone] { return appServer().smsCode(phone); };
        auto out = ZVLoginWalk::run(*driver_, *nav, o);
        EXPECT_TRUE(out.signedIn) << out.failure;
        // Settling comes before closing, so that the requests the sign-in started finish while
        // their screens still exist.
        settle();
        closeScreens();
        return ZVAppInstance::userId();
    }
    // The same account again, its number and password typed.
    void signInOnThePhone(const std::string& phone) {
        // Drops the login password kept on the device, so the sign-in rests on what the walk
        // types.
        ZVTools::clearLoginPassword();
        driver_ = std::make_unique<ui::UiTestDriver>();
        auto nav = driver_->openInNavigation(std::make_shared<ZVBaseViewController>());
        ZVLoginWalk::Options o;
        o.phone = phone;
        o.password = "pass-" + phone;
        // A refused sign-in has to fail here. Falling back to registration could hide that the
        // account was not found again.
        o.registerIfRefused = false;
        auto out = ZVLoginWalk::run(*driver_, *nav, o);
        EXPECT_TRUE(out.signedIn) << out.failure;
        settle();
        closeScreens();
    }
    // The outcome arrives in a callback, so the run loop is driven until the flag turns true.
    // Going on earlier would let the next sign-in start while this sign-out is still at work.
    void signOut() {
        bool ended = false;
        ZVSignOut::signOut(ZVSignOut::Cause::Settings, [&](bool out, std::optional<std::int64_t>) {
            EXPECT_TRUE(out);
            ended = true;
        });
        ASSERT_TRUE(runUntilTrue([&] { return ended; }));
        settle();
    }
    // Builds the screen by its class name and pushes it over a plain base screen, which gives the
    // complete button something to pop back to. The screen stays open on return, so the caller has
    // to call closeScreens.
    std::shared_ptr<ZVBodySetViewController> openBody() {
        driver_ = std::make_unique<ui::UiTestDriver>();
        nav_ = driver_->openInNavigation(std::make_shared<ZVBaseViewController>());
        auto screen = std::dynamic_pointer_cast<ZVBodySetViewController>(
            ui::ScreenFactory::create(ZVBodySetViewController::kClassName));
        EXPECT_TRUE(screen);
        nav_->pushViewController(screen, false);
        settle();
        return screen;
    }
    void setBody(int height, int weight) {
        auto screen = openBody();
        ASSERT_TRUE(driver_->tap(driver_->findViewByText("身高")));
        // Row 0 is the smallest value and each row adds one, so a height of 190 is row 190 -
        // kMinHeight.
        ASSERT_TRUE(screen->heightPV.lock()->spinTo(height - ZVBodySetViewController::kMinHeight, 0));
        ASSERT_TRUE(driver_->tap(screen->setHeightConfirmBtn.lock()));
        ASSERT_TRUE(driver_->tap(driver_->findViewByText("体重")));
        ASSERT_TRUE(screen->weightPV.lock()->spinTo(weight - ZVBodySetViewController::kMinWeight, 0));
        ASSERT_TRUE(driver_->tap(screen->setWeightConfirmBtn.lock()));
        // The confirm buttons change only the labels; this tap is what writes both values to the
        // preferences.
        ASSERT_TRUE(driver_->tap(screen->completeBtn.lock()));
        settle();
        closeScreens();
    }
    // Reads the labels before closing, since they are held weakly and can go with the screen. A
    // missing label gives an empty string, which matches no expected value.
    std::pair<std::string, std::string> bodyShown() {
        auto screen = openBody();
        auto text = [](const std::weak_ptr<ui::Label>& l) { return l.lock() ? l.lock()->text() : ""; };
        std::pair<std::string, std::string> shown{text(screen->heightLabel), text(screen->weightLabel)};
        closeScreens();
        return shown;
    }
    void closeScreens() {
        driver_.reset();
        nav_.reset();
        runUntilIdle();
    }
    // Records the same track for each user, so a difference between two results comes from the
    // user's values and not from the route. With 5000 m and 685.65 calories it gives 685.65 / 5 =
    // 137.13.
    double caloriesPerKm() {
        TrackRecordingOptions options;
        options.track = "run-5k";
        auto result = recordTrackFile(options);
        EXPECT_TRUE(result.ok) << result.error;
        // No record, or one without distance, gives 0. That avoids a division by zero and still
        // fails the callers' comparisons.
        if (!result.record || result.record->distance.value_or(0) <= 0) return 0;
        return result.record->caloric.value_or(0) / (*result.record->distance / 1000);
    }
    // Files of the device holding `text`.
    std::vector<std::string> filesHolding(const std::string& text) {
        // Log lines and preferences may still be in memory; both are written out first so the
        // search sees them on disk.
        MSLog::flush();
        platform::UserDefaults::synchronizeShared();
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::recursive_directory_iterator(deviceRoot_)) {
            if (!e.is_regular_file()) continue;
            auto bytes = platform::files::read(e.path().string());
            if (bytes && bytes->find(text) != std::string::npos) found.push_back(e.path().string());
        }
        return found;
    }
    std::shared_ptr<ui::NavigationController> nav_;
};

TEST_F(NextUserTest, TheNextUserReadsNoneOfTheLastUsersDataAndTheLastUserFindsItOnReturn) {
    const std::string phoneA = phoneOf(81), phoneB = phoneOf(82);
    const std::int64_t a = registerOnThePhone(phoneA, "甲的昵称");
    ASSERT_GT(a, 0);
    // Both users get the same sex, so the calories compared below differ by the body values alone.
    UserModel::shareUserModel()->sex = 0;
    setBody(190, 105);
    EXPECT_NEAR(caloriesPerKm(), 1.306 * 105, 0.5);
    // A's moment: a group run joined, a circle being invited to.
    auto& d = platform::UserDefaults::standard();
    d.setString("isgrouprun", "yes");
    d.setString("lastgrouprunid", "group-of-a");
    d.setString("invite_circle_id", "circle-of-a");
    signOut();

    const std::int64_t b = registerOnThePhone(phoneB, "乙的昵称");
    ASSERT_GT(b, 0);
    ASSERT_NE(a, b);
    UserModel::shareUserModel()->sex = 0;
    // The body screen and the calories are the formulas' own, not A's.
    EXPECT_EQ(bodyShown(), (std::pair<std::string, std::string>{"170", "70"}));
    // 1.306 * 70 is 91.42 against A's 137.13, so a tolerance of 0.5 cannot mistake one user's
    // weight for the other's.
    EXPECT_NEAR(caloriesPerKm(), 1.306 * 70, 0.5);
    // The keys have to be gone altogether; an empty value left behind would fail too.
    for (const char* key : {"isgrouprun", "lastgrouprunid", "invite_circle_id"}) EXPECT_FALSE(d.contains(key)) << key;
    // The Me tab shows B.
    auto me = openMeTab();
    ASSERT_TRUE(me);
    EXPECT_TRUE(driver_->findViewByText("乙的昵称"));
    EXPECT_FALSE(driver_->findViewByText("甲的昵称"));
    // openMeTab keeps its tab bar in root_, which closeScreens does not release, so it is dropped
    // by hand here.
    driver_.reset();
    root_.reset();
    runUntilIdle();
    // No file of the device but A's own preference file (which only A's
    // sign-in opens) holds A's number, nick or group run; A's body values
    // wait under A's id only.
    const std::string ownFile = "zelvo_user_preference_" + std::to_string(a);
    for (const std::string& text :
         {phoneA, std::string("甲的昵称"), std::string("group-of-a"), std::string("circle-of-a")}) {
        // The failure is not fatal, so one run lists each file that holds one of the texts.
        for (const auto& file : filesHolding(text))
            if (std::filesystem::path(file).filename() != ownFile) ADD_FAILURE() << text << " in " << file;
    }
    for (const auto& key : d.keys()) {
        // Keys are matched by A's id anywhere in their name, so a value kept under an unexpected
        // prefix is caught as well.
        if (key.find(std::to_string(a)) == std::string::npos) continue;
        EXPECT_TRUE(key == ZVUserOwned::keptAsideKey("person_height", a) ||
                    key == ZVUserOwned::keptAsideKey("person_weight", a))
            << key;
    }
    signOut();

    // A comes back: the values A set, not B's.
    signInOnThePhone(phoneA);
    // The values kept aside are filed under the user id, so the return works only if the server
    // gives A the same id again.
    ASSERT_EQ(ZVAppInstance::userId(), a);
    EXPECT_EQ(bodyShown(), (std::pair<std::string, std::string>{"190", "105"}));
    EXPECT_NEAR(caloriesPerKm(), 1.306 * 105, 0.5);
}

}  // namespace
