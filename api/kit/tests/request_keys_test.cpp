// Requests that pay or post once go with a request key: the same request
// retried after a lost answer carries its first key, an answered one is done
// and the next such request gets a new key; other requests carry none.
#include <gtest/gtest.h>

#include "api/kit/zv_api_request.h"
#include "api/kit/zv_request_keys.h"
#include "api/url/zv_url.h"
#include "kit_test_support.h"
#include "platform/runtime/notification_center.h"

namespace {

using platform::testing::Answer;

const ZVEndpoint kDrawNewReward{
    .operation = "drawNewRewardOfMid", .url = &ZVURL::DRAW_NEW_REWARD, .notification = "NTF_HTTP_DRAW_NEW_REWARD"};
const ZVEndpoint kDrawShareReward{.operation = "drawShareRewardOfMid",
                                  .url = &ZVURL::DRAW_SHARE_REWARD,
                                  .notification = "NTF_HTTP_DRAW_SHARE_REWARD"};

class RequestKeys : public kittest::KitServerTest {
protected:
    void SetUp() override {
        KitServerTest::SetUp();
        ZVRequestKeys::reset();
    }
    // Sends and waits for the outcome; the key the server saw ("" for none).
    std::string sendAndKey(const ZVEndpoint& row, const Json& params, const std::string& path) {
        platform::NotificationRecorder rec({row.notification});
        ZVApiRequest::send(row, params, ZVCaller::ofMid(3));
        EXPECT_TRUE(runUntilTrue([&] { return rec.count(row.notification) == 1; }));
        auto last = server().lastRequestTo(path);
        return last ? last->field("request_key").value_or("") : std::string();
    }
};

TEST_F(RequestKeys, ARetryAfterALostAnswerGoesWithItsFirstKey) {
    const Json draw = {{"user_id", "9001"}, {"re_type", "11"}};
    server().answerOnce("/sport/draw_new_reward", Answer::drop());
    const std::string first = sendAndKey(kDrawNewReward, draw, "/sport/draw_new_reward");
    EXPECT_EQ(first.size(), 36u);
    // The same request again: the lost answer's key; now it is answered.
    server().answerOnce("/sport/draw_new_reward", Answer::json({{"code", 0}, {"reward", 30}}));
    EXPECT_EQ(sendAndKey(kDrawNewReward, draw, "/sport/draw_new_reward"), first);
    // Answered: the next draw is a new one, as is another request meanwhile.
    const std::string next = sendAndKey(kDrawNewReward, draw, "/sport/draw_new_reward");
    EXPECT_NE(next, first);
    EXPECT_EQ(next.size(), 36u);
    // A refusal is an answer too.
    server().answerOnce("/sport/draw_new_reward", Answer::json({{"code", 1}, {"msg", "drawn"}}));
    const std::string refused =
        sendAndKey(kDrawNewReward, {{"user_id", "9001"}, {"re_type", "3"}}, "/sport/draw_new_reward");
    EXPECT_NE(sendAndKey(kDrawNewReward, {{"user_id", "9001"}, {"re_type", "3"}}, "/sport/draw_new_reward"), refused);
}

TEST_F(RequestKeys, TheCallersOwnKeyStandsAndChecksGoWithout) {
    EXPECT_EQ(sendAndKey(kDrawNewReward, {{"user_id", "9001"}, {"request_key", "mine-0001"}}, "/sport/draw_new_reward"),
              "mine-0001");
    // The share red packet: its draw (operation 2) goes with a key, its check not.
    EXPECT_EQ(sendAndKey(kDrawShareReward, {{"user_id", "9001"}, {"operation", 1}}, "/sport/draw_share_reward"), "");
    EXPECT_EQ(sendAndKey(kDrawShareReward, {{"user_id", "9001"}, {"operation", 2}}, "/sport/draw_share_reward").size(),
              36u);
    for (const char* url : {"http://h/sport/apply_draw_reward", "http://h:1/circle/add_dynamic_topic?x=1",
                            "http://h/invite/invite_friend_to_circle", "http://h/shuiyin/add_dynamic_shuiyin",
                            "http://h/sport/draw_group_run_reward"})
        EXPECT_TRUE(ZVRequestKeys::isKeyed(url, Json::object())) << url;
    for (const char* url : {"http://h/sport/get_user_reward", "http://h/sport/apply_draw_reward_list", "http://h/"})
        EXPECT_FALSE(ZVRequestKeys::isKeyed(url, Json::object())) << url;
}

}  // namespace
