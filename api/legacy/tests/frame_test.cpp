/*
 * Pins down the frame that the service puts around an API form request: the mirror of post values,
 * the text built from it, the HMAC over that text, and the fields ver, source, sign and xyy. The
 * early tests build a request by hand and call pretreatmentWithRequest before adding values,
 * because that call creates the mirror and the signature is computed from it. Later tests use the
 * service's own calls and read the form that the test server recorded. The rest cover what log
 * lines may show and a few helpers.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "api/legacy/zv_network_service.h"
#include "foundation/log/ms_log.h"
#include "legacy_test.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/user_defaults.h"

using namespace legacytest;

namespace {

class FrameTest : public LegacyTest {};

// The path is given without a leading slash, yet the signed text shows it with one, as %2F.
ZVFormDataRequestPtr requestFor(const std::string& path) {
    return ZVFormDataRequest::requestWithURL(ZVNetworkService::apiBase() + path);
}

}  // namespace

TEST_F(FrameTest, MirrorFollowsThePostValues) {
    auto r = requestFor("sport/get_user_num");
    r->addPostValue("before", "early");  // no mirror yet: only the form has it
    ZVNetworkService::pretreatmentWithRequest(*r);
    r->addPostValue(7, "a");
    r->addPostValue("x", "b");
    // The key b is posted twice: the form keeps both pairs in order, while the mirror has one
    // entry per key, so y replaces x.
    r->addPostValue("y", "b");
    // A null value is dropped before it reaches the form or the mirror, and so is the empty key on
    // the next line; neither shows up in the expected lists.
    r->addPostValue(nullptr, "c");
    r->addPostValue("v", "");
    r->addPostValue(2.5, "d");

    // Pairs are key first, the reverse of addPostValue's arguments, and numbers are held as text,
    // so 7 becomes "7" and 2.5 becomes "2.5".
    const Pairs expectedForm = {{"early", "before"}, {"a", "7"}, {"b", "x"}, {"b", "y"}, {"d", "2.5"}};
    EXPECT_EQ(r->postValues(), expectedForm);
    const ZVFormDataRequest::Mirror expectedMirror = {{"a", "7"}, {"b", "y"}, {"d", "2.5"}};
    // An assertion, because the next check dereferences the optional.
    ASSERT_TRUE(r->keyValueDictionary);
    EXPECT_EQ(*r->keyValueDictionary, expectedMirror);

    // A second preparation empties the mirror again.
    ZVNetworkService::pretreatmentWithRequest(*r);
    EXPECT_TRUE(r->keyValueDictionary->empty());
}

TEST_F(FrameTest, SignatureOfTheWorkedExample) {
    auto r = requestFor("sport/get_user_num");
    ZVNetworkService::pretreatmentWithRequest(*r);
    r->addPostValue(42, "user_id");
    r->addPostValue("5", "ver");
    r->addPostValue("dar_edov", "source");
    // The pairs are sorted by key, so source comes first although it was posted last. They are
    // joined as key=value with &, and that whole text is percent-encoded once, which turns = into
    // %3D and the joining & into %26. The two plain & are the separators around the path.
    EXPECT_EQ(ZVNetworkService::signatureBaseString(*r),
              "POST&%2Fsport%2Fget_user_num&source%3Ddar_edov%26user_id%3D42%26ver%3D5");
    EXPECT_EQ(
        ZVNetworkService::encodeToPercentEscapeString("POST&/sport/get_user_num&source=dar_edov&user_id=42&ver=5"),
        "POST%26%2Fsport%2Fget_user_num%26source%3Ddar_edov%26user_id%3D42%26ver%3D5");
    const std::string sign = ZVNetworkService::getSignStringWith(*r);
    // HMAC-SHA1 gives 20 bytes, which Base64 writes as 28 characters, padding included.
    EXPECT_EQ(sign.size(), 28u);
    EXPECT_EQ(sign, ZVNetworkService::hmac_sha1(platform::Settings::shared().text("api.sign_secret"),
                                                ZVNetworkService::signatureBaseString(*r)));
}

TEST_F(FrameTest, SignedTextCases) {
    struct Case {
        const char* name;
        Pairs values;
        const char* expected;
    };
    // Sorting goes by byte value, so Zed comes before runner_id. The value a&b is signed as a%26b,
    // which looks just like a pair separator because the joined text is encoded in one go. Escapes
    // are decoded first, but a plus sign is not read as a space: %E4%BD%A0+x ends in %2Bx. A
    // percent sign that starts no escape is kept and becomes %25. With no values, the third part
    // and its & are left out.
    const std::vector<Case> cases = {
        {"byte order of keys",
         {{"user_id", "1"}, {"source", "s"}, {"runner_id", "9"}, {"ver", "2"}, {"Zed", "z"}},
         "POST&%2Fsport%2Fx&Zed%3Dz%26runner_id%3D9%26source%3Ds%26user_id%3D1%26ver%3D2"},
        {"a key that begins a longer key sorts first", {{"ab", "2"}, {"a", "1"}}, "POST&%2Fsport%2Fx&a%3D1%26ab%3D2"},
        {"an ampersand inside a value stays encoded",
         {{"q", "a&b"}, {"a", "1"}},
         "POST&%2Fsport%2Fx&a%3D1%26q%3Da%26b"},
        {"escapes are decoded before signing", {{"q", "%E4%BD%A0+x"}}, "POST&%2Fsport%2Fx&q%3D%E4%BD%A0%2Bx"},
        {"a lone percent is signed as sent", {{"q", "100%"}}, "POST&%2Fsport%2Fx&q%3D100%25"},
        {"no values", {}, "POST&%2Fsport%2Fx"},
    };
    for (const auto& c : cases) {
        auto r = requestFor("sport/x");
        ZVNetworkService::pretreatmentWithRequest(*r);
        // The pair is key first while addPostValue takes the value first, hence the swap.
        for (const auto& [k, v] : c.values) r->addPostValue(v, k);
        EXPECT_EQ(ZVNetworkService::signatureBaseString(*r), c.expected) << c.name;
    }
    // A URL outside the API base is signed whole.
    auto outside = ZVFormDataRequest::requestWithURL("http://other.test/p");
    ZVNetworkService::pretreatmentWithRequest(*outside);
    // The full URL stands where the path would be, still with a slash in front, which gives
    // %2Fhttp.
    EXPECT_EQ(ZVNetworkService::signatureBaseString(*outside), "POST&%2Fhttp%3A%2F%2Fother.test%2Fp");
}

// The counts 9 and 30 given to std::string keep the zero bytes inside the arguments; without them
// the literals would already end there and the cut would go untested.
TEST_F(FrameTest, HmacAndPercentEncoding) {
    // RFC 2202, test case 2.
    EXPECT_EQ(ZVNetworkService::hmac_sha1("Jefe", "what do ya want for nothing?"), "7/zfauXrL6LSdBbV8YTfnCWafHk=");
    // Key and text end at a zero byte.
    EXPECT_EQ(
        ZVNetworkService::hmac_sha1(std::string("Jefe\0junk", 9), std::string("what do ya want for nothing?\0x", 30)),
        "7/zfauXrL6LSdBbV8YTfnCWafHk=");
    // Letters, digits and - . _ ~ pass unchanged, a space becomes %20 rather than a plus, and é is
    // encoded as its two UTF-8 bytes.
    EXPECT_EQ(ZVNetworkService::encodeToPercentEscapeString("aZ09-._~!*'();:@&=+$,/?%#[] é"),
              "aZ09-._~%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20%C3%A9");
}

TEST_F(FrameTest, FormCarriesCommonValuesSignatureAndToken) {
    auto r = ZVNetworkService::getUserNumWithUserID(kUser, recorder);
    ASSERT_TRUE(waitForCallback(r));
    auto got = received("/sport/get_user_num");
    EXPECT_EQ(got.method, "POST");
    const std::string ver = platform::Bundle::main().buildNumber();
    ASSERT_FALSE(ver.empty());
    // An assertion, because the checks below index the form up to 4.
    ASSERT_EQ(got.form.size(), 5u);
    EXPECT_EQ(got.form[0], (std::pair<std::string, std::string>{"user_id", "42"}));
    EXPECT_EQ(got.form[1], (std::pair<std::string, std::string>{"ver", ver}));
    EXPECT_EQ(got.form[2], (std::pair<std::string, std::string>{"source", "dar_edov"}));
    EXPECT_EQ(got.form[3].first, "sign");
    EXPECT_EQ(got.form[4], (std::pair<std::string, std::string>{"xyy", kToken}));
    // ver and source are signed, sign and xyy are not.
    EXPECT_EQ(got.form[3].second, ZVNetworkService::hmac_sha1(
                                      platform::Settings::shared().text("api.sign_secret"),
                                      "POST&%2Fsport%2Fget_user_num&source%3Ddar_edov%26user_id%3D42%26ver%3D" + ver));
    // Signing removes the mirror, so a value added afterwards reaches the form but not the signed
    // text.
    EXPECT_FALSE(r->keyValueDictionary);
    ASSERT_EQ(recorder->events.size(), 1u);
    EXPECT_EQ(recorder->events[0], (std::pair<std::string, std::uint64_t>{"finished", r->identity()}));
}

TEST_F(FrameTest, SigningKeyComesFromTheOnlineConfiguration) {
    // The hmac_sha1 entry of this dictionary takes precedence over the api.sign_secret setting as
    // the signing key.
    platform::UserDefaults::standard().setDictionary("um_online_dic", {{"hmac_sha1", "online-key&"}});
    auto r = ZVNetworkService::request("beforehandAddRunnerWithdelegate:", Json::object(), recorder);
    ASSERT_TRUE(waitForCallback(r));
    auto got = received("/sport/beforehand_add_runner");
    const std::string ver = platform::Bundle::main().buildNumber();
    EXPECT_EQ(got.field("sign"),
              ZVNetworkService::hmac_sha1("online-key&",
                                          "POST&%2Fsport%2Fbeforehand_add_runner&source%3Ddar_edov%26ver%3D" + ver));
}

TEST_F(FrameTest, NoTokenNoXyyAndNoDelegateStillSent) {
    UserModel::shareUserModel()->userID = 77;  // nothing stored for 77
    auto r = ZVNetworkService::getUserNumWithUserID(77, nullptr);
    ASSERT_TRUE(waitForCallback(r));
    auto got = received("/sport/get_user_num");
    EXPECT_FALSE(got.field("xyy"));
    EXPECT_TRUE(got.field("sign"));

    UserModel::shareUserModel()->userID = nullptr;  // nobody signed in
    // Forgets the request of user 77, so that the last check can be met by the second request
    // alone.
    server().clearRequests();
    auto r2 = ZVNetworkService::getUserNumWithUserID(5, nullptr);
    ASSERT_TRUE(waitForCallback(r2));
    EXPECT_FALSE(received("/sport/get_user_num").field("xyy"));
}

TEST_F(FrameTest, TransportFailureReachesTheFailedCallback) {
    setNetworkDown();
    auto r = ZVNetworkService::getUserNumWithUserID(kUser, recorder);
    // Waits for the recorded callback rather than the request's state, with a longer limit than
    // waitForCallback uses.
    ASSERT_TRUE(runUntil([&] { return !recorder->events.empty(); }, 15));
    EXPECT_EQ(recorder->events[0].first, "failed");
    EXPECT_FALSE(r->error().ok());
}

TEST_F(FrameTest, LogLinesShowNeitherTokenNorSignature) {
    MSLog::logIntial();
    std::vector<std::string> lines;
    std::mutex m;
    MSLog::setLineObserver([&](int, const std::string& line) {
        std::lock_guard<std::mutex> lock(m);
        lines.push_back(line);
    });
    platform::Settings::shared().set("api.ip_location_access_key", "Ab08Ik60Ty67Hg57Wh28Cu67");
    platform::Settings::shared().set("api.ip_location_host", baseUrl());
    // The three requests carry different secrets: a session token with a signature, an access key,
    // and an access token passed as an argument.
    auto r1 = ZVNetworkService::getUserNumWithUserID(kUser, nullptr);
    auto r2 = ZVNetworkService::locationWithDelegate(nullptr);
    auto r3 = ZVNetworkService::request("getUserIDByOpenID:andAccessToken:andType:andDelegate:",
                                        {{"first", "OPENID"}, {"andAccessToken", "AT-secret-1"}}, nullptr);
    ASSERT_TRUE(waitForCallback(r1) && waitForCallback(r2) && waitForCallback(r3));
    // Flushed while the observer is still attached, so that pending lines are gathered before the
    // search.
    MSLog::flush();
    MSLog::setLineObserver(nullptr);
    std::string all;
    for (const auto& l : lines) all += l;
    // These two positive checks prove that lines were captured; on an empty log the absence checks
    // below would pass without meaning anything.
    EXPECT_NE(all.find("Des: " + baseUrl() + "/sport/get_user_num"), std::string::npos) << all;
    EXPECT_NE(all.find("Des: open_id==OPENID"), std::string::npos);
    EXPECT_EQ(all.find(kToken), std::string::npos);
    EXPECT_EQ(all.find("AT-secret-1"), std::string::npos);
    EXPECT_EQ(all.find("Ab08Ik60Ty67Hg57Wh28Cu67"), std::string::npos);
    // The signature depends on the build number, so it is taken from what the server received.
    auto sign = server().lastRequestTo("/sport/get_user_num")->field("sign");
    ASSERT_TRUE(sign);
    EXPECT_EQ(all.find(*sign), std::string::npos);
    MSLog::resetForTesting();
}

TEST_F(FrameTest, UuidAdsParserAndDeviceModel) {
    const std::string uuid = ZVNetworkService::getUUID();
    ASSERT_EQ(uuid.size(), 36u);
    for (std::size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(uuid[i], '-');
    // The letters among the hex digits must be upper case.
    EXPECT_EQ(uuid.find_first_of("abcdef"), std::string::npos);
    EXPECT_NE(uuid, ZVNetworkService::getUUID());

    // Code 0 counts as success as a number or as text. Success without a list gives null, while a
    // refusal or unreadable text gives an empty array, so the two cases can be told apart.
    EXPECT_EQ(ZVNetworkService::getAdsInfoDataOnResp(R"({"code":0,"list":[1,2]})"), Json::array({1, 2}));
    EXPECT_EQ(ZVNetworkService::getAdsInfoDataOnResp(R"({"code":"0"})"), Json());
    EXPECT_EQ(ZVNetworkService::getAdsInfoDataOnResp(R"({"code":3,"list":[1]})"), Json::array());
    EXPECT_EQ(ZVNetworkService::getAdsInfoDataOnResp("not json"), Json::array());

    platform::Device::current().machine = "iPhone9,3";
    EXPECT_EQ(ZVNetworkService::getDeviceModel(), "iPhone9,3");
}
