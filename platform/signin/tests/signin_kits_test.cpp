/*
 * Runs the WeChat, QQ, Facebook and Twitter kits against the drivers that play the other side, and
 * sends graph requests to the test server. The tests check which URLs leave the app, which answers
 * are accepted and what the handler or delegate receives. Kit state is process-wide, so the
 * fixture clears it before each test. Order matters inside a test: the app is installed or the kit
 * started first, then the request is made, and callback URLs are built while that request is still
 * known to the kit.
 */
#include <gtest/gtest.h>

#include "platform/net/url.h"
#include "platform/runtime/application.h"
#include "platform/runtime/settings.h"
#include "platform/signin/facebook_kit.h"
#include "platform/signin/qq_kit.h"
#include "platform/signin/signin_drivers.h"
#include "platform/signin/twitter_kit.h"
#include "platform/signin/wechat_kit.h"
#include "platform/testserver/api_server_test.h"

using namespace platform::signin;

namespace {

class SignInKitsTest : public platform::testing::ApiServerTest {
protected:
    // The kits' statics outlive a test, so without these resets a pending log-in or a token from
    // one test would show up in the next.
    void SetUp() override {
        ApiServerTest::SetUp();
        WechatKit::shared().reset();
        TencentOAuth::resetPending();
        FBLoginManager::resetPending();
        FBAccessToken::setCurrentAccessToken(nullptr);
        Twitter::sharedInstance().reset();
    }
};

// Turns each callback into one word, so comparing the whole list checks which callback ran and
// that it ran once. "cancelled" and "refused" come from the same method and differ by its flag.
struct QQRecorder : TencentSessionDelegate {
    std::vector<std::string> events;
    void tencentDidLogin() override { events.push_back("login"); }
    void tencentDidNotLogin(bool cancelled) override { events.push_back(cancelled ? "cancelled" : "refused"); }
    void tencentDidNotNetWork() override { events.push_back("network"); }
};

TEST_F(SignInKitsTest, WechatRequestLeavesOnlyWhenInstalledAndAnswersCarryTheState) {
    auto& kit = WechatKit::shared();
    kit.registerApp("wxabc");
    // The app is registered but WeChat is not installed, so the request must fail and no URL may
    // leave.
    EXPECT_FALSE(kit.sendAuthRequest({"snsapi_userinfo", "s1"}));
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty());

    // "weixin" is the scheme of the request URL expected below.
    platform::Application::shared().installApp("weixin");
    ASSERT_TRUE(kit.sendAuthRequest({"snsapi_userinfo", "s1"}));
    ASSERT_EQ(platform::Application::shared().openedURLs().size(), 1u);
    EXPECT_EQ(platform::Application::shared().openedURLs()[0],
              "weixin://app/wxabc/auth/?scope=snsapi_userinfo&state=s1");

    // The URLs are built here, after the request went out, because the driver copies the state of
    // the last request; that is where the "s1" checked below comes from.
    struct Case {
        std::string url;
        int errCode;
        std::string code;
    } cases[] = {
        {WechatDriver::succeedUrl("C0DE"), WechatAuthResponse::Ok, "C0DE"},
        {WechatDriver::cancelUrl(), WechatAuthResponse::UserCancel, ""},
        {WechatDriver::failUrl(), WechatAuthResponse::AuthDeny, ""},
        {WechatDriver::noNetworkUrl(), WechatAuthResponse::SentFail, ""},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so an answer that never reaches the handler cannot pass on the
        // previous one's values.
        std::optional<WechatAuthResponse> got;
        EXPECT_TRUE(kit.handleOpenURL(c.url, [&](const WechatAuthResponse& r) { got = r; })) << c.url;
        // Must stop the test when empty, since the lines below dereference it.
        ASSERT_TRUE(got) << c.url;
        EXPECT_EQ(got->errCode, c.errCode) << c.url;
        EXPECT_EQ(got->code, c.code) << c.url;
        EXPECT_EQ(got->state, "s1") << c.url;
    }
    // Another app's URL is not WeChat's answer.
    EXPECT_FALSE(kit.handleOpenURL("wxother://oauth?code=x", [](const WechatAuthResponse&) { FAIL(); }));
}

// Meets the conditions one at a time: first neither app id nor WeChat, then the app id alone, then
// both. No URL may leave before the last step.
TEST_F(SignInKitsTest, WechatProfileJumpLeavesOnlyWhenInstalledAndItsReturnIsNoSignIn) {
    auto& kit = WechatKit::shared();
    WechatJumpToBizProfileRequest request;
    // The ampersand tests the encoding. Sent raw it would split the query, so the URL must carry
    // "gh_a%26b", while the recorded request keeps the plain name.
    request.username = "gh_a&b";
    EXPECT_FALSE(kit.sendReq(request));  // no app id
    kit.registerApp("wxabc");
    EXPECT_FALSE(kit.sendReq(request));  // no WeChat
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
    platform::Application::shared().installApp("weixin");
    ASSERT_TRUE(kit.sendReq(request));
    ASSERT_EQ(platform::Application::shared().openedURLs().size(), 1u);
    EXPECT_EQ(platform::Application::shared().openedURLs()[0],
              "weixin://app/wxabc/jumpToBizProfile/?username=gh_a%26b&profile_type=0");
    EXPECT_EQ(kit.lastBizProfileRequest()->username, "gh_a&b");
    EXPECT_EQ(kit.bizProfileCallbackUrl(), "wxabc://jumpToBizProfile?errCode=0");
    // The return uses the registered app's own scheme, so the scheme alone must not make it a
    // sign-in answer; the handler fails the test if it runs.
    EXPECT_FALSE(kit.handleOpenURL(kit.bizProfileCallbackUrl(), [](const WechatAuthResponse&) { FAIL(); }));
}

TEST_F(SignInKitsTest, QQAnswersReachTheDelegateOfTheLastAuthorisation) {
    QQDriver::installApp();
    auto delegate = std::make_shared<QQRecorder>();
    // Holds functions and not finished URLs, because the URL takes its app id from the pending
    // object and that exists only after authorize has run in the loop.
    struct Case {
        std::string (*url)();
        const char* event;
    } cases[] = {
        {[] { return QQDriver::succeedUrl("OPEN1", "TOKEN1", 3600); }, "login"},
        {&QQDriver::cancelUrl, "cancelled"},
        {&QQDriver::failUrl, "refused"},
        {&QQDriver::noNetworkUrl, "network"},
    };
    for (const auto& c : cases) {
        // The delegate is shared by the cases, so the events of the one before have to go.
        delegate->events.clear();
        // Each case needs its own authorisation, since an accepted answer uses it up. The new
        // object also starts with an empty openId, which the failing cases rely on.
        auto oauth = std::make_shared<TencentOAuth>("1104", delegate);
        ASSERT_TRUE(oauth->authorize({"get_user_info"}, false));
        // An rfind result of 0 means that the URL starts with this text; the scheme shows that
        // QQ's app was chosen over the browser.
        EXPECT_EQ(platform::Application::shared().openedURLs().back().rfind("mqqapi://auth/oauth?", 0), 0u);
        EXPECT_TRUE(QQDriver::deliver(c.url()));
        EXPECT_EQ(delegate->events, std::vector<std::string>{c.event});
        if (std::string(c.event) == "login") {
            EXPECT_EQ(oauth->openId, "OPEN1");
            EXPECT_EQ(oauth->accessToken, "TOKEN1");
            ASSERT_TRUE(oauth->expirationDate);
            // Compares doubles to within a few rounding steps, so the clock must read the same
            // here as when the answer was handled.
            EXPECT_DOUBLE_EQ(*oauth->expirationDate, platform::now() + 3600);
        } else {
            EXPECT_TRUE(oauth->openId.empty());
        }
    }
    // The last answer emptied the slot, so this is refused for want of a pending authorisation,
    // before the app id is compared.
    EXPECT_FALSE(TencentOAuth::HandleOpenURL("tencent999://qzapp/?openid=x&access_token=y"));
}

TEST_F(SignInKitsTest, QQAcceptsOneAnswerPerAuthorisationAndNoneUnasked) {
    QQDriver::installApp();
    auto delegate = std::make_shared<QQRecorder>();
    // Nothing asked: an answer changes nothing.
    EXPECT_FALSE(TencentOAuth::HandleOpenURL("tencent1104://qzapp/mqzone/0/?openid=X&access_token=Y&expires_in=60"));

    auto oauth = std::make_shared<TencentOAuth>("1104", delegate);
    ASSERT_TRUE(oauth->authorize({"get_user_info"}, false));
    // Both URLs are built while the object is pending and so carry its app id. The second is then
    // a well-formed answer, refused because the first used up the authorisation.
    const std::string answer = QQDriver::succeedUrl("OPEN1", "TOKEN1", 3600);
    const std::string second = QQDriver::succeedUrl("OPEN2", "TOKEN2", 3600);
    EXPECT_TRUE(QQDriver::deliver(answer));
    EXPECT_FALSE(QQDriver::hasPending());
    EXPECT_FALSE(QQDriver::deliver(second)) << "a second callback is not an answer";
    EXPECT_FALSE(QQDriver::deliver(answer)) << "nor is a replay";
    // The values of the first answer must survive both refused deliveries, and the delegate must
    // have heard of one log-in.
    EXPECT_EQ(oauth->openId, "OPEN1");
    EXPECT_EQ(oauth->accessToken, "TOKEN1");
    EXPECT_EQ(delegate->events, std::vector<std::string>{"login"});
}

TEST_F(SignInKitsTest, FacebookGraphRequestGoesToTheConfiguredHostWithTheCurrentToken) {
    // start reads the host from this setting, so it has to be in place before the request is
    // started.
    platform::Settings::shared().set("facebook.graph_host", baseUrl());
    server().answer("/4711", platform::testing::Answer::json({{"id", "4711"}, {"name", "Ann"}}));
    FBLoginManager manager;
    std::optional<FBLoginResult> result;
    manager.logInWithPublishPermissions({"publish_pages"}, [&](const std::optional<FBLoginResult>& r,
                                                               const std::optional<SignInError>&) { result = r; });
    // The driver calls the handler before it returns, so the result can be checked at once without
    // waiting.
    ASSERT_TRUE(FacebookDriver::succeed("4711", "FBTOKEN"));
    ASSERT_TRUE(result && !result->isCancelled);

    Json got;
    bool done = false;
    FBGraphRequest("/4711", {{"fields", "id,name,email"}})
        .start([&](const Json& r, const std::optional<SignInError>& e) {
            EXPECT_FALSE(e);
            got = r;
            done = true;
        });
    // The answer comes in later, so the test waits for the flag that the completion sets.
    ASSERT_TRUE(runUntilTrue([&] { return done; }));
    EXPECT_EQ(got["name"], "Ann");
    auto req = server().lastRequestTo("/4711");
    ASSERT_TRUE(req);
    // No token was passed to the request: it was made current by the log-in above, and start added
    // it.
    EXPECT_EQ(req->queryParam("access_token"), "FBTOKEN");
    EXPECT_EQ(req->queryParam("fields"), "id,name,email");

    setNetworkDown();
    std::optional<SignInError> error;
    // Without this the flag is still true from the first request, and the wait below would end
    // before the second one has finished.
    done = false;
    FBGraphRequest("/4711", {}).start([&](const Json&, const std::optional<SignInError>& e) {
        error = e;
        done = true;
    });
    ASSERT_TRUE(runUntilTrue([&] { return done; }));
    EXPECT_TRUE(error);
}

TEST_F(SignInKitsTest, TwitterEchoHeadersAreSignedForTheVerifyCredentialsUrl) {
    auto& twitter = Twitter::sharedInstance();
    std::optional<SignInError> error;
    twitter.logInWithCompletion(
        [&](const std::optional<TWTRSession>&, const std::optional<SignInError>& e) { error = e; });
    // Checked without a wait: with no consumer key the kit must call back before
    // logInWithCompletion returns.
    EXPECT_TRUE(error) << "an unstarted kit fails at once";

    twitter.startWithConsumerKey("CK", "CS");
    std::optional<TWTRSession> session;
    twitter.logInWithCompletion(
        [&](const std::optional<TWTRSession>& s, const std::optional<SignInError>&) { session = s; });
    // The checks below tell the values apart: "T0K" must appear in the header as the token, and
    // "S3C", the secret, must not appear.
    ASSERT_TRUE(TwitterDriver::succeed({"ann", "T0K", "S3C", "99"}));
    ASSERT_TRUE(session);
    // Guards the dereference below, where the signing takes the kit's stored session and not the
    // one passed to the handler.
    ASSERT_TRUE(twitter.session());

    Json headers = TWTROAuthSigning(twitter.authConfig(), *twitter.session()).OAuthEchoHeadersToVerifyCredentials();
    EXPECT_EQ(headers[TWTROAuthSigning::kAuthServiceProviderHeader], TWTROAuthSigning::verifyCredentialsUrl());
    const std::string auth = headers[TWTROAuthSigning::kVerifyCredentialsAuthorizationHeader];
    EXPECT_EQ(auth.rfind("OAuth ", 0), 0u);
    // The signature is matched up to its opening quote and no further, because OAuth 1.0 signs a
    // nonce and a timestamp and its value is not a fixed text.
    for (const char* part : {"oauth_consumer_key=\"CK\"", "oauth_token=\"T0K\"", "oauth_signature_method=\"HMAC-SHA1\"",
                             "oauth_signature=\""})
        EXPECT_NE(auth.find(part), std::string::npos) << part;
    EXPECT_EQ(auth.find("S3C"), std::string::npos) << "the token secret only signs";
}

}  // namespace
