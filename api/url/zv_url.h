#pragma once
#include <string>

// The table of the app's server addresses. Every entry returns a new text:
// the host (scheme and authority, no trailing slash) followed by the
// endpoint's path, which begins with "/". Hosts are settings, read at each
// call:
//   api.host                  every endpoint of the app's API but one
//   api.step_batch_host       PUT_STEPS_BATCH only
//   api.group_run_china_host  group-run web pages, simplified Chinese edition
//   api.group_run_global_host group-run web pages, international edition
//   api.ip_location_host      the map service's IP-location web API
// An empty host means "not configured": the entry is then the bare path,
// which the HTTP kit refuses to send.
class ZVURL {
public:
    // ---- hosts ----
    static std::string HOST();       // the API host
    static std::string RIDE_HOST();  // the API host as well
    // The API has one host for both editions: these change nothing.
    static void setChinaHost();
    static void setGlobalHost();
    // The group-run web base: the China host at launch, switched by the
    // language manager. Process-wide, kept in memory only.
    static void setChinaGroupRunHost();
    static void setGlobalGroupRunHost();
    static std::string groupRunHost();

    // ---- endpoints of the API host ----
    static std::string GET_USER_INFO();
    static std::string GET_MAYBE_FRIENDS();
    static std::string GET_FRIEND_LIST();
    static std::string SEARCH_USER();
    static std::string APPLY_ADD_FRIEND();
    static std::string VERIFY_ADD_FRIEND();
    static std::string GET_LAUNCH_ACTIVITY();
    static std::string GET_JOIN_ACTIVITY();
    static std::string GET_KIND_LIST();
    static std::string UPLOAD_HEAD_WEB();
    static std::string UPLOAD_FILE();
    static std::string REGISTER();
    static std::string LOGIN();
    static std::string GET_HOTTEST_ACTIVITY_PRO();
    static std::string GET_NEARBY_ACTIVITY();
    static std::string GET_ACTIVITY_INFO();
    static std::string GET_USER_PHOTO();
    static std::string GET_MESSAGE();
    static std::string DELETE_MESSAGE();
    static std::string GET_ACTIVITY_INTRO_PHOTO();
    static std::string BEFOREHAND_ADD_ACTIVITY();
    static std::string MODIFY_USER_ACTIVITY_STATUS();
    static std::string MODIFY_USER_INFO();
    static std::string CHANGE_PASSWD();
    static std::string GET_PHONE_REGISTERD();
    static std::string SEND_PHONE_VERIFY_CODE();
    static std::string SEARCH_ACTIVITY();
    static std::string GET_ACTIVITY_FEED();
    static std::string BEFOREHAND_ADD_FEED();
    static std::string ADD_ACTIVITY_FEED();
    static std::string PUSHER_INDEX_IOS();
    static std::string GET_ACTIVITY_PRAISE();
    static std::string GET_DISCUSSION();
    static std::string SEND_DISCUSSION();
    static std::string GET_FEED_PRAISE();
    static std::string LOGOUT();
    static std::string GET_ACTIVITY_INVITE_LIST();
    static std::string GET_ACTIVITY_APPLY_LIST();
    static std::string SEARCH_SPORT_SITE();
    static std::string GET_USER_ACTIVITY_MESSAGE();
    static std::string READ_USER_ACTIVITY_MESSAGE();
    static std::string GET_SPORT_SITE();
    static std::string SEND_MESSAGE();
    static std::string READ_MESSAGE();
    static std::string PRAISE_ACTIVITY();
    static std::string CHECK_PHONE_VERIFY_CODE();
    static std::string GET_MESSAGE_USER_ID_LIST();
    static std::string GET_USER_ACTIVITY_STATUS();
    static std::string GET_RUNNER_INFO();
    static std::string GET_RUNNER_PATH_DATA();
    static std::string MODIFY_RUNNER_INFO();
    static std::string BEFOREHAND_ADD_RUNNER();
    static std::string REPORT_RUNNER_INFO();
    static std::string REPORT_RUNNER_PATH_DATA();
    static std::string REPORT_RUNNING();
    static std::string GET_RUNNER_TOP();
    static std::string GET_ADS_INFO_FOR_WEB();
    static std::string DELETE_RUNNER_INFO();
    static std::string GET_USER_ID_BY_DEVICE();
    static std::string JOIN_GROUP_RUN();
    static std::string GET_USER_GROUP_RUN_STATUS();
    static std::string DRAW_GROUP_RUN_REWARD();
    static std::string GET_USER_REWARD();
    static std::string GET_USER_REWARD_DETAIL();
    static std::string APPLY_DRAW_REWARD();
    static std::string REPORT_LOCATION();
    static std::string GET_USER_ID_BY_OPENID();
    static std::string QQ_REGISTER();
    static std::string MODIFY_PHONE_INFO();
    static std::string DRAW_SHARE_REWARD();
    static std::string GET_USER_ID_BY_VEZUNAME();
    static std::string VEZU_REGISTER();
    static std::string UPLOAD_CONTACT_INFO();
    static std::string GET_USER_NUM();
    static std::string USER_FOLLOW();
    static std::string GET_BATCH_PHONE_REGISTERD();
    static std::string GET_WEATHER();
    static std::string GET_USER_RUN_AIM_V2();
    static std::string REPORT_RUNNER_INFO_STEP();
    static std::string GET_RUNNER_INFO_STEP();
    static std::string GET_USER_RUN_AIM();
    static std::string GET_RUNNER_INFO_BRACELET();
    static std::string GET_RUNNER_BRACELET_PATH_DATA();
    static std::string REPORT_RUNNER_INFO_BRACELET();
    static std::string REPORT_RUNNER_INFO_BRACELET_SLEEP();
    static std::string CHECK_XYY();
    static std::string GET_USER_WEEK();
    static std::string USER_REPORT();
    static std::string GET_USER_RUNNER_NUM();
    static std::string GET_USER_HONOR_NUM();
    static std::string GET_USER_GROUP_RUN_STEP();
    static std::string DRAW_NEW_REWARD();
    static std::string REPORT();
    static std::string GET_USER_WX_PUBLIC_INFO();
    static std::string GET_USER_NOT_REWARD();
    static std::string GET_USER_HONOR();
    static std::string OPERATE_USER_HONOR();
    static std::string SYNC_STEP_TO_QQ();
    static std::string SYNC_STEP_TO_WX();
    static std::string GET_ORDER();
    static std::string CHECK_PAY_INFO();
    static std::string GET_CIRCLE_INFO();
    static std::string ADD_DYNAMIC_TOPIC();
    static std::string GET_PRODUCT();
    static std::string GET_BIND();
    static std::string NEW_BIND();
    static std::string CHECK_BIND();
    static std::string GET_USER_BIND_INFO();
    static std::string UNION_BIND();
    static std::string UNBIND_QQWX();
    static std::string GET_SHUIYIN_MASK();
    static std::string ADD_DYNAMIC_SHUIYIN();
    static std::string GET_SHUIYIN_STEP_INFO();
    static std::string GET_USER_NOTIFY();
    static std::string INVITE_SMS();
    static std::string GET_WX_WEB_TOKEN_FUWU();
    static std::string GET_INVITE_TOP();
    static std::string INVITE_FRIEND_TO_CIRCLE();
    static std::string GET_INVITE_FRIEND_CIRCLE();
    static std::string GET_GROUP_IDS();
    static std::string GET_HUANXIN_FLAG();
    static std::string PUT_HUANXIN_FLAG();
    static std::string USER_MSGS();
    static std::string MARK_MSG_READ();
    static std::string REPORT_OLD_USER();
    static std::string FROM_RUN_TO_RIDE();
    static std::string WECHAT_CONNECT();
    static std::string QQ_CONNECT();
    static std::string WECHAT_BIND();
    static std::string QQ_BIND();
    static std::string GET_SETTING();
    static std::string TWITTER_CONNECT();
    static std::string FACEBOOK_CONNECT();
    static std::string GET_USER_SPORT_STAT();

    // The step-batch report host + "/sport/report_runner_info_step_batch".
    static std::string PUT_STEPS_BATCH();
    // The IP-location web API with the map service's web access key in the
    // query ("?ak=" + the key, percent-encoded; a key of letters and digits
    // stays as it is).
    static std::string BAIDU_API_IP_LOCATION(const std::string& ak);

    // ---- group-run web pages (the group-run web base + path) ----
    static std::string GROUP_RUN_MAIN();
    static std::string GROUP_CHALLENGE_LIST();
    static std::string GROUP_PERSONAL_RECORD();
    static std::string GROUP_ATTEND();
    static std::string GROUP_LOCAL_CALL();
    static std::string GROUP_RULE();
    static std::string GROUP_RANK();
    static std::string GROUP_UNCLAIMED();
    static std::string GROUP_CLAIMED();
    static std::string GROUP_SUPERISE();
    static std::string GROUP_UNSHARECLAIMED();
    static std::string GROUP_SHARECLAIMED();
    static std::string GROUP_CHALLENGECAMPUSE();
    static std::string GROUP_CAMPUSRULE();
    static std::string GROUP_CAMPUSPERSONALTOP();
};
