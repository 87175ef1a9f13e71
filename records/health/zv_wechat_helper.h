#pragma once
#include <memory>
#include <string>

// Takes the user to WeChat's sport ranking: opens the profile page of the
// app's WeChat official account inside WeChat and notes, per user, that it
// was opened ("is_show_wechat_rank_<user id>"). One shared object without a
// screen; callers (the Me screens, the web bridge's "wechat_rank") make
// themselves its delegate first. Main thread.
namespace platform::ui {
class ViewController;
}

class ZVWechatHelper {
public:
    static constexpr const char* kShownKeyPrefix = "is_show_wechat_rank_";
    static constexpr const char* kAccountSetting = "wechat.sport_account_id";

    static ZVWechatHelper& shareHelper();

    // The last caller, held weakly; nothing reports to it.
    void setDelegate(std::weak_ptr<platform::ui::ViewController> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<platform::ui::ViewController> delegate() const { return delegate_.lock(); }

    // Registers the app with WeChat under its app id, then wxJumpToBizProfile.
    void wechatRank();
    // Notes the opening for the signed-in user (before WeChat is asked,
    // whether or not it opens), then asks WeChat for the account's profile.
    // True when the request left the app.
    bool wxJumpToBizProfile();

    // The user-defaults key of a user's flag.
    static std::string shownKeyForUser(const std::string& userId);

private:
    std::weak_ptr<platform::ui::ViewController> delegate_;
};
