/*
 * Plays other people's phones against the app's server over HTTP and signs them in to chat.
 * Requests of the app's API are signed in demoSignedPost, and demoPayload reduces each answer to a
 * JSON object or nothing. Signing in fills a DemoPhone with user id, session and chat password in
 * that order, since the request for the password already needs the first two. demoPeer keeps the
 * phones for the whole process, and demoPeerOnChat builds an IM client on top of one. demoStandIn
 * takes another way in: it sends a secret read from the server's data folder instead of a
 * signature.
 */
#include "app/demo/demo_phone.h"

#include <map>
#include <utility>
#include "app/demo/demo_frame.h"
#include "app/demo/demo_steps.h"

#include "chat/im/zv_im_start.h"
#include "platform/appserver/app_server.h"
#include "platform/appserver/app_signature.h"
#include "platform/im/im_client.h"
#include "platform/net/http_client.h"
#include "platform/net/url.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/settings.h"

namespace app {

namespace {

// An answer of the app's API: an object whose "code" 0 says it was done.
std::optional<Json> demoPayload(const platform::net::Result& result, std::string* error) {
    // An answer that is no JSON object stops here. Status 0 means no HTTP answer came at all, so
    // the message names the host instead of a status.
    const Json answer = platform::parseJson(result.response.body);
    if (!answer.is_object()) {
        if (error)
            *error = result.response.status ? "answer " + std::to_string(result.response.status) + " is no JSON"
                                            : "no answer from " + platform::Settings::shared().text("api.host");
        return std::nullopt;
    }
    // An object without "code" reads as -1 and so counts as refused.
    if (answer.value("code", -1) != 0) {
        if (error) *error = answer.value("msg", std::string("refused"));
        return std::nullopt;
    }
    return answer;
}

// A form post signed as the app signs it (the path alone: the server takes
// both of the app's forms).
std::optional<Json> demoSignedPost(const std::string& path, Json fields, std::string* error) {
    namespace appserver = platform::appserver;
    const auto& settings = platform::Settings::shared();
    // The right side of the assignment is evaluated first, so the signed text does not contain
    // "sign" itself. Any other field has to be in place before this line, or the signature would
    // not cover it.
    fields["sign"] = appserver::AppSignature::sign(
        settings.text("api.sign_secret"), appserver::AppSignature::baseString(path, platform::net::formPairs(fields)));
    auto request = platform::net::Request::form(platform::net::Method::Post, settings.text("api.host") + path, fields);
    request.timeout = 20;
    request.secretFields = {"xyy", "sign", "passwd"};
    return demoPayload(platform::net::HttpClient::sendSynchronous(std::move(request)), error);
}

}  // namespace

std::optional<Json> DemoPhone::post(const std::string& path, Json fields, std::string* error) const {
    // As the app sends every signed-in request: the user and the session.
    if (!fields.contains("user_id")) fields["user_id"] = userId;
    // Set before signing, so the signature covers it. A session passed in by the caller is
    // overwritten, while a user_id passed in is kept.
    fields["xyy"] = session;
    return demoSignedPost(path, std::move(fields), error);
}

bool DemoPhone::follow(std::int64_t user, std::string* error) const {
    return post("/sport/user_follow", {{"oper_type", "add_follow"}, {"follow_user_id", user}}, error).has_value();
}

bool DemoPhone::askFriend(std::int64_t user, std::string* error) const {
    return post("/sport/apply_add_friend", {{"friend_user_id", user}}, error).has_value();
}

bool DemoPhone::acceptFriend(std::int64_t user, std::string* error) const {
    return post("/sport/verify_add_friend", {{"friend_user_id", user}}, error).has_value();
}

std::optional<DemoPhone> demoPhoneSignsIn(DemoContext& ctx, const std::string& phone, const std::string& nick,
                                          std::string& error) {
    DemoPhone p;
    p.phone = phone;
    p.nick = nick;
    // Login and registration send this same digest, which is why an account registered in one run
    // can sign in during the next.
    const std::string digest = platform::crypto::md5Hex(platform::Settings::shared().text("demo.account_password"));
    // The reason for a failed login is dropped: whatever it was, registration is tried next, and
    // its first request reports through `error` if the server cannot be reached.
    std::optional<Json> signedIn = demoSignedPost("/sport/login", {{"phone", phone}, {"passwd", digest}}, nullptr);
    if (!signedIn) {
        // A number the server does not know yet: registered as the app
        // registers one, with the code the server texts.
        if (!demoSignedPost("/sport/send_phone_verify_code", {{"phone", phone}}, &error)) return std::nullopt;
        // Read after the send request has succeeded, because that request makes the server leave
        // the code. Without a frame there is nowhere to read it from.
        const auto code = ctx.frame ? ctx.frame->smsCode(phone) : std::nullopt;
        if (!code) {
            error = "the code texted to " + phone + " cannot be read (demo.server_data names the server's data folder)";
            return std::nullopt;
        }
        // The check has to come before registering: the register request below carries no code of
        // its own.
        if (!demoSignedPost("/sport/check_phone_verify_code", {{"phone", phone}, {"verify_code", *code}}, &error))
            return std::nullopt;
        signedIn = demoSignedPost("/sport/register", {{"phone", phone}, {"passwd", digest}, {"nick", nick}}, &error);
        if (!signedIn) return std::nullopt;
    }
    const Json& user = *signedIn;
    // Presence and type are tested before the values are taken, since get() on a wrong type would
    // throw.
    if (!user.contains("user_id") || !user["user_id"].is_number_integer() || !user.contains("xyy") ||
        !user["xyy"].is_string()) {
        error = "the sign-in answer names no user and session";
        return std::nullopt;
    }
    // post() below sends both of these, so they are set before the profile is asked for.
    p.userId = user["user_id"].get<std::int64_t>();
    p.session = user["xyy"].get<std::string>();
    // The chat password comes with the user's own profile.
    const auto profile =
        p.post("/sport/get_user_info", {{"user_ids", std::to_string(p.userId)}, {"get_hx", "1"}}, &error);
    if (!profile) return std::nullopt;
    // A missing "info" becomes an empty list, which leaves the password empty and ends in the
    // error below.
    const Json list = profile->value("info", Json::array());
    for (const Json& entry : list)
        if (entry.is_object() && entry.value("hx_pwd", Json()).is_string())
            p.imPassword = entry["hx_pwd"].get<std::string>();
    if (p.imPassword.empty()) {
        error = "the profile of " + phone + " hands out no chat password";
        return std::nullopt;
    }
    return p;
}

const DemoPhone* demoPeer(DemoContext& ctx, const std::string& nick, std::string& error) {
    static const std::pair<const char*, const char*> kPeers[] = {
        {"林小雨", "13900000101"}, {"周航", "13900000102"}, {"跑友小林", "13900000103"}};
    // Signed in once a run: a sign-in per step would leave a session each.
    static std::map<std::string, DemoPhone> signedIn;
    // A hit makes no request and leaves `error` untouched.
    if (auto it = signedIn.find(nick); it != signedIn.end()) return &it->second;
    for (const auto& [name, phone] : kPeers) {
        if (nick != name) continue;
        auto p = demoPhoneSignsIn(ctx, phone, nick, error);
        if (!p) return nullptr;
        // Map entries do not move when others are added, so the pointer handed out stays valid
        // through later sign-ins. A failed sign-in is not stored, and the next call tries again.
        return &signedIn.emplace(nick, std::move(*p)).first->second;
    }
    error = "nobody called " + nick + " is in the demo";
    return nullptr;
}

std::optional<Json> demoStandIn(DemoContext& ctx, const std::string& op, const Json& args) {
    const std::string dir = ctx.frame ? ctx.frame->serverDataDir() : "";
    // No folder, no readable secret and a refusal all come back as the same empty result, without
    // a reason.
    if (dir.empty()) return std::nullopt;
    const auto secret = platform::files::read(platform::appserver::AppServer::standinSecretPath(dir));
    if (!secret) return std::nullopt;
    auto request = platform::net::Request::json(
        platform::net::Method::Post, platform::Settings::shared().text("api.host") + "/standin/setup/" + op, args);
    request.headers.set("X-Standin-Secret", *secret);
    request.timeout = 20;
    return demoPayload(platform::net::HttpClient::sendSynchronous(std::move(request)), nullptr);
}

std::shared_ptr<platform::im::ImClient> demoPeerOnChat(DemoContext& ctx, const std::string& nick, std::string& name) {
    std::string error;
    const DemoPhone* peer = demoPeer(ctx, nick, error);
    if (!peer) {
        ctx.out << "  " << nick << "'s phone did not sign in: " << error << "\n";
        return nullptr;
    }
    // Filled before the chat login, so the caller's `name` is set even when that login fails and
    // null is returned.
    name = peer->imName();
    auto phone = std::make_shared<platform::im::ImClient>();
    auto options = ZVImOptionsFromSettings();
    // The IM name in the path gives each person a separate store.
    options.storeRoot = platform::Sandbox::shared().libraryPath() + "im-demo-" + name;
    phone->registerSDK(options);
    bool done = false, ok = false;
    phone->asyncLogin(name, peer->imPassword, [&](auto info, auto failure) {
        // The result is stored before `done`, which ends the wait below. A login counts only with
        // an info and no failure.
        ok = info && !failure;
        done = true;
    });
    // The main loop runs while waiting, for at most 20 seconds; a timeout and a refused login give
    // the same message.
    if (!platform::RunLoop::main().runUntil([&] { return done; }, 20) || !ok) {
        ctx.out << "  " << nick << "'s phone did not sign in to chat\n";
        return nullptr;
    }
    return phone;
}

}  // namespace app
