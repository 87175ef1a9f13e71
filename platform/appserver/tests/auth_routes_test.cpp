// WeChat and QQ sign-in and binding on the stand-in, asked as a hostile
// client would: codes taken once, identities of one account at a time, a
// bind of another account's identity handing over that account for a merge.
#include <gtest/gtest.h>

#include "platform/appserver/tests/server_support.h"

namespace {

using appservertest::kDigest;

class AuthRoutesTest : public appservertest::ServerTest {};

TEST_F(AuthRoutesTest, ASignInMakesTheIdentitysAccountOnceAndACodeIsTakenOnce) {
    Json first = post("/zv_auth/open_wechat_connect_v2", {{"code", "wx-ann:1"}, {"device_id", "dev-1"}});
    ASSERT_EQ(first["code"], 0) << first.dump();
    const auto ann = first["user_id"];
    EXPECT_FALSE(first.value("xyy", "").empty());
    EXPECT_EQ(post("/zv_auth/open_wechat_connect_v2", {{"code", "wx-ann:2"}})["user_id"], ann);
    // A code WeChat gave once signs nobody in again.
    EXPECT_EQ(post("/zv_auth/open_wechat_connect_v2", {{"code", "wx-ann:2"}})["code"], 1);
    for (const char* bad : {":1", ""})
        EXPECT_EQ(post("/zv_auth/open_wechat_connect_v2", {{"code", bad}})["code"], 1) << bad;

    Json qq = post("/zv_auth/qq_connect_v2", {{"open_id", "qq-bob"}, {"access_token", "t"}});
    ASSERT_EQ(qq["code"], 0);
    EXPECT_NE(qq["user_id"], ann);
    EXPECT_EQ(post("/zv_auth/qq_connect_v2", {{"open_id", "qq-bob"}})["code"], 1) << "no token, no sign-in";
}

TEST_F(AuthRoutesTest, ABindOfAnotherAccountsIdentityHandsThatAccountOverAndBindsNothing) {
    Json me = registerPhone("13800000931", kDigest);
    const std::string xyy = me["xyy"];
    Json other = post("/zv_auth/qq_connect_v2", {{"open_id", "qq-other"}, {"access_token", "t"}});
    ASSERT_EQ(other["code"], 0);

    // Only as the signed-in user.
    EXPECT_NE(post("/zv_auth/qq_bind_v2", {{"open_id", "qq-x"}, {"access_token", "t"}, {"user_id", other["user_id"]}},
                   xyy)["code"],
              0);

    Json conflict =
        post("/zv_auth/qq_bind_v2", {{"open_id", "qq-other"}, {"access_token", "t"}, {"user_id", me["user_id"]}}, xyy);
    ASSERT_EQ(conflict["code"], 2) << conflict.dump();
    EXPECT_EQ(conflict["user_id"], other["user_id"]);
    const std::string otherSession = conflict.value("xyy", "");
    ASSERT_FALSE(otherSession.empty());
    // The merge check now lets the user see the other account.
    EXPECT_EQ(
        post("/bind/check_bind", {{"user_id_a", me["user_id"]}, {"user_id_b", other["user_id"]}}, xyy)["can_merge"], 1);
    EXPECT_EQ(post("/bind/get_bind", {{"user_id", me["user_id"]}}, xyy)["qq_openid"], "");

    // A free identity binds; a second one is refused until the first goes.
    EXPECT_EQ(post("/zv_auth/open_wechat_bind_v2", {{"code", "wx-mine:1"}, {"user_id", me["user_id"]}}, xyy)["code"],
              0);
    EXPECT_EQ(post("/bind/get_bind", {{"user_id", me["user_id"]}}, xyy)["weixin_openid"], "wx-mine");
    EXPECT_EQ(post("/zv_auth/open_wechat_bind_v2", {{"code", "wx-second:1"}, {"user_id", me["user_id"]}}, xyy)["code"],
              1);
}

}  // namespace
