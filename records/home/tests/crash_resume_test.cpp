// The home tab's look for a recording a crash left unfinished: records left
// in the database, and one whose `zelvo record` process was really killed.
#include <sys/wait.h>

#include <string>

#include "foundation/db/zv_run_point_table.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/util/time_conversion.h"
#include "platform/runtime/application.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/shell_run.h"
#include "recording/screens/zv_ride_recording_view_controller.h"
#include "recording/screens/zv_run_model_view_controller.h"
#include "records/home/tests/home_test_support.h"

namespace {

using namespace home_test;
namespace ui = platform::ui;

// Fixture for records a dead recorder left behind: its helpers write such a record and read back
// the row, the track, the resume note and the crash reports the test server got.
class CrashResumeTest : public HomeTest {
protected:
    // The recorder has to be stopped whether it is already running or still starting; a start left
    // alone would go on to run during the next test.
    void TearDown() override {
        // A resumed recording runs in the process's recorder: end it with the test.
        if (auto recorder = ZVUserInstance::runMgr(); recorder->isRunning() || recorder->isStarting()) {
            recorder->stopRecord();
            // Lets the work the stop sets off finish while the base fixture is still standing.
            settle();
        }
        HomeTest::TearDown();
    }
    // An unfinished record as a recorder that died leaves it, noted for resume.
    double leaveUnfinished(double start, double distance, double kind = 3,
                           std::optional<std::string> source = std::string("normal"), double user = kHomeUser) {
        // The new id is drawn and used inside one database block, and it is dereferenced without a
        // check, so the helper counts on the database being open.
        std::optional<std::int64_t> id;
        ZVRunModel m;
        ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
            id = ZVDBTable::localSportIDForNewSportDb(db);
            m.userID = user;
            m.localRunnerID = static_cast<double>(*id);
            // No separate server id is given: runnerID repeats the local one.
            m.runnerID = m.localRunnerID;
            m.kindID = kind;
            m.time = start;
            // The distance is written as given and not taken from the track below, so a case can
            // choose any length while the points stay the same.
            m.distance = distance;
            m.costTime = 600;
            // 0 marks the record as unfinished; the tests expect 1 once it has been closed.
            m.localStatus = 0;
            m.runSource = source;
            ZVDBTable::insertDistanceRecordToDataBase(db, m);
            // Three points 10 s apart going north, at 31.2000, 31.2001 and 31.2002, which is
            // roughly 22 m in all. Tests that look at the track expect these 3 rows.
            for (int i = 0; i < 3; ++i) {
                ZvRunPoint p;
                p.latitude = 31.2 + 0.0001 * i;
                p.longitude = 121.4;
                p.time = start + 10.0 * i;
                p.recordId = m.localRunnerID;
                p.userId = user;
                ZvRunPointTable::insertZvRunPoint(p, db);
            }
        });
        // The row alone is half of what a crash leaves. This note names the record and its kind,
        // and getLastLocalSport reads it back.
        ZVSportTool::saveLastSportLocalRunnerID(Json(*m.localRunnerID), Json(kind));
        return *m.localRunnerID;
    }
    // Gives 0 both for a track without points and for a query that returned nothing, so it cannot
    // tell the two apart.
    std::size_t pointRows(double localId) {
        std::size_t n = 0;
        ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
            if (auto pts = ZvRunPointTable::selectZvRunPointByRecordId(localId, db)) n = pts->size();
        });
        return n;
    }
    // Null when no row has this local id, which is how the tests see that a record was deleted.
    std::shared_ptr<ZVRunModel> row(double localId) {
        std::shared_ptr<ZVRunModel> out;
        ZVDB::sharedDb()->inSyncMainDatabase(
            [&](MSDatabase* db) { out = ZVDBTable::selectRunnerFromDataBaseForLocalRunnerID(db, localId); });
        return out;
    }
    // Counts the reports sent for user 4242 since the request log was last cleared. The command
    // and data must match letter by letter, unusual spelling included; a report under another user
    // id is not counted.
    std::size_t crashReports() {
        std::size_t n = 0;
        for (const auto& r : server().requestsTo("/sport/report"))
            if (r.field("cmd") == "runCrach" && r.field("data") == "crach = true" && r.field("user_id") == "4242") ++n;
        return n;
    }
    // Null while another screen is on top, so it can serve as the condition of a wait.
    std::shared_ptr<ZVRideRecordingViewController> recordingOnTop() {
        return std::dynamic_pointer_cast<ZVRideRecordingViewController>(nav->topViewController());
    }
};

// Goes through the outcomes by day, length and kind. Today's ride or outdoor run is asked about,
// and giving up deletes it at 150 m but keeps it at exactly 200 m. Yesterday's is settled without
// asking: 3000 m is kept, 5 m is deleted. An indoor run (kind 2) is left as it is and not
// reported.
TEST_F(CrashResumeTest, AnUnfinishedRecordIsOfferedTodayAndClosedLater) {
    struct Case {
        const char* name;
        // Starts are counted back from noon: 900 s earlier is 11:45 today, 14 hours earlier is
        // 22:00 the day before.
        double start, distance, kind;
        std::optional<std::string> source;
        bool alert;
        int answer;              // -1: none, 0 give up
        bool kept;               // the row stays
        const char* keptSource;  // its run source afterwards
        // In these cases the note goes exactly when the row is deleted; a kept row keeps its note.
        bool noteCleared;
        std::size_t reports;
    } cases[] = {
        {"today, 150 m, given up", kHomeNoon - 900, 150, 3, "normal", true, 0, false, "", true, 1},
        {"today, exactly 200 m, given up", kHomeNoon - 900, 200, 3, "normal", true, 0, true, "normal_crash", false, 1},
        {"today, no source, given up", kHomeNoon - 900, 800, 0, std::nullopt, true, 0, true, "crash", false, 1},
        {"today, empty source, given up", kHomeNoon - 900, 800, 0, std::string(""), true, 0, true, "crash", false, 1},
        {"yesterday evening, 3 km", kHomeNoon - 14 * 3600, 3000, 3, "normal", false, -1, true, "normal", false, 1},
        {"yesterday evening, a few metres", kHomeNoon - 14 * 3600, 5, 3, "normal", false, -1, false, "", true, 1},
        {"today, an indoor run", kHomeNoon - 900, 800, 2, "normal", false, -1, true, "normal", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the reports of the case before would still be counted and would end the
        // wait below too early.
        server().clearRequests();
        platform::ui::AlertView::resetShown();
        // The record has to be in place before the tab opens, because the tab looks for it when it
        // appears.
        const double id = leaveUnfinished(c.start, c.distance, c.kind, c.source);
        openHome();
        // With 0 expected reports this is true at once; a report too many is caught by the exact
        // comparison further down, after things have settled.
        ASSERT_TRUE(runUntil([&] { return crashReports() >= c.reports; }));
        auto alert = driver->topAlert();
        ASSERT_EQ(bool(alert), c.alert);
        if (alert) {
            EXPECT_EQ(alert->title, MSLocalizedString("common.kindPrompt"));
            EXPECT_EQ(alert->message, MSLocalizedString(c.kind == 3 ? "common.recode.shouldResumeRide"
                                                                    : "common.recode.shouldResumeRun"));
            // The open alert holds the lock that keeps other prompts away, and answering it
            // releases the lock.
            EXPECT_TRUE(home->isModeShow);
            ASSERT_TRUE(driver->answerAlert(MSLocalizedString("common.giveUp")));
            EXPECT_FALSE(home->isModeShow);
            settle();
        }
        auto stored = row(id);
        ASSERT_EQ(bool(stored), c.kept);
        // Given up or closed, deleted or kept, a record's track stays.
        EXPECT_EQ(pointRows(id), 3u);
        if (stored) {
            // Closing turns 0 into 1; the indoor run is passed over and stays 0.
            EXPECT_EQ(stored->localStatus, c.kind == 2 ? 0 : 1);
            // Giving up marks the source: "normal" becomes "normal_crash", while a missing or
            // empty source becomes plain "crash" with no underscore in front. A record closed
            // without a question keeps "normal".
            EXPECT_EQ(stored->runSource.value_or(""), c.keptSource);
            EXPECT_EQ(stored->distance, c.distance);
        }
        EXPECT_EQ(!ZVSportTool::getLastLocalSport(), c.noteCleared);
        EXPECT_EQ(crashReports(), c.reports);

        // The next appearance finds nothing more to offer.
        home->viewWillDisappear(false);
        // These calls are what leaving the tab and coming back amounts to. The note of a kept
        // record is still there at this point, yet the second look must neither ask nor report
        // again.
        home->viewDidDisappear(false);
        home->viewWillAppear(false);
        home->viewDidAppear(false);
        settle();
        EXPECT_FALSE(driver->topAlert());
        EXPECT_EQ(crashReports(), c.kind == 2 ? 0u : c.reports);
        driver.reset();
        home.reset();
        // Cases that keep their row keep the note too, so it is removed here before the next
        // record is written.
        ZVSportTool::deleteLastLocalSportRecord();
    }
}

TEST_F(CrashResumeTest, TheAlertWaitsWhileAnotherPromptIsOpenButTheReportGoes) {
    openHome();
    // Written after the tab has opened, so its first appearance finds nothing and the check called
    // below is the one that meets the record.
    leaveUnfinished(kHomeNoon - 900, 1200);
    home->isModeShow = true;  // a red packet opened meanwhile
    home->checkLastSportInfo();
    ASSERT_TRUE(runUntil([&] { return crashReports() == 1; }));
    // An alert would need a moment to come up; only after this does its absence mean anything.
    settle();
    EXPECT_FALSE(driver->topAlert());
}

TEST_F(CrashResumeTest, TheWechatRankPromptStepsAsideForTheAlertAndComesBackLater) {
    platform::Application::shared().installApp("weixin");
    leaveUnfinished(kHomeNoon - 900, 1200);
    openHome();
    ASSERT_TRUE(runUntil([&] { return driver->topAlert() != nullptr; }));
    settle();
    // The prompt came with the tab and gave way to the alert.
    EXPECT_TRUE(home->wechatRankView);
    // The prompt's view exists but is not on show, which tells giving way apart from never having
    // been made.
    EXPECT_FALSE(home->isWechatRankShown());
    ASSERT_TRUE(driver->answerAlert(MSLocalizedString("common.giveUp")));
    settle();
    // Answering the alert does not bring the prompt back by itself; that takes the next appearance
    // of the tab.
    EXPECT_FALSE(home->isWechatRankShown());

    home->viewWillDisappear(false);
    home->viewDidDisappear(false);
    home->viewWillAppear(false);
    home->viewDidAppear(false);
    settle();
    EXPECT_FALSE(driver->topAlert());
    EXPECT_TRUE(home->isWechatRankShown());
}

TEST_F(CrashResumeTest, AQuickActionResumesTodaysRideOrStartsANewOne) {
    auto& shortcut = *ZVAppInstance::shortCutMgr();
    // Today's: resumed at once, the quick action dropped.
    const double today = leaveUnfinished(kHomeNoon - 900, 1500);
    // Set before the tab opens, since the tab acts on a waiting quick action when it appears; 3
    // stands for a ride here, the same number as the record's kind.
    shortcut.configGoWhere(ZVShortCutMgr::kRideBikeType);
    ASSERT_EQ(shortcut.goWhere, 3);
    openHome();
    ASSERT_TRUE(runUntil([&] { return recordingOnTop() != nullptr; }));
    EXPECT_FALSE(driver->topAlert());
    ASSERT_TRUE(recordingOnTop()->runnerModel());
    // The same local id shows that the old record goes on and no second one was begun.
    EXPECT_EQ(recordingOnTop()->runnerModel()->localRunnerID, today);
    // Back to 0, so a later appearance does not open the ride again.
    EXPECT_EQ(shortcut.goWhere, 0);
    EXPECT_EQ(crashReports(), 1u);
    settle();
    // The recorder is shared by the process, so the resumed ride must end before the second half
    // can start a new one.
    ZVUserInstance::runMgr()->stopRecord();
    settle();
    driver.reset();
    home.reset();

    // Yesterday's: closed, and the ride starts anew.
    const double yesterday = leaveUnfinished(kHomeNoon - 20 * 3600, 1500);
    shortcut.configGoWhere(ZVShortCutMgr::kRideBikeType);
    openHome();
    ASSERT_TRUE(runUntil([&] { return recordingOnTop() != nullptr; }));
    // A new recording may have no model yet or one with another id; both pass, and only
    // yesterday's id fails.
    EXPECT_FALSE(recordingOnTop()->runnerModel() && recordingOnTop()->runnerModel()->localRunnerID == yesterday);
    EXPECT_EQ(recordingOnTop()->runType(), 3);
    EXPECT_EQ(shortcut.goWhere, 0);
    settle();
    EXPECT_EQ(row(yesterday)->localStatus, 1);
}

TEST_F(CrashResumeTest, AnotherUsersUnfinishedRideIsNotTakenOver) {
    // The device's guest rode before this user signed in; the app died.
    const double guests = leaveUnfinished(kHomeNoon - 900, 1500, 3, std::string("normal"), 777);
    auto& shortcut = *ZVAppInstance::shortCutMgr();
    shortcut.configGoWhere(ZVShortCutMgr::kRideBikeType);
    openHome();
    ASSERT_TRUE(runUntil([&] { return recordingOnTop() != nullptr; }));
    EXPECT_FALSE(recordingOnTop()->runnerModel() && recordingOnTop()->runnerModel()->localRunnerID == guests);
    EXPECT_EQ(recordingOnTop()->runType(), 3);
    settle();
    EXPECT_EQ(crashReports(), 0u);
    // The guest's row is left as it was: unfinished, the guest's.
    EXPECT_EQ(row(guests)->localStatus, 0);
    EXPECT_EQ(row(guests)->userID, 777);
}

TEST_F(CrashResumeTest, AQuickActionToRunOpensThePreRunScreenAndTheCheckWaits) {
    auto& shortcut = *ZVAppInstance::shortCutMgr();
    shortcut.configGoWhere(ZVShortCutMgr::kOutdoorRunType);
    openHome();
    // A run does not go straight to recording as a ride does: the screen where it is set up comes
    // first.
    ASSERT_TRUE(runUntil([&] { return nav->topViewController() != home; }));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVRunModelViewController>(nav->topViewController()));
    EXPECT_EQ(home->sportTool->sportType, 0);
    EXPECT_EQ(shortcut.goWhere, 0);
    EXPECT_EQ(crashReports(), 0u);
}

// Records the ride sample in a `zelvo` process on the test's device folder
// and kills it with SIGKILL once it has taken `after` points.
std::size_t recordRideAndKill(const std::string& device, const std::string& host, std::size_t after) {
    // Counts the "point " marks the process prints under --progress and kills it once there are
    // enough. Both hosts lead to the test server, so nothing the recorder sends goes elsewhere.
    const auto run = platform::testing::runAndKillAfter(
        {platform::testing::zelvoBinary(), "--device", device, "--setting", "api.host=" + host, "--setting",
         "cloudupload.host=" + host, "record", "--track", "ride-20k.gpx", "--sport", "ride", "--speedup", "150",
         "--progress"},
        "point ", after);
    // Checks that signal 9 really ended the process, as a normal exit would have let it tidy up.
    // EXPECT is used because GoogleTest's ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(run.killed && WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL) << run.out;
    // This can be more than asked for, as points may still be printed before the kill takes hold.
    return run.marks;
}

TEST_F(CrashResumeTest, ARecordingWhoseProcessWasKilledIsContinuedOrGivenUp) {
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer == 1 ? "continue" : "give up");
        // What this process holds goes to the device folder first; the
        // killed process's files are read back after it.
        ZVDB::resetShared();
        platform::UserDefaults::synchronizeShared();
        const std::size_t taken = recordRideAndKill(deviceRoot_.string(), baseUrl(), 80);
        ASSERT_GE(taken, 80u);
        platform::UserDefaults::resetShared();
        ZVDB::resetShared();

        auto note = ZVSportTool::getLastLocalSport();
        ASSERT_TRUE(note) << "the killed recorder left no note";
        // The note gives the id the other process chose; from here on the record is looked up by
        // it.
        const double id = (*note)[ZVSportTool::kLastLocalRunnerIdKey].get<double>();
        auto left = row(id);
        ASSERT_TRUE(left);
        EXPECT_EQ(left->localStatus, 0);
        EXPECT_EQ(left->kindID, 3);
        ASSERT_GT(left->distance.value_or(0), 200);  // the give-up keeps it
        // The home tab is opened later the same day (before its midnight,
        // whatever hour the ride was recorded at).
        const double started = left->time.value_or(0);
        // Half an hour after the start, moved back a minute at a time while that falls on the next
        // day. A start at 23:50 gives 00:20, and 21 steps back give 23:59. It stops at the start
        // at the latest.
        double later = started + 1800;
        while (later > started &&
               TimeConversion::getDayNumWithSecond(later) != TimeConversion::getDayNumWithSecond(started))
            later -= 60;
        // Must come before the tab opens, which judges by this clock whether the ride is today's.
        clock_->set(later);

        openHome();
        ASSERT_TRUE(runUntil([&] { return driver->topAlert() != nullptr; }));
        EXPECT_EQ(driver->topAlert()->message, MSLocalizedString("common.recode.shouldResumeRide"));
        if (answer == 1) {
            ASSERT_TRUE(driver->answerAlert(MSLocalizedString("common.continue")));
            settle();
            auto screen = recordingOnTop();
            ASSERT_TRUE(screen);
            ASSERT_TRUE(screen->runnerModel());
            EXPECT_EQ(screen->runnerModel()->localRunnerID, id);
            auto recorder = ZVUserInstance::runMgr();
            ASSERT_TRUE(runUntil([&] { return recorder->isRunning(); }));
            // Tells a continued recording from a fresh one that merely runs.
            EXPECT_TRUE(recorder->isResume());
            // Every point the killed process stored, but the one in flight.
            EXPECT_GE(recorder->runPointArr().size() + 1, taken);
            EXPECT_EQ(recorder->runModel()->localRunnerID, id);
            recorder->stopRecord();
            settle();
            // A continued ride ends like any other, with status 1, but its source still says that
            // it was once interrupted.
            EXPECT_EQ(row(id)->localStatus, 1);
            EXPECT_EQ(row(id)->runSource, "normal_crash");
        } else {
            ASSERT_TRUE(driver->answerAlert(MSLocalizedString("common.giveUp")));
            settle();
            auto closed = row(id);
            ASSERT_TRUE(closed);
            EXPECT_EQ(closed->localStatus, 1);
            EXPECT_EQ(closed->runSource, "normal_crash");
            // Giving up closes the record with the distance the killed process last stored and
            // does not work it out again.
            EXPECT_EQ(closed->distance, left->distance);
        }
        // One report for each crash, whichever answer was given.
        EXPECT_EQ(crashReports(), 1u);
        driver.reset();
        home.reset();
        ZVSportTool::deleteLastLocalSportRecord();
        // The second pass counts reports from zero again.
        server().clearRequests();
    }
}

}  // namespace
