// The chat display cache over the app database, and the group record's archive.
#include <gtest/gtest.h>

#include "chat/im/zv_cache_manager.h"
#include "foundation/db/zv_db.h"
#include "foundation/models/zv_chat_group.h"
#include "foundation/user/user_model.h"
#include "platform/im/im_group.h"
#include "platform/runtime/json.h"
#include "platform/testing/device_test.h"

namespace {

// Checks that the display cache replaces whole profile rows, accepts profiles in two forms and
// keeps only part of a group, then that a group record's archive drops some fields. The cache
// tests run on a device fixture that resets the shared database around each test, so no rows carry
// over between them. The archive test needs no database and uses a plain TEST.
class CacheManagerTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ZVDB::resetShared();
    }
    void TearDown() override {
        // Reverse of SetUp: the database is reset while the base fixture's device is still in
        // place.
        ZVDB::resetShared();
        DeviceTest::TearDown();
    }
    std::shared_ptr<ZVCacheManager> cache = ZVCacheManager::shareCacheManager();
};

TEST_F(CacheManagerTest, ProfilesAreReplacedOrAddedAndABatchTakesBothKinds) {
    cache->saveUserInfoBatch(Json::array({{{"user_id", 7}, {"nick", "Ann"}, {"city", "杭州"}, {"rank", 3}}}));
    auto lin = UserModel::initWithDic({{"user_id", 8}, {"nick", "Lin"}});
    // One batch mixes a raw JSON profile with a ready UserModel, so both entry kinds go through
    // the same save.
    cache->saveUserInfoBatch(std::vector<ZVCacheManager::UserEntry>{Json{{"user_id", 9}, {"nick", "Mo"}}, lin});
    EXPECT_EQ(platform::stringValue(cache->getUserInfo(Json(7))->nick), "Ann") << "reads wait for queued writes";
    EXPECT_EQ(platform::stringValue(cache->getUserInfo("8")->nick), "Lin");
    EXPECT_EQ(platform::stringValue(cache->getUserInfo(Json(9))->nick), "Mo");

    // This second save for user 7 carries no city, so the 杭州 saved above must disappear; a merge
    // of old and new columns would keep it.
    cache->saveUserInfo(UserModel::initWithDic({{"user_id", 7}, {"nick", "Ann R"}}));
    auto ann = cache->getUserInfo(Json(7));
    EXPECT_EQ(platform::stringValue(ann->nick), "Ann R");
    EXPECT_TRUE(platform::stringValue(ann->city).empty()) << "every column replaced";
    EXPECT_FALSE(cache->getUserInfo(Json(70)));
    EXPECT_FALSE(cache->getUserInfo("nobody")) << "user 0";
}

TEST_F(CacheManagerTest, GroupsKeepFourFieldsAndTheGenericCacheKeepsNothing) {
    platform::im::ImGroup g;
    g.groupId = "gabc";
    g.groupSubject = "晨跑";
    g.groupDescription = "六点";
    g.owner = "7";
    g.members = {"8", "9"};
    g.groupOccupantsCount = 3;
    g.isPublic = true;
    cache->saveChatGroupInfo(g);
    auto back = cache->getEMGroupInfo("gabc");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->groupSubject, "晨跑");
    EXPECT_EQ(back->groupDescription, "六点");
    EXPECT_EQ(back->members, (std::vector<std::string>{"8", "9"}));
    EXPECT_EQ(back->groupOccupantsCount, 0);
    EXPECT_FALSE(back->isPublic);
    EXPECT_FALSE(back->owner);
    EXPECT_FALSE(cache->getEMGroupInfo("gnone"));

    // Saving under a key and then finding nothing there is the expected result, so callers can't
    // rely on this pair to hold objects.
    cache->saveCacheObject(std::make_shared<int>(1), "k");
    EXPECT_FALSE(cache->getCacheObject("k"));
    ZVCacheManager::saveToDisk();
}

TEST(ChatGroupArchiveTest, TheArchiveKeepsWhatItNamesOnly) {
    platform::im::ImGroup g;
    g.groupId = "gx";
    g.groupSubject = "s";
    g.groupDescription = "d";
    // 2^32 + 5 is 4294967301; its low 32 bits are 5, which is the count expected after the round
    // trip.
    g.groupOccupantsCount = (1ll << 32) + 5;
    g.groupOnlineOccupantsCount = 2;
    g.password = "secret";
    g.admins = {"1"};
    g.isBlocked = true;
    g.owner = "1";
    g.occupants = {"1", "2"};
    g.bans = {"3"};
    auto record = ZVChatGroup::customWithEMGroup(g);
    EXPECT_EQ(record->password, "secret");
    EXPECT_EQ(record->admins, std::vector<std::string>{"1"});
    Json coder;
    record->encodeWithCoder(coder);
    auto back = ZVChatGroup::initWithCoder(coder);
    EXPECT_EQ(back->groupId, "gx");
    EXPECT_EQ(back->groupOccupantsCount, 5) << "read back as 32 bits";
    EXPECT_EQ(back->groupOnlineOccupantsCount, 2);
    EXPECT_TRUE(back->isBlocked);
    EXPECT_EQ(back->owner, "1");
    EXPECT_EQ(back->bans, std::vector<std::string>{"3"});
    // The password and admins were present on the record before encoding, as checked above, so
    // their absence here comes from the archive.
    EXPECT_FALSE(back->password);
    EXPECT_FALSE(back->groupSetting);
    EXPECT_FALSE(back->admins);
    // An archive that is not an object still yields a record, just one with no group id.
    EXPECT_FALSE(ZVChatGroup::initWithCoder(Json("junk"))->groupId);
}

}  // namespace
