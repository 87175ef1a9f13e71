/*
 * Exercises the shared loader against real files in the Documents directory: a plain name is
 * listed and read back byte for byte, while a missing name and paths leading out of the directory
 * give nullopt.
 */
#include "foundation/kit/qn_load_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "foundation/kit/ms_file_kit.h"
#include "platform/runtime/files.h"
#include "platform/testing/device_test.h"

namespace {

class QnLoadFileTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        char buf[PATH_MAX];
        cwd_ = getcwd(buf, sizeof buf) ? buf : "/";
    }
    void TearDown() override {
        // The working directory belongs to the whole process and the test finds it moved to
        // Documents, so it is put back for later tests.
        EXPECT_EQ(chdir(cwd_.c_str()), 0);
        DeviceTest::TearDown();
    }
    std::string cwd_;
};

TEST_F(QnLoadFileTest, DocumentsFilesAreListedAndReadByName) {
    auto loader = qnLoadFile::sharedInstance();
    EXPECT_EQ(loader, qnLoadFile::sharedInstance());
    const std::string docs = MSFileKit::documentDirPath();
    ASSERT_TRUE(platform::files::write(docs + "a.bin", std::string("\x00\x01\xff", 3)));
    // Really written, so the nullopt for this path below shows a refusal and not just an absent
    // file.
    ASSERT_TRUE(platform::files::write(docs + "../secret.txt", "outside"));

    EXPECT_EQ(loader->appDocumentsDirectory(), docs);
    char buf[PATH_MAX];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    EXPECT_EQ(std::string(buf) + "/", docs);

    auto names = loader->enumBinFiles();
    ASSERT_TRUE(names);
    EXPECT_NE(std::find(names->begin(), names->end(), "a.bin"), names->end());
    EXPECT_EQ(loader->readBinFile("a.bin"), std::string("\x00\x01\xff", 3));
    EXPECT_EQ(loader->readBinFile("missing.bin"), std::nullopt);
    EXPECT_EQ(loader->readBinFile("../secret.txt"), std::nullopt);
    EXPECT_EQ(loader->readBinFile(".."), std::nullopt);
}

}  // namespace
