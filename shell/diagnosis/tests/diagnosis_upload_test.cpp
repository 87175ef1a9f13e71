// The diagnosis upload: real zip archives of the logs and the databases sent
// to the stand-in server, checked with unzip, and the delegate's answers.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/files.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/settings.h"
#include "platform/testserver/api_server_test.h"
#include "shell/diagnosis/zv_report_abnormal_data_mgr.h"

namespace {

using platform::testing::Answer;

// Both archives go to this one path, so the tests tell them apart by their order and their
// "filename" field.
constexpr const char* kUploadPath = "/sport/upload_file";

// Keeps the calls in the order they came, so a test can compare the whole course of a run,
// including a call too many.
class UploadListener : public ZVReportAbnormalDataMgrDelegate {
public:
    void reportAbnormalStart() override { heard.push_back("start"); }
    void reportAbnormalFinish() override { heard.push_back("finish"); }
    void reportAbnormalFail() override { heard.push_back("fail"); }
    std::vector<std::string> heard;
};

// Output and exit status of a command line.
std::pair<int, std::string> runCommand(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, ""};
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
    // pclose gives a wait status, not an exit code. A command ended by a signal gives -1 and can't
    // pass for a success.
    int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Gives each test a fresh manager, a signed-in user, two log files and a server to receive the
// uploads. The databases are left to the tests.
class DiagnosisUploadTest : public platform::testing::ApiServerTest {
protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        ZVWireHubs();
        // Without unzip the setup fails here with a clear message, rather than in the archive
        // checks later on.
        ASSERT_EQ(runCommand("unzip -v").first, 0) << "the unzip package is needed (scripts/packages.txt)";
        platform::Settings::shared().set("api.host", baseUrl());
        ZVUserInstance::resetForTesting();
        ZVAppInstance::resetForTesting();
        ZVReportAbnormalDataMgr::resetForTesting();
        UserModel::shareUserModel()->clear();
        // Set after clear(), which would otherwise drop it. The number returns in the expected
        // names, such as ios_log_731.zip.
        UserModel::shareUserModel()->userID = 731;
        listener = std::make_shared<UploadListener>();
        mgr = ZVReportAbnormalDataMgr::shareMgr();
        // `listener` is the fixture's own reference to the delegate; the last test lets go of it
        // to see what the manager does then.
        mgr->setDelegate(listener);
        logDir = documentsPath() + "Log/";
        platform::files::makeDirectories(logDir);
        platform::files::write(logDir + "MS_log_2026-01-01.logtraces.txt", "INFO first day\n");
        // 200,001 bytes beside the 15 of the first day, so the archive holds a large entry as well
        // as a small one.
        platform::files::write(logDir + "MS_log_2026-01-02.logtraces.txt", std::string(200000, 'x') + "\n");
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped early, and `db` is still null then.
        if (db) sqlite3_close(db);
        ZVReportAbnormalDataMgr::resetForTesting();
        ZVResetAppForTesting();
        MSLog::flush();
        ApiServerTest::TearDown();
    }

    // The app database in write-ahead mode with a row still in the log; the
    // connection stays open as the app's does.
    void makeAppDatabase() {
        ASSERT_EQ(sqlite3_open((documentsPath() + "ZVDB22.db").c_str(), &db), SQLITE_OK);
        // Switching off the automatic checkpoint keeps the row in the -wal file. A plain copy of
        // ZVDB22.db would therefore lack it, which the first test relies on.
        const char* sql =
            "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
            "CREATE TABLE RunnerTable(id INTEGER PRIMARY KEY, distance REAL);"
            "INSERT INTO RunnerTable VALUES(-2, 5012.5);";
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    }

    // Runs the upload until the delegate heard how it ended.
    void runReport() {
        mgr->report();
        // A run that already ended inside report() passes at once. A timeout ends only this
        // helper, and the test goes on to its own checks.
        ASSERT_TRUE(runUntilTrue([this] { return !mgr->isReporting(); }));
    }

    // The archive bytes the server received in one request, saved to a file.
    std::string savedUpload(const platform::testing::RecordedRequest& r, const std::string& name) {
        const auto* part = r.part("log_file");
        // The empty path makes the unzip call that follows fail, so a missing part still shows up
        // in the test.
        if (!part) return "";
        std::string path = platform::Sandbox::shared().tmpPath() + name;
        platform::files::write(path, part->bytes);
        return path;
    }
    static std::vector<std::string> entryNames(const std::string& zip) {
        // -Z1 prints one bare name per line. A failing unzip gives an empty list, which no
        // expected list equals.
        auto [status, out] = runCommand("unzip -Z1 '" + zip + "'");
        std::vector<std::string> names;
        size_t start = 0;
        while (status == 0 && start < out.size()) {
            size_t end = out.find('\n', start);
            // For "a\nb\n" this yields "a" and "b", and the loop ends as `start` reaches the size.
            // When the last line has no newline, `end` is npos and substr takes the rest.
            names.push_back(out.substr(start, end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return names;
    }

    std::shared_ptr<UploadListener> listener;
    std::shared_ptr<ZVReportAbnormalDataMgr> mgr;
    std::string logDir;
    sqlite3* db = nullptr;
};

// Follows a full run from the delegate's calls through the form fields to the content of both
// archives.
TEST_F(DiagnosisUploadTest, BothArchivesReachTheServerAsValidZipFiles) {
    makeAppDatabase();
    // These two hold plain text and not a database; only their names are checked in the archive.
    platform::files::write(documentsPath() + "band_db_12.db", "band");
    platform::files::write(documentsPath() + "Zv_Pedometer_Db.db", "steps");
    runReport();
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"start", "finish"}));

    auto uploads = server().requestsTo(kUploadPath);
    // Must stop the test on a mismatch, as both elements are indexed below.
    ASSERT_EQ(uploads.size(), 2u);
    const auto& logs = uploads[0];
    EXPECT_EQ(logs.field("filename"), "ios_log_731");
    EXPECT_EQ(logs.field("success_target_url"),
              platform::Settings::shared().text(ZVReportAbnormalDataMgr::kSuccessUrlSetting));
    EXPECT_EQ(logs.field("failed_target_url"),
              platform::Settings::shared().text(ZVReportAbnormalDataMgr::kFailedUrlSetting));
    ASSERT_TRUE(logs.part("log_file"));
    EXPECT_EQ(logs.part("log_file")->fileName, "ios_log_731.zip");
    EXPECT_EQ(uploads[1].field("filename"), "ios_db_731");

    std::string logZip = savedUpload(logs, "logs.zip");
    // unzip -t unpacks every entry and compares its checksum, so a truncated or damaged upload
    // fails here.
    auto [logTest, logOut] = runCommand("unzip -t '" + logZip + "'");
    EXPECT_EQ(logTest, 0) << logOut;
    std::vector<std::string> logNames = entryNames(logZip);
    // Looks only for the two names, so further log files in the archive do no harm. The database
    // archive below is compared exactly, order included.
    EXPECT_TRUE(std::count(logNames.begin(), logNames.end(), "MS_log_2026-01-01.logtraces.txt"));
    EXPECT_TRUE(std::count(logNames.begin(), logNames.end(), "MS_log_2026-01-02.logtraces.txt"));
    auto [catStatus, firstDay] = runCommand("unzip -p '" + logZip + "' MS_log_2026-01-01.logtraces.txt");
    EXPECT_EQ(firstDay, "INFO first day\n");

    std::string dbZip = savedUpload(uploads[1], "db.zip");
    EXPECT_EQ(runCommand("unzip -t '" + dbZip + "'").first, 0);
    EXPECT_EQ(entryNames(dbZip), (std::vector<std::string>{"ZVDB22.db", "band_db_12.db", "Zv_Pedometer_Db.db"}));

    // The archived database holds the row that was still in the write-ahead log.
    std::string extracted = platform::Sandbox::shared().tmpPath() + "x/";
    // -o overwrites without asking; a prompt would leave the command waiting for input.
    ASSERT_EQ(runCommand("unzip -o -q '" + dbZip + "' ZVDB22.db -d '" + extracted + "'").first, 0);
    sqlite3* copy = nullptr;
    // Only ZVDB22.db was extracted, with no -wal file beside it, so the row can come from nowhere
    // but the main file.
    ASSERT_EQ(sqlite3_open_v2((extracted + "ZVDB22.db").c_str(), &copy, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(copy, "SELECT distance FROM RunnerTable WHERE id = -2", -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_DOUBLE_EQ(sqlite3_column_double(stmt, 0), 5012.5);
    sqlite3_finalize(stmt);
    sqlite3_close(copy);

    // The archives stay in Documents.
    EXPECT_TRUE(platform::files::exists(ZVReportAbnormalDataMgr::logArchivePath(731)));
    EXPECT_TRUE(platform::files::exists(ZVReportAbnormalDataMgr::dataBaseArchivePath(731)));
}

// The second archive is still sent, and the missing files leave no empty entries in it.
TEST_F(DiagnosisUploadTest, WithoutTheOptionalDatabasesOnlyTheAppDatabaseIsArchived) {
    makeAppDatabase();
    runReport();
    auto uploads = server().requestsTo(kUploadPath);
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(entryNames(savedUpload(uploads[1], "db.zip")), std::vector<std::string>{"ZVDB22.db"});
}

// The log archive is written before its upload is tried, so it exists even though the run fails.
// The database archive's turn comes only after that upload, so it is never made.
TEST_F(DiagnosisUploadTest, NoNetworkFailsAfterTheLogsAndMakesNoDatabaseArchive) {
    makeAppDatabase();
    setNetworkDown();
    runReport();
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"start", "fail"}));
    EXPECT_TRUE(platform::files::exists(ZVReportAbnormalDataMgr::logArchivePath(731)));
    EXPECT_FALSE(platform::files::exists(ZVReportAbnormalDataMgr::dataBaseArchivePath(731)));
}

TEST_F(DiagnosisUploadTest, OnlyAnAnswerWithCodeZeroCountsAsDone) {
    makeAppDatabase();
    struct Case {
        const char* name;
        std::vector<Answer> answers;  // log upload, database upload
        size_t uploads;
        const char* ending;
    };
    // A refusal in a readable answer (code 1) doesn't stop the run: the databases are still sent,
    // and the run ends in "fail" even if they are accepted. A 502 or the code 4004 on the logs
    // ends it after one upload. An HTML page fails although it arrives as a normal answer.
    const std::vector<Case> cases = {
        {"both accepted", {Answer::json({{"code", 0}}), Answer::json({{"code", 0}})}, 2, "finish"},
        {"logs refused, databases still sent",
         {Answer::json({{"code", 1}, {"msg", "no"}}), Answer::json({{"code", 0}})},
         2,
         "fail"},
        {"databases refused", {Answer::json({{"code", 0}}), Answer::json({{"code", 9}, {"msg", "full"}})}, 2, "fail"},
        {"an HTML page instead of the answer",
         {Answer::json({{"code", 0}}), Answer::text("<html>ok</html>", "text/html")},
         2,
         "fail"},
        {"a server error", {Answer::text("down", "text/plain", 502)}, 1, "fail"},
        {"session expired", {Answer::json({{"code", 4004}})}, 1, "fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener->heard.clear();
        // Drops answers that the case before may have left unused, which would otherwise be served
        // to this one.
        server().clearAnswers();
        server().clearRequests();
        // The answers are used up in order, the first by the logs and the second by the databases.
        for (const Answer& a : c.answers) server().answerOnce(kUploadPath, a);
        runReport();
        EXPECT_EQ(server().requestCount(kUploadPath), c.uploads);
        EXPECT_EQ(listener->heard, (std::vector<std::string>{"start", c.ending}));
    }
}

TEST_F(DiagnosisUploadTest, ASecondReportDuringARunIsIgnored) {
    makeAppDatabase();
    // The delay keeps the first run open while the second report() is called. This answer serves
    // both uploads, so a second run would show as more than two requests and another "start".
    server().answer(kUploadPath, Answer::json({{"code", 0}}).withDelay(0.2));
    mgr->report();
    mgr->report();
    ASSERT_TRUE(runUntilTrue([this] { return !mgr->isReporting(); }));
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(server().requestCount(kUploadPath), 2u);
}

TEST_F(DiagnosisUploadTest, FileNamesUseTheUserIdAsANumber) {
    makeAppDatabase();
    struct Case {
        Json userID;
        std::optional<std::int64_t> uid;  // none: nothing is written or sent
    };
    // The id is read as a number before it is used in a name: "0731" loses its zero and 9001.0 its
    // fraction. "731 OR 1" is refused as a whole and not cut down to 731, and a null id is refused
    // too.
    const std::vector<Case> cases = {
        {Json("0731"), 731},
        {Json(9001.0), 9001},
        {Json("../../Library/x"), std::nullopt},
        {Json("731 OR 1"), std::nullopt},
        {Json(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userID.dump());
        listener->heard.clear();
        server().clearRequests();
        UserModel::shareUserModel()->userID = c.userID;
        runReport();
        if (c.uid) {
            EXPECT_EQ(listener->heard.back(), "finish");
            ASSERT_EQ(server().requestCount(kUploadPath), 2u);
            EXPECT_EQ(server().requestsTo(kUploadPath)[0].field("filename"), "ios_log_" + std::to_string(*c.uid));
            EXPECT_TRUE(platform::files::exists(ZVReportAbnormalDataMgr::logArchivePath(*c.uid)));
        } else {
            EXPECT_EQ(listener->heard, (std::vector<std::string>{"start", "fail"}));
            // Counts requests to any path, so it also proves that nothing else was sent.
            EXPECT_EQ(server().requestCount(), 0u);
        }
    }
    std::vector<std::string> zips;
    // Looks over Documents after all the cases: two archives for each accepted id and none for the
    // refused ones. The comparison includes the order, and the expected names stand
    // alphabetically.
    for (const auto& name : platform::files::list(documentsPath())) {
        // The size check comes first, since size() - 4 would wrap around for a shorter name.
        if (name.size() > 4 && name.substr(name.size() - 4) == ".zip") zips.push_back(name);
    }
    EXPECT_EQ(zips,
              (std::vector<std::string>{"ios_db_731.zip", "ios_db_9001.zip", "ios_log_731.zip", "ios_log_9001.zip"}));
}

TEST_F(DiagnosisUploadTest, ADelegateThatWentAwayIsNotTold) {
    makeAppDatabase();
    // Drops the fixture's reference before the run starts. Both uploads must still go out, and the
    // manager's delegate must then read as null, so it can't have kept the listener alive itself.
    listener.reset();
    runReport();
    EXPECT_EQ(server().requestCount(kUploadPath), 2u);
    EXPECT_FALSE(mgr->delegate());
}

}  // namespace
