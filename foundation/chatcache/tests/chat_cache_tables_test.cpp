/*
 * Checks cached user and group rows by writing them through the table classes and reading them
 * back two ways: through the same classes, and as raw text over a separate read-only SQLite
 * connection. Writes and class reads run inside synchronous jobs on the shared app database, while
 * rows waits for that database to go idle before it opens the file. The cases cover table
 * creation, overwriting, absent values, wide ids, refused ids and exact matching.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "foundation/chatcache/zv_chat_group_table.h"
#include "foundation/chatcache/zv_user_info_table.h"
#include "foundation/db/ms_database.h"
#include "foundation/db/zv_db.h"
#include "foundation/log/ms_log.h"
#include "foundation/models/zv_chat_group.h"
#include "foundation/user/user_model.h"
#include "platform/testing/device_test.h"

namespace {

// The app database of a fresh device; the rows are looked at through a
// connection of its own.
class ChatCacheTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The base fixture is set up first and the shared database reset after it, so no test
        // starts on one left by the test before; TearDown goes in reverse.
        ZVDB::resetShared();
    }
    void TearDown() override {
        ZVDB::resetShared();
        MSLog::flush();
        DeviceTest::TearDown();
    }

    // ASSERT_TRUE returns from the enclosing function, so it needs a void one and ends this
    // helper, not the test. Readers therefore hand their result out through a captured reference.
    template <class F>
    void job(F&& f) {
        ASSERT_TRUE(ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) { f(db); }));
    }
    void saveUser(const std::shared_ptr<UserModel>& m) {
        job([&](MSDatabase* db) { ZVUserInfoTable::updateUserInfo(db, m.get()); });
    }
    std::shared_ptr<UserModel> readUser(std::int64_t id) {
        std::shared_ptr<UserModel> out;
        job([&](MSDatabase* db) { out = ZVUserInfoTable::queryUserInfo(db, id); });
        return out;
    }
    void saveGroup(const ZVChatGroup& g) {
        job([&](MSDatabase* db) { ZVChatGroupTable::updateChatGroupInfo(db, &g); });
    }
    std::shared_ptr<ZVChatGroup> readGroup(const std::string& id) {
        std::shared_ptr<ZVChatGroup> out;
        job([&](MSDatabase* db) { out = ZVChatGroupTable::queryChatGroupInfo(db, id); });
        return out;
    }

    // Every row of a query on the database file, columns as text ("NULL").
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        // The second connection sees only committed data, so pending jobs must finish before the
        // file is opened.
        ZVDB::sharedDb()->waitIdle();
        std::vector<std::vector<std::string>> out;
        sqlite3* raw = nullptr;
        sqlite3_open_v2(ZVDB::databasePath().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        // A statement that does not prepare leaves the result empty, so a caller that indexes
        // [0][0] needs SQL that yields a row; count(*) yields one even on an empty table.
        if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                std::vector<std::string> row;
                for (int i = 0; i < sqlite3_column_count(st); ++i) {
                    // sqlite3_column_text gives a null pointer for SQL NULL, which is how an
                    // absent value is told from an empty text.
                    auto t = sqlite3_column_text(st, i);
                    row.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
                }
                out.push_back(std::move(row));
            }
        }
        sqlite3_finalize(st);
        sqlite3_close(raw);
        return out;
    }
};

std::shared_ptr<UserModel> profile(Json dic) { return UserModel::initWithDic(dic); }

// The app database has made both tables before the job runs, so creating them again must succeed,
// which "if not exists" allows. A null connection gives false or null.
TEST_F(ChatCacheTest, TablesExistWithTheAppDatabaseAndCreationIsRepeatable) {
    job([](MSDatabase* db) {
        EXPECT_TRUE(db->tableExists("user_info"));
        EXPECT_TRUE(db->tableExists("chat_group"));
        EXPECT_TRUE(ZVUserInfoTable::createTable(db));
        EXPECT_TRUE(ZVChatGroupTable::createTable(db));
    });
    EXPECT_FALSE(ZVUserInfoTable::createTable(nullptr));
    EXPECT_EQ(ZVUserInfoTable::queryUserInfo(nullptr, 1), nullptr);
    EXPECT_EQ(ZVChatGroupTable::queryChatGroupInfo(nullptr, "g"), nullptr);
}

// One definition: the app database's creation sequence makes the tables by
// their own creation, so the stored schema is exactly theirs.
TEST_F(ChatCacheTest, TheAppDatabaseMakesTheTablesByTheirOwnDefinition) {
    const std::string scratchPath = (deviceRoot_ / "scratch.db").string();
    {
        auto scratch = MSDatabase::openWithPath(scratchPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        ASSERT_TRUE(scratch);
        ASSERT_TRUE(ZVChatGroupTable::createTable(scratch.get()));
        ASSERT_TRUE(ZVUserInfoTable::createTable(scratch.get()));
    }
    // sqlite_master keeps the text of the CREATE statement, so a difference in column order, type
    // or even spacing makes the comparison fail. An unknown table gives an empty string.
    auto schemaOf = [](const std::string& path, const char* table) {
        sqlite3* raw = nullptr;
        std::string sql;
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(raw, "SELECT sql FROM sqlite_master WHERE name=?", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
            if (sqlite3_step(st) == SQLITE_ROW) sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
        sqlite3_close(raw);
        return sql;
    };
    // This is the test's first use of the shared database, and waiting lets its creation sequence
    // finish before the file is read.
    ZVDB::sharedDb()->waitIdle();
    for (const char* table : {"chat_group", "user_info"}) {
        const std::string own = schemaOf(scratchPath, table);
        // Without this check two missing tables would compare equal as empty strings.
        ASSERT_FALSE(own.empty()) << table;
        EXPECT_EQ(schemaOf(ZVDB::databasePath(), table), own) << table;
    }
}

TEST_F(ChatCacheTest, SavingAProfileOverwritesItsOneRow) {
    saveUser(profile({{"user_id", 101},
                      {"nick", "Ann"},
                      {"rank", 3},
                      {"sex", 1},
                      {"signature", "run daily"},
                      {"province", "Zhejiang"},
                      {"city", "Hangzhou"},
                      {"hx_flag", 1},
                      {"sum_distance", 42195},
                      {"total_reward_num", 7},
                      {"phone", "13800000000"}}));
    // This save leaves out signature, province, hx_flag, sum_distance and total_reward_num, so
    // values such as 42195 and 7 from the first save must turn to NULL, not linger.
    saveUser(profile({{"user_id", 101}, {"nick", "Ann L"}, {"rank", 4}, {"sex", 1}, {"city", "Ningbo"}}));
    EXPECT_EQ(rows("SELECT * FROM user_info"),
              (std::vector<std::vector<std::string>>{
                  {"101", "Ann L", "4", "1", "NULL", "NULL", "Ningbo", "NULL", "NULL", "NULL"}}))
        << "every column is overwritten, absent fields with NULL";

    auto read = readUser(101);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->userID, 101);
    EXPECT_EQ(read->nick, "Ann L");
    EXPECT_EQ(read->rank, 4);
    EXPECT_EQ(read->city, "Ningbo");
    EXPECT_TRUE(read->signature.is_null()) << "a cleared signature stays absent";
    EXPECT_EQ(read->hxFlag, 0) << "NULL numbers read 0";
    EXPECT_EQ(read->sumDistance, 0);
    // Fields the table does not carry stay empty.
    EXPECT_TRUE(read->phone.is_null());
    EXPECT_TRUE(read->headImageUrl.is_null());
    EXPECT_TRUE(read->friendNum.is_null());

    EXPECT_EQ(readUser(102), nullptr) << "never saved";
}

TEST_F(ChatCacheTest, UserIdsAreSixtyFourBit) {
    // The value is 2147483653, just past the signed 32-bit maximum of 2147483647; cut to a signed
    // 32-bit number it would become -2147483643.
    const std::int64_t big = (std::int64_t{1} << 31) + 5;  // the same low 32 bits as 5
    // The value is 1099511627776, whose low 32 bits are all zero, so a cut id would be 0. It is
    // saved as text below and must still be stored as the number.
    const std::int64_t huge = std::int64_t{1} << 40;
    saveUser(profile({{"user_id", 5}, {"nick", "five"}}));
    saveUser(profile({{"user_id", big}, {"nick", "big"}}));
    saveUser(profile({{"user_id", std::to_string(huge)}, {"nick", "huge"}}));
    EXPECT_EQ(readUser(5)->nick, "five");
    EXPECT_EQ(readUser(big)->nick, "big");
    EXPECT_EQ(readUser(big)->userID, big);
    EXPECT_EQ(readUser(huge)->nick, "huge");
    EXPECT_EQ(rows("SELECT count(*) FROM user_info")[0][0], "3");
}

TEST_F(ChatCacheTest, AProfileWithoutAUserIdIsNotCached) {
    // None of these is a whole number. "12 34" shows that leading digits are not enough, and 2.5
    // must not be cut to 2.
    for (Json id : {Json(), Json("abc"), Json("12 34"), Json(2.5)}) {
        auto m = profile({{"nick", "nobody"}});
        m->userID = id;
        // saveUser ignores the result of the update, so the count at the end is what proves that
        // it wrote nothing.
        saveUser(m);
        job([&](MSDatabase* db) { EXPECT_FALSE(ZVUserInfoTable::insertUserInfo(db, m.get())) << id.dump(); });
    }
    job([](MSDatabase* db) { EXPECT_FALSE(ZVUserInfoTable::updateUserInfo(db, nullptr)); });
    EXPECT_EQ(rows("SELECT count(*) FROM user_info")[0][0], "0");
}

TEST_F(ChatCacheTest, GroupMembersRoundTripThroughTheirText) {
    using Members = std::optional<std::vector<std::string>>;
    // Absent members and an empty list are different values: the first is stored as NULL, the
    // second as empty text, and each must come back as it went in.
    struct Case {
        const char* id;
        Members members;
        const char* column;
    };
    const Case cases[] = {
        {"g-three", std::vector<std::string>{"101", "102", "103"}, "101,102,103"},
        {"g-one", std::vector<std::string>{"7"}, "7"},
        {"g-empty", std::vector<std::string>{}, ""},  // no members, not one empty member
        {"g-none", std::nullopt, "NULL"},
    };
    for (const Case& c : cases) {
        ZVChatGroup g;
        g.groupId = c.id;
        g.groupSubject = std::string("subject of ") + c.id;
        g.members = c.members;
        saveGroup(g);
        EXPECT_EQ(rows(std::string("SELECT group_member FROM chat_group WHERE group_id='") + c.id + "'")[0][0],
                  c.column)
            << c.id;
        auto read = readGroup(c.id);
        ASSERT_NE(read, nullptr) << c.id;
        EXPECT_EQ(read->groupId, c.id);
        EXPECT_EQ(read->groupSubject, g.groupSubject);
        EXPECT_EQ(read->groupDescription, std::nullopt);
        EXPECT_EQ(read->members, c.members) << c.id;
    }
}

TEST_F(ChatCacheTest, SavingAGroupAgainChangesAllThreeColumns) {
    ZVChatGroup g;
    g.groupId = "1234567890";
    g.groupSubject = "Morning runners";
    g.groupDescription = "West lake, 6am";
    g.members = std::vector<std::string>{"101", "102"};
    saveGroup(g);
    // The id is unchanged, so the second save must take the update path; the single row in SELECT
    // * shows that nothing was added.
    g.groupSubject = "Dawn runners";
    g.groupDescription = "West lake, 5:30am";
    g.members->push_back("103");
    saveGroup(g);
    EXPECT_EQ(
        rows("SELECT * FROM chat_group"),
        (std::vector<std::vector<std::string>>{{"1234567890", "Dawn runners", "West lake, 5:30am", "101,102,103"}}));
    // A group without an id is not stored.
    ZVChatGroup anonymous;
    anonymous.groupSubject = "x";
    saveGroup(anonymous);
    EXPECT_EQ(rows("SELECT count(*) FROM chat_group")[0][0], "1");
}

TEST_F(ChatCacheTest, GroupIdsAreMatchedExactly) {
    // The first id would end a quoted SQL string if it were joined into the statement; as a bound
    // value it is only text. The last two would act as wildcards under LIKE.
    const std::string ids[] = {"abc'; DROP TABLE chat_group; --", "Quote\"d", "x%", "x_"};
    for (const auto& id : ids) {
        ZVChatGroup g;
        g.groupId = id;
        g.groupDescription = "desc " + id;
        saveGroup(g);
    }
    for (const auto& id : ids) {
        auto read = readGroup(id);
        ASSERT_NE(read, nullptr) << id;
        EXPECT_EQ(read->groupDescription, "desc " + id);
    }
    // "xy" would fit both "x%" and "x_" if the stored ids were taken as patterns.
    EXPECT_EQ(readGroup("xy"), nullptr) << "no pattern matching";
    EXPECT_EQ(readGroup("ABC'; DROP TABLE chat_group; --"), nullptr) << "case counts";
    EXPECT_EQ(rows("SELECT count(*) FROM chat_group")[0][0], "4");
}

}  // namespace
