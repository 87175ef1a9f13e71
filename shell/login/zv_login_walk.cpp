/*
 * Drives the sign-in screens through a UI test driver as a user would, and reports how far it got.
 * ZVLoginWalk::run opens the sign-in screen and tries the given phone and password; if that is
 * refused and the options allow it, it registers the number, sets up a profile and expects the tab
 * bar at the end. WalkSteps holds the steps and the shared Outcome. Each step waits for a visible
 * change and then checks the state again, so a timeout shows up as a failed check.
 */
#include "shell/login/zv_login_walk.h"

#include "foundation/hubs/zv_app_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/graphics/image.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "platform/widgets/image_picker.h"
#include "shell/login/zv_account_exist_controller.h"
#include "shell/login/zv_base_profile_view_controller.h"
#include "shell/login/zv_login_flow.h"
#include "shell/login/zv_login_view_controller.h"
#include "shell/login/zv_password_set_view_controller.h"
#include "shell/login/zv_register_view_controller.h"
#include "shell/login/zv_verify_code_view_controller.h"

namespace ui = platform::ui;

namespace {

// Lives inside one call of run and keeps references to the driver, the stack and the options, so
// these must outlive it.
struct WalkSteps {
    ui::UiTestDriver& driver;
    ui::NavigationController& nav;
    const ZVLoginWalk::Options& o;
    ZVLoginWalk::Outcome out;

    // Settles the interface before each test of the condition, and gives false when the timeout
    // passes first. Conditions may act as well as look: tapSoon repeats its tap this way until one
    // lands.
    bool wait(const std::function<bool()>& cond) {
        return platform::RunLoop::main().runUntil(
            [&] {
                driver.settle();
                return cond();
            },
            o.timeout);
    }
    // A tap as soon as nothing covers the view (a passing message does).
    bool tapSoon(const std::shared_ptr<ui::View>& v) {
        return v && wait([&] { return driver.tap(v); });
    }
    template <class T>
    T* top() {
        return dynamic_cast<T*>(nav.topViewController().get());
    }
    template <class T>
    T* waitTop() {
        // An alert ends the wait too, so a refusal is reported right away instead of after the
        // full timeout. The result is then null unless the wanted screen is on top.
        wait([&] { return top<T>() != nullptr || ui::AlertView::topAlert() != nullptr; });
        return top<T>();
    }
    void shown(const char* step) {
        driver.settle();
        if (o.onScreen) o.onScreen(step);
    }
    // Gives false so that a step can return it directly. An open alert adds its title and message
    // after the reason, so it has to be called before alerts are dismissed.
    bool fail(const std::string& why) {
        auto alert = ui::AlertView::topAlert();
        out.failure = alert ? why + ": " + alert->title + " " + alert->message : why;
        return false;
    }
    bool rootIsTabBar() {
        auto root = driver.window().rootViewController();
        return root && root->className() == ZVLoginFlow::kRootTabBarClass;
    }

    // Leaving has two forms: the screen is popped off the stack, or the tab bar replaces the
    // window's root while the old stack still has the sign-in screen on top.
    bool signedInAndLeft(ZVLoginViewController& login) {
        return ZVAppInstance::hasLogin() && (nav.topViewController().get() != &login || rootIsTabBar());
    }

    bool signIn(ZVLoginViewController& login) {
        // With a stored number and password digest the screen signs in by
        // itself as it loads; otherwise the number field comes free.
        wait([&] { return signedInAndLeft(login) || driver.tap(login.userPhone.lock()); });
        if (signedInAndLeft(login)) {
            out.storedPassword = true;
            return true;
        }
        // The wait may have ended by timeout, so this second tap decides whether the field can be
        // reached.
        if (!driver.tap(login.userPhone.lock())) return fail("the number field stayed covered");
        // Cleared first because the screen may have filled in a stored number, and the typed
        // digits would be added to it.
        login.userPhone.lock()->setText("");
        login.userPasswd.lock()->setText("");
        driver.type(login.userPhone.lock().get(), o.phone);
        driver.type(login.userPasswd.lock().get(), o.password);
        if (!tapSoon(login.loginBtn.lock())) return fail("the sign-in button could not be tapped");
        wait([&] {
            bool left = nav.topViewController().get() != &login;
            return (ZVAppInstance::hasLogin() && left) || rootIsTabBar() || ui::AlertView::topAlert() != nullptr;
        });
        // False here can come without a failure text; run then adds one while the alert is still
        // open.
        return ZVAppInstance::hasLogin();
    }

    bool registerNumber(ZVLoginViewController& login) {
        if (!tapSoon(login.registerNoBtn.lock())) return fail("the register button could not be tapped");
        auto* reg = waitTop<ZVRegisterViewController>();
        if (!reg) return fail("no phone number screen");
        reg->userPhone.lock()->setText("");
        driver.type(reg->userPhone.lock().get(), o.phone);
        shown("phone-number");
        driver.tap(reg->btnNext.lock());
        wait([&] { return ui::AlertView::topAlert() != nullptr || top<ZVAccountExistController>() != nullptr; });
        if (top<ZVAccountExistController>()) return fail("the number already has an account");
        // Acceptance shows as a question with at least two buttons, and the walk goes on with
        // button 1. An alert with fewer is taken as a refusal.
        auto alert = ui::AlertView::topAlert();
        if (!alert || alert->numberOfButtons() < 2) return fail("the number was not accepted");
        driver.answerAlert(1);
        auto* code = waitTop<ZVVerifyCodeViewController>();
        if (!code) return fail("no code screen");
        std::string typed = o.code;
        // When set, the reader takes precedence over the fixed code, and an empty result stops the
        // walk.
        if (o.readCode) {
            auto texted = o.readCode();
            if (!texted) return fail("no verification code was texted");
            typed = *texted;
        }
        driver.type(code->verifyCodeTF.lock().get(), typed);
        shown("code");
        driver.tap(code->sendVerifyCodeBtn.lock());
        auto* pwd = waitTop<ZVPasswordSetViewController>();
        if (!pwd) return fail("the code was refused");
        driver.type(pwd->passwordTF.lock().get(), o.password);
        shown("password");
        driver.tap(pwd->completeBtn.lock());
        auto* profile = waitTop<ZVBaseProfileViewController>();
        if (!profile) return fail("the registration was refused");
        // Set as soon as the profile screen appears, so it stays true even if the portrait or the
        // profile fails later.
        out.registered = true;
        driver.type(profile->textNick.lock().get(), o.nick);
        driver.tap(profile->maleBtn.lock());
        driver.tap(profile->imagePortrait.lock());
        if (!driver.answerSheet(MSLocalizedString("common.open_albums"))) return fail("no picture menu");
        driver.settle();
        auto* picker =
            dynamic_cast<platform::widgets::ImagePickerController*>(profile->presentedViewController().get());
        // The album may have been presented by the profile screen or by the navigation controller,
        // so both are asked.
        if (!picker)
            picker = dynamic_cast<platform::widgets::ImagePickerController*>(nav.presentedViewController().get());
        if (!picker) return fail("no photo album");
        auto picture =
            o.portrait ? o.portrait : platform::gfx::Image::filled({400, 400}, platform::Color::rgb255(255, 140, 40));
        picker->pickImage(picture);
        // None counts as unfinished too, since the upload may not have begun right after the pick.
        wait([&] {
            return profile->portrait() != ZVBaseProfileViewController::Portrait::Uploading &&
                   profile->portrait() != ZVBaseProfileViewController::Portrait::None;
        });
        if (profile->portrait() != ZVBaseProfileViewController::Portrait::Uploaded)
            return fail("the portrait was not stored");
        while (ui::AlertView::topAlert()) driver.answerAlert(0);
        shown("profile");
        driver.tap(profile->nextStepBtn.lock());
        wait([&] { return rootIsTabBar() || ui::AlertView::topAlert() != nullptr; });
        if (!rootIsTabBar()) return fail("the profile was refused");
        return ZVAppInstance::hasLogin();
    }
};

}  // namespace

ZVLoginWalk::Outcome ZVLoginWalk::run(ui::UiTestDriver& driver, ui::NavigationController& nav, const Options& options) {
    WalkSteps w{driver, nav, options, {}};
    auto screen = ui::ScreenFactory::create(MSLocalizedString("vc.login"));
    // The shared pointer keeps the screen alive after it leaves the stack, so the steps can still
    // compare its address and read its fields.
    auto login = std::dynamic_pointer_cast<ZVLoginViewController>(screen);
    if (!login) {
        w.out.failure = "the sign-in screen is not registered";
        return w.out;
    }
    // On an empty stack the screen becomes the root and leaves through the main view; when pushed,
    // it can pop back.
    if (nav.viewControllers().empty()) nav.setViewControllers({login}, false);
    else nav.pushViewController(login, false);
    w.shown("sign-in");
    if (w.signIn(*login)) {
        w.out.signedIn = true;
        w.shown("signed-in");
        return w.out;
    }
    if (w.out.failure.empty()) w.fail("the sign-in was refused");
    if (!options.registerIfRefused) return w.out;
    // Copied before the alerts go and registerNumber writes its own reason. If both roads fail,
    // the outcome names both, joined by "; then ".
    const std::string refused = w.out.failure;
    while (ui::AlertView::topAlert()) driver.answerAlert(0);
    if (w.registerNumber(*login)) {
        w.out.signedIn = true;
        w.out.failure.clear();
        w.shown("signed-in");
    } else {
        w.out.failure = refused + "; then " + w.out.failure;
    }
    return w.out;
}
