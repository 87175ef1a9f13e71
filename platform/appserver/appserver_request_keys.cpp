/*
 * Lets a client send a request again without its work being done twice. The first reply is stored
 * under the user, the path and the client's key, and a later request with the same three gets that
 * reply instead of reaching the handler. A fingerprint of the fields and files tells a true repeat
 * from a key reused for something else, which is refused.
 */
#include "platform/appserver/appserver_request_keys.h"

#include <algorithm>
#include <utility>

#include "platform/runtime/crypto.h"

namespace platform::appserver {

namespace {

constexpr const char* kRequestKeyField = "request_key";
constexpr std::size_t kRequestKeyMin = 8, kRequestKeyMax = 64;

bool requestKeyWellFormed(const std::string& key) {
    if (key.size() < kRequestKeyMin || key.size() > kRequestKeyMax) return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
    });
}

// The request's own fields, in one order: what a repeat must match. The
// signature and the session token may differ between the tries of one
// attempt (a new session after signing in again).
std::string requestKeyFingerprint(const ApiRequest& r) {
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& [k, v] : r.pairs)
        if (k != "sign" && k != "xyy" && k != kRequestKeyField) fields.emplace_back(k, v);
    // Stable, so fields with different names may arrive in any order, while repeated names keep
    // theirs: ids[]=1, ids[]=2 does not match ids[]=2, ids[]=1.
    std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text = r.path;
    for (const auto& [k, v] : fields) {
        text += '\n';
        // Key "a" with value "bc" becomes "1:a=2:bc". The lengths keep a value that itself holds a
        // newline or "=" from reading as further fields.
        text += std::to_string(k.size()) + ':' + k + '=' + std::to_string(v.size()) + ':' + v;
    }
    // Files stay in arrival order, unlike the fields, and count by a hash of their bytes.
    for (const auto& f : r.files) text += "\nfile " + f.name + '=' + platform::crypto::sha256Hex(f.bytes);
    return platform::crypto::sha256Hex(text);
}

}  // namespace

ApiReply answerOnce(AppServer::Core& core, const ApiRequest& r, ApiHandler handler) {
    const auto key = r.field(kRequestKeyField);
    if (!key || key->empty())
        throw Refusal{1, "the field request_key is required: a key made once for this request, sent again on a retry"};
    if (!requestKeyWellFormed(*key)) throw Refusal{1, "request_key must be 8 to 64 letters, digits, '-' or '_'"};
    // Requests without a session share user 0, so among them a key must be unique for its path.
    const std::int64_t user = r.sessionUser.value_or(0);
    // Does nothing once the table exists. The primary key allows one row for a user, path and key,
    // so the same key on another path is a separate request.
    if (!core.db.exec("CREATE TABLE IF NOT EXISTS request_keys (user_id INTEGER NOT NULL, path TEXT NOT NULL, "
                      "key TEXT NOT NULL, fingerprint TEXT NOT NULL, status INTEGER NOT NULL, content_type TEXT NOT "
                      "NULL, body TEXT NOT NULL, time REAL NOT NULL, PRIMARY KEY (user_id, path, key))"))
        throw Refusal{1, "the store is busy: " + core.db.lastError()};
    const std::string fingerprint = requestKeyFingerprint(r);
    const Json first = core.db.queryOne(
        "SELECT fingerprint, status, content_type, body FROM request_keys WHERE user_id = ? AND path = ? AND key = ?",
        {user, r.path, *key});
    if (first.is_object()) {
        if (first["fingerprint"].get<std::string>() != fingerprint) throw Refusal{1, "这个请求编号已用于另一个请求"};
        core.log("repeat of " + r.path + " by user " + std::to_string(user) + " answered with its first answer");
        ApiReply again;
        again.status = static_cast<int>(first["status"].get<std::int64_t>());
        again.contentType = first["content_type"].get<std::string>();
        again.body = first["body"].get<std::string>();
        return again;
    }
    // A Refusal thrown by the handler skips the insert below, so the key stays unused and a retry
    // runs the handler again. A reply it returns is kept whatever its status.
    ApiReply reply = handler(core, r);
    // Kept in the request's transaction: the answer stands exactly when the
    // work it reports does.
    if (!core.db.exec("INSERT INTO request_keys(user_id, path, key, fingerprint, status, content_type, body, time) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                      {user, r.path, *key, fingerprint, reply.status, reply.contentType, reply.body, r.now}))
        throw Refusal{1, "the store could not keep the request key: " + core.db.lastError()};
    return reply;
}

}  // namespace platform::appserver
