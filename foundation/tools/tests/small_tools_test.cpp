/*
 * Covers date texts, folder deletion, the stored online dictionary and the version string. The
 * fixture fixes the language to English, and the date test fixes the clock, so the expected texts
 * don't depend on the machine.
 */
#include <gtest/gtest.h>

#include "foundation/kit/ms_file_kit.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/files.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/device_test.h"

namespace {

class SmallToolsTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // "Today" is a localized word, so the language is set before a test runs and cleared again
        // afterwards.
        MSLocalizable::shared().setLanguage("en", false);
    }
    void TearDown() override {
        MSLocalizable::shared().clearLanguage();
        DeviceTest::TearDown();
    }
    // Builds times with the current calendar, so the hours in the expected texts hold in whatever
    // time zone the test runs.
    static double local(int y, int mo, int d, int h = 0, int mi = 0) {
        return platform::Calendar::current().date(y, mo, d, h, mi);
    }
};

TEST_F(SmallToolsTest, FormatTimeByDayAndYear) {
    clock_->set(local(2026, 6, 5, 12));
    EXPECT_EQ(ZVTools::getCurrentTimeStr(), "2026-06-05");
    struct Case {
        double t;
        const char* text;
    };
    // Times of the current calendar day get the word, other days of the year get month and day,
    // and other years add the year. 23:59 of the day before is only about twelve hours back, yet
    // it counts as another day.
    const Case cases[] = {
        {local(2026, 6, 5, 8, 30), "Today 08:30"},
        {local(2026, 3, 5, 8, 30), "03-05 08:30"},  // the same day of another month is not today
        {local(2026, 6, 4, 23, 59), "06-04 23:59"},
        {local(2025, 6, 5, 8, 30), "2025-06-05 08:30"},
    };
    for (const auto& c : cases) EXPECT_EQ(ZVTools::getFormatTime(c.t), c.text);
}

TEST_F(SmallToolsTest, DeleteOnlineDictionaryAndVersion) {
    const std::string dir = MSFileKit::documentDirPath() + "gone/";
    ASSERT_TRUE(platform::files::makeDirectories(dir));
    // The folder holds a file, so the deletion has to take the contents along with it.
    ASSERT_TRUE(platform::files::write(dir + "a.txt", "x"));
    EXPECT_TRUE(ZVTools::deleteDataWithPath(dir));
    EXPECT_FALSE(platform::files::exists(dir));

    // A dictionary that was never stored reads as no value, not as an empty object.
    EXPECT_EQ(ZVTools::getUmOnlineDic(), std::nullopt);
    platform::UserDefaults::standard().setDictionary("um_online_dic", Json{{"hmac_sha1", "k"}});
    EXPECT_EQ(ZVTools::getUmOnlineDic(), (Json{{"hmac_sha1", "k"}}));
    EXPECT_EQ(ZVTools::getVersion(), platform::Bundle::main().shortVersion());
    EXPECT_FALSE(ZVTools::getVersion().empty());
}

}  // namespace
