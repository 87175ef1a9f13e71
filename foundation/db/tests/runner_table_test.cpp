/*
 * Records are seeded with small helpers inside sync jobs, then changed or removed through the
 * table class and checked by its lookups. A record carries two ids: a negative local one, counted
 * down from -2, which is the row key and the id its points are filed under, and a runner id that
 * equals the local one until the upload brings the server's. Much of the behaviour tested here
 * follows from that pair: lookups and updates work by either id, and deleting by either must reach
 * the right points in the other table.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db_test_support.h"
#include "foundation/db/ms_database.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/db/zv_run_point_table.h"

namespace {

// Both ids start out equal, as in a record that has not been uploaded. Local status 1 marks it
// finished, and the upload flag is left alone, so it counts as waiting for upload. The kind is
// optional so that a test can store NULL.
ZVRunModel record(double localId, double userId, std::optional<double> kind, double time) {
    ZVRunModel m;
    m.localRunnerID = localId;
    m.runnerID = localId;
    m.userID = userId;
    m.kindID = kind;
    m.time = time;
    m.distance = 1000.0;
    m.localStatus = 1;
    return m;
}

// Keeps the order of the list, so one comparison checks both which rows came back and how they
// were sorted. A missing id would show up as 0, which no test here uses as a local id.
std::vector<double> localIds(const ZVRunModelList& list) {
    std::vector<double> out;
    for (auto& m : list) out.push_back(m->localRunnerID.value_or(0));
    return out;
}

// The record id is set directly because user and SDK do not matter to these tests. A failed
// assertion here leaves only this helper: the test is marked as failed, but the caller carries on.
void addPoint(MSDatabase* db, double recordId, double time) {
    ZvRunPoint p;
    p.constructByLocation(22.5, 113.9, 10, 5, 5, 0, 1, time);
    p.recordId = recordId;
    ASSERT_TRUE(ZvRunPointTable::insertZvRunPoint(p, db));
}

}  // namespace

TEST_F(DbTest, LocalIdsCountDownFromMinusTwo) {
    sync([](MSDatabase* db) {
        // Each call moves the stored counter, so asking twice gives two different ids even though
        // no record was inserted in between.
        EXPECT_EQ(ZVDBTable::localSportIDForNewSportDb(db), -2);
        EXPECT_EQ(ZVDBTable::localSportIDForNewSportDb(db), -3);
        // Without the counter row no id is handed out and nothing is written.
        ASSERT_TRUE(db->executeUpdate("DELETE FROM AccountNumTable"));
        EXPECT_EQ(ZVDBTable::localSportIDForNewSportDb(db), std::nullopt);
        MSResultSet rs = db->executeQuery("SELECT COUNT(*) FROM AccountNumTable");
        ASSERT_TRUE(rs.next());
        EXPECT_EQ(rs.int64ForColumnIndex(0), 0);
    });
    // A missing connection gives the same absent result as a missing counter row, so callers have
    // one failure to handle.
    EXPECT_EQ(ZVDBTable::localSportIDForNewSportDb(nullptr), std::nullopt);
}

TEST_F(DbTest, RecordRoundTripKeepsEveryColumn) {
    // Apart from the two flags and the local status, which are all stored as one, the numbers
    // differ from each other, so two columns swapped between insert and select would show. A new
    // column needs a line here and a check below.
    ZVRunModel m;
    m.localRunnerID = -7;
    m.userID = 42;
    m.kindID = 3;
    m.distance = 812.6;
    m.time = 1450000000;
    m.costTime = 301.25;
    m.avgPace = 370.7;
    m.avgSpeed = 3.7;
    m.activityID = 11;
    m.caloric = 55;
    m.weather = std::string("晴");
    // Commas, colons and double quotes have to come back unchanged.
    m.feeling = std::string(":laughing:a note, with \"quotes\"");
    m.detail = std::string("[{\"a\":1}]");
    // The server id differs from the local id -7, so the lookup below proves that it goes by the
    // local one.
    m.runnerID = 9001;
    m.isUp = true;
    m.isGetRunner = true;
    m.status = 2;
    m.audioID = 5;
    m.audioUrlStr = std::string("https://example.invalid/a.amr");
    m.audioName = std::string("a.amr");
    m.locationSdk = -1;
    m.innerKind = 4;
    m.expand = std::string("x");
    m.runSource = std::string("normal_crash");
    m.localStatus = 1;
    sync([&](MSDatabase* db) {
        ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(db, m));
        auto r = ZVDBTable::selectRunnerFromDataBaseForLocalRunnerID(db, -7);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->localRunnerID, -7);
        EXPECT_EQ(r->userID, 42);
        EXPECT_EQ(r->kindID, 3);
        EXPECT_EQ(r->distance, 812.6);
        EXPECT_EQ(r->time, 1450000000);
        EXPECT_EQ(r->costTime, 301.25);
        EXPECT_EQ(r->avgPace, 370.7);
        EXPECT_EQ(r->avgSpeed, 3.7);
        EXPECT_EQ(r->activityID, 11);
        EXPECT_EQ(r->caloric, 55);
        EXPECT_EQ(r->weather, m.weather);
        EXPECT_EQ(r->feeling, m.feeling);
        EXPECT_EQ(r->detail, m.detail);
        EXPECT_EQ(r->runnerID, 9001);
        EXPECT_TRUE(r->isUp);
        EXPECT_TRUE(r->isGetRunner);
        EXPECT_EQ(r->status, 2);
        EXPECT_EQ(r->audioID, 5);
        EXPECT_EQ(r->audioUrlStr, m.audioUrlStr);
        EXPECT_EQ(r->audioName, m.audioName);
        EXPECT_EQ(r->locationSdk, -1);
        EXPECT_EQ(r->innerKind, 4);
        EXPECT_EQ(r->expand, m.expand);
        EXPECT_EQ(r->runSource, m.runSource);
        EXPECT_EQ(r->localStatus, 1);
        // The points live in their own table. Reading a record does not load them, so the array
        // stays unset rather than empty.
        EXPECT_FALSE(r->runPointArray);
    });
}

TEST_F(DbTest, NumbersReadBackWholeOrWithTheirFraction) {
    // The pointer to member lets one loop write and check a different field per case. Whole-number
    // columns are cut toward zero: 55.7 reads 55 and -3.7 reads -3, where rounding down would give
    // -4. The written value is optional so that NULL can be tried too.
    struct Case {
        const char* what;
        std::optional<double> ZVRunModel::*field;
        std::optional<double> written;
        double read;
    } cases[] = {
        {"distance keeps its fraction", &ZVRunModel::distance, 812.6, 812.6},
        {"average speed keeps its fraction", &ZVRunModel::avgSpeed, 3.7, 3.7},
        {"cost time keeps its fraction", &ZVRunModel::costTime, 59.5, 59.5},
        {"a whole distance stays whole", &ZVRunModel::distance, 812.0, 812},
        {"calories are whole", &ZVRunModel::caloric, 55.7, 55},
        {"negative calories cut toward zero", &ZVRunModel::caloric, -3.7, -3},
        {"start time is whole seconds", &ZVRunModel::time, 1450000000.9, 1450000000},
        {"an absent number reads 0", &ZVRunModel::caloric, std::nullopt, 0},
        {"an absent distance reads 0", &ZVRunModel::distance, std::nullopt, 0},
    };
    double id = -100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's value is set after the helper has run; otherwise its distance of 1000 would
        // hide the case of the absent distance.
        ZVRunModel m = record(id, 1, 0, 0);
        m.*c.field = c.written;
        sync([&](MSDatabase* db) {
            ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(db, m));
            auto r = ZVDBTable::selectRunnerFromDataBaseForLocalRunnerID(db, id);
            ASSERT_TRUE(r);
            EXPECT_EQ((*r).*c.field, c.read);
            // Text and numbers differ here: a NULL number reads as 0, while a NULL text stays
            // unset.
            EXPECT_FALSE(r->weather);  // absent text stays absent
        });
        id -= 1;
    }
}

TEST_F(DbTest, RunAndRideListsAndLookups) {
    sync([](MSDatabase* db) {
        // By time, user 1 has -6 at 100, -5 at 200, -2 at 300, -3 at 500 and -4 at 900. Kind 3 is
        // a ride, and kinds 0 and 4 go to the run list. Record -7 is a ride at 50 that belongs to
        // user 2, so it would spoil both minimum times if the user filter were lost.
        ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(db, record(-2, 1, 0, 300)));
        ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(db, record(-3, 1, 3, 500)));
        ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(db, record(-4, 1, 4, 900)));
        ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(db, record(-5, 1, 3, 200)));
        ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(db, record(-6, 1, std::nullopt, 100)));
        ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(db, record(-7, 2, 3, 50)));

        // Natural order is ascending local id; a NULL kind is in neither list.
        EXPECT_EQ(localIds(ZVDBTable::selectAllRunnerFromAccountForUserID(db, 1)), (std::vector<double>{-4, -2}));
        // Latest first gives 900 and then 300, for these two runs the same order as by local id.
        // The rides below are the pair that tells the two sortings apart.
        EXPECT_EQ(localIds(ZVDBTable::selectAllRunnerFromAccountSortByTimeDescForUserID(db, 1)),
                  (std::vector<double>{-4, -2}));
        EXPECT_EQ(localIds(ZVDBTable::selectAllCycleFromAccountForUserID(db, 1)), (std::vector<double>{-5, -3}));
        // The ride at 500 comes before the one at 200, the reverse of the order by local id.
        EXPECT_EQ(localIds(ZVDBTable::selectAllCycleFromAccountSortByTimeDescForUserID(db, 1)),
                  (std::vector<double>{-3, -5}));
        // Only rides count here, so the earlier record at 100 is passed over. The next lookup
        // takes every kind, even NULL, and does find it.
        EXPECT_EQ(ZVDBTable::selectMinTimeOfCycleFromRunnerTableWithUserID(db, 1), 200);
        EXPECT_EQ(ZVDBTable::selectMinTimeFromRunnerTableWithUserID(db, 1), 100);
        // A user without rides.
        EXPECT_TRUE(ZVDBTable::selectAllCycleFromAccountForUserID(db, 3).empty());
        // A user without rides gets 0, not an absent value; absent is kept for the missing
        // connection at the end of the test.
        EXPECT_EQ(ZVDBTable::selectMinTimeOfCycleFromRunnerTableWithUserID(db, 3), 0);

        EXPECT_TRUE(ZVDBTable::selectCycleFromDataBaseForRunnerID(db, -3));
        // The ride lookup checks the kind as well as the id: record -2 exists, but it is a run.
        EXPECT_FALSE(ZVDBTable::selectCycleFromDataBaseForRunnerID(db, -2));
        EXPECT_FALSE(ZVDBTable::selectRunnerFromDataBaseForRunnerID(db, 12345));
    });
    EXPECT_TRUE(ZVDBTable::selectAllRunnerFromAccountForUserID(nullptr, 1).empty());
    EXPECT_FALSE(ZVDBTable::selectMinTimeOfCycleFromRunnerTableWithUserID(nullptr, 1));
}

TEST_F(DbTest, FirstNotUploadedFinishedRecord) {
    sync([](MSDatabase* db) {
        // Of the six records inserted below, only -3 and -5 are finished, whole and not uploaded;
        // each of the others fails on a single condition.
        ZVRunModel unfinished = record(-2, 1, 0, 0);
        unfinished.localStatus = 0;
        ZVRunModel uploaded = record(-4, 1, 0, 0);
        uploaded.isUp = true;
        ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(db, unfinished));
        ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(db, uploaded));
        ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(db, record(-3, 1, 0, 0)));
        ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(db, record(-5, 1, 0, 0)));
        // A row from before local_status existed holds NULL there.
        ZVRunModel old = record(-9, 1, 0, 0);
        // In SQL a comparison with NULL is never true, so a test for local status 1 passes over
        // such a row without a special case.
        old.localStatus.reset();
        ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(db, old));
        // Finished, but the database refused some of its points: no whole ride.
        ZVRunModel partial = record(-6, 1, 0, 0);
        partial.localStatus = ZVRunModel::kLocalStatusLacksPoints;
        ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(db, partial));

        auto first = ZVDBTable::selectFirstDistanceRecordNoUploadFromAccountForUserID(db, 1);
        ASSERT_TRUE(first);
        // The lowest local id wins, not the row inserted first, which would be -3. Records -9 and
        // -6 are lower still, so they would come first if their status were ignored.
        EXPECT_EQ(first->localRunnerID, -5);
        // Both lookups take finished, whole records only.
        EXPECT_EQ(localIds(ZVDBTable::selectAllDistanceRecordNoUploadFromAccountForUserID(db, 1)),
                  (std::vector<double>{-5, -3}));
        EXPECT_FALSE(ZVDBTable::selectFirstDistanceRecordNoUploadFromAccountForUserID(db, 2));
    });
}

TEST_F(DbTest, UpdatesByLocalAndServerId) {
    sync([](MSDatabase* db) {
        ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(db, record(-2, 1, 0, 100)));
        // After the upload the row gets the server id by its local id.
        ZVRunModel up = record(-2, 1, 0, 100);
        // Only the runner id changes. The local id stays -2, because the points are filed under
        // it.
        up.runnerID = 777;
        up.isUp = up.isGetRunner = true;
        up.detail = std::string();
        // The last argument picks the row; the model supplies the new values, including the server
        // id.
        ASSERT_TRUE(ZVDBTable::updateRunnerFromDataBaseAndLocalRunnerID(db, up, -2));
        auto byServer = ZVDBTable::selectRunnerFromDataBaseForRunnerID(db, 777);
        ASSERT_TRUE(byServer);
        EXPECT_EQ(byServer->localRunnerID, -2);
        EXPECT_TRUE(byServer->isUp);

        // A new feeling, by server id, keeping the local id.
        up.feeling = std::string(":smile:");
        // An update writes the local id from the model as well, so the model must still carry it
        // although the row is found by the server id.
        ASSERT_TRUE(ZVDBTable::updateRunnerFromDataBaseAndRunnerID(db, up, 777));
        EXPECT_EQ(ZVDBTable::selectRunnerFromDataBaseForLocalRunnerID(db, -2)->feeling, up.feeling);

        // Without a local id the key would become NULL: refused.
        db->setLogsErrors(false);
        ZVRunModel noKey = up;
        noKey.localRunnerID.reset();
        // The row is there and the id matches; it is the missing key in the model that makes the
        // update fail.
        EXPECT_FALSE(ZVDBTable::updateRunnerFromDataBaseAndRunnerID(db, noKey, 777));
        // The switch belongs to the connection, which outlives this step, so it is turned back on.
        db->setLogsErrors(true);
    });
}

TEST_F(DbTest, DeletingARecordDeletesItsPoints) {
    sync([](MSDatabase* db) {
        ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(db, record(-2, 1, 0, 100)));
        ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(db, record(-3, 1, 0, 100)));
        // Two rows sharing one server id (an uploaded row and a merged copy).
        ZVRunModel a = record(-4, 1, 0, 100), b = record(50, 1, 0, 100);
        // The local ids -4 and 50 differ, so both rows fit in the table despite the shared server
        // id.
        a.runnerID = b.runnerID = 50;
        ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(db, a));
        ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(db, b));
        // Two points for each of the four records make eight, and the checks below count them down
        // to zero.
        for (double id : {-2.0, -3.0, -4.0, 50.0}) {
            addPoint(db, id, 1000);
            addPoint(db, id, 2000);
        }
        // Both rows match server id 50; the one with the lower local id is returned.
        EXPECT_EQ(ZVDBTable::selectRunnerFromDataBaseForRunnerID(db, 50)->localRunnerID, -4);

        // The recorder drops a record too short to keep by its RunnerID,
        // which still holds the local id.
        ASSERT_TRUE(ZVDBTable::deleteRunnerFromDataBaseForRunnerID(db, -2));
        EXPECT_FALSE(ZVDBTable::selectRunnerFromDataBaseForLocalRunnerID(db, -2));
        EXPECT_TRUE(ZvRunPointTable::selectZvRunPointByRecordId(-2, db)->empty());
        // The neighbouring record keeps both of its points, so the delete goes by id and does not
        // empty the table.
        EXPECT_EQ(ZvRunPointTable::selectZvRunPointByRecordId(-3, db)->size(), 2u);

        // One call removes both rows, and with them the points under -4 and under 50. Treating the
        // server id as the points' record id would leave the two under -4 behind.
        ASSERT_TRUE(ZVDBTable::deleteRunnerFromDataBaseForRunnerID(db, 50));
        EXPECT_FALSE(ZVDBTable::selectRunnerFromDataBaseForRunnerID(db, 50));
        EXPECT_TRUE(ZvRunPointTable::selectZvRunPointByRecordId(-4, db)->empty());
        EXPECT_TRUE(ZvRunPointTable::selectZvRunPointByRecordId(50, db)->empty());

        ASSERT_TRUE(ZVDBTable::deleteRunnerFromDataBaseForLocalRunnerID(db, -3));
        // Two points went with -2, four with the shared server id and the last two here: 8 - 2 - 4
        // - 2 = 0.
        EXPECT_EQ(ZvRunPointTable::countZvRunPointFromDb(db), 0);
    });
}

// A delete that finds no row is a failure, and takes nothing with it: not
// even the points filed under that id.
TEST_F(DbTest, DeletingNothingFails) {
    sync([](MSDatabase* db) {
        ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(db, record(-2, 1, 0, 100)));
        // This point has no record row, which is what makes the delete by local id -7 below a
        // meaningful case: points exist, yet the call must fail and leave them.
        addPoint(db, -7, 1000);
        EXPECT_FALSE(ZVDBTable::deleteRunnerFromDataBaseForRunnerID(db, 999));
        // An absent id matches no row and fails like an unknown one.
        EXPECT_FALSE(ZVDBTable::deleteRunnerFromDataBaseForRunnerID(db, std::nullopt));
        EXPECT_FALSE(ZVDBTable::deleteRunnerFromDataBaseForLocalRunnerID(db, -7));
        EXPECT_FALSE(ZVDBTable::deleteRunnerRowKeepingPointsForRunnerID(db, 999));
        EXPECT_EQ(ZvRunPointTable::selectZvRunPointByRecordId(-7, db)->size(), 1u);
        EXPECT_TRUE(ZVDBTable::selectRunnerFromDataBaseForLocalRunnerID(db, -2));
    });
}

TEST_F(DbTest, DeletingOnlyTheRowKeepsItsPoints) {
    sync([](MSDatabase* db) {
        ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(db, record(-2, 1, 0, 100)));
        addPoint(db, -2, 1000);
        addPoint(db, -2, 2000);
        // After this the two points remain under -2 with no record row, so whoever calls it takes
        // charge of them.
        ASSERT_TRUE(ZVDBTable::deleteRunnerRowKeepingPointsForRunnerID(db, -2));
        EXPECT_FALSE(ZVDBTable::selectRunnerFromDataBaseForLocalRunnerID(db, -2));
        EXPECT_EQ(ZvRunPointTable::selectZvRunPointByRecordId(-2, db)->size(), 2u);
    });
}

TEST_F(DbTest, DeleteInsideACallersTransactionRollsBackWithIt) {
    sync([](MSDatabase* db) {
        ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(db, record(-2, 1, 0, 100)));
        addPoint(db, -2, 1000);
    });
    // The call succeeds although the job asks for a rollback: its result does not report whether
    // the changes were kept.
    ASSERT_TRUE(ZVDB::sharedDb()->inSyncMainTransaction([](MSDatabase* db, bool* rollback) {
        // SQLite does not allow a plain BEGIN inside an open transaction, so a delete that spans
        // two tables must be able to run within the caller's.
        EXPECT_TRUE(ZVDBTable::deleteRunnerFromDataBaseForLocalRunnerID(db, -2));
        *rollback = true;
    }));
    sync([](MSDatabase* db) {
        // A separate job looks after the transaction has ended. Row and point must both be back;
        // either one alone would mean that the delete had partly escaped the rollback.
        EXPECT_TRUE(ZVDBTable::selectRunnerFromDataBaseForLocalRunnerID(db, -2));
        EXPECT_EQ(ZvRunPointTable::countZvRunPointFromDb(db), 1);
    });
}
