// The local answer cache: fresh answers served inside the send, stale ones
// replaced, keys free of the session token and the signature, and answers
// with credentials never stored.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "api/kit/ms_url_cache.h"
#include "api/kit/zv_in_http_kit.h"
#include "kit_test_support.h"
#include "platform/runtime/files.h"

namespace {

using platform::testing::Answer;

// Sends the same request repeatedly and tells from two signs where the answer came from:
// completion inside the send means the cache, a higher request count means the server. Ages are
// set by moving the fixture's clock, not by waiting. A user is signed in from the start because
// entries belong to a user, and some tests read the cache folder directly to see what was written
// there.
class LocalCache : public kittest::KitServerTest {
protected:
    void SetUp() override {
        KitServerTest::SetUp();
        cache_ = MSURLCache::initURLCache();
        signIn(9001, "session-token-1");
    }

    // Makes a new kit on each call, so an answer that outlives one send must come from the shared
    // cache and not from the kit. The age is in seconds, and 0 means answers are stored but not
    // served.
    std::shared_ptr<ZVInHttpKit> kit(double maxAge) {
        auto k = std::make_shared<ZVInHttpKit>();
        k->setUseLocalCache(true);
        k->setLocalCacheMaxTimeInterval(maxAge);
        return k;
    }

    kittest::Outcome weather() { return post(kit(10800), "/sport/get_weather", {{"city", "hz"}}); }

    // Every byte the cache keeps on disk.
    std::string diskBytes() const {
        std::string all;
        for (const auto& name : platform::files::list(cache_->folder())) {
            // A file that cannot be read adds nothing to the text, which is why the tests that
            // search for a missing value first check that the text is not empty.
            all += platform::files::read(platform::files::join(cache_->folder(), name)).value_or("");
        }
        return all;
    }

    // Kept for its folder. The kits are not handed this pointer; they find the cache through the
    // shared one.
    std::shared_ptr<MSURLCache> cache_;
};

TEST_F(LocalCache, FreshAnswerServedInsideTheSendStaleOneReplaced) {
    server().answer("/sport/get_weather", Answer::json({{"code", 0}, {"weather", "sunny"}}));
    auto first = weather();
    ASSERT_TRUE(first.success);
    EXPECT_FALSE(first.completedInsideSend);
    EXPECT_EQ(server().requestCount("/sport/get_weather"), 1u);

    // The server now says something else, so "sunny" in the next answer can only be the stored
    // one.
    server().answer("/sport/get_weather", Answer::json({{"code", 0}, {"weather", "rain"}}));
    // One second short of the limit of 10800, the last moment at which the entry is still fresh.
    advance(10799);
    auto cached = weather();
    EXPECT_TRUE(cached.completedInsideSend);
    EXPECT_EQ(cached.answer["weather"], "sunny");
    EXPECT_EQ(server().requestCount("/sport/get_weather"), 1u);

    // At the limit the entry is stale; a refused answer leaves it in place.
    advance(1);
    // This answer is used once and goes ahead of the standing "rain", which serves the request
    // after it. Its code 2 makes it a refusal, and a refusal must not replace a good entry.
    server().answerOnce("/sport/get_weather", Answer::json({{"code", 2}, {"weather", "storm"}}));
    auto refused = weather();
    ASSERT_TRUE(refused.error);
    EXPECT_FALSE(refused.completedInsideSend);
    // Reads the entry whatever its age: it is 10800 seconds old here, too old to be served by a
    // send, and is still returned.
    EXPECT_EQ(
        kit(10800)->cachedResponseFromLocal(url("/sport/get_weather"), {{"city", "hz"}}).value_or(Json())["weather"],
        "sunny");

    auto fresh = weather();
    EXPECT_FALSE(fresh.completedInsideSend);
    EXPECT_EQ(fresh.answer["weather"], "rain");
    // Three requests so far: the first "sunny", the refused "storm" and now "rain". The cached
    // send in between added none.
    EXPECT_EQ(server().requestCount("/sport/get_weather"), 3u);
    advance(60);
    EXPECT_EQ(weather().answer["weather"], "rain");
    EXPECT_EQ(server().requestCount("/sport/get_weather"), 3u);

    // A clock set back makes no entry fresh.
    clock_->set(clock_->now() - 120);
    // The "rain" entry was stored 60 seconds ago and the clock went back by 120, so the entry now
    // lies 60 seconds in the future. Its age of -60 is below the limit, so a plain comparison
    // would wrongly serve it.
    EXPECT_FALSE(weather().completedInsideSend);
    EXPECT_EQ(server().requestCount("/sport/get_weather"), 4u);
}

TEST_F(LocalCache, WithoutAgeLimitAnswersAreStoredButNeverServed) {
    server().answer("/zelvo7/get_user_sport_stat", Answer::json({{"code", 0}, {"km", 12}}));
    for (int i = 1; i <= 2; ++i) {
        auto out = post(kit(0), "/zelvo7/get_user_sport_stat", {{"kind", 3}});
        // Both rounds go to the server, the second one although the first has already stored an
        // answer.
        EXPECT_FALSE(out.completedInsideSend);
        EXPECT_EQ(server().requestCount("/zelvo7/get_user_sport_stat"), static_cast<size_t>(i));
    }
    auto stored = kit(0)->cachedResponseFromLocal(url("/zelvo7/get_user_sport_stat"), {{"kind", 3}});
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["km"], 12);
    // A kit whose local cache was not switched on gets nothing, even for the entry that was just
    // read through another kit.
    auto off = std::make_shared<ZVInHttpKit>();
    EXPECT_FALSE(off->cachedResponseFromLocal(url("/zelvo7/get_user_sport_stat"), {{"kind", 3}}));
    // The parameters are part of the key: kind 4 does not find what was stored for kind 3.
    EXPECT_FALSE(kit(0)->cachedResponseFromLocal(url("/zelvo7/get_user_sport_stat"), {{"kind", 4}}));
}

TEST_F(LocalCache, KeyHoldsNoTokenOrSignatureAndBelongsToTheUser) {
    server().answer("/sport/get_user_week", Answer::json({{"code", 0}, {"week", 7}}));
    ASSERT_TRUE(post(kit(86400), "/sport/get_user_week", {{"passwd", "e14fcd72fc01736928c70c08a0328de5"}}).success);
    const auto sent = server().lastRequestTo("/sport/get_user_week");
    // The request must really have carried both values. Otherwise not finding them on disk would
    // prove nothing.
    ASSERT_TRUE(sent && sent->field("sign") && sent->field("xyy"));
    const std::string disk = diskBytes();
    ASSERT_FALSE(disk.empty());
    EXPECT_EQ(disk.find("session-token-1"), std::string::npos);
    EXPECT_EQ(disk.find(*sent->field("sign")), std::string::npos);
    // The signature is Base64 and may hold "+", "/" or "=", which change when encoded. A key built
    // from the encoded form would slip past the plain search above.
    EXPECT_EQ(disk.find(platform::crypto::percentEncode(*sent->field("sign"))), std::string::npos);
    EXPECT_EQ(disk.find("e14fcd72fc01736928c70c08a0328de5"), std::string::npos);

    // The same user with a renewed token finds the entry; another user does not.
    signIn(9001, "session-token-2");
    EXPECT_TRUE(
        post(kit(86400), "/sport/get_user_week", {{"passwd", "e14fcd72fc01736928c70c08a0328de5"}}).completedInsideSend);
    signIn(9002, "other-token");
    EXPECT_FALSE(
        post(kit(86400), "/sport/get_user_week", {{"passwd", "e14fcd72fc01736928c70c08a0328de5"}}).completedInsideSend);
    // The first send and the one for user 9002 went out; the one with the renewed token did not.
    EXPECT_EQ(server().requestCount("/sport/get_user_week"), 2u);
}

TEST_F(LocalCache, AnswersWithCredentialsAreNeverStored) {
    // The second answer hides its password inside a list, so a look at the top fields alone would
    // let it be stored.
    const std::vector<std::pair<const char*, Json>> answers = {
        {"session token", {{"code", 0}, {"user_id", 9001}, {"xyy", "fresh-token"}}},
        {"messaging password inside a list", {{"code", 0}, {"info", {{{"user_id", 9001}, {"hx_pwd", "im-secret"}}}}}},
    };
    for (const auto& [name, answer] : answers) {
        SCOPED_TRACE(name);
        // Both cases use the same path, so the count has to start again at 0 for each.
        server().clearRequests();
        server().answer("/sport/get_user_info", Answer::json(answer));
        EXPECT_TRUE(post(kit(3600), "/sport/get_user_info", {{"get_hx", "1"}}).success);
        // The same request within the age limit would be served from the cache if the first answer
        // had been stored.
        EXPECT_FALSE(post(kit(3600), "/sport/get_user_info", {{"get_hx", "1"}}).completedInsideSend);
        EXPECT_EQ(server().requestCount("/sport/get_user_info"), 2u);
    }
    EXPECT_EQ(diskBytes().find("im-secret"), std::string::npos);
    EXPECT_EQ(diskBytes().find("fresh-token"), std::string::npos);
}

TEST_F(LocalCache, AProtocolCachedGetKeepsNoSecretAndIsTheAppsOwnFile) {
    server().answer("/sport/get_kind_list",
                    Answer::json({{"code", 0}, {"kinds", 3}}).withHeader("Cache-Control", "max-age=600"));
    // This kit has its local cache off, so the answer can only be kept because of its
    // Cache-Control header. The callbacks share ownership of the outcome and refer to no local
    // variable.
    auto get = [&] {
        auto out = std::make_shared<kittest::Outcome>();
        std::make_shared<ZVInHttpKit>()->getForm(
            url("/sport/get_kind_list"), {{"page", 1}},
            [out](const MSHttpOperation&, const Json& a) {
                out->done = out->success = true;
                out->answer = a;
            },
            [out](const MSHttpOperation&, const std::shared_ptr<MSError>& e) {
                out->done = true;
                out->error = e;
            });
        EXPECT_TRUE(runUntilTrue([&] { return out->done; }));
        return *out;
    };
    ASSERT_TRUE(get().success);
    const auto sent = server().lastRequestTo("/sport/get_kind_list");
    // A GET carries the token and the signature in its address, so an entry stored under the full
    // address would put both on disk.
    ASSERT_TRUE(sent && sent->queryParam("xyy") && sent->queryParam("sign"));
    const std::string sign = *sent->queryParam("sign");
    const std::string disk = diskBytes();
    ASSERT_FALSE(disk.empty()) << "the answer was stored by the protocol's rules";
    for (const std::string& secret : {std::string("session-token-1"), sign, platform::crypto::percentEncode(sign)}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(disk.find(secret), std::string::npos);
    }
    for (const auto& name : platform::files::list(cache_->folder())) {
        SCOPED_TRACE(name);
        struct stat st {};
        ASSERT_EQ(::stat(platform::files::join(cache_->folder(), name).c_str(), &st), 0);
        // The mask covers the rights of group and others: 0600 leaves 0, while 0644 would leave
        // 044 and fail.
        EXPECT_EQ(st.st_mode & 0077, 0u) << "readable by the app only";
    }
    // Still served from the cache, with no traffic.
    ASSERT_TRUE(get().success);
    EXPECT_EQ(server().requestCount("/sport/get_kind_list"), 1u);
}

TEST_F(LocalCache, NoSharedCacheMeansEveryRequestGoesOut) {
    // Takes away the cache that SetUp installed. cache_ still holds the object, but the kits no
    // longer reach it.
    platform::net::UrlCache::setShared(nullptr);
    server().answer("/sport/get_weather", Answer::json({{"code", 0}, {"weather", "sunny"}}));
    weather();
    EXPECT_FALSE(weather().completedInsideSend);
    EXPECT_EQ(server().requestCount("/sport/get_weather"), 2u);
}

}  // namespace
