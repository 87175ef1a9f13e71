#include <ostream>

#include <optional>
#include <vector>

#include "api/kit/ms_base_result.h"
#include "app/demo/demo_frame.h"
#include "app/demo/demo_road.h"
#include "app/demo/demo_steps.h"
#include "app/device.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/tools/zv_tools.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/settings.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "shell/login/zv_login_walk.h"

namespace app {

std::shared_ptr<MSBaseResult> demoAwait(const std::string& notification, const std::function<void()>& send,
                                        double timeout) {
    return MSAwaitResult(notification, send, timeout);
}

std::string demoFailure(const std::shared_ptr<MSBaseResult>& result) {
    if (!result) return "no answer";
    if (!result->error) return "refused";
    return "code " + std::to_string(result->error->httpError) + ": " + result->error->msg.value_or("(no message)");
}

// Signs in with the demo account through the sign-in screen on the app's own
// window, as its user would: the number and password typed; when the server
// does not know the number (the first run) the walk registers it through the
// phone number, code (read where the server leaves its texts), password and
// profile screens. Each screen passed is written as a picture.
bool demoSignIn(DemoContext& ctx) {
    auto& settings = platform::Settings::shared();
    const std::string phone = settings.text("demo.account_phone");
    const std::string password = settings.text("demo.account_password");
    if (phone.empty() || password.empty()) {
        ctx.out << "  no demo account configured (demo.account_phone, demo.account_password)\n";
        return false;
    }
    auto window = ZVTools::getMainWindow();
    if (!window) {
        ctx.out << "  the app has no window: launch it first\n";
        return false;
    }

    // The user looks at the app a moment first: messages still showing from
    // the launch (its requests went out before the server ran) pass.
    ctx.device.advance(3);
    platform::ui::UiTestDriver driver(window);
    // The sign-in screen alone on the window, as for a signed-out user: it
    // leaves through the app's root tab bar.
    auto nav = std::make_shared<platform::ui::NavigationController>();
    driver.open(nav);
    ZVLoginWalk::Options walk;
    walk.phone = phone;
    walk.password = password;
    walk.nick = "Zelvo demo";
    walk.readCode = [&]() -> std::optional<std::string> {
        std::optional<std::string> code;
        platform::RunLoop::main().runUntil(
            [&] {
                code = ctx.frame ? ctx.frame->smsCode(phone) : std::nullopt;
                return code.has_value();
            },
            walk.timeout);
        if (code) ctx.out << "  SMS to " << phone << ": verification code " << *code << "\n";
        return code;
    };
    std::vector<std::string> passed;
    walk.onScreen = [&](const std::string& step) {
        passed.push_back(step);
        if (ctx.frame) ctx.frame->writeScreen(step == "sign-in" ? step : "sign-in-" + step, driver.window());
    };
    const ZVLoginWalk::Outcome outcome = ZVLoginWalk::run(driver, *nav, walk);

    std::string road;
    for (const auto& step : passed) road += (road.empty() ? "" : " -> ") + step;
    ctx.out << "  screens: " << road << "\n";
    if (!outcome.signedIn) {
        ctx.out << "  sign-in of " << phone << " failed: " << outcome.failure << "\n";
        return false;
    }
    const long long user = static_cast<long long>(ZVAppInstance::userId());
    const auto root = window->rootViewController();
    if (outcome.registered) ctx.out << "  registered " << phone << " and signed in: user " << user << "\n";
    else ctx.out << "  signed in as " << phone << ": user " << user << " (registered on an earlier run)\n";
    if (outcome.storedPassword) ctx.out << "  the sign-in screen used the number and password the app keeps\n";
    else if (!outcome.registered) ctx.out << "  typed the number and password on the sign-in screen\n";
    ctx.out << "  the app shows " << (root ? root->className() : std::string("nothing")) << "\n";
    return true;
}

}  // namespace app
