/*
 * Marks the requests that must be served once and gives them a key that a retry can send again.
 * The path and the dumped parameters form a ledger text; withKey stores the key under it before
 * the request goes out, and the caller must hand the same text back to settle, which drops the
 * entry once an answer came. One process-wide map holds the entries and has no lock.
 */
#include "api/kit/zv_request_keys.h"

#include <map>

#include "platform/runtime/crypto.h"

namespace {

// The path of a URL, without its query.
std::string requestKeysPath(const std::string& url) {
    std::size_t start = url.find("://");
    start = start == std::string::npos ? 0 : url.find('/', start + 3);
    if (start == std::string::npos) return "/";
    const std::size_t end = url.find_first_of("?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Waiting keys by request (path and parameters without the key).
std::map<std::string, std::string>& requestKeysWaiting() {
    static std::map<std::string, std::string> waiting;
    return waiting;
}

}  // namespace

std::string ZVRequestKeys::newKey() { return platform::crypto::uuidString(); }

bool ZVRequestKeys::isKeyed(const std::string& url, const Json& params) {
    static const char* const kOnce[] = {"/sport/apply_draw_reward",     "/sport/draw_new_reward",
                                        "/sport/draw_group_run_reward", "/invite/invite_friend_to_circle",
                                        "/circle/add_dynamic_topic",    "/shuiyin/add_dynamic_shuiyin"};
    const std::string path = requestKeysPath(url);
    if (path == "/sport/draw_share_reward") {
        if (!params.is_object() || !params.contains("operation")) return false;
        const Json& op = params["operation"];
        // The operation may arrive as a number or as text, so 2 and "2" both count, while 1 leaves
        // the request without a key.
        return op == Json(2) || op == Json("2");
    }
    for (const char* once : kOnce)
        if (path == once) return true;
    return false;
}

Json ZVRequestKeys::withKey(const std::string& url, Json params, std::string& pending) {
    pending.clear();
    if (!params.is_object()) params = Json::object();
    if (params.contains(kField) && params[kField].is_string() && !params[kField].get<std::string>().empty())
        return params;
    // An empty or non-text key is dropped before the dump, so the ledger text depends on the
    // request's own fields and a retry finds the same entry.
    params.erase(kField);
    const std::string request = requestKeysPath(url) + '\n' + params.dump();
    auto& waiting = requestKeysWaiting();
    auto it = waiting.find(request);
    if (it == waiting.end()) it = waiting.emplace(request, newKey()).first;
    params[kField] = it->second;
    pending = request;
    return params;
}

void ZVRequestKeys::settle(const std::string& pending, bool answered) {
    if (pending.empty() || !answered) return;
    requestKeysWaiting().erase(pending);
}

void ZVRequestKeys::reset() { requestKeysWaiting().clear(); }
