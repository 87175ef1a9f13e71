#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

class MSBaseResult;

// WeChat sign-in and binding: asks the WeChat app for an authorisation code
// and hands it to the operation that asked. One instance per process, made
// by the user-state hub (ZVUserInstance::wechatMgr). Main thread.
//
// Each request carries a fresh random state; an answer is taken only when it
// carries that state, and the held callback is used at most once.
class ZVWechatMgr : public std::enable_shared_from_this<ZVWechatMgr> {
public:
    using LoginBlock = std::function<void(const std::shared_ptr<MSBaseResult>&)>;
    static constexpr const char* kCallbackTypeKey = "wx_callback_type";
    static constexpr const char* kScope = "snsapi_userinfo";

    ZVWechatMgr();
    ZVWechatMgr(const ZVWechatMgr&) = delete;
    ZVWechatMgr& operator=(const ZVWechatMgr&) = delete;

    // Hold the callback; when WeChat is installed, mark the flow
    // ("wx_login" / "wx_bind") and send the request. Without WeChat nothing
    // else happens.
    void wechatLogin(LoginBlock block);
    void wechatBind(LoginBlock block);
    void sendAuthRequest();
    // WeChat's URL back into the app: true when it was an authorisation
    // answer of this app (then passed to handleCode).
    bool handleOpenURL(const std::string& url);
    // An answer with the state of the request: with a code the callback gets
    // (success, data = code, -1); without one (cancelled, refused, no
    // network) a failure with 9090 for a cancel, 9999 otherwise. An answer
    // with another state, or when no request is waiting, is ignored.
    void handleCode(const std::string& code, const std::string& state, int errCode = 0);
    bool isWechatInstalled() const;
    void bindWechat() {}

    bool hasLoginBlock() const { return static_cast<bool>(loginBlock_); }
    const std::optional<std::string>& pendingState() const { return pendingState_; }

private:
    void start(LoginBlock block, const char* callbackType);
    LoginBlock loginBlock_;
    std::optional<std::string> pendingState_;
};
