/*
 * Completes and starts form requests for the API: it looks up a stored answer, adds the common
 * values, signs them and sends. A caller opens the mirror with pretreatmentWithRequest, adds its
 * fields, then calls aftertreatmentWithRequest, which reads the mirror for the entry name and
 * again for the signature before closing it. Stored answers come through ZVHttpDataCache, and
 * signing ends in ZVSign. The rest are small helpers for keys, encoding and device data, and one
 * answer parser.
 */
#include "api/legacy/zv_network_service.h"

#include "api/kit/zv_in_http_kit.h"
#include "api/kit/zv_sign.h"
#include "api/legacy/zv_http_data_cache.h"
#include "api/legacy/zv_request_owner.h"
#include "api/url/zv_url.h"
#include "foundation/log/ms_log.h"
#include "foundation/util/ms_app_kit.h"
#include "platform/net/url.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/settings.h"

namespace {

constexpr const char* kSourceSetting = "api.source";
constexpr const char* kDefaultSource = "dar_edov";

std::string upToZero(const std::string& text) { return text.substr(0, text.find('\0')); }

}  // namespace

std::string ZVNetworkService::apiBase() { return ZVURL::HOST() + "/"; }

void ZVNetworkService::pretreatmentWithRequest(ZVFormDataRequest& request) {
    if (!request.keyValueDictionary) request.keyValueDictionary.emplace();
    // Empties a mirror left from earlier use, since any pair in it would enter both the entry name
    // and the signature.
    request.keyValueDictionary->clear();
}

void ZVNetworkService::canCacheStatusWithRequest(ZVFormDataRequest& request, const Delegate& delegate) {
    if (auto* screen = dynamic_cast<ZVRequestOwner*>(delegate.get()))
        request.canCache = screen->requestOwnerIsCanCache();
}

void ZVNetworkService::aftertreatmentWithRequest(const Request& request, std::int64_t cacheTimeLength,
                                                 const Delegate& delegate) {
    if (!request) return;
    ZVFormDataRequest& r = *request;
    bool fresh = false;
    if (r.canCache) {
        std::string fields;
        if (r.keyValueDictionary) {
            // ver and source are not in the mirror yet, so a new build number still finds old
            // entries. The map's order makes the text the same however the fields were added:
            // begin_cnt 0 and user_id 7 give "begin_cnt0user_id7".
            for (const auto& [key, value] : *r.keyValueDictionary) fields += key + value;
        }
        r.requestValueString = fields;
        // The entry is fixed now, for the user the request is made for.
        r.cacheKey.clear();
        // The clear must come first: entryName returns a non-empty cacheKey unchanged, so a reused
        // request would keep its old name.
        r.cacheKey = ZVHttpDataCache::entryName(r);
        auto date = ZVHttpDataCache::getDateFromCache(r);
        r.cacheData = ZVHttpDataCache::getFromCache(r);
        r.cacheDate = r.cacheData ? date : std::nullopt;
        if (r.cacheData) r.isGetCache = true;
        if (date) {
            r.cacheTimeLength = cacheTimeLength;
            // An entry dated in the future (clock set back) is not fresh:
            // it would otherwise keep the request from ever being sent.
            const double age = platform::now() - *date;
            // With a length of 10800, an entry 10800 seconds old is fresh and one of 10801 is not;
            // with 0, only an age of exactly 0 passes.
            fresh = r.cacheData && age >= 0 && age <= static_cast<double>(cacheTimeLength);
        }
    }
    const std::string version = platform::Bundle::main().buildNumber();
    if (!version.empty()) r.addPostValue(version, "ver");
    r.addPostValue(platform::Settings::shared().text(kSourceSetting, kDefaultSource), "source");
    // Signed before the reset, because signatureBaseString leaves out the pairs once the mirror is
    // gone.
    const std::string sign = getSignStringWith(r);
    r.keyValueDictionary.reset();
    r.addPostValue(sign, "sign");
    if (auto uid = ZVInHttpKit::signedInUserId()) {
        auto token = ZVInHttpKit::sessionTokenOfUser(*uid);
        if (token && !token->empty()) r.addPostValue(*token, "xyy");
    }
    r.delegate = delegate;
    if (auto* screen = dynamic_cast<ZVRequestOwner*>(delegate.get())) screen->requestOwnerAddRequest(request);
    r.answeredFromCache = fresh;
    if (!fresh) r.startAsynchronous();
    MSLOG_INFO("%@", MSLog::maskQuery(r.url()));
}

std::string ZVNetworkService::signatureBaseString(const ZVFormDataRequest& request) {
    const std::string& url = request.url();
    const std::string base = apiBase();
    std::string message = "POST&/";
    // With the base "H/", the URL "H/sport/login" gives "POST&/sport/login"; the slash comes from
    // the literal above.
    message += url.find(base) != std::string::npos ? url.substr(base.size()) : url;
    if (request.keyValueDictionary) {
        // std::map orders keys by byte: "_" after capitals, before small letters.
        for (const auto& [key, value] : *request.keyValueDictionary) {
            message += "&" + ZVSign::signedText(key) + "=" + ZVSign::signedText(value);
        }
    }
    return ZVSign::encodeAndJoin(message);
}

std::string ZVNetworkService::signingKey() { return ZVInHttpKit::signingSecret(); }

std::string ZVNetworkService::getSignStringWith(const ZVFormDataRequest& request) {
    return hmac_sha1(signingKey(), signatureBaseString(request));
}

std::string ZVNetworkService::encodeToPercentEscapeString(const std::string& text) {
    return ZVSign::encodeToPercentEscapeString(text);
}

std::string ZVNetworkService::hmac_sha1(const std::string& key, const std::string& text) {
    return ZVSign::hmac_sha1(upToZero(key), upToZero(text));
}

std::string ZVNetworkService::getDeviceModel() { return MSAppKit::getDeviceModel(); }

std::string ZVNetworkService::getUUID() {
    std::string uuid = platform::crypto::uuidString();
    MSLOG_INFO("UUID==%@", uuid);
    return uuid;
}

Json ZVNetworkService::getAdsInfoDataOnResp(const std::string& answer) {
    Json doc = platform::parseJson(answer);
    // Compared as text, so the number 0 and the string "0" both count as success.
    if (doc.is_object() && doc.contains("code") && platform::net::formText(doc["code"]) == "0") {
        return doc.contains("list") ? doc["list"] : Json();
    }
    return Json::array();
}
