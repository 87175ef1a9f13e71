#pragma once
#include <optional>
#include <string>

#include "platform/signin/twitter_kit.h"
#include "platform/signin/wechat_kit.h"

// Test drivers that play the other side of each sign-in: the WeChat and QQ
// apps (the URLs they open back into the app) and the Facebook and Twitter
// sign-in dialogs. Each way: succeed, cancel, fail, no network.
namespace platform::signin {

class WechatDriver {
public:
    // The request WeChat was opened with, if any.
    static std::optional<WechatAuthRequest> pendingRequest();
    // Callback URLs as WeChat would send them, carrying the pending state
    // (or `state` when given).
    static std::string succeedUrl(const std::string& code, const std::optional<std::string>& state = std::nullopt);
    static std::string cancelUrl();
    static std::string failUrl();       // the user refused
    static std::string noNetworkUrl();  // WeChat could not reach its server
    // Opens the URL into the app (the application delegate's openURL).
    static bool deliver(const std::string& url);
};

class QQDriver {
public:
    // QQ on the device: it claims "mqq" and "mqqapi".
    static void installApp();
    static void uninstallApp();
    static bool hasPending();
    static std::string succeedUrl(const std::string& openId, const std::string& accessToken, long expiresIn = 7776000);
    static std::string cancelUrl();
    static std::string failUrl();
    static std::string noNetworkUrl();
    // Hands the URL to the QQ kit as the app would.
    static bool deliver(const std::string& url);
};

class FacebookDriver {
public:
    static bool hasPending();
    // Closes the dialog: signed in (the token becomes current), cancelled,
    // failed with an error, or without network.
    static bool succeed(const std::string& userId, const std::string& token);
    static bool cancel();
    static bool fail(int code = 304, const std::string& description = "The operation couldn't be completed.");
    static bool noNetwork();
};

class TwitterDriver {
public:
    static bool hasPending();
    static bool succeed(const TWTRSession& session);
    static bool cancel();
    static bool fail(int code = -1, const std::string& description = "Request failed: forbidden (403)");
    static bool noNetwork();
};

}  // namespace platform::signin
