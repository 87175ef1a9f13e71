#pragma once
// The policy behind every in-app web screen: which addresses a screen may
// load (the safe-domain test), the cookies that hand the user's identity and
// interface settings to the pages, the page parameters (user_id, v) with the
// POST reload, and the list tests of the share button and the page history.
// The lists come from the cached online configuration ("um_online_dic"),
// each with a built-in default, read once when the shared instance is made.
// Main thread.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/http_types.h"
#include "platform/runtime/json.h"

namespace platform::webview {
class WebView;
}

// A page address's query: key -> value as written (still percent-encoded).
using ZVUrlQuery = std::map<std::string, std::string>;

// The query of an address: the text after the first "?" (up to a "#"),
// split at "&"; each piece splits at its first "=" (values such as Base64
// keep their padding); a piece without "=" or with an empty key is left
// out; a repeated key keeps its last value.
ZVUrlQuery ZVUrlQueryOf(const std::string& url);
// The address up to (not including) its first "?".
std::string ZVUrlWithoutQuery(const std::string& url);
// The value with its percent escapes decoded as UTF-8; none when the value
// is missing or its escapes do not decode to valid UTF-8.
std::optional<std::string> ZVUrlDecoded(const ZVUrlQuery& query, const std::string& key);

class ZVWebViewHelper {
public:
    // Settings: the app's main web domain (the sid cookie's domain for an
    // address without host), the built-in safe-domain list (comma-separated),
    // and the outside shop address of the history filter.
    static constexpr const char* kMainDomainSetting = "web.main_domain";
    static constexpr const char* kSafeDomainsSetting = "web.safe_domains";
    static constexpr const char* kShopUrlSetting = "web.shop_url";

    static constexpr const char* kFilterUrlKey = "filter_url";
    static constexpr const char* kShareShowKey = "share_show";
    static constexpr const char* kSafeDomainNameKey = "safe_domain_name";
    static constexpr const char* kShareTextViewWebInfoKey = "share_text_view_web_info";
    static constexpr const char* kWebSpecifyShareUrlKey = "web_specify_share_url";
    static constexpr const char* kShareRuleDefaultsKey = "zv_share_rule";

    static constexpr double kUserCookieSeconds = 3600;
    static constexpr double kPageCookieSeconds = 86400;
    static constexpr double kReloadTimeoutSeconds = 10;

    static std::shared_ptr<ZVWebViewHelper> sharedInstance();
    // Tests: the next sharedInstance reads the lists again.
    static void resetSharedInstanceForTesting();

    std::string filterUrlString, shareShowString, safeDomainNameString, webShareInfoString, webShareUrlString;
    std::vector<std::string> filterUrlArray, shareShowArray, safeDomainNameArray, webShareInfoArray, webShareUrlArray;
    std::optional<std::string> shareRuleString;
    Json shareRuleArray;  // null when missing or unreadable
    std::vector<std::string> arrRefreshUrl;
    void addRefreshUrl(const std::string& url);
    void removeRefreshUrl(const std::string& url);

    bool isSafaDomainNameForUrl(const std::string& url) const;
    // Stores user_id, sid, language, timezone and locale for the request's
    // address in the shared cookie store.
    void setCookieWithRequest(const platform::net::Request& request) const;
    // The request's address with user_id completed.
    std::string formatUrlParams(const ZVUrlQuery& query, const platform::net::Request& request) const;
    // True: load the request unchanged. False: the completed POST reload has
    // been started in the web view.
    bool isLoadWebRequestWithDictionary(const ZVUrlQuery& query, const platform::net::Request& request,
                                        platform::webview::WebView& webView) const;
    // Loads `url` as a POST with the body and headers of `incoming`.
    static void loadRequestWith(const platform::net::Request& incoming, const std::string& url,
                                platform::webview::WebView& webView);

    bool isShareShowForUrlString(const std::string& url) const;
    bool isFilterUrlForUrlString(const std::string& url) const;
    bool isWebShareInfoForUrlString(const std::string& url) const;
    bool isWebShareUrlForUrlString(const std::string& url) const;

    // The signed-in user's id as the pages take it (0 when none), and the
    // app's build number.
    static std::int64_t pageUserId();
    static std::string buildNumber();

    ZVWebViewHelper();
};
