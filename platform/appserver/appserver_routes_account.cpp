// Registration by phone, sign-in, the device user, sessions and profiles.
#include <algorithm>
#include <cmath>
#include <ostream>

#include "platform/appserver/app_core.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"

namespace platform::appserver {

namespace {

// Digits with an optional leading "+", 5 to 20 of them.
std::string accountPhone(const ApiRequest& r) {
    std::string phone = r.required("phone", 24);
    const std::string digits = phone[0] == '+' ? phone.substr(1) : phone;
    if (!isDigits(digits) || digits.size() < 5 || digits.size() > 20)
        throw Refusal{1, "phone must be a telephone number of 5 to 20 digits"};
    return phone;
}

// The password arrives as the MD5 digest of what the user typed.
std::string accountDigest(const ApiRequest& r) {
    std::string digest = r.required("passwd", 64);
    if (!isHex(digest, 32)) throw Refusal{1, "passwd must be the password's MD5 digest (32 hexadecimal digits)"};
    return lowerAscii(digest);
}

// Compared in a time that does not depend on where the texts differ.
bool accountSameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string accountPasswordHash(const std::string& salt, const std::string& digest) {
    return crypto::sha256Hex(salt + ":" + digest);
}

}  // namespace

// A sign-in answer. The session the request came with goes on when it is
// this user's and still valid: signing in again mints nothing new. A new
// session belongs to the device of the session the request came with (the
// device user's, or the account's being left), else to the device the
// request names.
Json accountSignedIn(AppServer::Core& core, const Json& user, const ApiRequest& r) {
    const std::int64_t id = user["id"].get<std::int64_t>();
    Json answer = core.userDict(user, true);
    const std::string presented = r.field("xyy").value_or("");
    if (core.sessionUser(presented, r.now) == id) {
        answer["xyy"] = presented;
        return answer;
    }
    std::string device = core.sessionDevice(presented, r.now).value_or("");
    if (auto named = r.field("device_id"); device.empty() && named && !named->empty()) device = "id:" + *named;
    answer["xyy"] = core.issueSession(id, r.now, device);
    return answer;
}

namespace {

constexpr double kAccountDay = 86400;

ApiReply accountSendCode(AppServer::Core& core, const ApiRequest& r) {
    const std::string phone = accountPhone(r);
    Json last = core.db.queryOne("SELECT sent FROM sms_codes WHERE phone = ?", {phone});
    if (!last.is_null() && r.now - last["sent"].get<double>() < core.options.smsResendSeconds)
        throw Refusal{-101, "a code was sent to this number moments ago: try again later"};
    // Codes a number got in the last day: a new code is a new set of guesses.
    core.db.exec("DELETE FROM sms_sends WHERE sent <= ?", {r.now - kAccountDay});
    Json sends = core.db.queryOne("SELECT COUNT(*) AS n FROM sms_sends WHERE phone = ?", {phone});
    if (sends["n"].get<std::int64_t>() >= core.options.smsCodesPerDay)
        throw Refusal{-101, "this number has had its codes for today: try again tomorrow", true};
    core.db.exec("INSERT INTO sms_sends(phone, sent) VALUES (?, ?)", {phone, r.now});
    const std::string bytes = crypto::secureRandomBytes(4);
    std::uint32_t n = 0;
    for (unsigned char c : bytes) n = (n << 8) | c;
    const std::string code = std::to_string(100000 + n % 900000);
    core.db.exec("INSERT OR REPLACE INTO sms_codes(phone, code, sent, verified, tries) VALUES (?, ?, ?, NULL, 0)",
                 {phone, code, r.now});
    // The stand-in of the text message: the log and a file per number.
    if (!files::writeAtomic(AppServer::smsCodePath(core.options.dataDir, phone), code + "\n"))
        throw Refusal{1, "the code could not be sent"};
    core.log("SMS to " + phone + ": verification code " + code);
    return ApiReply::ok();
}

// A code is checked once: a right one is used up (it signs a registered
// number in, or lets the number register or be bound for a while); wrong
// tries are counted and the code is void after the last one allowed.
ApiReply accountCheckCode(AppServer::Core& core, const ApiRequest& r) {
    const std::string phone = accountPhone(r);
    const std::string given = r.required("verify_code", 16);
    r.optional("bind", 4);
    Json row = core.db.queryOne("SELECT code, sent, tries FROM sms_codes WHERE phone = ?", {phone});
    if (row.is_null() || row["code"].get<std::string>().empty())
        throw Refusal{1, "no code was sent to this number: ask for one"};
    if (r.now - row["sent"].get<double>() > core.options.smsCodeSeconds)
        throw Refusal{1, "the code has expired: ask for a new one"};
    const std::int64_t tries = row["tries"].is_number() ? row["tries"].get<std::int64_t>() : 0;
    if (tries >= core.options.smsCodeTries)
        throw Refusal{-101, "too many wrong tries of this code: ask for a new one later"};
    if (!accountSameText(row["code"].get<std::string>(), given)) {
        core.db.exec("UPDATE sms_codes SET tries = tries + 1 WHERE phone = ?", {phone});
        throw Refusal{1, "the code is wrong", true};
    }
    core.db.exec("UPDATE sms_codes SET verified = ?, code = '' WHERE phone = ?", {r.now, phone});
    Json user = core.db.queryOne("SELECT * FROM users WHERE phone = ?", {phone});
    if (user.is_null()) return ApiReply::ok();
    // A signed-in user who proved the number of another account may see that
    // account's statistics for a merge (the bind routes).
    if (auto xyy = r.field("xyy")) {
        auto me = core.sessionUser(*xyy, r.now);
        if (me && *me != user["id"].get<std::int64_t>())
            core.db.exec("INSERT OR REPLACE INTO merge_links(user_id, other_id, time) VALUES (?, ?, ?)",
                         {*me, user["id"], r.now});
    }
    Json answer = accountSignedIn(core, user, r);
    return ApiReply::ok(answer);
}

// Failed passwords of a number in a row: from the last free failure on the
// number waits, twice as long after each further failure.
double accountPasswordWait(const AppServer::Core& core, std::int64_t failures) {
    if (failures < core.options.passwordFreeFailures) return 0;
    const double wait = core.options.passwordWaitSeconds *
                        std::pow(2.0, static_cast<double>(failures - core.options.passwordFreeFailures));
    return std::min(wait, core.options.passwordMaxWaitSeconds);
}

ApiReply accountPhoneRegistered(AppServer::Core& core, const ApiRequest& r) {
    const std::string phone = accountPhone(r);
    Json user = core.db.queryOne("SELECT id FROM users WHERE phone = ?", {phone});
    if (user.is_null()) throw Refusal{9, "the number is not registered"};
    return ApiReply::ok({{"user_id", user["id"]}});
}

ApiReply accountRegister(AppServer::Core& core, const ApiRequest& r) {
    const std::string phone = accountPhone(r);
    const std::string digest = accountDigest(r);
    const std::string nick = r.optional("nick", 64).value_or(phone);
    r.optional("device_id", 128);
    if (!core.db.queryOne("SELECT id FROM users WHERE phone = ?", {phone}).is_null())
        throw Refusal{2, "the number is already registered"};
    Json sms = core.db.queryOne("SELECT verified FROM sms_codes WHERE phone = ?", {phone});
    if (sms.is_null() || !sms["verified"].is_number() ||
        r.now - sms["verified"].get<double>() > core.options.smsVerifiedSeconds)
        throw Refusal{1, "check the number with the code sent to it first"};
    const std::string salt = AppServer::Core::randomToken();
    if (!core.db.exec("INSERT INTO users(phone, password_salt, password_hash, nick, created) VALUES (?, ?, ?, ?, ?)",
                      {phone, salt, accountPasswordHash(salt, digest), nick.empty() ? phone : nick, r.now}))
        throw Refusal{3, "registration failed"};
    const std::int64_t id = core.db.lastInsertId();
    core.db.exec("DELETE FROM sms_codes WHERE phone = ?", {phone});
    core.log("registered user " + std::to_string(id) + " for " + phone);
    return ApiReply::ok(accountSignedIn(core, core.userRow(id), r));
}

ApiReply accountLogin(AppServer::Core& core, const ApiRequest& r) {
    const std::string phone = accountPhone(r);
    const std::string digest = accountDigest(r);
    r.optionalNumber("longitude", -180, 180);
    r.optionalNumber("latitude", -90, 90);
    Json failed = core.db.queryOne("SELECT failures, last FROM login_failures WHERE phone = ?", {phone});
    const std::int64_t failures = failed.is_null() ? 0 : failed["failures"].get<std::int64_t>();
    if (!failed.is_null()) {
        const double until = failed["last"].get<double>() + accountPasswordWait(core, failures);
        if (r.now < until)
            throw Refusal{-101, "too many wrong passwords for this number: try again in " +
                                    std::to_string(static_cast<std::int64_t>(std::ceil(until - r.now))) + " s"};
    }
    // Numbers with and without an account are answered alike.
    Json user = core.db.queryOne("SELECT * FROM users WHERE phone = ?", {phone});
    if (user.is_null() || !user["password_salt"].is_string() ||
        !accountSameText(accountPasswordHash(user["password_salt"].get<std::string>(), digest),
                         user["password_hash"].get<std::string>())) {
        core.db.exec("INSERT OR REPLACE INTO login_failures(phone, failures, last) VALUES (?, ?, ?)",
                     {phone, failures + 1, r.now});
        throw Refusal{1, "the number or the password is wrong", true};
    }
    core.db.exec("DELETE FROM login_failures WHERE phone = ?", {phone});
    return ApiReply::ok(accountSignedIn(core, user, r));
}

// A device user belongs to one device and has one session there: a new one
// ends the sessions handed out before (each sign-out asks again), which
// nobody holds any more.
ApiReply accountDeviceUser(AppServer::Core& core, const ApiRequest& r) {
    const Json user = core.deviceUser(r.required("device_id", 128), r.now);
    const std::int64_t id = user["id"].get<std::int64_t>();
    if (core.sessionUser(r.field("xyy").value_or(""), r.now) != id) core.endSessionsOf(id);
    return ApiReply::ok(accountSignedIn(core, user, r));
}

ApiReply accountCheckToken(AppServer::Core&, const ApiRequest& r) {
    return ApiReply::ok({{"user_id", r.actingUser()}});
}

// The user leaves this device: every session of the user on it ends, also
// ones the app no longer holds.
ApiReply accountLogout(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t id = r.actingUser();
    const std::string token = *r.field("xyy");
    imEndSession(core, id, token);
    if (auto device = core.sessionDevice(token, r.now)) core.endSessionsOn(id, *device);
    core.revokeSession(token);
    return ApiReply::ok();
}

ApiReply accountUserInfo(AppServer::Core& core, const ApiRequest& r) {
    const std::string list = r.required("user_ids", 4096);
    // The IM password comes only with the signed-in user's own profile.
    const bool withIm = r.field("get_hx") == std::optional<std::string>("1");
    Json info = Json::array();
    std::size_t start = 0;
    int count = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        const std::string one = list.substr(start, comma - start);
        start = comma + 1;
        if (one.empty()) continue;
        if (!isDigits(one) || one.size() > 18) throw Refusal{1, "user_ids must be user ids joined by commas"};
        if (++count > 200) throw Refusal{1, "at most 200 user_ids at a time"};
        Json row = core.userRow(std::stoll(one));
        if (row.is_null()) continue;
        const bool self = row["id"] == *r.sessionUser;
        Json user = core.userDict(row, self);
        if (self && withIm)
            if (auto password = imPasswordForSession(core, *r.sessionUser, r.field("xyy").value_or("")))
                user["hx_pwd"] = *password;
        info.push_back(std::move(user));
    }
    return ApiReply::ok({{"info", info}});
}

ApiReply accountModifyUser(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t id = r.actingUser();
    struct Column {
        const char* field;
        const char* column;
        std::size_t max;
    };
    static const Column texts[] = {{"nick", "nick", 64},
                                   {"province", "province", 64},
                                   {"city", "city", 64},
                                   {"love_sports", "love_sports", 128},
                                   {"signature", "signature", 280}};
    if (auto sex = r.optionalInt("sex", 0, 2)) core.db.exec("UPDATE users SET sex = ? WHERE id = ?", {*sex, id});
    for (const auto& c : texts) {
        auto v = r.optional(c.field, c.max);
        if (!v) continue;
        if (std::string(c.field) == "nick" && v->empty()) throw Refusal{1, "nick cannot be empty"};
        core.db.exec(std::string("UPDATE users SET ") + c.column + " = ? WHERE id = ?", {*v, id});
    }
    return ApiReply::ok({{"info", Json::array({core.userDict(core.userRow(id), true)})}});
}

ApiReply accountChangePassword(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t id = r.actingUser();
    const std::string digest = accountDigest(r);
    const std::string salt = AppServer::Core::randomToken();
    core.db.exec("UPDATE users SET password_salt = ?, password_hash = ? WHERE id = ?",
                 {salt, accountPasswordHash(salt, digest), id});
    // A new password: whoever held a session of the old one signs in again.
    core.endSessionsOf(id);
    return ApiReply::ok();
}

ApiReply accountOnlineConfig(AppServer::Core& core, const ApiRequest&) {
    Json config = Json::object();
    if (auto text = files::read(core.options.dataDir + "/online-config.json")) {
        Json j = platform::parseJson(*text);
        if (j.is_object()) config = j;
    }
    config.erase("hmac_sha1");  // the signing key is never handed out
    imOnlineConfig(core, config);
    return ApiReply::ok({{"config", config}});
}

// Launch, usage, location and running reports: kept as events.
ApiReply accountEvent(AppServer::Core& core, const ApiRequest& r, const char* kind, bool acting) {
    std::optional<std::int64_t> user =
        acting ? std::optional<std::int64_t>(r.actingUser()) : r.optionalInt("user_id", 1, INT64_MAX);
    Json fields = Json::object();
    std::size_t bytes = 0;
    for (const auto& [k, v] : r.pairs) {
        if (k == "sign" || k == "xyy") continue;
        bytes += k.size() + v.size();
        fields[k] = v;
    }
    if (bytes > 64 * 1024) throw Refusal{1, "a report holds at most 64 KiB of fields"};
    core.db.exec("INSERT INTO events(kind, user_id, fields, time) VALUES (?, ?, ?, ?)",
                 {kind, user ? Json(*user) : Json(), fields.dump(), r.now});
    return ApiReply::ok();
}

ApiReply accountLaunchReport(AppServer::Core& core, const ApiRequest& r) {
    r.required("notify_type", 8);
    return accountEvent(core, r, "launch", false);
}
ApiReply accountUsageReport(AppServer::Core& core, const ApiRequest& r) {
    r.required("cmd", 64);
    return accountEvent(core, r, "report", false);
}
ApiReply accountLocationReport(AppServer::Core& core, const ApiRequest& r) {
    r.requiredNumber("longitude", -180, 180);
    r.requiredNumber("latitude", -90, 90);
    return accountEvent(core, r, "location", true);
}
ApiReply accountRunningReport(AppServer::Core& core, const ApiRequest& r) {
    r.requiredInt("kind_id", 0, 99);
    return accountEvent(core, r, "running", true);
}

}  // namespace

Json AppServer::Core::deviceUser(const std::string& device, double now) {
    Json user = db.queryOne("SELECT * FROM users WHERE device_user = 1 AND device_id = ?", {device});
    if (user.is_null()) {
        db.exec("INSERT INTO users(device_id, device_user, created) VALUES (?, 1, ?)", {device, now});
        user = userRow(db.lastInsertId());
        db.exec("UPDATE users SET nick = ? WHERE id = ?", {"device " + user["id"].dump(), user["id"]});
        user = userRow(user["id"].get<std::int64_t>());
    }
    return user;
}

const std::vector<ApiRoute>& accountRoutes() {
    static const std::vector<ApiRoute> routes = {
        {"/sport/send_phone_verify_code", false, &accountSendCode},
        {"/sport/check_phone_verify_code", false, &accountCheckCode},
        {"/sport/get_phone_registerd", false, &accountPhoneRegistered},
        {"/sport/register", false, &accountRegister},
        {"/sport/login", false, &accountLogin},
        {"/sport/get_user_id_by_device", false, &accountDeviceUser},
        {"/sport/check_xyy", true, &accountCheckToken},
        {"/sport/logout", true, &accountLogout},
        {"/sport/get_user_info", true, &accountUserInfo},
        {"/sport/modify_user_info", true, &accountModifyUser},
        {"/sport/change_passwd", true, &accountChangePassword},
        {"/get_setting", false, &accountOnlineConfig},
        {"/sport/report_launch", false, &accountLaunchReport},
        {"/sport/report", false, &accountUsageReport},
        {"/sport/report_location", true, &accountLocationReport},
        {"/sport/report_running", true, &accountRunningReport},
    };
    return routes;
}

}  // namespace platform::appserver
