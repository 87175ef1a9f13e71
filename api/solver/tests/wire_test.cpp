// What the server receives: built maps posted as forms over real HTTP to the
// stand-in server, and the text forms of values.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>

#include "api/solver/zv_data_solver.h"
#include "api/solver/zv_params.h"
#include "foundation/log/ms_log.h"
#include "foundation/sport/zv_run_model.h"
#include "foundation/user/user_model.h"
#include "platform/net/http_client.h"
#include "platform/runtime/device.h"
#include "platform/runtime/json_depth.h"
#include "platform/testserver/api_server_test.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Sets the device facts itself because it derives from ApiServerTest and not from SolverTest. No
// user is signed in here, so the rows pass their user ids as arguments or in the run model.
class SolverWire : public platform::testing::ApiServerTest {
protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        auto& d = platform::Device::current();
        d.machine = "iPhone9,2";
        d.systemVersion = "11.4";
        d.advertisingIdentifier = "AD-1";
        platform::InterfaceAddress en0;
        en0.name = "en0";
        en0.mac = "a1:b2:c3:d4:e5:f6";
        d.setInterfaces({en0});
    }

    // Posts the map as a form to the path and returns the fields the server
    // read, sorted by key (the form carries no order).
    Fields postAndReceive(const std::string& path, const Json& params) {
        bool done = false;
        // The answer arrives through a callback that sets done by reference, so the method has to
        // wait in runUntilTrue before it asks the server what it received.
        platform::net::HttpClient::shared().send(
            platform::net::Request::form(platform::net::Method::Post, url(path), params),
            [&](const platform::net::Result& r) {
                EXPECT_TRUE(r.ok()) << r.error.description;
                done = true;
            });
        EXPECT_TRUE(runUntilTrue([&] { return done; }));
        auto req = server().lastRequestTo(path);
        // Reports a failure besides returning an empty list, because an empty list alone would
        // equal the expected fields of /sport/get_kind_list and let that row pass.
        if (!req) {
            ADD_FAILURE() << "nothing arrived at " << path;
            return {};
        }
        EXPECT_EQ(req->method, "POST");
        Fields f = req->form;
        // Rows are compared as vectors, so the expected fields of each row must be listed in key
        // order too.
        std::sort(f.begin(), f.end());
        return f;
    }
};

TEST_F(SolverWire, ServerReadsEachValueInItsForm) {
    // One ride feeds two rows. Its values are picked to strain the text forms: fractions, a time
    // with a part of a second, and texts full of form characters.
    ZVRunModel ride;
    ride.userID = 9001;
    ride.kindID = 3;
    ride.distance = 812.5;
    ride.costTime = 245;
    ride.avgPace = 301.5;
    ride.avgSpeed = 3.3;
    // The .75 must vanish in both rows: the report sends "1767225600", and run_sec is
    // "1767225600000", so the fraction is cut before the seconds become milliseconds. Cutting it
    // afterwards would give 1767225600750.
    ride.time = 1767225600.75;
    // The %, & and = have meaning in a form, so this text comes back whole only if the value is
    // escaped on sending and decoded once on reading.
    ride.feeling = ":smile:100% & more=yes";
    // JSON held as text, with more JSON escaped inside it. It must arrive character for character,
    // not parsed and written anew.
    ride.detail = R"([{"a":30280000,"b":120150000,"intro":"{\"altitude\":12.5}"}])";
    ride.innerKind = 2;
    ride.runSource = "crash";

    struct Row {
        const char* path;
        std::function<Json()> build;
        Fields expected;
    };
    // On the wire each value is text, so the number and text types that the builder tables tell
    // apart look alike here. Null arguments vanish, as the latitude of the login does, but a null
    // nick at registration is replaced by the phone number.
    const std::vector<Row> rows = {
        {"/sport/login",
         [] { return ZVDataSolver::login("13800000000", "e10adc39", 120.15, nullptr); },
         {{"longitude", "120.15"},
          {"os", "11.4"},
          {"passwd", "e10adc39"},
          {"phone", "13800000000"},
          {"phone_type", "iPhone9,2"}}},
        {"/sport/register",
         [] { return ZVDataSolver::regist("13800000000", "e10adc39", nullptr); },
         {{"device_id", "AD-1"},
          {"idfa", "AD-1"},
          {"mac", "A1B2C3D4E5F6"},
          {"nick", "13800000000"},
          {"os", "11.4"},
          {"passwd", "e10adc39"},
          {"phone", "13800000000"},
          {"phone_type", "iPhone9,2"}}},
        {"/sport/report_location",
         [] { return ZVDataSolver::reportLocationWithUserID(9001, 120.5, 30.25); },
         {{"latitude", "30.25"}, {"longitude", "120.5"}, {"support_huanxing", "1"}, {"user_id", "9001"}}},
        {"/sport/get_user_info",
         [] {
             // The ids 12 and 34 travel as one field, and get_hx is added by the builder.
             return ZVDataSolver::getUserInfo({12, 34});
         },
         {{"get_hx", "1"}, {"user_ids", "12,34"}}},
        {"/sport/report_runner_info",
         [&] { return ZVDataSolver::reportRunnerInfoWithRunnerModel(ride); },
         {{"avg_pace", "301.5"},
          {"avg_speed", "3.3"},
          {"cost_time", "245"},
          {"detail", *ride.detail},
          {"distance", "812.5"},
          {"feeling", *ride.feeling},
          {"inner_kind", "2"},
          {"kind_id", "3"},
          {"run_source", "crash"},
          {"time", "1767225600"},
          {"user_id", "9001"}}},
        {"/shuiyin/add_dynamic_shuiyin",
         [&] {
             // Works on a copy because the lambda holds ride by reference and the other row needs
             // its kind 3. The walk has kind 4 yet the expected kind_id is "3", so this builder
             // doesn't simply pass the kind through.
             ZVRunModel walk = ride;
             walk.kindID = 4;
             return ZVDataSolver::addDynamicShuiyinWithRunnerModel(walk, "pic-1");
         },
         {{"avg_pace", "301.5"},
          {"avg_speed", "3.3"},
          {"cost_time", "245"},
          {"detail_pic_id", "pic-1"},
          {"distance", "812.5"},
          {"feel", *ride.feeling},
          {"kind_id", "3"},
          {"run_sec", "1767225600000"},
          {"shuiyin_type", "1"},
          {"user_id", "9001"}}},
        {"/sport/report",
         [] { return ZVDataSolver::reportWithUserId(9001, "gpstime", 60, "data", "gaode"); },
         {{"cmd", "gpstime"}, {"data", "data"}, {"sdk_type", "gaode"}, {"time", "60"}, {"user_id", "9001"}}},
        {"/sport/send_message",
         [] { return ZVDataSolver::sendMessage(9001, 42, "a=1&b=2 %41 + 早上好\n第二行"); },
         {{"content", "a=1&b=2 %41 + 早上好\n第二行"}, {"from_user_id", "9001"}, {"to_user_id", "42"}}},
        {"/sport/user_follow",
         [] { return ZVDataSolver::userFollowWithUserID(9001, nullptr, "get_follow", 42, 0, 9); },
         {{"begin_cnt", "0"}, {"end_cnt", "9"}, {"oper_type", "get_follow"}, {"user_id", "9001"}}},
        {"/pay/get_order",
         [] {
             // Of the closing true and false only one field arrives, need_order_url as "1"; the
             // false one is left out and not sent as "0". The null arguments leave no field
             // either.
             return ZVDataSolver::getOrderIDWithUserID(9001, nullptr, 990, "alipay", "app", "p&1", nullptr, true,
                                                       false);
         },
         {{"money", "990"},
          {"need_order_url", "1"},
          {"pay_id", "p&1"},
          {"pay_source", "app"},
          {"pay_type", "alipay"},
          {"user_id", "9001"}}},
        {"/sport/get_batch_phone_registerd",
         [] { return ZVDataSolver::getBatchPhoneRegisterdWithPhones(Json::array()); },
         {{"phones", ""}}},
        {"/sport/get_kind_list", [] { return ZVDataSolver::getKindList(); }, {}},
    };
    // The maps are built here and not when the table is made, so ride must stay unchanged until
    // the loop ends: the expected texts were copied from it earlier.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(postAndReceive(r.path, r.build()), r.expected);
    }
}

TEST_F(SolverWire, AnAnswerFromTheServerParsesIntoProfiles) {
    // The answer has to be registered before the request goes out, or the server would have
    // nothing prepared for this path.
    server().answer("/sport/get_user_info",
                    platform::testing::Answer::json(
                        {{"code", 0}, {"info", {{{"user_id", 12}, {"nick", "甲"}}, {{"user_id", 34}, {"nick", ""}}}}}));
    Json answer;
    bool done = false;
    platform::net::HttpClient::shared().send(
        platform::net::Request::form(platform::net::Method::Post, url("/sport/get_user_info"),
                                     ZVDataSolver::getUserInfo({12, 34})),
        [&](const platform::net::Result& r) {
            answer = platform::parseJson(r.response.body);
            done = true;
        });
    // Stops the test if no answer came, since parsing the still empty JSON below would only hide
    // the cause.
    ASSERT_TRUE(runUntilTrue([&] { return done; }));
    auto users = ZVDataSolver::parseGetUserInfoData(answer);
    // Has to stop on a wrong count, because the next lines index both entries.
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0]->nick, "甲");
    EXPECT_EQ(users[1]->nick, "34");  // an empty nick shows the user id
}

TEST(SolverValueForms, TextOfNumbersAndTexts) {
    struct Row {
        Json value;
        std::optional<std::string> text;
    };
    // Whole doubles lose their fraction (800.0 gives "800"), but 1e300 keeps its exponent form.
    // 4294967297 is one more than 32 bits can count, so a narrower integer would turn it into 1.
    // Null gives no text at all, which differs from the empty text and lets a caller tell a
    // missing value from an empty one.
    const std::vector<Row> rows = {
        {800.0, "800"},
        {812.5, "812.5"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {-2.0, "-2"},
        {42, "42"},
        {-7, "-7"},
        {4294967297LL, "4294967297"},
        {1767225600.0, "1767225600"},
        {true, "1"},
        {false, "0"},
        {"12", "12"},
        {"", ""},
        {nullptr, std::nullopt},
        {1e300, "1e+300"},
    };
    for (const Row& r : rows) EXPECT_EQ(zvparams::textOf(r.value), r.text) << r.value.dump();

    // Entries may mix types, as each is turned into text by itself: 5, "6" and 7.5 give "5,6,7.5".
    EXPECT_EQ(zvparams::joinedList({5, "6", 7.5}), "5,6,7.5");
    EXPECT_EQ(zvparams::joinedList({5, 6}, true), "5,6,");
    // Only an array is joined. A text that already looks like a list gives an empty result and
    // isn't passed through.
    EXPECT_EQ(zvparams::joinedList("5,6"), "");
}

class SolverLog : public platform::testing::DeviceTest {};

TEST_F(SolverLog, OpenIdLookupNeverLogsTheAccessToken) {
    MSLog::resetForTesting();
    MSLog::logIntial();
    std::mutex m;
    std::vector<std::string> lines;
    // The observer can be called from a thread other than the test's, hence the lock around the
    // shared vector.
    MSLog::setLineObserver([&](int, const std::string& line) {
        std::lock_guard<std::mutex> lock(m);
        lines.push_back(line);
    });
    Json params = ZVDataSolver::getUserIDByOpenID("OPENID-1", "SECRET-ACCESS-TOKEN-77", "qq");
    // Lines may still be waiting to be written, so they are flushed before the observer goes. It
    // is then removed because it refers to local variables of this test.
    MSLog::flush();
    MSLog::setLineObserver(nullptr);
    EXPECT_EQ(params["access_token"], "SECRET-ACCESS-TOKEN-77");  // the server still gets it

    std::lock_guard<std::mutex> lock(m);
    bool sawOpenId = false, sawMask = false;
    for (const auto& l : lines) {
        // Searches for the token without its ending, so a line that holds a shortened token fails
        // as well.
        EXPECT_EQ(l.find("SECRET-ACCESS-TOKEN"), std::string::npos) << l;
        if (l.find("open_id==OPENID-1") != std::string::npos) sawOpenId = true;
        if (l.find("access_token==" + MSLog::maskText()) != std::string::npos) sawMask = true;
        if (l.find("access_token==") != std::string::npos) {
            EXPECT_NE(l.find("Function:ZVDataSolver::getUserIDByOpenID Line:"), std::string::npos) << l;
        }
    }
    // Without these two flags the test would pass when nothing was logged, as the loop would have
    // no line to check.
    EXPECT_TRUE(sawOpenId);
    EXPECT_TRUE(sawMask);
    MSLog::resetForTesting();
}

}  // namespace
