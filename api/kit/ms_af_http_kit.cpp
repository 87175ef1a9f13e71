/*
 * Sends API requests as forms, JSON or multipart posts and hands the outcome to a success or a
 * failure block. A send prepares the parameters, may answer from the local cache, and otherwise
 * gives a request to a manager created for that send; the completion passes acceptedAnswer and
 * ends in successHandler or failureHandler. Long forms are finished, encoded and compressed in a
 * separate build step. url_, params_, optMgr_ and isCanceled_ describe the latest send, so a new
 * send on the same kit replaces the first three. Completions hold the kit through
 * shared_from_this, so a shared_ptr must own it.
 */
#include "api/kit/ms_af_http_kit.h"

#include <zlib.h>

#include <cctype>
#include <mutex>
#include <optional>
#include <utility>

#include "api/kit/ms_url_cache.h"
#include "foundation/log/ms_log.h"
#include "platform/net/http_client.h"
#include "platform/net/reachability.h"
#include "platform/net/url.h"
#include "platform/net/url_cache.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/object_model.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/settings.h"

namespace answer = platform::answer;

namespace net = platform::net;

namespace {

constexpr const char* kTimeoutSetting = "api.request_timeout_seconds";
constexpr double kDefaultTimeout = 60;
// Limits the nesting of an accepted answer and also the recursion of shortened and hasSecretKey.
constexpr int kMaxAnswerDepth = 256;
// An API answer is a page of JSON: a larger one (it would cost seconds of the
// main thread to read and map) fails as too large. Files the answers name are
// fetched apart, with the client's own limit.
constexpr std::size_t kMaxApiAnswerBytes = 4 * 1024 * 1024;

// Longer texts and lists are logged as their size: a record's point list (a
// route the user ran, megabytes for a long ride) never reaches the log.
constexpr std::size_t kLoggedTextBytes = 1024;
// A list of exactly 100 entries is still logged in full; one of 101 becomes "<101 entries>".
constexpr std::size_t kLoggedListEntries = 100;

// Builds a copy for the log, recursively, with long texts and lists replaced by their size.
// Objects keep their keys, so the masking that runs on the copy still sees each name. A text of
// 1024 bytes stays as it is, one of 1025 becomes "<1025 bytes>".
Json shortened(const Json& value, int depth) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text.size() <= kLoggedTextBytes) return value;
        return "<" + std::to_string(text.size()) + " bytes>";
    }
    // At the depth limit the rest of the tree is returned unshortened, which ends the recursion;
    // numbers, booleans and null leave here too.
    if (depth >= kMaxAnswerDepth || !(value.is_object() || value.is_array())) return value;
    if (value.is_array() && value.size() > kLoggedListEntries) return "<" + std::to_string(value.size()) + " entries>";
    Json out = value.is_object() ? Json::object() : Json::array();
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = shortened(it.value(), depth + 1);
    } else {
        for (const auto& v : value) out.push_back(shortened(v, depth + 1));
    }
    return out;
}

// Shortening comes first, so that masking and dumping work on the small copy and not on a whole
// point list.
std::string masked(const Json& value) {
    // Texts that are not UTF-8 must not stop a request: they are logged replaced.
    return MSLog::maskSecrets(shortened(value, 0)).dump(2, ' ', false, Json::error_handler_t::replace);
}

// An answer the kit accepts: status 200-299, labelled JSON, a body that
// parses. Otherwise the description of what is wrong with it.
std::optional<Json> acceptedAnswer(const net::Response& response, std::string& why) {
    // The checks go from cheap to costly: status and label first, then the two scans of the text,
    // and the parse last, so a refused answer never gets as far as building its values. The reason
    // is written to why only when the result is empty.
    if (!response.isSuccessStatus()) {
        why = "unacceptable status " + std::to_string(response.status);
        return std::nullopt;
    }
    if (!response.hasJsonContentType()) {
        why = "unacceptable content type \"" + response.contentType() + "\"";
        return std::nullopt;
    }
    // Parsing is iterative, but copies and walks of the answer are not: a
    // hostile nesting is refused like any answer that is no JSON.
    if (!platform::jsonTextWithinDepth(response.body, kMaxAnswerDepth)) {
        why = "the answer is nested deeper than " + std::to_string(kMaxAnswerDepth) + " levels";
        return std::nullopt;
    }
    // Depth alone does not bound the work: a flat list of zeros filling 4 MiB is one level deep
    // but holds about two million values, so their number is limited as well.
    if (!platform::jsonTextWithinLimits(response.body, kMaxAnswerDepth, platform::kMaxJsonNodes)) {
        why = "the answer holds more than " + std::to_string(platform::kMaxJsonNodes) + " values";
        return std::nullopt;
    }
    Json answer = platform::parseJson(response.body, false, kMaxAnswerDepth);
    if (answer.is_discarded()) {
        why = "the answer is not JSON";
        return std::nullopt;
    }
    return answer;
}

// A URL the client may be given: absolute http or https with a host. An
// unconfigured host leaves a bare path, which must never become a request.
bool isSendableUrl(const std::string& url) {
    auto parts = net::parseUrl(url);
    return parts && (parts->scheme == "http" || parts->scheme == "https") && !parts->host.empty();
}

// The default covers GET. sendBaseWithUrl refuses codes outside its range before it maps them
// here, so an unknown code does not go out as a GET.
net::Method methodOf(int code) {
    switch (code) {
        case MSAFHttpKit::DELETE: return net::Method::Delete;
        case MSAFHttpKit::POST: return net::Method::Post;
        default: return net::Method::Get;
    }
}

// Bounded: what is nested too deep to look through counts as secret.
bool hasSecretKey(const Json& value, int depth = 0) {
    if (depth > kMaxAnswerDepth) return true;
    if (value.is_object()) {
        for (const auto& [key, v] : value.items()) {
            // The name alone decides: a secret key counts even when its value is empty or null,
            // and the first one found ends the walk.
            if (MSLog::isSecretKey(key) || hasSecretKey(v, depth + 1)) return true;
        }
    } else if (value.is_array()) {
        for (const auto& v : value) {
            if (hasSecretKey(v, depth + 1)) return true;
        }
    }
    return false;
}

// Bodies from this size on travel gzip-compressed: a record's point list
// shrinks to a small part of its form, so a long ride goes up quickly.
constexpr std::size_t kGzipFromBytes = 64 * 1024;

// Compresses the body in a single deflate call. An empty result means zlib could not do it, and
// the caller then sends the plain body.
std::optional<std::string> gzipped(const std::string& body) {
    z_stream z{};
    // 15 window bits + 16: a gzip wrapper. The fastest level: it runs on the
    // main thread, and a point list still shrinks to about a thirteenth.
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    // deflateBound has to be asked after deflateInit2, since it sizes the output for this stream's
    // settings, the gzip wrapper included. With that much room one Z_FINISH call can complete the
    // stream.
    std::string out(deflateBound(&z, static_cast<uLong>(body.size())), '\0');
    // next_in may be declared without const, but deflate only reads its input, so the cast does
    // not let the body change.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    z.avail_in = static_cast<uInt>(body.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int done = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    // The stream is released before the result is checked, so both outcomes free its memory.
    deflateEnd(&z);
    if (done != Z_STREAM_END) return std::nullopt;
    return out;
}

// Runs last, once the body is final. A body of 65,536 bytes is compressed, one of 65,535 is not;
// the header is set only after the body has been replaced, so the two always agree.
void compressLargeBody(net::Request& request) {
    if (request.multipart || request.body.size() < kGzipFromBytes) return;
    auto packed = gzipped(request.body);
    if (!packed) return;  // sent as it is
    request.body = std::move(*packed);
    request.headers.set("Content-Encoding", "gzip");
}

// A form whose texts together reach the compression's threshold (a
// record's point list): built off the main thread.
bool isLongForm(const Json& param) {
    // Estimates the size before anything is encoded, from top-level text fields only; numbers and
    // nested values are not counted. A key of 4 bytes with a text of 65,532 bytes just reaches the
    // threshold. The estimate picks the path, while compressLargeBody measures the real body
    // again.
    if (!param.is_object()) return false;
    std::size_t bytes = 0;
    for (const auto& [key, value] : param.items()) {
        if (value.is_string()) bytes += key.size() + value.get_ref<const std::string&>().size();
    }
    return bytes >= kGzipFromBytes;
}

bool isSetCookie(const std::string& name) {
    static const std::string kName = "set-cookie";
    if (name.size() != kName.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Header names are compared without regard to case. The cast matters because tolower is
        // undefined for negative char values.
        if (std::tolower(static_cast<unsigned char>(name[i])) != kName[i]) return false;
    }
    return true;
}

void post(const char* name) { platform::NotificationCenter::defaultCenter().post(name); }

// The fields a cache may keep only as digests.
std::vector<std::string> secretFieldsOf(const Json& params) {
    std::vector<std::string> out;
    if (!params.is_object()) return out;
    // Only the top-level keys are examined, unlike in hasSecretKey, which also walks nested
    // values.
    for (const auto& [key, value] : params.items()) {
        if (MSLog::isSecretKey(key)) out.push_back(key);
    }
    return out;
}

}  // namespace

// The setting is read once for each kit, at construction. Zero or a negative value falls back to
// 60 seconds, and the sends copy the member into their requests.
MSAFHttpKit::MSAFHttpKit() : timeoutInterval(platform::Settings::shared().real(kTimeoutSetting, kDefaultTimeout)) {
    if (timeoutInterval <= 0) timeoutInterval = kDefaultTimeout;
}

MSAFHttpKit::~MSAFHttpKit() = default;

// The base preparation passes an object through and turns anything else, null included, into an
// empty object.
Json MSAFHttpKit::solveRequestParameter(const Json& param, const std::string& /*url*/) {
    return param.is_object() ? param : Json::object();
}

// A null finish means that the parameters are already complete. When a finish is set, sendLongForm
// runs it in the build step, before the parameters are encoded.
MSAFHttpKit::SolvedParameters MSAFHttpKit::solveRequestParameterInSteps(const Json& param, const std::string& url) {
    return {solveRequestParameter(param, url), nullptr};
}

// 0 accepts the answer. Any other value becomes the error's httpError in successHandler and sends
// the answer to the failure block; the base kit accepts every answer.
std::int64_t MSAFHttpKit::judgeResponse(const Json& /*answer*/) { return 0; }

// The result is what the success block receives, or the error's data when the answer was judged
// bad.
Json MSAFHttpKit::solveResponse(const Json& answer) { return answer; }

// Switches the protocol cache only; the local answer cache has its own switch, useLocalCache. The
// sends read cachePolicy, where 1 makes a request ignore the cache, so the flag and the policy
// have to change together.
void MSAFHttpKit::setUseCache(bool on) {
    useCache_ = on;
    cachePolicy = on ? 0 : 1;
}

std::string MSAFHttpKit::httpMethod(int code) {
    if (code == DELETE) return "DELETE";
    if (code == POST) return "POST";
    return "GET";
}

std::string MSAFHttpKit::httpContentType(int code) {
    return code == JSON ? "application/json; charset=UTF-8" : "application/x-www-form-urlencoded; charset=UTF-8";
}

std::string MSAFHttpKit::generateUUID() { return platform::crypto::uuidString(); }

// failureHandler asks this same shared monitor whether the network is reachable when it chooses
// the error code.
void MSAFHttpKit::startMonitoringNetwork() { net::ReachabilityMonitor::shared().startMonitoring(); }

void MSAFHttpKit::stopMonitoringNetwork() { net::ReachabilityMonitor::shared().stopMonitoring(); }

// Storing and both look-ups build their key here, so a change to the key makes entries stored
// earlier unreachable. The key is taken from the final parameters without xyy and sign: two sends
// with user_id = 7 and different signatures share one entry.
std::string MSAFHttpKit::localCacheKey(const std::string& url, const Json& finalParams) {
    Json keyParams = Json::object();
    if (finalParams.is_object()) {
        for (const auto& [key, value] : finalParams.items()) {
            // The token and the signature change with the session, not with
            // the answer; neither may sit in the cache index on disk.
            if (key == "xyy" || key == "sign") continue;
            // Other secrets stay in the key as a digest: different values still lead to different
            // entries, but the value itself is not written.
            if (MSLog::isSecretKey(key)) {
                keyParams[key] = "sha256:" + platform::crypto::sha256Hex(net::formText(value));
            } else {
                keyParams[key] = value;
            }
        }
    }
    return net::UrlCache::keyFor(url, keyParams);
}

// One secret key at any depth keeps the whole answer out of the local cache; the caller still
// receives the answer.
bool MSAFHttpKit::mayCacheAnswer(const Json& answer) { return !hasSecretKey(answer); }

// This and the next five wrappers differ only in the method and the body kind they pass to
// sendBaseWithUrl.
MSHttpOperation MSAFHttpKit::getForm(const std::string& url, const Json& param, MSHttpSuccessBlock success,
                                     MSHttpFailureBlock failure) {
    return sendBaseWithUrl(url, param, GET, FORM, std::move(success), std::move(failure));
}
MSHttpOperation MSAFHttpKit::getJson(const std::string& url, const Json& param, MSHttpSuccessBlock success,
                                     MSHttpFailureBlock failure) {
    return sendBaseWithUrl(url, param, GET, JSON, std::move(success), std::move(failure));
}
MSHttpOperation MSAFHttpKit::postForm(const std::string& url, const Json& param, MSHttpSuccessBlock success,
                                      MSHttpFailureBlock failure) {
    return sendBaseWithUrl(url, param, POST, FORM, std::move(success), std::move(failure));
}
MSHttpOperation MSAFHttpKit::postJson(const std::string& url, const Json& param, MSHttpSuccessBlock success,
                                      MSHttpFailureBlock failure) {
    return sendBaseWithUrl(url, param, POST, JSON, std::move(success), std::move(failure));
}
MSHttpOperation MSAFHttpKit::deleteForm(const std::string& url, const Json& param, MSHttpSuccessBlock success,
                                        MSHttpFailureBlock failure) {
    return sendBaseWithUrl(url, param, DELETE, FORM, std::move(success), std::move(failure));
}
MSHttpOperation MSAFHttpKit::deleteJson(const std::string& url, const Json& param, MSHttpSuccessBlock success,
                                        MSHttpFailureBlock failure) {
    return sendBaseWithUrl(url, param, DELETE, JSON, std::move(success), std::move(failure));
}

// A hit in the local cache and an unknown method code run a block before this returns; a URL that
// cannot be sent is reported later through the main run loop. Callers must therefore be ready for
// their block before they call.
MSHttpOperation MSAFHttpKit::sendBaseWithUrl(const std::string& url, const Json& param, int httpMethodCode,
                                             int reqContentType, MSHttpSuccessBlock success,
                                             MSHttpFailureBlock failure) {
    MSLOG_INFO("request:\nurl: %@", MSLog::maskQuery(url));
    uiBeforeSolve();
    // Each send gets its own manager, so cancel() reaches only the tasks of the latest send.
    optMgr_ = net::RequestManager::create();
    // The local cache needs the final parameters for its key before anything is sent, so a kit
    // that uses it takes the ordinary path even with a long form. A GET stays here too, as its
    // form travels in the URL and not in a body.
    if (!useLocalCache && (httpMethodCode == POST || httpMethodCode == DELETE) && isLongForm(param)) {
        return sendLongForm(url, param, httpMethodCode, reqContentType, std::move(success), std::move(failure));
    }
    Json finalParams = solveRequestParameter(param, url);
    MSLOG_INFO("param:\n%@", masked(finalParams));
    // The local cache computes its key from these two members, so they must hold the final values
    // before the look-up below.
    url_ = url;
    params_ = finalParams;

    // The range test relies on GET being the lowest method code and DELETE the highest.
    if (httpMethodCode < GET || httpMethodCode > DELETE) {
        // A caller's mistake: say so at once rather than never completing.
        MSLOG_ERROR("unknown method code %d, nothing sent", httpMethodCode);
        auto error = MSError::errorWithError(net::NetError::make(
            net::NetErrorCode::UnsupportedURL, "unknown method code " + std::to_string(httpMethodCode), url));
        error->httpError = MSHttpCodeServerError;
        // The failure block gets a null operation here, and no failure notice is posted.
        if (failure) failure(nullptr, error);
        return nullptr;
    }

    if (useLocalCache) {
        // On a hit the caller's block has already run, success or failure as the stored answer was
        // judged. Null means a miss, and the request goes out.
        if (auto served = lookUpLocalCache(success, failure)) return served;
    }

    const net::Method method = methodOf(httpMethodCode);
    net::Request request = reqContentType == JSON ? net::Request::json(method, url, finalParams)
                                                  : net::Request::form(method, url, finalParams);
    request.cachePolicy = cachePolicy == 1 ? net::CachePolicy::ReloadIgnoringCache : net::CachePolicy::UseProtocol;
    request.timeout = timeoutInterval;
    request.maxAnswerBytes = kMaxApiAnswerBytes;
    // Taken from the final parameters, so secret fields added by the preparation are listed too.
    request.secretFields = secretFieldsOf(finalParams);
    compressLargeBody(request);

    // The completion shares ownership of the kit, which therefore lives until the outcome is
    // reported even if the caller lets go of it.
    auto self = shared_from_this();
    if (!isSendableUrl(url)) {
        auto op = net::HttpTask::unstarted(request);
        net::Result result;
        result.error = net::NetError::make(net::NetErrorCode::BadURL, "no server address", url);
        // Posted rather than called, so the caller has the operation in hand before its failure
        // block runs.
        platform::RunLoop::main().post([self, op, result, failure] { self->failureHandler(op, result, failure); });
        return op;
    }

    // The completion needs the operation that send has yet to return, so it reads it from this
    // holder, filled right after the call; the completion must not run before that. Moving the
    // operation out also ends the callback's own hold on it.
    auto holder = std::make_shared<MSHttpOperation>();
    auto op = optMgr_->send(std::move(request), [self, holder, success, failure](const net::Result& result) {
        MSHttpOperation operation = std::move(*holder);
        self->completeSend(operation, result, success, failure);
    });
    *holder = op;
    return op;
}

// Splits the work of a long form: the first preparation step runs here, while finish, encoding and
// compression run in the build function given to the manager. The outcome takes the same way
// through completeSend as that of an ordinary send.
MSHttpOperation MSAFHttpKit::sendLongForm(const std::string& url, const Json& param, int httpMethodCode,
                                          int reqContentType, MSHttpSuccessBlock success, MSHttpFailureBlock failure) {
    SolvedParameters steps = solveRequestParameterInSteps(param, url);
    url_ = url;
    // The head carries just the method and the URL; the build step creates the full request from
    // them.
    net::Request head;
    head.method = methodOf(httpMethodCode);
    head.url = url;
    auto self = shared_from_this();
    if (!isSendableUrl(url)) {
        // Nothing will be sent: nothing to sign, encode or compress.
        MSLOG_INFO("param:\n%@", masked(steps.params));
        // finish has not run on this path, so params_ receives the parameters as the first step
        // left them.
        params_ = std::move(steps.params);
        auto op = net::HttpTask::unstarted(head);
        net::Result result;
        result.error = net::NetError::make(net::NetErrorCode::BadURL, "no server address", url);
        platform::RunLoop::main().post([self, op, result, failure] { self->failureHandler(op, result, failure); });
        return op;
    }
    // The final parameters come back to the kit with the answer.
    struct Built {
        // The build step writes params and the completion takes them, possibly on another thread,
        // hence the lock. params stays empty if the build step did not run.
        std::mutex mutex;
        std::optional<Json> params;
    };
    auto built = std::make_shared<Built>();
    const bool json = reqContentType == JSON;
    // The settings are copied now, so the build step itself reads no member of the kit, and a
    // later change to the kit does not affect this request.
    const auto policy = cachePolicy == 1 ? net::CachePolicy::ReloadIgnoringCache : net::CachePolicy::UseProtocol;
    const double timeout = timeoutInterval;
    // mutable allows finish to change the captured parameters. They are moved out at the end, so
    // the function can build one request only.
    auto build = [steps = std::move(steps), json, policy, timeout, built](net::Request from) mutable {
        Json& params = steps.params;
        if (steps.finish) steps.finish(params);
        MSLOG_INFO("param:\n%@", masked(params));
        net::Request request = json ? net::Request::json(from.method, from.url, params)
                                    : net::Request::form(from.method, from.url, params);
        request.cachePolicy = policy;
        request.timeout = timeout;
        request.maxAnswerBytes = kMaxApiAnswerBytes;
        // Must follow finish, which may add secret fields of its own.
        request.secretFields = secretFieldsOf(params);
        compressLargeBody(request);
        std::lock_guard<std::mutex> lock(built->mutex);
        built->params = std::move(params);
        return request;
    };
    auto holder = std::make_shared<MSHttpOperation>();
    auto op = optMgr_->sendBuilt(std::move(head), std::move(build),
                                 [self, holder, built, success, failure](const net::Result& result) {
                                     {
                                         // The inner scope releases the lock before completeSend
                                         // runs the caller's block. params_ is replaced only here,
                                         // so during the request it does not yet hold this send's
                                         // parameters.
                                         std::lock_guard<std::mutex> lock(built->mutex);
                                         if (built->params) self->params_ = std::move(*built->params);
                                         built->params.reset();
                                     }
                                     MSHttpOperation operation = std::move(*holder);
                                     self->completeSend(operation, result, success, failure);
                                 });
    *holder = op;
    return op;
}

// Brings two kinds of failure to one handler: a transport error stays as it is, while a result
// that arrived but was refused becomes BadServerResponse with the reason. An ok result with status
// 404, for example, fails with "unacceptable status 404", and the status is kept in the error.
void MSAFHttpKit::completeSend(const MSHttpOperation& operation, const net::Result& result,
                               const MSHttpSuccessBlock& success, const MSHttpFailureBlock& failure) {
    std::string why;
    if (result.ok()) {
        if (auto answer = acceptedAnswer(result.response, why)) {
            successHandler(operation, *answer, result.response.status, success, failure, false, true);
            return;
        }
    }
    net::Result refused = result;
    if (result.ok())
        refused.error = net::NetError::make(net::NetErrorCode::BadServerResponse, why, result.response.url);
    failureHandler(operation, refused, failure);
}

// Serves a stored answer that is still fresh, running the caller's block before it returns. Each
// kind of miss gives null, including an entry that no longer passes acceptedAnswer, and leaves the
// blocks uncalled so that the request can go out.
MSHttpOperation MSAFHttpKit::lookUpLocalCache(const MSHttpSuccessBlock& success, const MSHttpFailureBlock& failure) {
    if (!net::UrlCache::shared()) {
        MSLOG_ERROR("localCacheError: %@", "no shared URL cache");
        return nullptr;
    }
    const std::string key = localCacheKey(url_, params_);
    auto entry = MSURLCache::sharedCachedResponse(key);
    if (!entry) return nullptr;
    // Without a numeric store time the age of an entry is unknown, so it counts as a miss.
    if (!entry->userInfo.is_object() || !entry->userInfo.contains(MS_HTTP_LOCAL_CACHE_TIME) ||
        !entry->userInfo[MS_HTTP_LOCAL_CACHE_TIME].is_number()) {
        return nullptr;
    }
    const double age = platform::now() - entry->userInfo[MS_HTTP_LOCAL_CACHE_TIME].get<double>();
    // A negative age (the clock was set back) is not fresh either.
    if (age < 0 || age >= localCacheMaxTimeInterval) return nullptr;
    std::string why;
    auto answer = acceptedAnswer(entry->response, why);
    if (!answer) {
        MSLOG_ERROR("localCacheError: %@", why);
        return nullptr;
    }
    // This operation is never sent; it gives the block an operation with a request URL, as after a
    // real send.
    auto op = net::HttpTask::unstarted(net::Request::form(net::Method::Get, url_, params_));
    MSLOG_INFO("url:%@ --isUsing local cache", MSLog::maskQuery(url_));
    // The stored answer is judged and solved again but not stored again: a new store time would
    // keep it fresh past its interval.
    successHandler(op, *answer, entry->response.status, success, failure, true, false);
    return op;
}

// Keeps the raw response and not the solved answer, because a later hit passes through
// acceptedAnswer, judgeResponse and solveResponse once more.
void MSAFHttpKit::storeLocalCache(const MSHttpOperation& operation) {
    auto cache = net::UrlCache::shared();
    if (!cache || !operation) return;
    const net::Response& response = operation->response();
    net::CachedResponse entry;
    entry.response.status = response.status;
    entry.response.body = response.body;
    // A GET's URL carries the token and the signature in its query.
    entry.response.url = MSLog::maskQuery(response.url);
    // The remaining headers are kept, the content type among them, which acceptedAnswer checks
    // again on a hit.
    for (const auto& [name, value] : response.headers.fields()) {
        // Cookies belong to the cookie store, not to a stored answer.
        if (isSetCookie(name)) continue;
        entry.response.headers.add(name, value);
    }
    // lookUpLocalCache works out the age from this value and not from storedAt, so an entry
    // without it would never be served.
    entry.userInfo = Json{{MS_HTTP_LOCAL_CACHE_TIME, platform::now()}};
    entry.storedAt = platform::now();
    entry.storagePolicy = net::CacheStoragePolicy::Allowed;
    cache->store(localCacheKey(url_, params_), std::move(entry));
    MSLOG_INFO("url: %@ --store cache", MSLog::maskQuery(operation->originalRequest().url));
}

// Takes every answer that is well-formed JSON, including those the server marks as errors. An
// answer judged bad goes to the failure block, followed by the session-expiry notices; a good one
// is stored if allowed and then handed to the success block.
void MSAFHttpKit::successHandler(const MSHttpOperation& operation, const Json& answer, int status,
                                 const MSHttpSuccessBlock& success, const MSHttpFailureBlock& failure,
                                 bool isUsingCache, bool mayStore) {
    const std::string requestUrl = operation ? operation->originalRequest().url : url_;
    MSLOG_INFO("URL: %@\nSuccess: %@", MSLog::maskQuery(requestUrl), masked(answer));
    uiAfterSolve();
    // An answer arrived: a cancel that came too late to stop it is void.
    isCanceled_ = false;
    const std::int64_t judged = judgeResponse(answer);
    // Solved before the verdict is looked at, since a bad answer's error carries the solved form
    // as its data.
    Json solved = solveResponse(answer);
    if (judged != 0) {
        // The code comes from the raw answer; without a usable integer there it is 0.
        auto error = MSError::errorWithDomain("", answer::integer(answer, "code", answer::Texts::Leading).value_or(0));
        error->httpError = judged;
        error->httpStatus = status;
        error->msg = "";
        if (answer.is_object() && answer.contains("msg")) {
            const Json& m = answer["msg"];
            // A msg that is not a text is passed on as its JSON form, so the number 12 becomes
            // "12". Replacing bad UTF-8 keeps dump from throwing.
            error->msg = m.is_string() ? m.get<std::string>() : m.dump(-1, ' ', false, Json::error_handler_t::replace);
        }
        error->data = solved;
        if (failure) failure(operation, error);
        // Session expiry is announced after the failure block has run. The delegate is told
        // regardless of the switch, which governs only the notification; other bad verdicts post
        // nothing here.
        if (judged == MSHttpCodeTokenTimeout) {
            if (auto d = delegate.lock()) d->tokenTimeout();
            if (shouldNotifyTokenTimeoutError) post(MS_HTTP_TOKEN_TIMEOUT_NOTIFY);
        }
        return;
    }
    // Only a fresh answer judged good gets this far. It is stored before the success block runs,
    // because that block may start another send on this kit and so replace the url_ and params_
    // that form the key.
    if (useLocalCache && mayStore && !isUsingCache && net::UrlCache::shared()) {
        if (mayCacheAnswer(answer)) {
            storeLocalCache(operation);
        } else {
            MSLOG_INFO("url: %@ --not cached: the answer carries credentials", MSLog::maskQuery(requestUrl));
        }
    }
    if (success) success(operation, solved);
}

// httpError follows from the reachability at this moment and not from the kind of error: a timeout
// while the network is up counts as a server error. The transport error's own details go into the
// MSError, and a cancel overrides the code.
void MSAFHttpKit::failureHandler(const MSHttpOperation& operation, const net::Result& result,
                                 const MSHttpFailureBlock& failure) {
    MSLOG_INFO("Error: %@", result.error.domain + " " + std::to_string(result.error.code) + " " +
                                MSLog::maskQuery(result.error.description));
    uiAfterSolve();
    auto error = MSError::errorWithError(result.error);
    error->httpError =
        net::ReachabilityMonitor::shared().isReachable() ? MSHttpCodeServerError : MSHttpCodeNetUnreachable;
    error->httpStatus = result.response.status;
    // Copied before the failure block runs, so that nothing the block does to the kit changes
    // which notice follows.
    const bool cancelled = isCanceled_;
    if (cancelled) error->httpError = MSHttpCodeCancelled;
    if (failure) failure(operation, error);
    postFailureNotice(error->httpError, cancelled);
}

// Posts at most one notice, each kind behind its own switch. A cancel takes precedence, and its
// mark is cleared even when its notice is switched off; otherwise the next failure would also be
// reported as cancelled.
void MSAFHttpKit::postFailureNotice(std::int64_t httpError, bool cancelled) {
    if (cancelled) {
        if (shouldNotifyCancel) post(MS_HTTP_NET_CANCELED_NOTIFY);
        isCanceled_ = false;
    } else if (httpError == MSHttpCodeNetUnreachable) {
        if (shouldNotifyNetError) post(MS_HTTP_NET_ERROR_NOTIFY);
    } else if (httpError == MSHttpCodeServerError) {
        if (shouldNotifyServerError) post(MS_HTTP_SERVER_ERROR_NOTIFY);
    }
}

void MSAFHttpKit::cancel() {
    if (!optMgr_) return;
    // Only a request still under way can end as cancelled; a mark without one
    // would turn the next failure of this kit into 9090.
    if (optMgr_->runningTasks().empty()) return;
    // The mark is set before the tasks are cancelled, so a completion that runs during the call
    // already finds it.
    isCanceled_ = true;
    optMgr_->cancelAll();
}

// Reads the stored answer without sending anything or calling a block. Unlike lookUpLocalCache it
// ignores the age of the entry and returns the raw answer, neither judged nor solved, so the
// caller has to accept an old one.
std::optional<Json> MSAFHttpKit::cachedResponseFromLocal(const std::string& url, const Json& param) {
    // The key is built from final parameters, so the caller's own have to go through the same
    // preparation as in a send.
    Json prepared = solveRequestParameter(param, url);
    if (!useLocalCache) return std::nullopt;
    if (!net::UrlCache::shared()) {
        MSLOG_ERROR("localCacheError: %@", "no shared URL cache");
        return std::nullopt;
    }
    auto entry = MSURLCache::sharedCachedResponse(localCacheKey(url, prepared));
    if (!entry) return std::nullopt;
    Json answer = platform::parseJson(entry->response.body);
    if (answer.is_discarded()) {
        MSLOG_ERROR("localCacheError: %@", "the cached answer is not JSON");
        return std::nullopt;
    }
    return answer;
}

// Uploads a file as a multipart post whose outcome may be a web page instead of JSON. A JSON
// answer takes the usual way through successHandler; otherwise the status and the place where the
// response landed decide. The file name argument is not used.
MSHttpOperation MSAFHttpKit::sendFileWithUrl(const std::string& url, const Json& param, const std::string& filePath,
                                             const std::string& /*fileName*/, const std::string& fileKey,
                                             MSHttpSuccessBlock success, MSHttpFailureBlock failure) {
    MSLOG_INFO("request:\nurl: %@", MSLog::maskQuery(url));
    MSLOG_INFO("param:\n%@", masked(param.is_object() ? param : Json::object()));
    uiBeforeSolve();
    optMgr_ = net::RequestManager::create();
    Json finalParams = solveRequestParameter(param, url);
    MSLOG_INFO("param:\n%@", masked(finalParams));

    std::optional<net::FilePart> file;
    MSLOG_INFO("construct before:\n%@", masked(finalParams));
    MSLOG_INFO("fileURL:%@", "file://" + filePath);
    auto info = platform::files::stat(filePath);
    if (info && !info->isDirectory) {
        file = net::FilePart::fromPath(fileKey, filePath);
        MSLOG_INFO("error:%@", nullptr);
    } else {
        // The post still goes out, without the file.
        MSLOG_INFO("error:%@", "the file cannot be read: " + filePath);
    }
    net::Request request = net::Request::multipartPost(url, finalParams, file);
    MSLOG_INFO("construct after:\n%@",
               std::to_string(request.fields.size()) + " fields, " + std::to_string(request.files.size()) + " file");
    request.cachePolicy = cachePolicy == 1 ? net::CachePolicy::ReloadIgnoringCache : net::CachePolicy::UseProtocol;
    request.timeout = timeoutInterval;
    request.maxAnswerBytes = kMaxApiAnswerBytes;

    // Where a refused page landed tells a failed upload from a done one.
    std::string failedTarget;
    // The field is read but not removed, so it also goes to the server with the form. Without it,
    // no landing place counts as a failed upload.
    if (finalParams.is_object() && finalParams.contains("failed_target_url")) {
        failedTarget = platform::stringValue(finalParams["failed_target_url"]);
    }

    auto self = shared_from_this();
    if (!isSendableUrl(url)) {
        auto op = net::HttpTask::unstarted(request);
        net::Result result;
        result.error = net::NetError::make(net::NetErrorCode::BadURL, "no server address", url);
        platform::RunLoop::main().post([self, op, result, failure] { self->failureHandler(op, result, failure); });
        return op;
    }

    auto holder = std::make_shared<MSHttpOperation>();
    auto op = optMgr_->send(std::move(request), [self, holder, success, failure, failedTarget](const net::Result& r) {
        MSHttpOperation operation = std::move(*holder);
        std::string why;
        if (r.ok()) {
            if (auto answer = acceptedAnswer(r.response, why)) {
                // Not offered to the local cache: this path leaves url_ and params_ as they were,
                // and the cache key is made from them.
                self->successHandler(operation, *answer, r.response.status, success, failure, false, false);
                return;
            }
        }
        const int status = r.response.status;
        // A refused answer is not yet a failure here, since a page or a redirect with status 200
        // to 399 can end an upload. A cancelled request is excluded even if a status had already
        // arrived.
        if (status >= 200 && status <= 399 && !r.error.isCancelled()) {
            MSLOG_INFO("Error: %@", "answer refused (" + why + "), status " + std::to_string(status));
            self->uiAfterSolve();
            // A response that still carries a Location names its target there; otherwise the URL
            // of the response itself is used.
            const std::string landed =
                r.response.headers.value("Location").empty() ? r.response.url : r.response.headers.value("Location");
            // Compares the beginning only: a target of "/fail" matches "/fail?code=3" but not
            // "/done". An empty target is excluded because every text begins with it.
            if (!failedTarget.empty() && landed.rfind(failedTarget, 0) == 0) {
                auto error = MSError::errorWithDomain("", 0);
                error->httpError = MSHttpCodeServerRefused;
                error->httpStatus = status;
                error->msg = "";
                // Reported straight to the block, without the notices that failureHandler would
                // post.
                if (failure) failure(operation, error);
                return;
            }
            // There is no JSON to pass on, so success gets an empty object, which is neither
            // judged nor solved.
            if (success) success(operation, Json::object());
            return;
        }
        // What remains are cancelled requests and statuses outside 200 to 399. An ok result, such
        // as one with status 500, has no error of its own and is given one with the reason for the
        // refusal.
        net::Result refused = r;
        if (r.ok()) refused.error = net::NetError::make(net::NetErrorCode::BadServerResponse, why, r.response.url);
        self->failureHandler(operation, refused, failure);
    });
    *holder = op;
    return op;
}
