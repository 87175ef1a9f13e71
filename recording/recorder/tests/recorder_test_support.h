/*
 * Gives each recorder test a clean device and lets it drive a recording step by step. The fixture
 * resets the process-wide objects and installs services that catch reports and health exports in a
 * Sent instead of sending them. Fixes go in through the notification centre, as the location
 * provider's would, and the recorder writes them to the database in queued jobs. The read helpers
 * wait behind those jobs, so a test can post a fix and then ask for its row. Starting and stopping
 * finish asynchronously, and the helpers for them run the loop until the completion block has been
 * called.
 */
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/db/ms_database.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/db/zv_run_point_table.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/tools/zv_tools.h"
#include "platform/location/location.h"
#include "platform/location/location_manager.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/user_defaults.h"
#include "platform/speech/speech_synthesizer.h"
#include "platform/testing/device_test.h"
#include "recording/config/zv_um_config.h"
#include "recording/maps/map_manager.h"
#include "recording/recorder/zv_location_holder.h"
#include "recording/recorder/zv_run_mgr.h"

namespace rectest {

namespace pl = platform::location;
using pl::Location;

constexpr double kUserId = 4242;
constexpr pl::Coordinate kOrigin{22.5105, 113.9370};

// What the recorder sent out through its services.
struct Sent {
    std::vector<std::pair<std::string, Json>> reports;
    // Copies, so each keeps the figures the record had when it was exported, even if the model
    // changes later.
    std::vector<ZVRunModel> healthExports;
};

class RecorderTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        pl::LocationServices::shared().reset();
        ZVUMConfig::setInUseSource(nullptr);
        ZVSportTool::resetSharedForTesting();
        ZVLocationHolder::resetForTesting();
        platform::speech::SpeechSynthesizer::clearSpokenHistory();
        // The calorie expectations are worked out for this weight of 60 kg.
        platform::UserDefaults::standard().setDouble(ZVTools::kPersonWeightKey, 60);
        sent_ = std::make_shared<Sent>();
        ZVRunMgrServices s;
        s.userId = [] { return kUserId; };
        s.hasUserId = [] { return true; };
        // The services are static and can be called after the fixture has gone. They hold the
        // store weakly, so a late report finds nothing to lock and is dropped.
        std::weak_ptr<Sent> sent = sent_;
        s.postReport = [sent](const std::string& path, const Json& form) {
            if (auto p = sent.lock()) p->reports.emplace_back(path, form);
        };
        s.saveHealthData = [sent](const ZVRunModel& r) {
            if (auto p = sent.lock()) p->healthExports.push_back(r);
        };
        ZVRunMgr::setServices(std::move(s));
    }
    void TearDown() override {
        // The order matters: the services go first so that nothing more is caught, then the
        // database is closed, and then the loop runs the completions still queued. The base class
        // comes last because that work may need the device.
        ZVRunMgr::setServices({});
        ZVDB::resetShared();
        runUntilIdle();
        ZVSportTool::resetSharedForTesting();
        pl::LocationServices::shared().reset();
        DeviceTest::TearDown();
    }

    // Starts and waits for the start's database work.
    std::shared_ptr<ZVRunModel> start(ZVRunMgr& mgr, std::int64_t kind = 0,
                                      std::shared_ptr<ZVRunModel> restore = nullptr) {
        bool done = false;
        // Use this only for starts that will be accepted. A refused kind or a second start never
        // calls the block, and the wait would then fail the test.
        mgr.startRecord(kind, std::move(restore), [&] { done = true; });
        EXPECT_TRUE(runUntil([&] { return done; }));
        return mgr.runModel();
    }
    // Stops and waits for the stop's database work; the block's value.
    bool stop(ZVRunMgr& mgr) {
        std::optional<bool> got;
        const bool returned = mgr.stopRecord([&](bool kept) { got = kept; });
        EXPECT_TRUE(runUntil([&] { return got.has_value(); }));
        // If the block never came, value_or supplies the opposite of the returned value, so the
        // comparison fails too instead of passing by chance.
        EXPECT_EQ(got.value_or(!returned), returned);
        return returned;
    }

    // A fix `east` metres east and `north` metres north of the origin, stamped now.
    static Location fixAt(double east, double north = 0, double altitude = 10, double accuracy = 5) {
        pl::Coordinate c = pl::destination(kOrigin, 90, east);
        c = pl::destination(c, 0, north);
        // The stamp is the clock's current time, so two fixes without an advance between them
        // share a time and give speed 0.
        return Location::make(c.latitude, c.longitude, platform::now(), accuracy, altitude, 8, 90, 3);
    }
    // The provider's notification of an accepted fix.
    static void post(const Location& fix) {
        platform::NotificationCenter::defaultCenter().post(NTF_MGR_MAP_LOCATION_UPDATE, fix);
    }

    // The stored row and points of a record (after every queued job).
    static std::shared_ptr<ZVRunModel> storedRecord(std::optional<double> localId) {
        std::shared_ptr<ZVRunModel> r;
        // The pointer stays null when no row has this id, which is how tests see that a record was
        // deleted.
        ZVDB::sharedDb()->inSyncMainDatabase(
            [&](MSDatabase* db) { r = ZVDBTable::selectRunnerFromDataBaseForLocalRunnerID(db, localId); });
        return r;
    }
    static ZvRunPointList storedPoints(std::optional<double> localId) {
        ZvRunPointList out;
        ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
            // A select without a result leaves the list empty, so callers see no difference
            // between a missing record and one without points.
            if (auto p = ZvRunPointTable::selectZvRunPointByRecordId(localId, db)) out = std::move(*p);
        });
        return out;
    }
    // The database file may not grow beyond the pages it has (a full disk),
    // or may again. Only for the open connection: a reopened database has room.
    static void fillTheDisk(bool full) {
        // The limit is set to the present page count: rows that fit into existing pages still go
        // in, and the first one that needs a new page is refused. Some inserts may therefore
        // succeed after the disk is "full".
        ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
            auto rows = db->executeQuery("PRAGMA page_count");
            const std::int64_t pages = rows.next() ? rows.int64ForColumnIndex(0) : 0;
            rows.close();
            const std::string sql = "PRAGMA max_page_count = " + std::to_string(full ? pages : 1'000'000'000);
            auto set = db->executeQuery(sql);
            set.next();
        });
    }
    // Locate-duration reports sent so far.
    size_t locateReports() const {
        // Each match adds a bool as 0 or 1. The default in form.value keeps a form without "cmd"
        // from throwing.
        size_t n = 0;
        for (const auto& [path, form] : sent_->reports)
            n += path == ZVRunMgr::kReportPath && form.value("cmd", "") == "gpstime";
        return n;
    }

    std::shared_ptr<Sent> sent_;
};

}  // namespace rectest
