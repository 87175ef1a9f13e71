// The database operations no screen calls: read-connection transactions,
// the day-part converter, the single-connection database objects, the older
// path point and wristband tables and the per-column point selects.
#include <gtest/gtest.h>

#include "db_test_support.h"
#include "foundation/db/ms_database.h"
#include "foundation/db/msdb.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/db/zv_run_point_table.h"
#include "foundation/kit/ms_file_kit.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/prefs/ne_preference.h"
#include "foundation/sport/zv_path_point_model.h"
#include "platform/runtime/files.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/user_defaults.h"

namespace {

using OlderDbTest = DbTest;

TEST_F(OlderDbTest, ReadTransactionsRunOnTheReadConnectionAndCannotWrite) {
    auto db = ZVDB::sharedDb();
    ASSERT_TRUE(db->inited());
    MSDatabase* seen = nullptr;
    bool wrote = true;
    EXPECT_TRUE(db->inSyncReadTransaction([&](MSDatabase* c, bool*) {
        seen = c;
        EXPECT_TRUE(c->inTransaction());
        // The insert is meant to fail, so its error stays out of the log; logging is turned on
        // again because the connection lives on after this job.
        c->setLogsErrors(false);
        wrote = c->executeUpdate("INSERT INTO AccountNumTable (AccountKey,SportNum) VALUES (5,5)");
        c->setLogsErrors(true);
    }));
    MSDatabase* writer = nullptr;
    db->inSyncMainDatabase([&](MSDatabase* c) { writer = c; });
    EXPECT_NE(seen, nullptr);
    EXPECT_NE(seen, writer);
    EXPECT_FALSE(wrote);  // the read connection is read-only
    std::string counter;
    EXPECT_TRUE(db->inSyncReadDeferredTransaction([&](MSDatabase* c, bool*) {
        MSResultSet rs = c->executeQuery("SELECT SportNum FROM AccountNumTable WHERE AccountKey=123");
        if (rs.next()) counter = std::to_string(rs.int64ForColumnIndex(0));
    }));
    EXPECT_EQ(counter, "-1");

    // Asynchronous forms report on the main loop.
    int done = 0;
    db->inAsyncReadTransaction([](MSDatabase*, bool*) {}, [&](bool ok) { done += ok; });
    db->inAsyncReadDeferredTransaction([](MSDatabase*, bool*) {}, [&](bool ok) { done += ok; });
    // The jobs must finish first, since they post the completions that the next line then runs.
    // The other order could leave done below 2.
    db->waitIdle();
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(done, 2);
    EXPECT_EQ(MSMTSDB::dateToTimestamp(1.5), 1500);
    EXPECT_EQ(MSMTSDB::timestampToDate(1500), 1.5);
    EXPECT_EQ(MSMTSDB::boolToNumber(true), 1);
}

TEST_F(OlderDbTest, DayPartOfEachHour) {
    // Indexed by hour. The parts change at 6, 8, 12, 13, 18, 20 and 23, so the one from 20 covers
    // three hours and the last a single one.
    const char* const zh[24] = {"凌晨", "凌晨", "凌晨", "凌晨", "凌晨", "凌晨", "早晨", "早晨",
                                "上午", "上午", "上午", "上午", "中午", "下午", "下午", "下午",
                                "下午", "下午", "傍晚", "傍晚", "晚上", "晚上", "晚上", "深夜"};
    MSLocalizable::shared().setLanguage("zh-Hans", false);
    platform::Calendar cal = platform::Calendar::current();
    // The 59th minute tests the end of each hour: 5:59 still belongs to the first part and 6:59 to
    // the second.
    for (int h = 0; h < 24; ++h) EXPECT_EQ(MSDB::timeDscrpt(cal.date(2026, 5, 1, h, 59)), zh[h]) << h;
    MSLocalizable::shared().setLanguage("en", false);
    EXPECT_EQ(MSDB::timeDscrpt(cal.date(2026, 5, 1, 23, 0)), "Late night");
    EXPECT_EQ(MSDB::timeDscrpt(cal.date(2026, 5, 1, 5, 59)), "Before dawn");
    // The localizer is a shared object, so its language is cleared for the tests that follow.
    MSLocalizable::shared().clearLanguage();
}

// A schema of one table, version 2, that notes the order of its hooks.
template <class Base>
class NotingDb : public Base {
public:
    using Base::Base;
    std::vector<std::string> calls;

protected:
    void initDb(MSDatabase* db) override {
        calls.push_back("init");
        // Runs at the first open of each object, also on a file that has the table already, hence
        // the "if not exists".
        db->executeUpdate("CREATE TABLE if not exists t (a integer)");
    }
    // Notes the stored version while the hook runs. A 0 here and a 2 after open() prove that the
    // number is written after the upgrade, not before it. The call needs this-> because the base
    // depends on the template parameter.
    void upgradeDb(MSDatabase*, std::uint64_t from, std::uint64_t to) override {
        calls.push_back("upgrade " + std::to_string(from) + "->" + std::to_string(to) + " stored " +
                        std::to_string(this->storedVersion()));
    }
    std::uint64_t versionCode() const override { return 2; }
};

TEST_F(OlderDbTest, SingleConnectionObjectUpgradesThenStoresThenCreates) {
    const std::string path = MSFileKit::documentDirPath() + "single.db";
    NotingDb<MSDB> db(path, "single_version");
    EXPECT_EQ(db.db(), nullptr);
    ASSERT_TRUE(db.open());
    // On a new file the upgrade hook runs before init has created a table, so an upgrade must cope
    // with an empty file.
    EXPECT_EQ(db.calls, (std::vector<std::string>{"upgrade 0->2 stored 0", "init"}));
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey("single_version"), 2);
    EXPECT_TRUE(db.db()->tableExists("t"));
    EXPECT_TRUE(db.open());  // open already: nothing runs again
    EXPECT_EQ(db.calls.size(), 2u);

    // Another object on the same file and key finds 2 stored, so it skips the upgrade and still
    // runs init.
    NotingDb<MSDB> second(path, "single_version");
    ASSERT_TRUE(second.open());
    EXPECT_EQ(second.calls, (std::vector<std::string>{"init"}));

    // A folder at the path makes the open fail. Neither hook runs and no version is stored, so a
    // later good open would still upgrade.
    ASSERT_TRUE(platform::files::makeDirectories(MSFileKit::documentDirPath() + "adir.db"));
    NotingDb<MSDB> broken(MSFileKit::documentDirPath() + "adir.db", "broken_version");
    EXPECT_FALSE(broken.open());
    EXPECT_TRUE(broken.calls.empty());
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey("broken_version"), 0);
    EXPECT_NE(MSDB::initWithPath(path, "x"), nullptr);
}

TEST_F(OlderDbTest, OlderKitObjectKeepsItsVersionInTheDefaultPreferenceFile) {
    NotingDb<NEDB> db(MSFileKit::documentDirPath() + "older.db", "older_version");
    ASSERT_TRUE(db.open());
    EXPECT_EQ(db.calls.front(), "upgrade 0->2 stored 0");
    // This base keeps its version in a preference file, so the same key in the user defaults stays
    // unset and reads as 0.
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey("older_version"), 0);
    // Goes by the file's path to check that the number was saved there and not just held in memory
    // by the database object.
    auto onDisk = NEPreference::initWithPath(MSFileKit::documentDirPath() + "default_pre");
    EXPECT_EQ(onDisk->objectForKey("older_version"), Json(2));
    NotingDb<NEDB> again(MSFileKit::documentDirPath() + "older.db", "older_version");
    ASSERT_TRUE(again.open());
    EXPECT_EQ(again.calls, (std::vector<std::string>{"init"}));
}

TEST_F(OlderDbTest, PathPointsAndWristbandDays) {
    std::shared_ptr<ZVPathPointModel> byId;
    std::vector<std::shared_ptr<ZVPathPointModel>> ofRecord, afterDelete;
    std::optional<std::int64_t> minSeq, noSeq, firstDay, noDay;
    sync([&](MSDatabase* db) {
        // Points 1 and 2 belong to run 77 and point 3 to run 78, in one recording, -2. Adding i to
        // the values keeps the points apart.
        for (int i = 1; i <= 3; ++i) {
            ZVPathPointModel p;
            p.pointId = i;
            p.localRunnerID = -2;
            p.longitude = 116000000 + i;
            p.latitude = 39000000 + i;
            p.time = 1450000000 + i;
            p.runId = i < 3 ? 77 : 78;
            p.isGetRunner = i == 2;
            ASSERT_TRUE(ZVDBTable::insertPathPointToDataBase(db, p));
        }
        byId = ZVDBTable::selectPathPointFromDataBaseForPathPointID(db, 2);
        ofRecord = ZVDBTable::selectAllPathPointFromAccountForLocalRunnerID(db, -2);
        // By run id this removes points 1 and 2; the next call removes point 3 by its own id,
        // which leaves recording -2 empty.
        ZVDBTable::deletePathPointFromDataBaseForRunnerID(db, 77);
        ZVDBTable::deletePathPointFromDataBaseForPathPointID(db, 3);
        afterDelete = ZVDBTable::selectAllPathPointFromAccountForLocalRunnerID(db, -2);

        // S1 has begin times 300, 500 and 50, and 50 belongs to user 8, so the device lookup isn't
        // limited to one user. For user 7 and P1 the answer is the smallest day, 20260301,
        // although 20260303 has the earlier begin time; P2's earlier day doesn't count.
        db->executeUpdate(
            "INSERT INTO BraceletDayTable (UserID,PeripheralUUID,DayNum,BeginTime,DeviceSeq) VALUES "
            "(7,'P1',20260303,300,'S1'),(7,'P1',20260301,500,'S1'),(7,'P2',20260201,100,'S2'),(8,'P1',20250101,50,'S1'"
            ")");
        minSeq = ZVDBTable::selectMinTimeFromBraceletDayTableWithDeviceSeq(db, std::string("S1"));
        noSeq = ZVDBTable::selectMinTimeFromBraceletDayTableWithDeviceSeq(db, std::string("none"));
        firstDay = ZVDBTable::selectMinTimeFromBraceletDayTableByUserID(db, 7, std::string("P1"));
        noDay = ZVDBTable::selectMinTimeFromBraceletDayTableByUserID(db, 9, std::string("P1"));
        EXPECT_TRUE(ZVDBTable::updateAccountFromDataBase(db, nullptr, 7));
        // Point 1 was deleted above, so the true returned here doesn't mean that a row was
        // changed.
        EXPECT_TRUE(ZVDBTable::updatePathPointFromDataBase(db, ZVPathPointModel(), 1));
        EXPECT_EQ(ZVDBTable::selectAccountFromDataBaseForUserID(db, 7), nullptr);
    });
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(byId->pointId, 2);
    EXPECT_EQ(byId->longitude, 116000002);
    EXPECT_EQ(byId->latitude, 39000002);
    EXPECT_EQ(byId->time, 1450000002);
    EXPECT_EQ(byId->runId, 77);
    EXPECT_TRUE(byId->isGetRunner);
    EXPECT_EQ(byId->localRunnerID, std::nullopt);  // not read back
    EXPECT_EQ(ofRecord.size(), 3u);
    EXPECT_TRUE(afterDelete.empty());
    EXPECT_EQ(minSeq, 50);
    EXPECT_EQ(noSeq, 0);  // the minimum of no rows is NULL, read as 0
    EXPECT_EQ(firstDay, 20260301);
    // Here no match gives an empty optional, while the device lookup gives 0. Callers have to
    // treat the two differently.
    EXPECT_EQ(noDay, std::nullopt);
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(OlderDbTest, OneSelectPerPointColumn) {
    sync([&](MSDatabase* db) {
        for (int i = 0; i < 2; ++i) {
            ZvRunPoint p;
            // Fractions such as .5 and .25 are exact in binary, so the equality selects below can
            // match the stored doubles.
            p.latitude = 39.5 + i;
            p.longitude = 116.25 + i;
            p.altitude = 40 + i;
            p.horizontalAccuracy = 5 + i;
            p.verticalAccuracy = 3 + i;
            p.course = 90 + i;
            p.speed = 2.5 + i;
            p.time = 1450000000.25 + i;
            p.level = i;
            p.recordId = -2;
            p.userId = 731 + i;
            p.locationSdk = i;
            p.resumePoint = i;
            p.isDiscard = i == 1;
            p.discardRes = i == 1 ? std::optional<std::string>("jump") : std::nullopt;
            ASSERT_TRUE(ZvRunPointTable::insertZvRunPoint(p, db));
        }
    });
    using Select = std::function<std::optional<ZvRunPointList>(MSDatabase*)>;
    // The column name only labels a failed check; the lambdas give the selects, whose argument
    // types differ, one common signature.
    struct Case {
        const char* column;
        Select select;
    };
    // Each finds the second point by its own column alone.
    const Case cases[] = {
        {"latitude", [](MSDatabase* db) { return ZvRunPointTable::selectZvRunPointByLatitude(40.5, db); }},
        {"longitude", [](MSDatabase* db) { return ZvRunPointTable::selectZvRunPointByLongitude(117.25, db); }},
        {"altitude", [](MSDatabase* db) { return ZvRunPointTable::selectZvRunPointByAltitude(41, db); }},
        {"horizontal", [](MSDatabase* db) { return ZvRunPointTable::selectZvRunPointByHorizontalAccuracy(6, db); }},
        {"vertical", [](MSDatabase* db) { return ZvRunPointTable::selectZvRunPointByVerticalAccuracy(4, db); }},
        {"course", [](MSDatabase* db) { return ZvRunPointTable::selectZvRunPointByCourse(91, db); }},
        {"speed", [](MSDatabase* db) { return ZvRunPointTable::selectZvRunPointBySpeed(3.5, db); }},
        {"time", [](MSDatabase* db) { return ZvRunPointTable::selectZvRunPointByTime(1450000001.25, db); }},
        {"level", [](MSDatabase* db) { return ZvRunPointTable::selectZvRunPointByLevel(1, db); }},
        {"user", [](MSDatabase* db) { return ZvRunPointTable::selectZvRunPointByUserId(732, db); }},
        {"sdk", [](MSDatabase* db) { return ZvRunPointTable::selectZvRunPointByLocationSdk(1, db); }},
        {"resume", [](MSDatabase* db) { return ZvRunPointTable::selectZvRunPointByResumePoint(1, db); }},
        {"discard", [](MSDatabase* db) { return ZvRunPointTable::selectZvRunPointByIsDiscard(true, db); }},
        {"reason",
         [](MSDatabase* db) { return ZvRunPointTable::selectZvRunPointByDiscardRes(std::string("jump"), db); }},
    };
    // The arguments above are the values of i = 1, for example 39.5 + 1 = 40.5 for latitude.
    for (const auto& c : cases) {
        std::optional<ZvRunPointList> found;
        sync([&](MSDatabase* db) { found = c.select(db); });
        ASSERT_TRUE(found) << c.column;
        ASSERT_EQ(found->size(), 1u) << c.column;
        EXPECT_EQ((*found)[0]->userId, 732) << c.column;
    }
    // A null database gives no list, while a query without a match gives an empty one. Course 90
    // belongs to the first point, so the missing list comes from the null database and not from a
    // lack of matches.
    std::optional<ZvRunPointList> none, noDb = ZvRunPointTable::selectZvRunPointByCourse(90, nullptr);
    sync([&](MSDatabase* db) { none = ZvRunPointTable::selectZvRunPointBySpeed(9, db); });
    EXPECT_TRUE(none && none->empty());
    EXPECT_FALSE(noDb);
}

}  // namespace
