/*
 * Exercises a key-value store that lives in a file as one JSON object: a test opens it by path,
 * changes it and compares the file's whole text, so key order and number form count as well as
 * values. The fixture supplies the path, and the file is read afresh at each check.
 */
#include "foundation/prefs/ne_preference.h"

#include <gtest/gtest.h>

#include "foundation/kit/ms_file_kit.h"
#include "platform/runtime/files.h"
#include "platform/testing/device_test.h"

namespace {

namespace files = platform::files;

class NEPreferenceTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        path_ = MSFileKit::documentDirPath() + "older_pre";
    }
    std::string file() const { return files::read(path_).value_or("<none>"); }
    std::string path_;
};

TEST_F(NEPreferenceTest, TransactionWritesOnceAndThePlatformWriterKeepsBooleans) {
    EXPECT_EQ(NEPreference::initWithPath(""), nullptr);
    auto pref = NEPreference::initWithPath(path_);
    EXPECT_EQ(pref->objectForKey("a"), std::nullopt);
    pref->beginTransaction();
    pref->setObject("x\"y\n", "a");
    pref->setObject(true, "b");
    // Both setters have run, yet no file exists until the commit.
    EXPECT_FALSE(files::exists(path_));
    pref->commitTransaction();
    EXPECT_EQ(file(), R"({"a":"x\"y\n","b":true})");

    auto again = NEPreference::initWithPath(path_);
    EXPECT_EQ(again->objectForKey("a"), Json("x\"y\n"));
    EXPECT_EQ(again->objectForKey("b"), Json(true));
    // Setting nullopt drops the key and stores no null. With no transaction open, the change
    // reaches the file without a commit.
    again->setValue(std::nullopt, "a");
    again->setDate(1.5, "d");
    EXPECT_EQ(file(), R"({"b":true,"d":1.5})");
    again->removeByKey("b");
    again->clear();
    EXPECT_EQ(file(), "{}");
}

TEST_F(NEPreferenceTest, ADamagedFileIsMovedAsideNotOverwritten) {
    // The first text is valid JSON but not an object, the second does not parse; both must give an
    // empty store.
    for (const char* damaged : {"[1,2]", "garbage"}) {
        ASSERT_TRUE(files::write(path_, damaged));
        auto pref = NEPreference::initWithPath(path_);
        EXPECT_TRUE(pref->data().empty()) << damaged;
        pref->setInteger(7, "n");
        EXPECT_EQ(file(), R"({"n":7})");
        ASSERT_FALSE(pref->movedAsidePath().empty()) << damaged;
        EXPECT_EQ(files::read(pref->movedAsidePath()).value_or(""), damaged);
        files::remove(pref->movedAsidePath());
    }
}

TEST_F(NEPreferenceTest, DefaultStoreLiesOnDefaultPreInDocuments) {
    auto shared = NEPreference::defaultPreference();
    EXPECT_EQ(shared, NEPreference::defaultPreference());
    EXPECT_EQ(files::lastPathComponent(shared->path()), "default_pre");
}

}  // namespace
