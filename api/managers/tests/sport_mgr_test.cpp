// The sport manager: its operations as the table of endpoints gives them,
// their result notifications over real HTTP, the answers of the local
// answer cache, and the sign-out and device-id side effects.
#include <gtest/gtest.h>

#include "api/kit/ms_url_cache.h"
#include "api/managers/zv_app_state_port.h"
#include "api/managers/zv_sport_mgr.h"
#include "foundation/hubs/zv_app_instance.h"
#include "manager_test_support.h"
#include "platform/net/http_client.h"
#include "platform/runtime/device.h"

#include <map>
#include <set>

namespace {

using mgrtest::kNone;
using mgrtest::kOff;
using mgrtest::kOn;
using mgrtest::kThree;
using mgrtest::lastResult;
using platform::testing::Answer;

// Operation, ZVURL entry, path, notification, protocol cache, global notices,
// local answer cache (seconds, -1 none).
const std::vector<mgrtest::OpRow<ZVSportMgr>> kSportTable = {
    {MID_OP(getUserInfoOfMid), "GET_USER_INFO", "/sport/get_user_info", "NTF_HTTP_GET_USER_INFO", kOff, kNone, -1},
    {UUID_OP(getUserInfoOfUUID), "GET_USER_INFO", "/sport/get_user_info", "NTF_HTTP_GET_USER_INFO", kOff, kNone, -1},
    {MID_OP(getMaybeFriendsOfMid), "GET_MAYBE_FRIENDS", "/sport/get_maybe_friends", "NTF_HTTP_GET_MAYBE_FRIENDS", kOn,
     kNone, -1},
    {MID_OP(getFriendListOfMid), "GET_FRIEND_LIST", "/sport/get_friend_list", "NTF_HTTP_GET_FRIEND_LIST", kOn, kNone,
     -1},
    {MID_OP(searchUserOfMid), "SEARCH_USER", "/sport/search_user", "NTF_HTTP_SEARCH_USER", kOn, kThree, -1},
    {MID_OP(applyAddFriendOfMid), "APPLY_ADD_FRIEND", "/sport/apply_add_friend", "NTF_HTTP_APPLY_ADD_FRIEND", kOn,
     kNone, -1},
    {UUID_OP(applyAddFriendOfUUID), "APPLY_ADD_FRIEND", "/sport/apply_add_friend", "NTF_HTTP_APPLY_ADD_FRIEND", kOn,
     kNone, -1},
    {MID_OP(verifyAddFriendOfMid), "VERIFY_ADD_FRIEND", "/sport/verify_add_friend", "NTF_HTTP_VERIFY_ADD_FRIEND", kOn,
     kNone, -1},
    {MID_OP(getUserPhotoOfMid), "GET_USER_PHOTO", "/sport/get_user_photo", "NTF_HTTP_GET_USER_PHOTO", kOn, kThree, -1},
    {UUID_OP(getUserPhotoOfUUID), "GET_USER_PHOTO", "/sport/get_user_photo", "NTF_HTTP_GET_USER_PHOTO", kOn, kThree,
     -1},
    {MID_OP(modifyUserInfoOfMid), "MODIFY_USER_INFO", "/sport/modify_user_info", "NTF_HTTP_MODIFY_USER_INFO", kOff,
     kThree, -1},
    {UUID_OP(modifyUserInfoOfUUID), "MODIFY_USER_INFO", "/sport/modify_user_info", "NTF_HTTP_MODIFY_USER_INFO", kOff,
     kThree, -1},
    {FILE_OP(uploadHeadWebOfMid, "logo_file"), "UPLOAD_HEAD_WEB", "/sport/upload_head_web", "NTF_HTTP_UPLOAD_HEAD_WEB",
     kOff, kThree, -1},
    {MID_OP(getKindListOfMid), "GET_KIND_LIST", "/sport/get_kind_list", "NTF_HTTP_GET_KIND_LIST", kOn, kNone, -1},
    {MID_OP(getUserNumOfMid), "GET_USER_NUM", "/sport/get_user_num", "NTF_HTTP_GET_USER_NUM", kOn, kNone, -1},
    {UUID_OP(getUserNumOfUUID), "GET_USER_NUM", "/sport/get_user_num", "NTF_HTTP_GET_USER_NUM", kOn, kNone, -1},
    {MID_OP(userFollowOfGotUserOfMid), "USER_FOLLOW", "/sport/user_follow", "NTF_HTTP_USER_FOLLOW_OF_GOT_USER", kOn,
     kThree, -1},
    {MID_OP(userFollowOfMid), "USER_FOLLOW", "/sport/user_follow", "NTF_HTTP_USER_FOLLOW", kOn, kThree, -1},
    {UUID_OP(userFollowOfUUID), "USER_FOLLOW", "/sport/user_follow", "NTF_HTTP_USER_FOLLOW", kOn, kThree, -1},
    {MID_OP(getBatchPhoneRegisterdOfMid), "GET_BATCH_PHONE_REGISTERD", "/sport/get_batch_phone_registerd",
     "NTF_HTTP_GET_BATCH_PHONE_REGISTERD", kOn, kNone, -1},
    {MID_OP(uploadContactInfoOfMid), "UPLOAD_CONTACT_INFO", "/sport/upload_contact_info",
     "NTF_HTTP_UPLOAD_CONTACT_INFO", kOff, kNone, -1},
    {MID_OP(userReportOfMid), "USER_REPORT", "/sport/user_report", "NTF_HTTP_USER_REPORT", kOff, kThree, -1},
    {MID_OP(getUserWxPublicInfoOfMid), "GET_USER_WX_PUBLIC_INFO", "/sport/get_user_wx_public_info",
     "NTF_HTTP_GET_USER_WX_PUBLIC_INFO", kOff, kNone, -1},
    {MID_OP(registerOfMid), "REGISTER", "/sport/register", "NTF_HTTP_REGISTER", kOff, kThree, -1},
    {MID_OP(loginOfMid), "LOGIN", "/sport/login", "NTF_HTTP_LOGIN", kOff, kThree, -1},
    {MID_OP(logoutOfMid), "LOGOUT", "/sport/logout", "NTF_HTTP_LOGOUT", kOff, kThree, -1},
    {MID_OP(changePasswdOfMid), "CHANGE_PASSWD", "/sport/change_passwd", "NTF_HTTP_CHANGE_PASSWD", kOff, kThree, -1},
    {MID_OP(getPhoneRegisterdOfMid), "GET_PHONE_REGISTERD", "/sport/get_phone_registerd",
     "NTF_HTTP_GET_PHONE_REGISTERD", kOn, kThree, -1},
    {MID_OP(sendPhoneVerifyCodeOfMid), "SEND_PHONE_VERIFY_CODE", "/sport/send_phone_verify_code",
     "NTF_HTTP_SEND_PHONE_VERIFY_CODE", kOff, kThree, -1},
    {MID_OP(checkPhoneVerifyCodeOfMid), "CHECK_PHONE_VERIFY_CODE", "/sport/check_phone_verify_code",
     "NTF_HTTP_CHECK_PHONE_VERIFY_CODE", kOff, kThree, -1},
    {MID_OP(modifyPhoneInfoOfMid), "MODIFY_PHONE_INFO", "/sport/modify_phone_info", "NTF_HTTP_MODIFY_PHONE_INFO", kOff,
     kThree, -1},
    {MID_OP(getUserIdByOpenidOfMid), "GET_USER_ID_BY_OPENID", "/sport/get_user_id_by_openid",
     "NTF_HTTP_GET_USER_ID_BY_OPENID", kOn, kThree, -1},
    {MID_OP(qqRegisterOfMid), "QQ_REGISTER", "/sport/qq_register", "NTF_HTTP_QQ_REGISTER", kOff, kThree, -1},
    {MID_OP(getUserIdByVezunameOfMid), "GET_USER_ID_BY_VEZUNAME", "/sport/get_user_id_by_vezuname",
     "NTF_HTTP_GET_USER_ID_BY_VEZUNAME", kOn, kNone, -1},
    {MID_OP(vezuRegisterOfMid), "VEZU_REGISTER", "/sport/vezu_register", "NTF_HTTP_VEZU_REGISTER", kOff, kNone, -1},
    {MID_OP(getUserIdByDeviceOfMid), "GET_USER_ID_BY_DEVICE", "/sport/get_user_id_by_device",
     "NTF_HTTP_GET_USER_ID_BY_DEVICE", kOff, kThree, -1},
    {MID_OP(checkXyyOfMid), "CHECK_XYY", "/sport/check_xyy", "NTF_HTTP_CHECK_XYY", kOff, kNone, -1},
    {MID_OP(pusherIndexIosOfMid), "PUSHER_INDEX_IOS", "/sport/pusher_index_ios", "NTF_HTTP_PUSHER_INDEX_IOS", kOn,
     kNone, -1},
    {MID_OP(reportLocationOfMid), "REPORT_LOCATION", "/sport/report_location", "NTF_HTTP_REPORT_LOCATION", kOff, kNone,
     -1},
    {MID_OP(getSettingOfMid), "GET_SETTING", "/get_setting", "NTF_HTTP_GET_SETTING", kOn, kNone, -1},
    {MID_OP(reportOfMid), "REPORT", "/sport/report", "NTF_HTTP_REPORT", kOff, kNone, -1},
    {FILE_OP(uploadFileOfMid, "log_file", "log.zip"), "UPLOAD_FILE", "/sport/upload_file", "NTF_HTTP_UPLOAD_FILE", kOff,
     kNone, -1},
    {MID_OP(uploadFileOfMid), "UPLOAD_FILE", "/sport/upload_file", "NTF_HTTP_UPLOAD_FILE", kOn, kThree, -1},
    {MID_OP(getLaunchActivityOfMid), "GET_LAUNCH_ACTIVITY", "/sport/get_launch_activity",
     "NTF_HTTP_GET_LAUNCH_ACTIVITY", kOn, kNone, -1},
    {MID_OP(getJoinActivityOfMid), "GET_JOIN_ACTIVITY", "/sport/get_join_activity", "NTF_HTTP_GET_JOIN_ACTIVITY", kOn,
     kNone, -1},
    {MID_OP(getHottestActivityProOfMid), "GET_HOTTEST_ACTIVITY_PRO", "/sport/get_hottest_activity_pro",
     "NTF_HTTP_GET_HOTTEST_ACTIVITY_PRO", kOn, kNone, -1},
    {MID_OP(getNearbyActivityOfMid), "GET_NEARBY_ACTIVITY", "/sport/get_nearby_activity",
     "NTF_HTTP_GET_NEARBY_ACTIVITY", kOn, kNone, -1},
    {MID_OP(getActivityInfoOfMid), "GET_ACTIVITY_INFO", "/sport/get_activity_info", "NTF_HTTP_GET_ACTIVITY_INFO", kOn,
     kNone, -1},
    {MID_OP(getActivityIntroPhotoOfMid), "GET_ACTIVITY_INTRO_PHOTO", "/sport/get_activity_intro_photo",
     "NTF_HTTP_GET_ACTIVITY_INTRO_PHOTO", kOn, kNone, -1},
    {MID_OP(beforehandAddActivityOfMid), "BEFOREHAND_ADD_ACTIVITY", "/sport/beforehand_add_activity",
     "NTF_HTTP_BEFOREHAND_ADD_ACTIVITY", kOn, kNone, -1},
    {MID_OP(modifyUserActivityStatusOfMid), "MODIFY_USER_ACTIVITY_STATUS", "/sport/modify_user_activity_status",
     "NTF_HTTP_MODIFY_USER_ACTIVITY_STATUS", kOff, kNone, -1},
    {MID_OP(getUserActivityStatusOfMid), "GET_USER_ACTIVITY_STATUS", "/sport/get_user_activity_status",
     "NTF_HTTP_GET_USER_ACTIVITY_STATUS", kOn, kNone, -1},
    {MID_OP(searchActivityOfMid), "SEARCH_ACTIVITY", "/sport/search_activity", "NTF_HTTP_SEARCH_ACTIVITY", kOn, kNone,
     -1},
    {MID_OP(getActivityFeedOfMid), "GET_ACTIVITY_FEED", "/sport/get_activity_feed", "NTF_HTTP_GET_ACTIVITY_FEED", kOn,
     kNone, -1},
    {MID_OP(beforehandAddFeedOfMid), "BEFOREHAND_ADD_FEED", "/sport/beforehand_add_feed",
     "NTF_HTTP_BEFOREHAND_ADD_FEED", kOn, kNone, -1},
    {MID_OP(addActivityFeedOfMid), "ADD_ACTIVITY_FEED", "/sport/add_activity_feed", "NTF_HTTP_ADD_ACTIVITY_FEED", kOn,
     kNone, -1},
    {MID_OP(getActivityPraiseOfMid), "GET_ACTIVITY_PRAISE", "/sport/get_activity_praise",
     "NTF_HTTP_GET_ACTIVITY_PRAISE", kOn, kNone, -1},
    {MID_OP(praiseActivityOfMid), "PRAISE_ACTIVITY", "/sport/praise_activity", "NTF_HTTP_PRAISE_ACTIVITY", kOn, kNone,
     -1},
    {MID_OP(getDiscussionOfMid), "GET_DISCUSSION", "/sport/get_discussion", "NTF_HTTP_GET_DISCUSSION", kOn, kNone, -1},
    {MID_OP(sendDiscussionOfMid), "SEND_DISCUSSION", "/sport/send_discussion", "NTF_HTTP_SEND_DISCUSSION", kOn, kNone,
     -1},
    {MID_OP(getFeedPraiseOfMid), "GET_FEED_PRAISE", "/sport/get_feed_praise", "NTF_HTTP_GET_FEED_PRAISE", kOn, kNone,
     -1},
    {MID_OP(getActivityInviteListOfMid), "GET_ACTIVITY_INVITE_LIST", "/sport/get_activity_invite_list",
     "NTF_HTTP_GET_ACTIVITY_INVITE_LIST", kOn, kNone, -1},
    {MID_OP(getActivityApplyListOfMid), "GET_ACTIVITY_APPLY_LIST", "/sport/get_activity_apply_list",
     "NTF_HTTP_GET_ACTIVITY_APPLY_LIST", kOn, kNone, -1},
    {MID_OP(uploadActivityPhotoFinishSolveOfMid), "GET_ACTIVITY_INVITE_LIST", "/sport/get_activity_invite_list",
     "NTF_HTTP_UPLOAD_ACTIVITY_PHOTO_FINISH", kOn, kNone, -1},
    {MID_OP(getUserActivityMessageOfMid), "GET_USER_ACTIVITY_MESSAGE", "/sport/get_user_activity_message",
     "NTF_HTTP_GET_USER_ACTIVITY_MESSAGE", kOn, kNone, -1},
    {MID_OP(readUserActivityMessageOfMid), "READ_USER_ACTIVITY_MESSAGE", "/sport/read_user_activity_message",
     "NTF_HTTP_READ_USER_ACTIVITY_MESSAGE", kOn, kNone, -1},
    {MID_OP(searchSportSiteOfMid), "SEARCH_SPORT_SITE", "/sport/search_sport_site", "NTF_HTTP_SEARCH_SPORT_SITE", kOn,
     kNone, -1},
    {MID_OP(getSportSiteOfMid), "GET_SPORT_SITE", "/sport/get_sport_site", "NTF_HTTP_GET_SPORT_SITE", kOn, kNone, -1},
    {MID_OP(getAdsInfoForWebOfMid), "GET_ADS_INFO_FOR_WEB", "/sport/get_ads_info_for_web",
     "NTF_HTTP_GET_ADS_INFO_FOR_WEB", kOn, kNone, -1},
    {MID_OP(getMessageOfMid), "GET_MESSAGE", "/sport/get_message", "NTF_HTTP_GET_MESSAGE", kOn, kNone, -1},
    {MID_OP(deleteMessageOfMid), "DELETE_MESSAGE", "/sport/delete_message", "NTF_HTTP_DELETE_MESSAGE", kOff, kNone, -1},
    {MID_OP(sendMessageOfMid), "SEND_MESSAGE", "/sport/send_message", "NTF_HTTP_SEND_MESSAGE", kOn, kNone, -1},
    {MID_OP(readMessageOfMid), "READ_MESSAGE", "/sport/read_message", "NTF_HTTP_READ_MESSAGE", kOn, kNone, -1},
    {MID_OP(getMessageUserIdListOfMid), "GET_MESSAGE_USER_ID_LIST", "/sport/get_message_user_id_list",
     "NTF_HTTP_GET_MESSAGE_USER_ID_LIST", kOn, kNone, -1},
    {MID_OP(getRunnerInfoOfMid), "GET_RUNNER_INFO", "/sport/get_runner_info", "NTF_HTTP_GET_RUNNER_INFO", kOn, kNone,
     -1},
    {MID_OP(getRunnerInfoByKindIdOfMid), "GET_RUNNER_INFO", "/sport/get_runner_info",
     "NTF_HTTP_GET_RUNNER_INFO_BY_KIND_ID", kOn, kNone, -1},
    {MID_OP(getCircleInfoOfMid), "GET_RUNNER_INFO", "/sport/get_runner_info", "NTF_HTTP_GET_CIRCLE_INFO", kOn, kNone,
     -1},
    {MID_OP(getRunnerPathDataOfMid), "GET_RUNNER_PATH_DATA", "/sport/get_runner_path_data",
     "NTF_HTTP_GET_RUNNER_PATH_DATA", kOn, kThree, -1},
    {MID_OP(modifyRunnerInfoOfMid), "MODIFY_RUNNER_INFO", "/sport/modify_runner_info", "NTF_HTTP_MODIFY_RUNNER_INFO",
     kOff, kNone, -1},
    {MID_OP(beforehandAddRunnerOfMid), "BEFOREHAND_ADD_RUNNER", "/sport/beforehand_add_runner",
     "NTF_HTTP_BEFOREHAND_ADD_RUNNER", kOn, kNone, -1},
    {MID_OP(reportRunnerInfoOfMid), "REPORT_RUNNER_INFO", "/sport/report_runner_info", "NTF_HTTP_REPORT_RUNNER_INFO",
     kOff, kThree, -1},
    {MID_OP(reportRunnerPathDataOfMid), "REPORT_RUNNER_PATH_DATA", "/sport/report_runner_path_data",
     "NTF_HTTP_REPORT_RUNNER_PATH_DATA", kOff, kThree, -1},
    {MID_OP(reportRunningOfMid), "REPORT_RUNNING", "/sport/report_running", "NTF_HTTP_REPORT_RUNNING", kOff, kNone, -1},
    {MID_OP(getRunnerTopOfMid), "GET_RUNNER_TOP", "/sport/get_runner_top", "NTF_HTTP_GET_RUNNER_TOP", kOn, kNone, -1},
    {MID_OP(deleteRunnerInfoOfMid), "DELETE_RUNNER_INFO", "/sport/delete_runner_info", "NTF_HTTP_DELETE_RUNNER_INFO",
     kOff, kThree, -1},
    {MID_OP(getUserRunnerNumOfMid), "GET_USER_RUNNER_NUM", "/sport/get_user_runner_num", "NTF_HTTP_GET_USER_RUNNER_NUM",
     kOn, kNone, -1},
    {UUID_OP(getUserRunnerNumOfUUID), "GET_USER_RUNNER_NUM", "/sport/get_user_runner_num",
     "NTF_HTTP_GET_USER_RUNNER_NUM", kOn, kNone, -1},
    {MID_OP(getWeatherOfMid), "GET_WEATHER", "/sport/get_weather", "NTF_HTTP_GET_WEATHER", kOn, kNone, 10800},
    {MID_OP(getUserRunAimOfMid), "GET_USER_RUN_AIM", "/sport/get_user_run_aim", "NTF_HTTP_GET_USER_RUN_AIM", kOn, kNone,
     -1},
    {MID_OP(getUserRunAimV2OfMid), "GET_USER_RUN_AIM_V2", "/sport/get_user_run_aim_v2", "NTF_HTTP_GET_USER_RUN_AIM_V2",
     kOn, kNone, -1},
    {MID_OP(getUserWeekOfMid), "GET_USER_WEEK", "/sport/get_user_week", "NTF_HTTP_GET_USER_WEEK", kOn, kThree, 86400},
    {MID_OP(joinGroupRunOfMid), "JOIN_GROUP_RUN", "/sport/join_group_run", "NTF_HTTP_JOIN_GROUP_RUN", kOn, kNone, -1},
    {UUID_OP(joinGroupRunOfUUID), "JOIN_GROUP_RUN", "/sport/join_group_run", "NTF_HTTP_JOIN_GROUP_RUN", kOn, kNone, -1},
    {MID_OP(getUserGroupRunStatusOfMid), "GET_USER_GROUP_RUN_STATUS", "/sport/get_user_group_run_status",
     "NTF_HTTP_GET_USER_GROUP_RUN_STATUS", kOn, kNone, -1},
    {MID_OP(drawGroupRunRewardOfMid), "DRAW_GROUP_RUN_REWARD", "/sport/draw_group_run_reward",
     "NTF_HTTP_DRAW_GROUP_RUN_REWARD", kOn, kThree, -1},
    {UUID_OP(drawGroupRunRewardOfUUID), "DRAW_GROUP_RUN_REWARD", "/sport/draw_group_run_reward",
     "NTF_HTTP_DRAW_GROUP_RUN_REWARD", kOn, kThree, -1},
    {MID_OP(getUserGroupRunStepOfMid), "GET_USER_GROUP_RUN_STEP", "/sport/get_user_group_run_step",
     "NTF_HTTP_GET_USER_GROUP_RUN_STEP", kOn, kNone, -1},
    {MID_OP(getUserRewardOfMid), "GET_USER_REWARD", "/sport/get_user_reward", "NTF_HTTP_GET_USER_REWARD", kOn, kThree,
     -1},
    {MID_OP(getUserRewardDetailOfMid), "GET_USER_REWARD_DETAIL", "/sport/get_user_reward_detail",
     "NTF_HTTP_GET_USER_REWARD_DETAIL", kOn, kThree, -1},
    {MID_OP(applyDrawRewardToPhoneOfMid), "APPLY_DRAW_REWARD", "/sport/apply_draw_reward",
     "NTF_HTTP_APPLY_DRAW_REWARD_TO_PHONE", kOff, kThree, -1},
    {MID_OP(applyDrawRewardToAlipayOfMid), "APPLY_DRAW_REWARD", "/sport/apply_draw_reward",
     "NTF_HTTP_APPLY_DRAW_REWARD_TO_ALIPAY", kOff, kThree, -1},
    {MID_OP(applyDrawRewardToQQOfMid), "APPLY_DRAW_REWARD", "/sport/apply_draw_reward",
     "NTF_HTTP_APPLY_DRAW_REWARD_TO_QQ", kOff, kThree, -1},
    {MID_OP(drawShareRewardOfMid), "DRAW_SHARE_REWARD", "/sport/draw_share_reward", "NTF_HTTP_DRAW_SHARE_REWARD", kOn,
     kThree, -1},
    {UUID_OP(drawShareRewardOfUUID), "DRAW_SHARE_REWARD", "/sport/draw_share_reward", "NTF_HTTP_DRAW_SHARE_REWARD", kOn,
     kThree, -1},
    {MID_OP(drawNewRewardOfMid), "DRAW_NEW_REWARD", "/sport/draw_new_reward", "NTF_HTTP_DRAW_NEW_REWARD", kOff, kThree,
     -1},
    {MID_OP(getUserHonorNumOfMid), "GET_USER_HONOR_NUM", "/sport/get_user_honor_num", "NTF_HTTP_GET_USER_HONOR_NUM",
     kOn, kNone, -1},
    {UUID_OP(getUserHonorNumOfUUID), "GET_USER_HONOR_NUM", "/sport/get_user_honor_num", "NTF_HTTP_GET_USER_HONOR_NUM",
     kOn, kNone, -1},
    {MID_OP(getUserHonorOfMid), "GET_USER_HONOR", "/sport/get_user_honor_v2", "NTF_HTTP_GET_USER_HONOR", kOff, kThree,
     -1},
    {MID_OP(operateUserHonorOfMid), "OPERATE_USER_HONOR", "/sport/operate_user_honor_v2", "NTF_HTTP_OPERATE_USER_HONOR",
     kOff, kThree, -1},
    {MID_OP(reportRunnerInfoStepOfMid), "REPORT_RUNNER_INFO_STEP", "/sport/report_runner_info_step",
     "NTF_HTTP_REPORT_RUNNER_INFO_STEP", kOff, kNone, -1},
    {MID_OP(getRunnerInfoStepOfMid), "GET_RUNNER_INFO_STEP", "/sport/get_runner_info_step",
     "NTF_HTTP_GET_RUNNER_INFO_STEP", kOn, kNone, -1},
    {MID_OP(getRunnerInfoBraceletOfMid), "GET_RUNNER_INFO_BRACELET", "/sport/get_runner_info_bracelet",
     "NTF_HTTP_GET_RUNNER_INFO_BRACELET", kOn, kNone, -1},
    {MID_OP(getRunnerBraceletPathDataOfMid), "GET_RUNNER_BRACELET_PATH_DATA", "/sport/get_runner_bracelet_path_data",
     "NTF_HTTP_GET_RUNNER_BRACELET_PATH_DATA", kOn, kNone, -1},
    {UUID_OP(getRunnerBraceletPathDataOfUUID), "GET_RUNNER_BRACELET_PATH_DATA", "/sport/get_runner_bracelet_path_data",
     "NTF_HTTP_GET_RUNNER_BRACELET_PATH_DATA", kOn, kNone, -1},
    {MID_OP(reportRunnerInfoBraceletOfMid), "REPORT_RUNNER_INFO_BRACELET", "/sport/report_runner_info_bracelet",
     "NTF_HTTP_REPORT_RUNNER_INFO_BRACELET", kOff, kNone, -1},
    {MID_OP(reportRunnerInfoBraceletSleepOfMid), "REPORT_RUNNER_INFO_BRACELET_SLEEP",
     "/sport/report_runner_info_bracelet_sleep", "NTF_HTTP_REPORT_RUNNER_INFO_BRACELET_SLEEP", kOff, kThree, -1},
};

// The googletest framework builds a new fixture for each test, so the manager starts fresh every
// time. Login state, the installed port and the notification center lie outside it, which is why
// tests that touch observers or the port undo that themselves.
class SportMgr : public mgrtest::ManagerServerTest {
protected:
    ZVSportMgr mgr;
};

// This and the next two tests walk the whole of kSportTable, so a new operation is covered once it
// has a row. Rows may share a path under different notifications: getRunnerInfo,
// getRunnerInfoByKindId and getCircleInfo all ask /sport/get_runner_info but announce under three
// names.
TEST_F(SportMgr, EveryOperationPostsOnlyItsOwnServerAndSessionNotices) {
    expectServerAndSessionNotices(mgr, kSportTable);
}

// The table mixes three kinds of row: calls by number, calls by id and file uploads. Where an
// operation exists by number and by id, both rows name the same notification, so the value handed
// back in the result is what a listener has to match.
TEST_F(SportMgr, EveryOperationAnnouncesItsAnswerWithTheCallersNumberOrId) {
    expectEveryOperationAnnouncesSuccess(mgr, kSportTable);
}

// The notices column matters here: rows with kNone are to fail quietly apart from their own
// result, while kThree rows may also post the global notices.
TEST_F(SportMgr, EveryOperationAnnouncesItsFailureAndOnlyItsOwnNotices) {
    expectNoticesWhenNetworkDown(mgr, kSportTable);
}

// A refusal is an answer the server did give, with a non-zero code in its body. It goes out under
// the operation's usual notification, so a listener needs no second name for failures but must
// look at success before it reads data.
TEST_F(SportMgr, ARefusedAnswerTravelsInsideTheErrorUnderTheSameName) {
    platform::NotificationRecorder rec({"NTF_HTTP_USER_FOLLOW", MS_HTTP_SERVER_ERROR_NOTIFY});
    const Json refusal = {{"code", 1}, {"msg", "already followed"}};
    server().answer("/sport/user_follow", Answer::json(refusal));
    // One call by number and one by id to the same operation. The standing answer refuses both,
    // and both results carry the same notification name.
    mgr.userFollowOfMid(3, {{"user_id", "9001"}});
    mgr.userFollowOfUUID("E621E1F8-C36C-495A-93FC-0C247A3E6E5F", {{"user_id", "9001"}});
    ASSERT_TRUE(runUntilTrue([&] { return rec.count("NTF_HTTP_USER_FOLLOW") == 2; }));
    auto results = rec.named("NTF_HTTP_USER_FOLLOW");
    for (const auto& n : results) {
        auto r = n.objectAs<MSBaseResult>();
        // Stop here if the object is missing or has no error, since the lines below read through
        // both pointers.
        ASSERT_TRUE(r && r->error);
        EXPECT_FALSE(r->success);
        // On failure data stays null. The refused body is not lost: it is kept whole in
        // error->data, where fields other than code and msg can still be found.
        EXPECT_TRUE(r->data.is_null());
        // httpError takes the code from the body, 1 in this case, and not the status of the HTTP
        // reply.
        EXPECT_EQ(r->error->httpError, 1);
        EXPECT_EQ(r->error->msg, "already followed");
        EXPECT_EQ(r->error->data, refusal);
    }
    // Which is which only the number or id tells.
    std::set<std::pair<std::int64_t, std::string>> callers;
    for (const auto& n : results) {
        auto r = n.objectAs<MSBaseResult>();
        // A result without an id becomes an empty string here. The call by number thus gives (3,
        // \"\") and the call by id gives (0, its id), which shows that each form leaves the
        // other's field unset.
        callers.insert({r->mid, r->uuid.value_or("")});
    }
    EXPECT_EQ(callers,
              (std::set<std::pair<std::int64_t, std::string>>{{3, ""}, {0, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}}));
    // A code in the body, even a refusing one, is not a server error, so the global server notice
    // must stay silent.
    EXPECT_EQ(rec.count(MS_HTTP_SERVER_ERROR_NOTIFY), 0u);
}

// The weather and the weekly report are answered from the local answer
// cache while the stored answer is younger than their limit.
TEST_F(SportMgr, FreshCachedAnswersAreAnnouncedBeforeTheCallReturns) {
    auto cache = MSURLCache::initURLCache();
    struct Case {
        const char* path;
        const char* notification;
        double limit;
        // The call returns the operation object as well, because a cached answer is recognised
        // partly by an operation that was handed back but not started.
        std::function<MSHttpOperation(ZVSportMgr&, std::int64_t, const Json&)> call;
    };
    // The limits repeat the last column of kSportTable, 10800 seconds (three hours) for the
    // weather and 86400 (one day) for the week. If a limit changes in the manager, both places
    // have to follow.
    const std::vector<Case> cases = {
        {"/sport/get_weather", "NTF_HTTP_GET_WEATHER", 10800,
         [](ZVSportMgr& m, std::int64_t mid, const Json& p) { return m.getWeatherOfMid(mid, p); }},
        {"/sport/get_user_week", "NTF_HTTP_GET_USER_WEEK", 86400,
         [](ZVSportMgr& m, std::int64_t mid, const Json& p) { return m.getUserWeekOfMid(mid, p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        platform::NotificationRecorder rec({c.notification});
        // Calls 1, 2, 3 and 5 use these same parameters, so they ask for the same stored answer;
        // only call 4 changes one.
        const Json params = {{"user_id", "9001"}, {"city", "hz"}};
        // A refusal is not stored: the next call asks again.
        server().answerOnce(c.path, Answer::json({{"code", 2}, {"msg", "busy"}}));
        // The one-off refusal is used up by the first request, and this standing answer serves the
        // requests after it.
        server().answer(c.path, Answer::json({{"code", 0}, {"report", "first"}}));
        // Each case gets a fresh manager, so nothing held inside the one used for the weather can
        // influence the weekly report.
        mgr = ZVSportMgr();
        c.call(mgr, 1, params);
        ASSERT_TRUE(runUntilTrue([&] { return rec.count(c.notification) == 1; }));
        EXPECT_FALSE(lastResult(rec, c.notification)->success);
        c.call(mgr, 2, params);
        ASSERT_TRUE(runUntilTrue([&] { return rec.count(c.notification) == 2; }));
        // Two requests for two calls: had the refusal been stored, the second call would have been
        // answered locally and the count would be 1.
        EXPECT_EQ(server().requestCount(c.path), 2u);

        // From here the server would say \"second\", so a result that still reads \"first\" can
        // only be the stored one.
        server().answer(c.path, Answer::json({{"code", 0}, {"report", "second"}}));
        // One second short of the limit: the weather answer is now 10799 seconds old and the
        // weekly report 86399, both still young enough to be used.
        advance(c.limit - 1);
        std::size_t seenInside = 0;
        // The observer is in place for the one call below only. It counts announcements as they
        // are posted, which the recorder alone would not show in relation to the return of the
        // call.
        platform::NotificationCenter::defaultCenter().addObserver(this, c.notification,
                                                                  [&](const platform::Notification&) { ++seenInside; });
        auto operation = c.call(mgr, 3, params);
        // The count is taken before the test runs its loop again, so a 1 here means the result was
        // posted inside the call. Callers must therefore have their observers registered before
        // they call, since a cached result can come before they hold the operation.
        const std::size_t announcedBeforeReturn = seenInside;
        // The observer goes before the checks, because its lambda refers to the local counter and
        // a failed ASSERT leaves the function early.
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        EXPECT_EQ(announcedBeforeReturn, 1u);
        auto cached = lastResult(rec, c.notification);
        EXPECT_TRUE(cached->success);
        // The stored answer was fetched for caller 2, yet the result carries 3: the body is
        // reused, while the number belongs to the current call.
        EXPECT_EQ(cached->mid, 3);
        EXPECT_EQ(cached->data["report"], "first");
        ASSERT_TRUE(operation);
        // The caller gets a valid operation even on a cache hit, so it need not handle an empty
        // one, but no request was started for it. The unchanged request count below confirms that.
        EXPECT_FALSE(operation->wasStarted());
        EXPECT_EQ(server().requestCount(c.path), 2u);

        // A changed parameter, and then the limit, ask the server again.
        c.call(mgr, 4, {{"user_id", "9001"}, {"city", "bj"}});
        ASSERT_TRUE(runUntilTrue([&] { return rec.count(c.notification) == 4; }));
        EXPECT_EQ(server().requestCount(c.path), 3u);
        // The first answer now reaches its limit, 10799 + 1 = 10800 seconds for the weather. An
        // answer exactly as old as the limit no longer counts as fresh, so the next call goes to
        // the server.
        advance(1);
        c.call(mgr, 5, params);
        ASSERT_TRUE(runUntilTrue([&] { return rec.count(c.notification) == 5; }));
        EXPECT_EQ(lastResult(rec, c.notification)->data["report"], "second");
        // Four requests for five calls: the refusal, the first good answer, the changed city and
        // the expired one. Call 3 is the one answered locally.
        EXPECT_EQ(server().requestCount(c.path), 4u);
    }
}

// Listeners of the logout notification may read the login state straight away, so the order
// matters: the state has to be cleared before the success is posted, and left alone on a refusal.
TEST_F(SportMgr, SignOutClearsTheSignedInStateOnlyOnSuccessAndBeforeAnnouncing) {
    ASSERT_TRUE(ZVAppInstance::setLoginState(9001));
    // Holds what an observer sees at the moment of posting. Looking at the login state after the
    // wait could not tell whether it was cleared before or after the announcement.
    struct Seen {
        bool success;
        bool signedInWhenAnnounced;
    };
    std::vector<Seen> seen;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, "NTF_HTTP_LOGOUT", [&](const platform::Notification& n) {
            seen.push_back({n.objectAs<MSBaseResult>()->success, ZVAppInstance::hasLogin()});
        });
    // The first sign-out is refused with code 9. Both the login and the user id 9001 must survive
    // it, so the user can try again.
    server().answerOnce("/sport/logout", Answer::json({{"code", 9}, {"msg", "try later"}}));
    mgr.logoutOfMid(1, {{"user_id", "9001"}});
    ASSERT_TRUE(runUntilTrue([&] { return seen.size() == 1; }));
    EXPECT_TRUE(ZVAppInstance::hasLogin());
    EXPECT_EQ(ZVAppInstance::userId(), 9001);

    server().answer("/sport/logout", Answer::json({{"code", 0}}));
    mgr.logoutOfMid(2, {{"user_id", "9001"}});
    ASSERT_TRUE(runUntilTrue([&] { return seen.size() == 2; }));
    // The lambda writes into the local vector, so it is removed as soon as both results are in.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // The expected pairs are (false, true) for the refused call and (true, false) for the accepted
    // one: success and signed-in state are opposite each time.
    EXPECT_FALSE(seen[0].success);
    EXPECT_TRUE(seen[0].signedInWhenAnnounced);
    EXPECT_TRUE(seen[1].success);
    EXPECT_FALSE(seen[1].signedInWhenAnnounced);
    EXPECT_FALSE(ZVAppInstance::hasLogin());
    // Sign-out also resets the user id to the no-user value, not just the login flag.
    EXPECT_EQ(ZVAppInstance::userId(), ZVAppInstance::kNoUserId);
}

// The operation adds device fields to the caller's parameters and, on a success with a user_id,
// stores that id before it announces the result.
TEST_F(SportMgr, DeviceUserIdSendsTheDeviceFieldsAndStoresTheAnswersId) {
    platform::NotificationRecorder rec({"NTF_HTTP_GET_USER_ID_BY_DEVICE"});
    std::int64_t idWhenAnnounced = 0;
    // The stored id is read inside the observer. It starts as 0, so finding 70001 there shows that
    // the id was saved before the result was posted, and a listener can use
    // ZVAppInstance::userId() at once.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, "NTF_HTTP_GET_USER_ID_BY_DEVICE",
        [&](const platform::Notification&) { idWhenAnnounced = ZVAppInstance::userId(); });
    server().answerOnce("/sport/get_user_id_by_device", Answer::json({{"code", 0}, {"user_id", 70001}}));
    mgr.getUserIdByDeviceOfMid(1, {{"source_user", "x"}});
    ASSERT_TRUE(runUntilTrue([&] { return rec.count("NTF_HTTP_GET_USER_ID_BY_DEVICE") == 1; }));
    EXPECT_EQ(idWhenAnnounced, 70001);
    EXPECT_EQ(ZVAppInstance::userId(), 70001);
    auto sent = server().lastRequestTo("/sport/get_user_id_by_device");
    ASSERT_TRUE(sent);
    // The caller's own field has to arrive next to the added ones, so adding the device fields
    // must not replace the parameters given.
    EXPECT_EQ(sent->field("source_user"), "x");
    // Only the presence of these fields is checked, since their values depend on the device the
    // test runs on.
    for (const char* field : {"phone_type", "os", "device_id", "idfa"}) EXPECT_TRUE(sent->field(field)) << field;

    // Without a user_id, or refused, the stored id stays.
    server().answerOnce("/sport/get_user_id_by_device", Answer::json({{"code", 0}}));
    // This refusal carries a user_id of 5 on purpose: the code has to be looked at before the id,
    // or 5 would overwrite 70001.
    server().answerOnce("/sport/get_user_id_by_device", Answer::json({{"code", 1}, {"user_id", 5}}));
    // One at a time: the one-off answers go out in the order requests arrive.
    mgr.getUserIdByDeviceOfMid(2, Json::object());
    ASSERT_TRUE(runUntilTrue([&] { return rec.count("NTF_HTTP_GET_USER_ID_BY_DEVICE") == 2; }));
    mgr.getUserIdByDeviceOfMid(3, Json::object());
    ASSERT_TRUE(runUntilTrue([&] { return rec.count("NTF_HTTP_GET_USER_ID_BY_DEVICE") == 3; }));
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // Results are gathered by caller number, so each outcome can be tied to the answer that call
    // received.
    std::map<std::int64_t, bool> outcome;
    for (const auto& n : rec.named("NTF_HTTP_GET_USER_ID_BY_DEVICE")) {
        auto r = n.objectAs<MSBaseResult>();
        outcome[r->mid] = r->success;
    }
    // Call 2 counts as a success although its answer had no user_id. A missing id means there is
    // nothing to store; it does not turn the answer into a failure.
    EXPECT_EQ(outcome, (std::map<std::int64_t, bool>{{1, true}, {2, true}, {3, false}}));
    EXPECT_EQ(ZVAppInstance::userId(), 70001);
}

// The side effects go through the port, so an embedding can take them.
TEST_F(SportMgr, SideEffectsGoThroughTheInstalledPort) {
    // Stands in for the real application state and just writes down what it is asked to do. The id
    // arrives as Json, so an implementation of the port must be ready for a number, as in the test
    // above, as well as a string, as here.
    struct Recording : ZVAppStatePort {
        int removed = 0;
        std::vector<Json> ids;
        void removeLogin() override { ++removed; }
        bool setUserId(const Json& id) override {
            ids.push_back(id);
            return true;
        }
    };
    auto port = std::make_shared<Recording>();
    ZVAppStatePort::install(port);
    platform::NotificationRecorder rec({"NTF_HTTP_LOGOUT", "NTF_HTTP_GET_USER_ID_BY_DEVICE"});
    // Only the device path is given an answer. The logout relies on the test server's default
    // answer counting as a success, since a refused logout would not remove the login.
    server().answer("/sport/get_user_id_by_device", Answer::json({{"code", 0}, {"user_id", "123"}}));
    mgr.logoutOfMid(1, Json::object());
    mgr.getUserIdByDeviceOfMid(1, Json::object());
    // The two calls run side by side and the wait counts results under either name, so their order
    // does not matter.
    ASSERT_TRUE(runUntilTrue([&] { return rec.all().size() == 2; }));
    // The port is installed through a static call and would outlast this test. It is taken out
    // before the checks, because later tests expect the side effects to reach ZVAppInstance; the
    // local pointer keeps the recording readable.
    ZVAppStatePort::install(nullptr);
    EXPECT_EQ(port->removed, 1);
    // The id reaches the port exactly as the server sent it, the string \"123\", with no
    // conversion to a number on the way.
    EXPECT_EQ(port->ids, std::vector<Json>{"123"});
    // With a port installed the application state itself stays untouched, so the side effect is
    // redirected and not done twice.
    EXPECT_FALSE(ZVAppInstance::hasUserId());
}

TEST_F(SportMgr, UploadsSendTheFileUnderTheCallersPartName) {
    platform::NotificationRecorder rec({"NTF_HTTP_UPLOAD_HEAD_WEB", "NTF_HTTP_UPLOAD_FILE"});
    server().answer("/sport/upload_head_web", Answer::json({{"code", 0}, {"url", "head.jpg"}}));
    server().answer("/sport/upload_file", Answer::json({{"code", 0}}));
    mgr.uploadHeadWebOfMid(4, {{"user_id", "9001"}}, uploadFile_, "logo_file");
    // The last argument is a file name that must have no effect: the part checked below is called
    // upload.zip, not ignored.zip. The table's upload row likewise passes log.zip.
    mgr.uploadFileOfMid(5, {{"user_id", "9001"}}, uploadFile_, "log_file", "ignored.zip");
    ASSERT_TRUE(runUntilTrue([&] { return rec.all().size() == 2; }));
    // Each path is paired with the part name its call passed, so the loop checks that the caller's
    // name, and not a fixed one, labels the file.
    for (const auto& [path, part] :
         {std::pair{"/sport/upload_head_web", "logo_file"}, std::pair{"/sport/upload_file", "log_file"}}) {
        auto sent = server().lastRequestTo(path);
        ASSERT_TRUE(sent) << path;
        const auto* file = sent->part(part);
        ASSERT_TRUE(file) << path;
        // The file has to arrive byte for byte, under the name upload.zip.
        EXPECT_EQ(file->bytes, "PK archive bytes");
        EXPECT_EQ(file->fileName, "upload.zip");
        // The ordinary parameters travel as form fields beside the file part in the same request.
        EXPECT_EQ(sent->field("user_id"), "9001");
    }
    // Results are looked up by notification name, since the two uploads may finish in either
    // order. The numbers 4 and 5 show that uploads hand back the caller's number like other
    // operations.
    EXPECT_EQ(lastResult(rec, "NTF_HTTP_UPLOAD_HEAD_WEB")->mid, 4);
    EXPECT_EQ(lastResult(rec, "NTF_HTTP_UPLOAD_HEAD_WEB")->data["url"], "head.jpg");
    EXPECT_EQ(lastResult(rec, "NTF_HTTP_UPLOAD_FILE")->mid, 5);
}

}  // namespace
