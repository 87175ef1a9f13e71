// What the server receives: the common parameters, the signature (checked
// here from the received form alone) and the session token, and how a token
// picked up from an answer travels on.
#include <gtest/gtest.h>

#include "api/kit/zv_in_http_kit.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/util/ms_app_kit.h"
#include "kit_test_support.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/user_defaults.h"

namespace {

using kittest::expectedBaseString;
using kittest::expectedSign;

// Posts forms through a kit and checks what the server recorded. The expected signature is worked
// out again from the received pairs, not from the parameters handed to the kit, so a value damaged
// on the way or a pair left out of signing shows as a mismatch. User, token and settings are
// shared state, which each test sets before its first send because the kit takes its common fields
// and token from there.
class RequestParams : public kittest::KitServerTest {
protected:
    // The path as the signature sees it: what follows "http://127.0.0.1".
    std::string signedPath(const std::string& path) { return ":" + std::to_string(server().port()) + path; }

    // When nothing arrived the test is marked as failed and goes on with an empty record, so
    // callers can read fields without checking for a missing request first.
    platform::testing::RecordedRequest lastTo(const std::string& path) {
        auto r = server().lastRequestTo(path);
        EXPECT_TRUE(r.has_value()) << "nothing reached " << path;
        return r.value_or(platform::testing::RecordedRequest{});
    }

    // For a form holding just k=v on port 8080, the text to sign starts as
    // "POST&:8080/sport/report&k=v" and ends as "POST&%3A8080%2Fsport%2Freport&k%3Dv". A mismatch
    // prints that text, which shows the fields and their order.
    void expectSignedWith(const platform::testing::RecordedRequest& r, const std::string& secret) {
        const std::string base = expectedBaseString(signedPath(r.path), r.form);
        EXPECT_EQ(r.field("sign").value_or(""), expectedSign(secret, base)) << base;
    }
};

TEST_F(RequestParams, SignedInRequestCarriesCommonFieldsSignatureAndToken) {
    signIn(9001, "tok-9001");
    // Each value tries something: a "&" in a field left out of the signature, a number that must
    // become text, a capital letter that sorts before the small ones, and accents, a space and a
    // percent sign in a signed field.
    const Json params = {{"user_ids", "12,34"}, {"nick", "Ann & Bob"}, {"amount", 1.5},
                         {"Zeta", "z"},         {"source", "mine"},    {"remark", "café 100%"}};
    auto out = post(std::make_shared<ZVInHttpKit>(), "/sport/get_user_info", params);
    ASSERT_TRUE(out.success);

    auto r = lastTo("/sport/get_user_info");
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.contentMimeType(), "application/x-www-form-urlencoded");
    const Json f = r.formJson();
    EXPECT_EQ(f["language"], MSLocalizable::shared().language());
    EXPECT_EQ(f["timezone"], "+8");
    EXPECT_EQ(f["locale"], "CN");
    EXPECT_EQ(f["ver"], MSAppKit::getAppVersion());
    EXPECT_EQ(f["source"], "dar_edov");  // the caller's value is overwritten
    EXPECT_EQ(f["client_user_id"], "9001");
    EXPECT_EQ(f["open_source"], "velora");
    EXPECT_EQ(f["xyy"], "tok-9001");
    EXPECT_EQ(f["user_ids"], "12,34");
    EXPECT_EQ(f["nick"], "Ann & Bob");
    EXPECT_EQ(f["amount"], "1.5");
    EXPECT_EQ(f["Zeta"], "z");
    EXPECT_EQ(f["remark"], "café 100%");
    // Five fields of the caller, seven common ones, the token and the signature make 14. The
    // caller's source does not add one, since it shares its name with a common field.
    EXPECT_EQ(f.size(), 14u) << f.dump();
    expectSignedWith(r, platform::Settings::shared().text("api.sign_secret"));
}

TEST_F(RequestParams, ListsAndObjectsAreSignedAsTheirSentPairs) {
    // The keys are sorted as they are sent. "phones2" comes before "phones[]" because "2" sorts
    // before "[", while by the caller's names "phones" would come first. The repeated 139 checks
    // that equal values are neither merged nor reordered.
    post(std::make_shared<ZVInHttpKit>(), "/sport/upload_contact_info",
         {{"phones", Json::array({"139", "137", "139"})}, {"ext", {{"a", 1}}}, {"phones2", "x"}});
    auto r = lastTo("/sport/upload_contact_info");
    std::vector<std::string> phones;
    for (const auto& [k, v] : r.form)
        if (k == "phones[]") phones.push_back(v);
    EXPECT_EQ(phones, (std::vector<std::string>{"139", "137", "139"}));
    EXPECT_EQ(r.field("ext[a]"), "1");
    expectSignedWith(r, platform::Settings::shared().text("api.sign_secret"));
}

TEST_F(RequestParams, AHostWithUserInfoIsSignedOverThePathAsSent) {
    const std::string host = baseUrl();  // http://127.0.0.1:port
    platform::Settings::shared().set("api.host", "http://probe@" + host.substr(7));
    auto kit = std::make_shared<ZVInHttpKit>();
    bool done = false;
    // Calls the kit directly because post() takes a path and builds the address itself. Either
    // outcome ends the wait, since only the request as received matters here.
    kit->postForm(
        "http://probe@" + host.substr(7) + "/sport/get_user_num", {{"k", "v"}},
        [&](const MSHttpOperation&, const Json&) { done = true; },
        [&](const MSHttpOperation&, const std::shared_ptr<MSError>&) { done = true; });
    ASSERT_TRUE(runUntilTrue([&] { return done; }));
    expectSignedWith(lastTo("/sport/get_user_num"), platform::Settings::shared().text("api.sign_secret"));
}

TEST_F(RequestParams, TokenAndFreeTextsLeaveTheSignatureAlone) {
    signIn(9001, "first");
    post(std::make_shared<ZVInHttpKit>(), "/sport/modify_user_info", {{"sex", 1}, {"nick", "A"}});
    // The signature to compare with. The second request changes the token and the nick, neither of
    // which is signed, and must give the same one.
    const std::string first = lastTo("/sport/modify_user_info").field("sign").value_or("");
    signIn(9001, "second");
    post(std::make_shared<ZVInHttpKit>(), "/sport/modify_user_info", {{"sex", 1}, {"nick", "B"}});
    auto r = lastTo("/sport/modify_user_info");
    EXPECT_EQ(r.field("xyy"), "second");
    EXPECT_EQ(r.field("sign").value_or(""), first);
    // The counter-check: sex is a signed field, so changing it from 1 to 0 must change the
    // signature. Without this, a constant signature would pass the test.
    post(std::make_shared<ZVInHttpKit>(), "/sport/modify_user_info", {{"sex", 0}, {"nick", "B"}});
    EXPECT_NE(lastTo("/sport/modify_user_info").field("sign").value_or(""), first);
}

TEST_F(RequestParams, OnlineKeySignsWhenPresentEvenEmpty) {
    auto& defaults = platform::UserDefaults::standard();
    for (const std::string key : {"online-key-1234567890&", ""}) {
        SCOPED_TRACE("key \"" + key + "\"");
        // The stored entry takes the place of the api.sign_secret setting that the other tests
        // check against. It is read anew, as each round changes it and then uses a new kit.
        defaults.setDictionary("um_online_dic", Json{{"hmac_sha1", key}});
        post(std::make_shared<ZVInHttpKit>(), "/sport/get_weather", {{"city", "hz"}});
        expectSignedWith(lastTo("/sport/get_weather"), key);
    }
}

TEST_F(RequestParams, TextThatIsNotUtf8IsStillSentAndSigned) {
    // With the log running, writing the request to it has to cope with the broken text as well,
    // not only the sending.
    MSLog::logIntial();
    // 0xE4 opens a UTF-8 sequence of three bytes and only one more follows.
    const std::string cut = "\xe4\xbd";  // a character cut in half
    // The cut text goes into two fields because content is left out of the signature while "to" is
    // part of it, so the raw bytes pass through signing too.
    auto out = post(std::make_shared<ZVInHttpKit>(), "/sport/send_message", {{"content", cut}, {"to", cut}});
    EXPECT_TRUE(out.success);
    auto r = lastTo("/sport/send_message");
    EXPECT_EQ(r.field("to"), cut);
    expectSignedWith(r, platform::Settings::shared().text("api.sign_secret"));
    MSLog::flush();
    MSLog::resetForTesting();
}

TEST_F(RequestParams, WithoutUserNoUserIdAndNoToken) {
    // A token is in the store, but nobody is signed in, so it must not be picked up.
    platform::SecureStore::shared().set("9001_xyy", "someone-elses");
    // Null parameters count as an empty form: the common fields and the signature are still added.
    post(std::make_shared<ZVInHttpKit>(), "/sport/get_kind_list", Json());
    auto r = lastTo("/sport/get_kind_list");
    EXPECT_FALSE(r.field("client_user_id"));
    EXPECT_FALSE(r.field("xyy"));
    for (const char* key : {"ver", "source", "open_source", "language", "timezone", "locale", "sign"}) {
        EXPECT_TRUE(r.field(key)) << key;
    }
    expectSignedWith(r, platform::Settings::shared().text("api.sign_secret"));
}

TEST_F(RequestParams, ExcludedHostGetsNoLanguageZoneOrLocale) {
    platform::Settings::shared().set("api.common_params_excluded_host", "127.0.0.1");
    post(std::make_shared<ZVInHttpKit>(), "/sport/report", {{"k", "v"}});
    auto r = lastTo("/sport/report");
    EXPECT_FALSE(r.field("language"));
    EXPECT_FALSE(r.field("timezone"));
    EXPECT_FALSE(r.field("locale"));
    // The exclusion takes away three fields only. The version still goes out, and the signature
    // covers the smaller set.
    EXPECT_EQ(r.field("ver"), MSAppKit::getAppVersion());
    expectSignedWith(r, platform::Settings::shared().text("api.sign_secret"));
}

TEST_F(RequestParams, TheExcludedHostMatchesInAnyCase) {
    platform::Settings::shared().set("api.common_params_excluded_host", "API.Example.COM");
    auto kit = std::make_shared<ZVInHttpKit>();
    for (const char* url : {"https://api.example.com/x", "https://Api.Example.Com/x"}) {
        SCOPED_TRACE(url);
        // Asks for the fields directly, without sending, so names of hosts that do not exist can
        // be used.
        const Json f = kit->solveRequestParameter(Json::object(), url);
        EXPECT_FALSE(f.contains("language"));
        EXPECT_FALSE(f.contains("timezone"));
    }
    // The counter-check: a host that differs in its first label alone still gets the language.
    EXPECT_TRUE(kit->solveRequestParameter(Json::object(), "https://other.example.com/x").contains("language"));
}

TEST_F(RequestParams, OutsideKitSendsFieldsAsGiven) {
    signIn(9001, "tok");
    server().answer("/location/ip", platform::testing::Answer::json({{"status", 2}}));
    auto out = post(std::make_shared<ZVOutHttpKit>(), "/location/ip", {{"ak", "key"}});
    EXPECT_TRUE(out.success);  // every decoded answer counts as success
    auto r = lastTo("/location/ip");
    // Compares the whole form, so a common field, a signature or the token of the signed-in user
    // would each make it fail.
    EXPECT_EQ(r.form, (std::vector<std::pair<std::string, std::string>>{{"ak", "key"}}));
}

TEST_F(RequestParams, TokenFromAnAnswerIsStoredAndSentNext) {
    // Sets the user without a token, so the sign-in request below has none to send and the stored
    // one can only come from the answer.
    signIn(9001);
    auto& store = platform::SecureStore::shared();
    server().answerOnce("/sport/login",
                        platform::testing::Answer::json({{"code", 0}, {"user_id", 9001}, {"xyy", "T1"}}));
    auto kit = std::make_shared<ZVInHttpKit>();
    ASSERT_TRUE(post(kit, "/sport/login", {{"phone", "13800000000"}}).success);
    // The entry's name is the user id followed by "_xyy", with the id taken from the answer.
    EXPECT_EQ(store.get("9001_xyy"), "T1");
    EXPECT_FALSE(lastTo("/sport/login").field("xyy"));

    // A new kit reads the stored token; the same kit adopted it.
    post(std::make_shared<ZVInHttpKit>(), "/sport/get_user_info", Json::object());
    EXPECT_EQ(lastTo("/sport/get_user_info").field("xyy"), "T1");
    post(kit, "/sport/check_xyy", Json::object());
    EXPECT_EQ(lastTo("/sport/check_xyy").field("xyy"), "T1");

    // A sign-in answer for another user is that user's session; the kit
    // keeps its own.
    server().answerOnce("/sport/login",
                        platform::testing::Answer::json({{"code", 0}, {"user_id", "77"}, {"xyy", "T77"}}));
    // The answer gives the id as the text "77" where the one before gave a number; both must lead
    // to an entry. The kit stores this token but does not take it over, or its next request for
    // user 9001 would go out with the session of user 77.
    post(kit, "/sport/login", Json::object());
    EXPECT_EQ(store.get("77_xyy"), "T77");
    post(kit, "/sport/check_xyy", Json::object());
    EXPECT_EQ(lastTo("/sport/check_xyy").field("xyy"), "T1");

    // A token without its user id names no entry.
    server().answerOnce("/sport/x", platform::testing::Answer::json({{"code", 0}, {"xyy", "orphan"}}));
    post(kit, "/sport/x", Json::object());
    // The two entries are those of 9001 and 77. The token without an id has added none.
    EXPECT_EQ(store.names().size(), 2u);
}

TEST_F(RequestParams, OnlySuccessfulAnswersForTheRightUserHandOutASession) {
    signIn(9001, "T1");
    auto& store = platform::SecureStore::shared();
    using platform::testing::Answer;
    struct Case {
        const char* name;
        std::string path;
        Json answer;
        // What the store must hold after the case. The store is not emptied between cases, so the
        // values build up: T1 stands through the first five, the sixth replaces it with T4, and
        // the last adds T77 and leaves T4 alone. Moving a case means changing the values of its
        // neighbours.
        std::optional<std::string> token9001, token77;
    };
    const std::vector<Case> cases = {
        {"refused answer for the signed-in user",
         "/sport/y",
         {{"code", 4004}, {"user_id", 9001}, {"xyy", "T2"}},
         "T1",
         std::nullopt},
        {"refused answer naming another user",
         "/sport/y",
         {{"code", 4004}, {"user_id", 77}, {"xyy", "X"}},
         "T1",
         std::nullopt},
        {"refused sign-in answer", "/sport/login", {{"code", 1}, {"user_id", 77}, {"xyy", "X"}}, "T1", std::nullopt},
        {"a code that is no integer",
         "/sport/y",
         {{"code", "E01"}, {"user_id", 9001}, {"xyy", "T3"}},
         "T1",
         std::nullopt},
        {"an ordinary answer naming another user",
         "/sport/union_bind",
         {{"code", 0}, {"user_id", 77}, {"xyy", "X"}},
         "T1",
         std::nullopt},
        {"a new token of the signed-in user",
         "/sport/y",
         {{"code", 0}, {"user_id", 9001}, {"xyy", "T4"}},
         "T4",
         std::nullopt},
        {"a sign-in answer of the user it signs in",
         "/zv_auth/open_wechat_connect_v2",
         {{"code", 0}, {"user_id", 77}, {"xyy", "T77"}},
         "T4",
         "T77"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().answerOnce(c.path, Answer::json(c.answer));
        // A new kit for each case, so only the store carries anything from one case to the next.
        post(std::make_shared<ZVInHttpKit>(), c.path, Json::object());
        // An expected value of nullopt means that no entry may exist, which is not the same as an
        // empty token.
        EXPECT_EQ(store.get("9001_xyy"), c.token9001);
        EXPECT_EQ(store.get("77_xyy"), c.token77);
    }
}

// A ride's point list as the upload form carries it: tens of thousands of
// characters that all need encoding.
std::string pointListOf(int points) {
    Json list = Json::array();
    for (int i = 0; i < points; ++i)
        list.push_back(
            {{"a", 30250000 + i}, {"b", 120150000 - i}, {"time", 1700000000 + i}, {"intro", "{\"altitude\":12.5}"}});
    // The list travels as text in a single field. Each point takes 76 characters, so 3 points make
    // 232, 4000 make 308001 and 60000 about 4.6 million.
    return list.dump();
}

// A long form is signed, encoded and compressed away from the main thread:
// it reaches the server with the fields, token and signature a short one has.
TEST_F(RequestParams, LongFormsArriveSignedLikeShortOnes) {
    signIn(9001, "tok-9001");
    const std::string secret = platform::Settings::shared().text("api.sign_secret");
    // One size on each side of the 64 KB from which a body is compressed: 232 bytes stay plain,
    // 308001 do not.
    for (const int points : {3, 4000}) {
        SCOPED_TRACE(points);
        const std::string detail = pointListOf(points);
        // feeling is not signed, yet it must arrive unchanged, with its "&" not taken for the
        // start of another field.
        auto out = post(std::make_shared<ZVInHttpKit>(), "/sport/report_runner_info",
                        {{"user_id", "9001"}, {"detail", detail}, {"feeling", "累 & 好"}});
        ASSERT_TRUE(out.success);
        // Holds for the short form as well: callers cannot tell the two ways of sending apart by
        // when the completion comes.
        EXPECT_FALSE(out.completedInsideSend);
        auto r = lastTo("/sport/report_runner_info");
        EXPECT_EQ(r.field("detail"), detail);
        EXPECT_EQ(r.field("feeling"), "累 & 好");
        EXPECT_EQ(r.field("xyy"), "tok-9001");
        EXPECT_EQ(r.field("client_user_id"), "9001");
        expectSignedWith(r, secret);
        EXPECT_EQ(r.hasHeader("Content-Encoding"), detail.size() >= 64 * 1024) << detail.size();
    }
}

// Deleting a record cancels its upload: a long form cancelled while it is
// still being built is never sent, and the kit reports the cancel.
TEST_F(RequestParams, ALongFormCancelledBeforeItIsBuiltIsNeverSent) {
    signIn(9001, "tok-9001");
    auto kit = std::make_shared<ZVInHttpKit>();
    // The callbacks refer to this local variable, so the test waits for the completion before it
    // goes on.
    kittest::Outcome out;
    // About 4.6 MB of text that must be encoded, so the building is still going on when cancel
    // follows right after the call.
    kit->postForm(
        url("/sport/report_runner_info"), {{"user_id", "9001"}, {"detail", pointListOf(60000)}},
        [&](const MSHttpOperation&, const Json&) { out.done = out.success = true; },
        [&](const MSHttpOperation&, const std::shared_ptr<MSError>& e) {
            out.done = true;
            out.error = e;
        });
    kit->cancel();
    ASSERT_TRUE(runUntilTrue([&] { return out.done; }));
    ASSERT_TRUE(out.error);
    // The cancel has to be reported although no request ever existed on the network, or the caller
    // would wait for a completion that never comes.
    EXPECT_EQ(out.error->httpError, MSHttpCodeCancelled);
    // The form's building ends; a request sent after it answers once
    // whatever went before it has arrived.
    platform::GlobalQueue::high().waitIdle();
    runUntilIdle();
    ASSERT_TRUE(post(std::make_shared<ZVInHttpKit>(), "/sport/get_user_info", Json::object()).success);
    // Only now does a count of 0 mean something: asked earlier, it could just say that the form
    // was still on its way.
    EXPECT_EQ(server().requestCount("/sport/report_runner_info"), 0u);
}

}  // namespace
