#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/signin/qq_kit.h"

class MSBaseResult;

// QQ sign-in: runs the QQ authorisation in QQ's own app and reports its
// outcome; opens the QQ-health rank and PK pages. One instance per process,
// made by the user-state hub (ZVUserInstance::qqMgr). Main thread.
class ZVQQMgr : public platform::signin::TencentSessionDelegate, public std::enable_shared_from_this<ZVQQMgr> {
public:
    using LoginBlock = std::function<void(const std::shared_ptr<MSBaseResult>&)>;
    static constexpr const char* kCallbackTypeKey = "qq_callback_type";

    ZVQQMgr();
    ZVQQMgr(const ZVQQMgr&) = delete;
    ZVQQMgr& operator=(const ZVQQMgr&) = delete;

    // The QQ app id (setting qq.app_id).
    static std::string qqAppId();

    // Holds the callback, makes a fresh OAuth object and authorises with
    // "get_user_info", "get_simple_userinfo", "add_share" in QQ's app.
    void QQLogin(LoginBlock block);
    bool isQQInstalled() const;
    void openQQRank();
    void openQQPk();
    void bindQQ() {}

    // Outcomes go to the held callback once: success (no data); 9090 when
    // cancelled, 9999 when refused, 9899 without network.
    void tencentDidLogin() override;
    void tencentDidNotLogin(bool cancelled) override;
    void tencentDidNotNetWork() override;

    std::shared_ptr<platform::signin::TencentOAuth> tencentOAuth;
    bool hasLoginBlock() const { return static_cast<bool>(loginBlock_); }

    // The page address opened for "qq_health_rank_url" / "qq_health_pk_url".
    static std::string qqHealthPageUrl(bool pk);

private:
    void report(bool success, std::int64_t code);
    void openQQHealth(bool pk);
    LoginBlock loginBlock_;
};
