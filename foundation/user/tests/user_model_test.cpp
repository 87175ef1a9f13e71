/*
 * Checks how a user profile is filled from server, QQ and WeChat dictionaries, and when its user
 * id reaches the application group's defaults. Most cases build a profile, feed it a dictionary
 * and read the fields back. The cases about the shared profile also read the group's defaults,
 * where the id must follow the signed-in user and no one else. Because that profile is one object
 * per process, the fixture empties it before each case.
 */
#include "foundation/user/user_model.h"

#include <gtest/gtest.h>

#include "platform/runtime/user_defaults.h"
#include "platform/testing/device_test.h"

namespace {

class UserModelTest : public platform::testing::DeviceTest {
protected:
    // The base class prepares the test device first, because fetching the shared profile already
    // reads and may change the group's defaults.
    void SetUp() override {
        DeviceTest::SetUp();
        // The shared profile lives as long as the process: start each case empty.
        UserModel::shareUserModel()->clear();
    }
    // Reads the stored entry directly. Going through shareUserModel() would mirror the id first
    // and hide the state a case wants to see.
    std::optional<Json> groupUserId() { return platform::UserDefaults::appGroup().jsonForKey("user_id"); }
};

TEST_F(UserModelTest, FillsEveryServerFieldAndKeepsNumbersAsTheyCame) {
    const Json d = {
        {"province", "浙江"},
        {"city", "杭州"},
        {"user_id", 1234},
        {"friend_user_ids", {1, 2}},
        {"nick", "跑者"},
        {"time", 1450000000.5},
        {"launch_activity", {7}},
        {"love_sports", "跑步,骑行"},
        {"rank", 3},
        {"sex", 1},
        {"phone", "13800000000"},
        {"status", 0},
        {"signature", "go"},
        {"join_activity", {8, 9}},
        {"join_activity_num", 2},
        {"friend_num", "5"},
        {"launch_activity_num", 1},
        {"hx_flag", 1},
        {"zv_office_noresp", 0},
    };
    auto m = UserModel::initWithDic(d);
    EXPECT_EQ(m->province, "浙江");
    EXPECT_EQ(m->city, "杭州");
    EXPECT_EQ(m->userID, 1234);
    // The kind is checked as well as the amount, since the id must stay an integer and not turn
    // into a floating-point number or a text.
    EXPECT_TRUE(m->userID.is_number_integer());
    EXPECT_EQ(m->friendsArr, Json({1, 2}));
    EXPECT_EQ(m->nick, "跑者");
    EXPECT_TRUE(m->time.is_number_float());
    EXPECT_EQ(m->launchActivityArr, Json({7}));
    EXPECT_EQ(m->loveSports, "跑步,骑行");
    EXPECT_EQ(m->rank, 3);
    EXPECT_EQ(m->sex, 1);
    EXPECT_EQ(m->phone, "13800000000");
    EXPECT_EQ(m->status, 0);
    EXPECT_EQ(m->signature, "go");
    EXPECT_EQ(m->joinActivityArr, Json({8, 9}));
    EXPECT_EQ(m->joinActivityNum, 2);
    EXPECT_EQ(m->friendNum, "5");  // an unexpected type is kept as it came
    EXPECT_EQ(m->launchActivityNum, 1);
    EXPECT_EQ(m->hxFlag, 1);
    EXPECT_EQ(m->zvOfficeNoresp, 0);
    // Reachable by name, as screens and the JSON mapping set and read fields.
    EXPECT_EQ(m->value("userID"), Json(1234));
    // medalNum is not among the server keys, so it starts null here and gets its value only
    // through the by-name setter.
    EXPECT_TRUE(m->setValue("medalNum", 12));
    EXPECT_EQ(m->medalNum, 12);
}

// A usable nick wins over the id, and a number counts as one once turned into text: 77 gives "77",
// not "1234". With neither a nick nor an id the result is null, not an empty text.
TEST_F(UserModelTest, NickFallsBackToTheUserIdText) {
    struct Case {
        const char* name;
        Json dic;
        Json nick;
    };
    const Case cases[] = {
        {"empty nick", {{"nick", ""}, {"user_id", 1234}}, "1234"},
        {"no nick", {{"user_id", 1234}}, "1234"},
        {"numeric nick", {{"nick", 77}, {"user_id", 1234}}, "77"},
        {"text id", {{"user_id", "98"}}, "98"},
        {"neither", Json::object(), nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(UserModel::initWithDic(c.dic)->nick, c.nick) << c.name;
}

// The second dictionary carries only the id, so sex and rank go back to null although the first
// one set them. The picture, the QQ id and the medal count are not server keys, so a refresh must
// leave them alone.
TEST_F(UserModelTest, AbsentKeysEmptyTheirFieldsAndOtherFieldsAreKept) {
    auto m = UserModel::initWithDic({{"user_id", 5}, {"sex", 0}, {"rank", 2}});
    m->headImageUrl = "https://img.example/head.png";
    m->qqOpenID = "QQ-OPEN";
    m->medalNum = 4;
    m->customWithDic({{"user_id", 5}});
    // Zero means male, so an absent sex must be told apart from it.
    EXPECT_TRUE(m->sex.is_null());  // not 0
    EXPECT_TRUE(m->rank.is_null());
    EXPECT_EQ(m->headImageUrl, "https://img.example/head.png");
    EXPECT_EQ(m->qqOpenID, "QQ-OPEN");
    EXPECT_EQ(m->medalNum, 4);
}

// Covers the other word, an empty text, a number and an absent gender, which all give 0.
TEST_F(UserModelTest, QQProfileSexIsFemaleOnlyForTheFemaleWord) {
    struct Case {
        Json gender;
        int sex;
    };
    const Case cases[] = {{"女", 1}, {"男", 0}, {"", 0}, {1, 0}, {nullptr, 0}};
    for (const auto& c : cases) {
        UserModel m;
        Json q = {{"nickname", "QQ友"},
                  {"province", "广东"},
                  {"city", "深圳"},
                  {"figureurl_qq_2", "http://qzapp.example/100"}};
        // A null case stands for a missing key, so the key is left out instead of being stored as
        // null.
        if (!c.gender.is_null()) q["gender"] = c.gender;
        m.qqUserInfoWithDic(q);
        EXPECT_EQ(m.sex, c.sex) << c.gender.dump();
        EXPECT_EQ(m.nick, "QQ友");
        EXPECT_EQ(m.province, "广东");
        EXPECT_EQ(m.city, "深圳");
        EXPECT_EQ(m.headImageUrl, "http://qzapp.example/100");
    }
}

// WeChat may send the sex as a number or as text, so both 1 and "1" give 0. Unknown values are
// tried over an empty and over a filled field: 7 over 1 must leave 1.
TEST_F(UserModelTest, WeChatProfileMapsKnownSexesAndLeavesAnUnknownOneUnset) {
    struct Case {
        Json sex;     // WeChat's value (null: absent)
        Json before;  // the profile's sex before
        Json after;
    };
    const Case cases[] = {
        {1, nullptr, 0}, {"1", nullptr, 0}, {2, nullptr, 1}, {0, nullptr, nullptr}, {nullptr, nullptr, nullptr},
        {0, 0, 0},       {7, 1, 1},
    };
    for (const auto& c : cases) {
        UserModel m;
        // Seeded before the call so that the check can tell a kept value from a written one.
        m.sex = c.before;
        Json w = {
            {"openid", "wx-open"}, {"nickname", "微信友"}, {"country", "中国"}, {"headimgurl", "https://wx.example/h"}};
        if (!c.sex.is_null()) w["sex"] = c.sex;
        m.wxUserInfoWithDic(w);
        EXPECT_EQ(m.sex, c.after) << c.sex.dump() << " over " << c.before.dump();
        EXPECT_EQ(m.wxOpenID, "wx-open");
        EXPECT_EQ(m.country, "中国");
        EXPECT_EQ(m.headImageUrl, "https://wx.example/h");
    }
}

TEST_F(UserModelTest, SharedProfileStartsEmptyAndRemovesTheExtensionsUserId) {
    // SetUp has already made the shared profile, with a null id. The stale 42 is therefore removed
    // by the next shareUserModel() call, not by the creation of the object.
    platform::UserDefaults::appGroup().setInteger("user_id", 42);  // left from an earlier user
    auto shared = UserModel::shareUserModel();
    EXPECT_TRUE(shared->userID.is_null());
    EXPECT_TRUE(shared->nick.is_null());
    EXPECT_EQ(groupUserId(), std::nullopt);
    // Compares pointers: a repeated call must hand out the same object, not an equal copy.
    EXPECT_EQ(UserModel::shareUserModel(), shared);
}

TEST_F(UserModelTest, OnlyTheSignedInProfileReachesTheExtensions) {
    UserModel::shareUserModel()->customWithDic({{"user_id", 1001}, {"nick", "me"}});
    EXPECT_EQ(groupUserId(), Json(1001));

    // Friends, search results and merge candidates are parsed as well.
    auto friendProfile = UserModel::initWithDic({{"user_id", 2002}});
    // The refill runs on an object that is not the shared one, so 3003 stays in that object and
    // the stored id remains 1001.
    friendProfile->customWithDic({{"user_id", 3003}});
    EXPECT_EQ(friendProfile->userID, 3003);
    EXPECT_EQ(groupUserId(), Json(1001));

    // A change made on the shared profile field by field shows at its next use.
    UserModel::shareUserModel()->userID = 1002;
    // Assigning a field is a plain write with no hook, so the old id is still stored at this
    // point.
    EXPECT_EQ(groupUserId(), Json(1001));
    UserModel::shareUserModel();
    EXPECT_EQ(groupUserId(), Json(1002));

    // A null id takes the same delayed route, and the next call removes the entry instead of
    // storing a null.
    UserModel::shareUserModel()->userID = nullptr;
    UserModel::shareUserModel();
    EXPECT_EQ(groupUserId(), std::nullopt);
}

TEST_F(UserModelTest, TheMirroredUserIdReachesTheSharedFileAsANumber) {
    auto& group = platform::UserDefaults::appGroup();
    UserModel::shareUserModel()->customWithDic({{"user_id", 1001}});
    ASSERT_TRUE(group.synchronize());
    // The values are synchronized before the reset, and a new reference is taken after it, so the
    // checks below do not use the earlier one.
    platform::UserDefaults::resetShared();
    auto& reread = platform::UserDefaults::appGroup();
    // The stored type is checked apart from the value, because the id must be kept as an integer
    // and not as text.
    EXPECT_EQ(reread.typeOf("user_id"), platform::DefaultsType::Integer);
    EXPECT_EQ(reread.integerForKey("user_id"), 1001);
}

}  // namespace
