/*
 * Edits the user's profile and body values through the app's own screens, by simulated taps.
 * demoProfile goes from the Me header to the portrait, area, favourite sports and sex, then
 * completes and expects the profile screen to be gone; demoBody goes through the settings to the
 * weight wheel and checks the stored weight. After each step that changes the screen,
 * profileSettle lets it finish and profileTop fetches the new top screen by class. Failures in
 * either step mostly end through profileFail, which prints the reason, and they leave the app on
 * the screen where it stopped.
 */
#include <ostream>

#include "account/social/zv_shared_memory_store.h"
#include "app/demo/demo_frame.h"
#include "app/demo/demo_road.h"
#include "app/demo/demo_steps.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/picker.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_input.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "platform/widgets/image_picker.h"
#include "profile/edit/zv_body_set_view_controller.h"
#include "profile/edit/zv_user_info_modify.h"
#include "profile/edit/zv_user_info_modify_fav_sport.h"
#include "profile/edit/zv_user_info_modifyf_area.h"
#include "profile/me/zv_me_view_controller.h"
#include "profile/settings/zv_set_view_controller.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"

namespace app {

namespace {

namespace ui = platform::ui;

// The servers' answers, then a second of the screens' transitions.
void profileSettle(ui::UiTestDriver& driver) {
    demoSettle(driver);
    platform::RunLoop::main().advance(1);
    // Settles again for whatever the screens started during that second, such as requests made
    // once a screen has come up.
    demoSettle(driver);
}

// Gives the top screen of the current navigation stack as a Screen, or null when there is no
// stack, the stack is empty or another class is on top. Callers use the null to tell that a tap
// did not lead where it should. The shared pointer keeps the screen alive while the step still
// reads it, even after it is popped.
template <class Screen>
std::shared_ptr<Screen> profileTop(ui::UiTestDriver& driver) {
    auto* nav = driver.topNavigation();
    return nav && nav->topViewController()
               ? std::dynamic_pointer_cast<Screen>(nav->topViewController()->sharedController())
               : nullptr;
}

// Searches the rows of the wheel's first component for an exact title and spins to the first
// match. False means that no row has the title or that the spin itself failed, so callers need not
// know row numbers.
bool profileSpin(ui::PickerView& wheel, const std::string& name) {
    for (int row = 0; row < wheel.numberOfRows(0); ++row)
        if (wheel.titleForRow(row, 0) == name) return wheel.spinTo(row, 0);
    return false;
}

// The album's photo the user picks: an evening sky over a track.
std::shared_ptr<platform::gfx::Image> profilePhoto() {
    // Later shapes cover earlier ones. The two rectangles meet at y 300 and fill the height, 300 +
    // 180 = 480. The circle spans x 250 to 390, centred on 320, half the width, and ends at y 280,
    // just above that line.
    platform::gfx::Context ctx(platform::Size{640, 480});
    ctx.fillRect(platform::Rect::make(0, 0, 640, 300), platform::Color::rgb255(255, 170, 90));
    ctx.fillRect(platform::Rect::make(0, 300, 640, 180), platform::Color::rgb255(190, 70, 50));
    ctx.setFillColor(platform::Color::rgb255(255, 236, 170));
    ctx.fillEllipse(platform::Rect::make(250, 140, 140, 140));
    ctx.fillRect(platform::Rect::make(0, 380, 640, 12), platform::Color::white(1, 0.8));
    return ctx.image();
}

// Prints the reason and returns false, so a caller can report and leave in one statement.
bool profileFail(DemoContext& ctx, const std::string& why) {
    ctx.out << "  " << why << "\n";
    return false;
}

}  // namespace

// The profile from the Me tab's header: the portrait from the album (sent
// at once), area and favourite sports on their screens, then complete.
bool demoProfile(DemoContext& ctx) {
    auto window = ZVTools::getMainWindow();
    if (!window) return profileFail(ctx, "the app has no window: launch it first");
    ui::UiTestDriver driver(window);
    auto tabs = std::dynamic_pointer_cast<ZVRootTabBarController>(window->rootViewController());
    if (!tabs || !driver.tap(tabs->item(3))) return profileFail(ctx, "the app shows no tab bar to tap the Me item on");
    auto me = std::dynamic_pointer_cast<ZVMeViewController>(tabs->meVC);
    // The cast also fails when the tab bar holds another class of Me tab, such as the table-driven
    // one, so this step needs the fixed tab.
    if (!me || !driver.tap(me->headerIV)) return profileFail(ctx, "the Me tab's header cannot be tapped");
    profileSettle(driver);
    auto profile = profileTop<ZVUserInfoModify>(driver);
    if (!profile) return profileFail(ctx, "the header opened no profile screen");

    // The tap has to come first, as it brings up the sheet that answerSheet replies to; || skips
    // the answer when the tap fails.
    if (!driver.tap(profile->imgPortrait.lock()) || !driver.answerSheet(MSLocalizedString("common.open_albums")))
        return profileFail(ctx, "the portrait offers no album");
    profileSettle(driver);
    // The picker may be presented by the profile, by its navigation controller or by the window's
    // root, so all three are asked in that order and the first picker found is kept. A profile
    // outside a navigation stack gives a null entry, which is skipped.
    std::shared_ptr<platform::widgets::ImagePickerController> picker;
    for (ui::ViewController* vc :
         {static_cast<ui::ViewController*>(profile.get()),
          static_cast<ui::ViewController*>(profile->navigationController()), window->rootViewController().get()})
        if (vc && !picker)
            picker = std::dynamic_pointer_cast<platform::widgets::ImagePickerController>(vc->presentedViewController());
    if (!picker || !picker->pickImage(profilePhoto())) return profileFail(ctx, "the album picker did not open");
    // The loading box covers the screen until the server has the portrait.
    if (!platform::RunLoop::main().runUntil(
            [&] {
                // Settling inside the condition lets the answer be handled between checks. The
                // wait is over when the indicator is gone or has stopped, and the step fails if
                // neither happens within 30.
                driver.settle();
                return !profile->pAactivityIndicator || !profile->pAactivityIndicator->isAnimating();
            },
            30))
        return profileFail(ctx, "the portrait's upload did not end");
    profileSettle(driver);

    if (!driver.tap(driver.findViewByText(MSLocalizedString("ZVUserInfoModify.areaTitleLabel.text"))))
        return profileFail(ctx, "the profile has no area row");
    profileSettle(driver);
    auto area = profileTop<ZVUserInfoModifyfArea>(driver);
    if (!area) return profileFail(ctx, "the area row opened no area screen");
    ctx.out << "  area screen: located at " << area->currentProvince() << " " << area->currentCity() << "\n";
    // The province is spun before the city. The || stops at the first wheel that lacks its row, so
    // the city is not touched when the province is missing.
    if (!profileSpin(*area->pickProvince.lock(), "上海市") || !profileSpin(*area->pickCity.lock(), "浦东新区"))
        return profileFail(ctx, "the wheels hold no 上海市 浦东新区");
    driver.settle();
    if (ctx.frame) ctx.frame->writeScreen("profile-area", *window);
    driver.tap(area->cmpltBtn.lock());
    profileSettle(driver);

    if (!driver.tap(driver.findViewByText(MSLocalizedString("ZVUserInfoModify.sportTitleLabel.text"))))
        return profileFail(ctx, "the profile has no favourite sports row");
    profileSettle(driver);
    auto sports = profileTop<ZVUserInfoModifyFavSport>(driver);
    if (!sports || !sports->isBuilt()) return profileFail(ctx, "the favourite sports grid did not come");
    // Running and riding, whatever was chosen before.
    for (int id : std::vector<int>(sports->selection())) driver.tap(sports->kindButton(id));
    // The loop above goes over a copy of the selection, since each tap can change the original
    // while it is being read. It also clears old choices first: if 0 was already chosen, it is
    // tapped off there and on again here, instead of ending up off.
    for (int id : {0, 3}) driver.tap(sports->kindButton(id));
    profileSettle(driver);
    if (ctx.frame) ctx.frame->writeScreen("profile-sports", *window);
    ctx.out << "  favourite sports: " << sports->resultText() << "\n";
    driver.tap(sports->completeClickBtn.lock());
    profileSettle(driver);

    // This row is optional: when its title is not found, the sex is left as it is and the step
    // goes on.
    if (auto sex = driver.findViewByText(MSLocalizedString("ZVUserInfoModify.sexTitleLabel.text"))) {
        driver.tap(sex);
        driver.answerSheet(MSLocalizedString("common.user.sex.male"));
    }
    profileSettle(driver);
    if (ctx.frame) ctx.frame->writeScreen("profile", *window);
    ctx.out << "  profile: " << profile->textNick.lock()->text() << ", " << profile->sexLB.lock()->text() << ", "
            << profile->areaLB.lock()->text() << ", " << profile->sportLB.lock()->text() << "\n";
    if (!driver.tap(profile->cmpltBtn.lock())) return profileFail(ctx, "the complete button cannot be tapped");
    profileSettle(driver);
    // The save is judged by the screen: a profile still on top after the tap and the settling
    // means that it was not accepted.
    if (profileTop<ZVUserInfoModify>(driver)) return profileFail(ctx, "the save did not go through");
    ctx.out << "  saved; back on the Me tab\n";
    return true;
}

// The body values from the settings' entry of the Me tab: a weight of 68 kg
// for the next recordings' calories.
bool demoBody(DemoContext& ctx) {
    auto window = ZVTools::getMainWindow();
    if (!window) return profileFail(ctx, "the app has no window: launch it first");
    ui::UiTestDriver driver(window);
    auto set = demoOpenSettings(driver, ctx.out);
    if (!set) return false;
    // Kept before the body screen opens, so that the end of the step can pop from there past the
    // settings in one go.
    auto* stack = set->navigationController();
    // The entry sits in a scroll view, so it is tapped through demoTapInScroll, which gets both
    // the scroll view and the label.
    if (!demoTapInScroll(driver, *set->backSV, set->HeightWeightTitleLabel.get()))
        return profileFail(ctx, "the settings screen shows no body values entry");
    profileSettle(driver);
    auto body = profileTop<ZVBodySetViewController>(driver);
    if (!body) return profileFail(ctx, "the body values entry opened no body values screen");
    profileSettle(driver);
    if (!driver.tap(driver.findViewByText(MSLocalizedString("ZVBodySetViewController.weightTitleLabel.text"))))
        return profileFail(ctx, "the weight row cannot be tapped");
    // Row 0 stands for kMinWeight, so the row is the weight less that minimum. If the minimum were
    // 30, 68 kg would be row 38.
    body->weightPV.lock()->spinTo(68 - ZVBodySetViewController::kMinWeight, 0);
    driver.settle();
    if (ctx.frame) ctx.frame->writeScreen("body-weight", *window);
    // The wheel's choice is confirmed first, then the labels are printed, and only after that does
    // completeBtn finish the screen.
    driver.tap(body->setWeightConfirmBtn.lock());
    driver.settle();
    if (ctx.frame) ctx.frame->writeScreen("body", *window);
    ctx.out << "  height " << body->heightLabel.lock()->text() << " cm, weight " << body->weightLabel.lock()->text()
            << " kg\n";
    driver.tap(body->completeBtn.lock());
    profileSettle(driver);
    // Back from the settings to the Me tab, its tab bar showing again.
    if (stack) stack->popToRootViewController(false);
    profileSettle(driver);
    auto& d = platform::UserDefaults::standard();
    ctx.out << "  stored: " << d.integerForKey(ZVTools::kPersonHeightKey) << " cm, "
            << d.integerForKey(ZVTools::kPersonWeightKey) << " kg\n";
    // The result rests on the stored weight, not on the label shown earlier, because the step is
    // about what later recordings will read. The height is printed but does not affect the result.
    return d.integerForKey(ZVTools::kPersonWeightKey) == 68;
}

}  // namespace app
