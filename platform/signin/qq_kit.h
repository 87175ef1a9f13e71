#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The QQ kit: an OAuth object made from an app id and a delegate, its
// authorisation in QQ's own app (or the browser), the QQ-installed test and
// the delegate callbacks. The authorisation leaves the app as an URL; QQ
// answers by opening "tencent<app id>://qzapp/mqzone/0/?openid=..&
// access_token=..&expires_in=.." (or "?error=cancel|denied|network"), which
// the app hands to TencentOAuth::HandleOpenURL. Main thread.
namespace platform::signin {

class TencentSessionDelegate {
public:
    virtual ~TencentSessionDelegate() = default;
    virtual void tencentDidLogin() {}
    virtual void tencentDidNotLogin(bool /*cancelled*/) {}
    virtual void tencentDidNotNetWork() {}
};

class TencentOAuth : public std::enable_shared_from_this<TencentOAuth> {
public:
    TencentOAuth(std::string appId, std::weak_ptr<TencentSessionDelegate> delegate);

    static constexpr const char* kInstalledProbeUrl = "mqq://";
    static bool iphoneQQInstalled();

    // Becomes the object the next QQ answer goes to. False when the URL could
    // not be opened (QQ missing and not in the browser).
    bool authorize(const std::vector<std::string>& permissions, bool inSafari);
    // Routes a QQ answer to the object whose authorisation is pending, once;
    // true when the URL was a QQ answer of that object's app id. Without a
    // pending authorisation nothing is accepted.
    static bool HandleOpenURL(const std::string& url);

    const std::string& appId() const { return appId_; }
    const std::vector<std::string>& permissions() const { return permissions_; }
    bool authorizedInSafari() const { return inSafari_; }

    std::string openId;
    std::string accessToken;
    std::optional<double> expirationDate;  // seconds since 1970

    // The object waiting for QQ's answer, if any (drivers).
    static std::shared_ptr<TencentOAuth> pending();
    static void resetPending();

private:
    void handleAnswer(const std::string& query);

    std::string appId_;
    std::weak_ptr<TencentSessionDelegate> delegate_;
    std::vector<std::string> permissions_;
    bool inSafari_ = false;
};

}  // namespace platform::signin
