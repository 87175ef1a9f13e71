// The server's routes over raw signed requests: accounts, sessions, records,
// storage, limits and what survives a restart.
#include <cmath>
#include <ctime>
#include <map>

#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"
#include "server_support.h"

namespace {

using appservertest::kDigest;

// The tests build form fields by hand and send them to a running server, then check both the
// answers and the rows left in its store. Some also move the server's clock or restart it, which
// affects every later request in the same test.
class ServerRoutesTest : public appservertest::ServerTest {
protected:
    // The limits are kept small so that a test can exceed them cheaply: a 70 KB form goes over
    // 65536 bytes, and a 40 KB file goes over 32768.
    void adjustServerOptions(platform::appserver::ServerOptions& o) override {
        o.maxFormBytes = 64 * 1024;
        o.maxFileBytes = 32 * 1024;
    }
    // A valid upload of one record, with every value as form text. The tests pass a negative
    // localId for a record known only to the phone, and the server's own id to address a record it
    // already holds. Changing one field of the result gives a request with a single fault.
    Json run(std::int64_t user, std::int64_t localId, std::int64_t time, const std::string& detail) {
        return {{"user_id", std::to_string(user)},
                {"kind_id", "0"},
                {"distance", "5012.5"},
                {"cost_time", "1800"},
                {"avg_pace", "359"},
                {"time", std::to_string(time)},
                {"runner_id", std::to_string(localId)},
                {"detail", detail}};
    }
    // Each point gives its position twice: as whole numbers in a and b, and in degrees. The scale
    // is a million, so point 0 has a = 31230000 and latitude 31.23. The result is text because the
    // detail field carries JSON inside a form field.
    static std::string points(int n) {
        Json list = Json::array();
        for (int i = 0; i < n; ++i)
            list.push_back({{"a", 31230000 + i},
                            {"b", 121470000 + i},
                            {"time", 1700000000 + i},
                            {"latitude", 31.23 + i * 1e-6},
                            {"longitude", 121.47 + i * 1e-6}});
        return list.dump();
    }
};

TEST_F(ServerRoutesTest, RegistrationBySmsCodeThenSignInWithTheDigest) {
    const std::string phone = "13800000000";
    // Code 9 answers for a number that has no account; once registered, the same request gives the
    // user_id.
    EXPECT_EQ(post("/sport/get_phone_registerd", {{"phone", phone}})["code"], 9);
    // Registration depends on an earlier code check for the same number, so the order is send,
    // check, register.
    EXPECT_EQ(post("/sport/register", {{"phone", phone}, {"passwd", kDigest}})["msg"],
              "check the number with the code sent to it first");

    ASSERT_EQ(post("/sport/send_phone_verify_code", {{"phone", phone}})["code"], 0);
    auto code = appServer().smsCode(phone);
    // The code is optional and is dereferenced below, so the test has to stop here if there is
    // none.
    ASSERT_TRUE(code);
    EXPECT_EQ(code->size(), 6u);
    auto log = platform::files::read(appServer().dataDir() + "/server.log");
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("verification code " + *code), std::string::npos);
    // Asking again at once is refused with -101 and must not replace the code, because the value
    // read above is used for the check further down.
    EXPECT_EQ(post("/sport/send_phone_verify_code", {{"phone", phone}})["code"], -101);
    EXPECT_EQ(appServer().smsCode(phone), code);  // the first code still holds

    // The guess is switched when the real code happens to be 111111, so it can never be right by
    // chance. A wrong guess does not use up the code: the right one is accepted straight after it.
    const std::string wrong = *code == "111111" ? "222222" : "111111";
    EXPECT_EQ(post("/sport/check_phone_verify_code", {{"phone", phone}, {"verify_code", wrong}})["msg"],
              "the code is wrong");
    Json checked = post("/sport/check_phone_verify_code", {{"phone", phone}, {"verify_code", *code}});
    EXPECT_EQ(checked["code"], 0);
    EXPECT_FALSE(checked.contains("xyy"));  // not an account yet

    Json made = post("/sport/register", {{"phone", phone}, {"passwd", kDigest}, {"nick", phone}});
    ASSERT_EQ(made["code"], 0) << made.dump();
    EXPECT_GT(made["user_id"].get<long>(), 10000);
    EXPECT_EQ(made["xyy"].get<std::string>().size(), 32u);
    // A number that already has an account gets code 2, even with the same digest.
    EXPECT_EQ(post("/sport/register", {{"phone", phone}, {"passwd", kDigest}})["code"], 2);
    EXPECT_EQ(post("/sport/get_phone_registerd", {{"phone", phone}})["user_id"], made["user_id"]);

    Json in = post("/sport/login", {{"phone", phone}, {"passwd", kDigest}});
    ASSERT_EQ(in["code"], 0);
    EXPECT_EQ(in["user_id"], made["user_id"]);
    EXPECT_EQ(in["phone"], phone);
    // Signing in makes a new session token; it does not hand back the one from registration.
    EXPECT_NE(in["xyy"], made["xyy"]);
    // The digest is well formed, so the refusal comes from comparing passwords and not from the
    // format check. The message leaves open whether the number or the password was wrong.
    EXPECT_EQ(post("/sport/login", {{"phone", phone}, {"passwd", "926bb8e6c62c823e63afbd414e9229a7"}})["msg"],
              "the number or the password is wrong");

    // The store keeps neither the digest nor the session tokens as sent.
    const std::string users = appServer().rows("users").dump();
    EXPECT_EQ(users.find(kDigest), std::string::npos);
    // The raw bytes of the store file are searched, so a token kept as sent would be found in
    // whichever table it lay.
    const auto store = platform::files::read(appServer().dataDir() + "/store.db");
    ASSERT_TRUE(store);
    EXPECT_EQ(store->find(in["xyy"].get<std::string>()), std::string::npos);
}

TEST_F(ServerRoutesTest, MalformedAccountFieldsAreRefusedWithAMessage) {
    // Each case breaks one rule, and the exact message shows which check answered. The password
    // case uses a number without an account and still gets the format message, so the format is
    // checked before the account is looked up.
    struct Case {
        const char* path;
        Json fields;
        const char* msg;
    } cases[] = {
        {"/sport/send_phone_verify_code", Json::object(), "the field phone is required"},
        {"/sport/send_phone_verify_code", {{"phone", "12ab"}}, "phone must be a telephone number of 5 to 20 digits"},
        {"/sport/login",
         {{"phone", "13800000000"}, {"passwd", "secret"}},
         "passwd must be the password's MD5 digest (32 hexadecimal digits)"},
        {"/sport/get_user_id_by_device", Json::object(), "the field device_id is required"},
        {"/sport/no_such_route", Json::object(),
         "/sport/no_such_route is not served by this stand-in of the app's server"},
    };
    for (const auto& c : cases) {
        Json answer = post(c.path, c.fields);
        EXPECT_EQ(answer["code"], 1) << c.path;
        EXPECT_EQ(answer["msg"], c.msg) << c.path;
    }
    // None of the refused requests may have left an account behind.
    EXPECT_EQ(appServer().summary()["users"], 0);
}

TEST_F(ServerRoutesTest, SessionsAreCheckedAndExpire) {
    Json me = registerPhone("13800000001", kDigest);
    const std::string uid = me["user_id"].dump();
    const std::string xyy = me["xyy"];
    EXPECT_EQ(post("/sport/check_xyy", {{"user_id", uid}}, xyy)["code"], 0);
    EXPECT_EQ(post("/sport/check_xyy", {{"user_id", uid}})["code"], 4004);                      // no token
    EXPECT_EQ(post("/sport/check_xyy", {{"user_id", uid}}, "0123456789abcdef")["code"], 4004);  // unknown
    // The token and user_id are good here, but client_user_id names someone else, and that alone
    // is enough for a refusal.
    EXPECT_EQ(post("/sport/check_xyy", {{"user_id", uid}, {"client_user_id", "99999"}}, xyy)["code"], 4004);
    EXPECT_EQ(post("/sport/check_xyy", {{"user_id", "99999"}}, xyy)["msg"], "user_id is not the signed-in user");

    // The clock moves on by 31 days, 2678400 seconds, which is longer than a session lasts. The
    // token is still recognised afterwards, so the answer can say that it expired.
    advanceServerClock(31 * 86400.0);
    Json stale = post("/sport/get_runner_info", {{"user_id", uid}}, xyy);
    EXPECT_EQ(stale["code"], 4004);
    EXPECT_EQ(stale["msg"], "the session has expired: sign in again");

    // The old session is dead after the clock's move, so a new one is needed to test signing out.
    // Logging out ends a session at once, without waiting for it to expire.
    Json again = post("/sport/login", {{"phone", "13800000001"}, {"passwd", kDigest}});
    EXPECT_EQ(post("/sport/logout", {{"user_id", uid}}, again["xyy"])["code"], 0);
    EXPECT_EQ(post("/sport/check_xyy", {{"user_id", uid}}, again["xyy"])["code"], 4004);
}

TEST_F(ServerRoutesTest, ARecordWithItsPointsIsListedFetchedAndDeletedByItsOwnerOnly) {
    Json me = registerPhone("13800000002", kDigest);
    Json other = registerPhone("13800000003", kDigest);
    const std::string uid = me["user_id"].dump();

    Json up = post("/sport/report_runner_info", run(me["user_id"], -2, 1700000000, points(3)), me["xyy"]);
    ASSERT_EQ(up["code"], 0) << up.dump();
    const auto id = up["runner_id"].get<std::int64_t>();
    EXPECT_GT(id, 50000);
    // The same local record sent again is the same server record.
    EXPECT_EQ(post("/sport/report_runner_info", run(me["user_id"], -2, 1700000000, points(4)), me["xyy"])["runner_id"],
              id);
    // The second upload replaced the first instead of adding a record. It carried four points
    // instead of three, so the count of 4 in the list below shows that the new content was kept.
    EXPECT_EQ(records(), 1);

    Json list = post("/sport/get_runner_info", {{"user_id", uid}, {"begin_cnt", "0"}, {"end_cnt", "1"}}, me["xyy"]);
    ASSERT_EQ(list["code"], 0);
    EXPECT_EQ(list["total_cnt"], 1);
    EXPECT_EQ(list["total_distance"], 5012.5);
    ASSERT_EQ(list["infos"].size(), 1u);
    EXPECT_EQ(list["infos"][0]["runner_id"], id);
    EXPECT_EQ(list["infos"][0]["points"], 4);
    // The list gives only the number of points; the points themselves are fetched record by record
    // through get_runner_path_data.
    EXPECT_FALSE(list["infos"][0].contains("detail"));
    // The record is of kind 0, so a list filtered by kind 3 is empty.
    EXPECT_EQ(post("/sport/get_runner_info", {{"user_id", uid}, {"kind_id", "3"}}, me["xyy"])["total_cnt"], 0);

    Json path = post("/sport/get_runner_path_data", {{"runner_id", std::to_string(id)}}, me["xyy"]);
    ASSERT_EQ(path["code"], 0);
    EXPECT_EQ(platform::parseJson(path["detail"].get<std::string>()).size(), 4u);

    // Another user may neither overwrite nor delete it.
    Json foreign = run(me["user_id"], id, 1700000000, points(1));
    EXPECT_EQ(post("/sport/report_runner_info", foreign, other["xyy"])["msg"], "user_id is not the signed-in user");
    foreign["user_id"] = other["user_id"].dump();
    EXPECT_EQ(post("/sport/report_runner_info", foreign, other["xyy"])["msg"],
              "user " + other["user_id"].dump() + " has no record " + std::to_string(id));
    Json del = {{"user_id", other["user_id"].dump()}, {"runner_id", std::to_string(id)}};
    EXPECT_EQ(post("/sport/delete_runner_info", del, other["xyy"])["code"], 1);
    EXPECT_EQ(records(), 1);

    // The same request with only the user and session changed to the owner's now succeeds.
    del["user_id"] = uid;
    EXPECT_EQ(post("/sport/delete_runner_info", del, me["xyy"])["code"], 0);
    EXPECT_EQ(records(), 0);
    EXPECT_EQ(post("/sport/get_runner_path_data", {{"runner_id", std::to_string(id)}}, me["xyy"])["code"], 1);
}

TEST_F(ServerRoutesTest, TheDailyAimCountsTodaysRecordsOfEachKind) {
    Json me = registerPhone("13800000004", kDigest);
    const std::string uid = me["user_id"].dump();
    // Midnight of the server's day (China time) and an hour after it.
    const double now = static_cast<double>(std::time(nullptr));
    // The time is shifted to UTC+8, cut down to a whole day and shifted back. For 1700000000 this
    // gives 1700028800, then 1700006400, then 1699977600. Cutting without the shift would give
    // midnight in UTC, eight hours off.
    const auto midnight = static_cast<std::int64_t>(std::floor((now + 8 * 3600) / 86400) * 86400 - 8 * 3600);
    Json ride = run(me["user_id"], -2, midnight + 60, points(2));
    ride["kind_id"] = "3";
    ASSERT_EQ(post("/sport/report_runner_info", ride, me["xyy"])["code"], 0);
    // One minute before midnight belongs to the day before. It has the same distance and kind as
    // the first ride, so counting it by mistake would give 10025 instead of 5012.5.
    Json earlier = run(me["user_id"], -3, midnight - 60, points(2));
    earlier["kind_id"] = "3";
    ASSERT_EQ(post("/sport/report_runner_info", earlier, me["xyy"])["code"], 0);
    ASSERT_EQ(post("/sport/report_runner_info", run(me["user_id"], -4, midnight + 120, points(2)), me["xyy"])["code"],
              0);

    Json aim = post("/sport/get_user_run_aim_v2", {{"user_id", uid}}, me["xyy"]);
    ASSERT_EQ(aim["code"], 0) << aim.dump();
    ASSERT_EQ(aim["day_infos"].size(), 3u);
    // Keyed by kind, so the distance checks do not depend on the order of day_infos.
    std::map<std::int64_t, double> today;
    for (const Json& d : aim["day_infos"]) today[d["kind_id"].get<std::int64_t>()] = d["today_distance"].get<double>();
    EXPECT_EQ(today[3], 5012.5);  // yesterday's ride is not today's
    EXPECT_EQ(today[0], 5012.5);
    EXPECT_EQ(today[4], 0);
    EXPECT_EQ(aim["day_infos"][1]["status"], 3);  // the 2 km aim reached
    EXPECT_EQ(post("/sport/get_user_run_aim_v2", {{"user_id", uid}}, "0123456789abcdef")["code"], 4004);
}

TEST_F(ServerRoutesTest, MalformedOrOversizedUploadsChangeNothing) {
    Json me = registerPhone("13800000004", kDigest);
    ASSERT_EQ(post("/sport/report_runner_info", run(me["user_id"], -2, 1700000000, points(2)), me["xyy"])["code"], 0);
    // The whole table as text: comparing it at the end shows a row that was added, removed or
    // changed.
    const std::string before = appServer().rows("records").dump();
    // The detail cases also fix how a point is read. Of two latitudes the last counts, so 30
    // followed by true is impossible. A latitude nested in another field does not count. A null
    // latitude falls back on a, so with a = 30000000 the fault named is b, whose -190000000 would
    // be -190 degrees. Brackets nested 300 deep are refused as if they were not JSON.
    struct Case {
        const char* key;
        Json value;  // null: leave the field out
        const char* msg;
    } cases[] = {
        {"distance", "far", "distance must be a number, not 'far'"},
        {"distance", "-1", "distance must lie between 0 and 10000000"},
        {"kind_id", nullptr, "the field kind_id is required"},
        {"time", "1.5", "time must be a whole number, not '1.5'"},
        {"time", "99999999999999999999", "time must be a whole number, not '99999999999999999999'"},
        {"detail", "{", "detail must be the JSON text of a list of points"},
        {"detail", "[1,2]", "detail must list point dictionaries"},
        {"detail", "[{\"a\":\"x\"}]", "detail: point 0 has an impossible a"},
        // The first fault in the list's order, and only for a text that reads as JSON.
        {"detail", "{\"latitude\":30}", "detail must be the JSON text of a list of points"},
        {"detail", "[1,{\"a\":\"x\"}]", "detail must list point dictionaries"},
        {"detail", "[{\"a\":\"x\"},[1]", "detail must be the JSON text of a list of points"},
        {"detail", "[{\"latitude\":30,\"longitude\":120,\"time\":1},{\"latitude\":91,\"longitude\":1,\"time\":1}]",
         "detail: point 1 has an impossible latitude"},
        {"detail", "[{\"latitude\":{\"latitude\":30},\"longitude\":120,\"time\":1}]",
         "detail: point 0 has an impossible latitude"},
        {"detail", "[{\"latitude\":30,\"latitude\":true,\"longitude\":120,\"time\":1}]",
         "detail: point 0 has an impossible latitude"},
        {"detail", "[{\"longitude\":120,\"time\":1,\"x\":{\"latitude\":30}}]", "detail: point 0 has no latitude"},
        {"detail", "[{\"latitude\":null,\"a\":30000000,\"b\":-190000000,\"time\":1}]",
         "detail: point 0 has an impossible b"},
        {"detail", "[{\"latitude\":null,\"a\":30000000,\"longitude\":120,\"time\":null}]",
         "detail: point 0 has no time or an impossible one"},
        {"detail", "[{\"x\":" + std::string(300, '[') + std::string(300, ']') + "}]",
         "detail must be the JSON text of a list of points"},
    };
    for (const auto& c : cases) {
        // Every case starts from a valid upload of the record already stored, but with five points
        // instead of two. An upload accepted by mistake would therefore change the stored row and
        // fail the last comparison.
        Json fields = run(me["user_id"], -2, 1700000000, points(5));
        if (c.value.is_null()) fields.erase(c.key);
        else fields[c.key] = c.value;
        Json answer = post("/sport/report_runner_info", fields, me["xyy"]);
        EXPECT_EQ(answer["code"], 1) << c.key;
        EXPECT_EQ(answer["msg"], c.msg) << c.key;
    }
    // A body over the limit is refused before it is read as fields.
    Json huge = run(me["user_id"], -3, 1700000100, points(2));
    // 70 KB in one field takes the body past the 65536 bytes set for this fixture, whatever the
    // other fields hold.
    huge["feeling"] = std::string(70 * 1024, 'x');
    Json answer = post("/sport/report_runner_info", huge, me["xyy"]);
    EXPECT_EQ(answer["code"], 1) << lastStatus_;
    // A missing msg reads as an empty text, so the check fails with a plain mismatch instead of an
    // exception.
    EXPECT_NE(answer.value("msg", std::string()).find("is over the limit of 65536 bytes"), std::string::npos);
    EXPECT_EQ(appServer().rows("records").dump(), before);
}

TEST_F(ServerRoutesTest, FilesNeedAFreshTokenForTheirDigestAndAreServedBack) {
    Json me = registerPhone("13800000005", kDigest);
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "picture bytes";
    const std::string md5 = platform::crypto::md5Hex(png);
    // Asks for an upload token for this picture's digest, as a raw form with neither signature nor
    // session.
    auto token = [&] {
        auto r = platform::net::HttpClient::sendSynchronous(platform::net::Request::raw(
            serverUrl("/sport/qiniu_uptoken"),
            "user_id=" + me["user_id"].dump() + "&activity_id=0&md5=" + md5 + "&source=shuiyin",
            "application/x-www-form-urlencoded"));
        return platform::parseJson(r.response.body);
    };
    // Sends bytes under a token and returns the HTTP status with the parsed answer, since some
    // refusals are checked by status and others by message. x:md5 always names the original
    // picture, even when other bytes are sent.
    auto upload = [&](const std::string& t, const std::string& bytes) {
        auto r = platform::net::HttpClient::sendSynchronous(platform::net::Request::multipartPost(
            appServer().storageUrl() + "/", {{"token", t}, {"x:md5", md5}},
            platform::net::FilePart::fromBytes("file", "share.png", bytes, "image/png")));
        return std::make_pair(r.response.status, platform::parseJson(r.response.body));
    };
    Json grant = token();
    ASSERT_EQ(grant["code"], 0);
    EXPECT_EQ(upload("zvup-unknown", png).first, 401);
    EXPECT_EQ(upload(grant["up_token"], png + "changed").second["error"],
              "the file is not the one the token was given for (MD5 differs)");
    EXPECT_EQ(upload(grant["up_token"], std::string(40 * 1024, 'x')).first, 413);
    // The same token was just refused for changed bytes and for a file over 32 KB. Neither attempt
    // used it up; only this successful upload does, as the repeat below shows.
    auto [status, stored] = upload(grant["up_token"], png);
    ASSERT_EQ(status, 200) << stored.dump();
    EXPECT_EQ(stored["hash"], md5);
    EXPECT_EQ(stored["photo_id"], grant["photo_id"]);
    EXPECT_EQ(upload(grant["up_token"], png).second["error"], "the upload token was used already");

    auto back = get("/storage/" + stored["key"].get<std::string>());
    EXPECT_EQ(back.response.status, 200);
    EXPECT_EQ(back.response.body, png);
    EXPECT_EQ(back.response.mimeType(), "image/png");
    // Decoded, this path would lead one directory up to the store file. It gets the same 404 as a
    // picture that does not exist.
    EXPECT_EQ(get("/storage/..%2Fstore.db").response.status, 404);
    EXPECT_EQ(get("/storage/p1-none.png").response.status, 404);

    // Sent as the app sends it today (neither signed nor with the session);
    // a signature or a session that does come along is checked.
    const std::string body = "user_id=" + me["user_id"].dump() + "&activity_id=0&md5=" + md5 + "&source=shuiyin";
    auto tokenWith = [&](const std::string& extra) {
        auto r = platform::net::HttpClient::sendSynchronous(platform::net::Request::raw(
            serverUrl("/sport/qiniu_uptoken"), body + extra, "application/x-www-form-urlencoded"));
        return platform::parseJson(r.response.body);
    };
    EXPECT_EQ(tokenWith("&xyy=" + me["xyy"].get<std::string>())["code"], 0);
    EXPECT_EQ(tokenWith("&xyy=0123456789abcdef")["code"], 4004);
    EXPECT_EQ(tokenWith("&sign=AAAA")["msg"], "the request signature does not match");

    // The token is fetched before the clock moves, so it is 3601 seconds old, one second over an
    // hour, when it is used.
    Json stale = token();
    advanceServerClock(3601);
    EXPECT_EQ(upload(stale["up_token"], png).second["error"], "the upload token has expired");
}

TEST_F(ServerRoutesTest, AHeadPictureWithAnEmptyFileNameIsTheUsersPicture) {
    Json me = registerPhone("13800000008", kDigest);
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "head";
    Json fields = {{"userid", me["user_id"].dump()}};
    // The signature is made from the fields as they stand here, so xyy is added afterwards and is
    // not part of what is signed. This route names the user in userid, without the underscore.
    fields["sign"] = signFor("/sport/upload_head_web", fields, secret());
    fields["xyy"] = me["xyy"];
    auto r = platform::net::HttpClient::sendSynchronous(
        platform::net::Request::multipartPost(serverUrl("/sport/upload_head_web"), fields,
                                              platform::net::FilePart::fromBytes("logo_file", "", png, "image/png")));
    Json answer = platform::parseJson(r.response.body);
    ASSERT_EQ(answer["code"], 0) << answer.dump();
    const std::string url = answer["headImageUrl"];
    // The answer holds a full address while get takes a path, so the server's part is cut off the
    // front.
    EXPECT_EQ(get(url.substr(serverUrl().size())).response.body, png);
}

TEST_F(ServerRoutesTest, ASharedPostIsAPageWithItsPicture) {
    Json me = registerPhone("13800000006", kDigest);
    const std::string jpeg = std::string("\xff\xd8\xff\xe0", 4) + "jpeg bytes";
    const std::string md5 = platform::crypto::md5Hex(jpeg);
    auto tokenAnswer = platform::net::HttpClient::sendSynchronous(
        platform::net::Request::raw(serverUrl("/sport/qiniu_uptoken"),
                                    "user_id=" + me["user_id"].dump() + "&activity_id=0&md5=" + md5 + "&source=shuiyin",
                                    "application/x-www-form-urlencoded"));
    Json grant = platform::parseJson(tokenAnswer.response.body);
    // x:md5 is left out this time; the token was already granted for this digest.
    auto up = platform::net::HttpClient::sendSynchronous(
        platform::net::Request::multipartPost(appServer().storageUrl() + "/", {{"token", grant["up_token"]}},
                                              platform::net::FilePart::fromBytes("file", "a.jpg", jpeg, "image/jpeg")));
    Json stored = platform::parseJson(up.response.body);
    // A post that names a photo the server does not know is refused as a whole.
    EXPECT_EQ(
        post("/circle/add_dynamic_topic",
             {{"user_id", me["user_id"].dump()}, {"title", "5 km"}, {"photo_ids", "12345678"}}, me["xyy"])["code"],
        1);
    Json topic = post("/circle/add_dynamic_topic",
                      {{"user_id", me["user_id"].dump()},
                       {"title", "My <b>5 km</b>"},
                       {"content", "fast & fun"},
                       {"photo_ids", grant["photo_id"]},
                       {"dynamic_type", "1"}},
                      me["xyy"]);
    ASSERT_EQ(topic["code"], 0) << topic.dump();
    const std::string url = topic["share_url"].get<std::string>() + "&is_share=true";
    // rfind from position 0 tests for a prefix. It has to hold before the next line cuts that many
    // characters off.
    ASSERT_EQ(url.rfind(serverUrl("/share/dynamic?s="), 0), 0u);
    auto page = get(url.substr(serverUrl().size()));
    EXPECT_EQ(page.response.status, 200);
    // The title and content come from a user, so their angle brackets and ampersand must reach the
    // page as entities and show as plain text. The picture's own tag is written by the server and
    // stays as it is.
    EXPECT_NE(page.response.body.find("My &lt;b&gt;5 km&lt;/b&gt;"), std::string::npos);
    EXPECT_NE(page.response.body.find("fast &amp; fun"), std::string::npos);
    EXPECT_NE(page.response.body.find("<img src=\"/storage/" + stored["key"].get<std::string>() + "\">"),
              std::string::npos)
        << page.response.body;
    EXPECT_EQ(get("/share/dynamic?s=nothing").response.status, 404);
}

TEST_F(ServerRoutesTest, AccountsRecordsAndReportsOutliveARestart) {
    Json me = registerPhone("13800000007", kDigest);
    ASSERT_EQ(post("/sport/report_runner_info", run(me["user_id"], -2, 1700000000, points(2)), me["xyy"])["code"], 0);
    // A launch report is accepted without a session; the running report after it is sent with one.
    EXPECT_EQ(post("/sport/report_launch",
                   {{"user_id", me["user_id"].dump()}, {"notify_type", "3"}, {"bd_channelid", "c1"}})["code"],
              0);
    EXPECT_EQ(post("/sport/report_running", {{"user_id", me["user_id"].dump()}, {"kind_id", "0"}}, me["xyy"])["code"],
              0);
    // From here on the answers rest on what the server had stored before it stopped.
    restartServer();
    Json in = post("/sport/login", {{"phone", "13800000007"}, {"passwd", kDigest}});
    ASSERT_EQ(in["code"], 0);
    // The session from registration still holds after both the restart and the new sign-in, so an
    // account can have more than one session.
    EXPECT_EQ(post("/sport/check_xyy", {{"user_id", me["user_id"].dump()}}, me["xyy"])["code"], 0);
    EXPECT_EQ(post("/sport/get_runner_info", {{"user_id", me["user_id"].dump()}}, in["xyy"])["total_cnt"], 1);
    Json events = appServer().rows("events");
    // Both reports are kept in the order they came. Their form fields are stored as one JSON text,
    // which has to be parsed before a field can be read.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["kind"], "launch");
    EXPECT_EQ(platform::parseJson(events[0]["fields"].get<std::string>())["bd_channelid"], "c1");
    EXPECT_EQ(events[1]["kind"], "running");
}

TEST_F(ServerRoutesTest, TheDeviceUserTheProfileAndTheOnlineConfiguration) {
    Json first = post("/sport/get_user_id_by_device", {{"device_id", "IDFA-1"}, {"phone_type", "iPhone9,1"}});
    ASSERT_EQ(first["code"], 0);
    // Asked again without its session (as after a sign-out): the same user,
    // whose one session is the new one.
    Json device = post("/sport/get_user_id_by_device", {{"device_id", "IDFA-1"}});
    EXPECT_EQ(device["user_id"], first["user_id"]);
    const std::string uid = device["user_id"].dump();
    // This differs from signing in by phone, where an earlier session stays valid beside the new
    // one.
    EXPECT_EQ(post("/sport/check_xyy", {{"user_id", uid}}, first["xyy"])["code"], 4004);
    EXPECT_EQ(post("/sport/check_xyy", {{"user_id", uid}}, device["xyy"])["code"], 0);
    // Asked with it: handed back, nothing ended.
    EXPECT_EQ(post("/sport/get_user_id_by_device", {{"device_id", "IDFA-1"}}, device["xyy"])["xyy"], device["xyy"]);
    EXPECT_EQ(post("/sport/check_xyy", {{"user_id", uid}}, device["xyy"])["code"], 0);
    Json edited = post("/sport/modify_user_info",
                       {{"user_id", uid}, {"nick", "Runner"}, {"sex", "1"}, {"city", "Shanghai"}}, device["xyy"]);
    ASSERT_EQ(edited["code"], 0) << edited.dump();
    // The refused value changes nothing: the profile read below still has sex 1 from the edit
    // before.
    EXPECT_EQ(post("/sport/modify_user_info", {{"user_id", uid}, {"sex", "7"}}, device["xyy"])["msg"],
              "sex must lie between 0 and 2");
    // The list may name users that do not exist. 424242 is left out without an error, so one entry
    // comes back for two ids.
    Json info = post("/sport/get_user_info", {{"user_ids", uid + ",424242"}, {"get_hx", "1"}}, device["xyy"]);
    ASSERT_EQ(info["info"].size(), 1u);
    EXPECT_EQ(info["info"][0]["nick"], "Runner");
    EXPECT_EQ(info["info"][0]["sex"], 1);
    EXPECT_EQ(info["info"][0]["city"], "Shanghai");

    // The file is written while the server is running, and the next request already shows its
    // content, so no restart is needed.
    platform::files::write(appServer().dataDir() + "/online-config.json", R"({"min_accuracy": 40, "hmac_sha1": "k"})");
    Json config = post("/get_setting", {{"user_id", uid}});
    // Only min_accuracy is handed out; the hmac_sha1 entry in the same file is held back from the
    // answer.
    EXPECT_EQ(config["config"], Json({{"min_accuracy", 40}}));

    // The route is served for POST only. A GET gets status 404, but still with a JSON body whose
    // code is 1.
    auto getApi = get("/sport/get_user_info");
    EXPECT_EQ(getApi.response.status, 404);
    EXPECT_EQ(platform::parseJson(getApi.response.body)["code"], 1);
}

}  // namespace
