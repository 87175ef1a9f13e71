#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/kit/ms_af_http_kit.h"

// The one path of an endpoint operation: a row describing the endpoint, the
// caller's parameters and request number in, a kit configured from the row,
// a form POST, and the outcome posted as the row's "NTF_HTTP_..."
// notification with a std::shared_ptr<MSBaseResult> (both outcomes under one
// name). Endpoint managers are tables of ZVEndpoint rows over send();
// callback-style data-access objects use call().

// Which global failure notifications a request may post.
enum ZVNotice : unsigned {
    ZVNoticeNone = 0,
    ZVNoticeNet = 1u << 0,     // 9899 "ms_http_net_error_notify"
    ZVNoticeServer = 1u << 1,  // 9898 "ms_http_server_error_notify"
    ZVNoticeToken = 1u << 2,   // 4004 "ms_http_token_timeout_notify"
    ZVNoticeCancel = 1u << 3,  // 9090 "ms_http_net_canceled_notify"
    ZVNoticeNetServerToken = ZVNoticeNet | ZVNoticeServer | ZVNoticeToken,
    ZVNoticeAll = ZVNoticeNetServerToken | ZVNoticeCancel,
};

enum class ZVKitKind {
    App,      // ZVInHttpKit: common parameters, signature, token, code judgement
    Outside,  // ZVOutHttpKit: parameters as given, every answer a success
};

// One endpoint operation, as one row of a manager's table.
struct ZVEndpoint {
    const char* operation = "";          // the manager's operation, for logs ("getUserInfoOfMid")
    std::string (*url)() = nullptr;      // its ZVURL entry
    const char* notification = nullptr;  // "NTF_HTTP_GET_USER_INFO"; none for call()
    bool useCache = false;               // the protocol cache (setUseCache)
    unsigned notices = ZVNoticeNone;     // ZVNotice bits
    double localCacheMaxAge = -1;        // < 0 off; 0 store answers only; > 0 serve answers younger than this
    ZVKitKind kit = ZVKitKind::App;
};

// Who asked: the caller's request number, or its text request id for the
// operations that take a uuid.
struct ZVCaller {
    std::int64_t mid = 0;
    std::optional<std::string> uuid;
    static ZVCaller ofMid(std::int64_t mid) { return ZVCaller{mid, std::nullopt}; }
    static ZVCaller ofUUID(std::string uuid) { return ZVCaller{0, std::move(uuid)}; }
};

// Kits cancelled together (a screen's or a manager's requests). Main thread.
class ZVKitGroup {
public:
    void add(const std::shared_ptr<MSAFHttpKit>& kit);
    // Each live kit's request fails with 9090.
    void cancelAll();
    std::size_t liveCount() const;

private:
    std::vector<std::weak_ptr<MSAFHttpKit>> kits_;
};

struct ZVRequestOptions {
    std::string url;  // used instead of row.url() when set (an entry with an argument)
    // Runs with the answer before the success result is posted (store the
    // user id, clear the sign-in, ...).
    std::function<void(const Json& answer)> beforeSuccess;
    // Runs with the error before the failure result is posted.
    std::function<void(const std::shared_ptr<MSError>& error)> beforeFailure;
    std::shared_ptr<ZVKitGroup> group;
    std::weak_ptr<MSAFHttpKitDelegate> delegate;
    std::optional<double> timeout;  // seconds; the kit's setting otherwise
    // The request goes as this user with this session token instead of the
    // shared user model's (a password reset with the session its checked
    // code gave that account). App API requests only.
    struct Identity {
        std::int64_t userId = 0;
        std::string token;
    };
    std::optional<Identity> actingAs;
};

class ZVApiRequest {
public:
    using Success = std::function<void(const Json& answer)>;
    using Failure = std::function<void(const std::shared_ptr<MSError>& error)>;

    // A new kit set up from the row: its kind, protocol cache, notices and
    // local answer cache.
    static std::shared_ptr<MSAFHttpKit> makeKit(const ZVEndpoint& row, const ZVRequestOptions& options = {});

    // Posts the form and announces the outcome as row.notification. An answer
    // from the local answer cache is announced before this returns.
    static MSHttpOperation send(const ZVEndpoint& row, const Json& params, const ZVCaller& caller,
                                const ZVRequestOptions& options = {});
    // The same as a multipart upload of one file under the part name.
    static MSHttpOperation sendFile(const ZVEndpoint& row, const Json& params, const std::string& filePath,
                                    const std::string& fileKey, const ZVCaller& caller,
                                    const ZVRequestOptions& options = {});
    // Posts the form and hands the answer or the error to the callbacks (on
    // the main thread); posts no result notification.
    static MSHttpOperation call(const ZVEndpoint& row, const Json& params, Success success, Failure failure,
                                const ZVRequestOptions& options = {});

    static std::shared_ptr<MSBaseResult> resultOf(const ZVCaller& caller, bool success, std::shared_ptr<MSError> error,
                                                  Json data);
    static void postResult(const std::string& notification, const std::shared_ptr<MSBaseResult>& result);
};
