/*
 * Keeps HTTP cookies in memory, takes in those that responses set and picks the ones that go with
 * a request. Incoming headers pass through parseSetCookie, which touches no shared state, and then
 * setCookie, which adds, replaces or removes. Outgoing ones are filtered and ordered by
 * cookiesForUrl and joined by cookieHeaderForUrl. Name, domain and path together identify a
 * cookie, and a leading dot on the domain separates domain-wide cookies from host-only ones. One
 * non-recursive mutex guards the list, so a method holding it must not call another that locks.
 */
#include "platform/net/cookie_store.h"

#include <curl/curl.h>

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/net/url.h"
#include "platform/runtime/clock.h"

namespace platform::net {

namespace {

std::string lower(std::string s) {
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
    // plain char above 127 can be.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// Ignores case and one leading dot, so ".Example.com" equals "example.com". This is looser than
// the identity test in setCookie, where the dot counts.
bool sameDomain(const std::string& a, const std::string& b) {
    auto strip = [](const std::string& d) { return lower(!d.empty() && d[0] == '.' ? d.substr(1) : d); };
    return strip(a) == strip(b);
}

// The default path of a cookie set by a request path: up to the last "/".
std::string defaultPath(const std::string& requestPath) {
    if (requestPath.empty() || requestPath[0] != '/') return "/";
    auto slash = requestPath.rfind('/');
    // The last slash itself is dropped: "/a/b/c" gives "/a/b", while "/login" has its only slash
    // at 0 and gives "/".
    return slash == 0 ? "/" : requestPath.substr(0, slash);
}

}  // namespace

CookieStore& CookieStore::shared() {
    // The instance is never deleted, so code that runs during static destruction can still use it.
    static CookieStore* store = new CookieStore();
    return *store;
}

bool CookieStore::domainMatches(const std::string& cookieDomain, const std::string& host) {
    if (cookieDomain.empty() || host.empty()) return false;
    std::string h = lower(host);
    std::string d = lower(cookieDomain);
    if (d[0] != '.') return h == d;  // host-only
    std::string bare = d.substr(1);
    if (h == bare) return true;
    return h.size() > d.size() && h.compare(h.size() - d.size(), d.size(), d) == 0;
}

bool CookieStore::pathMatches(const std::string& cookiePath, const std::string& requestPath) {
    const std::string& cp = cookiePath.empty() ? std::string("/") : cookiePath;
    const std::string rp = requestPath.empty() ? std::string("/") : requestPath;
    if (rp == cp) return true;
    if (rp.compare(0, cp.size(), cp) != 0) return false;
    // A shared prefix counts only at a segment boundary: "/docs" covers "/docs/a" but not
    // "/docsx", and "/docs/" covers whatever starts with it.
    return cp.back() == '/' || (rp.size() > cp.size() && rp[cp.size()] == '/');
}

bool CookieStore::setCookie(Cookie cookie) {
    if (cookie.name.empty() || cookie.domain.empty()) return false;
    // Domain and path are normalised before the lookup, so an empty path and "/" name the same
    // cookie.
    cookie.domain = lower(cookie.domain);
    if (cookie.path.empty()) cookie.path.push_back('/');
    std::lock_guard<std::mutex> lock(mutex_);
    auto same = [&](const Cookie& c) {
        return c.name == cookie.name && lower(c.domain) == cookie.domain && c.path == cookie.path;
    };
    auto it = std::find_if(cookies_.begin(), cookies_.end(), same);
    // An expired cookie acts as a delete order. The result is true even when there was nothing to
    // remove, because false is kept for refused cookies.
    if (cookie.isExpired(platform::now())) {
        if (it != cookies_.end()) cookies_.erase(it);
        return true;
    }
    // Assigning in place keeps the cookie's original position, which cookiesForUrl relies on to
    // order paths of equal length.
    if (it != cookies_.end()) {
        *it = std::move(cookie);
    } else {
        cookies_.push_back(std::move(cookie));
    }
    return true;
}

std::vector<Cookie> CookieStore::cookiesForUrl(const std::string& url) const {
    std::vector<Cookie> out;
    auto parts = parseUrl(url);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https")) return out;
    const double t = platform::now();
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& c : cookies_) {
        // Expired cookies are only skipped here; allCookies is what purges them.
        if (c.isExpired(t)) continue;
        // Secure cookies go over https, and to this machine (a loopback page).
        if (c.secure && !isSecureContextUrl(url)) continue;
        if (!domainMatches(c.domain, parts->host)) continue;
        if (!pathMatches(c.path, parts->path)) continue;
        out.push_back(c);
    }
    // The sort must be stable so that cookies with equally long paths stay in creation order.
    std::stable_sort(out.begin(), out.end(),
                     [](const Cookie& a, const Cookie& b) { return a.path.size() > b.path.size(); });
    return out;
}

std::string CookieStore::cookieHeaderForUrl(const std::string& url) const {
    std::string header;
    for (const auto& c : cookiesForUrl(url)) {
        if (!header.empty()) header += "; ";
        header += c.name + "=" + c.value;
    }
    return header;
}

std::optional<Cookie> CookieStore::parseSetCookie(const std::string& headerValue, const std::string& requestUrl,
                                                  double now) {
    auto parts = parseUrl(requestUrl);
    if (!parts || parts->host.empty()) return std::nullopt;
    std::vector<std::string> pieces;
    size_t start = 0;
    // The bound includes size() so that the last piece is taken too. "a=1; Secure" has its
    // semicolon at 3, giving "a=1"; the next search finds none and takes " Secure" up to 11, then
    // start becomes 12 and the loop ends. An empty header gives one empty piece, rejected below
    // for lacking "=".
    while (start <= headerValue.size()) {
        size_t semi = headerValue.find(';', start);
        if (semi == std::string::npos) semi = headerValue.size();
        pieces.push_back(headerValue.substr(start, semi - start));
        start = semi + 1;
    }
    if (pieces.empty()) return std::nullopt;
    // Splits at the first "=" only, so "t=a=b" gives name "t" and value "a=b".
    auto eq = pieces[0].find('=');
    if (eq == std::string::npos) return std::nullopt;
    Cookie c;
    c.name = trim(pieces[0].substr(0, eq));
    c.value = trim(pieces[0].substr(eq + 1));
    if (c.name.empty()) return std::nullopt;
    // Without a Domain attribute the cookie stays host-only, as the host is stored without a
    // leading dot.
    c.domain = parts->host;
    c.path = defaultPath(parts->path);
    std::optional<double> maxAge, expires;
    for (size_t i = 1; i < pieces.size(); ++i) {
        std::string attr = trim(pieces[i]);
        std::string key = attr, val;
        if (auto e = attr.find('='); e != std::string::npos) {
            key = trim(attr.substr(0, e));
            val = trim(attr.substr(e + 1));
        }
        key = lower(key);
        if (key == "domain" && !val.empty()) {
            std::string d = lower(val[0] == '.' ? val.substr(1) : val);
            // A server may only set cookies for its own domain.
            if (!domainMatches("." + d, parts->host)) return std::nullopt;
            c.domain = d == parts->host && d.find('.') == std::string::npos ? d : "." + d;
        } else if (key == "path" && !val.empty() && val[0] == '/') {
            c.path = val;
        } else if (key == "max-age") {
            char* end = nullptr;
            double secs = std::strtod(val.c_str(), &end);
            // The whole value must be a number: "60" counts, "60s" is ignored. Zero or less gives
            // an expiry no later than now, so storing the cookie removes the old one.
            if (end && *end == '\0' && !val.empty()) maxAge = now + secs;
        } else if (key == "expires") {
            time_t t = curl_getdate(val.c_str(), nullptr);
            // curl_getdate returns -1 for a date it can't parse; the attribute is then ignored.
            if (t != -1) expires = static_cast<double>(t);
        } else if (key == "secure") {
            c.secure = true;
        } else if (key == "httponly") {
            c.httpOnly = true;
        } else if (key == "version") {
            c.version = std::atoi(val.c_str());
        }
    }
    // Max-Age wins over Expires whatever their order in the header; with neither, the cookie lasts
    // for the session.
    c.expires = maxAge ? maxAge : expires;
    return c;
}

void CookieStore::storeSetCookieHeaders(const std::string& url, const std::vector<std::string>& headerValues) {
    const double t = platform::now();
    for (const auto& v : headerValues) {
        // Headers are stored in order, so a later one with the same name, domain and path replaces
        // an earlier one.
        if (auto c = parseSetCookie(v, url, t)) setCookie(std::move(*c));
    }
}

// The path is not compared, so one call can remove several cookies.
size_t CookieStore::deleteCookie(const std::string& name, const std::string& domain) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t before = cookies_.size();
    cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                  [&](const Cookie& c) { return c.name == name && sameDomain(c.domain, domain); }),
                   cookies_.end());
    return before - cookies_.size();
}

void CookieStore::deleteCookie(const Cookie& cookie) {
    std::lock_guard<std::mutex> lock(mutex_);
    cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                  [&](const Cookie& c) {
                                      // Here the leading dot does count: deleting "example.com"
                                      // leaves ".example.com" in place.
                                      return c.name == cookie.name && lower(c.domain) == lower(cookie.domain) &&
                                             c.path == cookie.path;
                                  }),
                   cookies_.end());
}

void CookieStore::removeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    cookies_.clear();
}

std::vector<Cookie> CookieStore::allCookies() const {
    const double t = platform::now();
    std::lock_guard<std::mutex> lock(mutex_);
    // Purges the stored list itself, which a const method can do because cookies_ is mutable.
    cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(), [&](const Cookie& c) { return c.isExpired(t); }),
                   cookies_.end());
    return cookies_;
}

}  // namespace platform::net
