/*
 * Chains a third-party sign-in to the connect request of the app's own server. Each login method
 * runs its kit, builds a form from the session or token it got, and passes it to the matching
 * connect method, which completes the form and posts it. Facebook has one step more, the graph
 * profile, whose id goes into the form. The success and fail callbacks are copied from lambda to
 * lambda through these asynchronous steps, and either may be empty.
 */
#include "account/ops/zv_account_nw_dao.h"

#include "account/social/fb_user_info.h"
#include "api/kit/zv_in_http_kit.h"
#include "api/url/zv_url.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/log/ms_log.h"
#include "platform/runtime/application.h"
#include "platform/runtime/notification_center.h"
#include "platform/signin/facebook_kit.h"
#include "platform/signin/twitter_kit.h"

namespace {

// Bit flags for the kit's own notices, to be combined with |: Net | Token is 5, and All is 1 + 2 +
// 4 + 8 = 15.
enum Notices : unsigned { None = 0, Net = 1, Server = 2, Token = 4, Cancel = 8, All = 15 };

// Each bit of `notices` switches one kind of notice in the kit. With None the four are off, so a
// failure is told through `fail` alone.
void post(const std::string& url, const Json& params, unsigned notices, ZVAccountNWDAO::Success success,
          ZVAccountNWDAO::Fail fail) {
    auto kit = std::make_shared<ZVInHttpKit>();
    kit->setShouldNotifyNetError(notices & Net);
    kit->setShouldNotifyServerError(notices & Server);
    kit->setShouldNotifyTokenTimeoutError(notices & Token);
    kit->setShouldNotifyCancel(notices & Cancel);
    kit->postForm(
        url, params,
        [success](const MSHttpOperation&, const Json& answer) {
            if (success) success(answer);
        },
        [fail](const MSHttpOperation&, const std::shared_ptr<MSError>& error) {
            if (fail) fail(error);
        });
}

Json connectForm(const Json& form) {
    // Anything but a JSON object is replaced by an empty one, since keys are added to it. The user
    // id is written last and so replaces a user_id already in the form; without a known user the
    // form goes out as it is.
    Json out = ZVInHttpKit::fillExtInfo(form.is_object() ? form : Json::object());
    if (ZVAppInstance::hasUserId()) out["user_id"] = ZVAppInstance::userId();
    return out;
}

}  // namespace

void ZVAccountNWDAO::loginWithTwitter(Success success, Fail fail) {
    auto& twitter = platform::signin::Twitter::sharedInstance();
    twitter.logInWithCompletion([success, fail](const std::optional<platform::signin::TWTRSession>& session,
                                                const std::optional<platform::signin::SignInError>& error) {
        if (!session) {
            // The kit may give neither session nor error; a default error then keeps the log line
            // and `fail` supplied with a value.
            platform::signin::SignInError e = error.value_or(platform::signin::SignInError{});
            MSLOG_ERROR("error: %s", e.description.c_str());
            if (fail) fail(MSError::errorWithError(e));
            return;
        }
        MSLOG_INFO("signed in as %s", session->userName.c_str());
        auto& kit = platform::signin::Twitter::sharedInstance();
        // OAuth Echo: the signed headers let another party ask Twitter who this user is without
        // holding the consumer secret.
        Json headers =
            platform::signin::TWTROAuthSigning(kit.authConfig(), *session).OAuthEchoHeadersToVerifyCredentials();
        Json form = {{"name", session->userName},
                     {"token", session->authToken},
                     {"secret", session->authTokenSecret},
                     {"twitter_id", session->userID},
                     {"auth", headers.dump()}};
        connectTwitter(form, success, fail);
    });
}

void ZVAccountNWDAO::connectTwitter(const Json& form, Success s, Fail f) {
    post(ZVURL::TWITTER_CONNECT(), connectForm(form), None, s, f);
}

void ZVAccountNWDAO::loginWithFacebook(Success success, Fail fail) {
    platform::signin::FBLoginManager manager;
    manager.loginBehavior = platform::Application::shared().canOpenURL("fb://")
                                ? platform::signin::FBLoginBehavior::Native
                                : platform::signin::FBLoginBehavior::Web;
    // The completion captures the two callbacks and not the manager, which is a local that ends
    // with this method.
    manager.logInWithPublishPermissions(
        {"publish_pages"}, [success, fail](const std::optional<platform::signin::FBLoginResult>& result,
                                           const std::optional<platform::signin::SignInError>& error) {
            if (error || !result) {
                platform::signin::SignInError e = error.value_or(platform::signin::SignInError{});
                MSLOG_INFO("Process error:%s", e.description.c_str());
                platform::NotificationCenter::defaultCenter().post(MS_HTTP_NET_ERROR_NOTIFY);
                if (fail) fail(MSError::errorWithError(e));
                return;
            }
            if (result->isCancelled) {
                MSLOG_INFO("Cancelled");
                // A cancel goes to the caller only, without the network-error notice that the
                // failure branch above posts.
                if (fail) fail(MSError::errorWithDomain("", MSHttpCodeCancelled));
                return;
            }
            MSLOG_INFO("Logged in");
            fbGetProfileSuccess(success, fail);
        });
}

void ZVAccountNWDAO::fbGetProfileSuccess(Success success, Fail fail) {
    MSLOG_INFO("to get facebook profile");
    // Needs the token the kit keeps after a sign-in, because the graph path is made from its user
    // id: "4711" gives "/4711".
    auto token = platform::signin::FBAccessToken::currentAccessToken();
    if (!token) {
        platform::NotificationCenter::defaultCenter().post(MS_HTTP_NET_ERROR_NOTIFY);
        if (fail) fail(nullptr);
        return;
    }
    platform::signin::FBGraphRequest("/" + token->userID, {{"fields", "id,name,email"}})
        .start([success, fail](const Json& result, const std::optional<platform::signin::SignInError>& error) {
            // Read again because the answer comes later and the token may have been cleared or
            // replaced since; the form takes the current one.
            auto current = platform::signin::FBAccessToken::currentAccessToken();
            if (error || !current) {
                platform::NotificationCenter::defaultCenter().post(MS_HTTP_NET_ERROR_NOTIFY);
                if (fail) fail(nullptr);
                return;
            }
            MSLOG_INFO("fetched user:%s", result.value("id", std::string()).c_str());
            FBUserInfo info = FBUserInfo::fromJson(result);
            connectFacebook({{"facebook_uid", info.userId}, {"access_token", current->tokenString}}, success, fail);
        });
}

void ZVAccountNWDAO::connectFacebook(const Json& form, Success s, Fail f) {
    post(ZVURL::FACEBOOK_CONNECT(), connectForm(form), None, s, f);
}
