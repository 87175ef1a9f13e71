/*
 * Checks digests, HMAC, text encodings, UUIDs, random numbers and sealed boxes against known
 * vectors, round trips and damaged input. The random source and the UUID generator are hooks
 * shared by the process: a test that replaces one puts the default back by passing an empty
 * function, or later tests would draw from the replacement. Decoding, sealing, opening and hashing
 * a file can fail, and they then give an empty result.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/testing/device_test.h"

namespace platform {
namespace {

using namespace platform::crypto;

TEST(Crypto, DigestsOfKnownVectors) {
    struct Case {
        DigestKind kind;
        std::string input;
        std::string hex;
    } cases[] = {
        {DigestKind::Md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {DigestKind::Md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {DigestKind::Sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {DigestKind::Sha512, "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643c"
         "e80e2a9ac94fa54ca49f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toHex(digest(c.kind, c.input)), c.hex);
        // Streaming in pieces gives the same digest.
        Digest d(c.kind);
        // For the empty input this loop feeds nothing, so finishing without an update has to give
        // the digest of the empty text.
        for (char ch : c.input) d.update(std::string_view(&ch, 1));
        EXPECT_EQ(d.finishHex(), c.hex);
    }
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Crypto, HmacSha1OfRfc2202Vectors) {
    EXPECT_EQ(toHex(hmacSha1("Jefe", "what do ya want for nothing?")), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    EXPECT_EQ(toHex(hmacSha1(std::string(20, '\x0b'), "Hi There")), "b617318655057264e28bc0b6fb378c8ef146be00");
    EXPECT_EQ(hmacSha1("k", "d").size(), 20u);
}

// In parts, however the text is cut, and with a key longer than a block.
TEST(Crypto, HmacSha1OverPartsIsTheHmacOfTheWhole) {
    EXPECT_EQ(toHex(hmacSha1Parts("Jefe", {"what do ", "", "ya want for nothing?"})),
              "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    // SHA-1 works in blocks of 64 bytes, and HMAC replaces a longer key by its digest, so 80 bytes
    // take that path. The 64-byte key below fits exactly and is used as it is.
    EXPECT_EQ(toHex(hmacSha1Parts(std::string(80, '\xaa'), {"Test Using Larger Than Block-Size Key - Hash Key First"})),
              "aa4ae5e15272d00e95705637ce8a3b55ed402112");
    EXPECT_EQ(hmacSha1Parts(std::string(64, 'k'), {"POST&", "%2Fa", "&b%3D1"}),
              hmacSha1(std::string(64, 'k'), "POST&%2Fa&b%3D1"));
    // No parts at all count as an empty message.
    EXPECT_EQ(hmacSha1Parts("k", {}), hmacSha1("k", ""));
}

TEST(Crypto, Base64RoundTripAndRejectsJunk) {
    struct Case {
        // The last plain text needs its length given, since it begins with a zero byte. Its coded
        // form uses both "/" and "+".
        std::string plain, coded;
    } cases[] = {{"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
                 {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\xfe", 3), "AP/+"}};
    for (const auto& c : cases) {
        EXPECT_EQ(base64Encode(c.plain), c.coded);
        EXPECT_EQ(base64Decode(c.coded), c.plain);
    }
    EXPECT_EQ(base64Decode("Zm9v\nYmFy"), "foobar");
    EXPECT_EQ(base64Decode("Zg"), "f");  // missing padding accepted
    // A character outside the alphabet, a single character (six bits, too few for a byte), data
    // after the padding, and the "-" of the URL variant.
    for (const char* bad : {"Zm9v!", "Z", "Zg==Zg", "Zm-v"}) EXPECT_FALSE(base64Decode(bad)) << bad;
}

TEST(Crypto, PercentEncodingKeepsOnlyTheUnreservedSet) {
    EXPECT_EQ(percentEncode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(percentEncode("a b&c=d/e?+"), "a%20b%26c%3Dd%2Fe%3F%2B");
    EXPECT_EQ(percentEncode("跑"), "%E8%B7%91");
    // A plus sign stays a plus sign; reading it as a space belongs to form encoding and would
    // alter such texts. Hex digits are taken in either case.
    EXPECT_EQ(percentDecode("a%20b%2b%2B+"), "a b+++");
    EXPECT_EQ(percentDecode("%E8%B7%91"), "跑");
    for (const char* bad : {"%", "%2", "%zz", "abc%4", "%%41"}) EXPECT_FALSE(percentDecode(bad)) << bad;
}

TEST(Crypto, UuidIsUpperCaseVersion4AndInjectable) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string u = uuidString();
        ASSERT_EQ(u.size(), 36u);
        EXPECT_EQ(u[8], '-');
        EXPECT_EQ(u[13], '-');
        // Position 14 holds the version, and position 19 the variant, whose two top bits are 10,
        // which leaves 8, 9, A or B.
        EXPECT_EQ(u[14], '4');
        EXPECT_NE(std::string("89AB").find(u[19]), std::string::npos) << u;
        for (char c : u) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-') << u;
        seen.insert(u);
    }
    EXPECT_EQ(seen.size(), 50u);
    setUuidGenerator([] { return std::string("FIXED"); });
    EXPECT_EQ(uuidString(), "FIXED");
    setUuidGenerator({});
    EXPECT_EQ(uuidString().size(), 36u);
}

TEST(Crypto, RandomSourceIsInjectableAndUniformStaysInRange) {
    std::uint32_t next = 7;
    // The source counts up from 7, so the two plain draws give 7 and 8 and the bounded one uses 9,
    // giving 9 % 5 = 4. It refers to a local variable and must be removed before this test ends.
    setRandomSource([&] { return next++; });
    EXPECT_EQ(random32(), 7u);
    EXPECT_EQ(random32(), 8u);
    EXPECT_EQ(randomUniform(5), 9u % 5);
    setRandomSource({});
    // A bound of 0 gives 0, where a plain remainder would divide by zero.
    EXPECT_EQ(randomUniform(0), 0u);
    for (int i = 0; i < 200; ++i) EXPECT_LT(randomUniform(3), 3u);
    EXPECT_NE(secureRandomBytes(16), secureRandomBytes(16));
}

// Opening needs the same key and the same context text as sealing, and the content must be
// untouched: one flipped bit is enough for it to fail. A key of the wrong length is already
// refused when sealing.
TEST(Crypto, SealedBoxOpensOnlyWithItsKeyAndUnaltered) {
    std::string key = secureRandomBytes(32);
    auto box = seal(key, "secret text", "ctx");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->find("secret"), std::string::npos);
    EXPECT_EQ(open(key, *box, "ctx"), "secret text");
    EXPECT_FALSE(open(secureRandomBytes(32), *box, "ctx"));
    EXPECT_FALSE(open(key, *box, "other"));
    std::string altered = *box;
    altered[14] ^= 1;
    EXPECT_FALSE(open(key, altered, "ctx"));
    EXPECT_FALSE(seal("short key", "x"));
}

class CryptoFileTest : public testing::DeviceTest {};

TEST_F(CryptoFileTest, FileMd5MatchesTheWholeContent) {
    std::string bytes(10000, 'z');
    std::string f = documentsPath() + "f";
    ASSERT_TRUE(files::write(f, bytes));
    EXPECT_EQ(fileMd5Hex(f), md5Hex(bytes));
    // A missing file gives no digest, which keeps it apart from an empty file.
    EXPECT_FALSE(fileMd5Hex(documentsPath() + "none"));
}

}  // namespace
}  // namespace platform
