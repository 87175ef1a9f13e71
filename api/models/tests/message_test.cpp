/*
 * Checks how the dictionary of a server message becomes the display values of ZVMessage. The
 * fixture sets a fixed host and signs in user 9001, because setDict reads both: the host goes into
 * the head picture URL, and the id separates own messages from the partner's. The shared user is
 * cleared before and after a test so that no profile carries over.
 */
#include "api/models/zv_message.h"

#include <gtest/gtest.h>

#include "foundation/user/user_model.h"
#include "platform/net/url.h"
#include "platform/runtime/settings.h"
#include "platform/testing/device_test.h"

namespace {

class Message : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        platform::Settings::shared().set("api.host", "https://api.example.test");
        UserModel::shareUserModel()->clear();
        UserModel::shareUserModel()->userID = 9001;
    }
    void TearDown() override {
        UserModel::shareUserModel()->clear();
        DeviceTest::TearDown();
    }
};

TEST_F(Message, OwnAndPartnersMessages) {
    // The manual clock stands at 2026-01-01 08:00 in the +8 h zone.
    const double now = platform::now();
    ZVMessage own;
    // One hour before 08:00 is 07:00 on the same day, so the text has no date. The sender is text
    // and the stored user id a number, yet both count as the same user.
    own.setDict({{"from_user_id", "9001"}, {"time", now - 3600}, {"content", "出发"}});
    EXPECT_EQ(own.type, 0);
    EXPECT_EQ(own.icon, "https://api.example.test/sport/get_head?user_id=9001&size=80");
    EXPECT_EQ(own.time, "07:00");
    EXPECT_EQ(own.content, "出发");
    EXPECT_EQ(own.userModel, UserModel::shareUserModel());
    EXPECT_EQ(own.dict["content"], "出发");

    ZVMessage partner;
    // Two days before 2026-01-01 is 12-30, so the date appears. The time comes as decimal text
    // here.
    partner.setDict(
        {{"from_user_id", 42}, {"time", std::to_string(static_cast<long long>(now - 2 * 86400))}, {"content", "到了"}});
    EXPECT_EQ(partner.type, 1);
    EXPECT_EQ(partner.time, "12-30 08:00");
}

TEST_F(Message, BrokenDictionariesGiveEmptyTextsAndDataStaysInTheQuery) {
    ZVMessage m;
    m.setDict({{"from_user_id", "1&size=9999"}, {"time", {1}}, {"content", {{"x", 1}}}});
    EXPECT_EQ(m.time, "");
    EXPECT_EQ(m.content, "");
    // An unescaped "&" in the sender id would decode to a second size pair.
    auto query = m.icon.substr(m.icon.find('?') + 1);
    platform::net::FormPairs expected = {{"user_id", "1&size=9999"}, {"size", "80"}};
    EXPECT_EQ(platform::net::decodePairs(query), expected);

    ZVMessage none;
    none.setDict(Json());
    EXPECT_EQ(none.content, "");
    EXPECT_EQ(none.type, 1);  // no sender is not the signed-in user
}

}  // namespace
