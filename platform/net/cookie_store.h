#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The cookie store shared by the HTTP client and the web view.
namespace platform::net {

struct Cookie {
    std::string name;
    std::string value;
    // "example.com": that host only. ".example.com": the domain and every
    // host below it (a Domain attribute of Set-Cookie is stored this way).
    std::string domain;
    std::string path = "/";
    std::optional<double> expires;  // seconds since 1970; none = for the session
    bool secure = false;            // only over https
    bool httpOnly = false;
    int version = 0;

    bool isExpired(double now) const { return expires && *expires <= now; }
};

class CookieStore {
public:
    CookieStore() = default;
    static CookieStore& shared();

    // Replaces a cookie of the same name, domain and path; an expired one
    // removes that cookie instead. A cookie without a name or a domain is refused.
    bool setCookie(Cookie cookie);
    // The cookies to send to the URL: domain and path match, not expired,
    // secure ones only over https; longer paths first.
    std::vector<Cookie> cookiesForUrl(const std::string& url) const;
    // "a=1; b=2", or "" when none match.
    std::string cookieHeaderForUrl(const std::string& url) const;
    // Parses Set-Cookie header values answered by the URL and stores them.
    // Cookies for a domain the URL's host does not belong to are ignored.
    void storeSetCookieHeaders(const std::string& url, const std::vector<std::string>& headerValues);
    static std::optional<Cookie> parseSetCookie(const std::string& headerValue, const std::string& requestUrl,
                                                double now);

    // Removes the cookies of that name whose domain equals `domain`, with or
    // without a leading dot. Returns how many went.
    size_t deleteCookie(const std::string& name, const std::string& domain);
    void deleteCookie(const Cookie& cookie);
    void removeAll();
    std::vector<Cookie> allCookies() const;  // expired ones dropped

    static bool domainMatches(const std::string& cookieDomain, const std::string& host);
    static bool pathMatches(const std::string& cookiePath, const std::string& requestPath);

private:
    mutable std::mutex mutex_;
    mutable std::vector<Cookie> cookies_;  // in creation order
};

}  // namespace platform::net
