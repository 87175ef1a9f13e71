/*
 * Drives the older request layer through store, fresh read, stale refetch and failure, using a
 * test server and a clock the tests move. A request is made through ZVNetworkService; its
 * cacheData is filled at creation when a stored answer exists, and the delegate turns finished and
 * failed callbacks into ZVCachedAnswer entries. The tests compare those entries with the server's
 * request counts, so the callback of a request that is sent has to be awaited before either is
 * read.
 */
#include <gtest/gtest.h>

#include "api/legacy/zv_cached_answer.h"
#include "api/legacy/zv_http_data_cache.h"
#include "api/legacy/zv_network_service.h"
#include "legacy_test.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/user_defaults.h"

using namespace legacytest;
using platform::testing::Answer;

namespace {

// A delegate that follows the layer's convention for cacheable requests.
class CachingDelegate : public platform::net::FormRequestDelegate {
public:
    // finished takes the layer's own request type, so this delegate may be given to
    // ZVFormDataRequest objects alone; the static_cast checks nothing at run time.
    void requestFinished(platform::net::FormRequest& r) override {
        answers.push_back(ZVCachedAnswer::finished(static_cast<ZVFormDataRequest&>(r)));
    }
    void requestFailed(platform::net::FormRequest& r) override {
        ++failures;
        // failed returns an empty value when nothing was stored, so failures grows with a failed
        // request in both cases and answers grows just when there is a fallback.
        if (auto stored = ZVCachedAnswer::failed(static_cast<ZVFormDataRequest&>(r))) answers.push_back(*stored);
    }
    std::vector<ZVCachedAnswer> answers;
    int failures = 0;
};

class CacheTest : public LegacyTest {
protected:
    void SetUp() override {
        LegacyTest::SetUp();
        delegate = std::make_shared<CachingDelegate>();
    }

    // A weather request answered and stored now.
    ZVNetworkService::Request storeWeather(const Json& answer) {
        server().answerOnce("/sport/get_weather", Answer::json(answer));
        auto r = ZVNetworkService::getWeatherWithUserID(kUser, delegate);
        EXPECT_TRUE(waitForCallback(r));
        return r;
    }

    // Sends a request that is never cached and waits until the server has it:
    // everything sent before it has arrived by then.
    void barrier() {
        // The null delegate keeps this request out of answers, whose size the tests compare.
        auto r = ZVNetworkService::getUserNumWithUserID(kUser, nullptr);
        ASSERT_TRUE(waitForCallback(r));
    }

    std::shared_ptr<CachingDelegate> delegate;
};

}  // namespace

TEST_F(CacheTest, StoredAnswerIsOfferedAndTheRequestStillSentWithCacheTimeZero) {
    // Two replies are queued so that the stored text and the new one differ: the second request
    // can then offer "first" from the store and still bring "second" from the server.
    server().answerOnce("/sport/get_user_info", Answer::json({{"code", 0}, {"info", "first"}}));
    server().answerOnce("/sport/get_user_info", Answer::json({{"code", 0}, {"info", "second"}}));
    auto first = ZVNetworkService::getUserInfo({12, 34}, delegate);
    EXPECT_FALSE(first->cacheData);
    EXPECT_FALSE(first->isGetCache);
    // The value string joins names and values in the order of the names: get_hx and 1, then
    // user_ids and 12,34, although the form sends user_ids first.
    EXPECT_EQ(first->requestValueString, "get_hx1user_ids12,34");
    ASSERT_TRUE(waitForCallback(first));
    ASSERT_EQ(delegate->answers.size(), 1u);
    EXPECT_EQ(delegate->answers[0].source, ZVCachedAnswer::Source::Server);
    EXPECT_EQ(first->cacheData, first->responseData());

    advance(1);
    auto second = ZVNetworkService::getUserInfo({12, 34}, delegate);
    ASSERT_TRUE(second->cacheData);
    EXPECT_EQ(platform::parseJson(*second->cacheData)["info"], "first");
    EXPECT_TRUE(second->isGetCache);
    // With a cache time of 0 the stored answer is offered at once but does not spare the request,
    // which is why a second one reaches the server below.
    EXPECT_EQ(second->cacheTimeLength, 0);
    auto shown = ZVCachedAnswer::storedAnswer(*second);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isCached());
    // The clock moved by one second after the answer was stored, so its date must be now minus 1.
    EXPECT_EQ(shown->storedAt, platform::now() - 1);
    ASSERT_TRUE(waitForCallback(second));
    EXPECT_EQ(server().requestCount("/sport/get_user_info"), 2u);
    ASSERT_EQ(delegate->answers.size(), 2u);
    EXPECT_EQ(platform::parseJson(delegate->answers[1].bytes)["info"], "second");
    EXPECT_FALSE(delegate->answers[1].isCached());
}

TEST_F(CacheTest, FreshStoredAnswerSendsNothingAndAStaleOneIsFetchedAgain) {
    storeWeather({{"code", 0}, {"weather", "sunny"}});
    ASSERT_EQ(server().requestCount("/sport/get_weather"), 1u);

    advance(10800);  // exactly as old as the cache time: still fresh
    auto fresh = ZVNetworkService::getWeatherWithUserID(kUser, delegate);
    // A fresh answer brings no callback, so waiting on this request would fail; its data is read
    // straight from cacheData.
    EXPECT_FALSE(fresh->isExecuting());
    EXPECT_TRUE(fresh->answeredFromCache);
    EXPECT_EQ(fresh->cacheTimeLength, 10800);
    ASSERT_TRUE(fresh->cacheData);
    EXPECT_EQ(platform::parseJson(*fresh->cacheData)["weather"], "sunny");
    barrier();
    runUntilIdle();
    EXPECT_EQ(server().requestCount("/sport/get_weather"), 1u);
    EXPECT_EQ(delegate->answers.size(), 1u);  // no callback for the fresh one

    // One second more makes the age 10801, past the limit of 10800, so the answer is still offered
    // but also fetched again.
    advance(1);
    server().answerOnce("/sport/get_weather", Answer::json({{"code", 0}, {"weather", "rain"}}));
    auto stale = ZVNetworkService::getWeatherWithUserID(kUser, delegate);
    EXPECT_TRUE(stale->isGetCache);
    EXPECT_FALSE(stale->answeredFromCache);
    ASSERT_TRUE(waitForCallback(stale));
    EXPECT_EQ(server().requestCount("/sport/get_weather"), 2u);
    ASSERT_EQ(delegate->answers.size(), 2u);
    EXPECT_EQ(platform::parseJson(delegate->answers[1].bytes)["weather"], "rain");
    // The new answer replaced the stored one.
    auto after = ZVNetworkService::getWeatherWithUserID(kUser, delegate);
    EXPECT_EQ(platform::parseJson(*after->cacheData)["weather"], "rain");
    EXPECT_TRUE(after->answeredFromCache);
}

TEST_F(CacheTest, EntryDatedInTheFutureIsNotFresh) {
    storeWeather({{"code", 0}, {"weather", "sunny"}});
    // The entry now lies 3600 seconds ahead of the clock. Its age would be -3600, which is below
    // 10800, so freshness needs a lower bound as well as an upper one.
    clock_->set(platform::now() - 3600);  // the clock was set back
    auto r = ZVNetworkService::getWeatherWithUserID(kUser, delegate);
    EXPECT_TRUE(r->isGetCache);
    EXPECT_TRUE(r->isExecuting());
    ASSERT_TRUE(waitForCallback(r));
    EXPECT_EQ(server().requestCount("/sport/get_weather"), 2u);
}

TEST_F(CacheTest, RequestThatMayNotCacheNeitherReadsNorWrites) {
    auto first = ZVNetworkService::getUserNumWithUserID(kUser, delegate);
    ASSERT_TRUE(waitForCallback(first));
    auto second = ZVNetworkService::getUserNumWithUserID(kUser, delegate);
    EXPECT_FALSE(second->canCache);
    EXPECT_FALSE(second->requestValueString);
    EXPECT_FALSE(second->cacheData);
    EXPECT_FALSE(second->isGetCache);
    ASSERT_TRUE(waitForCallback(second));
    for (const auto& key : platform::UserDefaults::standard().keys()) {
        EXPECT_NE(key.rfind("zv_http_cache_", 0), 0u) << key;
    }
}

TEST_F(CacheTest, FailureFallsBackToTheStoredAnswerMarkedAsCached) {
    storeWeather({{"code", 0}, {"weather", "sunny"}});
    // Taken before the clock moves, to be compared with the fallback's date: the old answer keeps
    // the time it was stored and does not take the time of the failure.
    const double storedAt = platform::now();
    advance(86400);  // long stale
    setNetworkDown();
    auto r = ZVNetworkService::getWeatherWithUserID(kUser, delegate);
    ASSERT_TRUE(runUntil([&] { return delegate->failures == 1; }, 15));
    ASSERT_EQ(delegate->answers.size(), 2u);
    const auto& fallback = delegate->answers[1];
    EXPECT_EQ(fallback.source, ZVCachedAnswer::Source::StoredAfterFailure);
    EXPECT_TRUE(fallback.isCached());
    EXPECT_EQ(fallback.storedAt, storedAt);
    EXPECT_EQ(platform::parseJson(fallback.bytes)["weather"], "sunny");
    EXPECT_FALSE(r->error().ok());  // the failure stays visible
    EXPECT_TRUE(r->answeredFromCache);

    // Without a stored answer there is nothing to fall back to.
    auto other = ZVNetworkService::getUserInfo({99}, delegate);
    ASSERT_TRUE(runUntil([&] { return delegate->failures == 2; }, 15));
    EXPECT_EQ(delegate->answers.size(), 2u);
}

TEST_F(CacheTest, StoredAnswersBelongToTheUserTheyWereFetchedFor) {
    storeWeather({{"code", 0}, {"weather", "for 42"}});
    // The request still asks about user 42, so its fields are the same; the signed-in user must
    // therefore be part of what separates the entries.
    signIn(43, "tok-43");
    auto asOther = ZVNetworkService::getWeatherWithUserID(kUser, delegate);
    EXPECT_FALSE(asOther->cacheData);
    ASSERT_TRUE(waitForCallback(asOther));

    signIn(kUser, kToken);
    auto again = ZVNetworkService::getWeatherWithUserID(kUser, delegate);
    ASSERT_TRUE(again->cacheData);
    EXPECT_EQ(platform::parseJson(*again->cacheData)["weather"], "for 42");

    ZVHttpDataCache::removeCacheOfUser("42");
    auto afterSignOut = ZVNetworkService::getWeatherWithUserID(kUser, delegate);
    EXPECT_FALSE(afterSignOut->cacheData);
    // User 43's entry is still there.
    signIn(43, "tok-43");
    // This reads the entry that asOther stored, which is why its callback was awaited before the
    // user changed.
    EXPECT_TRUE(ZVNetworkService::getWeatherWithUserID(kUser, delegate)->cacheData);
}

TEST_F(CacheTest, EntriesHoldNoSecretsAndNoFieldValuesInTheirNames) {
    server().answer("/sport/get_phone_registerd",
                    Answer::json({{"code", 0},
                                  {"registerd", 1},
                                  {"info", {{"nick", "n"}, {"hx_pwd", "im-secret"}, {"xyy", "token-in-answer"}}}}));
    auto r = ZVNetworkService::getPhoneRegisterd("13800138000", delegate);
    ASSERT_TRUE(waitForCallback(r));
    auto& defaults = platform::UserDefaults::standard();
    int entries = 0;
    for (const auto& key : defaults.keys()) {
        if (key.rfind("zv_http_cache_", 0) != 0) continue;
        ++entries;
        EXPECT_EQ(key.find("13800138000"), std::string::npos);
        EXPECT_EQ(key.find(kToken), std::string::npos);
        EXPECT_EQ(key.find("sign"), std::string::npos);
    }
    EXPECT_EQ(entries, 2);  // the answer and its date
    // The entry is read back through the request itself. Its ordinary fields survive, while hx_pwd
    // and xyy are removed from the nested object before storing.
    auto stored = ZVHttpDataCache::getFromCache(*r);
    ASSERT_TRUE(stored);
    Json answer = platform::parseJson(*stored);
    EXPECT_EQ(answer["registerd"], 1);
    EXPECT_EQ(answer["info"]["nick"], "n");
    EXPECT_FALSE(answer["info"].contains("hx_pwd"));
    EXPECT_FALSE(answer["info"].contains("xyy"));
    EXPECT_EQ(stored->find("im-secret"), std::string::npos);
}

TEST_F(CacheTest, SameFieldsInAnotherOrderShareOneEntry) {
    // Builds a request by hand in the order the steps need: canCache first, the fields between
    // pretreatment and aftertreatment, and aftertreatment last, with a cache time of 0.
    auto make = [&](const Pairs& values) {
        auto r = ZVFormDataRequest::requestWithURL(ZVNetworkService::apiBase() + "sport/x");
        r->canCache = true;
        ZVNetworkService::pretreatmentWithRequest(*r);
        // addPostValue takes the value before the name, so the pair is passed in reverse.
        for (const auto& [k, v] : values) r->addPostValue(v, k);
        ZVNetworkService::aftertreatmentWithRequest(r, 0, nullptr);
        return r;
    };
    auto a = make({{"a", "1"}, {"b", "2"}});
    auto b = make({{"b", "2"}, {"a", "1"}});
    auto c = make({{"a", "1"}, {"b", "3"}});
    EXPECT_EQ(a->cacheKey, b->cacheKey);
    // c has the same names as a but another value for b, so values take part in the key and not
    // just names.
    EXPECT_NE(a->cacheKey, c->cacheKey);
    EXPECT_EQ(a->requestValueString, "a1b2");
    ASSERT_TRUE(waitForCallback(a) && waitForCallback(b) && waitForCallback(c));
}
