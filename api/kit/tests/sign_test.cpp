// The signature's base string and key, the answer judgement and the
// parameter setter, without the network.
#include <gtest/gtest.h>

#include "api/kit/ms_param.h"
#include "api/kit/zv_in_http_kit.h"
#include "api/kit/zv_sign.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/device_test.h"

namespace {

// Checks the signing rules piece by piece on fixed inputs: how URL and fields become a base
// string, how that string is hashed, which fields are left out, and where the secret comes from.
// Two further tests cover the mapping from an answer's code to the kit's verdict and the setter
// that skips missing values. The signing parts build on each other, since genSign takes the secret
// from the configuration and its result is compared with hmac_sha1 over a known base string.
// Secrets are looked up in shared settings and user defaults, so the order of changes within that
// test matters.
class SignTest : public platform::testing::DeviceTest {};

// Pins the text that gets hashed: the method, a raw &, the escaped URL text after the host,
// another raw &, and the escaped, sorted pairs. Only the first & of the URL and pairs taken
// together stays raw. With /x?a=1&b=2 and k=v that is the one inside the query, so the & before k
// becomes %26.
TEST_F(SignTest, BaseStringsOfTheProtocol) {
    struct Case {
        const char* name;
        std::string url;
        Json params;
        std::string base;
    };
    // Sorting works on the pairs as sent, by byte value: Z comes before a, and o2 before o[k]
    // because '2' is lower than '['. List items share the name ids[] and keep their order, 3
    // before 1. The value true is signed as 1. Escapes are decoded first and then encoded once, so
    // p%41 is signed as pA, while a % that starts no escape becomes %25.
    const std::vector<Case> cases = {
        {"worked example",
         "https://api.test/sport/get_user_info",
         {{"source", "dar_edov"}, {"timezone", "+8"}, {"user_ids", "12,34"}, {"ver", "2.0.1"}},
         "POST&%2Fsport%2Fget_user_info&source%3Ddar_edov%26timezone%3D%2B8%26user_ids%3D12%2C34%26ver%3D2.0.1"},
        {"an & inside a value", "https://api.test/x", {{"k1", "a&b"}, {"k2", "v"}}, "POST&%2Fx&k1%3Da%26b%26k2%3Dv"},
        {"a query moves the second join",
         "https://api.test/x?a=1&b=2",
         {{"k", "v"}},
         "POST&%2Fx%3Fa%3D1&b%3D2%26k%3Dv"},
        {"no fields", "https://api.test/x", Json::object(), "POST&%2Fx"},
        {"the port is signed with the path",
         "http://127.0.0.1:8080/sport/x",
         {{"k", "v"}},
         "POST&%3A8080%2Fsport%2Fx&k%3Dv"},
        {"upper case sorts first, numbers as plain text",
         "https://api.test/x",
         {{"a", 1.5}, {"Z", 2}, {"b", true}},
         "POST&%2Fx&Z%3D2%26a%3D1.5%26b%3D1"},
        {"escapes are decoded before signing, a + stays",
         "https://api.test/x",
         {{"q", "caf%C3%A9 a+b"}, {"p%41", "1"}},
         "POST&%2Fx&pA%3D1%26q%3Dcaf%C3%A9%20a%2Bb"},
        {"a bare % is signed as sent", "https://api.test/x", {{"feel", "100%"}}, "POST&%2Fx&feel%3D100%25"},
        {"no scheme and host: the whole text", "/sport/x", {{"k", "v"}}, "POST&%2Fsport%2Fx&k%3Dv"},
        {"a host written in capitals is cut as written", "https://API.Test/x", {{"k", "v"}}, "POST&%2Fx&k%3Dv"},
        {"user info is part of the cut prefix",
         "http://user:pw@api.test:8080/x",
         {{"k", "v"}},
         "POST&%3A8080%2Fx&k%3Dv"},
        {"a bracketed address keeps its port", "http://[::1]:9/x", {{"k", "v"}}, "POST&%3A9%2Fx&k%3Dv"},
        {"lists are signed as the pairs sent",
         "https://api.test/x",
         {{"ids", Json::array({3, 1})}, {"a", "b"}},
         "POST&%2Fx&a%3Db%26ids%5B%5D%3D3%26ids%5B%5D%3D1"},
        {"objects are signed as the pairs sent",
         "https://api.test/x",
         {{"o", {{"k", "v"}}}, {"o2", 1}},
         "POST&%2Fx&o2%3D1%26o%5Bk%5D%3Dv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZVSign::baseString("POST", c.url, c.params), c.base);
    }
}

TEST_F(SignTest, HmacIsBase64OfSha1) {
    EXPECT_EQ(ZVSign::hmac_sha1("key", "The quick brown fox jumps over the lazy dog"), "3nybhbi3iqa8ino29wqQcBydtNk=");
    // Joins both stages, using the fields of the worked example. The key is passed with its
    // closing & included.
    const std::string sign = ZVSign::makeSign(
        "POST", "https://api.test/sport/get_user_info",
        {{"source", "dar_edov"}, {"timezone", "+8"}, {"user_ids", "12,34"}, {"ver", "2.0.1"}}, "4e2b9c07d1a85f36e0c4&");
    EXPECT_EQ(sign, "hSF7sNMnr5Bk1TidsGdTI7/QNPA=");
    // SHA-1 yields 20 bytes, and Base64 turns these into 28 characters, the last one padding.
    EXPECT_EQ(sign.size(), 28u);
}

TEST_F(SignTest, FreeTextFieldsAndTheTokenAreNotSigned) {
    const std::string url = "https://api.test/sport/modify_user_info";
    const Json plain = {{"user_id", "9001"}, {"sex", 1}};
    const std::string sign = ZVInHttpKit::genSign(url, plain);
    for (const char* key : {"nick", "content", "feeling", "alipay_realname"}) {
        SCOPED_TRACE(key);
        // Starts from the plain fields each time, so every key is shown to be ignored on its own.
        Json withText = plain;
        withText[key] = "any text & more";
        EXPECT_EQ(ZVInHttpKit::genSign(url, withText), sign);
    }
    // The counter-check: a signed field does change the result, so the equalities above do not
    // come from ignoring all fields.
    Json changed = plain;
    changed["sex"] = 0;
    EXPECT_NE(ZVInHttpKit::genSign(url, changed), sign);
}

TEST_F(SignTest, SecretComesFromTheOnlineConfigurationFirst) {
    auto& defaults = platform::UserDefaults::standard();
    // Nothing online: the built-in setting.
    EXPECT_EQ(ZVInHttpKit::signingSecret(), platform::Settings::shared().text("api.sign_secret"));
    // The closing & is stored as part of the secret, so a configured secret has to bring its own.
    EXPECT_EQ(ZVInHttpKit::signingSecret().size(), 21u);
    EXPECT_EQ(ZVInHttpKit::signingSecret().back(), '&');
    // An online dictionary without the hmac_sha1 entry must not hide the built-in secret.
    defaults.setDictionary("um_online_dic", Json{{"run_gps_accuracy", 50}});
    EXPECT_EQ(ZVInHttpKit::signingSecret(), platform::Settings::shared().text("api.sign_secret"));
    defaults.setDictionary("um_online_dic", Json{{"hmac_sha1", "online-key&"}});
    EXPECT_EQ(ZVInHttpKit::signingSecret(), "online-key&");
    // Present but empty is used as it is.
    defaults.setDictionary("um_online_dic", Json{{"hmac_sha1", ""}});
    EXPECT_EQ(ZVInHttpKit::signingSecret(), "");
    // With no fields the base string is just method and path, which also shows that genSign signs
    // as POST.
    EXPECT_EQ(ZVInHttpKit::genSign("https://api.test/x", Json::object()), ZVSign::hmac_sha1("", "POST&%2Fx"));
}

// Codes 0, 1 and 4004 keep their value, 4005 joins 4004, and other codes become 9999. An answer
// without a code, even one that is no object, counts as success.
TEST_F(SignTest, JudgementOfTheAnswerCode) {
    ZVInHttpKit kit;
    // Integers written as text or as whole doubles count, so "4005" and 4004.0 are both judged
    // 4004. The traps are values that a loose conversion would turn into 0 and thus success: 0.5
    // cut to an integer, false, or 4294967296, which is 2^32 and leaves 0 in its low 32 bits.
    const std::vector<std::pair<Json, std::int64_t>> cases = {
        {{{"code", 0}}, 0},
        {Json::object(), 0},
        {{{"code", "0"}}, 0},
        {{{"code", 1}}, 1},
        {{{"code", 4004}}, 4004},
        {{{"code", 4005}}, 4004},
        {{{"code", "4005"}}, 4004},
        {{{"code", 2}}, 9999},
        {{{"code", -101}}, 9999},
        {{{"code", 9}}, 9999},
        // A code that is there but no integer is no success.
        {{{"code", "E01"}}, 9999},
        {{{"code", nullptr}}, 9999},
        {{{"code", ""}}, 9999},
        {{{"code", Json::object()}}, 9999},
        {{{"code", Json::array()}}, 9999},
        {{{"code", 0.5}}, 9999},
        {{{"code", false}}, 9999},
        {{{"code", "0x0"}}, 9999},
        {{{"code", 4294967296LL}}, 9999},
        {{{"code", 0.0}}, 0},
        {{{"code", 4004.0}}, 4004},
        {Json::array(), 0},
    };
    for (const auto& [answer, judged] : cases) {
        SCOPED_TRACE(answer.dump());
        EXPECT_EQ(kit.judgeResponse(answer), judged);
    }
}

TEST_F(SignTest, SetObjectStoresOnlyValuesThatExist) {
    Json dic = {{"k", "kept"}};
    // A null must neither overwrite nor remove the value already stored under the key.
    ms_setObject(dic, nullptr, "k");
    ms_setObject(dic, std::optional<std::string>{}, "absent");
    ms_setObject(dic, 5, "n");
    ms_setObject(dic, std::optional<std::string>{"t"}, "t");
    EXPECT_EQ(dic, (Json{{"k", "kept"}, {"n", 5}, {"t", "t"}}));
    Json none;  // not a dictionary yet
    // Storing into a null Json turns it into an object, so callers need not create one first.
    ms_setObject(none, "v", "k");
    EXPECT_EQ(none, (Json{{"k", "v"}}));
}

}  // namespace
