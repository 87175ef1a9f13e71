#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "api/kit/ms_base_result.h"
#include "platform/runtime/json.h"

namespace platform::net {
class HttpTask;
class RequestManager;
struct Request;
struct Result;
}  // namespace platform::net

// The four global failure notifications (no object), each posted only when
// the kit's matching flag is on.
inline constexpr const char* MS_HTTP_NET_ERROR_NOTIFY = "ms_http_net_error_notify";          // 9899
inline constexpr const char* MS_HTTP_SERVER_ERROR_NOTIFY = "ms_http_server_error_notify";    // 9898
inline constexpr const char* MS_HTTP_TOKEN_TIMEOUT_NOTIFY = "ms_http_token_timeout_notify";  // 4004
inline constexpr const char* MS_HTTP_NET_CANCELED_NOTIFY = "ms_http_net_canceled_notify";    // 9090

// The user-info key of a local answer cache entry: when it was stored.
inline constexpr const char* MS_HTTP_LOCAL_CACHE_TIME = "ms_http_local_cache_time";

class MSAFHttpKitDelegate {
public:
    virtual ~MSAFHttpKitDelegate() = default;
    // Sent when an answer is judged 4004 (session expired).
    virtual void tokenTimeout() {}
};

// The request operation of the HTTP client (its request, response and
// answer bytes); cancel through the kit.
using MSHttpOperation = std::shared_ptr<platform::net::HttpTask>;
using MSHttpSuccessBlock = std::function<void(const MSHttpOperation& operation, const Json& answer)>;
using MSHttpFailureBlock = std::function<void(const MSHttpOperation& operation, const std::shared_ptr<MSError>& error)>;

// The HTTP kit: one kit per request, a fixed request frame with overridable
// steps (parameters, judgement, answer), kit result codes in MSError, four
// global failure notifications switched per kit, a local answer cache with
// an age limit, and a multipart upload.
//
// Make kits with std::make_shared: the request's completions hold the kit
// until they have run. Sends, cancel and the setters run on the main thread;
// completions and notifications arrive there too. An answer served from the
// local answer cache completes inside the send, before it returns.
class MSAFHttpKit : public std::enable_shared_from_this<MSAFHttpKit> {
public:
    enum HttpMethod { GET = 0, POST = 1, DELETE = 2 };
    enum ContentType { FORM = 0, JSON = 1 };

    MSAFHttpKit();
    virtual ~MSAFHttpKit();

    // ---- overridable steps ----
    // The final parameters of a request; base: a copy (an empty object for none).
    virtual Json solveRequestParameter(const Json& param, const std::string& url);
    // The same in two steps: `params` made now, on the main thread (what
    // reads the session, the user, the settings), and `finish`, which may
    // run on any thread, completing them (a signature over the fields).
    // solveRequestParameter() is both at once; base: all now, no finish.
    struct SolvedParameters {
        Json params;
        std::function<void(Json&)> finish;
    };
    virtual SolvedParameters solveRequestParameterInSteps(const Json& param, const std::string& url);
    // The kit code of a decoded answer, 0 meaning success; base: always 0.
    virtual std::int64_t judgeResponse(const Json& answer);
    // The answer handed to the completions, run after the judgement whatever
    // its code; base: unchanged.
    virtual Json solveResponse(const Json& answer);
    virtual void uiBeforeSolve() {}
    virtual void uiAfterSolve() {}

    // ---- services ----
    // The request frame. A method code other than 0, 1, 2 sends nothing,
    // fails at once (9898, no notification) and returns none.
    MSHttpOperation sendBaseWithUrl(const std::string& url, const Json& param, int httpMethod, int reqContentType,
                                    MSHttpSuccessBlock success, MSHttpFailureBlock failure);
    MSHttpOperation getForm(const std::string& url, const Json& param, MSHttpSuccessBlock success,
                            MSHttpFailureBlock failure);
    MSHttpOperation getJson(const std::string& url, const Json& param, MSHttpSuccessBlock success,
                            MSHttpFailureBlock failure);
    MSHttpOperation postForm(const std::string& url, const Json& param, MSHttpSuccessBlock success,
                             MSHttpFailureBlock failure);
    MSHttpOperation postJson(const std::string& url, const Json& param, MSHttpSuccessBlock success,
                             MSHttpFailureBlock failure);
    MSHttpOperation deleteForm(const std::string& url, const Json& param, MSHttpSuccessBlock success,
                               MSHttpFailureBlock failure);
    MSHttpOperation deleteJson(const std::string& url, const Json& param, MSHttpSuccessBlock success,
                               MSHttpFailureBlock failure);

    // Multipart POST of the final parameters as text parts and one file part
    // named `fileKey` (file name and type from the path; `fileName` is not
    // used). Never served from or stored in the local answer cache. An answer
    // the kit refuses with a status of 200 to 399 (a page that is not JSON,
    // a redirect not followed) completes as success with an empty dictionary,
    // unless it lands on the parameters' `failed_target_url`.
    MSHttpOperation sendFileWithUrl(const std::string& url, const Json& param, const std::string& filePath,
                                    const std::string& fileName, const std::string& fileKey, MSHttpSuccessBlock success,
                                    MSHttpFailureBlock failure);

    // The cached answer of a request (whatever its age), or none when the
    // local answer cache is off or holds nothing for it.
    std::optional<Json> cachedResponseFromLocal(const std::string& url, const Json& param);

    // Cancels the latest send's requests; they fail with 9090. Nothing
    // happens on a kit that never sent.
    void cancel();

    void setUseCache(bool useCache);  // YES: cache policy 0; NO: 1
    bool useCache() const { return useCache_; }
    void setUseLocalCache(bool on) { useLocalCache = on; }
    void setLocalCacheMaxTimeInterval(double seconds) { localCacheMaxTimeInterval = seconds; }
    void setShouldNotifyNetError(bool on) { shouldNotifyNetError = on; }
    void setShouldNotifyServerError(bool on) { shouldNotifyServerError = on; }
    void setShouldNotifyTokenTimeoutError(bool on) { shouldNotifyTokenTimeoutError = on; }
    void setShouldNotifyCancel(bool on) { shouldNotifyCancel = on; }

    const std::string& url() const { return url_; }
    const Json& params() const { return params_; }
    bool isCanceled() const { return isCanceled_; }

    std::weak_ptr<MSAFHttpKitDelegate> delegate;
    unsigned cachePolicy = 0;  // 0 the protocol's cache rules, 1 reload ignoring cached data
    bool shouldNotifyNetError = true;
    bool shouldNotifyServerError = true;
    bool shouldNotifyTokenTimeoutError = true;
    bool shouldNotifyCancel = true;
    bool useLocalCache = false;
    double localCacheMaxTimeInterval = 0;  // seconds; an entry is served while younger
    double timeoutInterval;                // seconds per request (setting api.request_timeout_seconds)

    // ---- class operations ----
    static std::string httpMethod(int code);       // "DELETE" 2, "POST" 1, "GET" otherwise
    static std::string httpContentType(int code);  // JSON for 1, form otherwise
    static std::string generateUUID();             // 36 upper-case characters
    static void startMonitoringNetwork();
    static void stopMonitoringNetwork();

    // The local answer cache's key for a request: a GET of the URL with the
    // final parameters in its query, without the session token and the
    // signature; other secret values appear only as digests.
    static std::string localCacheKey(const std::string& url, const Json& finalParams);
    // Whether an answer may be stored in the local answer cache: never when
    // it carries a session token, password or other secret at any depth.
    static bool mayCacheAnswer(const Json& answer);

private:
    struct Completion;
    void successHandler(const MSHttpOperation& operation, const Json& answer, int status,
                        const MSHttpSuccessBlock& success, const MSHttpFailureBlock& failure, bool isUsingCache,
                        bool mayStore);
    void failureHandler(const MSHttpOperation& operation, const platform::net::Result& result,
                        const MSHttpFailureBlock& failure);
    MSHttpOperation lookUpLocalCache(const MSHttpSuccessBlock& success, const MSHttpFailureBlock& failure);
    void storeLocalCache(const MSHttpOperation& operation);
    void postFailureNotice(std::int64_t httpError, bool cancelled);
    // A form with long texts (a record's points): finished, encoded and
    // compressed off the main thread.
    MSHttpOperation sendLongForm(const std::string& url, const Json& param, int httpMethod, int reqContentType,
                                 MSHttpSuccessBlock success, MSHttpFailureBlock failure);
    void completeSend(const MSHttpOperation& operation, const platform::net::Result& result,
                      const MSHttpSuccessBlock& success, const MSHttpFailureBlock& failure);

    std::shared_ptr<platform::net::RequestManager> optMgr_;
    bool isCanceled_ = false;
    bool useCache_ = true;
    std::string url_;
    Json params_;
};
