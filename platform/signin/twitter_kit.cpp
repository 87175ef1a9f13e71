/*
 * Holds the consumer keys and one waiting log-in, and signs the request that verifies a session's
 * credentials. A log-in only parks its completion; completePendingLogIn later delivers the
 * outcome, so startWithConsumerKey has to run first or the log-in fails on the spot. The signer
 * works on its own copies of the config and the session, so a later logOut or reset does not
 * change the headers it builds.
 */
#include "platform/signin/twitter_kit.h"

#include <map>

#include "platform/runtime/clock.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/settings.h"

namespace platform::signin {

Twitter& Twitter::sharedInstance() {
    static Twitter instance;
    return instance;
}

void Twitter::startWithConsumerKey(const std::string& key, const std::string& secret) {
    config_ = {key, secret};
    started_ = true;
}

void Twitter::logInWithCompletion(TWTRLogInCompletion completion) {
    if (!started_ || config_.consumerKey.empty()) {
        if (completion)
            completion(std::nullopt, makeSignInError(kTwitterErrorDomain, -1, "Twitter kit was not started"));
        return;
    }
    pending_ = std::move(completion);
}

bool Twitter::completePendingLogIn(const std::optional<TWTRSession>& session, const std::optional<SignInError>& error) {
    if (!pending_) return false;
    // Taken out and cleared before the call, so a completion that starts another log-in does not
    // have it wiped on return.
    auto completion = std::move(pending_);
    pending_ = nullptr;
    // Stored before the completion runs, which can therefore read session(); an error leaves an
    // earlier session in place.
    if (session) session_ = session;
    completion(session, error);
    return true;
}

void Twitter::reset() {
    started_ = false;
    config_ = {};
    session_.reset();
    pending_ = nullptr;
}

std::string TWTROAuthSigning::verifyCredentialsUrl() {
    return Settings::shared().text("twitter.api_host") + "/1.1/account/verify_credentials.json";
}

Json TWTROAuthSigning::OAuthEchoHeadersToVerifyCredentials() const {
    const std::string url = verifyCredentialsUrl();
    // The map's key order matters: OAuth 1.0 signs the parameters sorted by name.
    std::map<std::string, std::string> oauth = {
        {"oauth_consumer_key", config_.consumerKey},
        {"oauth_nonce", crypto::toHex(crypto::secureRandomBytes(16))},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", std::to_string(static_cast<long long>(platform::now()))},
        {"oauth_token", session_.authToken},
        {"oauth_version", "1.0"},
    };
    std::string paramText;
    for (const auto& [k, v] : oauth) {
        if (!paramText.empty()) paramText += '&';
        paramText += crypto::percentEncode(k) + "=" + crypto::percentEncode(v);
    }
    // The parameters are encoded a second time here, as OAuth asks: "=" becomes "%3D" and an
    // earlier "%" becomes "%25".
    const std::string base = "GET&" + crypto::percentEncode(url) + "&" + crypto::percentEncode(paramText);
    const std::string key =
        crypto::percentEncode(config_.consumerSecret) + "&" + crypto::percentEncode(session_.authTokenSecret);
    // Added only after the base string is built, since the signature does not cover itself.
    oauth["oauth_signature"] = crypto::base64Encode(crypto::hmacSha1(key, base));
    std::string header = "OAuth ";
    bool first = true;
    for (const auto& [k, v] : oauth) {
        if (!first) header += ", ";
        first = false;
        header += crypto::percentEncode(k) + "=\"" + crypto::percentEncode(v) + "\"";
    }
    return {{kAuthServiceProviderHeader, url}, {kVerifyCredentialsAuthorizationHeader, header}};
}

}  // namespace platform::signin
