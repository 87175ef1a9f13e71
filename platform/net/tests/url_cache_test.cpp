/*
 * Checks the URL cache's keys, its storage on disk and its eviction, then the text helpers for
 * forms and URLs. The cache tests store entries under a key and look them up by the same key or by
 * a request that leads to it. Opening a second cache on the same folder shows what has reached the
 * disk. The last test needs no device folder and calls the URL functions directly.
 */
#include <gtest/gtest.h>

#include "platform/net/url.h"
#include "platform/net/url_cache.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/files.h"
#include "platform/testing/device_test.h"

namespace platform::net::testing {
namespace {

class UrlCacheTest : public platform::testing::DeviceTest {
protected:
    std::string folder() const { return (deviceRoot_ / "Library" / "Caches" / "http").string(); }
    // Builds a plain 200 answer with a JSON content type, so that tests differ only in the body
    // and the user info.
    static CachedResponse entry(std::string body, Json userInfo = nullptr) {
        CachedResponse e;
        e.response.status = 200;
        e.response.headers.set("Content-Type", "application/json");
        e.response.body = std::move(body);
        e.userInfo = std::move(userInfo);
        return e;
    }
};

// A key is the method, the canonical URL and, for a form POST, the encoded body. The number 2 and
// the text "2" give the same key because both are written as form text, and parameters count the
// same whether they stand in the URL or are passed separately.
TEST_F(UrlCacheTest, KeysAreCanonicalRequests) {
    const std::string a = UrlCache::keyFor("http://h/x", {{"b", 2}, {"a", "1"}});
    EXPECT_EQ(a, "GET http://h/x?a=1&b=2");
    EXPECT_EQ(a, UrlCache::keyFor(Request::form(Method::Get, "http://h/x?b=2&a=1")));
    EXPECT_EQ(a, UrlCache::keyFor(Request::form(Method::Get, "http://h/x?b=2#frag", {{"a", 1}})));
    EXPECT_NE(a, UrlCache::keyFor("http://h/x", {{"a", "1"}, {"b", 3}}));
    EXPECT_NE(a, UrlCache::keyFor(Request::form(Method::Delete, "http://h/x", {{"a", 1}, {"b", 2}})));
    EXPECT_EQ(UrlCache::keyFor(Request::form(Method::Post, "http://h/x", {{"b", 2}, {"a", 1}})),
              "POST http://h/x a=1&b=2");
}

TEST_F(UrlCacheTest, ExplicitEntriesKeepUserInfoAndStoredDateAcrossInstances) {
    // Taken before the store and compared after the clock has moved by 100 seconds, so a date
    // renewed on reopening or reading would show up as a difference.
    const double stored = platform::now();
    {
        UrlCache cache(2 << 20, 100 << 20, folder());
        ASSERT_TRUE(cache.store(UrlCache::keyFor("http://h/w", {{"c", 1}}),
                                entry("{\"t\":1}", {{"ms_http_local_cache_time", stored}})));
    }
    advance(100);
    UrlCache reopened(2 << 20, 100 << 20, folder());
    // The entry was stored under a key text but is looked up by a request; both ways have to lead
    // to the same key.
    auto hit = reopened.cachedResponse(Request::form(Method::Get, "http://h/w", {{"c", 1}}));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->data(), "{\"t\":1}");
    EXPECT_EQ(hit->response.status, 200);
    EXPECT_EQ(hit->response.headers.value("content-type"), "application/json");
    EXPECT_DOUBLE_EQ(hit->userInfo["ms_http_local_cache_time"].get<double>(), stored);
    EXPECT_DOUBLE_EQ(hit->storedAt, stored);
    EXPECT_FALSE(hit->expiresAt);
    EXPECT_FALSE(reopened.cachedResponse(UrlCache::keyFor("http://h/w", {{"c", 2}})));

    // A later store replaces the entry; remove() forgets it on disk too.
    reopened.store(UrlCache::keyFor("http://h/w", {{"c", 1}}), entry("{\"t\":2}"));
    EXPECT_EQ(reopened.cachedResponse(UrlCache::keyFor("http://h/w", {{"c", 1}}))->data(), "{\"t\":2}");
    reopened.remove(UrlCache::keyFor("http://h/w", {{"c", 1}}));
    // A new cache object is used because a lookup in the old one could not tell whether the file
    // is gone as well.
    EXPECT_FALSE(UrlCache(2 << 20, 100 << 20, folder()).cachedResponse(UrlCache::keyFor("http://h/w", {{"c", 1}})));
}

TEST_F(UrlCacheTest, EvictsLeastRecentlyUsedPastCapacity) {
    // With 1000-byte bodies, two entries and their overhead fit into 2600 bytes and three into
    // 3500, but a fourth body alone would bring the disk to 4000.
    const std::string kb(1000, 'x');
    UrlCache cache(2600, 3500, folder());  // memory: two entries; disk: three
    for (const char* k : {"a", "b", "c"}) ASSERT_TRUE(cache.store(k, entry(kb)));
    EXPECT_LE(cache.currentMemoryUsage(), 2600u);
    EXPECT_LE(cache.currentDiskUsage(), 3500u);
    // This read matters for the order: after the stores, "a" is the oldest. Reading it makes the
    // order b, c, a, so storing "d" drops "b" and not "a".
    ASSERT_TRUE(cache.cachedResponse("a"));    // from disk; now the most recent
    ASSERT_TRUE(cache.store("d", entry(kb)));  // pushes out "b", the least recent
    EXPECT_FALSE(cache.cachedResponse("b"));
    EXPECT_TRUE(cache.cachedResponse("a"));
    EXPECT_TRUE(cache.cachedResponse("c"));
    EXPECT_TRUE(cache.cachedResponse("d"));

    EXPECT_FALSE(cache.store("huge", entry(std::string(5000, 'y')))) << "larger than both parts";
    CachedResponse notAllowed = entry("z");
    notAllowed.storagePolicy = CacheStoragePolicy::NotAllowed;
    EXPECT_FALSE(cache.store("no", notAllowed));
    EXPECT_FALSE(cache.cachedResponse("no"));
}

TEST_F(UrlCacheTest, DamagedDiskEntriesReadAsMisses) {
    {
        UrlCache cache(2 << 20, 100 << 20, folder());
        cache.store("k", entry("body"));
    }
    // Overwrites each file in the folder, whatever its name, so the test does not depend on how
    // the cache names its files.
    for (const auto& name : files::list(folder())) ASSERT_TRUE(files::write(files::join(folder(), name), "garbage"));
    UrlCache cache(2 << 20, 100 << 20, folder());
    EXPECT_FALSE(cache.cachedResponse("k"));
    // The damaged entry no longer counts towards the disk size after the failed lookup, and its
    // key can be stored again.
    EXPECT_EQ(cache.currentDiskUsage(), 0u);
    EXPECT_TRUE(cache.store("k", entry("fresh")));
    EXPECT_EQ(cache.cachedResponse("k")->data(), "fresh");
}

TEST(UrlText, FormValuesAndQueries) {
    EXPECT_EQ(formText(Json(1.5)), "1.5");
    EXPECT_EQ(formText(Json(3.0)), "3");
    EXPECT_EQ(formText(Json(0.1)), "0.1");
    EXPECT_EQ(formText(Json(-42)), "-42");
    EXPECT_EQ(formText(Json(false)), "0");
    // Keys come out in ascending order, "e" before "ids" before "m", and the brackets are
    // percent-encoded like other reserved characters.
    EXPECT_EQ(formEncode({{"ids", {1, 2}}, {"m", {{"k", "v"}}}, {"e", nullptr}}),
              "e=&ids%5B%5D=1&ids%5B%5D=2&m%5Bk%5D=v");
    EXPECT_EQ(appendQuery("http://h/x", "a=1"), "http://h/x?a=1");
    EXPECT_EQ(appendQuery("http://h/x?b=2#top", "a=1"), "http://h/x?b=2&a=1#top");
    EXPECT_EQ(appendQuery("http://h/x", ""), "http://h/x");
    // A location starting with "/" keeps scheme, host and port but replaces path and query; a bare
    // name replaces the last path segment.
    EXPECT_EQ(resolveUrl("http://h:8/a/b?q=1", "/c?d=2"), "http://h:8/c?d=2");
    EXPECT_EQ(resolveUrl("http://h/a/b", "c"), "http://h/a/c");
    auto parts = parseUrl("HTTPS://Web.Zelvo.com:8443/p/q?x=1");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->scheme, "https");
    EXPECT_EQ(parts->host, "web.zelvo.com");
    EXPECT_EQ(parts->port, 8443);
    EXPECT_EQ(parts->path, "/p/q");
    EXPECT_EQ(parts->query, "x=1");
    EXPECT_FALSE(parseUrl("not a url"));
}

}  // namespace
}  // namespace platform::net::testing
