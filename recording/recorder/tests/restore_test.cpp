// A recording whose recorder died without a stop, continued by a new
// recorder from what the database holds.
#include "platform/runtime/sandbox.h"
#include "recorder_test_support.h"
#include "recording/recorder/zv_track_loss_mark.h"

namespace rectest {
namespace {

class RestoreTest : public RecorderTest {
protected:
    // Records `fixes` fixes 15 m and 5 s apart with a pause in the middle,
    // then drops the recorder without a stop, as a crash would. Returns the
    // record as stored.
    std::shared_ptr<ZVRunModel> crashAfter(int fixes) {
        auto mgr = std::make_unique<ZVRunMgr>();
        start(*mgr);
        for (int i = 0; i < fixes; ++i) {
            if (i == fixes / 2) {
                mgr->pauseRecord();
                advance(40);
                mgr->resumeRecord();
            }
            post(fixAt(i * 15.0));
            advance(5);
        }
        inMemory_ = *mgr->runModel();
        milestonesBefore_ = mgr->mileStoneArr().size();
        mgr.reset();
        // The process ends: the database file is all that is left.
        ZVDB::resetShared();
        ZVSportTool::resetSharedForTesting();
        std::shared_ptr<ZVRunModel> stored;
        const auto id = ZVSportTool::getLastLocalSport().value()[ZVSportTool::kLastLocalRunnerIdKey].get<double>();
        stored = storedRecord(id);
        return stored;
    }
    ZVRunModel inMemory_;
    size_t milestonesBefore_ = 0;
};

TEST_F(RestoreTest, NewRecorderContinuesTheStoredRecord) {
    auto stored = crashAfter(300);  // about 4.5 km
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->localStatus, 0.0);
    EXPECT_NEAR(*stored->distance, *inMemory_.distance, 1e-6);
    const auto storedTrack = storedPoints(stored->localRunnerID);
    ASSERT_EQ(storedTrack.size(), 300u);

    advance(600);  // the app is not running for ten minutes
    ZVRunMgr mgr;
    platform::NotificationRecorder rec({NTF_MGR_RUN_LOCATION_UPDATE});
    auto returned = start(mgr, 0, stored);
    EXPECT_EQ(returned, stored);
    EXPECT_TRUE(mgr.isResume());
    EXPECT_TRUE(mgr.isRunning());
    EXPECT_EQ(rec.count(NTF_MGR_RUN_LOCATION_UPDATE), 1u);
    EXPECT_TRUE(ZVSportTool::shareSportTool()->isSportRecording());

    // The track, its speeds and its kilometres are back.
    ASSERT_EQ(mgr.runPointArr().size(), 300u);
    ASSERT_EQ(mgr.speedArr().size(), 300u);
    for (size_t i = 0; i < 300; ++i) ASSERT_EQ(mgr.speedArr()[i], *storedTrack[i]->speed) << i;
    // The stored track is one point-to-point line (the gap of the pause
    // included), so its kilometres come from its own length.
    double length = 0;
    for (size_t i = 1; i < storedTrack.size(); ++i)
        length += storedTrack[i - 1]->constructLoc().distanceFrom(storedTrack[i]->constructLoc());
    EXPECT_EQ(mgr.mileStoneArr().size(), static_cast<size_t>(std::ceil(length / 1000) - 1));
    EXPECT_EQ(mgr.mileStoneArr().size(), milestonesBefore_);
    ASSERT_TRUE(mgr.lastLoc());
    EXPECT_EQ(mgr.lastLoc()->coordinate, storedTrack.back()->constructLoc().coordinate);
    EXPECT_NEAR(*mgr.runModel()->distance, *inMemory_.distance, 1e-6);

    // The clock goes on from the recorded time; the dead time is a pause.
    const double recorded = *stored->costTime;
    EXPECT_EQ(mgr.secCount(), static_cast<std::int64_t>(recorded));
    EXPECT_NEAR(mgr.pauseDuration(), platform::now() - *stored->time - recorded, 1e-9);

    // The first new fix: no locate report, the jump is bridged, not run.
    const size_t reports = locateReports();
    advance(5);
    post(fixAt(300 * 15.0 + 400));
    EXPECT_EQ(locateReports(), reports);
    EXPECT_NEAR(*mgr.runModel()->distance, *inMemory_.distance, 1e-6);
    EXPECT_NEAR(mgr.pauseDistance(), 415, 0.5);
    EXPECT_EQ(mgr.runPointArr().back()->resumePoint, 1.0);
    EXPECT_NEAR(*mgr.runModel()->costTime, recorded + 5, 1e-6);
    advance(5);
    post(fixAt(300 * 15.0 + 430));
    EXPECT_NEAR(*mgr.runModel()->distance, *inMemory_.distance + 30, 0.01);

    // Every fix of both recorders is in the one track.
    EXPECT_EQ(storedPoints(stored->localRunnerID).size(), 302u);
    EXPECT_TRUE(stop(mgr));
    const auto finished = storedRecord(stored->localRunnerID);
    EXPECT_EQ(finished->localStatus, 1.0);
    EXPECT_EQ(finished->runSource, "normal_crash");
    EXPECT_FALSE(mgr.isResume());
}

TEST_F(RestoreTest, ARecordWhoseRecorderDiedWithRefusedRowsStaysOneThatLacksPoints) {
    // The recorder dies (or its stop's update is refused) while the disk is
    // full: the rows it kept die with it. A later start, with room again,
    // resumes and stops the record, or closes it without resuming.
    struct Case {
        const char* name;
        bool roomBeforeTheEnd;  // the kept rows were written before the recorder died
        bool resumed;
        double status;
    };
    const Case cases[] = {
        {"disk full to the end, resumed", false, true, ZVRunModel::kLocalStatusLacksPoints},
        {"disk full to the end, closed", false, false, ZVRunModel::kLocalStatusLacksPoints},
        {"room again before the end, resumed", true, true, 1},
        {"room again before the end, closed", true, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto mgr = std::make_unique<ZVRunMgr>();
        start(*mgr);
        for (int i = 0; i < 400; ++i) {
            if (i == 100) {
                ZVDB::sharedDb()->waitIdle();
                fillTheDisk(true);
            }
            post(fixAt(i * 15.0));
            advance(5);
        }
        if (c.roomBeforeTheEnd) {
            fillTheDisk(false);
            post(fixAt(400 * 15.0));
        }
        ZVDB::sharedDb()->waitIdle();
        runUntilIdle();
        EXPECT_EQ(mgr->storageFailing(), !c.roomBeforeTheEnd);
        const double id = *mgr->runModel()->localRunnerID;
        mgr.reset();
        // The process ends; the next one opens the file with room again.
        ZVDB::resetShared();
        ZVSportTool::resetSharedForTesting();
        auto stored = storedRecord(id);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->localStatus, 0.0);
        EXPECT_EQ(storedPoints(id).size() < 400u, !c.roomBeforeTheEnd);

        if (c.resumed) {
            ZVRunMgr next;
            start(next, 0, stored);
            advance(5);
            post(fixAt(400 * 15.0 + 30));
            ASSERT_TRUE(stop(next));
            EXPECT_EQ(next.runModel()->localStatus, c.status);
        } else {
            bool closed = false;
            stored->localStatus = 1;
            ZVDB::sharedDb()->inSyncMainDatabase(
                [&](MSDatabase* db) { closed = ZVTrackLossMark::storeClosed(db, *stored); });
            EXPECT_TRUE(closed);
        }
        EXPECT_EQ(storedRecord(id)->localStatus, c.status);
        // A later recording of the same record's id would start unmarked.
        ZVDB::sharedDb()->inSyncMainDatabase(
            [&](MSDatabase* db) { EXPECT_FALSE(ZVTrackLossMark::isUp(db->databasePath(), id)); });
    }
}

TEST_F(RestoreTest, RunSourceOfARestoredRecordKeepsItsOriginAndMarksTheCrash) {
    struct Case {
        std::optional<std::string> stored;
        std::optional<std::string> pending;
        std::string finished;
    } cases[] = {
        {"normal", std::nullopt, "normal_crash"},       {"normal", "group_run", "group_run_crash"},
        {std::nullopt, std::nullopt, "crash"},          {"", std::nullopt, "crash"},
        {"normal_crash", std::nullopt, "normal_crash"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.finished);
        auto record = std::make_shared<ZVRunModel>();
        record->localRunnerID = record->runnerID = -7.0;
        record->time = std::floor(platform::now()) - 100;
        record->kindID = 0.0;
        record->distance = 1500.0;
        record->costTime = 90.0;
        record->runSource = c.stored;
        record->localStatus = 0.0;
        ZVDB::sharedDb()->inSyncMainDatabase(
            [&](MSDatabase* db) { ZVDBTable::insertDistanceRecordToDataBase(db, *record); });
        ZVSportTool::shareSportTool()->runSource = c.pending;

        ZVRunMgr mgr;
        start(mgr, 0, record);
        EXPECT_TRUE(mgr.runPointArr().empty());
        EXPECT_FALSE(mgr.lastLoc());
        EXPECT_EQ(mgr.secCount(), 90);
        EXPECT_TRUE(stop(mgr));
        EXPECT_EQ(storedRecord(-7.0)->runSource, c.finished);
        ZVDB::sharedDb()->inSyncMainDatabase(
            [&](MSDatabase* db) { ZVDBTable::deleteRunnerFromDataBaseForLocalRunnerID(db, -7.0); });
    }
}

TEST_F(RestoreTest, TheNoteIsOnDiskBeforeTheStartIsReported) {
    // As on the device: the defaults write behind by a second.
    platform::UserDefaults::standard().setWriteBehindDelay(1.0);
    const std::string file = platform::Sandbox::shared().preferencesPath() + platform::UserDefaults::kStandardFileName;
    ZVRunMgr mgr;
    bool reported = false;
    std::optional<Json> onDisk;
    mgr.startRecord(0, nullptr, [&] {
        reported = true;
        // What a process killed right now would find at its next start.
        onDisk = platform::UserDefaults::open(file)->dictionaryForKey(ZVSportTool::kLastLocalSportKey);
    });
    ASSERT_TRUE(runUntil([&] { return reported; }));
    ASSERT_TRUE(onDisk);
    EXPECT_EQ((*onDisk)[ZVSportTool::kLastLocalRunnerIdKey].get<double>(), *mgr.runModel()->localRunnerID);
}

TEST_F(RestoreTest, AnUnfinishedRecordIsFoundWithAndWithoutItsNote) {
    auto row = [](double id, double kind, double status, double time) {
        ZVRunModel r;
        r.localRunnerID = r.runnerID = id;
        r.kindID = kind;
        r.localStatus = status;
        r.time = time;
        r.distance = 500.0;
        ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) { ZVDBTable::insertDistanceRecordToDataBase(db, r); });
    };
    auto find = [](std::optional<Json> note) {
        std::shared_ptr<ZVRunModel> found;
        ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) { found = ZVRunMgr::findUnfinishedRecord(db, note); });
        return found ? found->localRunnerID.value_or(0) : 0.0;
    };
    auto note = [](double id) {
        return Json{{ZVSportTool::kLastLocalRunnerIdKey, id}, {ZVSportTool::kLastSportKindIdKey, 0}};
    };
    EXPECT_EQ(find(std::nullopt), 0.0);
    row(-2, 0, 1, 1000);  // finished
    row(-3, 2, 0, 4000);  // an unfinished indoor run: not the recorder's
    EXPECT_EQ(find(std::nullopt), 0.0);
    EXPECT_EQ(find(note(-2)), 0.0);
    row(-4, 3, 0, 2000);                  // an unfinished ride
    row(-5, 0, 0, 3000);                  // and a later unfinished run
    EXPECT_EQ(find(note(-4)), -4.0);      // the note decides while its record is unfinished
    EXPECT_EQ(find(std::nullopt), -5.0);  // no note: the newest unfinished record
    EXPECT_EQ(find(note(-2)), -5.0);      // a note of a finished record
    EXPECT_EQ(find(Json("garbage")), -5.0);
}

TEST_F(RestoreTest, AFastClockBehindTheStoredTrackIsSteppedPastIt) {
    auto stored = crashAfter(100);
    ASSERT_TRUE(stored);
    const double lastStored = *storedPoints(stored->localRunnerID).back()->time;
    // The killed process never wrote its clock's last five minutes down.
    auto manual = std::dynamic_pointer_cast<platform::ManualClock>(platform::currentClock());
    ASSERT_TRUE(manual);
    manual->set(lastStored - 300);
    ZVRunMgr mgr;
    start(mgr, 0, stored);
    EXPECT_GT(platform::now(), lastStored);
    const double recorded = *stored->costTime;
    EXPECT_EQ(mgr.secCount(), static_cast<std::int64_t>(recorded));
    EXPECT_NEAR(mgr.recordedSeconds(), recorded, 1e-9);
    EXPECT_GE(mgr.pauseDuration(), 0);
    // New fixes follow the stored ones and go on from the recorded time.
    advance(5);
    post(fixAt(100 * 15.0 + 15));
    EXPECT_EQ(mgr.runPointArr().size(), 101u);
    EXPECT_GT(*mgr.runPointArr().back()->time, lastStored);
    EXPECT_NEAR(*mgr.runModel()->costTime, recorded + 5, 1e-6);
    EXPECT_TRUE(stop(mgr));
}

TEST_F(RestoreTest, RestoreWithoutStoredPointsStartsTheTrackAfresh) {
    auto stored = crashAfter(0);
    ASSERT_TRUE(stored);
    advance(30);
    ZVRunMgr mgr;
    start(mgr, 0, stored);
    EXPECT_FALSE(mgr.lastLoc());
    EXPECT_EQ(mgr.secCount(), 0);
    const size_t reports = locateReports();
    post(fixAt(0));
    EXPECT_EQ(locateReports(), reports + 1);
    EXPECT_EQ(mgr.runModel()->distance, 0.0);
    EXPECT_EQ(mgr.runPointArr().back()->resumePoint, 0.0);
}

}  // namespace
}  // namespace rectest
