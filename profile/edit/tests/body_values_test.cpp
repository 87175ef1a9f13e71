// The body values screen: what it shows with nothing stored, what completing
// stores, and the next recording's calories from the stored weight.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/sport/zv_run_model.h"
#include "platform/ui/navigation.h"
#include "platform/ui/picker.h"
#include "profile/edit/tests/profile_edit_fixture.h"
#include "profile/edit/zv_body_set_view_controller.h"
#include "recording/recorder/track_recording.h"

namespace {

using namespace profileedittest;

// Drives the body values screen through its buttons and wheels, and can record a sample track to
// show what the stored weight does to the calories.
class BodyValuesTest : public ProfileEditTest {
protected:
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
    static std::string shown(const std::weak_ptr<ui::Label>& l) { return l.lock() ? l.lock()->text() : ""; }
    static std::string wheelShows(const std::weak_ptr<ui::PickerView>& w) {
        auto p = w.lock();
        return p ? p->titleForRow(p->selectedRow(0), 0).value_or("") : "";
    }
    // Lets go of the driver and the navigation stack, then runs pending work, so that the next
    // openBody() builds a new screen from the stored values.
    void closeScreens() {
        driver_.reset();
        nav_.reset();
        runUntilIdle();
    }
    // Calories per kilometre of a recording of the 5 km sample.
    double recordCalories() {
        // Distance is in metres, hence the division by 1000: 457.1 calories over 5000 m give 91.42
        // per kilometre. Without a record or a positive distance the result is 0, which avoids a
        // division by zero and fails the callers' comparisons.
        TrackRecordingOptions options;
        options.track = "run-5k";
        auto result = recordTrackFile(options);
        EXPECT_TRUE(result.ok) << result.error;
        EXPECT_TRUE(result.record);
        if (!result.record || result.record->distance.value_or(0) <= 0) return 0;
        return result.record->caloric.value_or(0) / (*result.record->distance / 1000);
    }
    std::shared_ptr<ui::NavigationController> nav_;
};

TEST_F(BodyValuesTest, WithNothingStoredTheScreenShowsWhatTheFormulasUseAndCompletingStoresIt) {
    struct Case {
        Json sex;
        const char* height;
        const char* weight;
    };
    // Sex 0 and an unset sex share the values 170 and 70; sex 1 has 156 and 45.
    for (const Case& c : {Case{0, "170", "70"}, Case{1, "156", "45"}, Case{Json(), "170", "70"}}) {
        SCOPED_TRACE(c.sex.dump());
        auto& d = platform::UserDefaults::standard();
        // Both keys are removed in each round, because completing the round before has stored
        // them.
        d.remove(ZVTools::kPersonHeightKey);
        d.remove(ZVTools::kPersonWeightKey);
        UserModel::shareUserModel()->sex = c.sex;
        auto screen = openBody();
        EXPECT_EQ(shown(screen->heightLabel), c.height);
        EXPECT_EQ(shown(screen->weightLabel), c.weight);
        EXPECT_EQ(wheelShows(screen->heightPV), c.height);
        EXPECT_FALSE(d.contains(ZVTools::kPersonWeightKey));  // shown, not stored
        ASSERT_TRUE(driver_->tap(screen->completeBtn.lock()));
        settle();
        EXPECT_EQ(d.integerForKey(ZVTools::kPersonHeightKey), std::stoll(c.height));
        EXPECT_EQ(d.integerForKey(ZVTools::kPersonWeightKey), std::stoll(c.weight));
        closeScreens();
    }
}

TEST_F(BodyValuesTest, APanelSetsItsValueOnlyOnConfirmAndBackStoresNothing) {
    auto& d = platform::UserDefaults::standard();
    // The fraction tells the stored number apart from a wheel value, so the checks below can see
    // whether 65.5 was overwritten.
    d.setDouble(ZVTools::kPersonWeightKey, 65.5);  // not a whole number: shown as stored
    d.setInteger(ZVTools::kPersonHeightKey, 250);  // beyond the wheel
    auto screen = openBody();
    EXPECT_EQ(shown(screen->weightLabel), "65.5");
    EXPECT_EQ(shown(screen->heightLabel), "250");
    EXPECT_TRUE(screen->weightSetBackView.lock()->isHidden());
    ASSERT_TRUE(driver_->tap(driver_->findViewByText("体重")));
    EXPECT_FALSE(screen->weightSetBackView.lock()->isHidden());
    EXPECT_FALSE(screen->shadeView.lock()->isHidden());
    // The weight wheel starts at 30, so a row is the weight less 30: 90 is row 60.
    ASSERT_TRUE(screen->weightPV.lock()->spinTo(90 - 30, 0));
    ASSERT_TRUE(driver_->tap(screen->setWeightConfirmBtn.lock()));
    EXPECT_EQ(shown(screen->weightLabel), "90");
    EXPECT_TRUE(screen->weightSetBackView.lock()->isHidden());
    // Confirming a panel changes the label and leaves the stored weight alone. Storing waits for
    // the complete button.
    EXPECT_EQ(d.doubleForKey(ZVTools::kPersonWeightKey), 65.5);
    ASSERT_TRUE(driver_->tapButton("<"));
    settle();
    EXPECT_EQ(d.doubleForKey(ZVTools::kPersonWeightKey), 65.5);
    closeScreens();

    // Completing stores whole numbers: the integer part, an unconfirmed
    // height as it was.
    screen = openBody();
    // No panel was opened this time. The weight goes from the double 65.5 to the integer 65, and
    // the height of 250 is kept rather than pulled into the wheel's range.
    ASSERT_TRUE(driver_->tap(screen->completeBtn.lock()));
    settle();
    EXPECT_EQ(d.typeOf(ZVTools::kPersonWeightKey), platform::DefaultsType::Integer);
    EXPECT_EQ(d.integerForKey(ZVTools::kPersonWeightKey), 65);
    EXPECT_EQ(d.integerForKey(ZVTools::kPersonHeightKey), 250);
}

TEST_F(BodyValuesTest, TheNextRecordingsCaloriesUseTheWeightSetHereAndANewSignInShowsIt) {
    // The account's id is kept because the same user signs in again at the end.
    const std::int64_t uid = signUpAndIn(phoneOf(7));
    UserModel::shareUserModel()->sex = 0;
    // 1.306 calories per kilogram and kilometre make 91.42 for 70 kg. The tolerance of 0.5 equals
    // less than half a kilogram, so a neighbouring whole weight would fail.
    EXPECT_NEAR(recordCalories(), 1.306 * 70, 0.5);  // the formulas' 70 kg
    auto screen = openBody();
    ASSERT_TRUE(driver_->tap(driver_->findViewByText("体重")));
    ASSERT_TRUE(screen->weightPV.lock()->spinTo(105 - 30, 0));
    ASSERT_TRUE(driver_->tap(screen->setWeightConfirmBtn.lock()));
    ASSERT_TRUE(driver_->tap(screen->completeBtn.lock()));
    settle();
    closeScreens();
    // With 105 kg the expected value is 137.13, far enough from 91.42 to show that the new weight
    // was used.
    EXPECT_NEAR(recordCalories(), 1.306 * 105, 0.5);

    // Signing in again must bring the weight back to both the label and the wheel.
    signInAgain(uid);
    screen = openBody();
    EXPECT_EQ(shown(screen->weightLabel), "105");
    EXPECT_EQ(wheelShows(screen->weightPV), "105");
}

}  // namespace
