/*
 * Decides how web page addresses are treated, from comma-separated lists that the constructor
 * reads once and the later tests only search. A page request passes through the query parser, gets
 * its missing user_id, and is either left to load as it is or sent again as a POST carrying the
 * build number. Separate calls check the host of an address and write the user and interface
 * cookies for it. The shared instance is made on first use, so online values that change later do
 * not reach it.
 */
#include "shell/web/zv_web_view_helper.h"

#include <algorithm>
#include <mutex>

#include "api/kit/zv_in_http_kit.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "foundation/util/ms_util.h"
#include "platform/net/cookie_store.h"
#include "platform/net/url.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/webview/web_view.h"

namespace {

// These names carry no slash because isFilterUrlForUrlString puts one in front of each. Names that
// appear twice change nothing, as the first match ends the test.
constexpr const char* kHelperDefaultFilterUrl =
    "tryCreateCircle,joinVerifyCircle,requestCreateCircle,circleCreateRes,editDiscussion,viewPic,launchChallenge,"
    "editCircleContent,joinCircleChallenge,getRank,launchChallenge,joinHundred,editCircleContent,editDiscussion,"
    "campusPersonalTop,campusRule,rule,rank";
// These entries are searched for exactly as written, so each brings the slashes it needs:
// "/attend" must follow a slash, while "days11/main" may stand after any text.
constexpr const char* kHelperDefaultShareShow =
    "/marathon/marathonIndex,/challengeCampus,/campusPersonalTop,/weekChallengeIndex,/weekChallengeLive,"
    "/weekChallengeAttend,/weekChallengeRule,/weekRewardInfo,/getRank,/circleDiscussion,/nkm,/circleIntroInfo,"
    "/challengeCampusTwo,/attend,/claimed,days11/main,thelongmarch/index,circle/topicSubject,monmilk/index,"
    "qqrank/index";
constexpr const char* kHelperDefaultShareInfo =
    "getRank,claimed,weekClaimedReward,superise,tree/index,army,weekChallengeIndex,circleIntroInfo";
constexpr const char* kHelperDefaultShareUrl = "getRank";

// The lock and the slot are made on first use, so they are ready even for a call during the start
// of the program, whatever the order in which files are initialised.
std::mutex& helperLock() {
    static std::mutex m;
    return m;
}
std::shared_ptr<ZVWebViewHelper>& helperSlot() {
    static std::shared_ptr<ZVWebViewHelper> s;
    return s;
}

bool helperContainsIgnoringCase(const std::string& text, const std::string& part) {
    return platform::net::asciiLower(text).find(platform::net::asciiLower(part)) != std::string::npos;
}

// The online value of the key when the cached configuration has one (an
// empty text is a value), else the default.
std::string helperOnlineText(const Json& online, const char* key, const std::string& fallback) {
    if (online.is_object()) {
        auto it = online.find(key);
        if (it != online.end() && !it->is_null()) {
            if (it->is_string()) return it->get<std::string>();
            // A value that is not text is taken as its JSON form, so the number 5 gives "5".
            return it->dump();
        }
    }
    return fallback;
}

bool helperIsIpv4(const std::string& host) {
    int parts = 0;
    size_t start = 0;
    while (true) {
        size_t dot = host.find('.', start);
        std::string piece = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // The order of the tests matters: only a piece of one to three digits reaches std::stoi,
        // which would throw on letters or an empty text.
        if (piece.empty() || piece.size() > 3 || !std::all_of(piece.begin(), piece.end(), ::isdigit) ||
            std::stoi(piece) > 255)
            return false;
        ++parts;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

// A complete host name: labels of letters, digits and hyphens, none empty.
bool helperIsHostName(const std::string& entry) {
    if (entry.empty() || entry.front() == '.' || entry.back() == '.') return false;
    size_t start = 0;
    while (true) {
        size_t dot = entry.find('.', start);
        std::string label = entry.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (label.empty() || label.front() == '-' || label.back() == '-') return false;
        // An entry with a port, a path or a "*" fails on that character, and
        // isSafaDomainNameForUrl then passes over it.
        for (char c : label)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return true;
}

std::string helperScheme(const std::string& url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return "";
    std::string scheme = url.substr(0, colon);
    for (char c : scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return "";
    return platform::net::asciiLower(scheme);
}

bool helperIsSystemScheme(const std::string& scheme) {
    return scheme == "tel" || scheme == "sms" || scheme == "zvcall" || scheme == "mailto";
}

// The path of an address as the cookie path: "/" when it has none.
std::string helperPathOf(const std::string& url) {
    auto parts = platform::net::parseUrl(url);
    return parts ? parts->path : "/";
}

bool helperValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // n is the number of bytes that must follow this one, read from its leading bits, and 9
        // marks a byte that cannot start a character. For C3 A9, C3 shifted by 5 is 6, so one byte
        // must follow, and A9 has the right upper bits.
        size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
        // C0 and C1 could only start an overlong form of an ASCII character. The last test catches
        // a character cut off by the end of the text; the added 1 lets a plain ASCII byte in the
        // last place pass.
        if (n == 9 || (n == 1 && c < 0xC2) || i + n >= s.size() + (n ? 0 : 1)) return false;
        for (size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

// The query "a=1&b=x==&c&=2&a=3" gives a = "3" and b = "x==": "c" has no "=", "=2" has no key, and
// the second a overwrites the first.
ZVUrlQuery ZVUrlQueryOf(const std::string& url) {
    ZVUrlQuery query;
    size_t q = url.find('?');
    if (q == std::string::npos) return query;
    std::string text = url.substr(q + 1);
    // Without a "#" find gives npos, and substr then keeps the whole text.
    text = text.substr(0, text.find('#'));
    size_t start = 0;
    while (start <= text.size()) {
        size_t amp = text.find('&', start);
        std::string piece = text.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        size_t eq = piece.find('=');
        if (eq != std::string::npos && eq > 0) query[piece.substr(0, eq)] = piece.substr(eq + 1);
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return query;
}

std::string ZVUrlWithoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

std::optional<std::string> ZVUrlDecoded(const ZVUrlQuery& query, const std::string& key) {
    auto it = query.find(key);
    if (it == query.end()) return std::nullopt;
    auto decoded = platform::crypto::percentDecode(it->second);
    // Escapes can decode to bytes that are no text: "%C3" alone is the first half of a character,
    // so the result is none.
    if (!decoded || !helperValidUtf8(*decoded)) return std::nullopt;
    return decoded;
}

std::shared_ptr<ZVWebViewHelper> ZVWebViewHelper::sharedInstance() {
    // The lock is held while the constructor runs, so the constructor must not call
    // sharedInstance: std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> lock(helperLock());
    auto& slot = helperSlot();
    if (!slot) slot = std::make_shared<ZVWebViewHelper>();
    return slot;
}

void ZVWebViewHelper::resetSharedInstanceForTesting() {
    // Only the slot is emptied. Code that still holds the earlier pointer goes on with the old
    // lists.
    std::lock_guard<std::mutex> lock(helperLock());
    helperSlot().reset();
}

ZVWebViewHelper::ZVWebViewHelper() {
    // Without a cached configuration an empty object is searched, so every list takes its default.
    // The default of the domain list comes from the settings and not from a constant in this file.
    const Json online = ZVOnlineConfig::dictionary().value_or(Json::object());
    auto& settings = platform::Settings::shared();
    filterUrlString = helperOnlineText(online, kFilterUrlKey, kHelperDefaultFilterUrl);
    shareShowString = helperOnlineText(online, kShareShowKey, kHelperDefaultShareShow);
    safeDomainNameString = helperOnlineText(online, kSafeDomainNameKey, settings.text(kSafeDomainsSetting));
    webShareInfoString = helperOnlineText(online, kShareTextViewWebInfoKey, kHelperDefaultShareInfo);
    webShareUrlString = helperOnlineText(online, kWebSpecifyShareUrlKey, kHelperDefaultShareUrl);
    filterUrlArray = MSUtil::componentsSeparatedByComma(filterUrlString);
    shareShowArray = MSUtil::componentsSeparatedByComma(shareShowString);
    safeDomainNameArray = MSUtil::componentsSeparatedByComma(safeDomainNameString);
    webShareInfoArray = MSUtil::componentsSeparatedByComma(webShareInfoString);
    webShareUrlArray = MSUtil::componentsSeparatedByComma(webShareUrlString);
    // The share rules come from the user defaults, not from the online configuration. When they
    // are missing or unreadable shareRuleArray stays null, and ZVShareTextForPage then goes
    // straight to its default texts.
    shareRuleString = platform::UserDefaults::standard().stringForKey(kShareRuleDefaultsKey);
    shareRuleArray = nullptr;
    if (shareRuleString) {
        Json parsed = platform::parseJson(*shareRuleString);
        if (!parsed.is_discarded() && parsed.is_array()) {
            shareRuleArray = std::move(parsed);
        } else {
            MSLOG_WARNING("the share rule is no JSON list (or nests deeper than %@ levels); no rule applies",
                          Json(platform::kMaxJsonDepth));
        }
    }
}

// An address added twice is stored twice, and removeRefreshUrl takes out every equal copy at once.
void ZVWebViewHelper::addRefreshUrl(const std::string& url) { arrRefreshUrl.push_back(url); }
void ZVWebViewHelper::removeRefreshUrl(const std::string& url) {
    arrRefreshUrl.erase(std::remove(arrRefreshUrl.begin(), arrRefreshUrl.end(), url), arrRefreshUrl.end());
}

// System schemes pass without a look at any host. Other schemes except http and https are refused,
// and an http or https address passes when its host equals a list entry or is a subdomain of one.
bool ZVWebViewHelper::isSafaDomainNameForUrl(const std::string& url) const {
    const std::string scheme = helperScheme(url);
    if (helperIsSystemScheme(scheme)) return true;
    if (scheme != "http" && scheme != "https") return false;
    auto parts = platform::net::parseUrl(url);
    if (!parts || parts->host.empty()) return false;
    const std::string host = platform::net::asciiLower(parts->host);
    for (const auto& raw : safeDomainNameArray) {
        const std::string entry = platform::net::asciiLower(raw);
        // Entries that are neither an IPv4 address nor a host name are passed over. An empty
        // entry, for one, would otherwise match any longer host ending in a dot.
        if (!helperIsIpv4(entry) && !helperIsHostName(entry)) continue;
        if (host == entry) return true;
        if (helperIsIpv4(entry)) continue;  // an address has no subdomains
        // With the entry "site.test", the host "m.site.test" passes because the character before
        // the matching end is a dot; "mysite.test" has a "y" there and fails. The length test
        // comes first so that this index cannot run below zero.
        if (host.size() > entry.size() + 1 && host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
            host[host.size() - entry.size() - 1] == '.')
            return true;
    }
    return false;
}

void ZVWebViewHelper::setCookieWithRequest(const platform::net::Request& request) const {
    auto& jar = platform::net::CookieStore::shared();
    const double now = platform::now();
    auto parts = platform::net::parseUrl(request.url);
    const std::string host = parts ? parts->host : "";
    const std::string path = helperPathOf(request.url);
    // Both stay missing when nobody is signed in, and store writes nothing for a missing value.
    std::optional<std::string> uidText, token;
    if (ZVAppInstance::hasLogin()) {
        if (auto uid = ZVInHttpKit::signedInUserId()) {
            uidText = std::to_string(*uid);
            token = ZVInHttpKit::sessionTokenOfUser(*uid);
        }
    }

    // Every cookie counts its lifetime from the one `now` read above. An empty domain also means
    // no cookie, so an address without a host gets none except sid, which falls back to the main
    // domain.
    auto store = [&](const std::string& name, const std::optional<std::string>& value, const std::string& domain,
                     const std::string& cookiePath, double lifetime, bool secure) {
        if (!value || domain.empty()) return;
        platform::net::Cookie c;
        c.name = name;
        c.value = *value;
        c.domain = domain;
        c.path = cookiePath;
        c.expires = now + lifetime;
        c.secure = secure;
        jar.setCookie(std::move(c));
    };
    store("user_id", uidText, host, "/", kUserCookieSeconds, false);
    // The session token goes over https only: a plain-http page never sees it.
    if (token && token->empty()) token.reset();
    store("sid", token, host.empty() ? platform::Settings::shared().text(kMainDomainSetting) : host, "/",
          kUserCookieSeconds, true);
    // These three are bound to the page's own path and last 24 hours (86400 s), while user_id and
    // sid hold for the whole host and last one hour (3600 s).
    store("language", MSLocalizable::shared().language(), host, path, kPageCookieSeconds, false);
    store("timezone", MSUtil::getHourOffsetStr(), host, path, kPageCookieSeconds, false);
    store("locale", MSUtil::getLocaleCode(), host, path, kPageCookieSeconds, false);
}

std::int64_t ZVWebViewHelper::pageUserId() { return ZVInHttpKit::signedInUserId().value_or(0); }

std::string ZVWebViewHelper::buildNumber() { return platform::Bundle::main().buildNumber(); }

std::string ZVWebViewHelper::formatUrlParams(const ZVUrlQuery& query, const platform::net::Request& request) const {
    // `query` must be the query of this same request: the test looks at it alone, while the new
    // field goes into request.url. With nobody signed in the field becomes user_id=0.
    auto it = query.find("user_id");
    if (it != query.end() && !it->second.empty()) return request.url;
    // An empty user_id is filled in place (appended, the id would go to
    // whichever value ends the query).
    return platform::net::withQueryFields(request.url,
                                          {platform::net::QueryField::set("user_id", std::to_string(pageUserId()))});
}

bool ZVWebViewHelper::isLoadWebRequestWithDictionary(const ZVUrlQuery& query, const platform::net::Request& request,
                                                     platform::webview::WebView& webView) const {
    std::string url = formatUrlParams(query, request);
    // A non-empty v ends the cycle. The reload started below carries v with the build number, so
    // when that request is tested here in turn it loads unchanged, provided the build number is
    // not empty.
    auto v = query.find("v");
    if (v != query.end() && !v->second.empty()) return true;
    if (url.empty()) return true;
    loadRequestWith(request, platform::net::withQueryFields(url, {platform::net::QueryField::set("v", buildNumber())}),
                    webView);
    return false;
}

void ZVWebViewHelper::loadRequestWith(const platform::net::Request& incoming, const std::string& url,
                                      platform::webview::WebView& webView) {
    // Only the body and headers are taken over. The method is POST whatever the incoming request
    // used, and the cache policy and timeout are set anew.
    platform::net::Request r;
    r.method = platform::net::Method::Post;
    r.url = url;
    r.body = incoming.body;
    r.headers = incoming.headers;
    r.cachePolicy = platform::net::CachePolicy::UseProtocol;
    r.timeout = kReloadTimeoutSeconds;
    webView.loadRequest(std::move(r));
}

bool ZVWebViewHelper::isShareShowForUrlString(const std::string& url) const {
    // An empty entry has to be skipped, since an empty text is found in every address and the test
    // would then hold for all pages.
    for (const auto& e : shareShowArray)
        if (!e.empty() && helperContainsIgnoringCase(url, e)) return true;
    return false;
}

bool ZVWebViewHelper::isFilterUrlForUrlString(const std::string& url) const {
    const std::string shop = platform::Settings::shared().text(kShopUrlSetting);
    // The shop address must be equal as a whole, in any letter case. An empty setting is left out,
    // or it would match an empty address.
    if (!shop.empty() && platform::net::asciiLower(url) == platform::net::asciiLower(shop)) return true;
    for (const auto& e : filterUrlArray)
        if (helperContainsIgnoringCase(url, "/" + e)) return true;
    return false;
}

bool ZVWebViewHelper::isWebShareInfoForUrlString(const std::string& url) const {
    // The entry "army" is found in "/army/x" and "/ArmyDay" but not in "/myarmy".
    for (const auto& e : webShareInfoArray)
        if (helperContainsIgnoringCase(url, "/" + e)) return true;
    return false;
}

bool ZVWebViewHelper::isWebShareUrlForUrlString(const std::string& url) const {
    // shareLinkForPage asks this together with isWebShareInfoForUrlString, so an entry here has an
    // effect only for addresses that the other list matches as well.
    for (const auto& e : webShareUrlArray)
        if (helperContainsIgnoringCase(url, "/" + e)) return true;
    return false;
}
