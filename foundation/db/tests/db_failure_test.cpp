// Failures inside database jobs reach whoever asked: a full database, a job
// that throws, a queue let go from its own job.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "db_test_support.h"
#include "foundation/db/ms_database.h"
#include "foundation/db/ms_database_queue.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/db/zv_run_point_table.h"
#include "platform/runtime/files.h"

namespace db_failure_test {

ZvRunPoint pointOf(double recordId, double t) {
    ZvRunPoint p;
    p.latitude = 22.5;
    p.longitude = 113.9;
    p.time = t;
    p.recordId = recordId;
    return p;
}

// Caps the file at its size now plus a few pages: the next writes fail as
// on a full disk.
void fillUp(MSDatabase* db) {
    // max_page_count belongs to the connection and isn't kept in the file, so this must run on the
    // connection whose writes are to fail.
    MSResultSet rs = db->executeQuery("PRAGMA page_count");
    long long pages = rs.next() ? rs.int64ForColumnIndex(0) : 0;
    // Ends the read before the limit is changed on the same connection. With 30 pages now, the
    // limit becomes 32.
    rs.close();
    db->executeStatements(("PRAGMA max_page_count=" + std::to_string(pages + 2)).c_str());
}

// Inserts a point made on the spot (the insert writes the new row id back).
bool insertPoint(MSDatabase* db, double recordId, double t) {
    ZvRunPoint p = pointOf(recordId, t);
    return ZvRunPointTable::insertZvRunPoint(p, db);
}

// 64 KiB takes 16 pages of 4096 bytes, well past the two pages fillUp() leaves.
std::string bigText() { return std::string(64 * 1024, 'x'); }

class DbFailureTest : public DbTest {};

TEST_F(DbFailureTest, AFullDatabaseFailsTheTransactionWholeAndTheCompletionSaysSo) {
    auto db = ZVDB::sharedDb();
    ASSERT_TRUE(db->inSyncMainTransaction([](MSDatabase* c, bool*) { ASSERT_TRUE(insertPoint(c, -2, 1000)); }));
    db->inSyncMainDatabase([](MSDatabase* c) { fillUp(c); });

    std::optional<bool> outcome;
    db->inAsyncMainTransaction(
        [](MSDatabase* c, bool*) {
            // The job ignores the insert results and leaves its bool* alone, so the failed outcome
            // has to come from the queue noticing the failed statement. The small points may still
            // fit; the 64 KiB record can't.
            for (int i = 0; i < 20; ++i) insertPoint(c, -2, 2000 + i);
            ZVRunModel big;
            big.localRunnerID = -2.0;
            big.detail = bigText();
            ZVDBTable::insertDistanceRecordToDataBase(c, big);
        },
        [&](bool ok) { outcome = ok; });
    ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(*outcome);
    // Nothing of the failed transaction is stored; what was stored before stays.
    sync([](MSDatabase* c) { EXPECT_EQ(ZvRunPointTable::countZvRunPointFromDb(c), 1); });
    EXPECT_FALSE(errorLines().empty());

    // The same failure through the synchronous form and a plain job.
    EXPECT_FALSE(db->inSyncMainTransaction([](MSDatabase* c, bool*) {
        ZVRunModel big;
        big.localRunnerID = -3.0;
        big.detail = bigText();
        ZVDBTable::insertDistanceRecordToDataBase(c, big);
    }));
    std::optional<bool> plain;
    db->inAsyncMainDatabase(
        [](MSDatabase* c) {
            ZVRunModel big;
            big.localRunnerID = -4.0;
            big.detail = bigText();
            ZVDBTable::insertDistanceRecordToDataBase(c, big);
        },
        [&](bool ok) { plain = ok; });
    ASSERT_TRUE(runUntil([&] { return plain.has_value(); }));
    EXPECT_FALSE(*plain);

    // Writes that fit still succeed, and say so.
    std::optional<bool> fits;
    // The limit still holds, but one small point finds room under it. This also shows that an
    // earlier failure doesn't stick to the queue.
    db->inAsyncMainTransaction([](MSDatabase* c, bool*) { insertPoint(c, -2, 3000); }, [&](bool ok) { fits = ok; });
    ASSERT_TRUE(runUntil([&] { return fits.has_value(); }));
    EXPECT_TRUE(*fits);
}

TEST_F(DbFailureTest, TheQueuedPointInsertReportsAFailedRowAndGivesNoRowId) {
    auto db = ZVDB::sharedDb();
    db->inSyncMainDatabase([](MSDatabase* c) { c->executeUpdate("DROP TABLE zv_run_point"); });
    // Shared with the queued job, which writes the row id back into it when the row is stored. The
    // completion has run before locationId is read, so an empty value is final.
    auto point = std::make_shared<ZvRunPoint>(pointOf(-2, 1000));
    std::optional<bool> stored;
    ZvRunPointTable::asyncInsertZvRunPoint(*db, point, [&](bool ok) { stored = ok; });
    ASSERT_TRUE(runUntil([&] { return stored.has_value(); }));
    EXPECT_FALSE(*stored);
    EXPECT_FALSE(point->locationId);
}

TEST_F(DbFailureTest, AJobThatThrowsIsCaughtLoggedAndFailsItsCompletion) {
    auto db = ZVDB::sharedDb();
    std::optional<bool> outcome;
    db->inAsyncMainTransaction(
        [](MSDatabase* c, bool*) {
            // Inserted before the throw so there is something to undo; the count of 0 below proves
            // the rollback.
            insertPoint(c, -2, 1000);
            throw std::runtime_error("bad row");
        },
        [&](bool ok) { outcome = ok; });
    ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(*outcome);
    // A waiting caller is released with the failure.
    EXPECT_FALSE(db->inSyncMainDatabase([](MSDatabase*) { throw 42; }));
    // The int thrown above isn't a std::exception, so the queue needs a catch for other types as
    // well as for this one.
    EXPECT_FALSE(db->inSyncMainTransaction([](MSDatabase*, bool*) { throw std::logic_error("no"); }));
    // The thrown transaction was rolled back, and the queue goes on working.
    sync([](MSDatabase* c) { EXPECT_EQ(ZvRunPointTable::countZvRunPointFromDb(c), 0); });
    bool later = false;
    db->inAsyncMainDatabase([](MSDatabase*) {}, [&] { later = true; });
    ASSERT_TRUE(runUntil([&] { return later; }));
    auto errors = errorLines();
    ASSERT_FALSE(errors.empty());
    bool named = false;
    for (const auto& line : errors) named = named || line.find("bad row") != std::string::npos;
    EXPECT_TRUE(named);
}

TEST_F(DbFailureTest, AQueueLetGoFromItsOwnJobFinishesItsWorkSafely) {
    std::shared_ptr<MSDatabaseQueue> queue(
        MSDatabaseQueue::databaseQueueWithPath(dbFile(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).release());
    ASSERT_TRUE(queue);
    std::atomic<int> ran{0};
    std::atomic<bool> gate{false};
    // Holds the worker until gate is set, so the later jobs are queued and the test has given up
    // its own reference before the releasing job can start.
    queue->inAsyncDatabase([&](MSDatabase*) {
        while (!gate) std::this_thread::yield();
        ++ran;
    });
    // The last owner is this job's capture, dropped on the worker.
    queue->inAsyncDatabase([q = queue, &ran](MSDatabase* db) mutable {
        db->executeUpdate("CREATE TABLE IF NOT EXISTS t (x)");
        ++ran;
        // Destroys the queue object on its own worker in the middle of a job, so its destruction
        // can't wait for that worker to end. The job after this one must still run.
        q.reset();
    });
    queue->inAsyncDatabase([&](MSDatabase* db) {
        // Counts itself when the row went in, which needs the table from the job before; ran
        // reaching 3 therefore also proves the order.
        if (db && db->executeUpdate("INSERT INTO t VALUES (1)")) ++ran;
    });
    queue.reset();  // destroyed when the job above lets go
    gate = true;
    // The jobs may be done before the worker has closed the file, so a second wait polls it with a
    // new RawDb each time.
    ASSERT_TRUE(runUntil([&] { return ran == 3; }));
    // The connection was closed by the worker: the file opens cleanly and holds the row.
    ASSERT_TRUE(runUntil([&] { return RawDb(dbFile()).one("SELECT COUNT(*) FROM t") == "1"; }));
}

TEST_F(DbFailureTest, TheAppDatabaseLetGoFromItsOwnJobIsSafe) {
    // Made here and not through sharedDb(), which would keep a reference of its own and stop the
    // job from holding the last one.
    auto db = std::make_shared<ZVDB>(dbFile(), ZVDB::kVersionKey);
    ASSERT_TRUE(db->open());
    std::atomic<bool> done{false};
    db->inAsyncMainDatabase([keep = db, &done](MSDatabase* c) mutable {
        ZVDBTable::localSportIDForNewSportDb(c);
        keep.reset();
        done = true;
    });
    db.reset();  // the job holds the last reference
    ASSERT_TRUE(runUntil([&] { return done.load(); }));
}

TEST_F(DbFailureTest, AGarbageFileIsKeptAsideAndANewDatabaseStarts) {
    // 5000 bytes without SQLite's file header, so the file can't be read as a database.
    const std::string garbage(5000, '\x5a');
    ASSERT_TRUE(platform::files::writeAtomic(dbFile(), garbage));
    auto db = ZVDB::sharedDb();
    ASSERT_TRUE(db->isOpen());
    sync([](MSDatabase* c) { EXPECT_EQ(ZVDBTable::localSportIDForNewSportDb(c), -2); });
    std::vector<std::string> kept;
    for (const auto& name : platform::files::list((deviceRoot_ / "Documents").string()))
        if (name.rfind("ZVDB22.db.damaged-", 0) == 0) kept.push_back(name);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(platform::files::read((deviceRoot_ / "Documents" / kept[0]).string()), garbage);
    auto errors = errorLines();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("damaged"), std::string::npos) << errors.front();
}

// Overwrites one leaf page of the table in the middle of its pages: the
// header and the schema stay readable, that page's rows do not.
void damageTablePage(const std::string& path, const std::string& table) {
    // Needs the file closed elsewhere with its log folded in: the bytes are changed in the main
    // file, and pages still in a -wal file would hide the change.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::vector<long long> leaves;
    sqlite3_stmt* st = nullptr;
    // dbstat tells which page belongs to which table. It exists only in SQLite builds that enable
    // it; without it this assertion ends the helper.
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY pageno",
                                 -1, &st, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) leaves.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(raw);
    ASSERT_GT(leaves.size(), 8u);
    auto bytes = platform::files::read(path);
    ASSERT_TRUE(bytes);
    // Page numbers start at 1, so page 10 begins at byte 9 * 4096 = 36864. The size must match the
    // file's own page size.
    const size_t page = 4096, at = static_cast<size_t>(leaves[leaves.size() / 2] - 1) * page;
    ASSERT_LE(at + page, bytes->size());
    // The pattern starts with 0xA5, which is no valid b-tree page type, so SQLite reports the page
    // as corrupt when it reads it.
    for (size_t i = 0; i < page; ++i) (*bytes)[at + i] = static_cast<char>(0xA5 ^ (i * 7));
    ASSERT_TRUE(platform::files::write(path, *bytes));
}

std::vector<std::string> damagedCopies(const std::string& dir, const std::string& name) {
    std::vector<std::string> kept;
    // A kept file may have -wal and -shm companions with the same prefix; leaving them out makes
    // one repair count as one.
    for (const auto& entry : platform::files::list(dir))
        if (entry.rfind(name + ".damaged-", 0) == 0 && entry.find("-wal") == std::string::npos &&
            entry.find("-shm") == std::string::npos)
            kept.push_back(entry);
    return kept;
}

long long countRows(MSDatabase* c, const char* sql) {
    MSResultSet rs = c->executeQuery(sql);
    // -1 means the query gave no row, as when it fails, and can't be confused with an empty
    // table's 0.
    return rs.next() ? rs.int64ForColumnIndex(0) : -1;
}

TEST_F(DbFailureTest, DamagedTablePagesAreFoundAtOpenAndTheReadableRowsCopiedIntoANewFile) {
    sync([](MSDatabase* c) {
        ASSERT_TRUE(c->beginTransaction());
        for (int i = 0; i < 3000; ++i) ASSERT_TRUE(insertPoint(c, -2, 1000 + i));
        ASSERT_TRUE(c->commit());
    });
    ZVDB::resetShared();  // the last connection folds the log into the file
    damageTablePage(dbFile(), "zv_run_point");

    auto db = ZVDB::sharedDb();
    ASSERT_TRUE(db->isOpen());
    long long kept = 0;
    sync([&](MSDatabase* c) {
        kept = countRows(c, "SELECT count(*) FROM zv_run_point");
        EXPECT_TRUE(insertPoint(c, -2, 9000));  // the new file takes writes, and ids go on
        // The first rows took ids up to 3000; a higher id shows that the copied table doesn't hand
        // out old ones again.
        EXPECT_GT(c->lastInsertRowId(), 3000);
        MSResultSet check = c->executeQuery("PRAGMA integrity_check");
        ASSERT_TRUE(check.next());
        EXPECT_EQ(check.stringForColumnIndex(0), "ok");
    });
    EXPECT_GT(kept, 2000);  // one page of about 40 points is lost, not the table
    EXPECT_LT(kept, 3000);
    EXPECT_EQ(damagedCopies((deviceRoot_ / "Documents").string(), "ZVDB22.db").size(), 1u);
    auto errors = errorLines();
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& l) {
        return l.find("was damaged: kept as") != std::string::npos && l.find("readable row(s)") != std::string::npos &&
               l.find("lost rows at the damage") != std::string::npos;
    })) << (errors.empty() ? "" : errors.back());
}

TEST_F(DbFailureTest, DamageAStatementMeetsIsRepairedBeforeTheNextJob) {
    const std::string path = (deviceRoot_ / "plain.db").string();
    {
        auto q = MSDatabaseQueue::databaseQueueWithPath(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        ASSERT_TRUE(q);
        ASSERT_TRUE(q->inDatabase([](MSDatabase* c) {
            c->executeStatements("CREATE TABLE t (id integer PRIMARY KEY, v text)");
            c->beginTransaction();
            // About twenty rows of 200 characters fill a 4096-byte page, so losing one page should
            // leave about 1980 of 2000.
            for (int i = 1; i <= 2000; ++i)
                c->executeUpdate("INSERT INTO t (id, v) VALUES (?, ?)", {i, std::string(200, 'v')});
            c->commit();
        }));
    }
    damageTablePage(path, "t");
    // Opening succeeds in spite of the damage, which comes to light when a statement reads the
    // page.
    auto q = MSDatabaseQueue::databaseQueueWithPath(path, SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(q);
    bool prepared = false;
    // The flag is checked straight after inDatabase() returns, without waiting, so the repair and
    // this callback must be finished by then.
    q->setAfterRepair([&](MSDatabase*) { prepared = true; });
    q->inDatabase([](MSDatabase* c) { countRows(c, "SELECT sum(length(v)) FROM t"); });  // meets the damage
    EXPECT_TRUE(prepared);
    long long rows = 0;
    EXPECT_TRUE(q->inDatabase([&](MSDatabase* c) { rows = countRows(c, "SELECT count(*) FROM t"); }));
    EXPECT_GT(rows, 1900);
    EXPECT_LT(rows, 2000);
    EXPECT_EQ(damagedCopies(deviceRoot_.string(), "plain.db").size(), 1u);
}

TEST_F(DbFailureTest, WithoutAConnectionTheCompletionRunsWithAFailure) {
    // The missing parent folders aren't created, so open() fails and there is no connection for
    // the job.
    ZVDB closed(deviceRoot_.string() + "/no/such/folder/x.db", ZVDB::kVersionKey);
    ASSERT_FALSE(closed.open());
    std::optional<bool> outcome;
    closed.inAsyncMainTransaction([](MSDatabase*, bool*) {}, [&](bool ok) { outcome = ok; });
    ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(*outcome);
}

}  // namespace db_failure_test
