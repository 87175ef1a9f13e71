/*
 * Runs the file, digest and text helpers and checks both what they return and what they log. The
 * file tests work in the test device's Documents folder, and their fixture collects log lines
 * through an observer. takeLines hands over the lines so far and empties the list, so a test can
 * drop those of earlier steps before it counts. The text and Base64 tests need no device and use
 * no fixture.
 */
#include "foundation/kit/ms_file_kit.h"

#include <gtest/gtest.h>

#include <mutex>

#include "foundation/log/ms_log.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/sandbox.h"
#include "platform/testing/device_test.h"

namespace {

namespace files = platform::files;

class MSFileKitTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        MSLog::resetForTesting();
        MSLog::setLineObserver([this](int, const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Drops whatever precedes the first "[", so tests compare from the level on, as in
            // "[INFO] ...". A line without "[" would make substr throw.
            lines_.push_back(line.substr(line.find('[')));
        });
    }
    void TearDown() override {
        MSLog::flush();
        // The observer captures this, so it must be removed before the fixture is destroyed; the
        // flush above delivers pending lines while the members still exist.
        MSLog::setLineObserver(nullptr);
        DeviceTest::TearDown();
    }
    std::vector<std::string> takeLines() {
        // Flushes before taking the lock, because the observer locks the same mutex and a flush
        // that waited for it while holding the lock could hang.
        MSLog::flush();
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(lines_, {});
    }
    std::string docs() const { return platform::Sandbox::shared().documentsPath(); }
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

TEST_F(MSFileKitTest, DocumentsPathEndsWithSlashAndIsLoggedOnFirstUse) {
    std::string path = MSFileKit::documentDirPath();
    EXPECT_EQ(path, docs());
    EXPECT_EQ(path.back(), '/');
    EXPECT_EQ(MSFileKit::documentDirPath(), path);
    EXPECT_EQ(MSFileKit::cacheDirPath(), platform::Sandbox::shared().cachesPath());
    auto lines = takeLines();
    // Three calls but two lines: the second documentDirPath call finds its path cached. The caches
    // are static and outlive a test, so this count needs a home folder other than the one last
    // used.
    ASSERT_EQ(lines.size(), 2u);
    const std::string prefix = "[INFO] Function:MSFileKit::documentDirPath Line:";
    // The source line number is copied out of the logged line itself, so the comparison holds when
    // the code in the kit moves.
    EXPECT_EQ(lines[0], prefix + lines[0].substr(prefix.size(), lines[0].find(' ', prefix.size()) - prefix.size()) +
                            " Des: path: " + path + "\n");
    EXPECT_EQ(NEFileMgr::documentDirPath(), path);
    EXPECT_TRUE(takeLines().empty());
}

TEST_F(MSFileKitTest, FileDigestsStreamAnySizeAndMatchTextDigests) {
    const std::string empty = docs() + "empty.bin";
    files::write(empty, "");
    EXPECT_EQ(MSFileKit::md5HashOfFileAtPath(empty), "d41d8cd98f00b204e9800998ecf8427e");

    const std::string abc = docs() + "abc.txt";
    files::write(abc, "abc");
    EXPECT_EQ(MSFileKit::md5HashOfFileAtPath(abc), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(MSFileKit::sha1HashOfFileAtPath(abc), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // SHA-512 is 64 bytes, hence 128 hex digits; below, only the first 16 are compared.
    EXPECT_EQ(MSFileKit::sha512HashOfFileAtPath(abc)->size(), 128u);
    EXPECT_EQ(MSFileKit::sha512HashOfFileAtPath(abc)->substr(0, 16), "ddaf35a193617aba");

    // Larger than one chunk, not a multiple of it, with UTF-8 text.
    std::string big;
    // Each pass adds 8 bytes plus the digits of i, 34890 bytes in all: eight full chunks of 4096
    // and a last one of 2122.
    for (int i = 0; i < 3000; ++i) big += "跑步 " + std::to_string(i) + "\n";
    const std::string bigPath = docs() + "big.txt";
    files::write(bigPath, big);
    EXPECT_EQ(MSFileKit::md5HashOfFileAtPath(bigPath), md5HexDigest(big));
    EXPECT_EQ(MD5File::fileMD5HashCreateWithPath(bigPath), platform::crypto::md5Hex(big));
    // Removes the line logged by the successful MD5File call, so that the count below covers only
    // the missing file.
    takeLines();

    EXPECT_EQ(MSFileKit::md5HashOfFileAtPath(docs() + "missing"), std::nullopt);
    EXPECT_EQ(MD5File::fileMD5HashCreateWithPath(docs() + "missing"), std::nullopt);
    auto lines = takeLines();
    // Two failed digests leave one line, because md5HashOfFileAtPath does not log.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Des: MD5// (null)"), std::string::npos);
}

TEST_F(MSFileKitTest, TextDigestIsLowerCaseHexOfTheBytesBeforeAZero) {
    EXPECT_EQ(md5HexDigest("123456"), "e10adc3949ba59abbe56e057f20f883e");
    EXPECT_EQ(md5HexDigest(""), "d41d8cd98f00b204e9800998ecf8427e");
    // The length 7 is passed explicitly; without it the string would end at the zero byte and the
    // cut would not be tested.
    EXPECT_EQ(md5HexDigest(std::string("abc\0def", 7)), md5HexDigest("abc"));
}

TEST_F(MSFileKitTest, FileFactsReportFailureAsZeroWithOneLine) {
    const std::string p = docs() + "five.txt";
    files::write(p, "12345");
    EXPECT_EQ(MSFileKit::fileSizeAtPath(p), 5u);
    // Just a lower bound, as the exact time depends on when the test runs.
    EXPECT_GT(MSFileKit::fileLastAccessTimeAtPath(p), 1400000000);
    takeLines();
    EXPECT_EQ(MSFileKit::fileSizeAtPath(docs() + "nope"), 0u);
    EXPECT_EQ(MSFileKit::fileLastAccessTimeAtPath(docs() + "nope"), 0);
    auto lines = takeLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Des: get size failed, path: " + docs() + "nope"), std::string::npos);
    EXPECT_NE(lines[1].find("Des: get lastAccessTime failed, path: " + docs() + "nope"), std::string::npos);
    // The older helper returns the same 0 but must stay silent, which the next check confirms.
    EXPECT_EQ(NEFileMgr::fileSizeAtPath(docs() + "nope"), 0u);
    EXPECT_TRUE(takeLines().empty());
}

TEST_F(MSFileKitTest, WriteToFileMakesTheFolderBelowHome) {
    auto path = MSFileKit::writeToFile("data", "a.txt", "Library/appdata/x/y");
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, platform::Sandbox::shared().homePath() + "/Library/appdata/x/y/a.txt");
    EXPECT_EQ(files::read(*path), "data");
}

TEST(MSStringKitTest, TextTests) {
    const std::vector<std::pair<std::optional<std::string>, bool>> empties = {
        {std::nullopt, true}, {"", true},   {"   ", true},  {" \n", true},
        {"\t\r\n", true},     {"a", false}, {" a ", false}, {"跑", false}};
    for (const auto& [text, empty] : empties) EXPECT_EQ(MSStringKit::isEmptyStr(text), empty) << text.value_or("nil");
    // The cast selects the const char* overload, which tests for null before it builds a
    // string_view.
    EXPECT_TRUE(MSStringKit::isEmptyStr(static_cast<const char*>(nullptr)));

    const std::vector<std::pair<std::string, bool>> ips = {
        {"1.2.3.4", true}, {"0.0.0.0", true},    {"255.255.255.255", true}, {"010.001.1.1", true}, {"256.1.1.1", false},
        {"1.2.3", false},  {"1.2.3.4.5", false}, {" 1.2.3.4", false},       {"1.2.3.4 ", false},   {"a.b.c.d", false},
        {"", false},       {"1.2.3.0004", false}};
    for (const auto& [text, ip] : ips) EXPECT_EQ(MSStringKit::isIP(text), ip) << text;

    EXPECT_TRUE(MSStringKit::isNetPath("see https://zelvo.example/x"));
    EXPECT_TRUE(MSStringKit::isNetPath("ftp://h"));
    EXPECT_FALSE(MSStringKit::isNetPath("/var/mobile/Documents/a.png"));

    std::string uuid = MSStringKit::genUUID();
    ASSERT_EQ(uuid.size(), 36u);
    // The dash positions follow from the groups 8-4-4-4-12: 8, then 8 + 1 + 4 = 13, then 18 and
    // 23.
    for (std::size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(uuid[i], '-');
    EXPECT_EQ(uuid.find_first_of("abcdef"), std::string::npos);
    EXPECT_NE(uuid, MSStringKit::genUUID());
}

TEST(Base64Test, DecodesStandardTextAndRefusesJunk) {
    // "hello" is 5 bytes, 3 + 2, so its last group ends in one "=". A line feed inside the text is
    // skipped but a space is refused, and the last row starts with bytes above 127, which lie
    // outside the alphabet.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"aGVsbG8=", "hello"}, {"aGVs\nbG8=", "hello"}, {"aGVs\r\nbG8=", "hello"}, {"", ""},
        {"aGVsbG8===", ""},    {"aGV*bG8=", ""},        {"aGVsbG8=aGVs", ""},      {"aGVs bG8=", ""},
        {"\xC3\xA9QQ==", ""}};
    for (const auto& [in, out] : cases) EXPECT_EQ(Base64::decodeString(in), out) << in;
}

}  // namespace
