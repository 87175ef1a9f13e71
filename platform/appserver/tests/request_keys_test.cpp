// Requests that pay or post once, sent again with their request key (a
// retry after a lost answer, or a captured signed request replayed by
// someone else): served once, the repeat answered with the first answer.
#include "platform/appserver/tests/server_support.h"

#include <functional>

namespace {

using appservertest::kDigest;

class RequestKeysTest : public appservertest::ServerTest {
protected:
    Json as(const Json& who, Json fields) {
        fields["user_id"] = who["user_id"].dump();
        return fields;
    }
    std::int64_t idOf(const Json& who) { return who["user_id"].get<std::int64_t>(); }
    // A captured signed post, sent again byte for byte.
    Json replay(const std::string& path, Json fields, const std::string& xyy) {
        fields["sign"] = signFor(path, fields, secret());
        fields["xyy"] = xyy;
        return postRaw(path, fields);
    }
};

TEST_F(RequestKeysTest, EachRequestThatPaysOrPostsIsServedOncePerKey) {
    Json me = registerPhone("13800000051", kDigest);
    Json friendOf = registerPhone("13800000052", kDigest);
    ASSERT_GT(appServer().addWalletDeal(idOf(me), 700, 1, "现金奖励", 1767225600), 0);
    ASSERT_GT(appServer().addRedPacket(idOf(me), {{"re_type", 11}}), 0);
    ASSERT_GT(appServer().addRedPacket(idOf(me), {{"re_type", 11}}), 0);
    struct Case {
        const char* path;
        Json fields;
        const char* table;  // where a served request leaves its row
    } cases[] = {
        {"/sport/apply_draw_reward", {{"reward", "150"}, {"draw_cash", "1"}, {"qq_num", "10001"}}, "withdrawals"},
        {"/sport/draw_new_reward", {{"re_type", "11"}}, "wallet_deals"},
        {"/sport/draw_share_reward", {{"operation", "2"}}, "wallet_deals"},
        {"/circle/add_dynamic_topic", {{"title", "早跑"}, {"content", "5 公里"}}, "dynamics"},
        {"/invite/invite_friend_to_circle",
         {{"invited_user_id", friendOf["user_id"].dump()}, {"invited_circle_id", "c-9"}},
         "circle_invites"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Json fields = as(me, c.fields);
        fields["request_key"] = "key-" + std::string(c.path + 1);
        for (char& ch : fields["request_key"].get_ref<std::string&>())
            if (ch == '/') ch = '-';
        const std::size_t before = appServer().rows(c.table).size();
        Json first = replay(c.path, fields, me["xyy"]);
        ASSERT_EQ(first["code"], 0) << first.dump();
        // Sent twice more: the first answer each time, nothing served again.
        for (int again = 0; again < 2; ++again) EXPECT_EQ(replay(c.path, fields, me["xyy"]), first);
        EXPECT_EQ(appServer().rows(c.table).size(), before + 1);
        // A new key is a new request.
        Json other = fields;
        other["request_key"] = fields["request_key"].get<std::string>() + "-2";
        Json second = replay(c.path, other, me["xyy"]);
        if (second["code"] == 0) { EXPECT_EQ(appServer().rows(c.table).size(), before + 2); }
    }
    // The cash: 700 - 150 - 150 (the second key), never more.
    Json totals = post("/sport/get_user_reward", as(me, Json::object()), me["xyy"]);
    EXPECT_EQ(totals["total_cash"], 400);
    EXPECT_EQ(appServer().rows("withdrawals").size(), 2u);
}

TEST_F(RequestKeysTest, AKeyIsRequiredAndBelongsToItsUserAndItsFields) {
    Json me = registerPhone("13800000053", kDigest);
    Json other = registerPhone("13800000054", kDigest);
    ASSERT_GT(appServer().addWalletDeal(idOf(me), 1000, 1, "现金奖励", 1767225600), 0);
    ASSERT_GT(appServer().addWalletDeal(idOf(other), 1000, 1, "现金奖励", 1767225600), 0);
    const Json withdrawal = {{"reward", "200"}, {"draw_cash", "1"}, {"qq_num", "10001"}};
    struct Case {
        const char* key;  // none: no key sent
        const char* why;
    } refused[] = {{nullptr, "no key"},
                   {"", "empty"},
                   {"short", "under 8"},
                   {"key with blanks", "blanks"},
                   {"kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk", "over 64"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.why);
        Json fields = as(me, withdrawal);
        if (c.key) fields["request_key"] = c.key;
        Json answer = replay("/sport/apply_draw_reward", fields, me["xyy"]);
        EXPECT_EQ(answer["code"], 1);
        EXPECT_TRUE(answer["msg"].get<std::string>().find("request_key") != std::string::npos) << answer.dump();
    }
    EXPECT_TRUE(appServer().rows("withdrawals").empty());

    Json mine = as(me, withdrawal);
    mine["request_key"] = "0123456789-shared";
    ASSERT_EQ(replay("/sport/apply_draw_reward", mine, me["xyy"])["code"], 0);
    // The same key with another amount is not the same request.
    Json changed = mine;
    changed["reward"] = "900";
    Json answer = replay("/sport/apply_draw_reward", changed, me["xyy"]);
    EXPECT_EQ(answer["code"], 1);
    EXPECT_EQ(answer["msg"], "这个请求编号已用于另一个请求");
    // Another user's key of the same text is that user's own.
    Json theirs = as(other, withdrawal);
    theirs["request_key"] = "0123456789-shared";
    EXPECT_EQ(replay("/sport/apply_draw_reward", theirs, other["xyy"])["code"], 0);
    EXPECT_EQ(appServer().rows("withdrawals").size(), 2u);
    // A refusal keeps nothing: the key is served again once the money is there.
    Json big = as(me, {{"reward", "5000"}, {"draw_cash", "1"}, {"qq_num", "10001"}});
    big["request_key"] = "0123456789-big";
    EXPECT_EQ(replay("/sport/apply_draw_reward", big, me["xyy"])["msg"], "余额不足");
    ASSERT_GT(appServer().addWalletDeal(idOf(me), 5000, 1, "现金奖励", 1767225700), 0);
    EXPECT_EQ(replay("/sport/apply_draw_reward", big, me["xyy"])["code"], 0);
    EXPECT_EQ(appServer().rows("withdrawals").size(), 3u);
}

}  // namespace
