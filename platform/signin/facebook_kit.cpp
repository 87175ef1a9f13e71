/*
 * Runs a log-in as a parked request: logInWithPublishPermissions stores the behaviour, permissions
 * and handler in a static slot, and whoever closes the dialog takes them out with takePending and
 * calls the handler. The current token sits in a second static, which a graph request reads when
 * it starts, so a token set later does not change a request already sent. A graph completion gets
 * either a JSON object or an error.
 */
#include "platform/signin/facebook_kit.h"

#include "platform/net/http_client.h"
#include "platform/net/url.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/settings.h"

namespace platform::signin {

namespace {
std::shared_ptr<const FBAccessToken>& currentToken() {
    static std::shared_ptr<const FBAccessToken> token;
    return token;
}
std::optional<FBLoginManager::PendingLogin>& pendingLogin() {
    static std::optional<FBLoginManager::PendingLogin> pending;
    return pending;
}
}  // namespace

std::shared_ptr<const FBAccessToken> FBAccessToken::currentAccessToken() { return currentToken(); }
void FBAccessToken::setCurrentAccessToken(std::shared_ptr<const FBAccessToken> token) {
    currentToken() = std::move(token);
}

void FBLoginManager::logInWithPublishPermissions(const std::vector<std::string>& permissions, FBLoginHandler handler) {
    // A dialog opened over an open one closes the first as cancelled.
    if (auto earlier = takePending(); earlier && earlier->handler)
        earlier->handler(FBLoginResult{true, nullptr}, std::nullopt);
    pendingLogin() = PendingLogin{loginBehavior, permissions, std::move(handler)};
}

std::optional<FBLoginManager::PendingLogin> FBLoginManager::takePending() {
    auto out = std::move(pendingLogin());
    // Moving from an optional leaves it engaged with a moved-from value, so without this reset
    // hasPending would stay true.
    pendingLogin().reset();
    return out;
}
bool FBLoginManager::hasPending() { return pendingLogin().has_value(); }
void FBLoginManager::resetPending() { pendingLogin().reset(); }

// Parameters that are not an object, null included, become an empty one, so that start can add the
// token by key.
FBGraphRequest::FBGraphRequest(std::string graphPath, Json parameters)
    : path_(std::move(graphPath)), params_(parameters.is_object() ? std::move(parameters) : Json::object()) {}

void FBGraphRequest::start(FBGraphCompletion completion) {
    const std::string host = Settings::shared().text("facebook.graph_host");
    if (host.empty()) {
        // This completion runs before start returns, so a caller must be ready for it at once.
        if (completion) completion(nullptr, SignInError::make(net::NetErrorCode::BadURL, "no graph host configured"));
        return;
    }
    // Works on a copy, so the stored parameters never hold a token and a repeated start picks up
    // the one then current.
    Json params = params_;
    if (auto token = FBAccessToken::currentAccessToken()) params["access_token"] = token->tokenString;
    net::Request request;
    request.method = net::Method::Get;
    request.url = net::appendQuery(host + path_, net::formEncode(params));
    // The callback captures the completion and not this object, so the request may be a temporary
    // that is gone when the answer comes.
    net::HttpClient::shared().send(std::move(request), [completion](const net::Result& result) {
        if (!completion) return;
        if (!result.ok()) {
            completion(nullptr, result.error);
            return;
        }
        Json body = parseJson(result.response.body);
        // A body can carry an "error" member under a success status, so the status alone does not
        // decide.
        if (!result.response.isSuccessStatus() || !body.is_object() || body.contains("error")) {
            completion(nullptr, makeSignInError(kFacebookErrorDomain, 8, "graph request refused"));
            return;
        }
        completion(body, std::nullopt);
    });
}

}  // namespace platform::signin
