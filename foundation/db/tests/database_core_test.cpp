/*
 * Checks what opening the app database does to the file on disk: a missing file gets the full
 * schema, an old one gains its missing column, and a folder in its place leaves the object closed.
 * The tests seed or inspect the file through RawDb, a separate sqlite3 connection, and open it
 * through ZVDB or CountingDb in between. The upgrade hook depends on a version number in the user
 * defaults, so that number, the seeded tables and the crash-resume note must be in place before
 * the first open.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>

#include "db_test_support.h"
#include "foundation/db/ms_database.h"
#include "foundation/db/msdb.h"
#include "foundation/db/zv_db_table.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/user_defaults.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// These 24 columns are the current table without local_status. A file seeded with it and no stored
// version counts as version 0, which makes opening it run the upgrade.
constexpr const char* kOldRunnerTable =
    "CREATE TABLE RunnerTable (LocalRunnerID integer PRIMARY KEY AUTOINCREMENT,UserID integer,KindID integer,"
    "Distance integer,Time integer,CostTime integer,AvgPace integer,AvgSpeed integer,ActivityID integer,"
    "Caloric integer,Weather text,Feeling text,Detail text,RunnerID integer,IsUp Boolean,IsGetRunnerID Boolean,"
    "Status integer,AudioID integer,AudioUrlStr text,AudioName text,LocationSdk integer,InnerKind integer,"
    "Expand text,RunSource text)";

std::vector<std::string> column(const std::vector<std::vector<std::string>>& rows, size_t i) {
    std::vector<std::string> out;
    for (auto& r : rows) out.push_back(r.at(i));
    return out;
}

// Counts the hooks and can fail its first upgrades, the way a full disk or a
// locked file would.
class CountingDb : public ZVDB {
public:
    using ZVDB::ZVDB;
    int upgrades = 0;
    int inits = 0;
    // Number of coming upgrade calls to fail. With 1, the first call returns false and the next
    // one reaches the real upgrade.
    int failUpgrades = 0;

protected:
    bool upgradeDb(MSDatabase* db, std::uint64_t from, std::uint64_t to) override {
        // Counted before the failure check, so a refused attempt counts too, and it leaves the
        // tables untouched because the base upgrade is skipped.
        ++upgrades;
        if (failUpgrades > 0) {
            --failUpgrades;
            return false;
        }
        return ZVDB::upgradeDb(db, from, to);
    }
    void initDb(MSDatabase* db) override {
        ++inits;
        ZVDB::initDb(db);
    }
};

}  // namespace

TEST_F(DbTest, NewInstallCreatesTheWholeSchemaInWalMode) {
    auto db = ZVDB::sharedDb();
    ASSERT_TRUE(db->isOpen());
    EXPECT_EQ(db->dbPath(), dbFile());
    EXPECT_TRUE(db->inited());
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey("zv_local_ZVDB22"), 1);

    RawDb raw(dbFile());
    // Row ids in sqlite_master follow creation order in a new file, so the list pins that order as
    // well. The name filter drops SQLite's own tables, such as the sequence table that
    // AUTOINCREMENT brings.
    EXPECT_THAT(
        column(raw.rows("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' "
                        "ORDER BY rowid"),
               0),
        ElementsAre("AccountNumTable", "AutoRecordTable", "BraceletDayTable", "BraceletSyncTable", "CalendarStepTable",
                    "PathPointTable", "RunnerTable", "chat_group", "user_info", "zv_run_point"));
    EXPECT_EQ(db->tableNames(), column(raw.rows("SELECT name FROM sqlite_master WHERE type='table' AND name NOT "
                                                "LIKE 'sqlite_%' ORDER BY rowid"),
                                       0));
    auto runnerColumns = column(raw.rows("PRAGMA table_info(RunnerTable)"), 1);
    ASSERT_EQ(runnerColumns.size(), 25u);
    EXPECT_EQ(runnerColumns.back(), "local_status");
    EXPECT_EQ(column(raw.rows("PRAGMA table_info(zv_run_point)"), 1).size(), 16u);
    EXPECT_EQ(raw.rows("SELECT AccountKey, SportNum FROM AccountNumTable"),
              (std::vector<std::vector<std::string>>{{"123", "-1"}}));
    EXPECT_EQ(raw.one("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw.one("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='zv_run_point'"),
              "zv_run_point_record_time");

    // Location history: readable by the app alone.
    struct stat st {};
    ASSERT_EQ(::stat(dbFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(DbTest, SecondStartChangesNothing) {
    // Moves the counter from its seed of -1 to -2. If a second start seeded the row again, the
    // final check would find -1 or an extra row.
    sync([](MSDatabase* db) { ASSERT_EQ(ZVDBTable::localSportIDForNewSportDb(db), -2); });
    ZVDB::resetShared();

    CountingDb again(ZVDB::databasePath(), ZVDB::kVersionKey);
    ASSERT_TRUE(again.open());
    EXPECT_EQ(again.upgrades, 0);
    // The init hook runs at the first open of each object even when the version is current, so its
    // statements must bear being repeated on a filled file.
    EXPECT_EQ(again.inits, 1);
    // Opening an open database runs neither hook again.
    EXPECT_TRUE(again.open());
    EXPECT_EQ(again.inits, 1);
    again.waitIdle();

    RawDb raw(dbFile());
    EXPECT_EQ(raw.rows("SELECT AccountKey, SportNum FROM AccountNumTable"),
              (std::vector<std::vector<std::string>>{{"123", "-2"}}));
}

TEST_F(DbTest, OldFileWithoutLocalStatusIsUpgradedOnce) {
    {
        RawDb raw(dbFile());
        ASSERT_TRUE(raw.exec(kOldRunnerTable));
        ASSERT_TRUE(
            raw.exec("INSERT INTO RunnerTable (LocalRunnerID,UserID,KindID,Distance,IsUp) "
                     "VALUES (-2,7,0,1200,0)"));
    }
    auto db = ZVDB::sharedDb();
    ASSERT_TRUE(db->isOpen());
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey("zv_local_ZVDB22"), 1);
    RawDb raw(dbFile());
    EXPECT_EQ(column(raw.rows("PRAGMA table_info(RunnerTable)"), 1).back(), "local_status");
    // A row written before the column existed is a finished record.
    EXPECT_EQ(raw.one("SELECT quote(local_status) FROM RunnerTable WHERE LocalRunnerID=-2"), "1");

    // It reads back as before.
    sync([](MSDatabase* db) {
        auto m = ZVDBTable::selectRunnerFromDataBaseForLocalRunnerID(db, -2);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->distance, 1200);
        EXPECT_EQ(m->localStatus, 1);
    });
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(DbTest, OldFinishedRecordsReachTheNotUploadedLookupButTheNotedUnfinishedOneStaysUnfinished) {
    {
        RawDb raw(dbFile());
        ASSERT_TRUE(raw.exec(kOldRunnerTable));
        // Records -2 and -3 are finished and waiting for upload, -4 was still running, and -5 is
        // uploaded already.
        ASSERT_TRUE(
            raw.exec("INSERT INTO RunnerTable (LocalRunnerID,UserID,KindID,Distance,Time,IsUp) VALUES "
                     "(-2,7,0,1200,1000,0),(-3,7,0,3400,2000,0),(-4,7,0,500,3000,0),(-5,7,0,800,4000,1)"));
    }
    // The crash-resume note names the recording that was running when the old app ended.
    platform::UserDefaults::standard().setDictionary("LAST_LOCAL_SPORT_INFO",
                                                     Json{{"last_local_runner_id", -4}, {"last_sport_kind_id", 0}});
    // This first open runs the upgrade, which goes by the note set above: -4 gets status 0 while
    // the others get 1.
    ZVDB::sharedDb();
    RawDb raw(dbFile());
    EXPECT_EQ(raw.rows("SELECT LocalRunnerID, quote(local_status) FROM RunnerTable ORDER BY LocalRunnerID DESC"),
              (std::vector<std::vector<std::string>>{{"-2", "1"}, {"-3", "1"}, {"-4", "0"}, {"-5", "1"}}));
    sync([](MSDatabase* db) {
        auto first = ZVDBTable::selectFirstDistanceRecordNoUploadFromAccountForUserID(db, 7.0);
        ASSERT_TRUE(first);
        EXPECT_NE(first->localRunnerID, -4);
        EXPECT_NE(first->localRunnerID, -5);
    });
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(DbTest, FailedUpgradeKeepsTheOldVersionAndIsTriedAgain) {
    {
        RawDb raw(dbFile());
        ASSERT_TRUE(raw.exec(kOldRunnerTable));
    }
    {
        CountingDb first(ZVDB::databasePath(), ZVDB::kVersionKey);
        first.failUpgrades = 1;
        // A failed upgrade doesn't fail the open. It holds back the version number, so the next
        // object tries 0 to 1 again.
        ASSERT_TRUE(first.open());
        EXPECT_EQ(first.upgrades, 1);
        EXPECT_FALSE(platform::UserDefaults::standard().contains("zv_local_ZVDB22"));
    }
    EXPECT_THAT(errorLines(), ElementsAre(HasSubstr("schema upgrade from 0 to 1 failed")));

    CountingDb second(ZVDB::databasePath(), ZVDB::kVersionKey);
    ASSERT_TRUE(second.open());
    EXPECT_EQ(second.upgrades, 1);
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey("zv_local_ZVDB22"), 1);
    second.waitIdle();
    RawDb raw(dbFile());
    EXPECT_EQ(column(raw.rows("PRAGMA table_info(RunnerTable)"), 1).back(), "local_status");
}

TEST_F(DbTest, StoredVersionOneMeansNoUpgrade) {
    // A file whose version says "done" is trusted as it is.
    {
        RawDb raw(dbFile());
        ASSERT_TRUE(raw.exec(kOldRunnerTable));
    }
    // The number alone settles it: the upgrade is skipped although the table still has 24 columns,
    // and the init hook doesn't add the missing one either.
    platform::UserDefaults::standard().setUnsigned("zv_local_ZVDB22", 1);
    CountingDb db(ZVDB::databasePath(), ZVDB::kVersionKey);
    ASSERT_TRUE(db.open());
    EXPECT_EQ(db.upgrades, 0);
    db.waitIdle();
    RawDb raw(dbFile());
    EXPECT_EQ(column(raw.rows("PRAGMA table_info(RunnerTable)"), 1).size(), 24u);
}

TEST_F(DbTest, UnopenableDatabaseIsReportedAndCompletionsStillRun) {
    // A folder where the file should be: nothing can open it.
    std::filesystem::create_directories(dbFile());
    auto db = ZVDB::sharedDb();
    EXPECT_FALSE(db->isOpen());
    EXPECT_FALSE(db->inited());
    EXPECT_TRUE(db->tableNames().empty());

    // Jobs would run on the worker, hence the atomic; completions come through the main loop,
    // which this test turns itself, so a plain int will do.
    std::atomic<int> ran{0};
    int completions = 0;
    db->inAsyncMainDatabase([&](MSDatabase*) { ++ran; }, [&] { ++completions; });
    db->inAsyncMainTransaction([&](MSDatabase*, bool*) { ++ran; }, [&] { ++completions; });
    EXPECT_FALSE(db->inSyncMainDatabase([&](MSDatabase*) { ++ran; }));
    runUntilIdle();
    EXPECT_EQ(ran.load(), 0);
    // One for each asynchronous call. The synchronous call has no completion and reports through
    // its return value.
    EXPECT_EQ(completions, 2);

    auto errors = errorLines();
    ASSERT_GE(errors.size(), 2u);
    EXPECT_THAT(errors[0], HasSubstr("can not open database"));
    EXPECT_THAT(errors, ::testing::Contains(HasSubstr("jobs are dropped")));
}

TEST_F(DbTest, NewDeviceFolderOpensItsOwnDatabase) {
    auto first = ZVDB::sharedDb();
    EXPECT_EQ(ZVDB::sharedDb(), first);
    platform::testing::TempDir other;
    platform::Sandbox::shared().setRoot(other.path().string());
    // sharedDb() notices the new root without resetShared() and gives another object for the new
    // path.
    auto second = ZVDB::sharedDb();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->dbPath(), (other.path() / "Documents" / "ZVDB22.db").string());
    EXPECT_TRUE(second->isOpen());
    // Done before the temporary folder goes out of scope, so that teardown works on this test's
    // own device again.
    ZVDB::resetShared();
    platform::Sandbox::shared().setRoot(deviceRoot_.string());
}

TEST(MSDBConverters, MillisecondsAndFlags) {
    EXPECT_EQ(MSDB::dateToTimestamp(1.5), 1500.0);
    EXPECT_EQ(MSDB::timestampToDate(1500.0), 1.5);
    EXPECT_EQ(MSDB::boolToNumber(true), 1);
    EXPECT_EQ(MSDB::boolToNumber(false), 0);
    EXPECT_TRUE(MSDB::numberToBool(2));
    EXPECT_FALSE(MSDB::numberToBool(0));
}
