/*
 * Sends a WeChat authorisation request and matches the answer to it by a random state. start
 * stores the callback, sendAuthRequest creates the state, and the URL that comes back runs through
 * handleOpenURL to handleCode, which uses up callback and state together.
 */
#include "account/manager/zv_wechat_mgr.h"

#include "api/kit/ms_base_result.h"
#include "foundation/log/ms_log.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/signin/wechat_kit.h"

namespace {
platform::signin::WechatKit& kit() {
    auto& k = platform::signin::WechatKit::shared();
    // Registers on first use, so callers need no separate start-up step.
    if (k.appId().empty()) k.registerApp(platform::Settings::shared().text("wechat.app_id"));
    return k;
}
}  // namespace

ZVWechatMgr::ZVWechatMgr() = default;

void ZVWechatMgr::wechatLogin(LoginBlock block) { start(std::move(block), "wx_login"); }
void ZVWechatMgr::wechatBind(LoginBlock block) { start(std::move(block), "wx_bind"); }

void ZVWechatMgr::start(LoginBlock block, const char* callbackType) {
    loginBlock_ = std::move(block);
    // Dropped before the installed check, so a late answer to an earlier request cannot reach the
    // new callback.
    pendingState_.reset();
    if (!isWechatInstalled()) return;
    platform::UserDefaults::standard().setString(kCallbackTypeKey, callbackType);
    sendAuthRequest();
}

void ZVWechatMgr::sendAuthRequest() {
    // A state nobody else can guess ties the answer to this request.
    pendingState_ = platform::crypto::toHex(platform::crypto::secureRandomBytes(16));
    if (!kit().sendAuthRequest({kScope, *pendingState_})) MSLOG_WARNING("the WeChat request could not be sent");
}

bool ZVWechatMgr::handleOpenURL(const std::string& url) {
    // The handler holds a shared_ptr, so the manager lives as long as the handler does.
    return kit().handleOpenURL(url, [self = shared_from_this()](const platform::signin::WechatAuthResponse& r) {
        self->handleCode(r.code, r.state, r.errCode);
    });
}

void ZVWechatMgr::handleCode(const std::string& code, const std::string& state, int errCode) {
    if (!loginBlock_ || !pendingState_ || state != *pendingState_) {
        MSLOG_WARNING("a WeChat answer that belongs to no request was ignored");
        return;
    }
    // Callback and state are emptied first: a repeated answer is ignored, and the callback may
    // start a new request.
    LoginBlock block = std::move(loginBlock_);
    loginBlock_ = nullptr;
    pendingState_.reset();
    // The code decides; errCode is read only when the code is empty.
    if (!code.empty()) {
        block(MSBaseResult::instanceWith(true, nullptr, Json(code), -1));
        return;
    }
    const std::int64_t kitCode =
        errCode == platform::signin::WechatAuthResponse::UserCancel ? MSHttpCodeCancelled : MSHttpCodeServerRefused;
    auto error = MSError::errorWithDomain("", kitCode);
    error->httpError = kitCode;
    block(MSBaseResult::instanceWith(false, error, nullptr, -1));
}

bool ZVWechatMgr::isWechatInstalled() const { return kit().isWXAppInstalled(); }
