/*
 * Checks the older chat and record classes against the database file the app uses. The first cases
 * show that the older and newer table classes read each other's profile rows and that an album
 * database has the profile table without the group or record table. The later ones take the shared
 * older object through records, points, profiles and groups, hand its file to the app database,
 * and make opening fail. The fixture collects log lines so that a test can look for a text in
 * them.
 */
#include <gtest/gtest.h>

#include "foundation/chatcache/zv_database.h"
#include "foundation/chatcache/zv_older_tables.h"
#include "foundation/chatcache/zv_user_info_table.h"
#include "foundation/db/ms_database.h"
#include "foundation/db/zv_db.h"
#include "foundation/kit/ms_file_kit.h"
#include "foundation/log/ms_log.h"
#include "foundation/models/zv_chat_group.h"
#include "foundation/sport/zv_path_point_model.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/files.h"
#include "platform/testing/device_test.h"

namespace {

class OlderChatDbTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ZVDB::resetShared();
        // The observer and logged both touch lines_, so each holds mutex_ while it does.
        MSLog::setLineObserver([this](int, const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        });
    }
    void TearDown() override {
        ZVDB::resetShared();
        MSLog::flush();
        // The observer captures this, so it must be removed before the fixture is destroyed; the
        // flush ahead of it lets pending lines through first.
        MSLog::setLineObserver(nullptr);
        DeviceTest::TearDown();
    }
    bool logged(const std::string& text) {
        // The flush comes before the lock because a line delivered during it needs the same mutex,
        // which is not recursive.
        MSLog::flush();
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& l : lines_)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

TEST_F(OlderChatDbTest, TwinsReadWhatTheAppTablesWrite) {
    auto app = ZVDB::sharedDb();
    auto user = std::make_shared<UserModel>();
    user->userID = 42;
    user->nick = "Li";
    ZVChatGroup group;
    group.groupId = "g1";
    group.groupSubject = "Run club";
    group.members = std::vector<std::string>{"1", "2"};
    std::shared_ptr<UserModel> read;
    std::shared_ptr<ZVChatGroup> readGroup;
    // Both directions run on one connection in one job: profile 42 goes from the app's class to
    // the older one, and 43 goes the other way.
    ASSERT_TRUE(app->inSyncMainDatabase([&](MSDatabase* db) {
        EXPECT_TRUE(ZVUserInfoTable::updateUserInfo(db, user.get()));
        read = ZVTableUserInfo::queryUserInfo(db, 42);
        EXPECT_TRUE(ZVTableChatGroup::updateChatGroupInfo(db, &group));
        readGroup = ZVTableChatGroup::queryChatGroupInfo(db, "g1");
        auto other = std::make_shared<UserModel>();
        other->userID = 43;
        other->nick = "Zhao";
        EXPECT_TRUE(ZVTableUserInfo::insertUserInfo(db, other.get()));
        auto back = ZVUserInfoTable::queryUserInfo(db, 43);
        EXPECT_TRUE(back && back->nick == "Zhao");
    }));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->nick, "Li");
    ASSERT_NE(readGroup, nullptr);
    EXPECT_EQ(readGroup->members, (std::vector<std::string>{"1", "2"}));
}

TEST_F(OlderChatDbTest, AlbumDatabaseHoldsOnlyTheProfileTable) {
    NEAlbumDB album(MSFileKit::documentDirPath() + "album.db", "album_version");
    ASSERT_TRUE(album.open());
    EXPECT_TRUE(album.db()->tableExists("user_info"));
    EXPECT_FALSE(album.db()->tableExists("chat_group"));
    EXPECT_FALSE(album.db()->tableExists("RunnerTable"));
}

TEST_F(OlderChatDbTest, OlderDatabaseObjectOnANewFileHasTheOlderRecordTable) {
    // The app database has not been opened in this test, so this call creates the file, with a
    // RunnerTable that has no local_status.
    auto db = ZVDatabase::sharedDataBase();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db, ZVDatabase::sharedDataBase());
    EXPECT_TRUE(logged("path is " + ZVDB::databasePath()));
    // Each call goes one further down even though no record is stored in between; the two records
    // below take these ids.
    EXPECT_EQ(db->localSportIDForNewSport(), -2);
    EXPECT_EQ(db->localSportIDForNewSport(), -3);

    ZVRunModel m;
    m.localRunnerID = -2;
    m.runnerID = -2;
    m.userID = 731;
    m.kindID = 3;
    m.distance = 812.6;
    m.time = 1450000000;
    m.avgSpeed = 3.7;
    m.isUp = false;
    m.runSource = "normal";
    ASSERT_TRUE(db->insertDistanceRecordToDataBase(m));
    // The model is reused, so the second record keeps the user and the unset upload flag, but its
    // kind of 0 takes it out of the cycle queries.
    m.localRunnerID = -3;
    m.runnerID = -3;
    m.kindID = 0;
    m.time = 1440000000;
    ASSERT_TRUE(db->insertDistanceRecordToDataBase(m));

    auto ride = db->selectCycleFromDataBaseForLocalRunnerID(-2);
    ASSERT_NE(ride, nullptr);
    EXPECT_EQ(ride->distance, 812);  // whole numbers
    EXPECT_EQ(ride->avgSpeed, 3);
    EXPECT_EQ(ride->runSource, "normal");
    EXPECT_EQ(ride->weather, std::nullopt);
    EXPECT_EQ(db->selectCycleFromDataBaseForLocalRunnerID(-3), nullptr);
    EXPECT_EQ(db->selectAllRunnerFromAccountForUserID(731).size(), 1u);
    EXPECT_EQ(db->selectAllCycleFromAccountSortByTimeDescForUserID(731).size(), 1u);
    EXPECT_EQ(db->selectAllDistanceRecordNoUploadFromAccountForUserID(731).size(), 2u);
    EXPECT_EQ(db->selectMinTimeFromRunnerTableWithUserID(731), 1440000000);
    EXPECT_EQ(db->selectMinTimeOfCycleFromRunnerTableWithUserID(731), 1450000000);
    // User 9 has no rows: MIN then gives one row holding NULL, which reads as 0 and not as an
    // absent value.
    EXPECT_EQ(db->selectMinTimeOfCycleFromRunnerTableWithUserID(9), 0);

    // The row with local id -3 gets the runner id 9001 and is found by that id from then on.
    m.isUp = true;
    m.runnerID = 9001;
    ASSERT_TRUE(db->updateRunnerFromDataBaseAndLocalRunnerID(m, -3));
    EXPECT_EQ(db->selectRunnerFromDataBaseForRunnerID(9001)->localRunnerID, -3);
    m.feeling = "good";
    ASSERT_TRUE(db->updateRunnerFromDataBaseAndRunnerID(m, 9001));
    EXPECT_EQ(db->selectRunnerFromDataBaseForLocalRunnerID(-3)->feeling, "good");
    ASSERT_TRUE(db->deleteRunnerFromDataBaseForRunnerID(9001));
    EXPECT_EQ(db->selectRunnerFromDataBaseForLocalRunnerID(-3), nullptr);

    ZVPathPointModel p;
    p.pointId = 1;
    p.localRunnerID = -2;
    p.runId = -2;
    ASSERT_TRUE(db->insertPathPointToDataBase(p));
    EXPECT_EQ(db->selectAllPathPointFromAccountForLocalRunnerID(-2).size(), 1u);
    EXPECT_NE(db->selectPathPointFromDataBaseForPathPointID(1), nullptr);
    EXPECT_EQ(db->selectMinTimeFromBraceletDayTableWithDeviceSeq(std::string("S")), 0);

    UserModel u;
    u.userID = 5;
    u.nick = "Wang";
    ASSERT_TRUE(db->updateUserInfo(u));
    EXPECT_EQ(db->queryUserInfo(5)->nick, "Wang");
    ZVChatGroup g;
    g.groupId = "g";
    g.groupSubject = "s";
    ASSERT_TRUE(db->updateChatGroupInfo(g));
    EXPECT_EQ(db->queryChatGroupInfo("g")->groupSubject, "s");

    // The file is the app's: the app database opens it, and its own upgrade
    // adds the column the older table lacks.
    bool hasStatus = false;
    // The older object still holds its connection, so both have the file open at this point.
    ASSERT_TRUE(ZVDB::sharedDb()->inSyncMainDatabase(
        [&](MSDatabase* c) { hasStatus = c->columnExists("local_status", "RunnerTable"); }));
    EXPECT_TRUE(hasStatus);
}

TEST_F(OlderChatDbTest, AFileThatCannotBeOpenedGivesNoObject) {
    // A directory at the database's path makes opening it as a file fail.
    ASSERT_TRUE(platform::files::makeDirectories(ZVDB::databasePath()));
    EXPECT_EQ(ZVDatabase::sharedDataBase(), nullptr);
    EXPECT_TRUE(logged("can not open dataBase!"));
}

}  // namespace
