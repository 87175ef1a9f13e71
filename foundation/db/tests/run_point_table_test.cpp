/*
 * Points are built in memory, inserted through the table class inside a sync job, selected again
 * and compared field by field, so both directions of the column mapping are covered at once. Where
 * the typed reader would hide what is stored, the database file is queried directly after the
 * queue is idle. The remaining cases cover ordering, row ids, the upload form, paging and what
 * happens without a connection. The expected numbers come from the literals in the helper below,
 * so changing one there changes what several tests must expect.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db_test_support.h"
#include "foundation/db/ms_database.h"
#include "foundation/db/zv_run_point_table.h"
#include "platform/runtime/json.h"

namespace {

// Fills a complete point: after the two coordinates come altitude 12.5, horizontal accuracy 10,
// vertical accuracy 4, course 270, speed 3.5, the time in seconds and level 2. The second call
// adds the record id, user 42 and location SDK 1. The round trip and upload tests compare against
// these literals.
std::shared_ptr<ZvRunPoint> fix(double recordId, double time, double lat = 22.5431) {
    auto p = std::make_shared<ZvRunPoint>();
    p->constructByLocation(lat, -113.9412, 12.5, 10, 4, 270, 3.5, time, 2);
    p->constructRecordId(recordId, 42, 1);
    return p;
}

}  // namespace

TEST_F(DbTest, PointTimesAreWholeMilliseconds) {
    // The stored text is what the column holds, the last number what the typed reader returns.
    // 1450000000.7895 seconds times 1000 is stored with its fraction as 1450000000789.5, so the
    // cut to 789 happens on reading, not on writing.
    struct Case {
        double written;
        const char* stored;
        double read;
    } cases[] = {
        {1450000000.789, "1450000000789", 1450000000.789},
        {1450000000.7895, "1450000000789.5", 1450000000.789},  // the half millisecond is dropped
        {1450000000.0, "1450000000000", 1450000000.0},
    };
    // Each case gets a record id of its own, -2, -3, -4, so its select finds exactly one row.
    double record = -2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        auto p = fix(record, c.written);
        sync([&](MSDatabase* db) {
            ASSERT_TRUE(ZvRunPointTable::insertZvRunPoint(*p, db));
            auto back = ZvRunPointTable::selectZvRunPointByRecordId(record, db);
            ASSERT_TRUE(back);
            ASSERT_EQ(back->size(), 1u);
            EXPECT_EQ(back->at(0)->time, c.read);
        });
        // The check below opens the file a second time, outside the queue, so no job may still be
        // at work on it.
        ZVDB::sharedDb()->waitIdle();
        RawDb raw(dbFile());
        // The cast matters: std::to_string on the double would put -2.000000 into the query.
        EXPECT_EQ(raw.one("SELECT time FROM zv_run_point WHERE record_id=" + std::to_string(int(record))), c.stored);
        record -= 1;
    }
}

TEST_F(DbTest, PointRoundTripAndAbsentFields) {
    // A quarter second is exact in binary, so the time can be compared for equality after the trip
    // through milliseconds.
    auto full = fix(-3, 1450000000.25);
    full->resumePoint = 1.0;
    // A point from a server path answer: no vertical accuracy, course, speed
    // or level.
    ZvRunPoint fromServer;
    // Server coordinates are whole millionths of a degree, so 22543100 becomes 22.5431, while the
    // time is in plain seconds.
    fromServer.initWithDic(Json{{"a", 22543100}, {"b", 113941200}, {"time", 1450000001}, {"g", 8}});
    // Sharing record -3 with the full point lets one select return both; this one is 0.75 seconds
    // later and so comes second.
    fromServer.constructRecordId(-3, 42, 0);
    sync([&](MSDatabase* db) {
        ASSERT_TRUE(ZvRunPointTable::insertZvRunPoint(*full, db));
        ASSERT_TRUE(ZvRunPointTable::insertZvRunPoint(fromServer, db));
        auto back = ZvRunPointTable::selectZvRunPointByRecordId(-3, db);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->size(), 2u);
        const ZvRunPoint& a = *back->at(0);
        EXPECT_EQ(a.locationId, full->locationId);
        EXPECT_EQ(a.latitude, 22.5431);
        EXPECT_EQ(a.longitude, -113.9412);
        EXPECT_EQ(a.altitude, 12.5);
        EXPECT_EQ(a.horizontalAccuracy, 10);
        EXPECT_EQ(a.verticalAccuracy, 4);
        EXPECT_EQ(a.course, 270);
        EXPECT_EQ(a.speed, 3.5);
        EXPECT_EQ(a.time, 1450000000.25);
        EXPECT_EQ(a.level, 2);
        EXPECT_EQ(a.recordId, -3);
        EXPECT_EQ(a.userId, 42);
        EXPECT_EQ(a.locationSdk, 1);
        EXPECT_EQ(a.resumePoint, 1);
        // Nothing here sets these two; they read back as false and as an empty text.
        EXPECT_FALSE(a.isDiscard);
        EXPECT_EQ(a.discardRes, std::string());

        const ZvRunPoint& b = *back->at(1);
        // Fields the server left out come back as 0, so after storage a missing speed looks the
        // same as standing still.
        EXPECT_EQ(b.latitude, 22.5431);
        EXPECT_EQ(b.verticalAccuracy, 0);
        EXPECT_EQ(b.course, 0);
        EXPECT_EQ(b.speed, 0);
        EXPECT_EQ(b.level, 0);
    });
}

TEST_F(DbTest, PointsOfARecordComeInTimeOrderAndApart) {
    sync([&](MSDatabase* db) {
        // The times go in as 30, 10, 20, so returning rows in insertion order would fail the
        // check.
        for (double t : {30.0, 10.0, 20.0}) {
            auto p = fix(-2, 1450000000 + t);
            ASSERT_TRUE(ZvRunPointTable::insertZvRunPoint(*p, db));
            // The other record has the same three times; without the filter on the record id the
            // list would hold six entries.
            auto other = fix(-3, 1450000000 + t, 30.0);
            ASSERT_TRUE(ZvRunPointTable::insertZvRunPoint(*other, db));
        }
        auto back = ZvRunPointTable::selectZvRunPointByRecordId(-2, db);
        ASSERT_TRUE(back);
        std::vector<double> times;
        for (auto& p : *back) {
            times.push_back(*p->time - 1450000000);
            EXPECT_EQ(p->recordId, -2);
        }
        EXPECT_EQ(times, (std::vector<double>{10, 20, 30}));
        auto none = ZvRunPointTable::selectZvRunPointByRecordId(-99, db);
        ASSERT_TRUE(none);
        EXPECT_TRUE(none->empty());
    });
    // No connection gives no list at all, unlike the empty list for an unknown record above.
    EXPECT_FALSE(ZvRunPointTable::selectZvRunPointByRecordId(-2, nullptr));
    ZvRunPoint p;
    EXPECT_FALSE(ZvRunPointTable::insertZvRunPoint(p, nullptr));
    EXPECT_FALSE(p.locationId);
}

TEST_F(DbTest, InsertGivesTheRowIdAndAFailedInsertKeepsTheOldOne) {
    auto p = fix(-2, 1450000000);
    sync([&](MSDatabase* db) {
        ASSERT_TRUE(ZvRunPointTable::insertZvRunPoint(*p, db));
        ASSERT_TRUE(p->locationId);
        // The row id belongs to the connection's latest insert, so it is read before any other
        // statement runs.
        EXPECT_EQ(*p->locationId, static_cast<double>(db->lastInsertRowId()));
        double before = *p->locationId;
        db->setLogsErrors(false);
        // With its table gone the second insert must fail, and the point has to keep the id it
        // already had.
        ASSERT_TRUE(db->executeUpdate("DROP TABLE zv_run_point"));
        EXPECT_FALSE(ZvRunPointTable::insertZvRunPoint(*p, db));
        EXPECT_EQ(p->locationId, before);
    });
}

TEST_F(DbTest, ReadBackPointsGiveWholeIdsInTheUploadForm) {
    auto p = fix(-3, 1450000000.789);
    sync([&](MSDatabase* db) {
        // The explicit id 56 makes the next row 57, a known number to test. Record -1 keeps the
        // seed row out of the select for -3.
        ASSERT_TRUE(db->executeUpdate("INSERT INTO zv_run_point (location_id, record_id) VALUES (56, -1)"));
        ASSERT_TRUE(ZvRunPointTable::insertZvRunPoint(*p, db));
        auto back = ZvRunPointTable::selectZvRunPointByRecordId(-3, db);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->size(), 1u);
        EXPECT_EQ(back->at(0)->locationId, 57.0);
        Json form = back->at(0)->jsonDic();
        // Comparing dumped text catches a number sent as 57.0. The time is cut to whole seconds,
        // 1450000000.789 to 1450000000, and the coordinates go out as millionths.
        EXPECT_EQ(form["pointId"].dump(), "57");
        EXPECT_EQ(form["runId"].dump(), "-3");
        EXPECT_EQ(form["time"].dump(), "1450000000");
        EXPECT_EQ(form["a"].dump(), "22543100");
        EXPECT_EQ(form["b"].dump(), "-113941200");
        EXPECT_EQ(form["g"].dump(), "10");
        // This value is a string that itself contains JSON, so it is compared directly; its dump
        // would carry escaped quotes.
        EXPECT_EQ(form["intro"], "{\"altitude\":12.5}");
    });
}

TEST_F(DbTest, OtherPointOperations) {
    sync([&](MSDatabase* db) {
        for (int i = 0; i < 5; ++i) {
            auto p = fix(-2, 1450000000 + i);
            ASSERT_TRUE(ZvRunPointTable::insertZvRunPoint(*p, db));
        }
        EXPECT_EQ(ZvRunPointTable::countZvRunPointFromDb(db), 5);
        ZvRunPoint newest;
        ASSERT_TRUE(ZvRunPointTable::selectNewZvRunPoint(newest, db));
        EXPECT_EQ(newest.time, 1450000004);

        newest.altitude = 99.0;
        ASSERT_TRUE(ZvRunPointTable::updateZvRunPointByPk(newest, db));
        ZvRunPoint byPk;
        // The key alone is enough for the lookup, which fills the other fields of the same object.
        byPk.locationId = newest.locationId;
        ASSERT_TRUE(ZvRunPointTable::selectZvRunPointByPk(byPk, db));
        EXPECT_EQ(byPk.altitude, 99.0);

        // Pages count from 1. With two rows each, page 2 skips times 0 and 1 and starts at 2, and
        // page 3 holds only the fifth row.
        auto page = ZvRunPointTable::selectZvRunPointPageNo(2, 2, db);
        ASSERT_TRUE(page);
        ASSERT_EQ(page->size(), 2u);
        EXPECT_EQ(page->at(0)->time, 1450000002);
        EXPECT_EQ(ZvRunPointTable::selectZvRunPointPageNo(3, 2, db)->size(), 1u);

        ASSERT_TRUE(ZvRunPointTable::deleteZvRunPointByPk(byPk, db));
        EXPECT_FALSE(ZvRunPointTable::selectZvRunPointByPk(byPk, db));
        EXPECT_EQ(ZvRunPointTable::selectAllZvRunPointFromDb(db)->size(), 4u);
    });
    EXPECT_EQ(ZvRunPointTable::countZvRunPointFromDb(nullptr), 0);
}
