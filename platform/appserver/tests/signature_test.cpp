// The server's reading of the request signature.
#include "platform/appserver/app_signature.h"
#include "server_support.h"

namespace {

using platform::appserver::AppSignature;
using platform::appserver::FieldPairs;

// Each expected string is written out by hand. It has the shape of path and sorted pairs joined
// with "&", where the first "&" stays bare and everything after it is escaped once. With path
// "/x?a=1&b=2" and k=v the bare "&" is therefore the one inside the query, and the "&" before k
// turns into %26. With no pairs nothing follows the path, not even a "&".
TEST(AppSignatureTest, BaseStringsOfTheWireFormat) {
    struct Case {
        std::string path;
        FieldPairs pairs;
        std::string base;
    } cases[] = {
        {"/sport/get_user_info",
         {{"ver", "2.0.1"}, {"user_ids", "12,34"}, {"timezone", "+8"}, {"source", "dar_edov"}},
         "POST&%2Fsport%2Fget_user_info&source%3Ddar_edov%26timezone%3D%2B8%26user_ids%3D12%2C34%26ver%3D2.0.1"},
        {"/x", {{"k2", "v"}, {"k1", "a&b"}}, "POST&%2Fx&k1%3Da%26b%26k2%3Dv"},
        {"/x?a=1&b=2", {{"k", "v"}}, "POST&%2Fx%3Fa%3D1&b%3D2%26k%3Dv"},
        {"/x", {}, "POST&%2Fx"},
        {":8080/sport/x", {{"a", "1"}}, "POST&%3A8080%2Fsport%2Fx&a%3D1"},
        // Upper case before lower case; the token and the free texts are left out.
        {"/x", {{"a", "1"}, {"Z", "2"}, {"xyy", "t"}, {"nick", "n"}, {"sign", "s"}}, "POST&%2Fx&Z%3D2%26a%3D1"},
        // A list's pairs sort under the list's key and keep their order.
        {"/x",
         {{"idsA", "3"}, {"ids[]", "2"}, {"ids[]", "1"}, {"a", "0"}},
         "POST&%2Fx&a%3D0%26ids%5B%5D%3D2%26ids%5B%5D%3D1%26idsA%3D3"},
        // A value holding an escape is signed decoded, as the app signs it.
        {"/x", {{"q", "100%25"}}, "POST&%2Fx&q%3D100%25"},
    };
    // The two-argument call leaves the free texts out, which is why nick is absent from the
    // expected strings. EXPECT lets the remaining cases run after one fails.
    for (const auto& c : cases) EXPECT_EQ(AppSignature::baseString(c.path, c.pairs), c.base) << c.path;
}

// A request may be signed over the path with or without the port, and with or without its free
// texts, so verify has to accept four signatures for one request. It takes the port from the host
// argument.
TEST(AppSignatureTest, VerifiesTheKitsAndTheOlderLayersPaths) {
    // The nick is there on purpose: without a free-text field the forms signed with and without
    // free texts would be the same string.
    const FieldPairs pairs = {{"phone", "13800000000"}, {"nick", "Ann"}};
    const std::string secret = "00112233445566778899&";
    const std::string kit = AppSignature::sign(secret, AppSignature::baseString(":4711/sport/login", pairs));
    const std::string older = AppSignature::sign(secret, AppSignature::baseString("/sport/login", pairs, true));
    EXPECT_TRUE(AppSignature::verify(secret, "/sport/login", "127.0.0.1:4711", pairs, kit));
    EXPECT_TRUE(AppSignature::verify(secret, "/sport/login", "127.0.0.1:4711", pairs, older));
    // Port 4712 makes verify build ":4712/sport/login", which is not what the kit signed, and the
    // forms without a port do not match either.
    EXPECT_FALSE(AppSignature::verify(secret, "/sport/login", "127.0.0.1:4712", pairs, kit));
    EXPECT_FALSE(AppSignature::verify("other&", "/sport/login", "127.0.0.1:4711", pairs, kit));
    EXPECT_FALSE(AppSignature::verify(secret, "/sport/logout", "127.0.0.1:4711", pairs, kit));
    // A missing signature arrives as an empty string and must not count as a match.
    EXPECT_FALSE(AppSignature::verify(secret, "/sport/login", "127.0.0.1:4711", pairs, ""));
    // Each of the four forms, and a target whose query holds "&".
    for (const auto& [path, freeText] :
         {std::pair<std::string, bool>{":4711/sport/login", true}, {"/sport/login", false}}) {
        // The first two checks covered port without free texts and no port with them; this loop
        // adds the two remaining combinations.
        const std::string form = AppSignature::sign(secret, AppSignature::baseString(path, pairs, freeText));
        EXPECT_TRUE(AppSignature::verify(secret, "/sport/login", "127.0.0.1:4711", pairs, form)) << path;
    }
    // The query is part of the signed path, so changing b=2 to b=3 below must break the match.
    const std::string query = AppSignature::sign(secret, AppSignature::baseString(":4711/sport/login?a=1&b=2", pairs));
    EXPECT_TRUE(AppSignature::verify(secret, "/sport/login?a=1&b=2", "127.0.0.1:4711", pairs, query));
    EXPECT_FALSE(AppSignature::verify(secret, "/sport/login?a=1&b=3", "127.0.0.1:4711", pairs, query));
    // Without free-text fields the two forms of a path are one.
    const FieldPairs plain = {{"phone", "13800000000"}};
    // Signed with free texts kept, though there are none to keep, so the result equals the form
    // that drops them.
    const std::string bare = AppSignature::sign(secret, AppSignature::baseString("/sport/login", plain, true));
    EXPECT_TRUE(AppSignature::verify(secret, "/sport/login", "127.0.0.1:4711", plain, bare));
    // Only the phone differs from what was signed; one altered digit in a signed field is enough
    // to refuse the request.
    FieldPairs changed = pairs;
    changed[0].second = "13800000001";
    EXPECT_FALSE(AppSignature::verify(secret, "/sport/login", "127.0.0.1:4711", changed, kit));
}

class ServerSignatureTest : public appservertest::ServerTest {};

// These requests go through postRaw, since post would add a correct sign by itself. The bad
// requests come first and the good one last, so that a code found at the end can only come from
// the good one.
TEST_F(ServerSignatureTest, UnsignedOrWronglySignedPostsAreRefusedAndChangeNothing) {
    const Json fields = {{"phone", "13800000000"}};
    Json unsignedAnswer = postRaw("/sport/send_phone_verify_code", fields);
    EXPECT_EQ(unsignedAnswer["code"], 1);
    EXPECT_EQ(unsignedAnswer["msg"], "the request is not signed (no sign)");

    // The right path and fields under a wrong key: the message must differ from the one for a
    // request with no sign at all.
    Json wrongKey = fields;
    wrongKey["sign"] = signFor("/sport/send_phone_verify_code", fields, "ffffffffffffffffffff&");
    Json refused = postRaw("/sport/send_phone_verify_code", wrongKey);
    EXPECT_EQ(refused["code"], 1);
    EXPECT_EQ(refused["msg"], "the request signature does not match");

    Json tampered = fields;
    // The sign has to be made before the phone is changed, otherwise it would cover the new number
    // and be valid.
    tampered["sign"] = signFor("/sport/send_phone_verify_code", fields, secret());
    tampered["phone"] = "13800000001";
    EXPECT_EQ(postRaw("/sport/send_phone_verify_code", tampered)["code"], 1);
    // Both numbers are checked, the signed one and the one put in its place, so neither reading of
    // the tampered request sent a code.
    EXPECT_FALSE(appServer().smsCode("13800000000"));
    EXPECT_FALSE(appServer().smsCode("13800000001"));

    // The same fields with a proper sign succeed, which shows that the refusals above were due to
    // the signature alone.
    EXPECT_EQ(post("/sport/send_phone_verify_code", fields)["code"], 0);
    EXPECT_TRUE(appServer().smsCode("13800000000"));
}

}  // namespace
