/*
 * Jobs handed to the shared database run one after another on its write queue, while their
 * completions are posted to the main run loop and wait there until a test lets it run. These tests
 * pin the order of jobs, the thread of each callback, the refusal of nested synchronous jobs,
 * transactions and the read connection. Where the outcome depends on jobs still waiting, a gate
 * first blocks the queue, the test prepares its case on the main thread, and then the gate is
 * released before waiting for idle.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "db_test_support.h"
#include "foundation/db/ms_database.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/db/zv_run_point_table.h"
#include "platform/runtime/run_loop.h"

namespace {

// Holds the write queue inside a job until released, so tests can change
// things on the main thread while jobs wait.
class QueueGate {
public:
    // Returns only once the blocking job is running, so whatever is queued afterwards is certain
    // to wait behind it. The job uses this object, so the gate must be released and the queue idle
    // before it goes out of scope.
    explicit QueueGate(MSMTSDB& db) {
        db.inAsyncMainDatabase([this](MSDatabase*) {
            std::unique_lock<std::mutex> lock(m_);
            entered_ = true;
            cv_.notify_all();
            // Waiting gives up the mutex, which lets the constructor see the first flag and lets
            // release() set the second. The predicate guards against spurious wakeups.
            cv_.wait(lock, [this] { return open_; });
        });
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return entered_; });
    }
    // Has to come before waitIdle() on the same thread, or the queue would never drain.
    void release() {
        std::lock_guard<std::mutex> lock(m_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    // Both flags are read and written only with the mutex held.
    bool entered_ = false;
    bool open_ = false;
};

}  // namespace

TEST_F(DbTest, AsynchronousJobsRunInSubmissionOrderAndBeforeLaterSyncJobs) {
    auto db = ZVDB::sharedDb();
    std::vector<int> ran;  // written only on the write queue
    std::vector<int> completed;
    for (int i = 0; i < 200; ++i) {
        // Odd numbers use the form without a completion, even ones the form with it, so the order
        // has to hold across both.
        if (i % 2) {
            db->inAsyncMainDatabase([&ran, i](MSDatabase*) { ran.push_back(i); });
        } else {
            db->inAsyncMainDatabase([&ran, i](MSDatabase*) { ran.push_back(i); },
                                    [&completed, i] { completed.push_back(i); });
        }
    }
    size_t seenBySync = 0;
    // The sync job queues behind the 200 others, and its return makes it correct to read the
    // vector here without a lock.
    ASSERT_TRUE(db->inSyncMainDatabase([&](MSDatabase*) { seenBySync = ran.size(); }));
    EXPECT_EQ(seenBySync, 200u);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(ran[i], i);

    EXPECT_TRUE(completed.empty());  // completions wait for the main loop
    runUntilIdle();
    ASSERT_EQ(completed.size(), 100u);
    // Only even jobs report back, so entry k is 2k: 0, 2, 4 and so on up to 198.
    for (size_t k = 0; k < completed.size(); ++k) EXPECT_EQ(completed[k], static_cast<int>(2 * k));
}

TEST_F(DbTest, CompletionRunsOnMainAfterItsJob) {
    auto db = ZVDB::sharedDb();
    std::atomic<bool> jobDone{false};
    // A default thread id stands for no thread, so it doubles as the sign that the completion has
    // not run yet.
    std::thread::id completionThread;
    bool jobWasDone = false;
    db->inAsyncMainDatabase(
        [&](MSDatabase* c) {
            ASSERT_NE(c, nullptr);
            jobDone = true;
        },
        [&] {
            completionThread = std::this_thread::get_id();
            jobWasDone = jobDone.load();
        });
    ASSERT_TRUE(runUntil([&] { return completionThread != std::thread::id(); }));
    EXPECT_EQ(completionThread, std::this_thread::get_id());
    EXPECT_TRUE(jobWasDone);

    // No completion: nothing is posted to the main loop.
    db->inAsyncMainDatabase([](MSDatabase*) {}, nullptr);
    db->waitIdle();
    EXPECT_EQ(platform::RunLoop::main().pendingTaskCount(), 0u);
}

TEST_F(DbTest, SyncJobFromInsideAJobIsRefusedInsteadOfHanging) {
    auto db = ZVDB::sharedDb();
    bool innerRan = false;
    bool accepted = true;
    // Waiting inside would block for good: the inner job could start only after the outer one
    // ends. The flag starts as true so that false can only come from the refusal; the outer call
    // itself still succeeds.
    ASSERT_TRUE(db->inSyncMainDatabase(
        [&](MSDatabase*) { accepted = db->inSyncMainDatabase([&](MSDatabase*) { innerRan = true; }); }));
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(innerRan);
    EXPECT_THAT(errorLines(), ::testing::ElementsAre(::testing::HasSubstr("synchronous job refused")));
}

TEST_F(DbTest, QueuedJobsWriteTheModelAsItWasWhenHandedOver) {
    auto db = ZVDB::sharedDb();
    ZVRunModel model;
    sync([&](MSDatabase* c) {
        model.localRunnerID = ZVDBTable::localSportIDForNewSportDb(c);
        model.runnerID = model.localRunnerID;
        model.userID = 9;
        model.distance = 0.0;
        model.localStatus = 0;
        ASSERT_TRUE(ZVDBTable::insertDistanceRecordToDataBase(c, model));
    });

    auto point = std::make_shared<ZvRunPoint>();
    point->constructByLocation(22.5, 113.9, 10, 5, 5, 90, 3.2, 1450000000.5);
    point->constructRecordId(model.localRunnerID, 9, 0);

    QueueGate gate(*db);
    model.distance = 100.5;
    // The values are copied when the job is queued, so the row gets 100.5 and not the 999 set
    // below.
    ZVDBTable::asyncUpdateRunnerByLocalRunnerID(*db, model);
    ZvRunPointTable::asyncInsertZvRunPoint(*db, point);
    // The main thread goes on changing its objects while the jobs wait.
    model.distance = 999.0;
    model.feeling = std::string(":happy:later");
    point->latitude = -1.0;
    gate.release();
    db->waitIdle();

    EXPECT_FALSE(point->locationId);  // given on the main thread, not by the job
    // Running the main loop delivers the new row id to the caller's own point, though the job
    // worked on a copy.
    runUntilIdle();
    ASSERT_TRUE(point->locationId);

    sync([&](MSDatabase* c) {
        auto row = ZVDBTable::selectRunnerFromDataBaseForLocalRunnerID(c, model.localRunnerID);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->distance, 100.5);
        EXPECT_FALSE(row->feeling);
        auto points = ZvRunPointTable::selectZvRunPointByRecordId(model.localRunnerID, c);
        ASSERT_TRUE(points);
        ASSERT_EQ(points->size(), 1u);
        EXPECT_EQ(points->at(0)->latitude, 22.5);
        EXPECT_EQ(points->at(0)->locationId, point->locationId);
    });
}

TEST_F(DbTest, TransactionJobCanRollBack) {
    auto db = ZVDB::sharedDb();
    // This takes -2 and gives it back. The job after it takes -2 again and commits, so the next id
    // is -3; without the rollback it would be -4.
    ASSERT_TRUE(db->inSyncMainTransaction([](MSDatabase* c, bool* rollback) {
        ZVDBTable::localSportIDForNewSportDb(c);
        *rollback = true;
    }));
    bool committed = false;
    db->inAsyncMainTransaction([](MSDatabase* c, bool*) { ZVDBTable::localSportIDForNewSportDb(c); },
                               [&] { committed = true; });
    ASSERT_TRUE(runUntil([&] { return committed; }));
    sync([](MSDatabase* c) {
        // Only the committed job used a local id.
        EXPECT_EQ(ZVDBTable::localSportIDForNewSportDb(c), -3);
    });
}

TEST_F(DbTest, ReadConnectionSeesCommittedRowsAndRefusesWrites) {
    auto db = ZVDB::sharedDb();
    sync([](MSDatabase* c) { ZVDBTable::localSportIDForNewSportDb(c); });
    std::string sportNum;
    // Starts as true, so only a refused write can turn it false.
    bool wrote = true;
    ASSERT_TRUE(db->inSyncReadDatabase([&](MSDatabase* c) {
        c->setLogsErrors(false);
        MSResultSet rs = c->executeQuery("SELECT SportNum FROM AccountNumTable WHERE AccountKey=?", {123});
        if (rs.next()) sportNum = rs.stringForColumnIndex(0).value_or("");
        // The result set is closed so that the read is over before the write is tried.
        rs.close();
        wrote = c->executeUpdate("DELETE FROM AccountNumTable");
    }));
    EXPECT_EQ(sportNum, "-2");
    EXPECT_FALSE(wrote);
}

TEST_F(DbTest, AJobMayQueueFurtherJobsWhichRunAfterTheOnesAlreadyWaiting) {
    auto db = ZVDB::sharedDb();
    std::vector<std::string> order;  // written on the write queue only
    // Without the gate the first job could run and queue its follow-up before the second was even
    // submitted.
    QueueGate gate(*db);
    db->inAsyncMainDatabase([&](MSDatabase*) {
        order.push_back("first");
        ZVDB::sharedDb()->inAsyncMainDatabase([&](MSDatabase*) { order.push_back("queued by first"); });
    });
    db->inAsyncMainDatabase([&](MSDatabase*) { order.push_back("second"); });
    gate.release();
    // This wait also covers the job queued while it was waiting, or the third entry could be
    // missing.
    db->waitIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "queued by first"}));
}
