// The URL table: every entry is its host followed by its path.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "api/url/zv_url.h"
#include "platform/runtime/settings.h"
#include "platform/testing/device_test.h"

namespace {

// One expected result: calling `entry` must give the host under test followed by `path`. The rows
// hold no host, because each test supplies its own. That lets the group-run rows be checked
// against two hosts without being written twice.
struct Row {
    // Used only to label failures through SCOPED_TRACE. Nothing ties it to `entry`, so a row
    // copied and half edited would still pass under the wrong label; change the two together.
    const char* name;
    // The entries are static members, so their addresses are plain function pointers and no ZVURL
    // object is needed. The type takes no arguments, which keeps BAIDU_API_IP_LOCATION out of the
    // tables; it has a test of its own.
    std::string (*entry)();
    // Starts with "/" because it is joined to the host with nothing in between.
    const char* path;
};

// Gives each test the same start: five known hosts in the shared settings and the group-run switch
// on China. Both are process-wide, so a test that changes them would otherwise affect the tests
// that run after it in the same process.
class ZVURLTest : public platform::testing::DeviceTest {
protected:
    // Runs before each test, so a test may overwrite or reset the settings freely and the next one
    // still finds the hosts below.
    void SetUp() override {
        DeviceTest::SetUp();
        // Held by reference so that the writes reach the same shared object that the URL code
        // reads when an entry is called.
        auto& s = platform::Settings::shared();
        // The keys are spelled out here because the constants in zv_url.cpp sit in an unnamed
        // namespace and cannot be reached from this file. Renaming a key there means renaming it
        // here too. The five hosts all differ, so an entry that reads the wrong setting gives a
        // visibly wrong address.
        s.set("api.host", "https://api.test");
        s.set("api.step_batch_host", "https://steps.test");
        s.set("api.group_run_china_host", "https://run-cn.test");
        // The only host here with a port. It shows that the authority is passed through whole,
        // since only slashes at the end are trimmed.
        s.set("api.group_run_global_host", "https://run-global.test:8443");
        s.set("api.ip_location_host", "https://ip.test");
        // The switch is not a setting, so writing hosts does not touch it; it has to be put back
        // by its own call.
        ZVURL::setChinaGroupRunHost();
    }
    // Undoes things in the reverse order of SetUp: this class's own state first, the base fixture
    // last.
    void TearDown() override {
        // GroupRunPagesFollowTheLanguageSwitch ends with the switch on global. This returns it to
        // its launch value for whatever runs next in the process.
        ZVURL::setChinaGroupRunHost();
        DeviceTest::TearDown();
    }
};

// The paths are written out a second time instead of being shared with zv_url.cpp, so a slip on
// either side shows up as a mismatch. They cannot be derived from the names: GET_USER_HONOR goes
// to "/sport/get_user_honor_v2" and PUT_HUANXIN_FLAG to "/huanxing/report_hx_flag". An entry newly
// added to ZVURL is not checked until it gets a row here. The order of the rows does not matter.
const std::vector<Row> kApiRows = {
    {"GET_USER_INFO", &ZVURL::GET_USER_INFO, "/sport/get_user_info"},
    {"GET_MAYBE_FRIENDS", &ZVURL::GET_MAYBE_FRIENDS, "/sport/get_maybe_friends"},
    {"GET_FRIEND_LIST", &ZVURL::GET_FRIEND_LIST, "/sport/get_friend_list"},
    {"SEARCH_USER", &ZVURL::SEARCH_USER, "/sport/search_user"},
    {"APPLY_ADD_FRIEND", &ZVURL::APPLY_ADD_FRIEND, "/sport/apply_add_friend"},
    {"VERIFY_ADD_FRIEND", &ZVURL::VERIFY_ADD_FRIEND, "/sport/verify_add_friend"},
    {"GET_LAUNCH_ACTIVITY", &ZVURL::GET_LAUNCH_ACTIVITY, "/sport/get_launch_activity"},
    {"GET_JOIN_ACTIVITY", &ZVURL::GET_JOIN_ACTIVITY, "/sport/get_join_activity"},
    {"GET_KIND_LIST", &ZVURL::GET_KIND_LIST, "/sport/get_kind_list"},
    {"UPLOAD_HEAD_WEB", &ZVURL::UPLOAD_HEAD_WEB, "/sport/upload_head_web"},
    {"UPLOAD_FILE", &ZVURL::UPLOAD_FILE, "/sport/upload_file"},
    {"REGISTER", &ZVURL::REGISTER, "/sport/register"},
    {"LOGIN", &ZVURL::LOGIN, "/sport/login"},
    {"GET_HOTTEST_ACTIVITY_PRO", &ZVURL::GET_HOTTEST_ACTIVITY_PRO, "/sport/get_hottest_activity_pro"},
    {"GET_NEARBY_ACTIVITY", &ZVURL::GET_NEARBY_ACTIVITY, "/sport/get_nearby_activity"},
    {"GET_ACTIVITY_INFO", &ZVURL::GET_ACTIVITY_INFO, "/sport/get_activity_info"},
    {"GET_USER_PHOTO", &ZVURL::GET_USER_PHOTO, "/sport/get_user_photo"},
    {"GET_MESSAGE", &ZVURL::GET_MESSAGE, "/sport/get_message"},
    {"DELETE_MESSAGE", &ZVURL::DELETE_MESSAGE, "/sport/delete_message"},
    {"GET_ACTIVITY_INTRO_PHOTO", &ZVURL::GET_ACTIVITY_INTRO_PHOTO, "/sport/get_activity_intro_photo"},
    {"BEFOREHAND_ADD_ACTIVITY", &ZVURL::BEFOREHAND_ADD_ACTIVITY, "/sport/beforehand_add_activity"},
    {"MODIFY_USER_ACTIVITY_STATUS", &ZVURL::MODIFY_USER_ACTIVITY_STATUS, "/sport/modify_user_activity_status"},
    {"MODIFY_USER_INFO", &ZVURL::MODIFY_USER_INFO, "/sport/modify_user_info"},
    {"CHANGE_PASSWD", &ZVURL::CHANGE_PASSWD, "/sport/change_passwd"},
    {"GET_PHONE_REGISTERD", &ZVURL::GET_PHONE_REGISTERD, "/sport/get_phone_registerd"},
    {"SEND_PHONE_VERIFY_CODE", &ZVURL::SEND_PHONE_VERIFY_CODE, "/sport/send_phone_verify_code"},
    {"SEARCH_ACTIVITY", &ZVURL::SEARCH_ACTIVITY, "/sport/search_activity"},
    {"GET_ACTIVITY_FEED", &ZVURL::GET_ACTIVITY_FEED, "/sport/get_activity_feed"},
    {"BEFOREHAND_ADD_FEED", &ZVURL::BEFOREHAND_ADD_FEED, "/sport/beforehand_add_feed"},
    {"ADD_ACTIVITY_FEED", &ZVURL::ADD_ACTIVITY_FEED, "/sport/add_activity_feed"},
    {"PUSHER_INDEX_IOS", &ZVURL::PUSHER_INDEX_IOS, "/sport/pusher_index_ios"},
    {"GET_ACTIVITY_PRAISE", &ZVURL::GET_ACTIVITY_PRAISE, "/sport/get_activity_praise"},
    {"GET_DISCUSSION", &ZVURL::GET_DISCUSSION, "/sport/get_discussion"},
    {"SEND_DISCUSSION", &ZVURL::SEND_DISCUSSION, "/sport/send_discussion"},
    {"GET_FEED_PRAISE", &ZVURL::GET_FEED_PRAISE, "/sport/get_feed_praise"},
    {"LOGOUT", &ZVURL::LOGOUT, "/sport/logout"},
    {"GET_ACTIVITY_INVITE_LIST", &ZVURL::GET_ACTIVITY_INVITE_LIST, "/sport/get_activity_invite_list"},
    {"GET_ACTIVITY_APPLY_LIST", &ZVURL::GET_ACTIVITY_APPLY_LIST, "/sport/get_activity_apply_list"},
    {"SEARCH_SPORT_SITE", &ZVURL::SEARCH_SPORT_SITE, "/sport/search_sport_site"},
    {"GET_USER_ACTIVITY_MESSAGE", &ZVURL::GET_USER_ACTIVITY_MESSAGE, "/sport/get_user_activity_message"},
    {"READ_USER_ACTIVITY_MESSAGE", &ZVURL::READ_USER_ACTIVITY_MESSAGE, "/sport/read_user_activity_message"},
    {"GET_SPORT_SITE", &ZVURL::GET_SPORT_SITE, "/sport/get_sport_site"},
    {"SEND_MESSAGE", &ZVURL::SEND_MESSAGE, "/sport/send_message"},
    {"READ_MESSAGE", &ZVURL::READ_MESSAGE, "/sport/read_message"},
    {"PRAISE_ACTIVITY", &ZVURL::PRAISE_ACTIVITY, "/sport/praise_activity"},
    {"CHECK_PHONE_VERIFY_CODE", &ZVURL::CHECK_PHONE_VERIFY_CODE, "/sport/check_phone_verify_code"},
    {"GET_MESSAGE_USER_ID_LIST", &ZVURL::GET_MESSAGE_USER_ID_LIST, "/sport/get_message_user_id_list"},
    {"GET_USER_ACTIVITY_STATUS", &ZVURL::GET_USER_ACTIVITY_STATUS, "/sport/get_user_activity_status"},
    {"GET_RUNNER_INFO", &ZVURL::GET_RUNNER_INFO, "/sport/get_runner_info"},
    {"GET_RUNNER_PATH_DATA", &ZVURL::GET_RUNNER_PATH_DATA, "/sport/get_runner_path_data"},
    {"MODIFY_RUNNER_INFO", &ZVURL::MODIFY_RUNNER_INFO, "/sport/modify_runner_info"},
    {"BEFOREHAND_ADD_RUNNER", &ZVURL::BEFOREHAND_ADD_RUNNER, "/sport/beforehand_add_runner"},
    {"REPORT_RUNNER_INFO", &ZVURL::REPORT_RUNNER_INFO, "/sport/report_runner_info"},
    {"REPORT_RUNNER_PATH_DATA", &ZVURL::REPORT_RUNNER_PATH_DATA, "/sport/report_runner_path_data"},
    {"REPORT_RUNNING", &ZVURL::REPORT_RUNNING, "/sport/report_running"},
    {"GET_RUNNER_TOP", &ZVURL::GET_RUNNER_TOP, "/sport/get_runner_top"},
    {"GET_ADS_INFO_FOR_WEB", &ZVURL::GET_ADS_INFO_FOR_WEB, "/sport/get_ads_info_for_web"},
    {"DELETE_RUNNER_INFO", &ZVURL::DELETE_RUNNER_INFO, "/sport/delete_runner_info"},
    {"GET_USER_ID_BY_DEVICE", &ZVURL::GET_USER_ID_BY_DEVICE, "/sport/get_user_id_by_device"},
    {"JOIN_GROUP_RUN", &ZVURL::JOIN_GROUP_RUN, "/sport/join_group_run"},
    {"GET_USER_GROUP_RUN_STATUS", &ZVURL::GET_USER_GROUP_RUN_STATUS, "/sport/get_user_group_run_status"},
    {"DRAW_GROUP_RUN_REWARD", &ZVURL::DRAW_GROUP_RUN_REWARD, "/sport/draw_group_run_reward"},
    {"GET_USER_REWARD", &ZVURL::GET_USER_REWARD, "/sport/get_user_reward"},
    {"GET_USER_REWARD_DETAIL", &ZVURL::GET_USER_REWARD_DETAIL, "/sport/get_user_reward_detail"},
    {"APPLY_DRAW_REWARD", &ZVURL::APPLY_DRAW_REWARD, "/sport/apply_draw_reward"},
    {"REPORT_LOCATION", &ZVURL::REPORT_LOCATION, "/sport/report_location"},
    {"GET_USER_ID_BY_OPENID", &ZVURL::GET_USER_ID_BY_OPENID, "/sport/get_user_id_by_openid"},
    {"QQ_REGISTER", &ZVURL::QQ_REGISTER, "/sport/qq_register"},
    {"MODIFY_PHONE_INFO", &ZVURL::MODIFY_PHONE_INFO, "/sport/modify_phone_info"},
    {"DRAW_SHARE_REWARD", &ZVURL::DRAW_SHARE_REWARD, "/sport/draw_share_reward"},
    {"GET_USER_ID_BY_VEZUNAME", &ZVURL::GET_USER_ID_BY_VEZUNAME, "/sport/get_user_id_by_vezuname"},
    {"VEZU_REGISTER", &ZVURL::VEZU_REGISTER, "/sport/vezu_register"},
    {"UPLOAD_CONTACT_INFO", &ZVURL::UPLOAD_CONTACT_INFO, "/sport/upload_contact_info"},
    {"GET_USER_NUM", &ZVURL::GET_USER_NUM, "/sport/get_user_num"},
    {"USER_FOLLOW", &ZVURL::USER_FOLLOW, "/sport/user_follow"},
    {"GET_BATCH_PHONE_REGISTERD", &ZVURL::GET_BATCH_PHONE_REGISTERD, "/sport/get_batch_phone_registerd"},
    {"GET_WEATHER", &ZVURL::GET_WEATHER, "/sport/get_weather"},
    {"GET_USER_RUN_AIM_V2", &ZVURL::GET_USER_RUN_AIM_V2, "/sport/get_user_run_aim_v2"},
    {"REPORT_RUNNER_INFO_STEP", &ZVURL::REPORT_RUNNER_INFO_STEP, "/sport/report_runner_info_step"},
    {"GET_RUNNER_INFO_STEP", &ZVURL::GET_RUNNER_INFO_STEP, "/sport/get_runner_info_step"},
    {"GET_USER_RUN_AIM", &ZVURL::GET_USER_RUN_AIM, "/sport/get_user_run_aim"},
    {"GET_RUNNER_INFO_BRACELET", &ZVURL::GET_RUNNER_INFO_BRACELET, "/sport/get_runner_info_bracelet"},
    {"GET_RUNNER_BRACELET_PATH_DATA", &ZVURL::GET_RUNNER_BRACELET_PATH_DATA, "/sport/get_runner_bracelet_path_data"},
    {"REPORT_RUNNER_INFO_BRACELET", &ZVURL::REPORT_RUNNER_INFO_BRACELET, "/sport/report_runner_info_bracelet"},
    {"REPORT_RUNNER_INFO_BRACELET_SLEEP", &ZVURL::REPORT_RUNNER_INFO_BRACELET_SLEEP,
     "/sport/report_runner_info_bracelet_sleep"},
    {"CHECK_XYY", &ZVURL::CHECK_XYY, "/sport/check_xyy"},
    {"GET_USER_WEEK", &ZVURL::GET_USER_WEEK, "/sport/get_user_week"},
    {"USER_REPORT", &ZVURL::USER_REPORT, "/sport/user_report"},
    {"GET_USER_RUNNER_NUM", &ZVURL::GET_USER_RUNNER_NUM, "/sport/get_user_runner_num"},
    {"GET_USER_HONOR_NUM", &ZVURL::GET_USER_HONOR_NUM, "/sport/get_user_honor_num"},
    {"GET_USER_GROUP_RUN_STEP", &ZVURL::GET_USER_GROUP_RUN_STEP, "/sport/get_user_group_run_step"},
    {"DRAW_NEW_REWARD", &ZVURL::DRAW_NEW_REWARD, "/sport/draw_new_reward"},
    {"REPORT", &ZVURL::REPORT, "/sport/report"},
    {"GET_USER_WX_PUBLIC_INFO", &ZVURL::GET_USER_WX_PUBLIC_INFO, "/sport/get_user_wx_public_info"},
    {"GET_USER_NOT_REWARD", &ZVURL::GET_USER_NOT_REWARD, "/sport/get_user_not_reward"},
    {"GET_USER_HONOR", &ZVURL::GET_USER_HONOR, "/sport/get_user_honor_v2"},
    {"OPERATE_USER_HONOR", &ZVURL::OPERATE_USER_HONOR, "/sport/operate_user_honor_v2"},
    {"SYNC_STEP_TO_QQ", &ZVURL::SYNC_STEP_TO_QQ, "/sport/upload_step_info_qq"},
    {"SYNC_STEP_TO_WX", &ZVURL::SYNC_STEP_TO_WX, "/sport/upload_step_info_wx"},
    {"GET_ORDER", &ZVURL::GET_ORDER, "/pay/get_order"},
    {"CHECK_PAY_INFO", &ZVURL::CHECK_PAY_INFO, "/pay/check_pay_info"},
    {"GET_CIRCLE_INFO", &ZVURL::GET_CIRCLE_INFO, "/circle/get_circle_info"},
    {"ADD_DYNAMIC_TOPIC", &ZVURL::ADD_DYNAMIC_TOPIC, "/circle/add_dynamic_topic"},
    {"GET_PRODUCT", &ZVURL::GET_PRODUCT, "/mall/get_product"},
    {"GET_BIND", &ZVURL::GET_BIND, "/bind/get_bind"},
    {"NEW_BIND", &ZVURL::NEW_BIND, "/bind/new_bind"},
    {"CHECK_BIND", &ZVURL::CHECK_BIND, "/bind/check_bind"},
    {"GET_USER_BIND_INFO", &ZVURL::GET_USER_BIND_INFO, "/bind/get_user_bind_info"},
    {"UNION_BIND", &ZVURL::UNION_BIND, "/bind/union_bind"},
    {"UNBIND_QQWX", &ZVURL::UNBIND_QQWX, "/bind/unbind_qqwx"},
    {"GET_SHUIYIN_MASK", &ZVURL::GET_SHUIYIN_MASK, "/shuiyin/get_shuiyin_mask"},
    {"ADD_DYNAMIC_SHUIYIN", &ZVURL::ADD_DYNAMIC_SHUIYIN, "/shuiyin/add_dynamic_shuiyin"},
    {"GET_SHUIYIN_STEP_INFO", &ZVURL::GET_SHUIYIN_STEP_INFO, "/shuiyin/get_shuiyin_step_info"},
    {"GET_USER_NOTIFY", &ZVURL::GET_USER_NOTIFY, "/notify/get_user_notify"},
    {"INVITE_SMS", &ZVURL::INVITE_SMS, "/invite/invite_sms"},
    {"GET_WX_WEB_TOKEN_FUWU", &ZVURL::GET_WX_WEB_TOKEN_FUWU, "/invite/get_wx_web_token_fuwu"},
    {"GET_INVITE_TOP", &ZVURL::GET_INVITE_TOP, "/invite/get_invite_top"},
    {"INVITE_FRIEND_TO_CIRCLE", &ZVURL::INVITE_FRIEND_TO_CIRCLE, "/invite/invite_friend_to_circle"},
    {"GET_INVITE_FRIEND_CIRCLE", &ZVURL::GET_INVITE_FRIEND_CIRCLE, "/invite/get_invite_friend_circle"},
    {"GET_GROUP_IDS", &ZVURL::GET_GROUP_IDS, "/huanxing/get_group_ids"},
    {"GET_HUANXIN_FLAG", &ZVURL::GET_HUANXIN_FLAG, "/huanxing/get_hx_flag"},
    {"PUT_HUANXIN_FLAG", &ZVURL::PUT_HUANXIN_FLAG, "/huanxing/report_hx_flag"},
    {"USER_MSGS", &ZVURL::USER_MSGS, "/message/user_msgs"},
    {"MARK_MSG_READ", &ZVURL::MARK_MSG_READ, "/message/mark_msg_read"},
    {"REPORT_OLD_USER", &ZVURL::REPORT_OLD_USER, "/data_import/from_devide_to_combine"},
    {"FROM_RUN_TO_RIDE", &ZVURL::FROM_RUN_TO_RIDE, "/data_import/from_run_to_ride"},
    {"WECHAT_CONNECT", &ZVURL::WECHAT_CONNECT, "/zv_auth/open_wechat_connect_v2"},
    {"QQ_CONNECT", &ZVURL::QQ_CONNECT, "/zv_auth/qq_connect_v2"},
    {"WECHAT_BIND", &ZVURL::WECHAT_BIND, "/zv_auth/open_wechat_bind_v2"},
    {"QQ_BIND", &ZVURL::QQ_BIND, "/zv_auth/qq_bind_v2"},
    {"GET_SETTING", &ZVURL::GET_SETTING, "/get_setting"},
    {"TWITTER_CONNECT", &ZVURL::TWITTER_CONNECT, "/v2/app/account/twitter_connect"},
    {"FACEBOOK_CONNECT", &ZVURL::FACEBOOK_CONNECT, "/user/facebook_connect"},
    {"GET_USER_SPORT_STAT", &ZVURL::GET_USER_SPORT_STAT, "/zelvo7/get_user_sport_stat"}};

// Kept apart from the API rows because these entries follow the group-run switch, and because two
// of them, GROUP_RUN_MAIN and GROUP_CAMPUSRULE, share "/main" and would fail the uniqueness check
// made on the API table. The comparison is case-sensitive, so the capitals in "/challengeCampus"
// and "/campusPersonalTop" matter.
const std::vector<Row> kGroupRunRows = {
    {"GROUP_RUN_MAIN", &ZVURL::GROUP_RUN_MAIN, "/main"},
    {"GROUP_CHALLENGE_LIST", &ZVURL::GROUP_CHALLENGE_LIST, "/grouprun/challenge_list"},
    {"GROUP_PERSONAL_RECORD", &ZVURL::GROUP_PERSONAL_RECORD, "/daychallenge/person_challenge_record"},
    {"GROUP_ATTEND", &ZVURL::GROUP_ATTEND, "/attend"},
    {"GROUP_LOCAL_CALL", &ZVURL::GROUP_LOCAL_CALL, "/local_call"},
    {"GROUP_RULE", &ZVURL::GROUP_RULE, "/rule"},
    {"GROUP_RANK", &ZVURL::GROUP_RANK, "/rank"},
    {"GROUP_UNCLAIMED", &ZVURL::GROUP_UNCLAIMED, "/unclaimed"},
    {"GROUP_CLAIMED", &ZVURL::GROUP_CLAIMED, "/claimed"},
    {"GROUP_SUPERISE", &ZVURL::GROUP_SUPERISE, "/superise"},
    {"GROUP_UNSHARECLAIMED", &ZVURL::GROUP_UNSHARECLAIMED, "/unshareclaimed"},
    {"GROUP_SHARECLAIMED", &ZVURL::GROUP_SHARECLAIMED, "/shareclaimed"},
    {"GROUP_CHALLENGECAMPUSE", &ZVURL::GROUP_CHALLENGECAMPUSE, "/challengeCampus"},
    {"GROUP_CAMPUSRULE", &ZVURL::GROUP_CAMPUSRULE, "/main"},
    {"GROUP_CAMPUSPERSONALTOP", &ZVURL::GROUP_CAMPUSPERSONALTOP, "/campusPersonalTop"}};

// Walks the API table once, checking each address and collecting it, then compares the number of
// distinct addresses with the number of rows.
TEST_F(ZVURLTest, EveryApiEndpointIsTheApiHostAndItsPath) {
    std::set<std::string> urls;
    for (const Row& r : kApiRows) {
        // Adds the row's name to any failure inside this pass of the loop. The checks are EXPECT,
        // not ASSERT, so one run reports all the wrong rows instead of stopping at the first.
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.entry(), std::string("https://api.test") + r.path);
        EXPECT_EQ(r.entry(), r.entry());  // a new, equal text every time
        // A set drops duplicates, so two rows with the same address would leave it one smaller
        // than the table and fail the size check after the loop.
        urls.insert(r.entry());
    }
    // No two operations share an address.
    EXPECT_EQ(urls.size(), kApiRows.size());
    // The bare host, with no path and no slash at the end, so that a caller can append a path that
    // starts with "/".
    EXPECT_EQ(ZVURL::HOST(), "https://api.test");
    EXPECT_EQ(ZVURL::RIDE_HOST(), "https://api.test");
}

TEST_F(ZVURLTest, OtherHostsServeTheirOneEndpoint) {
    EXPECT_EQ(ZVURL::PUT_STEPS_BATCH(), "https://steps.test/sport/report_runner_info_step_batch");
    // A key of letters and digits goes as it is; anything else is escaped.
    EXPECT_EQ(ZVURL::BAIDU_API_IP_LOCATION("Ab12Cd34Ef56Gh78Ij90Kl12"),
              "https://ip.test/location/ip?ak=Ab12Cd34Ef56Gh78Ij90Kl12");
    // Here "&" becomes %26 and "=" becomes %3D, so the whole text stays the value of `ak`. Left as
    // they are, they would end the key at "k" and add a second query field named "callback".
    EXPECT_EQ(ZVURL::BAIDU_API_IP_LOCATION("k&callback=x"), "https://ip.test/location/ip?ak=k%26callback%3Dx");
}

// Reads each group-run page under both positions of the switch, then checks that the API host's
// own pair of setters leaves the login address alone.
TEST_F(ZVURLTest, GroupRunPagesFollowTheLanguageSwitch) {
    for (const Row& r : kGroupRunRows) {
        SCOPED_TRACE(r.name);
        // Needed on each pass, because the previous pass left the switch on global.
        ZVURL::setChinaGroupRunHost();
        EXPECT_EQ(r.entry(), std::string("https://run-cn.test") + r.path);
        ZVURL::setGlobalGroupRunHost();
        // The same function pointer now gives another host, which shows that the address is built
        // at the call and not stored beforehand.
        EXPECT_EQ(r.entry(), std::string("https://run-global.test:8443") + r.path);
    }
    // The API host does not change with the edition.
    ZVURL::setGlobalHost();
    EXPECT_EQ(ZVURL::LOGIN(), "https://api.test/sport/login");
    ZVURL::setChinaHost();
    EXPECT_EQ(ZVURL::LOGIN(), "https://api.test/sport/login");
    EXPECT_EQ(ZVURL::GROUP_CAMPUSRULE(), ZVURL::GROUP_RUN_MAIN());
}

// Changes "api.host" in the middle of a test and expects the very next call to use the new value,
// so a host cached inside ZVURL would fail here.
TEST_F(ZVURLTest, HostsAreReadAtEachCall) {
    auto& s = platform::Settings::shared();
    s.set("api.host", "http://127.0.0.1:8080/");
    // The host was stored with a slash at its end, which is trimmed before joining. Without that
    // the address would contain "8080//sport".
    EXPECT_EQ(ZVURL::GET_USER_INFO(), "http://127.0.0.1:8080/sport/get_user_info");
    // No server configured: the bare path, which the kit refuses to send.
    s.set("api.host", "");
    EXPECT_EQ(ZVURL::GET_USER_INFO(), "/sport/get_user_info");
}

// Checks the settings store itself, not ZVURL: the host keys must be known to it even when nobody
// has stored a value.
TEST_F(ZVURLTest, BuiltInHostsNameNoServer) {
    platform::Settings::shared().reset();
    // A host setting added to zv_url.cpp needs adding to this list and to SetUp as well.
    for (const char* key : {"api.host", "api.step_batch_host", "api.group_run_china_host", "api.group_run_global_host",
                            "api.ip_location_host"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(platform::Settings::shared().has(key));
        // The fallback "missing" differs from the expected text, so a key that yields its fallback
        // cannot pass unnoticed.
        EXPECT_EQ(platform::Settings::shared().text(key, "missing"), "");
    }
}

}  // namespace
