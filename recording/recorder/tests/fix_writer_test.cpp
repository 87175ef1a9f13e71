// The per-fix rows when the database cannot take them, and who lets the
// database go.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "foundation/db/ms_mts_db.h"
#include "platform/runtime/sandbox.h"
#include "recorder_test_support.h"
#include "recording/recorder/track_recording.h"
#include "recording/recorder/zv_fix_writer.h"

namespace rectest {
namespace {

class FixWriterTest : public RecorderTest {};

TEST_F(FixWriterTest, RowsAFullDiskRefusesAreKeptAndWrittenWhenThereIsRoomAgain) {
    ZVRunMgr mgr;
    auto record = start(mgr);
    platform::NotificationRecorder storage({NTF_MGR_RUN_STORAGE_FAILED, NTF_MGR_RUN_STORAGE_RECOVERED});
    fillTheDisk(true);
    for (int i = 0; i < 400; ++i) {
        post(fixAt(i * 15.0));
        advance(5);
        if (i % 50 == 0) ZVDB::sharedDb()->waitIdle();
    }
    ZVDB::sharedDb()->waitIdle();
    runUntilIdle();
    // The disk is full: the recorder says so, once, and keeps the rows.
    EXPECT_EQ(storage.count(NTF_MGR_RUN_STORAGE_FAILED), 1u);
    EXPECT_TRUE(mgr.storageFailing());
    const size_t stored = storedPoints(record->localRunnerID).size();
    EXPECT_LT(stored, 400u);
    EXPECT_EQ(mgr.unwrittenPoints(), 400u - stored);

    // Room again: the next write takes every kept row, in order.
    fillTheDisk(false);
    post(fixAt(400 * 15.0));
    ZVDB::sharedDb()->waitIdle();
    runUntilIdle();
    EXPECT_EQ(storage.count(NTF_MGR_RUN_STORAGE_RECOVERED), 1u);
    EXPECT_FALSE(mgr.storageFailing());
    EXPECT_EQ(mgr.unwrittenPoints(), 0u);
    const auto points = storedPoints(record->localRunnerID);
    ASSERT_EQ(points.size(), 401u);
    for (size_t i = 1; i < points.size(); ++i) ASSERT_GT(*points[i]->time, *points[i - 1]->time) << i;
    for (const auto& p : mgr.runPointArr()) EXPECT_TRUE(p->locationId.has_value());
    EXPECT_NEAR(*storedRecord(record->localRunnerID)->distance, *mgr.runModel()->distance, 1e-6);
    EXPECT_TRUE(stop(mgr));
}

TEST_F(FixWriterTest, TheDeviceRoadReportsRowsItCouldNotStore) {
    // A recording that runs onto a full disk and stays there.
    ZVDB::sharedDb()->inSyncMainDatabase([](MSDatabase*) {});
    fillTheDisk(true);
    platform::NotificationRecorder storage({NTF_MGR_RUN_STORAGE_FAILED});
    TrackRecordingOptions options;
    options.track = "run-5k.gpx";
    const auto result = recordTrackFile(options);
    EXPECT_FALSE(result.ok);
    EXPECT_GT(result.pointsUnwritten, 0u);
    // Once when the writes began to fail, once more at the stop with what is missing.
    const auto posted = storage.named(NTF_MGR_RUN_STORAGE_FAILED);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted.back().userInfo.value("unwritten", 0u), result.pointsUnwritten);
    EXPECT_NE(result.error.find("could not be stored"), std::string::npos) << result.error;
    EXPECT_EQ(result.toJson().value("ok", true), false);
    fillTheDisk(false);
}

// A database that notes the thread it is destroyed on.
class ThreadNotingDb : public MSMTSDB {
public:
    ThreadNotingDb(const std::string& path, std::atomic<bool>* onMain, std::atomic<bool>* gone)
        : MSMTSDB(path, "fix_writer_test_db"), onMain_(onMain), gone_(gone), main_(std::this_thread::get_id()) {}
    ~ThreadNotingDb() override {
        onMain_->store(std::this_thread::get_id() == main_);
        gone_->store(true);
    }

protected:
    void initDb(MSDatabase* db) override {
        ZVDBTable::createRunnerTable(db);
        ZvRunPointTable::createTable(db);
    }

private:
    std::atomic<bool>* onMain_;
    std::atomic<bool>* gone_;
    std::thread::id main_;
};

TEST_F(FixWriterTest, TheLastReferenceToTheDatabaseIsNeverLetGoOnItsOwnWorker) {
    std::atomic<bool> onMain{false}, gone{false};
    auto db =
        std::make_shared<ThreadNotingDb>(platform::Sandbox::shared().documentsPath() + "writer.db", &onMain, &gone);
    ASSERT_TRUE(db->open());
    // The worker is busy while the writer's job waits behind it.
    std::promise<void> release;
    auto released = release.get_future().share();
    db->inAsyncMainDatabase([released](MSDatabase*) { released.wait(); });
    auto writer = std::make_unique<ZVFixWriter>(db);
    ZVRunModel record;
    record.localRunnerID = record.runnerID = -2.0;
    auto point = std::make_shared<ZvRunPoint>();
    const Location fix = fixAt(0);
    point->constructByCLLocation(&fix);
    writer->write(record, point);

    // The recorder lets go of its writer and database while the job waits.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        release.set_value();
    });
    db.reset();
    writer.reset();
    opener.join();
    for (int i = 0; i < 500 && !gone.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(gone.load());
    EXPECT_TRUE(onMain.load());
    runUntilIdle();
}

}  // namespace
}  // namespace rectest
