// Sessions over raw signed requests: one session per user and device, a
// sign-out ends every session of the user on that device, a new password
// ends them all, and a store from before sessions knew their device opens.
#include <sqlite3.h>

#include "platform/runtime/files.h"
#include "server_support.h"

namespace {

using appservertest::kDigest;

class SessionDeviceTest : public appservertest::ServerTest {
protected:
    // Whether the server still takes the token as the user's session.
    bool accepted(const Json& uid, const Json& xyy) {
        return post("/sport/check_xyy", {{"user_id", uid.dump()}, {"client_user_id", uid.dump()}},
                    xyy.get<std::string>())["code"] == 0;
    }
    Json login(const std::string& phone, const std::string& presented = "", const std::string& client = "") {
        Json fields = {{"phone", phone}, {"passwd", kDigest}};
        if (!client.empty()) fields["client_user_id"] = client;
        return post("/sport/login", fields, presented);
    }
};

TEST_F(SessionDeviceTest, SigningInAgainKeepsTheSessionTheDeviceHolds) {
    Json made = registerPhone("13800000101", kDigest);
    const Json uid = made["user_id"];
    // The device signs in again with the session it holds: the same one.
    for (int run = 0; run < 4; ++run) {
        Json again = login("13800000101", made["xyy"], uid.dump());
        ASSERT_EQ(again["code"], 0) << again.dump();
        EXPECT_EQ(again["xyy"], made["xyy"]);
    }
    // A session of another user (the device user) or none: a new session.
    Json device = post("/sport/get_user_id_by_device", {{"device_id", "DEVICE-A"}});
    Json fresh = login("13800000101", device["xyy"], device["user_id"].dump());
    EXPECT_NE(fresh["xyy"], made["xyy"]);
    EXPECT_TRUE(accepted(uid, made["xyy"]) && accepted(uid, fresh["xyy"]));
}

TEST_F(SessionDeviceTest, ASignOutEndsEveryOneOfTheUsersSessionsOnThatDeviceOnly) {
    Json made = registerPhone("13800000102", kDigest);
    const Json uid = made["user_id"];
    // This device (A) holds three sessions of the user: the registration's,
    // one taken while the device user was current, and one more the app
    // dropped; another device (B) holds one.
    Json deviceA = post("/sport/get_user_id_by_device", {{"device_id", "DEVICE-A"}});
    Json viaDeviceUser = login("13800000102", deviceA["xyy"], deviceA["user_id"].dump());
    Json dropped = login("13800000102", deviceA["xyy"], deviceA["user_id"].dump());
    Json deviceB = post("/sport/get_user_id_by_device", {{"device_id", "DEVICE-B"}});
    Json onB = login("13800000102", deviceB["xyy"], deviceB["user_id"].dump());
    for (const Json* s : {&made, &viaDeviceUser, &dropped, &onB}) ASSERT_TRUE(accepted(uid, (*s)["xyy"]));

    // The sign-out on A, sent with the session taken there last.
    ASSERT_EQ(
        post("/sport/logout", {{"user_id", uid.dump()}, {"client_user_id", uid.dump()}}, viaDeviceUser["xyy"])["code"],
        0);
    EXPECT_FALSE(accepted(uid, viaDeviceUser["xyy"]));
    EXPECT_FALSE(accepted(uid, dropped["xyy"]));
    EXPECT_TRUE(accepted(uid, onB["xyy"]));
    // The device user of A is another user: its session goes on.
    EXPECT_TRUE(accepted(deviceA["user_id"], deviceA["xyy"]));
    // The token from before the sign-out changes nothing any more.
    Json nick = post("/sport/modify_user_info",
                     {{"user_id", uid.dump()}, {"client_user_id", uid.dump()}, {"nick", "not me"}}, dropped["xyy"]);
    EXPECT_EQ(nick["code"], 4004);
}

TEST_F(SessionDeviceTest, TheRegistrationsSessionEndsWithTheSignOutOfItsDevice) {
    // Registered while the device user of A was current; signed in again
    // later and then out: the registration's session ends with the rest.
    Json deviceA = post("/sport/get_user_id_by_device", {{"device_id", "DEVICE-A"}});
    const std::string phone = "13800000103";
    ASSERT_EQ(post("/sport/send_phone_verify_code", {{"phone", phone}})["code"], 0);
    ASSERT_EQ(post("/sport/check_phone_verify_code",
                   {{"phone", phone}, {"verify_code", *appServer().smsCode(phone)}})["code"],
              0);
    Json made =
        post("/sport/register", {{"phone", phone}, {"passwd", kDigest}, {"device_id", "DEVICE-A"}}, deviceA["xyy"]);
    ASSERT_EQ(made["code"], 0);
    const Json uid = made["user_id"];
    Json later = login(phone);  // with no session at hand: a device of its own
    Json again = login(phone, deviceA["xyy"], deviceA["user_id"].dump());
    ASSERT_EQ(post("/sport/logout", {{"user_id", uid.dump()}}, again["xyy"])["code"], 0);
    EXPECT_FALSE(accepted(uid, made["xyy"]));
    EXPECT_FALSE(accepted(uid, again["xyy"]));
    EXPECT_TRUE(accepted(uid, later["xyy"]));
}

TEST_F(SessionDeviceTest, ANewPasswordEndsEverySessionOfTheUser) {
    Json made = registerPhone("13800000104", kDigest);
    const Json uid = made["user_id"];
    Json other = login("13800000104");
    ASSERT_EQ(post("/sport/change_passwd", {{"user_id", uid.dump()}, {"passwd", "92eb5ffee6ae2fec3ad71c777531578f"}},
                   made["xyy"])["code"],
              0);
    EXPECT_FALSE(accepted(uid, made["xyy"]));
    EXPECT_FALSE(accepted(uid, other["xyy"]));
    EXPECT_EQ(login("13800000104")["code"], 1);  // the old password
}

TEST_F(SessionDeviceTest, AStoreFromBeforeDevicesKeepsItsSessions) {
    Json made = registerPhone("13800000105", kDigest);
    const Json uid = made["user_id"];
    // Back to the older table: sessions without a device.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((appServer().dataDir() + "/store.db").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE s2 AS SELECT token_hash, user_id, issued, expires FROM sessions;"
                               "DROP TABLE sessions; ALTER TABLE s2 RENAME TO sessions;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    restartServer();
    EXPECT_TRUE(accepted(uid, made["xyy"]));
    ASSERT_EQ(post("/sport/logout", {{"user_id", uid.dump()}}, made["xyy"])["code"], 0);
    EXPECT_FALSE(accepted(uid, made["xyy"]));
}

}  // namespace
