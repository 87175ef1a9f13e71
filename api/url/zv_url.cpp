/*
 * Builds the app's server addresses by joining a host, looked up in the shared settings, to a
 * fixed path. Most entries are one-line functions stamped out by two macros: one goes through
 * `api`, which uses the API host, the other through `groupRun`, which uses whichever group-run
 * host is selected. Both end in `hostSetting`, which trims the host so that the join gives exactly
 * one slash. The only state kept here is the flag choosing between the two group-run hosts; no
 * host or address is cached, so a changed setting takes effect at the next call.
 */
#include "api/url/zv_url.h"

#include <atomic>

#include "platform/net/url.h"
#include "platform/runtime/settings.h"

namespace {

// These texts are the contract with the settings store and are repeated as literals in the tests,
// so a key renamed only here would look up a different setting.
constexpr const char* kApiHostSetting = "api.host";
constexpr const char* kStepBatchHostSetting = "api.step_batch_host";
// This key and the next are alternatives: groupRunHost reads one of them per call, never both.
constexpr const char* kGroupRunChinaHostSetting = "api.group_run_china_host";
constexpr const char* kGroupRunGlobalHostSetting = "api.group_run_global_host";
constexpr const char* kIpLocationHostSetting = "api.ip_location_host";

// Which group-run web host the pages use; the China one until switched.
std::atomic<bool> gGlobalGroupRun{false};

std::string hostSetting(const char* key) {
    // Trimming works on this local string, so the stored setting keeps its slashes.
    std::string host = platform::Settings::shared().text(key);
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host;
}

std::string api(const char* path) { return hostSetting(kApiHostSetting) + path; }
// Goes through groupRunHost instead of naming a setting, so the pages and callers of that public
// function always agree on the rule for choosing the host.
std::string groupRun(const char* path) { return ZVURL::groupRunHost() + path; }

}  // namespace

// Callers get the trimmed host, the same text that the API entries start with, and can append a
// path that begins with "/".
std::string ZVURL::HOST() { return hostSetting(kApiHostSetting); }
// Reads the same setting as HOST, so the two cannot be pointed at different servers through the
// settings.
std::string ZVURL::RIDE_HOST() { return hostSetting(kApiHostSetting); }
// Left empty on purpose of the single API host; calling it does not move the group-run pages
// either, which need setChinaGroupRunHost.
void ZVURL::setChinaHost() {}
void ZVURL::setGlobalHost() {}
// Changes only the flag. Addresses handed out earlier are separate strings and keep their old
// host, so a page address must be asked for again after a switch. The flag is atomic, so this may
// run on one thread while another builds an address.
void ZVURL::setChinaGroupRunHost() { gGlobalGroupRun = false; }
void ZVURL::setGlobalGroupRunHost() { gGlobalGroupRun = true; }
std::string ZVURL::groupRunHost() {
    // The flag is read once per call and picks the key before any setting is looked up. A switch
    // made at the same moment therefore yields one host or the other, not a mixture, though two
    // calls in a row may differ.
    return hostSetting(gGlobalGroupRun ? kGroupRunGlobalHostSetting : kGroupRunChinaHostSetting);
}

// Written by hand because the API_ENDPOINT macro would put it on the API host. Its path differs
// from that of REPORT_RUNNER_INFO_STEP only by the ending "_batch", so the host is the main thing
// to keep right here.
std::string ZVURL::PUT_STEPS_BATCH() {
    return hostSetting(kStepBatchHostSetting) + "/sport/report_runner_info_step_batch";
}

// The only entry that takes an argument. The key comes from the caller at each call and is not
// kept here.
std::string ZVURL::BAIDU_API_IP_LOCATION(const std::string& ak) {
    return platform::net::withQueryFields(hostSetting(kIpLocationHostSetting) + "/location/ip",
                                          {platform::net::QueryField::set("ak", ak)});
}

// Expands to a whole member function definition, which is why the uses below have no semicolon.
// NAME must already be declared in the class or the line does not compile. A name declared there
// but not listed here fails only at link time, once something uses it.
#define API_ENDPOINT(NAME, PATH) \
    std::string ZVURL::NAME() { return api(PATH); }
// Same shape as API_ENDPOINT but built on the switchable host. Choosing the wrong macro still
// compiles; the mistake shows only in the address.
#define GROUP_RUN_PAGE(NAME, PATH) \
    std::string ZVURL::NAME() { return groupRun(PATH); }

// To add an endpoint, declare it in zv_url.h, list it here and add a row to the test table. Take
// the path from the server and not from the name, since the two can differ: SYNC_STEP_TO_QQ is
// "/sport/upload_step_info_qq" and REPORT_OLD_USER is "/data_import/from_devide_to_combine".
// Spellings such as "registerd" and "devide" are part of the address and have to stay as the
// server knows them.
API_ENDPOINT(GET_USER_INFO, "/sport/get_user_info")
API_ENDPOINT(GET_MAYBE_FRIENDS, "/sport/get_maybe_friends")
API_ENDPOINT(GET_FRIEND_LIST, "/sport/get_friend_list")
API_ENDPOINT(SEARCH_USER, "/sport/search_user")
API_ENDPOINT(APPLY_ADD_FRIEND, "/sport/apply_add_friend")
API_ENDPOINT(VERIFY_ADD_FRIEND, "/sport/verify_add_friend")
API_ENDPOINT(GET_LAUNCH_ACTIVITY, "/sport/get_launch_activity")
API_ENDPOINT(GET_JOIN_ACTIVITY, "/sport/get_join_activity")
API_ENDPOINT(GET_KIND_LIST, "/sport/get_kind_list")
API_ENDPOINT(UPLOAD_HEAD_WEB, "/sport/upload_head_web")
API_ENDPOINT(UPLOAD_FILE, "/sport/upload_file")
API_ENDPOINT(REGISTER, "/sport/register")
API_ENDPOINT(LOGIN, "/sport/login")
API_ENDPOINT(GET_HOTTEST_ACTIVITY_PRO, "/sport/get_hottest_activity_pro")
API_ENDPOINT(GET_NEARBY_ACTIVITY, "/sport/get_nearby_activity")
API_ENDPOINT(GET_ACTIVITY_INFO, "/sport/get_activity_info")
API_ENDPOINT(GET_USER_PHOTO, "/sport/get_user_photo")
API_ENDPOINT(GET_MESSAGE, "/sport/get_message")
API_ENDPOINT(DELETE_MESSAGE, "/sport/delete_message")
API_ENDPOINT(GET_ACTIVITY_INTRO_PHOTO, "/sport/get_activity_intro_photo")
API_ENDPOINT(BEFOREHAND_ADD_ACTIVITY, "/sport/beforehand_add_activity")
API_ENDPOINT(MODIFY_USER_ACTIVITY_STATUS, "/sport/modify_user_activity_status")
API_ENDPOINT(MODIFY_USER_INFO, "/sport/modify_user_info")
API_ENDPOINT(CHANGE_PASSWD, "/sport/change_passwd")
API_ENDPOINT(GET_PHONE_REGISTERD, "/sport/get_phone_registerd")
API_ENDPOINT(SEND_PHONE_VERIFY_CODE, "/sport/send_phone_verify_code")
API_ENDPOINT(SEARCH_ACTIVITY, "/sport/search_activity")
API_ENDPOINT(GET_ACTIVITY_FEED, "/sport/get_activity_feed")
API_ENDPOINT(BEFOREHAND_ADD_FEED, "/sport/beforehand_add_feed")
API_ENDPOINT(ADD_ACTIVITY_FEED, "/sport/add_activity_feed")
API_ENDPOINT(PUSHER_INDEX_IOS, "/sport/pusher_index_ios")
API_ENDPOINT(GET_ACTIVITY_PRAISE, "/sport/get_activity_praise")
API_ENDPOINT(GET_DISCUSSION, "/sport/get_discussion")
API_ENDPOINT(SEND_DISCUSSION, "/sport/send_discussion")
API_ENDPOINT(GET_FEED_PRAISE, "/sport/get_feed_praise")
API_ENDPOINT(LOGOUT, "/sport/logout")
API_ENDPOINT(GET_ACTIVITY_INVITE_LIST, "/sport/get_activity_invite_list")
API_ENDPOINT(GET_ACTIVITY_APPLY_LIST, "/sport/get_activity_apply_list")
API_ENDPOINT(SEARCH_SPORT_SITE, "/sport/search_sport_site")
API_ENDPOINT(GET_USER_ACTIVITY_MESSAGE, "/sport/get_user_activity_message")
API_ENDPOINT(READ_USER_ACTIVITY_MESSAGE, "/sport/read_user_activity_message")
API_ENDPOINT(GET_SPORT_SITE, "/sport/get_sport_site")
API_ENDPOINT(SEND_MESSAGE, "/sport/send_message")
API_ENDPOINT(READ_MESSAGE, "/sport/read_message")
API_ENDPOINT(PRAISE_ACTIVITY, "/sport/praise_activity")
API_ENDPOINT(CHECK_PHONE_VERIFY_CODE, "/sport/check_phone_verify_code")
API_ENDPOINT(GET_MESSAGE_USER_ID_LIST, "/sport/get_message_user_id_list")
API_ENDPOINT(GET_USER_ACTIVITY_STATUS, "/sport/get_user_activity_status")
API_ENDPOINT(GET_RUNNER_INFO, "/sport/get_runner_info")
API_ENDPOINT(GET_RUNNER_PATH_DATA, "/sport/get_runner_path_data")
API_ENDPOINT(MODIFY_RUNNER_INFO, "/sport/modify_runner_info")
API_ENDPOINT(BEFOREHAND_ADD_RUNNER, "/sport/beforehand_add_runner")
API_ENDPOINT(REPORT_RUNNER_INFO, "/sport/report_runner_info")
API_ENDPOINT(REPORT_RUNNER_PATH_DATA, "/sport/report_runner_path_data")
API_ENDPOINT(REPORT_RUNNING, "/sport/report_running")
API_ENDPOINT(GET_RUNNER_TOP, "/sport/get_runner_top")
API_ENDPOINT(GET_ADS_INFO_FOR_WEB, "/sport/get_ads_info_for_web")
API_ENDPOINT(DELETE_RUNNER_INFO, "/sport/delete_runner_info")
API_ENDPOINT(GET_USER_ID_BY_DEVICE, "/sport/get_user_id_by_device")
API_ENDPOINT(JOIN_GROUP_RUN, "/sport/join_group_run")
API_ENDPOINT(GET_USER_GROUP_RUN_STATUS, "/sport/get_user_group_run_status")
API_ENDPOINT(DRAW_GROUP_RUN_REWARD, "/sport/draw_group_run_reward")
API_ENDPOINT(GET_USER_REWARD, "/sport/get_user_reward")
API_ENDPOINT(GET_USER_REWARD_DETAIL, "/sport/get_user_reward_detail")
API_ENDPOINT(APPLY_DRAW_REWARD, "/sport/apply_draw_reward")
API_ENDPOINT(REPORT_LOCATION, "/sport/report_location")
API_ENDPOINT(GET_USER_ID_BY_OPENID, "/sport/get_user_id_by_openid")
API_ENDPOINT(QQ_REGISTER, "/sport/qq_register")
API_ENDPOINT(MODIFY_PHONE_INFO, "/sport/modify_phone_info")
API_ENDPOINT(DRAW_SHARE_REWARD, "/sport/draw_share_reward")
API_ENDPOINT(GET_USER_ID_BY_VEZUNAME, "/sport/get_user_id_by_vezuname")
API_ENDPOINT(VEZU_REGISTER, "/sport/vezu_register")
API_ENDPOINT(UPLOAD_CONTACT_INFO, "/sport/upload_contact_info")
API_ENDPOINT(GET_USER_NUM, "/sport/get_user_num")
API_ENDPOINT(USER_FOLLOW, "/sport/user_follow")
API_ENDPOINT(GET_BATCH_PHONE_REGISTERD, "/sport/get_batch_phone_registerd")
API_ENDPOINT(GET_WEATHER, "/sport/get_weather")
API_ENDPOINT(GET_USER_RUN_AIM_V2, "/sport/get_user_run_aim_v2")
API_ENDPOINT(REPORT_RUNNER_INFO_STEP, "/sport/report_runner_info_step")
API_ENDPOINT(GET_RUNNER_INFO_STEP, "/sport/get_runner_info_step")
API_ENDPOINT(GET_USER_RUN_AIM, "/sport/get_user_run_aim")
API_ENDPOINT(GET_RUNNER_INFO_BRACELET, "/sport/get_runner_info_bracelet")
API_ENDPOINT(GET_RUNNER_BRACELET_PATH_DATA, "/sport/get_runner_bracelet_path_data")
API_ENDPOINT(REPORT_RUNNER_INFO_BRACELET, "/sport/report_runner_info_bracelet")
API_ENDPOINT(REPORT_RUNNER_INFO_BRACELET_SLEEP, "/sport/report_runner_info_bracelet_sleep")
API_ENDPOINT(CHECK_XYY, "/sport/check_xyy")
API_ENDPOINT(GET_USER_WEEK, "/sport/get_user_week")
API_ENDPOINT(USER_REPORT, "/sport/user_report")
API_ENDPOINT(GET_USER_RUNNER_NUM, "/sport/get_user_runner_num")
API_ENDPOINT(GET_USER_HONOR_NUM, "/sport/get_user_honor_num")
API_ENDPOINT(GET_USER_GROUP_RUN_STEP, "/sport/get_user_group_run_step")
API_ENDPOINT(DRAW_NEW_REWARD, "/sport/draw_new_reward")
API_ENDPOINT(REPORT, "/sport/report")
API_ENDPOINT(GET_USER_WX_PUBLIC_INFO, "/sport/get_user_wx_public_info")
API_ENDPOINT(GET_USER_NOT_REWARD, "/sport/get_user_not_reward")
API_ENDPOINT(GET_USER_HONOR, "/sport/get_user_honor_v2")
API_ENDPOINT(OPERATE_USER_HONOR, "/sport/operate_user_honor_v2")
API_ENDPOINT(SYNC_STEP_TO_QQ, "/sport/upload_step_info_qq")
API_ENDPOINT(SYNC_STEP_TO_WX, "/sport/upload_step_info_wx")
API_ENDPOINT(GET_ORDER, "/pay/get_order")
API_ENDPOINT(CHECK_PAY_INFO, "/pay/check_pay_info")
API_ENDPOINT(GET_CIRCLE_INFO, "/circle/get_circle_info")
API_ENDPOINT(ADD_DYNAMIC_TOPIC, "/circle/add_dynamic_topic")
API_ENDPOINT(GET_PRODUCT, "/mall/get_product")
API_ENDPOINT(GET_BIND, "/bind/get_bind")
API_ENDPOINT(NEW_BIND, "/bind/new_bind")
API_ENDPOINT(CHECK_BIND, "/bind/check_bind")
API_ENDPOINT(GET_USER_BIND_INFO, "/bind/get_user_bind_info")
API_ENDPOINT(UNION_BIND, "/bind/union_bind")
API_ENDPOINT(UNBIND_QQWX, "/bind/unbind_qqwx")
API_ENDPOINT(GET_SHUIYIN_MASK, "/shuiyin/get_shuiyin_mask")
API_ENDPOINT(ADD_DYNAMIC_SHUIYIN, "/shuiyin/add_dynamic_shuiyin")
API_ENDPOINT(GET_SHUIYIN_STEP_INFO, "/shuiyin/get_shuiyin_step_info")
API_ENDPOINT(GET_USER_NOTIFY, "/notify/get_user_notify")
API_ENDPOINT(INVITE_SMS, "/invite/invite_sms")
API_ENDPOINT(GET_WX_WEB_TOKEN_FUWU, "/invite/get_wx_web_token_fuwu")
API_ENDPOINT(GET_INVITE_TOP, "/invite/get_invite_top")
API_ENDPOINT(INVITE_FRIEND_TO_CIRCLE, "/invite/invite_friend_to_circle")
API_ENDPOINT(GET_INVITE_FRIEND_CIRCLE, "/invite/get_invite_friend_circle")
API_ENDPOINT(GET_GROUP_IDS, "/huanxing/get_group_ids")
API_ENDPOINT(GET_HUANXIN_FLAG, "/huanxing/get_hx_flag")
API_ENDPOINT(PUT_HUANXIN_FLAG, "/huanxing/report_hx_flag")
API_ENDPOINT(USER_MSGS, "/message/user_msgs")
API_ENDPOINT(MARK_MSG_READ, "/message/mark_msg_read")
API_ENDPOINT(REPORT_OLD_USER, "/data_import/from_devide_to_combine")
API_ENDPOINT(FROM_RUN_TO_RIDE, "/data_import/from_run_to_ride")
API_ENDPOINT(WECHAT_CONNECT, "/zv_auth/open_wechat_connect_v2")
API_ENDPOINT(QQ_CONNECT, "/zv_auth/qq_connect_v2")
API_ENDPOINT(WECHAT_BIND, "/zv_auth/open_wechat_bind_v2")
API_ENDPOINT(QQ_BIND, "/zv_auth/qq_bind_v2")
API_ENDPOINT(GET_SETTING, "/get_setting")
API_ENDPOINT(TWITTER_CONNECT, "/v2/app/account/twitter_connect")
API_ENDPOINT(FACEBOOK_CONNECT, "/user/facebook_connect")
API_ENDPOINT(GET_USER_SPORT_STAT, "/zelvo7/get_user_sport_stat")

GROUP_RUN_PAGE(GROUP_RUN_MAIN, "/main")
GROUP_RUN_PAGE(GROUP_CHALLENGE_LIST, "/grouprun/challenge_list")
GROUP_RUN_PAGE(GROUP_PERSONAL_RECORD, "/daychallenge/person_challenge_record")
GROUP_RUN_PAGE(GROUP_ATTEND, "/attend")
GROUP_RUN_PAGE(GROUP_LOCAL_CALL, "/local_call")
GROUP_RUN_PAGE(GROUP_RULE, "/rule")
GROUP_RUN_PAGE(GROUP_RANK, "/rank")
GROUP_RUN_PAGE(GROUP_UNCLAIMED, "/unclaimed")
GROUP_RUN_PAGE(GROUP_CLAIMED, "/claimed")
GROUP_RUN_PAGE(GROUP_SUPERISE, "/superise")
GROUP_RUN_PAGE(GROUP_UNSHARECLAIMED, "/unshareclaimed")
GROUP_RUN_PAGE(GROUP_SHARECLAIMED, "/shareclaimed")
GROUP_RUN_PAGE(GROUP_CHALLENGECAMPUSE, "/challengeCampus")
GROUP_RUN_PAGE(GROUP_CAMPUSRULE, "/main")
GROUP_RUN_PAGE(GROUP_CAMPUSPERSONALTOP, "/campusPersonalTop")

#undef API_ENDPOINT
#undef GROUP_RUN_PAGE
