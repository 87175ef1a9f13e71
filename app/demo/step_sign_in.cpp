#include <ostream>

#include "account/session/zv_sign_in_session.h"
#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "app/demo/demo_frame.h"
#include "app/demo/demo_road.h"
#include "app/demo/demo_steps.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/tools/zv_tools.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/settings.h"

namespace app {

std::shared_ptr<MSBaseResult> demoAwait(const std::string& notification, const std::function<void()>& send,
                                        double timeout) {
    platform::NotificationRecorder rec({notification});
    send();
    platform::RunLoop::main().runUntil([&] { return rec.count(notification) > 0; }, timeout);
    auto posted = rec.named(notification);
    return posted.empty() ? nullptr : posted.back().objectAs<MSBaseResult>();
}

std::string demoFailure(const std::shared_ptr<MSBaseResult>& result) {
    if (!result) return "no answer";
    if (!result->error) return "refused";
    return "code " + std::to_string(result->error->httpError) + ": " + result->error->msg.value_or("(no message)");
}

// Signs in with the demo account as its user would: the number and password
// again when the device remembers them, otherwise the registration by SMS
// code (the code read where the server leaves its texts) on the first run.
bool demoSignIn(DemoContext& ctx) {
    auto& settings = platform::Settings::shared();
    const std::string phone = settings.text("demo.account_phone");
    const std::string digest = platform::crypto::md5Hex(settings.text("demo.account_password"));
    auto sport = ZVUserInstance::sportMgr();
    if (phone.empty() || !sport) {
        ctx.out << "  no demo account configured (demo.account_phone)\n";
        return false;
    }

    auto registered = demoAwait("NTF_HTTP_GET_PHONE_REGISTERD",
                                [&] { sport->getPhoneRegisterdOfMid(1, ZVDataSolver::getPhoneRegisterd(phone)); });
    if (!registered) {
        ctx.out << "  the server did not answer\n";
        return false;
    }
    const bool known = registered->success;
    if (!known && registered->httpError() != 9999) {
        ctx.out << "  asking whether " << phone << " is registered failed: " << demoFailure(registered) << "\n";
        return false;
    }

    if (known) {
        auto in = demoAwait("NTF_HTTP_LOGIN", [&] { sport->loginOfMid(2, ZVDataSolver::login(phone, digest, nullptr, nullptr)); });
        if (!in || !in->success) {
            ctx.out << "  sign-in of " << phone << " failed: " << demoFailure(in) << "\n";
            return false;
        }
        if (!ZVSignInSession::signIn(ZVSignInSession::Road::Phone, in->data, {phone, digest})) return false;
        ctx.out << "  signed in as " << phone << ": user " << in->data["user_id"] << " (registered on an earlier run)\n";
        return true;
    }

    auto sent = demoAwait("NTF_HTTP_SEND_PHONE_VERIFY_CODE",
                          [&] { sport->sendPhoneVerifyCodeOfMid(1, ZVDataSolver::sendPhoneVerifyCode(phone)); });
    auto code = ctx.frame ? ctx.frame->smsCode(phone) : std::nullopt;
    if (!sent || !sent->success || !code) {
        ctx.out << "  no verification code for " << phone << ": " << demoFailure(sent) << "\n";
        return false;
    }
    ctx.out << "  SMS to " << phone << ": verification code " << *code << "\n";
    auto checked = demoAwait("NTF_HTTP_CHECK_PHONE_VERIFY_CODE",
                             [&] { sport->checkPhoneVerifyCodeOfMid(1, ZVDataSolver::checkPhone(phone, *code, false)); });
    if (!checked || !checked->success) {
        ctx.out << "  the code was not accepted: " << demoFailure(checked) << "\n";
        return false;
    }
    auto made = demoAwait("NTF_HTTP_REGISTER", [&] { sport->registerOfMid(1, ZVDataSolver::regist(phone, digest, nullptr)); });
    if (!made || !made->success) {
        ctx.out << "  registration failed: " << demoFailure(made) << "\n";
        return false;
    }
    if (!ZVSignInSession::signIn(ZVSignInSession::Road::Registration, made->data, {phone, digest})) return false;
    ctx.out << "  registered " << phone << " and signed in: user " << made->data["user_id"] << "\n";
    return true;
}

}  // namespace app
