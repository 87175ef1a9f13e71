/*
 * Checks how cookies are matched, parsed, stored and sent, first through static calls on plain
 * strings and then through a local server. The fixture's tests put cookies into the shared store,
 * or let an answer set them, then send a request and compare the cookies the server recorded.
 * Since the store is shared, the exact maps and counts hold only if each test starts with an empty
 * one. Expiry is driven by moving the test clock, not by waiting.
 */
#include <gtest/gtest.h>

#include "net_test_support.h"
#include "platform/net/cookie_store.h"
#include "platform/runtime/clock.h"

namespace platform::net::testing {
namespace {

using platform::testing::Answer;

// A leading dot decides the kind of match: ".zelvo.com" covers that host and its subdomains,
// nested ones too, while "web.zelvo.com" covers one host. The match must begin at a label
// boundary, so "evilzelvo.com" fails although it ends in "zelvo.com". Letter case is ignored.
TEST(CookieMatching, DomainAndPathRules) {
    struct DomainCase {
        const char* cookieDomain;
        const char* host;
        bool match;
    };
    const DomainCase domains[] = {
        {"web.zelvo.com", "web.zelvo.com", true},
        {"web.zelvo.com", "a.web.zelvo.com", false},
        {".zelvo.com", "zelvo.com", true},
        {".zelvo.com", "web.zelvo.com", true},
        {".zelvo.com", "a.b.zelvo.com", true},
        {".zelvo.com", "evilzelvo.com", false},
        {"ZELVO.com", "zelvo.COM", true},
        {".zelvo.com", "zelvo.com.cn", false},
        {"", "zelvo.com", false},
    };
    for (const auto& c : domains) {
        EXPECT_EQ(CookieStore::domainMatches(c.cookieDomain, c.host), c.match) << c.cookieDomain << " / " << c.host;
    }
    struct PathCase {
        const char* cookiePath;
        const char* path;
        bool match;
    };
    // A prefix counts where a path segment ends: "/circle" takes "/circle/7" but not "/circles",
    // whose next character is no slash. A cookie path that already ends in a slash needs no
    // further one.
    const PathCase paths[] = {
        {"/", "/anything", true},       {"/circle", "/circle", true},    {"/circle", "/circle/7", true},
        {"/circle", "/circles", false}, {"/circle/", "/circle/7", true}, {"/circle", "/", false},
    };
    for (const auto& c : paths) {
        EXPECT_EQ(CookieStore::pathMatches(c.cookiePath, c.path), c.match) << c.cookiePath << " / " << c.path;
    }
}

TEST(CookieParsing, SetCookieAttributes) {
    const double now = 1767225600.0;
    // The Domain attribute comes back with a leading dot, so subdomains are covered too. Max-Age
    // is relative and is turned into an absolute time, now + 3600.
    auto c = CookieStore::parseSetCookie("sid=abc; Domain=zelvo.com; Path=/app; Max-Age=3600; Secure; HttpOnly",
                                         "https://web.zelvo.com/app/page", now);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name, "sid");
    EXPECT_EQ(c->value, "abc");
    EXPECT_EQ(c->domain, ".zelvo.com");
    EXPECT_EQ(c->path, "/app");
    ASSERT_TRUE(c->expires);
    EXPECT_DOUBLE_EQ(*c->expires, now + 3600);
    EXPECT_TRUE(c->secure);
    EXPECT_TRUE(c->httpOnly);

    // Without Domain the cookie keeps the bare request host, which matches that host alone.
    // Without Path it takes the request path up to the last slash, so "/circle/list" gives
    // "/circle". With no lifetime, expires stays unset rather than zero.
    auto hostOnly = CookieStore::parseSetCookie("a=1", "http://web.zelvo.com/circle/list", now);
    ASSERT_TRUE(hostOnly);
    EXPECT_EQ(hostOnly->domain, "web.zelvo.com");
    EXPECT_EQ(hostOnly->path, "/circle");
    EXPECT_FALSE(hostOnly->expires);

    // The date text names the moment one hour after now, so both ways of giving a lifetime must
    // arrive at the same number.
    auto dated = CookieStore::parseSetCookie("a=1; Expires=Thu, 01 Jan 2026 01:00:00 GMT", "http://zelvo.com/", now);
    ASSERT_TRUE(dated && dated->expires);
    EXPECT_DOUBLE_EQ(*dated->expires, now + 3600);

    // A server cannot set cookies for somebody else's domain.
    EXPECT_FALSE(CookieStore::parseSetCookie("a=1; Domain=other.com", "http://zelvo.com/", now));
    EXPECT_FALSE(CookieStore::parseSetCookie("novalue", "http://zelvo.com/", now));
}

class CookieStoreTest : public NetTest {
protected:
    CookieStore& store() { return CookieStore::shared(); }
    // The value is derived from the name, so expected maps can be written down directly. It is
    // built from c.name because the parameter has been moved from by then.
    Cookie cookie(std::string name, std::string domain, std::string path = "/") {
        Cookie c;
        c.name = std::move(name);
        c.value = "v-" + c.name;
        c.domain = std::move(domain);
        c.path = std::move(path);
        c.expires = platform::now() + 3600;
        return c;
    }
    // Clearing first ensures that lastRequest() is the one sent here; after a failed send it could
    // otherwise return the cookies of an earlier request. If nothing arrived, the map is empty.
    std::map<std::string, std::string> sentCookies(const std::string& url, bool handle = true) {
        server().clearRequests();
        Request r = Request::form(Method::Get, url);
        r.handleCookies = handle;
        EXPECT_TRUE(sendAndWait(r).ok());
        auto got = server().lastRequest();
        return got ? got->cookies() : std::map<std::string, std::string>{};
    }
};

TEST_F(CookieStoreTest, CookiesGoOnlyToMatchingHostsAndPaths) {
    const std::string port = std::to_string(server().port());
    store().setCookie(cookie("user_id", "127.0.0.1"));
    store().setCookie(cookie("language", "127.0.0.1", "/circle"));
    store().setCookie(cookie("other_host", "localhost"));
    Cookie secure = cookie("secure_only", "127.0.0.1");
    secure.secure = true;
    store().setCookie(secure);
    Cookie old = cookie("expired", "127.0.0.1");
    old.expires = platform::now() - 1;
    store().setCookie(old);
    Cookie soon = cookie("short", "127.0.0.1");
    soon.expires = platform::now() + 10;
    store().setCookie(soon);

    // A Secure cookie goes over plain http only to this machine, as to an
    // https page.
    auto circle = sentCookies(url("/circle/index"));
    EXPECT_EQ(circle, (std::map<std::string, std::string>{{"user_id", "v-user_id"},
                                                          {"language", "v-language"},
                                                          {"secure_only", "v-secure_only"},
                                                          {"short", "v-short"}}));
    Cookie remote = cookie("remote_secure", "h5.zelvo.cn");
    remote.secure = true;
    store().setCookie(remote);
    EXPECT_TRUE(store().cookiesForUrl("http://h5.zelvo.cn/circle").empty());
    EXPECT_EQ(store().cookiesForUrl("https://h5.zelvo.cn/circle").size(), 1u);
    // The lookups above ask the store without contacting the server, so the last request is still
    // the one for /circle/index. Finding the text at position 0 tests the start of the header:
    // "language" precedes "user_id" although it was stored later.
    EXPECT_EQ(server().lastRequest()->header("Cookie").rfind("language=", 0), 0u) << "longer paths first";

    auto elsewhere = sentCookies(url("/sport/x"));
    EXPECT_EQ(elsewhere.count("language"), 0u);
    EXPECT_EQ(elsewhere.count("user_id"), 1u);

    auto viaName = sentCookies("http://localhost:" + port + "/circle/index");
    EXPECT_EQ(viaName, (std::map<std::string, std::string>{{"other_host", "v-other_host"}}));

    EXPECT_TRUE(sentCookies(url("/circle/index"), false).empty()) << "only when the request asks";

    // Eleven seconds outlast the cookie set to live for ten; "user_id" still has most of its hour.
    advance(11);
    EXPECT_EQ(sentCookies(url("/sport/x")).count("short"), 0u) << "expired by now";
}

TEST_F(CookieStoreTest, SetCookieAnswersAreStoredAndSentBack) {
    server().answer("/login", Answer::json({{"code", 0}})
                                  .withCookie("sid=s1; Path=/")
                                  .withCookie("lang=zh; Path=/web; Max-Age=60")
                                  .withCookie("stolen=1; Domain=zelvo.com"));
    Request login = Request::form(Method::Post, url("/login"));
    login.handleCookies = true;
    ASSERT_TRUE(sendAndWait(login).ok());
    // Three cookies came and two are kept: the one for zelvo.com is refused because the answering
    // host does not belong to that domain.
    ASSERT_EQ(store().allCookies().size(), 2u);

    // The page lies under both "/" and "/web", so both cookies apply; a path outside /web would
    // get "sid" alone.
    EXPECT_EQ(sentCookies(url("/web/page")), (std::map<std::string, std::string>{{"sid", "s1"}, {"lang", "zh"}}));

    // A later answer expiring the cookie removes it.
    server().answer("/logout", Answer::json({{"code", 0}}).withCookie("sid=; Path=/; Max-Age=0"));
    Request logout = Request::form(Method::Post, url("/logout"));
    logout.handleCookies = true;
    ASSERT_TRUE(sendAndWait(logout).ok());
    EXPECT_EQ(sentCookies(url("/web/page")), (std::map<std::string, std::string>{{"lang", "zh"}}));
}

TEST_F(CookieStoreTest, DeletionByNameAndDomainAndReplacement) {
    store().setCookie(cookie("sid", "web.zelvo.com"));
    store().setCookie(cookie("sid", ".zelvo.com"));
    store().setCookie(cookie("sid", "other.com"));
    Cookie replaced = cookie("sid", "other.com");
    replaced.value = "new";
    store().setCookie(replaced);
    // Four cookies were set but three remain: the last one has the name, domain and path of the
    // one before it and takes its place.
    ASSERT_EQ(store().allCookies().size(), 3u);
    EXPECT_EQ(store().cookiesForUrl("http://other.com/")[0].value, "new");

    // Deletion disregards the stored leading dot but does not reach into subdomains, so
    // "zelvo.com" leaves "web.zelvo.com" for the next call. The result is the number of cookies
    // removed.
    EXPECT_EQ(store().deleteCookie("sid", "zelvo.com"), 1u);  // ".zelvo.com"
    EXPECT_EQ(store().deleteCookie("sid", "web.zelvo.com"), 1u);
    EXPECT_EQ(store().deleteCookie("nope", "other.com"), 0u);
    ASSERT_EQ(store().allCookies().size(), 1u);
    EXPECT_EQ(store().allCookies()[0].domain, "other.com");
    EXPECT_FALSE(store().setCookie(cookie("", "zelvo.com")));
    EXPECT_FALSE(store().setCookie(cookie("x", "")));
}

}  // namespace
}  // namespace platform::net::testing
