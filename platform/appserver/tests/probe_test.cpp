// What the server promises its users, probed over signed requests: each
// user's data reachable by its owner only, guessing runs cut short, values
// the server must not store refused, bodies of any size answered honestly.
#include <sys/stat.h>
#include <zlib.h>

#include <ctime>

#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"
#include "server_support.h"

namespace {

using appservertest::kDigest;

// Runs a server with small size limits and sends it signed requests that it should refuse,
// checking the answer and often the stored rows as well. Most requests go through post, while
// postBody builds the form itself where the test needs control over the body or its compression.
// Users come from registerPhone, whose answer carries the user_id and the session token xyy that
// later requests pass on. Waiting times are tested by moving the server's clock, not by sleeping.
// Code 1 is an ordinary refusal, and -101 is the one given when a limit on tries or requests is
// reached.
class ServerProbeTest : public appservertest::ServerTest {
protected:
    // The form limit is 262144 bytes, the number the size refusals quote. It is small enough for a
    // track of 4000 points to exceed it, so a change here also affects the track lengths and
    // messages in the body size test.
    void adjustServerOptions(platform::appserver::ServerOptions& o) override {
        o.maxFormBytes = 256 * 1024;
        o.maxFileBytes = 32 * 1024;
    }
    // Makes n points one second apart, as JSON text. Each place is given twice, in degrees and as
    // whole millionths: point 2 has latitude 31.230002 and a 31230002. The two must agree here,
    // since the tests of bad values change one and leave the other valid.
    static std::string track(int n, std::int64_t start = 1700000000) {
        Json list = Json::array();
        for (int i = 0; i < n; ++i)
            list.push_back({{"a", 31230000 + i},
                            {"b", 121470000 + i},
                            {"time", start + i},
                            {"latitude", 31.23 + i * 1e-6},
                            {"longitude", 121.47 + i * 1e-6}});
        return list.dump();
    }
    // The argument local is the caller's own number for the record, negative in these tests, and
    // is sent as runner_id. The answer's runner_id is the one to use in later requests. The detail
    // goes out unchanged, so a caller may pass an empty list.
    Json upload(const Json& who, std::int64_t local, std::int64_t time, const std::string& detail, int kind = 0) {
        return post("/sport/report_runner_info",
                    {{"user_id", who["user_id"].dump()},
                     {"kind_id", std::to_string(kind)},
                     {"distance", "5012.5"},
                     {"cost_time", "1800"},
                     {"time", std::to_string(time)},
                     {"runner_id", std::to_string(local)},
                     {"detail", detail}},
                    who["xyy"]);
    }
    // Everything a user's data is made of, to show that a refusal changed nothing.
    std::string stored() {
        std::string all;
        for (const char* t : {"users", "records", "photos", "dynamics", "orders", "group_run_members", "events",
                              "private_messages", "user_msgs"})
            all += appServer().rows(t).dump();
        return all;
    }
    static std::string gzip(const std::string& text) {
        z_stream z{};
        // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its
        // own, which is what Content-Encoding: gzip calls for.
        deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        // A single deflate call with Z_FINISH must be able to write the whole result, so the
        // buffer is sized for the worst case first and cut to the real length afterwards.
        std::string out(deflateBound(&z, text.size()) + 32, '\0');
        // zlib's input pointer is not const, but deflate only reads from it.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        z.avail_in = static_cast<uInt>(text.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    }
    // A signed form post with a body of our own making; the answer's JSON.
    Json postBody(const std::string& path, const Json& fields, const std::string& xyy, bool compressed) {
        Json signedFields = fields;
        // The signature covers the fields as the caller gave them, so it is worked out from fields
        // and not from the copy that gains sign and xyy.
        signedFields["sign"] = signFor(path, fields, secret());
        signedFields["xyy"] = xyy;
        const std::string form = platform::net::formEncode(signedFields);
        auto request = platform::net::Request::raw(serverUrl(path), compressed ? gzip(form) : form,
                                                   "application/x-www-form-urlencoded");
        if (compressed) request.headers.set("Content-Encoding", "gzip");
        auto result = platform::net::HttpClient::sendSynchronous(request);
        Json j = platform::parseJson(result.response.body);
        // An answer that is not JSON becomes a null value, which equals none of the expected
        // codes, so the check of the code fails.
        return j.is_discarded() ? Json() : j;
    }
};

TEST_F(ServerProbeTest, AnotherUserNeitherReadsNorChangesNorDeletesAUsersData) {
    Json owner = registerPhone("13800000101", kDigest);
    Json other = registerPhone("13800000102", kDigest);
    Json up = upload(owner, -2, 1700000000, track(3));
    ASSERT_EQ(up["code"], 0) << up.dump();
    const std::string id = up["runner_id"].dump();
    const std::string ownerId = owner["user_id"].dump(), otherId = other["user_id"].dump();
    // Joining is refused while run 7 does not exist and accepted once it has been added, so the
    // later refusals of the other user are not due to a missing run.
    ASSERT_EQ(post("/sport/join_group_run", {{"user_id", ownerId}, {"group_run_id", "7"}}, owner["xyy"])["code"], 1);
    appServer().addGroupRun(7, 300);
    ASSERT_EQ(post("/sport/join_group_run", {{"user_id", ownerId}, {"group_run_id", "7"}}, owner["xyy"])["code"], 0);
    Json order =
        post("/pay/get_order",
             {{"user_id", ownerId}, {"money", "9.9"}, {"pay_type", "1"}, {"pay_source", "mall"}, {"pay_id", "p1"}},
             owner["xyy"]);
    ASSERT_EQ(order["code"], 0) << order.dump();
    ASSERT_GT(appServer().addPrivateMessage(other["user_id"], owner["user_id"], "hello", 1700000000), 0);
    ASSERT_GT(appServer().addInboxMessage(owner["user_id"], {{"title", "t"}, {"time", 1700000000}}), 0);
    // Taken after the owner has a record, a group run, an order, a message and an inbox entry, so
    // the comparison has rows in which a change would show.
    const std::string before = stored();

    // Every route that names a user or a record, asked with the other user's
    // session, naming the owner or the owner's record.
    struct Case {
        const char* path;
        Json fields;
    } cases[] = {
        {"/sport/get_runner_info", {{"user_id", ownerId}, {"begin_cnt", "0"}, {"end_cnt", "10"}}},
        {"/sport/get_runner_path_data", {{"runner_id", id}}},
        {"/sport/get_runner_path_data", {{"runner_id", id}, {"user_id", ownerId}}},
        {"/sport/report_runner_info",
         {{"user_id", otherId},
          {"runner_id", id},
          {"kind_id", "0"},
          {"distance", "1"},
          {"cost_time", "1"},
          {"time", "1700000000"}}},
        {"/sport/report_runner_path_data", {{"user_id", otherId}, {"runner_id", id}, {"detail", track(1)}}},
        {"/sport/modify_runner_info", {{"user_id", otherId}, {"runner_id", id}, {"feeling", "mine now"}}},
        {"/sport/delete_runner_info", {{"user_id", otherId}, {"runner_id", id}}},
        {"/sport/delete_runner_info", {{"user_id", ownerId}, {"runner_id", id}}},
        {"/sport/modify_user_info", {{"user_id", ownerId}, {"nick", "taken"}}},
        {"/sport/change_passwd", {{"user_id", ownerId}, {"passwd", "926bb8e6c62c823e63afbd414e9229a7"}}},
        {"/zelvo7/get_user_sport_stat", {{"user_id", ownerId}, {"kind_id", "0"}}},
        {"/sport/get_user_week", {{"user_id", ownerId}}},
        {"/sport/get_user_run_aim_v2", {{"user_id", ownerId}}},
        {"/sport/draw_group_run_reward", {{"user_id", ownerId}, {"group_run_id", "7"}}},
        {"/sport/draw_group_run_reward", {{"user_id", otherId}, {"group_run_id", "7"}}},
        {"/sport/get_user_not_reward", {{"user_id", ownerId}, {"type", "get"}}},
        {"/sport/draw_new_reward", {{"user_id", ownerId}, {"re_type", "11"}}},
        {"/sport/get_user_reward", {{"user_id", ownerId}}},
        {"/sport/get_user_reward_detail", {{"user_id", ownerId}, {"begin_cnt", "0"}, {"end_cnt", "20"}}},
        {"/notify/get_user_notify", {{"user_id", ownerId}, {"notify_type", "all"}}},
        {"/message/user_msgs", {{"user_id", ownerId}, {"ts", "0"}, {"direct", "-1"}}},
        {"/bind/get_bind", {{"user_id", ownerId}}},
        {"/bind/get_user_bind_info", {{"user_id", ownerId}}},
        {"/bind/new_bind", {{"user_id", ownerId}, {"qq_openid", "Q1"}, {"access_token", "t"}}},
        {"/bind/unbind_qqwx", {{"user_id", ownerId}, {"oper_type", "unbind_qq"}}},
        {"/bind/union_bind",
         {{"user_id_master", otherId},
          {"user_id_slave", ownerId},
          {"xyy_master", other["xyy"]},
          {"xyy_slave", "0123456789abcdef0123456789abcdef"}}},
        {"/sport/logout", {{"user_id", ownerId}}},
        {"/sport/send_message", {{"from_user_id", ownerId}, {"to_user_id", otherId}, {"content", "as the owner"}}},
        {"/sport/get_message", {{"user_id", ownerId}, {"friend_user_id", otherId}}},
        {"/sport/read_message", {{"to_user_id", ownerId}, {"from_user_id", otherId}}},
        {"/message/mark_msg_read", {{"user_id", ownerId}, {"ts", "1800000000"}, {"direct", "-1"}}},
        {"/pay/get_order",
         {{"user_id", ownerId}, {"money", "1"}, {"pay_type", "1"}, {"pay_source", "m"}, {"pay_id", "x"}}},
        {"/pay/check_pay_info", {{"user_id", otherId}, {"out_to_order", order["order_id"]}}},
        {"/pay/check_pay_info", {{"user_id", ownerId}, {"out_to_order", order["order_id"]}}},
        {"/circle/add_dynamic_topic", {{"user_id", ownerId}, {"title", "not mine"}}},
        {"/sport/report_location", {{"user_id", ownerId}, {"longitude", "121.4"}, {"latitude", "31.2"}}},
        {"/sport/report_running", {{"user_id", ownerId}, {"kind_id", "0"}}},
        {"/sport/draw_share_reward", {{"user_id", ownerId}, {"operation", "2"}}},
        {"/sport/join_group_run", {{"user_id", ownerId}, {"group_run_id", "7"}}},
    };
    for (const auto& c : cases) {
        Json answer = post(c.path, c.fields, other["xyy"]);
        // Any code but 0 will do, because the routes may refuse in different ways. The two checks
        // below make sure that a refusal does not carry a track or a list of records along with
        // it.
        EXPECT_NE(answer["code"], 0) << c.path << " " << answer.dump();
        EXPECT_FALSE(answer.contains("detail")) << c.path;
        EXPECT_FALSE(answer.contains("infos") && !answer["infos"].empty()) << c.path;
    }
    // A route could refuse and still have written something, which the answers alone would not
    // show.
    EXPECT_EQ(stored(), before);
    // The cases included a logout and a password change in the owner's name, and the owner's
    // session must have outlived both.
    EXPECT_EQ(post("/sport/check_xyy", {{"user_id", ownerId}}, owner["xyy"])["code"], 0);

    // The record ids around the owner's lead the other user nowhere.
    const auto first = up["runner_id"].get<std::int64_t>();
    // These 41 ids include the owner's real one. It gets the same code and words as an id without
    // a record, so the answer does not tell the other user that the record exists.
    for (std::int64_t probe = first - 20; probe <= first + 20; ++probe) {
        Json answer = post("/sport/get_runner_path_data", {{"runner_id", std::to_string(probe)}}, other["xyy"]);
        ASSERT_EQ(answer["code"], 1) << probe;
        EXPECT_EQ(answer["msg"], "there is no record " + std::to_string(probe));
    }
    // The owner still reads all of it.
    Json mine = post("/sport/get_runner_path_data", {{"runner_id", id}}, owner["xyy"]);
    ASSERT_EQ(mine["code"], 0);
    // The track comes back as a JSON text inside the JSON answer, so it has to be parsed again
    // before its points can be counted.
    EXPECT_EQ(platform::parseJson(mine["detail"].get<std::string>()).size(), 3u);
    EXPECT_EQ(post("/sport/get_runner_info", {{"user_id", ownerId}}, owner["xyy"])["total_cnt"], 1);
}

TEST_F(ServerProbeTest, AGuessedCodeIsVoidAfterFiveWrongTriesAndCodesExpire) {
    const std::string phone = "13800000103";
    ASSERT_EQ(post("/sport/send_phone_verify_code", {{"phone", phone}})["code"], 0);
    const std::string code = appServer().smsCode(phone).value();
    // The code is not known in advance, so the wrong guess is chosen to differ from it: 111111, or
    // 222222 if the code happens to be 111111.
    const std::string wrong = code == "111111" ? "222222" : "111111";
    for (int i = 0; i < 5; ++i) {
        Json answer = post("/sport/check_phone_verify_code", {{"phone", phone}, {"verify_code", wrong}});
        ASSERT_EQ(answer["msg"], "the code is wrong") << i;
    }
    // Once five tries are spent the right code is refused in the same words as a wrong one, so
    // further guesses learn nothing.
    for (const std::string& guess : {wrong, code}) {
        Json answer = post("/sport/check_phone_verify_code", {{"phone", phone}, {"verify_code", guess}});
        EXPECT_EQ(answer["code"], -101);
        EXPECT_EQ(answer["msg"], "too many wrong tries of this code: ask for a new one later");
    }
    // The number was never confirmed by a code, so it cannot be registered either.
    EXPECT_EQ(post("/sport/register", {{"phone", phone}, {"passwd", kDigest}})["code"], 1);

    // A new code, right at once, is used up by its check.
    advanceServerClock(61);
    ASSERT_EQ(post("/sport/send_phone_verify_code", {{"phone", phone}})["code"], 0);
    const std::string second = appServer().smsCode(phone).value();
    EXPECT_EQ(post("/sport/check_phone_verify_code", {{"phone", phone}, {"verify_code", second}})["code"], 0);
    // The same code fails the second time, because a successful check uses it up.
    EXPECT_EQ(post("/sport/check_phone_verify_code", {{"phone", phone}, {"verify_code", second}})["code"], 1);

    // A code not checked in ten minutes has expired.
    advanceServerClock(61);
    ASSERT_EQ(post("/sport/send_phone_verify_code", {{"phone", phone}})["code"], 0);
    const std::string third = appServer().smsCode(phone).value();
    // One second past the ten minutes.
    advanceServerClock(601);
    EXPECT_EQ(post("/sport/check_phone_verify_code", {{"phone", phone}, {"verify_code", third}})["msg"],
              "the code has expired: ask for a new one");

    // Ten codes a day per number, then none until the day has passed.
    for (int i = 3; i < 10; ++i) {
        advanceServerClock(61);
        ASSERT_EQ(post("/sport/send_phone_verify_code", {{"phone", phone}})["code"], 0) << i;
    }
    // The same 61 seconds as before the accepted requests, so the refusal comes from the day's
    // count and not from asking too soon. The message checked below tells the two apart.
    advanceServerClock(61);
    Json more = post("/sport/send_phone_verify_code", {{"phone", phone}});
    EXPECT_EQ(more["code"], -101);
    EXPECT_EQ(more["msg"], "this number has had its codes for today: try again tomorrow");
    advanceServerClock(86400);
    EXPECT_EQ(post("/sport/send_phone_verify_code", {{"phone", phone}})["code"], 0);
}

TEST_F(ServerProbeTest, WrongPasswordsMakeTheNumberWaitLongerEachTime) {
    const std::string phone = "13800000104";
    Json me = registerPhone(phone, kDigest);
    const std::string wrongDigest = "926bb8e6c62c823e63afbd414e9229a7";
    auto login = [&](const std::string& digest) {
        return post("/sport/login", {{"phone", phone}, {"passwd", digest}});
    };
    // The message is compared as well as the code, to show that the fifth failure is still
    // answered as a plain wrong password and the wait begins only with the next try.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(login(wrongDigest)["msg"], "the number or the password is wrong") << i;
    // Now even the right password waits a minute, then two after the next failure.
    Json held = login(kDigest);
    EXPECT_EQ(held["code"], -101);
    EXPECT_EQ(held["msg"], "too many wrong passwords for this number: try again in 60 s");
    // A held login must not give out a session although the password was right.
    EXPECT_FALSE(held.contains("xyy"));
    advanceServerClock(61);
    // The wait is over, so this try is judged again. As it fails, the next wait doubles from 60 to
    // 120 seconds at once, without five new failures.
    EXPECT_EQ(login(wrongDigest)["code"], 1);
    EXPECT_EQ(login(kDigest)["msg"], "too many wrong passwords for this number: try again in 120 s");
    advanceServerClock(121);
    Json in = login(kDigest);
    ASSERT_EQ(in["code"], 0) << in.dump();
    // A success starts the count again.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(login(wrongDigest)["code"], 1);
    EXPECT_EQ(login(kDigest)["code"], 0);

    // A number without an account is limited alike.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(post("/sport/login", {{"phone", "13800000199"}, {"passwd", wrongDigest}})["code"], 1);
    // The sixth try is held just as for a real account, so the limit does not reveal which numbers
    // are registered.
    EXPECT_EQ(post("/sport/login", {{"phone", "13800000199"}, {"passwd", wrongDigest}})["code"], -101);

    // The limit outlives a restart of the server.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(login(wrongDigest)["code"], 1);
    restartServer();
    EXPECT_EQ(login(kDigest)["code"], -101);
}

TEST_F(ServerProbeTest, ValuesTheServerMustNotStoreAreRefused) {
    Json me = registerPhone("13800000105", kDigest);
    const std::string uid = me["user_id"].dump();
    auto withPoints = [](const Json& points) { return points.dump(); };
    const Json good = platform::parseJson(track(2));
    // Spoils point 0 of a valid track of two points and leaves the other alone, which is why the
    // expected messages name point 0. A null value removes the key instead of storing null.
    auto bad = [&](const char* key, const Json& value) {
        Json points = good;
        if (value.is_null() && std::string(key) != "null") points[0].erase(key);
        else points[0][key] = value;
        return withPoints(points);
    };
    Json noPlace = good;
    // Both a and latitude hold the latitude, so both have to go before the point has none.
    for (const char* key : {"a", "latitude"}) noPlace[0].erase(key);
    struct Case {
        const char* field;
        // A std::string and not a C string, because one value contains a NUL byte and needs its
        // length of 9 given: 2 letters, the NUL and 6 more. Several of the number texts, such as
        // 0x10, inf and a leading space, are forms that C's strtod would accept. The other feeling
        // values are byte sequences that are not valid UTF-8.
        std::string value;
        const char* msg;
    } cases[] = {
        {"distance", "0x10", "distance must be a number, not '0x10'"},
        {"distance", " 5", "distance must be a number, not ' 5'"},
        {"distance", "5 ", "distance must be a number, not '5 '"},
        {"distance", "+5", "distance must be a number, not '+5'"},
        {"distance", "inf", "distance must be a number, not 'inf'"},
        {"distance", "nan", "distance must be a number, not 'nan'"},
        {"distance", "1e999", "distance must be a number, not '1e999'"},
        {"distance", ".5", "distance must be a number, not '.5'"},
        {"cost_time", "0x1p4", "cost_time must be a number, not '0x1p4'"},
        {"detail", bad("latitude", 91), "detail: point 0 has an impossible latitude"},
        {"detail", bad("a", 91000001), "detail: point 0 has an impossible a"},
        {"detail", bad("longitude", -180.5), "detail: point 0 has an impossible longitude"},
        {"detail", bad("latitude", "31.2"), "detail: point 0 has an impossible latitude"},
        {"detail", noPlace.dump(), "detail: point 0 has no latitude"},
        {"detail", bad("time", Json()), "detail: point 0 has no time or an impossible one"},
        {"detail", bad("time", -1), "detail: point 0 has no time or an impossible one"},
        {"detail", bad("time", "1700000000"), "detail: point 0 has no time or an impossible one"},
        {"feeling", std::string("ok\0hidden", 9), "the field feeling holds a NUL byte or is not UTF-8 text"},
        {"feeling", "\xff\xfe", "the field feeling holds a NUL byte or is not UTF-8 text"},
        {"feeling", "\xc0\xaf", "the field feeling holds a NUL byte or is not UTF-8 text"},
        {"feeling", "\xed\xa0\x80", "the field feeling holds a NUL byte or is not UTF-8 text"},
        {"feeling", "caf\xc3", "the field feeling holds a NUL byte or is not UTF-8 text"},
    };
    for (const auto& c : cases) {
        Json fields = {{"user_id", uid},       {"kind_id", "0"},    {"distance", "5012.5"}, {"cost_time", "1800"},
                       {"time", "1700000000"}, {"runner_id", "-2"}, {"detail", track(2)}};
        // The rest of the form is valid and the same as in an accepted upload, so the refusal can
        // only come from this one field.
        fields[c.field] = c.value;
        Json answer = post("/sport/report_runner_info", fields, me["xyy"]);
        EXPECT_EQ(answer["code"], 1) << c.msg;
        EXPECT_EQ(answer["msg"], c.msg);
    }
    // Not one of the refused uploads may have left a record behind.
    EXPECT_EQ(records(), 0);

    // Well-formed texts of any script come back as they were sent.
    const std::string feeling = "\xe5\xbe\x88\xe5\xa5\xbd \xf0\x9f\x8f\x83 caf\xc3\xa9";
    // The number check must not be too strict either: a minus sign before zero and an exponent are
    // accepted, and 1.5e3 is read back as 1500.
    Json fields = {{"user_id", uid},       {"kind_id", "0"},    {"distance", "-0"},   {"cost_time", "1.5e3"},
                   {"time", "1700000000"}, {"runner_id", "-2"}, {"detail", track(2)}, {"feeling", feeling}};
    ASSERT_EQ(post("/sport/report_runner_info", fields, me["xyy"])["code"], 0);
    Json list = post("/sport/get_runner_info", {{"user_id", uid}}, me["xyy"]);
    ASSERT_EQ(list["infos"].size(), 1u);
    EXPECT_EQ(list["infos"][0]["feeling"], feeling);
    EXPECT_EQ(list["infos"][0]["cost_time"], 1500);
}

TEST_F(ServerProbeTest, ABodyOverTheLimitGetsTheSizeRefusalAndACompressedOneIsRead) {
    Json me = registerPhone("13800000106", kDigest);
    const Json fields = {{"user_id", me["user_id"].dump()},
                         {"kind_id", "0"},
                         {"distance", "5012.5"},
                         {"cost_time", "1800"},
                         {"time", "1700000000"},
                         {"runner_id", "-2"},
                         {"detail", track(4000)}};
    const std::size_t form = platform::net::formEncode(fields).size();
    // Makes sure the form really is too big before the refusal is tested. The sign and xyy that
    // postBody adds are not counted here and only make it bigger.
    ASSERT_GT(form, 256u * 1024);
    Json plain = postBody("/sport/report_runner_info", fields, me["xyy"], false);
    EXPECT_EQ(plain["code"], 1);
    EXPECT_NE(plain["msg"].get<std::string>().find("over the limit of 262144 bytes"), std::string::npos)
        << plain.dump();
    // Far over the wire's bound too.
    Json huge = fields;
    // Five times as many points as before. The sender must still receive a readable answer with
    // the limit in it, and not just a closed connection.
    huge["detail"] = track(20000);
    Json far = postBody("/sport/report_runner_info", huge, me["xyy"], false);
    EXPECT_NE(far["msg"].get<std::string>().find("over the limit of 262144 bytes"), std::string::npos) << far.dump();
    EXPECT_EQ(records(), 0);

    // The same form compressed is still over the limit once inflated.
    Json packed = postBody("/sport/report_runner_info", fields, me["xyy"], true);
    EXPECT_NE(packed["msg"].get<std::string>().find("over the limit"), std::string::npos) << packed.dump();
    // A form under the limit, compressed, is stored whole.
    Json fits = fields;
    fits["detail"] = track(1200);
    Json stored = postBody("/sport/report_runner_info", fits, me["xyy"], true);
    ASSERT_EQ(stored["code"], 0) << stored.dump();
    Json path = post("/sport/get_runner_path_data", {{"runner_id", stored["runner_id"].dump()}}, me["xyy"]);
    // Compared as text, so a track that was cut short or rewritten on its way through the
    // compressed body would fail.
    EXPECT_EQ(path["detail"], fits["detail"]);
    // A small body inflating to far more than the limit is cut off.
    Json bomb = fields;
    // 64 MiB of one letter is 256 times the limit, yet shrinks to a tiny part of that when
    // compressed.
    bomb["feeling"] = std::string(64u << 20, 'a');
    Json cut = postBody("/sport/report_runner_info", bomb, me["xyy"], true);
    EXPECT_NE(cut["msg"].get<std::string>().find("over the limit of 262144 bytes"), std::string::npos) << cut.dump();
    // A body that is not gzip at all.
    auto request = platform::net::Request::raw(serverUrl("/sport/report_runner_info"), "user_id=1&sign=x",
                                               "application/x-www-form-urlencoded");
    request.headers.set("Content-Encoding", "gzip");
    Json broken = platform::parseJson(platform::net::HttpClient::sendSynchronous(request).response.body);
    // A missing code reads as 0 and fails the check, so the server has to give a proper refusal.
    EXPECT_EQ(broken.value("code", 0), 1) << broken.dump();
    // Only the compressed form under the limit was stored.
    EXPECT_EQ(records(), 1);
}

// Uses no fixture and so no server: the fixture lowers the limits, and this is about the default
// ones.
TEST(ServerLimitsTest, TheDefaultLimitTakesADayLongRide) {
    platform::appserver::ServerOptions defaults;
    // A point a second for 24 hours, as the app writes each point, as a form.
    Json point = {{"a", 31230000},         {"b", 121470000},          {"pointId", 123456},
                  {"runId", -2},           {"time", 1700000000},      {"g", 5.0},
                  {"latitude", 31.230001}, {"longitude", 121.470001}, {"intro", "{\"altitude\":12.5}"}};
    // Measures one point as it travels, percent-encoded, and takes off the 2 characters of the
    // field name and its equals sign. The opening bracket is counted with each point though a real
    // list has just one, so the estimate errs on the large side.
    const std::size_t perPoint = platform::net::formEncode({{"d", "[" + point.dump() + ","}}).size() - 2;
    // One point a second makes 86400 points, and 4096 bytes are left over for the rest of the
    // form.
    EXPECT_GT(defaults.maxFormBytes, perPoint * 86400 + 4096);
}

TEST_F(ServerProbeTest, TheRecordListPagesThroughAnyNumberOfRecords) {
    Json me = registerPhone("13800000107", kDigest);
    const std::string uid = me["user_id"].dump();
    constexpr int kMany = 1050;
    // Each run has its own local number, from -2 down to -1051, and starts 600 seconds after the
    // one before, so the order by time is clear.
    for (int i = 0; i < kMany; ++i) ASSERT_EQ(upload(me, -2 - i, 1600000000 + i * 600, "[]")["code"], 0) << i;
    Json all = post("/sport/get_runner_info", {{"user_id", uid}, {"begin_cnt", "0"}, {"end_cnt", "1050"}}, me["xyy"]);
    ASSERT_EQ(all["code"], 0) << all.dump().substr(0, 200);
    EXPECT_EQ(all["total_cnt"], kMany);
    // The whole range is asked for at once and must come back complete, without a smaller page
    // size cutting it.
    EXPECT_EQ(all["infos"].size(), 1050u);
    Json tail =
        post("/sport/get_runner_info", {{"user_id", uid}, {"begin_cnt", "1000"}, {"end_cnt", "2000"}}, me["xyy"]);
    ASSERT_EQ(tail["code"], 0);
    // The range ends far beyond the last record, so it yields just the 50 that remain after
    // position 1000.
    ASSERT_EQ(tail["infos"].size(), 50u);
    EXPECT_EQ(tail["infos"].back()["time"], 1600000000);  // the oldest comes last
}

TEST_F(ServerProbeTest, TheWeeklyReportCutsWeeksAtTheUsersMidnight) {
    Json me = registerPhone("13800000108", kDigest);
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    // Monday 00:00 of this week at UTC-5, and a run an hour after it.
    constexpr std::int64_t kZone = -5 * 3600, kWeek = 7 * 86400;
    // Day 0 of Unix time was a Thursday and the first Monday was day 4, so four days are taken off
    // before rounding down to whole weeks and added again afterwards. For now = 1700000000 this
    // gives local 1699636400, rounded down to 1699488000, and monday 1699851600, which is 05:00
    // UTC or midnight at UTC-5.
    const std::int64_t local = now + kZone - 4 * 86400;
    const std::int64_t monday = (local / kWeek) * kWeek + 4 * 86400 - kZone;
    ASSERT_EQ(upload(me, -2, monday + 3600, track(2, monday + 3600))["code"], 0);
    struct Case {
        const char* zone;
        // The same zone in seconds. Minutes take the sign of the hours, so -3:30 is -12600.
        std::int64_t offset;
    } cases[] = {{"-5", -5 * 3600},
                 {"0", 0},
                 {"+8", 8 * 3600},
                 {"+14", 14 * 3600},
                 {"+5:45", 5 * 3600 + 2700},
                 {"-3:30", -(3 * 3600 + 1800)},
                 {"+0:30", 1800}};
    for (const auto& c : cases) {
        Json week = post("/sport/get_user_week", {{"user_id", me["user_id"].dump()}, {"timezone", c.zone}}, me["xyy"]);
        ASSERT_EQ(week["code"], 0) << c.zone;
        const std::int64_t begin = week["begin_time"];
        // C++ keeps the sign of a negative remainder, so a day is added and the remainder taken
        // again to bring it into 0 to 86399.
        EXPECT_EQ(((begin + c.offset) % 86400 + 86400) % 86400, 0) << c.zone;  // the zone's midnight
        // Together with the next check this puts now inside the reported week, from its begin up
        // to but not including the begin of the next.
        EXPECT_LE(begin, now) << c.zone;
        EXPECT_GT(begin + kWeek, now) << c.zone;
        // The run was placed by the Monday of UTC-5, so only that zone has an exact begin and day
        // to compare. The distance 5012.5 is reported as the whole number 5012.
        if (c.offset == kZone) {
            EXPECT_EQ(begin, monday);
            EXPECT_EQ(week["days_distances"]["1"], 5012);  // Monday's run is Monday's
        }
    }
    // +14 was accepted above, so the limit lies between the two, and +14:30 below is already too
    // far.
    EXPECT_EQ(post("/sport/get_user_week", {{"user_id", me["user_id"].dump()}, {"timezone", "+15"}}, me["xyy"])["code"],
              1);
    // Minutes need a colon and two digits below 60, and a zone's name is not understood.
    for (const char* bad : {"Europe/Paris", "+5:7", "+5:60", "+5:", "+14:30", "+5.75"})
        EXPECT_EQ(
            post("/sport/get_user_week", {{"user_id", me["user_id"].dump()}, {"timezone", bad}}, me["xyy"])["code"], 1)
            << bad;
}

TEST_F(ServerProbeTest, TheStoreAndTheLogAreTheServersAlone) {
    registerPhone("13800000109", kDigest);
    for (const char* name : {"/store.db", "/server.log"}) {
        // The word struct is needed because stat is also the name of the function called below.
        struct stat st {};
        ASSERT_EQ(::stat((appServer().dataDir() + name).c_str(), &st), 0) << name;
        // The mask keeps the permission bits and drops the file type that st_mode also holds. 0600
        // lets only the file's owner read and write.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    // A store made readable by others is closed again at the next start.
    ::chmod((appServer().dataDir() + "/store.db").c_str(), 0644);
    // The mode was loosened on an existing file, so setting it only when the store is first
    // created would not pass this.
    restartServer();
    struct stat st {};
    ASSERT_EQ(::stat((appServer().dataDir() + "/store.db").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
