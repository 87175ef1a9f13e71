/*
 * Checks a logger that formats lines on the caller's side, writes them through a serial queue into
 * one text file per local day, and masks private values in logged data. The first group of tests
 * shares a fixture with a fake clock and reads the day files back after a flush, so that queued
 * lines have reached the disk. The later groups need no fixture: they pass literal values to the
 * formatting, naming and masking functions and compare the results. Logger state is static and
 * outlives a test, so the fixture resets it on both sides of one. A test that cares when a line is
 * written holds the queue shut with a promise and moves the clock or the level meanwhile.
 */
#include "foundation/log/ms_log.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "platform/runtime/device.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/sandbox.h"
#include "platform/testing/device_test.h"

namespace {

namespace files = platform::files;

// Fixture for the tests that touch the log directory, the clock or the queue. Tests of plain
// functions below use TEST without it.
class MSLogTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The reset comes before the test's own logIntial, because set-up does its work once and a
        // later call changes nothing until the state is reset.
        MSLog::resetForTesting();
        // Tests that set no time of their own rely on this moment; it is the "2016-05-12 08:03:17"
        // in their expected lines.
        setLocalTime(2016, 5, 12, 8, 3, 17);
    }
    // The flush comes first so that lines still queued are written before the logger's state is
    // reset and the base class takes its part down.
    void TearDown() override {
        MSLog::flush();
        MSLog::setLineObserver(nullptr);
        MSLog::resetForTesting();
        DeviceTest::TearDown();
    }
    // The device's zone is +8 h.
    void setLocalTime(int y, int mo, int d, int h, int mi, int s, double fraction = 0) {
        // The fraction is in seconds and is added after the calendar has built the whole second,
        // so 23:59:59 with 0.9 lies a tenth of a second before midnight.
        clock_->set(platform::Calendar(platform::currentTimeZone()).date(y, mo, d, h, mi, s) + fraction);
    }
    std::string logDir() const { return platform::Sandbox::shared().documentsPath() + "Log/"; }
    // For the day "2016-05-12" this gives Log/MS_log_2016-05-12.logtraces.txt under the documents
    // path.
    std::string dayFile(const std::string& day) const { return logDir() + "MS_log_" + day + ".logtraces.txt"; }
    // Flushes first, since a log call only queues its line. A missing file and an empty one both
    // read as "", so a test that must tell them apart uses files::exists.
    std::string readDay(const std::string& day) const {
        MSLog::flush();
        return files::read(dayFile(day)).value_or("");
    }
};

TEST_F(MSLogTest, LineHasLocalTimeLevelWordAndCallerPrefix) {
    MSLog::logIntial();
    EXPECT_EQ(MSLog::logDirectory(), logDir());
    EXPECT_TRUE(files::exists(dayFile("2016-05-12")));  // made empty at set-up
    // The macro call has to stay on the line directly below this one, as the expected text is
    // built from that number. Putting anything between the two, even a comment, makes the test
    // fail.
    const int line = __LINE__ + 1;
    MSLOG_INFO("%@, %@", "launch", 3);
    // Calling logI directly adds no caller prefix; here the format itself spells out the Function,
    // Line and Des parts that the macro would supply.
    MSLog::logI("Function:%s Line:%d Des: path: %@", "-[MSFileKit documentDirPath]", 87, "/a/b/");
    EXPECT_EQ(
        readDay("2016-05-12"),
        "2016-05-12 08:03:17 [INFO] Function:MSLogTest_LineHasLocalTimeLevelWordAndCallerPrefix_Test::TestBody Line:" +
            std::to_string(line) +
            " Des: launch, 3\n"
            "2016-05-12 08:03:17 [INFO] Function:-[MSFileKit documentDirPath] Line:87 Des: path: /a/b/\n");
}

// Covers the threshold itself, a level outside the named range, and the moment at which the level
// is compared.
TEST_F(MSLogTest, MinimumLevelFiltersLinesAndCanChangeAtAnyTime) {
    MSLog::logIntial();
    EXPECT_EQ(MSLog::logLevel(), MSLog::Info);
    // Level 2 is INFO and the comparison includes it: "i" is written, while "v" (0) and "d" (1)
    // are dropped.
    MSLog::setLogLevel(2);
    MSLog::logV("v");
    MSLog::logD("d");
    MSLog::logI("i");
    MSLog::logW("w");
    MSLog::logE("e");
    // An unknown level is still compared as a number. 7 is above the minimum of 2, so the line is
    // written, with an empty word between the brackets.
    MSLog::logLevelLogInfo(7, "odd");
    EXPECT_EQ(readDay("2016-05-12"),
              "2016-05-12 08:03:17 [INFO] i\n"
              "2016-05-12 08:03:17 [WARNING] w\n"
              "2016-05-12 08:03:17 [ERROR] e\n"
              "2016-05-12 08:03:17 [] odd\n");

    // The level applies to lines already queued when it changes.
    std::promise<void> release;
    // Parks the queue on a future so that nothing logged next can be written until release is set.
    // share() makes the captured future copyable, and with it the lambda.
    MSLog::queue().async([f = release.get_future().share()] { f.wait(); });
    // The minimum is still 2 at this call, so a check made here would drop the line. It survives
    // because the level is compared when the queue reaches it, after the change to 0.
    MSLog::logD("queued before the change");
    MSLog::setLogLevel(0);
    release.set_value();
    MSLog::logV("after");
    std::string text = readDay("2016-05-12");
    EXPECT_NE(text.find("[DEBUG] queued before the change\n"), std::string::npos);
    EXPECT_NE(text.find("[VEND] after\n"), std::string::npos);
}

TEST_F(MSLogTest, LevelWordsAndPrefixes) {
    // Levels 5 and -1 lie just outside the named range on either side; both get an empty word,
    // which makes their prefix "[] ".
    const std::vector<std::pair<int, std::string>> cases = {{0, "VEND"},  {1, "DEBUG"}, {2, "INFO"}, {3, "WARNING"},
                                                            {4, "ERROR"}, {5, ""},      {-1, ""}};
    for (const auto& [level, word] : cases) {
        EXPECT_EQ(MSLog::MSStringFromLogLevel(level), word);
        EXPECT_EQ(MSLog::MSLogFormatPrefix(level), "[" + word + "] ");
    }
}

// The cut-off is the start of the local day seven days back: from 12 May 10:00 that is 5 May
// 00:00. The file of 5 May stays although its day began more than seven times 24 hours ago.
TEST_F(MSLogTest, SetUpDeletesOnlyDayFilesBeforeTheSevenDayCutOff) {
    setLocalTime(2016, 5, 12, 10, 0, 0);
    files::makeDirectories(logDir());
    // The flag says whether the file should remain. Age is judged by the day in the name, not by
    // the time of the file, since all of these are written just now. Names that yield no day, and
    // the crash report in spite of its old date, are kept.
    const std::vector<std::pair<std::string, bool>> names = {
        {"MS_log_2016-05-04.logtraces.txt", false},  // before 5 May 00:00
        {"MS_log_2016-05-05.logtraces.txt", true},
        {"MS_log_2016-05-11.logtraces.txt", true},
        {"MS_log_2015-01-01.logtraces.txt", false},
        {"CRASH_2014-01-01 10:00:00 +0000.log", true},
        {"logs.zip", true},
        {"MS_log_garbage.logtraces.txt", true},
        {"2016-05-01", false},  // parses as a day once the markers are removed
    };
    // The files must exist before logIntial, because the clean-up runs inside it.
    for (const auto& [name, kept] : names) files::write(logDir() + name, "old\n");

    MSLog::logIntial();
    for (const auto& [name, kept] : names) EXPECT_EQ(files::exists(logDir() + name), kept) << name;
    EXPECT_TRUE(files::exists(dayFile("2016-05-12")));

    // A second set-up creates and deletes nothing, even a day later.
    files::write(logDir() + "MS_log_2016-05-01.logtraces.txt", "old\n");
    // Today's file is removed so that a second set-up creating it again would show.
    files::remove(dayFile("2016-05-12"));
    setLocalTime(2016, 5, 13, 10, 0, 0);
    MSLog::logIntial();
    EXPECT_TRUE(files::exists(logDir() + "MS_log_2016-05-01.logtraces.txt"));
    EXPECT_FALSE(files::exists(dayFile("2016-05-12")));
    EXPECT_FALSE(files::exists(dayFile("2016-05-13")));
}

// Separates two times: the stamp is taken when the line is logged, while the file is chosen when
// the queue writes it.
TEST_F(MSLogTest, LineLoggedBeforeMidnightAndWrittenAfterGoesToTheNewDay) {
    // With 0.9 s added, the stamp still reads 23:59:59, so the fraction is cut off and not rounded
    // up into the next day.
    setLocalTime(2016, 5, 12, 23, 59, 59, 0.9);
    MSLog::logIntial();
    std::promise<void> release;
    MSLog::queue().async([f = release.get_future().share()] { f.wait(); });
    MSLog::logI("late");
    // The clock passes midnight while the line waits behind the blocked queue; releasing the queue
    // before this step would put the line into the file of 12 May.
    setLocalTime(2016, 5, 13, 0, 0, 1);
    release.set_value();
    EXPECT_EQ(readDay("2016-05-13"), "2016-05-12 23:59:59 [INFO] late\n");
    EXPECT_EQ(readDay("2016-05-12"), "");
    EXPECT_EQ(MSLog::currentLogFilePath(), dayFile("2016-05-13"));
}

// One line checks the stored bytes, then four threads log 50 lines apiece to show that lines are
// neither torn nor reordered within a thread.
TEST_F(MSLogTest, NonAsciiTextIsStoredAsUtf8AndLinesKeepCallOrder) {
    MSLog::logIntial();
    MSLog::logI("跑步 %@ 公里", 5);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) MSLog::logI("t%d-%d", t, i);
        });
    }
    // All threads are joined before readDay flushes; otherwise lines queued after the flush would
    // be missing from the text.
    for (auto& th : threads) th.join();
    std::string text = readDay("2016-05-12");
    // The first line is safe to single out because it was logged before the threads started. Its
    // expected text is spelled as bytes, so the check does not depend on the encoding of this
    // source.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "2016-05-12 08:03:17 [INFO] \xE8\xB7\x91\xE6\xAD\xA5 5 \xE5\x85\xAC\xE9\x87\x8C\n");
    // Every line whole, each thread's lines in its own order.
    std::vector<int> next(4, 0);
    std::size_t lines = 0;
    // Starts behind the first line. The order between threads is left open; the thread number is
    // read from the line and compared with that thread's own counter.
    for (std::size_t at = text.find('\n') + 1; at < text.size();) {
        std::size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        // 27 is the length of the prefix: 20 characters for "2016-05-12 08:03:17 " and 7 for
        // "[INFO] ". What remains is a body such as "t2-17".
        std::string body = text.substr(at + 27, end - at - 27);
        // Reads a single digit, which is enough for threads 0 to 3; with ten or more threads this
        // would have to parse up to the dash.
        int t = body[1] - '0';
        EXPECT_EQ(body, "t" + std::to_string(t) + "-" + std::to_string(next[t]++));
        ++lines;
        at = end + 1;
    }
    // 4 threads times 50 lines. Without this count, lost lines at the end of a thread's run would
    // go unnoticed.
    EXPECT_EQ(lines, 200u);
}

TEST_F(MSLogTest, ObserverSeesWrittenLinesAndDiagnosticsArriveAsWarnings) {
    std::mutex m;
    std::vector<std::pair<int, std::string>> seen;
    // The observer may run on the queue's thread, so the vector is shared under the mutex.
    MSLog::setLineObserver([&](int level, const std::string& line) {
        std::lock_guard<std::mutex> lock(m);
        seen.emplace_back(level, line);
    });
    MSLog::logIntial();
    // DEBUG is below the default minimum of INFO, so this line is not written and the observer
    // must not see it either.
    MSLog::logD("dropped");
    platform::diagnostic("sync refused on queue x");
    // Flush before taking the lock. With the lock held, the observer would wait for the mutex
    // while the flush waits for the line, and neither would go on.
    MSLog::flush();
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, MSLog::Warning);
    EXPECT_EQ(seen[0].second, "2016-05-12 08:03:17 [WARNING] Function:platform Line:0 Des: sync refused on queue x\n");
}

TEST_F(MSLogTest, CrashReportGoesBesideTheDayFilesAndSurvivesCleanUp) {
    MSLog::logIntial();
    // The raw machine identifier is set here; the report is expected to carry the readable name
    // "iPhone 6s Plus" instead.
    platform::Device::current().machine = "iPhone8,2";
    MSLog::logCrash("boom", {"0 zelvo main", "1 libc start"});
    std::vector<std::string> crashes;
    // There is no flush before the listing, so the test also relies on logCrash having written its
    // file by the time it returns.
    for (const auto& name : files::list(logDir())) {
        // rfind with start 0 can match only at the beginning, so this is a starts-with test.
        if (name.rfind("CRASH_", 0) == 0) crashes.push_back(name);
    }
    ASSERT_EQ(crashes.size(), 1u);
    std::string text = *files::read(logDir() + crashes[0]);
    // Frames are indented by four spaces and separated by commas, with none after the last. Only
    // the beginning is compared here, since other details follow.
    EXPECT_EQ(text.rfind("CRASH: boom\nStack Trace: (\n    0 zelvo main,\n    1 libc start\n)\n", 0), 0u);
    EXPECT_NE(text.find("iPhone:iPhone 6s Plus  iOS Version:10.3.3 Language:zh-Hans-CN"), std::string::npos);
    EXPECT_TRUE(MSLog::getLogTime(crashes[0]).has_value());
}

TEST(MSLogNamesTest, DeviceNamesAndLogTimes) {
    EXPECT_EQ(MSLog::platformString("iPhone3,1"), "iPhone 4 (GSM)");
    EXPECT_EQ(MSLog::platformString("iPhone5,2"), "iPhone 5 (GSM+CDMA)");
    EXPECT_EQ(MSLog::platformString("iPod5,1"), "iPod Touch 5G");
    EXPECT_EQ(MSLog::platformString("iPad2,5"), "iPad Mini (WiFi)");
    EXPECT_EQ(MSLog::platformString("iPad3,6"), "iPad 4 (GSM+CDMA)");
    EXPECT_EQ(MSLog::platformString("x86_64"), "Simulator");
    EXPECT_EQ(MSLog::platformString("i386"), "Simulator");
    // An identifier without a known name comes back unchanged, so a log from a new device still
    // tells which one it is.
    EXPECT_EQ(MSLog::platformString("iPhone99,9"), "iPhone99,9");
    EXPECT_TRUE(MSLog::getLogTime("MS_log_2016-05-12.logtraces.txt").has_value());
    // The day is found between other markers too: a different name in front and a counter "[1]"
    // behind it.
    EXPECT_TRUE(MSLog::getLogTime("MS_FileTransport_2016-05-12[1].log").has_value());
    EXPECT_FALSE(MSLog::getLogTime("notes.txt").has_value());
}

// The argument's own type decides how it is read, and the conversion only how it is shown, so a
// mismatch gives a defined text: "not a number" under %d becomes 0.
TEST(MSFormatTest, ConversionsTakeAnyArgumentSafely) {
    struct Case {
        std::string format;
        std::vector<MSFormatArg> args;
        std::string expected;
    };
    // Some results worth knowing: 2.25 under %5.1f gives "  2.2", as the value is an exact tie and
    // rounds to the even digit; 2.9 under %d is cut to 2; unknown conversions and a lone % at the
    // end are copied through.
    const std::vector<Case> cases = {
        {"%@ and %@", {"text", 12}, "text and 12"},
        {"%d/%ld/%lld/%qi/%i", {1, 2L, 3LL, -4LL, 5}, "1/2/3/-4/5"},
        {"%u %x %X %02x", {7u, 255, 255, 10}, "7 ff FF 0a"},
        {"%.2f|%0.16g|%g|%5.1f", {3.14159, 0.1, 2.5, 2.25}, "3.14|0.1|2.5|  2.2"},
        {"%s=%d", {"k", "not a number"}, "k=not a number"},
        {"100%% %@", {true}, "100% 1"},
        {"%@ %@", {"one"}, "one "},  // a missing argument leaves its place empty
        {"%@", {nullptr}, "(null)"},
        {"%@", {Json{{"a", 1}}}, "{\"a\":1}"},
        {"%@", {Json("plain")}, "plain"},
        {"%d", {2.9}, "2"},
        {"%5s|%-4d|", {"ab", 7}, "   ab|7   |"},
        {"trailing %", {}, "trailing %"},
        {"%y stays", {1}, "%y stays"},
        {"%@", {std::string("\xE4\xB8\xAD")}, "\xE4\xB8\xAD"},
    };
    for (const auto& c : cases) EXPECT_EQ(MSFormat(c.format, c.args), c.expected) << c.format;
    EXPECT_EQ(MSFormatv("%@-%@", std::string("a"), 2.5), "a-2.5");
}

TEST(MSLogMaskTest, SecretsAreMaskedAtAnyDepthWithKeysVisible) {
    const std::string m = MSLog::maskText();
    Json params = {{"phone", "13800000000"},
                   {"phones", Json::array({"13912345678", "+86 137-0000-1111"})},
                   {"idfa", "6D92078A-8246-4BA4-AE5B-76104861E7DC"},
                   {"device_id", "6D92078A"},
                   {"passwd", "e14fcd72fc01736928c70c08a0328de5"},
                   {"sign", "abc="},
                   {"xyy", "tok"},
                   {"nested", {{"hx_pwd", "p"}, {"list", Json::array({{{"access_token", "a"}}, "x"})}}},
                   {"xyy_master", "m"},
                   {"xyy_slave", "s"},
                   {"token", "t"},
                   {"secret", "q"},
                   {"verify_code", "123456"},
                   {"vezu_pass", "v"},
                   {"code", "071abcDEF"},
                   {"user_id", 731}};
    Json masked = MSLog::maskSecrets(params);
    // Starting from a copy means that entries not overwritten below, such as user_id and the list
    // element "x", are checked to be unchanged.
    Json expected = params;
    for (const char* k :
         {"passwd", "sign", "xyy", "xyy_master", "xyy_slave", "token", "secret", "verify_code", "vezu_pass", "code"}) {
        expected[k] = m;
    }
    // Phone values keep their last four digits: 11 digits become 7 stars and "0000". In the next
    // case signs and spaces keep their place and only digits turn into stars.
    expected["phone"] = "*******0000";
    expected["phones"] = Json::array({"*******5678", "+** ***-****-1111"});
    expected["idfa"] = m;
    expected["device_id"] = m;
    expected["nested"]["hx_pwd"] = m;
    expected["nested"]["list"][0]["access_token"] = m;
    EXPECT_EQ(masked, expected);
    EXPECT_EQ(params["passwd"], "e14fcd72fc01736928c70c08a0328de5");  // the input is untouched

    // The server's result code stays readable.
    Json answer = {{"code", 0}, {"msg", "ok"}, {"info", {{"code", "-101"}, {"xyy", "new"}}}};
    Json maskedAnswer = MSLog::maskSecrets(answer);
    // "code" is judged by its value: the number 0 and the text "-101" look like result codes and
    // stay, while "071abcDEF" above is hidden. The rule holds inside nested objects too.
    EXPECT_EQ(maskedAnswer["code"], 0);
    EXPECT_EQ(maskedAnswer["info"]["code"], "-101");
    EXPECT_EQ(maskedAnswer["info"]["xyy"], m);
}

TEST(MSLogMaskTest, QueriesAndFormTextsAreMasked) {
    const std::string m = MSLog::maskText();
    // A value ends at "&" or "#", so the fragment "#top" survives. A phone value too short to
    // leave four digits visible, such as 138, turns entirely into stars. Keys match as a whole:
    // "share" and "watermask" do not trigger a mask.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://api.example/sport/x?user_id=7&xyy=abc&sign=s%3D#top",
         "https://api.example/sport/x?user_id=7&xyy=" + m + "&sign=" + m + "#top"},
        {"http://h/location/ip?ak=KEY&mcode=com.x", "http://h/location/ip?ak=" + m + "&mcode=com.x"},
        {"passwd=123&phone=138", "passwd=" + m + "&phone=***"},
        {"phone=13800000000&idfa=AB-CD", "phone=*******0000&idfa=" + m},
        {"share=onclick&type=watermask", "share=onclick&type=watermask"},
        {"no secrets here", "no secrets here"},
        {"a = b and passwd=1", "a = b and passwd=1"},  // prose, not a form
        {"https://h/p?code=0&x=1", "https://h/p?code=0&x=1"},
        {"https://h/p?code=ab12", "https://h/p?code=" + m},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(MSLog::maskQuery(in), out) << in;
    // maskSecrets also treats string values as queries, so an address under a harmless key is
    // masked inside.
    EXPECT_EQ(MSLog::maskSecrets(Json{{"url", "http://h/p?xyy=1"}})["url"], "http://h/p?xyy=" + m);
}

TEST(MSLogMaskTest, SessionsOfWebPagesIdentifiersAndPhoneNumbersUnderAnyKey) {
    const std::string m = MSLog::maskText();
    // Mixes values hidden because of their key, values hidden because they look like a mobile
    // number, and near misses. "12345678901" has eleven digits as well but is left alone, as are
    // times in seconds and milliseconds.
    Json given = {{"sid", "tok-a"},
                  {"merge_sid", "tok-b"},
                  {"bind_user_sid_1", "tok-a"},
                  {"bind_user_sid_2", "tok-b"},
                  {"bind_user_id_1", "10001"},
                  {"contact_info", "13800000001:张三;13900000002:李四"},
                  {"ios_new_idfa", "6D92078A-8246"},
                  {"nick", "13800138000"},
                  {"note", "+8613800138000"},
                  {"mobile_as_number", 13900000002},
                  {"time", 1700000000},
                  {"time_ms", 1700000000000},
                  {"user_id", 10001},
                  {"count", "12345678901"}};
    Json masked = MSLog::maskSecrets(given);
    for (const char* k : {"sid", "merge_sid", "bind_user_sid_1", "bind_user_sid_2", "contact_info", "ios_new_idfa"})
        EXPECT_EQ(masked[k], m) << k;
    EXPECT_EQ(masked["nick"], "*******8000");
    EXPECT_EQ(masked["note"], "+*********8000");
    // A number that looks like a phone number is replaced by a string, so the masked copy may
    // differ from the input in type.
    EXPECT_EQ(masked["mobile_as_number"], "*******0002");
    for (const char* k : {"bind_user_id_1", "time", "time_ms", "user_id", "count"}) EXPECT_EQ(masked[k], given[k]) << k;
    // The merge page's address as the web screen logs it.
    EXPECT_EQ(
        MSLog::maskQuery("https://h5.zelvo.cn/bind/index?bind_user_id_1=7&bind_user_sid_1=tok-a&bind_user_sid_2=tok-b"),
        "https://h5.zelvo.cn/bind/index?bind_user_id_1=7&bind_user_sid_1=" + m + "&bind_user_sid_2=" + m);
    EXPECT_EQ(MSLog::maskQuery("nick=13800138000&sex=1"), "nick=*******8000&sex=1");
}

// Call sites of each shape, answering the name their log lines carry.
struct MsLogCallerProbe {
    static std::string_view staticMethod() { return MSLOG_CALLER; }
    std::string_view insideLambda() const {
        // Two lambdas deep on purpose: the name must still be that of the enclosing method, not of
        // either lambda.
        auto inner = [] { return [] { return MSLOG_CALLER; }(); };
        return inner();
    }
    template <class T>
    std::string_view templated(T) const {
        return MSLOG_CALLER;
    }
    std::string_view operator()() const { return MSLOG_CALLER; }
    // The view is read after the constructor has returned, so the text behind MSLOG_CALLER must
    // outlive the call it was taken in.
    MsLogCallerProbe() { made = MSLOG_CALLER; }
    std::string_view made;
};

TEST(MSLogCaller, LinesNameTheQualifiedMethodAndALambdasFunction) {
    MsLogCallerProbe probe;
    const std::pair<std::string_view, std::string_view> sites[] = {
        {MsLogCallerProbe::staticMethod(), "MsLogCallerProbe::staticMethod"},
        {probe.insideLambda(), "MsLogCallerProbe::insideLambda"},
        {probe.templated(3), "MsLogCallerProbe::templated"},
        {probe(), "MsLogCallerProbe::operator()"},
        {probe.made, "MsLogCallerProbe::MsLogCallerProbe"},
    };
    for (const auto& [got, want] : sites) EXPECT_EQ(got, want);

    // Signatures as the compiler spells them.
    const std::pair<const char*, const char*> signatures[] = {
        {"static std::shared_ptr<ZVDB> ZVDB::sharedDb()", "ZVDB::sharedDb"},
        {"ZVDB::sharedDb()::<lambda(int)>::<lambda()>", "ZVDB::sharedDb"},
        {"void {anonymous}::openUserPreference()", "openUserPreference"},
        {"T ns::Box<T>::get(const T&) const [with T = int]", "ns::Box<T>::get"},
        {"Box<int>::put(int)::<lambda(auto:14)> [with auto:14 = int]", "Box<int>::put"},
        {"bool ZVMeCellModel::operator<(const ZVMeCellModel&) const", "ZVMeCellModel::operator<"},
        {"void ZVTimer::operator()() const", "ZVTimer::operator()"},
        {"ZVFlag::operator bool() const", "ZVFlag::operator bool"},
        {"static void (* ZVTable::callback())(int)", "ZVTable::callback"},
        {"const std::map<std::__cxx11::basic_string<char>, int>& ZVKinds::all()", "ZVKinds::all"},
        {"ZVRunMgr::~ZVRunMgr()", "ZVRunMgr::~ZVRunMgr"},
        {"int main(int, char**)", "main"},
        {"ZVDB::<lambda()>", "ZVDB"},
        {"<lambda()>", "lambda"},
    };
    // The return type, parameters, trailing const and "[with ...]" part are dropped, and the name
    // is cut where the first lambda begins. Operators are the hard case, since their own "<", "()"
    // or space must not be taken for the end of the name. A lambda with no enclosing name yields
    // "lambda".
    for (const auto& [signature, want] : signatures) EXPECT_EQ(MSLogCallerName(signature), want) << signature;
}

TEST(MSLogMaskTest, OAuthCredentialsInsideJsonTextAndHeaderTexts) {
    const std::string m = MSLog::maskText();
    // The Twitter connect form: the OAuth Echo headers travel as JSON text.
    const Json echo = {{"X-Auth-Service-Provider", "https://api.twitter.com/1.1/account/verify_credentials.json"},
                       {"X-Verify-Credentials-Authorization",
                        "OAuth oauth_consumer_key=\"ck\", oauth_nonce=\"n1\", oauth_signature=\"SIG%3D\", "
                        "oauth_token=\"TW-ACCESS-TOKEN\", oauth_version=\"1.0\""}};
    const Json form = {{"name", "runner"},
                       {"token", "TW-ACCESS-TOKEN"},
                       {"secret", "TW-TOKEN-SECRET"},
                       {"twitter_id", "42"},
                       {"auth", echo.dump()}};
    // The whole result is searched as one text because the token occurs twice: under its own key
    // and inside the JSON text held by "auth", where no key of the outer object gives it away.
    const std::string logged = MSLog::maskSecrets(form).dump();
    for (const char* secret : {"TW-ACCESS-TOKEN", "TW-TOKEN-SECRET", "SIG%3D"}) {
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret << " in " << logged;
    }
    EXPECT_NE(logged.find("X-Auth-Service-Provider"), std::string::npos) << "the structure stays readable";
    EXPECT_NE(logged.find("runner"), std::string::npos);

    const std::vector<std::pair<std::string, std::string>> texts = {
        {"OAuth oauth_consumer_key=\"ck\", oauth_token=\"T1\", oauth_signature=\"S1\"",
         "OAuth oauth_consumer_key=\"ck\", oauth_token=\"" + m + "\", oauth_signature=\"" + m + "\""},
        {"Bearer abc.def.ghi", "Bearer " + m},
        {"oauth_token=T2&oauth_verifier=V2&x=1", "oauth_token=" + m + "&oauth_verifier=" + m + "&x=1"},
        {"callback with oauth_token=T3 and more", "callback with oauth_token=" + m + " and more"},
    };
    // Both entry points must agree on these texts. The second gets a bare string with no key, so
    // the masking rests on the content alone.
    for (const auto& [in, out] : texts) {
        EXPECT_EQ(MSLog::maskQuery(in), out) << in;
        EXPECT_EQ(MSLog::maskSecrets(Json(in)), out) << in;
    }
    // Here it is the key that decides: "anything" has no recognizable shape and is still replaced
    // as a whole.
    EXPECT_EQ(MSLog::maskSecrets(Json{{"Authorization", "anything"}})["Authorization"], m);
}

TEST(MSLogMaskTest, HostileNestingIsElidedNotFollowed) {
    const std::string elided = MSLog::elidedText();
    // 100,000 levels, 200 KB: the masker's walks must not exhaust the stack.
    const std::string deepText = std::string(100000, '[') + std::string(100000, ']');
    // The limit of 1 << 20, that is 1,048,576 levels, lies well above the 100,000 in the text, so
    // the parser lets it through and the masker has to cope with the depth.
    const Json deep = platform::parseJson(deepText, false, 1 << 20);  // built deep on purpose
    const std::string logged = MSLog::maskSecrets(deep).dump();
    EXPECT_NE(logged.find(elided), std::string::npos);
    // The input has 200,000 characters. A short result shows that the deep part was replaced, not
    // copied.
    EXPECT_LT(logged.size(), 2000u);
    // The same nesting held in a text (a form field of JSON).
    EXPECT_EQ(MSLog::maskSecrets(Json{{"auth", deepText}})["auth"], elided);
    // A secret below the limit is never logged in clear.
    Json nested = {{"xyy", "DEEP-SECRET"}};
    // Five wrappings more than the limit put the value out of the masker's reach, so it can only
    // be kept out of the log by dropping the branch around it.
    for (int i = 0; i < MSLog::kMaxMaskDepth + 5; ++i) nested = Json{{"a", nested}};
    EXPECT_EQ(MSLog::maskSecrets(nested).dump().find("DEEP-SECRET"), std::string::npos);
    // The same structure as text takes the other path, where the masker first has to deal with
    // JSON inside a string.
    std::string nestedText = nested.dump();
    EXPECT_EQ(MSLog::maskSecrets(Json{{"auth", nestedText}}).dump().find("DEEP-SECRET"), std::string::npos);
    // Shallow data is masked as always.
    EXPECT_EQ(MSLog::maskSecrets(Json{{"a", {{"xyy", "s"}}}})["a"]["xyy"], MSLog::maskText());
}

}  // namespace

TEST(MSLogMaskTest, WithdrawalPayoutFieldsAreMaskedInParametersAndForms) {
    const std::string m = MSLog::maskText();
    const Json alipay = {{"user_id", 7},
                         {"reward", 2000},
                         {"alipay_account", "runner@example.com"},
                         {"alipay_realname", "张三"},
                         {"draw_cash", 0}};
    const Json masked = MSLog::maskSecrets(alipay);
    EXPECT_EQ(masked["alipay_account"], m);
    EXPECT_EQ(masked["alipay_realname"], m);
    // The amount stays readable: only the fields that identify the payee are hidden.
    EXPECT_EQ(masked["reward"], 2000);
    // The expected object stands in parentheses because the macro would otherwise split it at the
    // comma between its pairs.
    EXPECT_EQ(MSLog::maskSecrets(Json{{"qq_num", "123456789"}, {"phone", "13800001234"}}),
              (Json{{"qq_num", m}, {"phone", "*******1234"}}));
    // The account is percent-encoded here and is replaced up to the end of the text, while user_id
    // and reward pass through.
    EXPECT_EQ(MSLog::maskQuery("user_id=7&qq_num=10001&reward=1000&alipay_account=a%40b.cn"),
              "user_id=7&qq_num=" + m + "&reward=1000&alipay_account=" + m);
}
