/*
 * Runs the file helpers on real files below the device root and compares what they leave on disk.
 * Writes, copies and removals report success as a boolean, while read and stat give an empty
 * result for a missing file and list gives an empty list. The tests build their paths by adding
 * names straight onto documentsPath(), which relies on its closing slash, and expect that folder
 * to start without files. The path helpers at the end work on text alone and need no files.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/runtime/files.h"
#include "platform/runtime/sandbox.h"
#include "platform/testing/device_test.h"

namespace platform {
namespace {

class FilesTest : public testing::DeviceTest {};

TEST_F(FilesTest, SandboxFoldersExistUnderTheDeviceRoot) {
    auto& s = Sandbox::shared();
    std::string root = deviceRoot_.string();
    EXPECT_EQ(s.homePath(), root);
    EXPECT_EQ(s.documentsPath(), root + "/Documents/");
    EXPECT_EQ(documentsPath(), s.documentsPath());
    for (const auto& dir : {s.documentsPath(), s.libraryPath(), s.cachesPath(), s.appDataPath(), s.preferencesPath(),
                            s.tmpPath(), s.keychainPath()}) {
        EXPECT_EQ(dir.back(), '/') << dir;
        EXPECT_TRUE(files::isDirectory(dir)) << dir;
    }
    struct stat st;
    ASSERT_EQ(::stat(s.keychainPath().c_str(), &st), 0);
    // st_mode also carries the file type, so the mask keeps just the permission bits: the keychain
    // folder is open to its owner and to nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The bundle is the repository's resources folder.
    EXPECT_TRUE(files::exists(s.bundlePath() + "Info.json")) << s.bundlePath();
}

TEST_F(FilesTest, WriteReadAppendStatListRemove) {
    std::string dir = documentsPath() + "a/b/c";
    ASSERT_TRUE(files::makeDirectories(dir));
    ASSERT_TRUE(files::makeDirectories(dir));  // again: still fine
    std::string f = dir + "/x.bin";
    // The explicit length keeps the zero byte; built from the literal alone, the string would end
    // after "ab". With the two appended bytes the file comes to 7.
    std::string bytes("ab\0cd", 5);
    ASSERT_TRUE(files::write(f, bytes));
    ASSERT_TRUE(files::append(f, "ef"));
    EXPECT_EQ(files::read(f), std::string("ab\0cdef", 7));
    auto info = files::stat(f);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size, 7u);
    EXPECT_FALSE(info->isDirectory);
    EXPECT_GT(info->modified, 1e9);
    ASSERT_TRUE(files::writeAtomic(dir + "/y.txt", "y"));
    EXPECT_EQ(files::list(dir), (std::vector<std::string>{"x.bin", "y.txt"}));
    EXPECT_TRUE(files::stat(dir)->isDirectory);
    // Removing the top folder takes the whole tree below it, so the file, its stat and the listing
    // are gone together.
    EXPECT_TRUE(files::remove(documentsPath() + "a"));
    EXPECT_FALSE(files::exists(f));
    EXPECT_FALSE(files::read(f));
    EXPECT_FALSE(files::stat(f));
    EXPECT_TRUE(files::list(dir).empty());
}

TEST_F(FilesTest, AtomicWriteReplacesWholeAndLeavesNoTemporaryFiles) {
    std::string f = documentsPath() + "zelvo_portrait.png";
    ASSERT_TRUE(files::writeAtomic(f, std::string(10000, 'a')));
    // The second text is much shorter on purpose: writing over the old file without truncating it
    // would leave the rest of the 10000 bytes behind.
    ASSERT_TRUE(files::writeAtomic(f, "short"));
    EXPECT_EQ(files::read(f), "short");
    EXPECT_EQ(files::list(documentsPath()), std::vector<std::string>{"zelvo_portrait.png"});
    // A file where a folder must be: the write fails and reports it.
    ASSERT_TRUE(files::write(documentsPath() + "plain", "x"));
    EXPECT_FALSE(files::writeAtomic(documentsPath() + "plain/inner.txt", "y"));
}

TEST_F(FilesTest, ChunkedReadSeesEveryByteInOrder) {
    std::string f = documentsPath() + "big";
    std::string bytes;
    // The pattern repeats every 251 bytes, which does not divide 4096, so chunks begin at
    // different values (the second at 80, as 4096 = 16 * 251 + 80). Swapped or repeated chunks
    // would therefore show in the comparison.
    for (int i = 0; i < 10000; ++i) bytes += char(i % 251);
    ASSERT_TRUE(files::write(f, bytes));
    std::string back;
    std::vector<size_t> sizes;
    ASSERT_TRUE(files::readChunks(f, 4096, [&](std::string_view c) {
        back += c;
        sizes.push_back(c.size());
        return true;
    }));
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(sizes, (std::vector<size_t>{4096, 4096, 1808}));
    // Stopping early.
    int calls = 0;
    // The callback returns false on its first call, as 1 < 1 does not hold, so reading ends after
    // one of the three chunks.
    files::readChunks(f, 4096, [&](std::string_view) { return ++calls < 1; });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(files::readChunks(documentsPath() + "missing", 4096, [](std::string_view) { return true; }));
}

TEST_F(FilesTest, CopyRefusesToReplaceUnlessAsked) {
    std::string a = documentsPath() + "a", b = documentsPath() + "sub/b";
    ASSERT_TRUE(files::write(a, "one"));
    // The folder "sub" has not been made before this, so copy has to create the missing parent
    // itself.
    ASSERT_TRUE(files::copy(a, b));
    EXPECT_EQ(files::read(b), "one");
    ASSERT_TRUE(files::write(a, "two"));
    // A refused copy must leave the target as it was, which the "one" read back below confirms;
    // passing true allows the replacement.
    EXPECT_FALSE(files::copy(a, b));
    EXPECT_EQ(files::read(b), "one");
    EXPECT_TRUE(files::copy(a, b, true));
    EXPECT_EQ(files::read(b), "two");
    EXPECT_FALSE(files::copy(documentsPath() + "missing", documentsPath() + "c"));
}

TEST(PathTexts, BehaveLikeThePlatformHelpers) {
    struct Case {
        const char* path;
        const char* last;
        const char* parent;
        const char* ext;
        const char* noExt;
    } cases[] = {
        {"/a/b/c.png", "c.png", "/a/b", "png", "/a/b/c"},
        {"/a/b/", "b", "/a", "", "/a/b"},
        {"c.tar.gz", "c.tar.gz", "", "gz", "c.tar"},
        {"/a/.hidden", ".hidden", "/a", "", "/a/.hidden"},
        {"/x", "x", "/", "", "/x"},
    };
    // The rows fix the edge cases: a closing slash is ignored, only the last dot starts an
    // extension, a leading dot starts none, and the parent of "/x" stays "/" instead of becoming
    // empty.
    for (const auto& c : cases) {
        EXPECT_EQ(files::lastPathComponent(c.path), c.last) << c.path;
        EXPECT_EQ(files::deletingLastPathComponent(c.path), c.parent) << c.path;
        EXPECT_EQ(files::pathExtension(c.path), c.ext) << c.path;
        EXPECT_EQ(files::deletingPathExtension(c.path), c.noExt) << c.path;
    }
    EXPECT_EQ(files::join("/a/", "/b"), "/a/b");
    EXPECT_EQ(files::join("/a", "b"), "/a/b");
    EXPECT_EQ(files::appendingPathExtension("/a/voice", "amr"), "/a/voice.amr");
    EXPECT_EQ(files::fileUrl("/tmp/a b.png"), "file:///tmp/a%20b.png");
}

}  // namespace
}  // namespace platform
