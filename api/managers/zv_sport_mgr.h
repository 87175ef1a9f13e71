/*
 * Keeps the sport requests in one row list, ZV_SPORT_MGR_ROWS, which applies whatever macro it is
 * given as ROW to each of its rows. The class below expands it to declare members; the .cpp
 * expands it again to fill table() and to define members, so one edited row changes all three
 * together. Rows marked Own or File have their members written by hand, and those find their row
 * in the table by name and request kind. Comments inside the list must keep the block form,
 * because a line comment ending in a backslash would swallow the row after it.
 */
#pragma once
// The sport endpoint manager: one operation per request to the app's API,
// each announcing its outcome as its "NTF_HTTP_..." notification whose
// object is a std::shared_ptr<MSBaseResult> carrying the caller's request
// number (Mid members) or text request id (UUID members, mid 0). Every call
// makes a new ZVInHttpKit and returns its request at once; an answer from the
// local answer cache (weather, weekly report) is announced before the call
// returns. Main thread.
//
// The manager keeps no state. Two members change the app's state before
// announcing a success, through ZVAppStatePort: the sign-out clears the
// signed-in state, the device user id is stored as the app's user id.
#include <cstdint>
#include <string>

#include "api/managers/zv_endpoint_rows.h"

// The rows (see zv_endpoint_rows.h for the columns).
// clang-format off
#define ZV_SPORT_MGR_ROWS(ROW) \
    /* Users, friends and follows */ \
    ROW(Form, Mid,  getUserInfoOfMid,                    GET_USER_INFO,                     "NTF_HTTP_GET_USER_INFO",                     off, none,  -1) \
    ROW(Form, UUID, getUserInfoOfUUID,                   GET_USER_INFO,                     "NTF_HTTP_GET_USER_INFO",                     off, none,  -1) \
    ROW(Form, Mid,  getMaybeFriendsOfMid,                GET_MAYBE_FRIENDS,                 "NTF_HTTP_GET_MAYBE_FRIENDS",                 on,  none,  -1) \
    ROW(Form, Mid,  getFriendListOfMid,                  GET_FRIEND_LIST,                   "NTF_HTTP_GET_FRIEND_LIST",                   on,  none,  -1) \
    ROW(Form, Mid,  searchUserOfMid,                     SEARCH_USER,                       "NTF_HTTP_SEARCH_USER",                       on,  three, -1) \
    ROW(Form, Mid,  applyAddFriendOfMid,                 APPLY_ADD_FRIEND,                  "NTF_HTTP_APPLY_ADD_FRIEND",                  on,  none,  -1) \
    ROW(Form, UUID, applyAddFriendOfUUID,                APPLY_ADD_FRIEND,                  "NTF_HTTP_APPLY_ADD_FRIEND",                  on,  none,  -1) \
    ROW(Form, Mid,  verifyAddFriendOfMid,                VERIFY_ADD_FRIEND,                 "NTF_HTTP_VERIFY_ADD_FRIEND",                 on,  none,  -1) \
    ROW(Form, Mid,  getUserPhotoOfMid,                   GET_USER_PHOTO,                    "NTF_HTTP_GET_USER_PHOTO",                    on,  three, -1) \
    ROW(Form, UUID, getUserPhotoOfUUID,                  GET_USER_PHOTO,                    "NTF_HTTP_GET_USER_PHOTO",                    on,  three, -1) \
    ROW(Form, Mid,  modifyUserInfoOfMid,                 MODIFY_USER_INFO,                  "NTF_HTTP_MODIFY_USER_INFO",                  off, three, -1) \
    ROW(Form, UUID, modifyUserInfoOfUUID,                MODIFY_USER_INFO,                  "NTF_HTTP_MODIFY_USER_INFO",                  off, three, -1) \
    ROW(File, Mid,  uploadHeadWebOfMid,                  UPLOAD_HEAD_WEB,                   "NTF_HTTP_UPLOAD_HEAD_WEB",                   off, three, -1) \
    ROW(Form, Mid,  getKindListOfMid,                    GET_KIND_LIST,                     "NTF_HTTP_GET_KIND_LIST",                     on,  none,  -1) \
    ROW(Form, Mid,  getUserNumOfMid,                     GET_USER_NUM,                      "NTF_HTTP_GET_USER_NUM",                      on,  none,  -1) \
    ROW(Form, UUID, getUserNumOfUUID,                    GET_USER_NUM,                      "NTF_HTTP_GET_USER_NUM",                      on,  none,  -1) \
    ROW(Form, Mid,  userFollowOfGotUserOfMid,            USER_FOLLOW,                       "NTF_HTTP_USER_FOLLOW_OF_GOT_USER",           on,  three, -1) \
    ROW(Form, Mid,  userFollowOfMid,                     USER_FOLLOW,                       "NTF_HTTP_USER_FOLLOW",                       on,  three, -1) \
    ROW(Form, UUID, userFollowOfUUID,                    USER_FOLLOW,                       "NTF_HTTP_USER_FOLLOW",                       on,  three, -1) \
    ROW(Form, Mid,  getBatchPhoneRegisterdOfMid,         GET_BATCH_PHONE_REGISTERD,         "NTF_HTTP_GET_BATCH_PHONE_REGISTERD",         on,  none,  -1) \
    ROW(Form, Mid,  uploadContactInfoOfMid,              UPLOAD_CONTACT_INFO,               "NTF_HTTP_UPLOAD_CONTACT_INFO",               off, none,  -1) \
    ROW(Form, Mid,  userReportOfMid,                     USER_REPORT,                       "NTF_HTTP_USER_REPORT",                       off, three, -1) \
    ROW(Form, Mid,  getUserWxPublicInfoOfMid,            GET_USER_WX_PUBLIC_INFO,           "NTF_HTTP_GET_USER_WX_PUBLIC_INFO",           off, none,  -1) \
    /* Account, session, device and reports */ \
    ROW(Form, Mid,  registerOfMid,                       REGISTER,                          "NTF_HTTP_REGISTER",                          off, three, -1) \
    ROW(Form, Mid,  loginOfMid,                          LOGIN,                             "NTF_HTTP_LOGIN",                             off, three, -1) \
    ROW(Own,  Mid,  logoutOfMid,                         LOGOUT,                            "NTF_HTTP_LOGOUT",                            off, three, -1) \
    ROW(Form, Mid,  changePasswdOfMid,                   CHANGE_PASSWD,                     "NTF_HTTP_CHANGE_PASSWD",                     off, three, -1) \
    ROW(Form, Mid,  getPhoneRegisterdOfMid,              GET_PHONE_REGISTERD,               "NTF_HTTP_GET_PHONE_REGISTERD",               on,  three, -1) \
    ROW(Form, Mid,  sendPhoneVerifyCodeOfMid,            SEND_PHONE_VERIFY_CODE,            "NTF_HTTP_SEND_PHONE_VERIFY_CODE",            off, three, -1) \
    ROW(Form, Mid,  checkPhoneVerifyCodeOfMid,           CHECK_PHONE_VERIFY_CODE,           "NTF_HTTP_CHECK_PHONE_VERIFY_CODE",           off, three, -1) \
    ROW(Form, Mid,  modifyPhoneInfoOfMid,                MODIFY_PHONE_INFO,                 "NTF_HTTP_MODIFY_PHONE_INFO",                 off, three, -1) \
    ROW(Form, Mid,  getUserIdByOpenidOfMid,              GET_USER_ID_BY_OPENID,             "NTF_HTTP_GET_USER_ID_BY_OPENID",             on,  three, -1) \
    ROW(Form, Mid,  qqRegisterOfMid,                     QQ_REGISTER,                       "NTF_HTTP_QQ_REGISTER",                       off, three, -1) \
    ROW(Form, Mid,  getUserIdByVezunameOfMid,            GET_USER_ID_BY_VEZUNAME,           "NTF_HTTP_GET_USER_ID_BY_VEZUNAME",           on,  none,  -1) \
    ROW(Form, Mid,  vezuRegisterOfMid,                   VEZU_REGISTER,                     "NTF_HTTP_VEZU_REGISTER",                     off, none,  -1) \
    ROW(Own,  Mid,  getUserIdByDeviceOfMid,              GET_USER_ID_BY_DEVICE,             "NTF_HTTP_GET_USER_ID_BY_DEVICE",             off, three, -1) \
    ROW(Form, Mid,  checkXyyOfMid,                       CHECK_XYY,                         "NTF_HTTP_CHECK_XYY",                         off, none,  -1) \
    ROW(Form, Mid,  pusherIndexIosOfMid,                 PUSHER_INDEX_IOS,                  "NTF_HTTP_PUSHER_INDEX_IOS",                  on,  none,  -1) \
    ROW(Form, Mid,  reportLocationOfMid,                 REPORT_LOCATION,                   "NTF_HTTP_REPORT_LOCATION",                   off, none,  -1) \
    ROW(Form, Mid,  getSettingOfMid,                     GET_SETTING,                       "NTF_HTTP_GET_SETTING",                       on,  none,  -1) \
    ROW(Form, Mid,  reportOfMid,                         REPORT,                            "NTF_HTTP_REPORT",                            off, none,  -1) \
    ROW(File, Mid,  uploadFileOfMid,                     UPLOAD_FILE,                       "NTF_HTTP_UPLOAD_FILE",                       off, none,  -1) \
    ROW(Form, Mid,  uploadFileOfMid,                     UPLOAD_FILE,                       "NTF_HTTP_UPLOAD_FILE",                       on,  three, -1) \
    /* Activities, feeds and sport sites */ \
    ROW(Form, Mid,  getLaunchActivityOfMid,              GET_LAUNCH_ACTIVITY,               "NTF_HTTP_GET_LAUNCH_ACTIVITY",               on,  none,  -1) \
    ROW(Form, Mid,  getJoinActivityOfMid,                GET_JOIN_ACTIVITY,                 "NTF_HTTP_GET_JOIN_ACTIVITY",                 on,  none,  -1) \
    ROW(Form, Mid,  getHottestActivityProOfMid,          GET_HOTTEST_ACTIVITY_PRO,          "NTF_HTTP_GET_HOTTEST_ACTIVITY_PRO",          on,  none,  -1) \
    ROW(Form, Mid,  getNearbyActivityOfMid,              GET_NEARBY_ACTIVITY,               "NTF_HTTP_GET_NEARBY_ACTIVITY",               on,  none,  -1) \
    ROW(Form, Mid,  getActivityInfoOfMid,                GET_ACTIVITY_INFO,                 "NTF_HTTP_GET_ACTIVITY_INFO",                 on,  none,  -1) \
    ROW(Form, Mid,  getActivityIntroPhotoOfMid,          GET_ACTIVITY_INTRO_PHOTO,          "NTF_HTTP_GET_ACTIVITY_INTRO_PHOTO",          on,  none,  -1) \
    ROW(Form, Mid,  beforehandAddActivityOfMid,          BEFOREHAND_ADD_ACTIVITY,           "NTF_HTTP_BEFOREHAND_ADD_ACTIVITY",           on,  none,  -1) \
    ROW(Form, Mid,  modifyUserActivityStatusOfMid,       MODIFY_USER_ACTIVITY_STATUS,       "NTF_HTTP_MODIFY_USER_ACTIVITY_STATUS",       off, none,  -1) \
    ROW(Form, Mid,  getUserActivityStatusOfMid,          GET_USER_ACTIVITY_STATUS,          "NTF_HTTP_GET_USER_ACTIVITY_STATUS",          on,  none,  -1) \
    ROW(Form, Mid,  searchActivityOfMid,                 SEARCH_ACTIVITY,                   "NTF_HTTP_SEARCH_ACTIVITY",                   on,  none,  -1) \
    ROW(Form, Mid,  getActivityFeedOfMid,                GET_ACTIVITY_FEED,                 "NTF_HTTP_GET_ACTIVITY_FEED",                 on,  none,  -1) \
    ROW(Form, Mid,  beforehandAddFeedOfMid,              BEFOREHAND_ADD_FEED,               "NTF_HTTP_BEFOREHAND_ADD_FEED",               on,  none,  -1) \
    ROW(Form, Mid,  addActivityFeedOfMid,                ADD_ACTIVITY_FEED,                 "NTF_HTTP_ADD_ACTIVITY_FEED",                 on,  none,  -1) \
    ROW(Form, Mid,  getActivityPraiseOfMid,              GET_ACTIVITY_PRAISE,               "NTF_HTTP_GET_ACTIVITY_PRAISE",               on,  none,  -1) \
    ROW(Form, Mid,  praiseActivityOfMid,                 PRAISE_ACTIVITY,                   "NTF_HTTP_PRAISE_ACTIVITY",                   on,  none,  -1) \
    ROW(Form, Mid,  getDiscussionOfMid,                  GET_DISCUSSION,                    "NTF_HTTP_GET_DISCUSSION",                    on,  none,  -1) \
    ROW(Form, Mid,  sendDiscussionOfMid,                 SEND_DISCUSSION,                   "NTF_HTTP_SEND_DISCUSSION",                   on,  none,  -1) \
    ROW(Form, Mid,  getFeedPraiseOfMid,                  GET_FEED_PRAISE,                   "NTF_HTTP_GET_FEED_PRAISE",                   on,  none,  -1) \
    ROW(Form, Mid,  getActivityInviteListOfMid,          GET_ACTIVITY_INVITE_LIST,          "NTF_HTTP_GET_ACTIVITY_INVITE_LIST",          on,  none,  -1) \
    ROW(Form, Mid,  getActivityApplyListOfMid,           GET_ACTIVITY_APPLY_LIST,           "NTF_HTTP_GET_ACTIVITY_APPLY_LIST",           on,  none,  -1) \
    ROW(Form, Mid,  uploadActivityPhotoFinishSolveOfMid, GET_ACTIVITY_INVITE_LIST,          "NTF_HTTP_UPLOAD_ACTIVITY_PHOTO_FINISH",      on,  none,  -1) \
    ROW(Form, Mid,  getUserActivityMessageOfMid,         GET_USER_ACTIVITY_MESSAGE,         "NTF_HTTP_GET_USER_ACTIVITY_MESSAGE",         on,  none,  -1) \
    ROW(Form, Mid,  readUserActivityMessageOfMid,        READ_USER_ACTIVITY_MESSAGE,        "NTF_HTTP_READ_USER_ACTIVITY_MESSAGE",        on,  none,  -1) \
    ROW(Form, Mid,  searchSportSiteOfMid,                SEARCH_SPORT_SITE,                 "NTF_HTTP_SEARCH_SPORT_SITE",                 on,  none,  -1) \
    ROW(Form, Mid,  getSportSiteOfMid,                   GET_SPORT_SITE,                    "NTF_HTTP_GET_SPORT_SITE",                    on,  none,  -1) \
    ROW(Form, Mid,  getAdsInfoForWebOfMid,               GET_ADS_INFO_FOR_WEB,              "NTF_HTTP_GET_ADS_INFO_FOR_WEB",              on,  none,  -1) \
    /* Private messages */ \
    ROW(Form, Mid,  getMessageOfMid,                     GET_MESSAGE,                       "NTF_HTTP_GET_MESSAGE",                       on,  none,  -1) \
    ROW(Form, Mid,  deleteMessageOfMid,                  DELETE_MESSAGE,                    "NTF_HTTP_DELETE_MESSAGE",                    off, none,  -1) \
    ROW(Form, Mid,  sendMessageOfMid,                    SEND_MESSAGE,                      "NTF_HTTP_SEND_MESSAGE",                      on,  none,  -1) \
    ROW(Form, Mid,  readMessageOfMid,                    READ_MESSAGE,                      "NTF_HTTP_READ_MESSAGE",                      on,  none,  -1) \
    ROW(Form, Mid,  getMessageUserIdListOfMid,           GET_MESSAGE_USER_ID_LIST,          "NTF_HTTP_GET_MESSAGE_USER_ID_LIST",          on,  none,  -1) \
    /* Records, paths, aims and the weekly report */ \
    ROW(Form, Mid,  getRunnerInfoOfMid,                  GET_RUNNER_INFO,                   "NTF_HTTP_GET_RUNNER_INFO",                   on,  none,  -1) \
    ROW(Form, Mid,  getRunnerInfoByKindIdOfMid,          GET_RUNNER_INFO,                   "NTF_HTTP_GET_RUNNER_INFO_BY_KIND_ID",        on,  none,  -1) \
    ROW(Form, Mid,  getCircleInfoOfMid,                  GET_RUNNER_INFO,                   "NTF_HTTP_GET_CIRCLE_INFO",                   on,  none,  -1) \
    ROW(Form, Mid,  getRunnerPathDataOfMid,              GET_RUNNER_PATH_DATA,              "NTF_HTTP_GET_RUNNER_PATH_DATA",              on,  three, -1) \
    ROW(Form, Mid,  modifyRunnerInfoOfMid,               MODIFY_RUNNER_INFO,                "NTF_HTTP_MODIFY_RUNNER_INFO",                off, none,  -1) \
    ROW(Form, Mid,  beforehandAddRunnerOfMid,            BEFOREHAND_ADD_RUNNER,             "NTF_HTTP_BEFOREHAND_ADD_RUNNER",             on,  none,  -1) \
    ROW(Form, Mid,  reportRunnerInfoOfMid,               REPORT_RUNNER_INFO,                "NTF_HTTP_REPORT_RUNNER_INFO",                off, three, -1) \
    ROW(Form, Mid,  reportRunnerPathDataOfMid,           REPORT_RUNNER_PATH_DATA,           "NTF_HTTP_REPORT_RUNNER_PATH_DATA",           off, three, -1) \
    ROW(Form, Mid,  reportRunningOfMid,                  REPORT_RUNNING,                    "NTF_HTTP_REPORT_RUNNING",                    off, none,  -1) \
    ROW(Form, Mid,  getRunnerTopOfMid,                   GET_RUNNER_TOP,                    "NTF_HTTP_GET_RUNNER_TOP",                    on,  none,  -1) \
    ROW(Form, Mid,  deleteRunnerInfoOfMid,               DELETE_RUNNER_INFO,                "NTF_HTTP_DELETE_RUNNER_INFO",                off, three, -1) \
    ROW(Form, Mid,  getUserRunnerNumOfMid,               GET_USER_RUNNER_NUM,               "NTF_HTTP_GET_USER_RUNNER_NUM",               on,  none,  -1) \
    ROW(Form, UUID, getUserRunnerNumOfUUID,              GET_USER_RUNNER_NUM,               "NTF_HTTP_GET_USER_RUNNER_NUM",               on,  none,  -1) \
    ROW(Form, Mid,  getWeatherOfMid,                     GET_WEATHER,                       "NTF_HTTP_GET_WEATHER",                       on,  none,  10800) \
    ROW(Form, Mid,  getUserRunAimOfMid,                  GET_USER_RUN_AIM,                  "NTF_HTTP_GET_USER_RUN_AIM",                  on,  none,  -1) \
    ROW(Form, Mid,  getUserRunAimV2OfMid,                GET_USER_RUN_AIM_V2,               "NTF_HTTP_GET_USER_RUN_AIM_V2",               on,  none,  -1) \
    ROW(Form, Mid,  getUserWeekOfMid,                    GET_USER_WEEK,                     "NTF_HTTP_GET_USER_WEEK",                     on,  three, 86400) \
    /* Group runs */ \
    ROW(Form, Mid,  joinGroupRunOfMid,                   JOIN_GROUP_RUN,                    "NTF_HTTP_JOIN_GROUP_RUN",                    on,  none,  -1) \
    ROW(Form, UUID, joinGroupRunOfUUID,                  JOIN_GROUP_RUN,                    "NTF_HTTP_JOIN_GROUP_RUN",                    on,  none,  -1) \
    ROW(Form, Mid,  getUserGroupRunStatusOfMid,          GET_USER_GROUP_RUN_STATUS,         "NTF_HTTP_GET_USER_GROUP_RUN_STATUS",         on,  none,  -1) \
    ROW(Form, Mid,  drawGroupRunRewardOfMid,             DRAW_GROUP_RUN_REWARD,             "NTF_HTTP_DRAW_GROUP_RUN_REWARD",             on,  three, -1) \
    ROW(Form, UUID, drawGroupRunRewardOfUUID,            DRAW_GROUP_RUN_REWARD,             "NTF_HTTP_DRAW_GROUP_RUN_REWARD",             on,  three, -1) \
    ROW(Form, Mid,  getUserGroupRunStepOfMid,            GET_USER_GROUP_RUN_STEP,           "NTF_HTTP_GET_USER_GROUP_RUN_STEP",           on,  none,  -1) \
    /* Rewards, withdrawals and honours */ \
    ROW(Form, Mid,  getUserRewardOfMid,                  GET_USER_REWARD,                   "NTF_HTTP_GET_USER_REWARD",                   on,  three, -1) \
    ROW(Form, Mid,  getUserRewardDetailOfMid,            GET_USER_REWARD_DETAIL,            "NTF_HTTP_GET_USER_REWARD_DETAIL",            on,  three, -1) \
    ROW(Form, Mid,  applyDrawRewardToPhoneOfMid,         APPLY_DRAW_REWARD,                 "NTF_HTTP_APPLY_DRAW_REWARD_TO_PHONE",        off, three, -1) \
    ROW(Form, Mid,  applyDrawRewardToAlipayOfMid,        APPLY_DRAW_REWARD,                 "NTF_HTTP_APPLY_DRAW_REWARD_TO_ALIPAY",       off, three, -1) \
    ROW(Form, Mid,  applyDrawRewardToQQOfMid,            APPLY_DRAW_REWARD,                 "NTF_HTTP_APPLY_DRAW_REWARD_TO_QQ",           off, three, -1) \
    ROW(Form, Mid,  drawShareRewardOfMid,                DRAW_SHARE_REWARD,                 "NTF_HTTP_DRAW_SHARE_REWARD",                 on,  three, -1) \
    ROW(Form, UUID, drawShareRewardOfUUID,               DRAW_SHARE_REWARD,                 "NTF_HTTP_DRAW_SHARE_REWARD",                 on,  three, -1) \
    ROW(Form, Mid,  drawNewRewardOfMid,                  DRAW_NEW_REWARD,                   "NTF_HTTP_DRAW_NEW_REWARD",                   off, three, -1) \
    ROW(Form, Mid,  getUserHonorNumOfMid,                GET_USER_HONOR_NUM,                "NTF_HTTP_GET_USER_HONOR_NUM",                on,  none,  -1) \
    ROW(Form, UUID, getUserHonorNumOfUUID,               GET_USER_HONOR_NUM,                "NTF_HTTP_GET_USER_HONOR_NUM",                on,  none,  -1) \
    ROW(Form, Mid,  getUserHonorOfMid,                   GET_USER_HONOR,                    "NTF_HTTP_GET_USER_HONOR",                    off, three, -1) \
    ROW(Form, Mid,  operateUserHonorOfMid,               OPERATE_USER_HONOR,                "NTF_HTTP_OPERATE_USER_HONOR",                off, three, -1) \
    /* Steps and bracelet */ \
    ROW(Form, Mid,  reportRunnerInfoStepOfMid,           REPORT_RUNNER_INFO_STEP,           "NTF_HTTP_REPORT_RUNNER_INFO_STEP",           off, none,  -1) \
    ROW(Form, Mid,  getRunnerInfoStepOfMid,              GET_RUNNER_INFO_STEP,              "NTF_HTTP_GET_RUNNER_INFO_STEP",              on,  none,  -1) \
    ROW(Form, Mid,  getRunnerInfoBraceletOfMid,          GET_RUNNER_INFO_BRACELET,          "NTF_HTTP_GET_RUNNER_INFO_BRACELET",          on,  none,  -1) \
    ROW(Form, Mid,  getRunnerBraceletPathDataOfMid,      GET_RUNNER_BRACELET_PATH_DATA,     "NTF_HTTP_GET_RUNNER_BRACELET_PATH_DATA",     on,  none,  -1) \
    ROW(Form, UUID, getRunnerBraceletPathDataOfUUID,     GET_RUNNER_BRACELET_PATH_DATA,     "NTF_HTTP_GET_RUNNER_BRACELET_PATH_DATA",     on,  none,  -1) \
    ROW(Form, Mid,  reportRunnerInfoBraceletOfMid,       REPORT_RUNNER_INFO_BRACELET,       "NTF_HTTP_REPORT_RUNNER_INFO_BRACELET",       off, none,  -1) \
    ROW(Form, Mid,  reportRunnerInfoBraceletSleepOfMid,  REPORT_RUNNER_INFO_BRACELET_SLEEP, "NTF_HTTP_REPORT_RUNNER_INFO_BRACELET_SLEEP", off, three, -1)
// clang-format on

class ZVSportMgr {
public:
    // Defaulted in the .cpp. The rows belong to the static table and not to the object, so making
    // a second manager costs no second table, and both work from the same endpoints and
    // notification names. Destroying a manager leaves the table in place for the others.
    ZVSportMgr();

    // Several rows may share an endpoint while announcing under different names:
    // getRunnerInfoOfMid, getRunnerInfoByKindIdOfMid and getCircleInfoOfMid all use
    // GET_RUNNER_INFO, yet each has its own notification, so an observer knows which question was
    // answered. The reverse holds for Mid and UUID pairs such as getUserInfoOfMid and
    // getUserInfoOfUUID: they share one notification, so an observer must compare the mid or uuid
    // in the result with its own before taking the answer. A new Form row needs no further
    // declaration here, while a new Own or File row needs a member declared below and a body in
    // the .cpp.
    ZV_SPORT_MGR_ROWS(ZV_MANAGER_ROW_DECLARE)

    // Sign-out; a success removes the signed-in flag, the user id and the
    // request identity first. `then` runs its own steps after the manager's,
    // before the notification. The app's sign-out path is ZVSignOut::signOut
    // (account/session), which sends this.
    MSHttpOperation logoutOfMid(std::int64_t mid, const Json& param, ZVRequestOptions then = {});
    // The user id the server keeps for this device: the device fields
    // (phone_type, os, device_id, idfa) are added; a success that carries a
    // "user_id" stores it as the app's user id first.
    MSHttpOperation getUserIdByDeviceOfMid(std::int64_t mid, const Json& param, ZVRequestOptions then = {});
    // Head picture: a multipart upload of the file as the part `fileKey`.
    MSHttpOperation uploadHeadWebOfMid(std::int64_t mid, const Json& param, const std::string& filePath,
                                       const std::string& fileKey);
    // A file (the diagnosis archives) as the part `fileKey`; the file name is
    // not sent, the path's is.
    MSHttpOperation uploadFileOfMid(std::int64_t mid, const Json& param, const std::string& filePath,
                                    const std::string& fileKey, const std::string& fileName);

    // The rows behind the members, built on the first call and not changed afterwards. A lookup
    // needs both the name and the request kind, because names may repeat: uploadFileOfMid is a
    // File row with the settings off and none, and also a Form row with on and three. Only
    // getWeatherOfMid, with 10800, and getUserWeekOfMid, with 86400, have a last column other than
    // -1, and these are the two requests that may be answered from the local cache. Code that
    // calls either must therefore be ready for the notification before it has the returned request
    // in hand.
    static const ZVManagerTable& table();
};
