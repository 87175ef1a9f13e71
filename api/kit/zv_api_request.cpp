/*
 * Carries an endpoint row through one request: makeKit builds a fresh kit from the row and
 * options, the URL and parameters are settled, and the kit posts them with completions that run
 * the option hooks and then report. send and sendFile report by notification, call by callbacks.
 * For requests that need a request key, settleOn wraps the completions so that the key is settled
 * before anything else runs. ZVKitGroup holds weak references to kits, so that a caller can cancel
 * its requests together without keeping them alive.
 */
#include "api/kit/zv_api_request.h"

#include <algorithm>

#include "api/kit/zv_in_http_kit.h"
#include "api/kit/zv_request_keys.h"
#include "foundation/log/ms_log.h"
#include "platform/runtime/notification_center.h"

void ZVKitGroup::add(const std::shared_ptr<MSAFHttpKit>& kit) {
    // Expired entries are dropped at each add, so a long-lived group does not grow with every
    // request it has ever seen.
    kits_.erase(std::remove_if(kits_.begin(), kits_.end(), [](const auto& w) { return w.expired(); }), kits_.end());
    kits_.push_back(kit);
}

void ZVKitGroup::cancelAll() {
    auto kits = kits_;  // a cancelled request may add to the group
    kits_.clear();
    for (auto& w : kits) {
        // The locked pointer keeps the kit alive until its cancel returns, even if its failure
        // callback drops the last other owner.
        if (auto kit = w.lock()) kit->cancel();
    }
}

// Counts kits that still exist, which is not the same as requests under way: a finished kit counts
// for as long as somebody holds it.
std::size_t ZVKitGroup::liveCount() const {
    return static_cast<std::size_t>(
        std::count_if(kits_.begin(), kits_.end(), [](const auto& w) { return !w.expired(); }));
}

std::shared_ptr<MSAFHttpKit> ZVApiRequest::makeKit(const ZVEndpoint& row, const ZVRequestOptions& options) {
    std::shared_ptr<MSAFHttpKit> kit;
    if (row.kit == ZVKitKind::Outside) {
        kit = std::make_shared<ZVOutHttpKit>();
    } else {
        auto app = std::make_shared<ZVInHttpKit>();
        // The kit's constructor has already loaded the signed-in user's token, so id and token are
        // both replaced here. Replacing only one would send one user's id with another user's
        // session.
        if (options.actingAs) {
            app->clientUserId = options.actingAs->userId;
            app->xyy = options.actingAs->token;
        }
        kit = app;
    }
    kit->setUseCache(row.useCache);
    // Each bit is set on or off explicitly, which replaces the all-off state the kit's constructor
    // left. ZVNoticeNetServerToken, for example, turns on three and leaves cancel off.
    kit->setShouldNotifyNetError(row.notices & ZVNoticeNet);
    kit->setShouldNotifyServerError(row.notices & ZVNoticeServer);
    kit->setShouldNotifyTokenTimeoutError(row.notices & ZVNoticeToken);
    kit->setShouldNotifyCancel(row.notices & ZVNoticeCancel);
    // Zero also switches the local cache on, because it means storing answers without serving
    // them. Only a negative age, the default, leaves the kit's cache settings alone.
    if (row.localCacheMaxAge >= 0) {
        kit->setUseLocalCache(true);
        kit->setLocalCacheMaxTimeInterval(row.localCacheMaxAge);
    }
    kit->delegate = options.delegate;
    // A missing, zero or negative timeout leaves the kit's own interval in place.
    if (options.timeout && *options.timeout > 0) kit->timeoutInterval = *options.timeout;
    // The kit joins its group before the request is sent, so cancelAll can reach it from the
    // start.
    if (options.group) options.group->add(kit);
    return kit;
}

std::shared_ptr<MSBaseResult> ZVApiRequest::resultOf(const ZVCaller& caller, bool success,
                                                     std::shared_ptr<MSError> error, Json data) {
    // A text request id takes precedence; ofUUID leaves mid at 0, which would tell the observer
    // nothing.
    if (caller.uuid) return MSBaseResult::instanceWith(success, std::move(error), std::move(data), *caller.uuid);
    return MSBaseResult::instanceWith(success, std::move(error), std::move(data), caller.mid);
}

void ZVApiRequest::postResult(const std::string& notification, const std::shared_ptr<MSBaseResult>& result) {
    // Observers must any_cast to exactly std::shared_ptr<MSBaseResult>; a cast to another pointer
    // type fails.
    platform::NotificationCenter::defaultCenter().post(notification, std::any(result));
}

namespace {

std::string urlOf(const ZVEndpoint& row, const ZVRequestOptions& options) {
    // An explicit URL wins over the row's entry. A row without an entry gives an empty URL.
    if (!options.url.empty()) return options.url;
    return row.url ? row.url() : std::string();
}

// The two completions that announce a row's outcome.
std::pair<MSHttpSuccessBlock, MSHttpFailureBlock> announcing(const ZVEndpoint& row, const ZVCaller& caller,
                                                             const ZVRequestOptions& options) {
    // The name, caller and hooks are copied because the completions can run after the row and
    // options are gone. A null notification becomes an empty name, which skips the post but still
    // runs the hooks.
    const std::string name = row.notification ? row.notification : "";
    auto beforeSuccess = options.beforeSuccess;
    auto beforeFailure = options.beforeFailure;
    MSHttpSuccessBlock success = [name, caller, beforeSuccess](const MSHttpOperation&, const Json& answer) {
        if (beforeSuccess) beforeSuccess(answer);
        if (!name.empty()) ZVApiRequest::postResult(name, ZVApiRequest::resultOf(caller, true, nullptr, answer));
    };
    MSHttpFailureBlock failure = [name, caller, beforeFailure](const MSHttpOperation&,
                                                               const std::shared_ptr<MSError>& e) {
        if (beforeFailure) beforeFailure(e);
        if (!name.empty()) ZVApiRequest::postResult(name, ZVApiRequest::resultOf(caller, false, e, nullptr));
    };
    return {std::move(success), std::move(failure)};
}

// A request that pays or posts once goes with its request key; its outcome
// settles the key (a transport failure keeps it for the retry).
struct KeyedRequest {
    Json params;
    std::string pending;
};

KeyedRequest keyedRequest(const std::string& url, const Json& params) {
    KeyedRequest k{params, {}};
    // For a request that is not keyed, pending stays empty and the parameters go unchanged;
    // settleOn then leaves the completions as they are.
    if (ZVRequestKeys::isKeyed(url, params)) k.params = ZVRequestKeys::withKey(url, params, k.pending);
    return k;
}

void settleOn(const std::string& pending, MSHttpSuccessBlock& success, MSHttpFailureBlock& failure) {
    if (pending.empty()) return;
    // The old block is moved into the capture before the wrapper is assigned to the same variable.
    // The key is settled before the inner block runs, so a new request started from that block
    // meets a key that is already settled.
    success = [pending, inner = std::move(success)](const MSHttpOperation& op, const Json& answer) {
        ZVRequestKeys::settle(pending, true);
        if (inner) inner(op, answer);
    };
    failure = [pending, inner = std::move(failure)](const MSHttpOperation& op, const std::shared_ptr<MSError>& e) {
        // A refusal by the server passes true and ends the key; a transport failure passes false,
        // since the server may or may not have acted and the retry must carry the same key. A null
        // error counts as settled.
        ZVRequestKeys::settle(pending, !(e && e->isTransportFailure()));
        if (inner) inner(op, e);
    };
}

}  // namespace

MSHttpOperation ZVApiRequest::send(const ZVEndpoint& row, const Json& params, const ZVCaller& caller,
                                   const ZVRequestOptions& options) {
    auto kit = makeKit(row, options);
    auto [success, failure] = announcing(row, caller, options);
    const std::string url = urlOf(row, options);
    auto keyed = keyedRequest(url, params);
    // Must come before the completions are moved into postForm, or the key would never be settled.
    // The same url string is used for keying and sending, so both agree on the endpoint.
    settleOn(keyed.pending, success, failure);
    return kit->postForm(url, keyed.params, std::move(success), std::move(failure));
}

// Follows the same steps as send, including the request key; only the final kit call differs,
// taking the file path and the part name.
MSHttpOperation ZVApiRequest::sendFile(const ZVEndpoint& row, const Json& params, const std::string& filePath,
                                       const std::string& fileKey, const ZVCaller& caller,
                                       const ZVRequestOptions& options) {
    auto kit = makeKit(row, options);
    auto [success, failure] = announcing(row, caller, options);
    const std::string url = urlOf(row, options);
    auto keyed = keyedRequest(url, params);
    settleOn(keyed.pending, success, failure);
    return kit->sendFileWithUrl(url, keyed.params, filePath, "", fileKey, std::move(success), std::move(failure));
}

MSHttpOperation ZVApiRequest::call(const ZVEndpoint& row, const Json& params, Success success, Failure failure,
                                   const ZVRequestOptions& options) {
    // The completions copy the callbacks they need, not the options. For a keyed request the order
    // is settle, hook, callback; hook and callback may each be empty.
    auto kit = makeKit(row, options);
    auto beforeSuccess = options.beforeSuccess;
    auto beforeFailure = options.beforeFailure;
    const std::string url = urlOf(row, options);
    auto keyed = keyedRequest(url, params);
    MSHttpSuccessBlock onSuccess = [success, beforeSuccess](const MSHttpOperation&, const Json& answer) {
        if (beforeSuccess) beforeSuccess(answer);
        if (success) success(answer);
    };
    MSHttpFailureBlock onFailure = [failure, beforeFailure](const MSHttpOperation&,
                                                            const std::shared_ptr<MSError>& error) {
        if (beforeFailure) beforeFailure(error);
        if (failure) failure(error);
    };
    settleOn(keyed.pending, onSuccess, onFailure);
    return kit->postForm(url, keyed.params, std::move(onSuccess), std::move(onFailure));
}
