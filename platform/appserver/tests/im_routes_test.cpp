// The IM routes: the IM password only with one's own profile, one account per
// user on the real IM server, the flag, its report and the group ids.
#include <gtest/gtest.h>

#include "platform/appserver/tests/server_support.h"
#include "platform/im/im_client.h"
#include "platform/im/testing/im_raw_peer.h"
#include "platform/im/testing/im_test_server.h"

namespace {

// Runs the app server against a real IM server shared by the tests, so a password found in a
// profile can be tried out by signing in with it. Ann alone has a session, and profiles() asks
// under it; Lin is the other user whose data must stay closed.
class ImRoutesTest : public appservertest::ServerTest {
protected:
    // Host, port and domain are asked of the shared server and not written down here. The admin
    // account goes along because the tests never create the users' IM accounts themselves.
    void adjustServerOptions(platform::appserver::ServerOptions& o) override {
        auto& im = platform::im::testing::sharedImServer();
        o.imHost = im.host();
        o.imPort = im.port();
        o.imDomain = im.domain();
        o.imAdminUser = im.adminUser();
        o.imAdminPassword = im.adminPassword();
    }
    void SetUp() override {
        ServerTest::SetUp();
        ann_ = appServer().addUser("Ann");
        lin_ = appServer().addUser("Lin");
        annToken_ = appServer().openSession(ann_);
    }
    // getHx has three cases: "1" asks for the password, "0" sends the field but declines, and a
    // null pointer leaves the field out.
    Json profiles(const std::string& ids, const char* getHx = "1") {
        Json fields = {{"user_ids", ids}};
        if (getHx) fields["get_hx"] = getHx;
        return post("/sport/get_user_info", fields, annToken_);
    }
    std::int64_t ann_ = 0, lin_ = 0;
    std::string annToken_;
};

TEST_F(ImRoutesTest, TheImPasswordComesOnlyWithOnesOwnProfileAndSignsIn) {
    Json both = profiles(std::to_string(ann_) + "," + std::to_string(lin_));
    ASSERT_EQ(both["code"], 0) << both.dump();
    ASSERT_EQ(both["info"].size(), 2u);
    // Checked before it is read: indexing a missing key would give null, and turning null into a
    // string throws.
    ASSERT_TRUE(both["info"][0].contains("hx_pwd"));
    const std::string password = both["info"][0]["hx_pwd"];
    EXPECT_GE(password.size(), 16u);
    EXPECT_FALSE(both["info"][1].contains("hx_pwd")) << "never another user's password";
    EXPECT_EQ(profiles(std::to_string(ann_))["info"][0]["hx_pwd"], password) << "the same password every time";
    EXPECT_FALSE(profiles(std::to_string(ann_), nullptr)["info"][0].contains("hx_pwd")) << "only when asked";
    EXPECT_FALSE(profiles(std::to_string(ann_), "0")["info"][0].contains("hx_pwd"));

    // The account exists on the IM server with that password.
    auto& im = platform::im::testing::sharedImServer();
    platform::im::ImClient client;
    platform::im::ImOptions o;
    o.port = im.port();
    o.domain = im.domain();
    o.storeRoot = (deviceRoot_ / "im").string();
    client.registerSDK(o);
    std::optional<platform::im::ImError> error;
    // The login answers through a callback. done is needed besides error, because an empty error
    // means success and is also the state before any answer.
    bool done = false;
    client.asyncLogin(std::to_string(ann_), password, [&](auto, std::optional<platform::im::ImError> e) {
        error = e;
        done = true;
    });
    ASSERT_TRUE(runUntilTrue([&] { return done; }));
    // The streamed text is evaluated only when the check fails, so error is not dereferenced while
    // it is empty.
    EXPECT_FALSE(error) << error->description;
    client.logoff(false);
}

TEST_F(ImRoutesTest, EachSignInGetsANewImPasswordThatStopsWorkingAtItsSignOut) {
    // The peer lives inside the lambda, so each attempt starts with a fresh one and none is
    // carried over from an earlier sign-in.
    auto signsIn = [&](const std::string& password) {
        platform::im::testing::ImRawPeer peer;
        std::string error;
        return peer.signIn(std::to_string(ann_), password, error, false);
    };
    // value() gives an empty string when the key is missing, so the ASSERT below reports it
    // instead of an exception ending the test.
    const std::string first = profiles(std::to_string(ann_))["info"][0].value("hx_pwd", "");
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(signsIn(first));

    // Signed in again (another phone): a new password; the old one and the
    // old session's profile no longer open chat.
    const std::string again = appServer().openSession(ann_);
    // Posted directly because profiles() uses the token of the first session, and the new password
    // belongs to the second.
    Json answer = post("/sport/get_user_info", {{"user_ids", std::to_string(ann_)}, {"get_hx", "1"}}, again);
    const std::string second = answer["info"][0].value("hx_pwd", "");
    ASSERT_FALSE(second.empty()) << answer.dump();
    EXPECT_NE(second, first);
    EXPECT_FALSE(signsIn(first)) << "the password of the earlier sign-in still opens chat";
    EXPECT_TRUE(signsIn(second));
    // The old session still gets its profile, just without the password. This runs before the new
    // session asks once more, so that answer also shows that the old session's request did not
    // replace the password.
    EXPECT_FALSE(profiles(std::to_string(ann_))["info"][0].contains("hx_pwd"))
        << "the earlier sign-in would take chat back";
    EXPECT_EQ(
        post("/sport/get_user_info", {{"user_ids", std::to_string(ann_)}, {"get_hx", "1"}}, again)["info"][0].value(
            "hx_pwd", ""),
        second)
        << "one password for the whole sign-in";

    ASSERT_EQ(post("/sport/logout", {{"user_id", std::to_string(ann_)}}, again)["code"], 0);
    EXPECT_FALSE(signsIn(second)) << "the password still opens chat after the sign-out";
}

TEST_F(ImRoutesTest, FlagReportAndGroupIdsAreTheSignedInUsersOnly) {
    const std::string ann = std::to_string(ann_), lin = std::to_string(lin_);
    // need_login starts at 1 for a new user, and setImNeedLogin with false turns it to 0.
    EXPECT_EQ(post("/huanxing/get_hx_flag", {{"user_id", ann}}, annToken_)["need_login"], 1);
    ASSERT_TRUE(appServer().setImNeedLogin(ann_, false));
    EXPECT_EQ(post("/huanxing/get_hx_flag", {{"user_id", ann}}, annToken_)["need_login"], 0);
    EXPECT_EQ(post("/huanxing/get_hx_flag", {{"user_id", lin}}, annToken_)["code"], 1) << "not one's own";

    EXPECT_EQ(post("/huanxing/report_hx_flag", {{"user_id", ann}, {"oper_type", "read_time"}}, annToken_)["code"], 0);
    EXPECT_EQ(post("/huanxing/report_hx_flag", {{"user_id", ann}, {"oper_type", "drop"}}, annToken_)["code"], 1);
    // Without a session the answer is 4004, while a valid session with a wrong oper_type or
    // another's id gets 1.
    EXPECT_EQ(post("/huanxing/report_hx_flag", {{"user_id", ann}, {"oper_type", "read_time"}})["code"], 4004);

    // g2 is added before g1 and is expected first, so the groups come in the order of joining, not
    // sorted. Lin's g3 must not appear, which the size of 2 makes sure of.
    appServer().addImGroupMember(ann_, "g2");
    appServer().addImGroupMember(ann_, "g1");
    appServer().addImGroupMember(lin_, "g3");
    Json groups = post("/huanxing/get_group_ids", {{"user_id", ann}}, annToken_);
    ASSERT_EQ(groups["code"], 0);
    ASSERT_EQ(groups["infos"].size(), 2u);
    EXPECT_EQ(groups["infos"][0]["group_id"], "g2");
    EXPECT_EQ(groups["infos"][1]["group_id"], "g1");
    EXPECT_EQ(post("/huanxing/get_group_ids", {{"user_id", lin}}, annToken_)["code"], 1);
    // The online configuration names the IM server.
    Json config = post("/get_setting", Json::object());
    EXPECT_EQ(config["config"]["im_port"], platform::im::testing::sharedImServer().port());
}

}  // namespace
