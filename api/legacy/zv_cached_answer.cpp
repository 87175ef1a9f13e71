/*
 * Passes answers between a request, the data cache and the delegate: a cacheable answer is stored
 * on success, and a stored one is looked up on failure. The request's own cache fields carry the
 * state between these steps.
 */
#include "api/legacy/zv_cached_answer.h"

#include "api/legacy/zv_form_data_request.h"
#include "api/legacy/zv_http_data_cache.h"
#include "foundation/log/ms_log.h"

std::optional<ZVCachedAnswer> ZVCachedAnswer::storedAnswer(const ZVFormDataRequest& request) {
    if (!request.cacheData) return std::nullopt;
    return ZVCachedAnswer{*request.cacheData, Source::StoredBeforeAnswer, request.cacheDate};
}

ZVCachedAnswer ZVCachedAnswer::finished(ZVFormDataRequest& request) {
    if (request.canCache) {
        ZVHttpDataCache::saveToCache(request);
        request.cacheData = request.responseData();
        // A date left from an earlier stored answer would make the fresh bytes look old.
        request.cacheDate.reset();
        request.answeredFromCache = false;
    }
    return ZVCachedAnswer{request.responseData(), Source::Server, std::nullopt};
}

std::optional<ZVCachedAnswer> ZVCachedAnswer::failed(ZVFormDataRequest& request) {
    MSLOG_INFO("request Failed");
    if (!request.canCache) return std::nullopt;
    auto bytes = ZVHttpDataCache::getFromCache(request);
    if (!bytes) return std::nullopt;
    // Set once stored bytes are found, so a failure without them leaves it untouched.
    request.answeredFromCache = true;
    return ZVCachedAnswer{*bytes, Source::StoredAfterFailure, ZVHttpDataCache::getDateFromCache(request)};
}
