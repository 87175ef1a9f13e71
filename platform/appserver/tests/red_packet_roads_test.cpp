// Red packets: announced on the home screen or listed as not drawn, drawn
// from the prize table of their kind once, and paid into the wallet.
#include "platform/appserver/tests/server_support.h"

#include <set>

namespace {

using appservertest::kDigest;

// Each test signs users up through registerPhone and passes the whole answer around: the helpers
// read user_id from it, and the requests take its xyy as the session. WithdrawalRoadsTest derives
// from this class only to reuse these helpers.
class RedPacketRoadsTest : public appservertest::ServerTest {
protected:
    // The id is a number in the answers but travels as form text, so dump() turns 10001 into
    // "10001". The fields are taken by value, so the caller's object is left as it was, and a
    // user_id already in them is replaced.
    Json as(const Json& who, Json fields = Json::object()) {
        fields["user_id"] = who["user_id"].dump();
        return fields;
    }
    std::int64_t idOf(const Json& who) { return who["user_id"].get<std::int64_t>(); }
    // The wallet's deals of one user, as the store holds them.
    Json dealsOf(const Json& who) {
        // Only the amounts are kept, in the order of the table's rows. Comparisons such as {20,
        // 150} therefore check the order of payment as well as the sums.
        Json out = Json::array();
        for (const Json& d : appServer().rows("wallet_deals"))
            if (d["user_id"] == who["user_id"]) out.push_back(d["reward"]);
        return out;
    }
    // A table in which only `winner` can be drawn.
    static Json prizesWinning(std::size_t count, std::size_t winner) {
        // The amounts rise by ten, so the sum paid tells which row was drawn: prizesWinning(9, 5)
        // can only pay 10 * (5 + 1) = 60. A winner outside the table would leave every weight at
        // 0, and such a table refuses the draw.
        Json rows = Json::array();
        for (std::size_t i = 0; i < count; ++i)
            rows.push_back({{"title", "prize " + std::to_string(i)},
                            {"amount", static_cast<std::int64_t>(10 * (i + 1))},
                            {"weight", i == winner ? 1 : 0}});
        return rows;
    }
};

TEST_F(RedPacketRoadsTest, TheRoulettePacketIsAnnouncedUntilDrawnAndPaysThePrizeItStopsOnOnce) {
    Json me = registerPhone("13800000031", kDigest);
    Json other = registerPhone("13800000032", kDigest);
    ASSERT_TRUE(appServer().setPrizes("11", prizesWinning(9, 5)));
    ASSERT_GT(appServer().addRedPacket(idOf(me), {{"re_type", 11},
                                                  {"re_after", 23},
                                                  {"re_after_title", "run more"},
                                                  {"guide_info", {{"title", "next"}, {"but", "go"}, {"url", "u"}}}}),
              0);

    Json aim = post("/sport/get_user_run_aim_v2", as(me), me["xyy"]);
    ASSERT_EQ(aim["new_rewards"].size(), 1u) << aim.dump();
    // This refers into aim, which must stay alive and unchanged while the packet is checked. The
    // size check before it has to be fatal, because an empty list has no element 0.
    const Json& packet = aim["new_rewards"][0];
    EXPECT_EQ(packet["re_type"], 11);
    EXPECT_EQ(packet["new_rewards_alert"], 1);
    EXPECT_EQ(packet["re_after"], 23);
    // The titles come in the order of the table, so index 5 here and reward_pos 5 in the draw's
    // answer mean the same prize.
    ASSERT_EQ(packet["re_news"].size(), 9u);
    EXPECT_EQ(packet["re_news"][5], "prize 5");
    EXPECT_FALSE(packet.contains("guide_info"));  // handed out with the draw
    EXPECT_TRUE(post("/sport/get_user_run_aim_v2", as(other), other["xyy"])["new_rewards"].empty());

    // Another user has no such packet to draw.
    EXPECT_EQ(post("/sport/draw_new_reward", as(other, {{"re_type", "11"}}), other["xyy"])["code"], 1);
    // The right user_id with another user's session is refused too. Neither refusal may use up the
    // packet, since the draw below still has to find it.
    EXPECT_EQ(post("/sport/draw_new_reward", as(me, {{"re_type", "11"}}), other["xyy"])["code"], 1);

    Json draw = post("/sport/draw_new_reward", as(me, {{"re_type", "11"}}), me["xyy"]);
    ASSERT_EQ(draw["code"], 0) << draw.dump();
    EXPECT_EQ(draw["reward_pos"], 5);
    EXPECT_EQ(draw["reward"], 60);
    EXPECT_EQ(draw["guide_info"]["but"], "go");
    // Paid once: a second draw is refused and the wallet keeps one deal.
    Json again = post("/sport/draw_new_reward", as(me, {{"re_type", "11"}}), me["xyy"]);
    EXPECT_EQ(again["code"], 1);
    EXPECT_EQ(again["msg"], "there is no red packet of this kind to draw");
    EXPECT_EQ(dealsOf(me), Json::array({60}));
    EXPECT_TRUE(dealsOf(other).empty());
    // Drawing also ends the announcement, so the home screen has nothing left to offer.
    EXPECT_TRUE(post("/sport/get_user_run_aim_v2", as(me), me["xyy"])["new_rewards"].empty());

    Json totals = post("/sport/get_user_reward", as(me), me["xyy"]);
    EXPECT_EQ(totals["total_reward"], 60);
    // A drawn packet becomes a deal of type 0, which counts in total_reward. The cash total is
    // kept apart and stays at 0.
    EXPECT_EQ(totals["total_cash"], 0);
    Json deals = post("/sport/get_user_reward_detail", as(me, {{"begin_cnt", "0"}, {"end_cnt", "20"}}), me["xyy"]);
    EXPECT_EQ(deals["cnt"], 1);
    ASSERT_EQ(deals["infos"].size(), 1u);
    EXPECT_EQ(deals["infos"][0]["reward"], 60);
    EXPECT_EQ(deals["infos"][0]["type"], 0);
    // A range that ends before it begins is refused, not answered with an empty list.
    EXPECT_EQ(post("/sport/get_user_reward_detail", as(me, {{"begin_cnt", "5"}, {"end_cnt", "1"}}), me["xyy"])["code"],
              1);
}

TEST_F(RedPacketRoadsTest, ListedChallengePacketsAndGroupRunsAreDrawnByTypeAndRun) {
    Json me = registerPhone("13800000033", kDigest);
    ASSERT_TRUE(appServer().setPrizes("3", prizesWinning(2, 1)));
    // Both packets are of type 3 and differ in their run, so a draw has to name the run to pick
    // one of them.
    ASSERT_GT(appServer().addRedPacket(idOf(me),
                                       {{"re_type", 3}, {"re_group_run_id", 41}, {"type", "day"}, {"distance", 12345}}),
              0);
    ASSERT_GT(appServer().addRedPacket(
                  idOf(me), {{"re_type", 3}, {"re_group_run_id", 42}, {"type", "yinhua"}, {"yinhua_cnt", 6}}),
              0);
    // The 150 given here is what the draw for run 43 pays; this test sets no prize table for type
    // 1. The packet comes from joining the run, not from addRedPacket.
    appServer().addGroupRun(43, 150);
    ASSERT_EQ(post("/sport/join_group_run", as(me, {{"group_run_id", "43"}}), me["xyy"])["code"], 0);
    // Listed packets are not announced on the home screen.
    EXPECT_TRUE(post("/sport/get_user_run_aim_v2", as(me), me["xyy"])["new_rewards"].empty());

    // Three packets wait: the two added by hand and the one from joining run 43.
    EXPECT_EQ(post("/sport/get_user_not_reward", as(me, {{"type", "check"}}), me["xyy"])["cnt"], 3);
    Json list = post("/sport/get_user_not_reward", as(me, {{"type", "get"}}), me["xyy"]);
    ASSERT_EQ(list["info"].size(), 3u) << list.dump();
    // The list keeps the order in which the packets came about: runs 41, 42 and 43. What was
    // stored as re_group_run_id is handed out as group_run_id.
    EXPECT_EQ(list["info"][0]["type"], "day");
    EXPECT_EQ(list["info"][0]["distance"], 12345);
    EXPECT_EQ(list["info"][0]["group_run_id"], 41);
    EXPECT_EQ(list["info"][0]["re_type"], 3);
    EXPECT_EQ(list["info"][1]["yinhua_cnt"], 6);
    EXPECT_EQ(list["info"][2]["group_run_id"], 43);

    // The run names the packet: a run with no packet is refused.
    EXPECT_EQ(post("/sport/draw_new_reward", as(me, {{"re_type", "3"}, {"group_run_id", "99"}}), me["xyy"])["code"], 1);
    // Without a run the draw is refused, although two packets of type 3 are waiting; the server
    // does not pick one of them.
    EXPECT_EQ(post("/sport/draw_new_reward", as(me, {{"re_type", "3"}}), me["xyy"])["code"], 1);
    Json day = post("/sport/draw_new_reward", as(me, {{"re_type", "3"}, {"group_run_id", "41"}}), me["xyy"]);
    ASSERT_EQ(day["code"], 0) << day.dump();
    // Row 1 of the two-row table pays 10 * (1 + 1) = 20. Type 3 gives no reward_pos, unlike type
    // 11, whose answer names the position.
    EXPECT_EQ(day["reward"], 20);
    EXPECT_FALSE(day.contains("reward_pos"));
    Json team = post("/sport/draw_new_reward", as(me, {{"re_type", "1"}, {"group_run_id", "43"}}), me["xyy"]);
    EXPECT_EQ(team["reward"], 150);
    EXPECT_EQ(post("/sport/draw_new_reward", as(me, {{"re_type", "1"}, {"group_run_id", "43"}}), me["xyy"])["code"], 1);

    // The draws for runs 41 and 43 took only the packets they named, so the one for run 42 is
    // still listed.
    Json rest = post("/sport/get_user_not_reward", as(me, {{"type", "get"}}), me["xyy"]);
    ASSERT_EQ(rest["info"].size(), 1u);
    EXPECT_EQ(rest["info"][0]["group_run_id"], 42);
    EXPECT_EQ(dealsOf(me), Json::array({20, 150}));
    EXPECT_EQ(post("/sport/get_user_reward", as(me), me["xyy"])["total_reward"], 170);
}

TEST_F(RedPacketRoadsTest, TheShareRedPacketPaysItsPrizeIntoTheWalletOnceADay) {
    Json me = registerPhone("13800000034", kDigest);
    ASSERT_TRUE(appServer().setPrizes("share", prizesWinning(3, 2)));
    // Operation "1" only asks and leaves the wallet alone; operation "2" draws and pays.
    auto share = [&](const char* op) {
        return post("/sport/draw_share_reward", as(me, {{"operation", op}}), me["xyy"]);
    };
    EXPECT_EQ(share("1")["code"], 0);
    EXPECT_TRUE(dealsOf(me).empty());  // asking pays nothing
    Json drawn = share("2");
    ASSERT_EQ(drawn["code"], 0);
    EXPECT_EQ(drawn["reward"], 30);
    // The clock has not been moved, so this is a second draw on the same day. It is refused, and
    // the wallet keeps the single deal of 30.
    EXPECT_EQ(share("2")["code"], 1);
    EXPECT_EQ(dealsOf(me), Json::array({30}));
}

TEST_F(RedPacketRoadsTest, PrizeTablesAreCheckedAndDrawnByWeight) {
    Json me = registerPhone("13800000035", kDigest);
    // A row without an amount spoils the whole table, and so does an object where a list is
    // expected.
    EXPECT_FALSE(appServer().setPrizes("1", Json::array({{{"title", "no amount"}, {"weight", 1}}})));
    EXPECT_FALSE(appServer().setPrizes("1", Json::object()));
    // addRedPacket answers 0 when it adds nothing and a positive number otherwise. Here the type
    // is missing, and in the next line the user does not exist.
    EXPECT_EQ(appServer().addRedPacket(idOf(me), {{"re_kind_id", 0}}), 0);  // no type
    EXPECT_EQ(appServer().addRedPacket(424242, {{"re_type", 1}}), 0);
    // A table where nothing can be won refuses the draw and keeps the packet.
    ASSERT_TRUE(appServer().setPrizes("1", Json::array({{{"title", "none"}, {"amount", 5}, {"weight", 0}}})));
    ASSERT_GT(appServer().addRedPacket(idOf(me), {{"re_type", 1}, {"re_kind_id", 3}}), 0);
    EXPECT_EQ(post("/sport/draw_new_reward", as(me, {{"re_type", "1"}}), me["xyy"])["code"], 1);
    // This packet has no group run and is announced, unlike the packet of the same type that came
    // from joining a run.
    EXPECT_EQ(post("/sport/get_user_run_aim_v2", as(me), me["xyy"])["new_rewards"].size(), 1u);
    // Two prizes of equal weight: both come up over many draws.
    ASSERT_TRUE(appServer().setPrizes("1", Json::array({{{"title", "a"}, {"amount", 1}, {"weight", 1}},
                                                        {{"title", "b"}, {"amount", 2}, {"weight", 1}}})));
    std::set<std::int64_t> seen;
    // Each round adds a packet before it draws one, so the draws cannot run out. With independent
    // draws at equal weight, the chance of seeing only one of the two amounts in 40 rounds is 2 /
    // 2^40, about two in a million million.
    for (int i = 0; i < 40; ++i) {
        ASSERT_GT(appServer().addRedPacket(idOf(me), {{"re_type", 1}}), 0);
        Json d = post("/sport/draw_new_reward", as(me, {{"re_type", "1"}}), me["xyy"]);
        ASSERT_EQ(d["code"], 0) << d.dump();
        seen.insert(d["reward"].get<std::int64_t>());
    }
    EXPECT_EQ(seen, (std::set<std::int64_t>{1, 2}));
}

}  // namespace

namespace {

class WithdrawalRoadsTest : public RedPacketRoadsTest {};

TEST_F(WithdrawalRoadsTest, AWithdrawalTakesFromItsOwnBalanceOnlyWhatIsThere) {
    Json me = registerPhone("13800000041", kDigest);
    Json other = registerPhone("13800000042", kDigest);
    // The two balances: 1500 of type 0, which draw_cash "0" takes from, and 300 of type 1, which
    // draw_cash "1" takes from.
    ASSERT_GT(appServer().addWalletDeal(idOf(me), 1500, 0, "红包", 1767225600), 0);
    ASSERT_GT(appServer().addWalletDeal(idOf(me), 300, 1, "现金", 1767225601), 0);
    // The session is passed apart from the user, so that a request can carry one user's id with
    // another's session.
    auto apply = [&](const Json& who, Json fields, const Json& session) {
        return post("/sport/apply_draw_reward", as(who, std::move(fields)), session);
    };
    // Amounts are in hundredths of a yuan: 999 misses the 10 yuan minimum by one, and 99 misses
    // the 1 yuan minimum. 1600 and 400 each exceed their own balance but not the 1800 of both
    // together, so the balances must not be pooled.
    struct Case {
        Json fields;
        int code;
        const char* msg;
    } refused[] = {
        {{{"reward", "1600"}, {"draw_cash", "0"}, {"phone", "13912345678"}}, 1, "余额不足"},
        {{{"reward", "400"}, {"draw_cash", "1"}, {"qq_num", "10001"}}, 1, "余额不足"},
        {{{"reward", "999"}, {"draw_cash", "0"}, {"phone", "13912345678"}}, 1, "提现金额不能小于10元"},
        {{{"reward", "99"}, {"draw_cash", "1"}, {"qq_num", "10001"}}, 1, "提现金额不能小于1元"},
        {{{"reward", "1000"}, {"draw_cash", "0"}, {"phone", "1391234567"}}, 1, "手机号码不正确"},
        {{{"reward", "1000"}, {"draw_cash", "0"}, {"alipay_account", "a@b.c"}, {"alipay_realname", "张"}},
         1,
         "支付宝账号或姓名不正确"},
        {{{"reward", "1000"}, {"draw_cash", "0"}}, 1, "phone, alipay_account or qq_num is missing"},
        {{{"reward", "1.5"}, {"draw_cash", "0"}, {"qq_num", "10001"}}, 1, nullptr},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.fields.dump());
        Json answer = apply(me, c.fields, me["xyy"]);
        EXPECT_EQ(answer["code"], c.code);
        // A null msg means that only the code is checked.
        if (c.msg) { EXPECT_EQ(answer["msg"], c.msg); }
    }
    // Another user's session cannot spend this wallet.
    EXPECT_NE(apply(me, {{"reward", "1000"}, {"draw_cash", "0"}, {"qq_num", "10001"}}, other["xyy"])["code"], 0);
    // After all the refusals both deals stand unchanged and no withdrawal has been recorded.
    EXPECT_EQ(dealsOf(me), Json::array({1500, 300}));
    EXPECT_TRUE(appServer().rows("withdrawals").empty());

    // The whole red-packet balance, then the whole cash.
    Json red =
        apply(me, {{"reward", "1500"}, {"draw_cash", "0"}, {"alipay_account", "a@b.cn"}, {"alipay_realname", "张三"}},
              me["xyy"]);
    ASSERT_EQ(red["code"], 0) << red.dump();
    // Taking the exact balance is allowed and leaves 0.
    EXPECT_EQ(red["balance"], 0);
    ASSERT_EQ(apply(me, {{"reward", "300"}, {"draw_cash", "1"}, {"qq_num", "10001"}}, me["xyy"])["code"], 0);
    Json totals = post("/sport/get_user_reward", as(me), me["xyy"]);
    EXPECT_EQ(totals["total_reward"], 0);
    EXPECT_EQ(totals["total_cash"], 0);
    EXPECT_EQ(appServer().rows("withdrawals").size(), 2u);

    // The deal after a cursor; another user's deal is no cursor.
    Json page = post("/sport/get_user_reward_detail", as(me, {{"begin_cnt", "0"}, {"end_cnt", "2"}}), me["xyy"]);
    ASSERT_EQ(page["infos"].size(), 2u);
    Json rest =
        post("/sport/get_user_reward_detail",
             as(me, {{"begin_cnt", "2"}, {"end_cnt", "22"}, {"before_id", page["infos"][1]["id"].dump()}}), me["xyy"]);
    // Four deals exist: two added and one for each withdrawal. The cursor is the last deal of the
    // first page, so two remain. begin_cnt 2 is not skipped again after the cursor, or this page
    // would be empty.
    ASSERT_EQ(rest["infos"].size(), 2u) << rest.dump();
    EXPECT_EQ(rest["cnt"], 4);
    EXPECT_EQ(post("/sport/get_user_reward_detail",
                   as(other, {{"begin_cnt", "0"}, {"end_cnt", "20"}, {"before_id", page["infos"][1]["id"].dump()}}),
                   other["xyy"])["code"],
              1);
}

}  // namespace
