// The binding and merging routes, and what the home tab asks besides the
// records (weather, notices, red packets not drawn, head pictures).
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"
#include "server_support.h"

namespace {

using appservertest::kDigest;

// Drives the bind, merge and home tab routes through signed posts. The Json answered by
// registerPhone or deviceUser stands for the account in a test: its user_id goes into the fields,
// and its xyy is handed to post as the session.
class BindHomeRoutesTest : public appservertest::ServerTest {
protected:
    // The time is derived from local, so records with different local ids never share a second: -2
    // gives 1700000002 and -3 gives 1700000003. Callers pass the negative ids of records made on
    // the phone. Kind and cost time stay fixed, so the distance alone makes the difference in the
    // statistics.
    Json upload(const Json& who, std::int64_t local, double distance) {
        return post("/sport/report_runner_info",
                    {{"user_id", who["user_id"].dump()},
                     {"kind_id", "0"},
                     {"distance", std::to_string(distance)},
                     {"cost_time", "1800"},
                     {"time", std::to_string(1700000000 - local)},
                     {"runner_id", std::to_string(local)}},
                    who["xyy"]);
    }
    // Posts without a session, as the device has none yet; the answer brings both the user_id and
    // the xyy used afterwards.
    Json deviceUser(const std::string& device) { return post("/sport/get_user_id_by_device", {{"device_id", device}}); }
    // Takes the fields by value, so the caller's object is left alone, and overwrites a user_id
    // already in them. dump() turns the numeric id into bare digits. The session is not added
    // here: callers still pass xyy to post.
    Json as(const Json& who, Json fields = Json::object()) {
        fields["user_id"] = who["user_id"].dump();
        return fields;
    }
};

TEST_F(BindHomeRoutesTest, QqAndWeChatBelongToOneAccountAtATime) {
    Json a = registerPhone("13800000201", kDigest);
    Json b = registerPhone("13800000202", kDigest);
    Json state = post("/bind/get_bind", as(a), a["xyy"]);
    ASSERT_EQ(state["code"], 0) << state.dump();
    EXPECT_EQ(state["phone_num"], "13800000201");
    EXPECT_EQ(state["qq_openid"], "");
    EXPECT_EQ(state["weixin_openid"], "");

    // The two identities are bound in separate calls, and the second must not displace the first;
    // both are read back further down.
    EXPECT_EQ(post("/bind/new_bind", as(a, {{"qq_openid", "QQ-1"}, {"access_token", "t"}}), a["xyy"])["code"], 0);
    EXPECT_EQ(post("/bind/new_bind", as(a, {{"weixin_openid", "WX-1"}, {"access_token", "t"}}), a["xyy"])["code"], 0);
    // The access token is present here, so the refusal comes from the owner of QQ-1 alone. Code 2
    // means that another account holds the identity, and the phone test below expects it too;
    // other refusals in this test give 1.
    Json taken = post("/bind/new_bind", as(b, {{"qq_openid", "QQ-1"}, {"access_token", "t"}}), b["xyy"]);
    EXPECT_EQ(taken["code"], 2);
    EXPECT_EQ(taken["msg"], "qq_openid belongs to another account");
    // QQ-2 is bound to nobody in this test, which leaves the missing token as the one reason to
    // refuse.
    EXPECT_EQ(post("/bind/new_bind", as(b, {{"qq_openid", "QQ-2"}}), b["xyy"])["msg"],
              "the field access_token is required");
    EXPECT_EQ(post("/bind/new_bind", as(b), b["xyy"])["msg"],
              "name what to bind: phone_num, qq_openid or weixin_openid");
    // Read again after the other account's three refused attempts: none of them may have touched
    // these bindings.
    state = post("/bind/get_bind", as(a), a["xyy"]);
    EXPECT_EQ(state["qq_openid"], "QQ-1");
    EXPECT_EQ(state["weixin_openid"], "WX-1");

    // Unbinding names one provider at a time. unbind_all is answered with code 1 and must change
    // nothing, which is why WX-1 is still expected after both calls.
    EXPECT_EQ(post("/bind/unbind_qqwx", as(a, {{"oper_type", "unbind_qq"}}), a["xyy"])["code"], 0);
    EXPECT_EQ(post("/bind/unbind_qqwx", as(a, {{"oper_type", "unbind_all"}}), a["xyy"])["code"], 1);
    EXPECT_EQ(post("/bind/get_bind", as(a), a["xyy"])["qq_openid"], "");
    EXPECT_EQ(post("/bind/get_bind", as(a), a["xyy"])["weixin_openid"], "WX-1");
    // Free again, it can be bound by the other account.
    EXPECT_EQ(post("/bind/new_bind", as(b, {{"qq_openid", "QQ-1"}, {"access_token", "t"}}), b["xyy"])["code"], 0);
}

TEST_F(BindHomeRoutesTest, APhoneIsBoundOnlyAfterItsCodeWasChecked) {
    Json device = deviceUser("IDFA-bind");
    const std::string phone = "13800000203";
    // The device account has a valid session but has checked no code, so a session by itself is
    // not enough to bind a number.
    Json early = post("/bind/new_bind", as(device, {{"phone_num", phone}}), device["xyy"]);
    EXPECT_EQ(early["code"], 1);
    EXPECT_EQ(early["msg"], "check the number with the code sent to it first");

    ASSERT_EQ(post("/sport/send_phone_verify_code", {{"phone", phone}})["code"], 0);
    // The order is send, check, bind. value() needs the send above to have left a code for this
    // number. The device's xyy travels among the fields of the check, not as the session argument
    // of post.
    ASSERT_EQ(
        post("/sport/check_phone_verify_code",
             {{"phone", phone}, {"verify_code", appServer().smsCode(phone).value()}, {"xyy", device["xyy"]}})["code"],
        0);
    EXPECT_EQ(post("/bind/new_bind", as(device, {{"phone_num", phone}}), device["xyy"])["code"], 0);
    EXPECT_EQ(post("/bind/get_bind", as(device), device["xyy"])["phone_num"], phone);
    // The number is that account's now: nobody else binds or registers it.
    Json other = registerPhone("13800000204", kDigest);
    EXPECT_EQ(post("/bind/new_bind", as(other, {{"phone_num", phone}}), other["xyy"])["code"], 2);
    // Looking the number up leads to the device's account, so binding made it that account's
    // number just as registering would.
    EXPECT_EQ(post("/sport/get_phone_registerd", {{"phone", phone}})["user_id"], device["user_id"]);
}

TEST_F(BindHomeRoutesTest, TwoAccountsAreMergedWithBothSessionsOnly) {
    // A is the device's account; B owns a number whose code A's user checks.
    Json a = deviceUser("IDFA-merge");
    Json b = registerPhone("13800000205", kDigest);
    Json stranger = registerPhone("13800000206", kDigest);
    // A gets one record of 3000, B gets 42195 and 5000. Both accounts use local id -2 with the
    // same time, so the count of 3 after the merge also shows that A's record is not dropped as a
    // duplicate of B's.
    ASSERT_EQ(upload(a, -2, 3000)["code"], 0);
    ASSERT_EQ(upload(b, -2, 42195)["code"], 0);
    ASSERT_EQ(upload(b, -3, 5000)["code"], 0);
    const std::string aId = a["user_id"].dump(), bId = b["user_id"].dump();

    // Before A proves B's number, B's statistics are B's alone.
    EXPECT_EQ(post("/bind/get_user_bind_info", {{"user_id", bId}}, a["xyy"])["code"], 1);
    // The same question is put again after the number is proved and then answers 1, so can_merge
    // follows the proof and not the pair of ids.
    EXPECT_EQ(post("/bind/check_bind", {{"user_id_a", aId}, {"user_id_b", bId}}, a["xyy"])["can_merge"], 0);
    ASSERT_EQ(post("/sport/send_phone_verify_code", {{"phone", "13800000205"}})["code"], 0);
    // Checking the code with bind set to 1 under A's xyy answers with B's user_id and a session
    // for B. That session is kept as bToken, because the merge below asks for one of each account.
    Json proved = post("/sport/check_phone_verify_code", {{"phone", "13800000205"},
                                                          {"verify_code", appServer().smsCode("13800000205").value()},
                                                          {"bind", "1"},
                                                          {"xyy", a["xyy"]}});
    ASSERT_EQ(proved["code"], 0);
    ASSERT_EQ(proved["user_id"], b["user_id"]);
    const std::string bToken = proved["xyy"];

    Json stats = post("/bind/get_user_bind_info", {{"user_id", bId}}, a["xyy"]);
    ASSERT_EQ(stats["code"], 0) << stats.dump();
    // 42195 + 5000 = 47195; A's 3000 must not be in the sum before the merge.
    EXPECT_EQ(stats["sum_distance"], 47195);
    // The two records lie one second apart on the same day, so 2 is the number of runs and not of
    // separate days.
    EXPECT_EQ(stats["dayrun_cnt"], 2);
    // A marathon is 42.195 km, so the record of 42195 counts and the one of 5000 does not.
    EXPECT_EQ(stats["marathon_cnt"], 1);
    EXPECT_EQ(stats["yinhua_cnt"], 0);
    // The account was registered without a nick, and its phone number is shown in that place.
    EXPECT_EQ(stats["nick"], "13800000205");
    EXPECT_EQ(post("/bind/get_user_bind_info", {{"user_id", aId}}, a["xyy"])["sum_distance"], 3000);
    // The proof counts for A's session alone: a third account with a valid session of its own is
    // still refused, here and at check_bind below.
    EXPECT_EQ(post("/bind/get_user_bind_info", {{"user_id", bId}}, stranger["xyy"])["code"], 1);
    EXPECT_EQ(post("/bind/check_bind", {{"user_id_a", aId}, {"user_id_b", bId}}, a["xyy"])["can_merge"], 1);
    EXPECT_EQ(post("/bind/check_bind", {{"user_id_a", aId}, {"user_id_b", bId}}, stranger["xyy"])["code"], 1);

    // Without B's own session nothing moves.
    Json union_ = {
        {"user_id_master", bId}, {"user_id_slave", aId}, {"xyy_master", stranger["xyy"]}, {"xyy_slave", a["xyy"]}};
    // The stranger's session is valid but is not one of B, the master, and it is answered like an
    // expired one.
    EXPECT_EQ(post("/bind/union_bind", union_, a["xyy"])["msg"],
              "the session of an account to merge has expired: sign in to it again");
    // Now both sessions in the fields are right, yet the post itself is made under the stranger's
    // session, so the caller has to be a party to the merge as well.
    union_["xyy_master"] = bToken;
    EXPECT_EQ(post("/bind/union_bind", union_, stranger["xyy"])["code"], 1);
    EXPECT_EQ(appServer().rows("records").size(), 3u);

    Json merged = post("/bind/union_bind", union_, a["xyy"]);
    ASSERT_EQ(merged["code"], 0) << merged.dump();
    // The master is the account that remains. B is named as master although A's user starts the
    // merge, so the answer carries B's id.
    EXPECT_EQ(merged["user_id"], b["user_id"]);
    // A's record is B's now, A's sessions ended, B signs in as before.
    EXPECT_EQ(post("/sport/get_runner_info", {{"user_id", bId}}, bToken)["total_cnt"], 3);
    // 4004 is the answer for a session that no longer holds, unlike the 1 given to a valid session
    // that asks for too much.
    EXPECT_EQ(post("/sport/check_xyy", {{"user_id", aId}}, a["xyy"])["code"], 4004);
    EXPECT_EQ(post("/sport/login", {{"phone", "13800000205"}, {"passwd", kDigest}})["user_id"], b["user_id"]);
}

TEST_F(BindHomeRoutesTest, WeatherNoticesAndRedPacketsNotDrawnInTheShapesTheHomeTabReads) {
    Json me = registerPhone("13800000207", kDigest);
    Json weather = post("/sport/get_weather", as(me));
    ASSERT_EQ(weather["code"], 0);
    // Without a weather file the values are the server's own, so just their type is checked: text,
    // even for the numbers.
    for (const char* key : {"temp", "pm25", "weather_icon", "weather_bg"}) EXPECT_TRUE(weather[key].is_string()) << key;
    // The file is written while the server runs and the next request must show it, so the weather
    // is looked up again without a restart.
    platform::files::write(appServer().dataDir() + "/weather.json", R"({"temp": "-3", "pm25": "180"})");
    weather = post("/sport/get_weather", as(me));
    EXPECT_EQ(weather["temp"], "-3");
    EXPECT_EQ(weather["pm25"], "180");

    Json none = post("/notify/get_user_notify", as(me, {{"notify_type", "all"}}), me["xyy"]);
    ASSERT_EQ(none["code"], 0);
    // With nothing to tell, infos is an empty array and not null or absent, so a reader can loop
    // over it unchecked.
    EXPECT_EQ(none["infos"], Json::array());
    EXPECT_EQ(none["user_status"], 0);
    const Json card = {{"title", "New season"},
                       {"content", "Run with us"},
                       {"type", "redirect"},
                       {"url", "https://zelvo.example/season"},
                       {"button_cnt", 2}};
    ASSERT_GT(appServer().addNotice(me["user_id"].get<std::int64_t>(), card), 0);
    // addNotice gives a positive number when the notice is stored and 0 for a user who does not
    // exist.
    EXPECT_EQ(appServer().addNotice(424242, card), 0);
    Json first = post("/notify/get_user_notify", as(me, {{"notify_type", "all"}}), me["xyy"]);
    ASSERT_EQ(first["infos"].size(), 1u);
    // The whole card is compared, so no key may be added, lost or retyped on the way; button_cnt
    // has to stay a number.
    EXPECT_EQ(first["infos"][0], card);
    // Reading hands the notice out: the same question asked again finds nothing.
    EXPECT_EQ(post("/notify/get_user_notify", as(me, {{"notify_type", "all"}}), me["xyy"])["infos"].size(), 0u);

    // The type check answers with a count, and get answers with the list. The count goes 0, 1, 0
    // as the group run is joined and its reward drawn.
    EXPECT_EQ(post("/sport/get_user_not_reward", as(me, {{"type", "check"}}), me["xyy"])["cnt"], 0);
    appServer().addGroupRun(9, 500);
    ASSERT_EQ(post("/sport/join_group_run", as(me, {{"group_run_id", "9"}}), me["xyy"])["code"], 0);
    EXPECT_EQ(post("/sport/get_user_not_reward", as(me, {{"type", "check"}}), me["xyy"])["cnt"], 1);
    Json list = post("/sport/get_user_not_reward", as(me, {{"type", "get"}}), me["xyy"]);
    ASSERT_EQ(list["info"].size(), 1u);
    EXPECT_EQ(list["info"][0]["group_run_id"], 9);
    EXPECT_EQ(list["info"][0]["type"], "team");
    for (const char* key : {"ts", "re_type", "distance", "name", "yinhua_cnt"})
        EXPECT_TRUE(list["info"][0].contains(key));
    // The notice route takes all as its type, but this route refuses it.
    EXPECT_EQ(post("/sport/get_user_not_reward", as(me, {{"type", "all"}}), me["xyy"])["code"], 1);
    // 500 is the second argument given to addGroupRun above, so the reward comes from the run
    // itself.
    ASSERT_EQ(post("/sport/draw_group_run_reward", as(me, {{"group_run_id", "9"}}), me["xyy"])["reward"], 500);
    EXPECT_EQ(post("/sport/get_user_not_reward", as(me, {{"type", "check"}}), me["xyy"])["cnt"], 0);
    // The drawn reward is counted on the account.
    EXPECT_EQ(appServer().rows("users")[0]["points"], 500);
}

TEST_F(BindHomeRoutesTest, HeadPicturesAreServedByUserId) {
    Json me = registerPhone("13800000208", kDigest);
    EXPECT_EQ(get("/sport/get_head?user_id=" + me["user_id"].dump() + "&size=80").response.status, 404);
    // The explicit length 8 covers the PNG signature. What follows it is no picture data, so
    // getting these bytes back shows that the server neither decodes nor rescales the upload.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "head bytes";
    Json fields = {{"userid", me["user_id"].dump()}};
    // The signature is computed before xyy is added and so covers userid alone; with the two lines
    // swapped it would be made over different fields. Note that this route says userid, not
    // user_id.
    fields["sign"] = signFor("/sport/upload_head_web", fields, secret());
    fields["xyy"] = me["xyy"];
    // Sent directly through the HTTP client, because the picture goes as a multipart file part
    // named logo_file next to the signed fields.
    auto up = platform::net::HttpClient::sendSynchronous(
        platform::net::Request::multipartPost(serverUrl("/sport/upload_head_web"), fields,
                                              platform::net::FilePart::fromBytes("logo_file", "", png, "image/png")));
    ASSERT_EQ(platform::parseJson(up.response.body)["code"], 0);
    // The three sizes answer with the same bytes: size is accepted but does not change the
    // picture.
    for (const char* size : {"80", "120", "160"}) {
        auto head = get("/sport/get_head?user_id=" + me["user_id"].dump() + "&size=" + size);
        EXPECT_EQ(head.response.status, 200) << size;
        EXPECT_EQ(head.response.body, png) << size;
        EXPECT_EQ(head.response.mimeType(), "image/png");
    }
    EXPECT_EQ(get("/sport/get_head?user_id=424242&size=80").response.status, 404);
    // Decoded, the id reads 1' OR 1=1. It must be answered like an unknown user, and not match
    // some row because it begins with 1.
    EXPECT_EQ(get("/sport/get_head?user_id=1%27%20OR%201=1&size=80").response.status, 404);
}

}  // namespace
