#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/runtime/json.h"
#include "platform/signin/signin_error.h"

// The Twitter kit: one shared instance started with the consumer key and
// secret, a log-in that ends in a session or an error (the TwitterDriver
// plays the dialog in tests), and the OAuth signer that gives the OAuth Echo
// headers for verifying the credentials. Main thread.
namespace platform::signin {

struct TWTRAuthConfig {
    std::string consumerKey;
    std::string consumerSecret;
};

struct TWTRSession {
    std::string userName;
    std::string authToken;
    std::string authTokenSecret;
    std::string userID;
};

using TWTRLogInCompletion = std::function<void(const std::optional<TWTRSession>&, const std::optional<SignInError>&)>;

class Twitter {
public:
    static Twitter& sharedInstance();
    void startWithConsumerKey(const std::string& key, const std::string& secret);
    bool started() const { return started_; }
    const TWTRAuthConfig& authConfig() const { return config_; }
    const std::optional<TWTRSession>& session() const { return session_; }

    // Without a start, fails at once. A successful log-in becomes the session.
    void logInWithCompletion(TWTRLogInCompletion completion);

    // The open dialog's completion (drivers): runs it and keeps the session.
    bool hasPendingLogIn() const { return static_cast<bool>(pending_); }
    bool completePendingLogIn(const std::optional<TWTRSession>& session, const std::optional<SignInError>& error);

    // Forgets the session (a sign-out); the kit stays started.
    void logOut() { session_.reset(); }
    void reset();

private:
    bool started_ = false;
    TWTRAuthConfig config_;
    std::optional<TWTRSession> session_;
    TWTRLogInCompletion pending_;
};

class TWTROAuthSigning {
public:
    static constexpr const char* kAuthServiceProviderHeader = "X-Auth-Service-Provider";
    static constexpr const char* kVerifyCredentialsAuthorizationHeader = "X-Verify-Credentials-Authorization";

    TWTROAuthSigning(TWTRAuthConfig config, TWTRSession session)
        : config_(std::move(config)), session_(std::move(session)) {}
    // {X-Auth-Service-Provider: the verify-credentials URL,
    //  X-Verify-Credentials-Authorization: "OAuth ..." signed HMAC-SHA1}.
    Json OAuthEchoHeadersToVerifyCredentials() const;
    // The verify-credentials URL on the host of the setting twitter.api_host.
    static std::string verifyCredentialsUrl();

private:
    TWTRAuthConfig config_;
    TWTRSession session_;
};

}  // namespace platform::signin
