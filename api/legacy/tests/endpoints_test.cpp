/*
 * Checks what the older request layer sends: the path, the fields in order, the cache flag and the
 * four values that frame the form. A table lists calls with their expected forms; the main test
 * runs the rows through ZVNetworkService::request and compares what the test server received. It
 * then matches the selectors it has seen with operations(), so an operation without a row or an
 * entry in kOwnTests makes it fail. Further tests cover cache times, uploads, model arguments and
 * typed calls, with expand filling in device values.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "api/legacy/zv_network_service.h"
#include "foundation/sport/zv_run_model.h"
#include "foundation/util/ms_app_kit.h"
#include "legacy_test.h"

using namespace legacytest;

namespace {

// One call and the form it must produce. A selector has several rows where the result depends on
// the arguments: getJoinActivity with end 10 alone sends just user_id, and with begin 0 and end 10
// it sends begin_cnt and end_cnt too, while getLaunchActivity sends end_cnt 10 without a begin.
struct Row {
    // Written as the full selector with its colons, since request() finds the operation by this
    // text and the coverage check compares it with operations(). A misspelt one gives a null
    // request, which stops the test at that row.
    const char* selector;
    // An object keyed by the selector's parts: the argument after the first colon is "first", the
    // later ones carry their label, such as begin or andKindID, and the delegate is passed apart.
    // A null argument can leave its field out, as in getFeedPraise, while 0 can be a value:
    // searchSportSite with kind 0 sends kind_id "0". A whole number given as 20.0 is sent as "20".
    Json args;
    // Begins with a slash because it is both appended to baseUrl() for the URL check and compared
    // with the path the server received.
    const char* path;
    // The values are the texts as sent, so lists are written joined. The separator rule differs by
    // operation: uploadFinish turns 5 and 6 into "5,6", addActivityFeed into "5,6," with a closing
    // comma. An empty list differs as well: getUserInfo sends user_ids with an empty text, while
    // getUserActivityStatus leaves its ids out.
    Pairs fields;  // the operation's own fields, in order; "$model", "$os", "$idfa", "$mac" stand for device values
    // False unless the row ends in true. It states whether the operation may use stored answers,
    // not for how long; the time has its own test below.
    bool canCache = false;
};

// A full record shared by three rows, so one input shows what different operations take from it.
// The record report sends neither expand nor audioID; the path report sends four fields, with
// expand as inner_detail; addDynamicShuiyin renames feeling to feel and sends no kind_id for
// kindID 0. A value changed here can therefore change three expected forms.
const Json kRecord = {{"userID", 42},          {"kindID", 0},      {"distance", 5012.5}, {"costTime", 1800},
                      {"avgPace", 359.1},      {"avgSpeed", 2.78}, {"time", 1500000000}, {"runnerID", 777},
                      {"activityID", 3},       {"caloric", 320},   {"weather", "sunny"}, {"feeling", ":1:good"},
                      {"locationSdk", 0},      {"detail", "[]"},   {"innerKind", 1},     {"runSource", "normal"},
                      {"expand", "{\"x\":1}"}, {"audioID", 12}};

// One case per operation, and more where a row has rules worth showing.
const std::vector<Row>& rows() {
    // Built on the first call and kept, so kRecord, which some rows copy, is initialised by then.
    // Rows with the same selector settle which argument wins or drops out. userFollow with
    // andGotUserID 9 and andFollowUserID 7 sends got_user_id without follow_user_id, and a begin
    // without an end is dropped. modifyRunnerInfo leaves out audioID -1 but sends 0. reportLaunch
    // picks the field for the launch id from the type name, and its last row shows a name for
    // which no id is sent.
    static const std::vector<Row> table = {
        // ---- users, friends, the account, activities, feeds, messages ----
        {"getUserInfo:delegate:",
         {{"first", {12, 34}}},
         "/sport/get_user_info",
         {{"user_ids", "12,34"}, {"get_hx", "1"}},
         true},
        {"getUserInfo:delegate:",
         {{"first", Json::array()}},
         "/sport/get_user_info",
         {{"user_ids", ""}, {"get_hx", "1"}},
         true},
        {"getMaybeFriends:delegate:",
         {{"first", "13800138000"}},
         "/sport/get_maybe_friends",
         {{"phone", "13800138000"}}},
        {"getFriendList:delegate:", {{"first", 42}}, "/sport/get_friend_list", {{"user_id", "42"}}, true},
        {"searchUser:begin:end:delegate:",
         {{"first", "bob"}, {"begin", 0}, {"end", 20.0}},
         "/sport/search_user",
         {{"query", "bob"}, {"begin_cnt", "0"}, {"end_cnt", "20"}}},
        {"applyAddFriend:delegate:",
         {{"first", 9}},
         "/sport/apply_add_friend",
         {{"user_id", "42"}, {"friend_user_id", "9"}}},
        {"verifyAddFriend:delegate:",
         {{"first", 9}},
         "/sport/verify_add_friend",
         {{"user_id", "42"}, {"friend_user_id", "9"}}},
        {"getLaunchActivity:begin:end:delegate:",
         {{"first", 42}, {"end", 10}},
         "/sport/get_launch_activity",
         {{"user_id", "42"}, {"end_cnt", "10"}},
         true},
        {"getJoinActivity:begin:end:delegate:",
         {{"first", 42}, {"end", 10}},
         "/sport/get_join_activity",
         {{"user_id", "42"}},
         true},
        {"getJoinActivity:begin:end:delegate:",
         {{"first", 42}, {"begin", 0}, {"end", 10}},
         "/sport/get_join_activity",
         {{"user_id", "42"}, {"begin_cnt", "0"}, {"end_cnt", "10"}},
         true},
        {"getKindListWithDelegate:", Json::object(), "/sport/get_kind_list", {}},
        {"regist:password:inviteUserID:delegate:",
         {{"first", "13800138000"}, {"password", "e10adc39"}},
         "/sport/register",
         {{"phone", "13800138000"},
          {"passwd", "e10adc39"},
          {"nick", "13800138000"},
          {"phone_type", "$model"},
          {"os", "$os"},
          {"device_id", "$idfa"},
          {"mac", "$mac"},
          {"idfa", "$idfa"}}},
        {"login:password:longitude:latitude:delegate:",
         {{"first", "13800138000"}, {"password", "e10adc39"}},
         "/sport/login",
         {{"phone", "13800138000"}, {"passwd", "e10adc39"}, {"phone_type", "$model"}, {"os", "$os"}}},
        {"login:password:longitude:latitude:delegate:",
         {{"first", "1"}, {"password", "p"}, {"longitude", 116.4}, {"latitude", 39.9}},
         "/sport/login",
         {{"phone", "1"},
          {"passwd", "p"},
          {"longitude", "116.4"},
          {"latitude", "39.9"},
          {"phone_type", "$model"},
          {"os", "$os"}}},
        {"getHottestActivity:longitude:latitude:city:area:kind:status:begin:end:delegate:",
         {{"first", 42},
          {"longitude", 116.4},
          {"latitude", 39.9},
          {"city", "BJ"},
          {"area", "HD"},
          {"kind", 3},
          {"status", 1},
          {"begin", 0},
          {"end", 10}},
         "/sport/get_hottest_activity_pro",
         {{"user_id", "42"},
          {"begin_cnt", "0"},
          {"end_cnt", "10"},
          {"area", "HD"},
          {"city", "BJ"},
          {"status", "1"},
          {"longitude", "116.4"},
          {"latitude", "39.9"},
          {"kind_id", "3"}}},
        {"getNearbyActivity:longitude:latitude:city:area:kind:status:begin:end:delegate:",
         {{"first", 42}, {"city", "BJ"}, {"begin", 0}, {"end", 10}},
         "/sport/get_nearby_activity",
         {{"user_id", "42"}, {"begin_cnt", "0"}, {"end_cnt", "10"}, {"city", "BJ"}}},
        {"getActivityInfo:delegate:", {{"first", {5}}}, "/sport/get_activity_info", {{"activity_ids", "5"}}, true},
        {"getMessage:friendUserId:strangeUserId:begin:end:delegate:",
         {{"first", 42}, {"friendUserId", 7}, {"begin", 0}, {"end", 10}},
         "/sport/get_message",
         {{"user_id", "42"}, {"begin_cnt", "0"}, {"end_cnt", "10"}, {"friend_user_id", "7"}}},
        {"deleteMessage:friendUserId:strangeUserId:delegate:",
         {{"first", 42}, {"strangeUserId", 8}},
         "/sport/delete_message",
         {{"user_id", "42"}, {"strange_user_id", "8"}}},
        {"getActivityIntroPhoto:delegate:", {{"first", 5}}, "/sport/get_activity_intro_photo", {{"activity_id", "5"}}},
        {"beforehandAddActivity:delegate:", {{"first", 42}}, "/sport/beforehand_add_activity", {{"user_id", "42"}}},
        {"modifyUserActivityStatus:userId:status:delegate:",
         {{"first", 5}, {"status", 2}},
         "/sport/modify_user_activity_status",
         {{"activity_id", "5"}, {"user_ids", ""}, {"status", "2"}}},
        {"modifyUserInfo:delegate:",
         {{"first", {{"userID", 42}, {"sex", 1}, {"city", "BJ"}, {"nick", "Neo"}, {"loveSports", "run,ride"}}}},
         "/sport/modify_user_info",
         {{"user_id", "42"}, {"sex", "1"}, {"city", "BJ"}, {"nick", "Neo"}, {"love_sports", "run,ride"}}},
        {"changePassword:withPassword:delegate:",
         {{"first", 42}, {"withPassword", "d1g3st"}},
         "/sport/change_passwd",
         {{"user_id", "42"}, {"passwd", "d1g3st"}}},
        {"getPhoneRegisterd:delegate:",
         {{"first", "13800138000"}},
         "/sport/get_phone_registerd",
         {{"phone", "13800138000"}},
         true},
        {"sendPhoneVerifyCode:delegate:",
         {{"first", "13800138000"}},
         "/sport/send_phone_verify_code",
         {{"phone", "13800138000"}}},
        {"searchActivity:area:kind:name:activity:status:begin:end:delegate:",
         {{"first", "BJ"},
          {"area", "HD"},
          {"kind", 0},
          {"name", "park"},
          {"activity", 5},
          {"status", 1},
          {"begin", 0},
          {"end", 10}},
         "/sport/search_activity",
         {{"activity_id", "5"},
          {"area", "HD"},
          {"city", "BJ"},
          {"name", "park"},
          {"begin_cnt", "0"},
          {"end_cnt", "10"},
          {"status", "1"},
          {"kind_id", "0"}}},
        {"getUserPhotoWithUserID:delegate:", {{"first", 42}}, "/sport/get_user_photo", {{"user_id", "42"}}, true},
        {"getActivityFeed:feed:begin:end:delegate:",
         {{"first", 5}, {"feed", 6}, {"begin", 0}, {"end", 10}},
         "/sport/get_activity_feed",
         {{"activity_id", "5"}, {"feed_id", "6"}, {"begin_cnt", "0"}, {"end_cnt", "10"}}},
        {"beforehandAddFeed:activity:delegate:",
         {{"first", 42}, {"activity", 5}},
         "/sport/beforehand_add_feed",
         {{"activity_id", "5"}, {"user_id", "42"}}},
        {"addActivityFeed:activity:feed:photoIds:content:delegate:",
         {{"first", 42}, {"activity", 5}, {"feed", 6}, {"photoIds", {5, 6}}, {"content", "hi & bye"}},
         "/sport/add_activity_feed",
         {{"user_id", "42"}, {"activity_id", "5"}, {"feed_id", "6"}, {"content", "hi & bye"}, {"photo_ids", "5,6,"}}},
        {"addActivityFeed:activity:feed:photoIds:content:delegate:",
         {{"first", 42}, {"photoIds", Json::array()}},
         "/sport/add_activity_feed",
         {{"user_id", "42"}}},
        {"pusherIndexIos:device_token:delegate:",
         {{"first", 42}, {"device_token", "abc"}},
         "/sport/pusher_index_ios",
         {{"user_id", "42"}, {"device_token", "abc"}}},
        {"getActivityPraise:delegate:",
         {{"first", {5, 6}}},
         "/sport/get_activity_praise",
         {{"activity_ids", "5,6"}},
         true},
        {"getDiscussion:feed:parentDidscussion:begin:end:delegate:",
         {{"first", 5}, {"feed", 6}, {"parentDidscussion", 7}, {"begin", 0}, {"end", 10}},
         "/sport/get_discussion",
         {{"activity_id", "5"}, {"feed_id", "6"}, {"parent_discuss_id", "7"}, {"begin_cnt", "0"}, {"end_cnt", "10"}}},
        {"sendDiscussion:content:activity:feed:parentDidscussion:delegate:",
         {{"first", 42}, {"content", "nice"}, {"activity", 5}, {"feed", 6}, {"parentDidscussion", 7}},
         "/sport/send_discussion",
         {{"user_id", "42"}, {"content", "nice"}, {"activity_id", "5"}, {"feed_id", "6"}, {"parent_discuss_id", "7"}}},
        {"getFeedPraise:delegate:", {{"first", {7, 8}}}, "/sport/get_feed_praise", {{"feed_ids", "7,8"}}},
        {"getFeedPraise:delegate:", {{"first", nullptr}}, "/sport/get_feed_praise", {}},
        {"praiseFeed:withUerId:delegate:",
         {{"first", 6}, {"withUerId", 42}},
         "/sport/praise_feed",
         {{"feed_id", "6"}, {"user_id", "42"}}},
        {"logout:delegate:", {{"first", 42}}, "/sport/logout", {{"user_id", "42"}}},
        {"getActivityInviteListWithActivityID:delegate:",
         {{"first", 5}},
         "/sport/get_activity_invite_list",
         {{"activity_id", "5"}},
         true},
        {"getActivityApplyListWithActivityID:delegate:",
         {{"first", 5}},
         "/sport/get_activity_apply_list",
         {{"activity_id", "5"}},
         true},
        {"uploadFinish:photoIds:withActivityId:withFeedId:delegate:",
         {{"first", 42}, {"photoIds", {5, 6}}, {"withActivityId", 3}, {"withFeedId", 4}},
         "/sport/get_activity_invite_list",
         {{"user_id", "42"}, {"activity_id", "3"}, {"feed_id", "4"}, {"photo_ids", "5,6"}}},
        {"searchSportSite:withKind:delegate:",
         {{"first", "park"}, {"withKind", 0}},
         "/sport/search_sport_site",
         {{"query", "park"}, {"kind_id", "0"}}},
        {"getUserActivityMessage:delegate:",
         {{"first", 42}},
         "/sport/get_user_activity_message",
         {{"user_id", "42"}},
         true},
        {"readUserActivityMessage:messageIds:delegate:",
         {{"first", 42}, {"messageIds", {1, 2}}},
         "/sport/read_user_activity_message",
         {{"user_id", "42"}, {"message_ids", "1,2"}}},
        {"getSportSiteWithLat:Lng:kindId:begin:end:withDelegate:",
         {{"first", 39.9}, {"Lng", 116.4}, {"kindId", 0}, {"begin", 0}, {"end", 10}},
         "/sport/get_sport_site",
         {{"longitude", "116.4"}, {"latitude", "39.9"}, {"kind_id", "0"}, {"begin_cnt", "0"}, {"end_cnt", "10"}}},
        {"sendMessage:toUserId:withContent:delegate:",
         {{"first", 42}, {"toUserId", 7}, {"withContent", "yo"}},
         "/sport/send_message",
         {{"content", "yo"}, {"from_user_id", "42"}, {"to_user_id", "7"}}},
        {"readMessage:toUserId:delegate:",
         {{"first", 42}, {"toUserId", 7}},
         "/sport/read_message",
         {{"from_user_id", "42"}, {"to_user_id", "7"}}},
        {"praiseActivityWithActivityID:userID:delegate:",
         {{"first", 5}, {"userID", 42}},
         "/sport/praise_activity",
         {{"activity_id", "5"}, {"user_id", "42"}}},
        {"checkPhone:verifyCode:andIsBind:delegate:",
         {{"first", "138"}, {"verifyCode", "1234"}, {"andIsBind", false}},
         "/sport/check_phone_verify_code",
         {{"phone", "138"}, {"verify_code", "1234"}}},
        {"checkPhone:verifyCode:andIsBind:delegate:",
         {{"first", "138"}, {"verifyCode", "1234"}, {"andIsBind", true}},
         "/sport/check_phone_verify_code",
         {{"phone", "138"}, {"verify_code", "1234"}, {"bind", "1"}}},
        {"getMessageUserIdList:delegate:",
         {{"first", 42}},
         "/sport/get_message_user_id_list",
         {{"user_id", "42"}},
         true},
        {"getUserActivityStatusWithUserID:activityIDs:delegate:",
         {{"first", 42}, {"activityIDs", Json::array()}},
         "/sport/get_user_activity_status",
         {{"user_id", "42"}},
         true},

        // ---- records, reports and aims ----
        {"getRunnerInfoWithUserID:RunnerID:BeginCnt:EndCnt:delegate:",
         {{"first", 42}, {"BeginCnt", 0}, {"EndCnt", 20}},
         "/sport/get_runner_info",
         {{"user_id", "42"}, {"begin_cnt", "0"}, {"end_cnt", "20"}}},
        {"getRunnerInfoWithKindID:andUserID:RunnerID:BeginCnt:EndCnt:delegate:",
         {{"first", 3}, {"andUserID", 42}, {"RunnerID", 9}},
         "/sport/get_runner_info",
         {{"user_id", "42"}, {"runner_id", "9"}, {"kind_id", "3"}}},
        {"getCycleInfoWithUserID:RunnerID:BeginCnt:EndCnt:delegate:",
         {{"first", 42}},
         "/sport/get_runner_info",
         {{"user_id", "42"}, {"kind_id", "3"}}},
        {"getRunnerInfoStepWithUserId:andRunnerId:andBeginCnt:andEndCnt:andDelegate:",
         {{"first", 42}, {"andBeginCnt", 0}, {"andEndCnt", 5}},
         "/sport/get_runner_info_step",
         {{"user_id", "42"}, {"begin_cnt", "0"}, {"end_cnt", "5"}, {"kind_id", "2"}}},
        {"getRunnerInfoBraceletWithUserId:andRunnerId:andBeginCnt:andEndCnt:andDelegate:",
         {{"first", 42}, {"andRunnerId", 9}},
         "/sport/get_runner_info_bracelet",
         {{"user_id", "42"}, {"runner_id", "9"}, {"kind_id", "0"}}},
        {"getRunnerPathDataWithRunnerID:delegate:",
         {{"first", 9}},
         "/sport/get_runner_path_data",
         {{"runner_id", "9"}}},
        {"modifyRunnerInfoWithRunnerModel:delegate:",
         {{"first", {{"runnerID", 9}, {"userID", 42}, {"audioID", -1}}}},
         "/sport/modify_runner_info",
         {{"runner_id", "9"}, {"user_id", "42"}}},
        {"modifyRunnerInfoWithRunnerModel:delegate:",
         {{"first", {{"runnerID", 9}, {"userID", 42}, {"audioID", 0}, {"feeling", ":2:"}}}},
         "/sport/modify_runner_info",
         {{"runner_id", "9"}, {"user_id", "42"}, {"audio_id", "0"}, {"feeling", ":2:"}}},
        {"beforehandAddRunnerWithdelegate:", Json::object(), "/sport/beforehand_add_runner", {}},
        {"reportRunnerInfoWithRunnerModel:delegate:",
         {{"first", kRecord}},
         "/sport/report_runner_info",
         {{"user_id", "42"},
          {"kind_id", "0"},
          {"distance", "5012.5"},
          {"cost_time", "1800"},
          {"avg_pace", "359.1"},
          {"avg_speed", "2.78"},
          {"time", "1500000000"},
          {"runner_id", "777"},
          {"activity_id", "3"},
          {"caloric", "320"},
          {"weather", "sunny"},
          {"feeling", ":1:good"},
          {"location_sdk", "0"},
          {"detail", "[]"},
          {"inner_kind", "1"},
          {"run_source", "normal"}}},
        {"reportRunnerPathDataWithRunnerModel:delegate:",
         {{"first", kRecord}},
         "/sport/report_runner_path_data",
         {{"user_id", "42"}, {"runner_id", "777"}, {"detail", "[]"}, {"inner_detail", "{\"x\":1}"}}},
        {"reportRunningWithUserID:andKindID:delegate:",
         {{"first", 42}, {"andKindID", 3}},
         "/sport/report_running",
         {{"user_id", "42"}, {"kind_id", "3"}}},
        {"deleteRunnerInfoWithUserID:andRunnerID:delegate:",
         {{"first", 42}, {"andRunnerID", 9}},
         "/sport/delete_runner_info",
         {{"user_id", "42"}, {"runner_id", "9"}}},
        {"getRunnerTopWithUserID:TopType:Kind:BeginCnt:EndCnt:delegate:",
         {{"first", 42}, {"TopType", "week"}, {"Kind", 0}, {"BeginCnt", 0}, {"EndCnt", 9}},
         "/sport/get_runner_top",
         {{"user_id", "42"}, {"top_type", "week"}, {"kind", "0"}, {"begin_cnt", "0"}, {"end_cnt", "9"}}},
        {"reportWithUserId:andCmd:andTime:andData:andMapType:andDelegate:",
         {{"first", 42}, {"andCmd", "gps"}, {"andTime", 1500000000}, {"andData", "d"}, {"andMapType", 1}},
         "/sport/report",
         {{"user_id", "42"}, {"cmd", "gps"}, {"data", "d"}, {"sdk_type", "1"}, {"time", "1500000000"}}},
        {"getUserWeekWithUserId:andDelegate:", {{"first", 42}}, "/sport/get_user_week", {{"user_id", "42"}}},
        {"getUserRunnerNumWithUserId:andDelegate:",
         {{"first", 42}},
         "/sport/get_user_runner_num",
         {{"user_id", "42"}},
         true},
        {"getUserHonorNumWithUserId:andDelegate:",
         {{"first", 42}},
         "/sport/get_user_honor_num",
         {{"user_id", "42"}},
         true},
        {"getUserAllAimWithUserID:andDelegate:", {{"first", 42}}, "/sport/get_user_run_aim_v2", {{"user_id", "42"}}},
        {"getUserRunAimWithUserId:andKidId:andDelegate:",
         {{"first", 42}, {"andKidId", 0}},
         "/sport/get_user_run_aim",
         {{"user_id", "42"}, {"kind_id", "0"}}},
        {"getWeatherWithUserID:andDelegate:", {{"first", 42}}, "/sport/get_weather", {{"user_id", "42"}}, true},

        // ---- group runs, rewards and withdrawals ----
        {"joinGroupRunWithUserID:andGroupRunID:andDelegate:",
         {{"first", 42}, {"andGroupRunID", 8}},
         "/sport/join_group_run",
         {{"user_id", "42"}, {"group_run_id", "8"}}},
        {"getUserGroupRunStatusWithUserID:andGroupRunID:andDelegate:",
         {{"first", 42}, {"andGroupRunID", 8}},
         "/sport/get_user_group_run_status",
         {{"user_id", "42"}, {"group_run_id", "8"}}},
        {"drawGroupRunRewardWithUserID:andGroupRunID:andDelegate:",
         {{"first", 42}, {"andGroupRunID", 8}},
         "/sport/draw_group_run_reward",
         {{"user_id", "42"}, {"group_run_id", "8"}}},
        {"getUserGroupRunStepWithUserId:andBeginCnt:andEndCnt:andDelegate:",
         {{"first", 42}, {"andEndCnt", 9}},
         "/sport/get_user_group_run_step",
         {{"user_id", "42"}, {"end_cnt", "9"}},
         true},
        {"getUserRewardWithUserID:andDelegate:", {{"first", 42}}, "/sport/get_user_reward", {{"user_id", "42"}}, true},
        {"getUserRewardDetailWithUserID:andDelegate:",
         {{"first", 42}},
         "/sport/get_user_reward_detail",
         {{"user_id", "42"}},
         true},
        {"applyDrawRewardPhoneStyleWithUserID:andReward:andPhone:andDrawCash:andDelegate:",
         {{"first", 42}, {"andReward", 10}, {"andPhone", "138"}, {"andDrawCash", 10}},
         "/sport/apply_draw_reward",
         {{"user_id", "42"}, {"reward", "10"}, {"phone", "138"}, {"draw_cash", "10"}}},
        {"applyDrawRewardAlipayStyleWithUserID:andReward:andAlipayAccount:andAlipayRealname:andDrawCash:andDelegate:",
         {{"first", 42},
          {"andReward", 10},
          {"andAlipayAccount", "a@b"},
          {"andAlipayRealname", "Li"},
          {"andDrawCash", 10}},
         "/sport/apply_draw_reward",
         {{"user_id", "42"},
          {"reward", "10"},
          {"alipay_account", "a@b"},
          {"alipay_realname", "Li"},
          {"draw_cash", "10"}}},
        {"applyDrawRewardQQStyleWithUserID:andReward:andQQNum:andDrawCash:andDelegate:",
         {{"first", 42}, {"andReward", 10}, {"andQQNum", "10001"}, {"andDrawCash", 10}},
         "/sport/apply_draw_reward",
         {{"user_id", "42"}, {"reward", "10"}, {"qq_num", "10001"}, {"draw_cash", "10"}}},
        {"drawShareRewardByUserID:andOperation:andDelegate:",
         {{"first", 42}, {"andOperation", "share"}},
         "/sport/draw_share_reward",
         {{"user_id", "42"}, {"operation", "share"}}},
        {"drawNewRewardWithUserId:andReType:andGroupRunId:andDelegate:",
         {{"first", 42}, {"andReType", 2}},
         "/sport/draw_new_reward",
         {{"user_id", "42"}, {"re_type", "2"}}},

        // ---- accounts, sign-in and bindings ----
        {"getUserIdByDeviceWithdelegate:", Json::object(), "/sport/get_user_id_by_device", {{"device_id", "$idfa"}}},
        {"getUserIDByOpenID:andAccessToken:andType:andDelegate:",
         {{"first", "OID"}, {"andAccessToken", "AT"}},
         "/sport/get_user_id_by_openid",
         {{"open_id", "OID"}, {"access_token", "AT"}}},
        {"qqRegisterByOpenID:andAccessToken:andUserModel:andDelegate:",
         {{"first", "OID"}, {"andAccessToken", "AT"}, {"andUserModel", {{"nick", ""}, {"sex", 1}}}},
         "/sport/qq_register",
         {{"open_id", "OID"},
          {"access_token", "AT"},
          {"sex", "1"},
          {"phone_type", "$model"},
          {"os", "$os"},
          {"device_id", "$idfa"},
          {"mac", "$mac"}}},
        {"qqRegisterByOpenID:andAccessToken:andUserModel:andDelegate:",
         {{"first", "OID"}, {"andAccessToken", "AT"}, {"andUserModel", {{"nick", "Neo"}}}},
         "/sport/qq_register",
         {{"open_id", "OID"},
          {"access_token", "AT"},
          {"nick", "Neo"},
          {"phone_type", "$model"},
          {"os", "$os"},
          {"device_id", "$idfa"},
          {"mac", "$mac"}}},
        {"getUserIdByVezuname:andPassword:andDelegate:",
         {{"first", "vz"}, {"andPassword", "pw"}},
         "/sport/get_user_id_by_vezuname",
         {{"vezu_name", "vz"}, {"vezu_pass", "pw"}}},
        {"vezuRegisterByVezuname:andDelegate:",
         {{"first", "vz"}},
         "/sport/vezu_register",
         {{"vezu_name", "vz"}, {"phone_type", "$model"}, {"os", "$os"}, {"device_id", "$idfa"}, {"idfa", "$idfa"}}},
        {"modifyPhoneInfoByUserID:andPhone:andNick:andDelegate:",
         {{"first", 42}, {"andPhone", "138"}, {"andNick", "N"}},
         "/sport/modify_phone_info",
         {{"user_id", "42"}, {"phone", "138"}, {"nick", "N"}}},
        {"uploadContactInfoWithUserID:andPhone:andContactInfo:andDelegate:",
         {{"first", 42}, {"andPhone", "138"}, {"andContactInfo", "139:Li;"}},
         "/sport/upload_contact_info",
         {{"user_id", "42"}, {"phone", "138"}, {"contact_info", "139:Li;"}}},
        {"reportLocationWithUserID:andLongitude:andLatitude:andDelegate:",
         {{"first", 42}, {"andLongitude", 116.4}, {"andLatitude", 39.9}},
         "/sport/report_location",
         {{"user_id", "42"}, {"longitude", "116.4"}, {"latitude", "39.9"}, {"support_huanxing", "1"}}},
        {"checkXyyWithUserId:andDelegate:", {{"first", 42}}, "/sport/check_xyy", {{"user_id", "42"}}},
        {"getBindWithUserID:andDelegate:", {{"first", 42}}, "/bind/get_bind", {{"user_id", "42"}}},
        {"newBindWithUserID:andPhone:andDelegate:",
         {{"first", 42}, {"andPhone", "138"}},
         "/bind/new_bind",
         {{"user_id", "42"}, {"phone_num", "138"}}},
        {"newBindWithUserID:andQqOpenID:andAccessToken:andDelegate:",
         {{"first", 42}, {"andQqOpenID", "Q"}, {"andAccessToken", "AT"}},
         "/bind/new_bind",
         {{"user_id", "42"}, {"qq_openid", "Q"}, {"access_token", "AT"}}},
        {"newBindWithUserID:andWxOpenID:andAccessToken:andDelegate:",
         {{"first", 42}, {"andWxOpenID", "W"}, {"andAccessToken", "AT"}},
         "/bind/new_bind",
         {{"user_id", "42"}, {"weixin_openid", "W"}, {"access_token", "AT"}}},
        {"checkBindWithUserIDA:andUserIDB:andDelegate:",
         {{"first", 42}, {"andUserIDB", 43}},
         "/bind/check_bind",
         {{"user_id_a", "42"}, {"user_id_b", "43"}}},
        {"getUserBindInfoWithUserID:andDelegate:",
         {{"first", 42}},
         "/bind/get_user_bind_info",
         {{"user_id", "42"}},
         true},
        {"unionBindWithUserIDMaster:andUserIDSlave:andXyyMaster:andXyySlave:andDelegate:",
         {{"first", 42}, {"andUserIDSlave", 43}, {"andXyyMaster", "tA"}, {"andXyySlave", "tB"}},
         "/bind/union_bind",
         {{"user_id_master", "42"}, {"user_id_slave", "43"}, {"xyy_master", "tA"}, {"xyy_slave", "tB"}}},
        {"unbindAccountWithUserId:andOperType:andDelegate:",
         {{"first", 42}, {"andOperType", "qq"}},
         "/bind/unbind_qqwx",
         {{"user_id", "42"}, {"oper_type", "qq"}}},

        // ---- payment and mall ----
        {"getOrderIDWithUserID:andAccessToken:andMoney:andPayType:andPaySource:andPayID:andPayAction:"
         "andIsNeedOrderUrl:andIsNeedPrepayJson:andDelegate:",
         {{"first", 42},
          {"andMoney", 100},
          {"andPaySource", "web"},
          {"andPayID", 5},
          {"andIsNeedOrderUrl", false},
          {"andIsNeedPrepayJson", false}},
         "/pay/get_order",
         {{"user_id", "42"}, {"money", "100"}, {"pay_source", "web"}, {"pay_id", "5"}}},
        {"getOrderIDWithUserID:andAccessToken:andMoney:andPayType:andPaySource:andPayID:andPayAction:"
         "andIsNeedOrderUrl:andIsNeedPrepayJson:andDelegate:",
         {{"first", 42},
          {"andAccessToken", "AT"},
          {"andMoney", 100},
          {"andPayType", 1},
          {"andPaySource", "web"},
          {"andPayID", 5},
          {"andPayAction", "buy"},
          {"andIsNeedOrderUrl", true},
          {"andIsNeedPrepayJson", true}},
         "/pay/get_order",
         {{"user_id", "42"},
          {"access_token", "AT"},
          {"money", "100"},
          {"pay_type", "1"},
          {"pay_source", "web"},
          {"pay_id", "5"},
          {"pay_action", "buy"},
          {"need_order_url", "1"},
          {"need_prepay_json", "1"}}},
        {"checkPayInfoWithUserID:andOrderID:andDelegate:",
         {{"first", 42}, {"andOrderID", "o-1"}},
         "/pay/check_pay_info",
         {{"user_id", "42"}, {"out_to_order", "o-1"}}},
        {"getProductIconWithUserID:andDelegate:",
         {{"first", 42}},
         "/mall/get_product",
         {{"user_id", "42"}, {"get_icon", "1"}, {"begin_cnt", "0"}, {"end_cnt", "1"}}},

        // ---- follows, invitations, circle and reports ----
        {"getUserNumWithUserID:andDelegate:", {{"first", 42}}, "/sport/get_user_num", {{"user_id", "42"}}},
        {"userFollowWithUserID:andGotUserID:andOperType:andFollowUserID:andBeginCnt:andEndCnt:andDelegate:",
         {{"first", 42}, {"andOperType", "add_follow"}, {"andFollowUserID", 7}, {"andBeginCnt", 0}},
         "/sport/user_follow",
         {{"user_id", "42"}, {"oper_type", "add_follow"}, {"follow_user_id", "7"}},
         true},
        {"userFollowWithUserID:andGotUserID:andOperType:andFollowUserID:andBeginCnt:andEndCnt:andDelegate:",
         {{"first", 42},
          {"andGotUserID", 9},
          {"andOperType", "get_followed"},
          {"andFollowUserID", 7},
          {"andBeginCnt", 0},
          {"andEndCnt", 20}},
         "/sport/user_follow",
         {{"user_id", "42"},
          {"got_user_id", "9"},
          {"oper_type", "get_followed"},
          {"begin_cnt", "0"},
          {"end_cnt", "20"}},
         true},
        {"userFollowWithUserID:andGotUserID:andOperType:andFollowUserID:andBeginCnt:andEndCnt:andDelegate:",
         {{"first", 42},
          {"andGotUserID", 9},
          {"andOperType", "check_follow"},
          {"andFollowUserID", 7},
          {"andBeginCnt", 0}},
         "/sport/user_follow",
         {{"user_id", "42"}, {"got_user_id", "9"}, {"oper_type", "check_follow"}},
         true},
        {"checkFollowWithUserID:andFollowUserID:andDelegate:",
         {{"first", 42}, {"andFollowUserID", 7}},
         "/sport/user_follow",
         {{"user_id", "42"}, {"follow_user_id", "7"}, {"oper_type", "check_follow"}},
         true},
        {"getUserCircleInfoWithUserID:andDelegate:",
         {{"first", 42}},
         "/circle/get_circle_info",
         {{"oper_type", "my"}, {"user_id", "42"}},
         true},
        {"getBatchPhoneRegisterdWithPhones:andDelegate:",
         {{"first", {"138", "139"}}},
         "/sport/get_batch_phone_registerd",
         {{"phones", "138,139,"}},
         true},
        {"getBatchPhoneRegisterdWithPhones:andDelegate:",
         {{"first", Json::array()}},
         "/sport/get_batch_phone_registerd",
         {{"phones", ""}},
         true},
        {"inviteSmsWithUserID:andInvitedSourcel:andInvitedTypel:andInvitedPhone:andInvitedCircleID:andDelegate:",
         {{"first", 42},
          {"andInvitedSourcel", 3},
          {"andInvitedTypel", 2},
          {"andInvitedPhone", "139"},
          {"andInvitedCircleID", 11}},
         "/invite/invite_sms",
         {{"user_id", "42"},
          {"invited_source", "3"},
          {"invited_type", "2"},
          {"invited_phone", "139"},
          {"invited_circle_id", "11"}}},
        {"getWXWebTokenFuwuWithDelegate:", Json::object(), "/invite/get_wx_web_token_fuwu", {}},
        {"addDynamicTopicWithUserId:andTitle:andContent:andPhotoIds:andDynamicType:andDelegate:",
         {{"first", 42}, {"andContent", "c"}, {"andPhotoIds", "1,2"}, {"andDynamicType", 1}},
         "/circle/add_dynamic_topic",
         {{"user_id", "42"}, {"content", "c"}, {"photo_ids", "1,2"}, {"dynamic_type", "1"}}},
        {"userReportFromUserId:andToUserId:andKind:andMessage:andCircleId:andRunnerId:andDelegate:",
         {{"first", 42}, {"andToUserId", 7}, {"andKind", 1}, {"andRunnerId", 9}},
         "/sport/user_report",
         {{"from_user_id", "42"}, {"to_user_id", "7"}, {"kind", "1"}, {"runner_id", "9"}}},

        // ---- settings, notifications, watermarks, ads and the launch report ----
        {"getSettingWithUserId:andDelegate:", {{"first", 42}}, "/get_setting", {{"user_id", "42"}}},
        {"getGroupIdsWithUserId:andDelegator:", {{"first", 42}}, "/huanxing/get_group_ids", {{"user_id", "42"}}},
        {"getUserNotifyWithUserId:andNotifyType:andDelegate:",
         {{"first", 42}, {"andNotifyType", 3}},
         "/notify/get_user_notify",
         {{"user_id", "42"}, {"notify_type", "3"}}},
        {"getWatermarkMaskWithLastTs:andUserId:andDelegate:",
         {{"first", 1500000000}, {"andUserId", 42}},
         "/shuiyin/get_shuiyin_mask",
         {{"user_id", "42"}, {"update_ts", "1500000000"}}},
        {"addDynamicShuiyinWithRunnerModel:andPicId:andDelegate:",
         {{"first",
           {{"userID", 42},
            {"kindID", 4},
            {"distance", 800},
            {"costTime", 600},
            {"time", 1500000000},
            {"avgPace", 700},
            {"avgSpeed", 1.3}}},
          {"andPicId", "p1"}},
         "/shuiyin/add_dynamic_shuiyin",
         {{"user_id", "42"},
          {"distance", "800"},
          {"cost_time", "600"},
          {"run_sec", "1500000000000"},
          {"kind_id", "3"},
          {"shuiyin_type", "1"},
          {"avg_pace", "700"},
          {"avg_speed", "1.3"},
          {"detail_pic_id", "p1"}}},
        {"addDynamicShuiyinWithRunnerModel:andPicId:andDelegate:",
         {{"first", kRecord}, {"andPicId", "p1"}},
         "/shuiyin/add_dynamic_shuiyin",
         {{"user_id", "42"},
          {"distance", "5012.5"},
          {"cost_time", "1800"},
          {"run_sec", "1500000000"},
          {"shuiyin_type", "1"},
          {"avg_pace", "359.1"},
          {"avg_speed", "2.78"},
          {"runner_id", "777"},
          {"caloric", "320"},
          {"feel", ":1:good"},
          {"detail_pic_id", "p1"}}},
        {"getShuiyinStepInfo:ts:step:andDelegate:",
         {{"first", 42}, {"step", 8000}},
         "/shuiyin/get_shuiyin_step_info",
         {{"user_id", "42"}, {"steps", "8000"}}},
        {"getAdsInfoForWebWithDelegate:", Json::object(), "/sport/get_ads_info_for_web", {}, true},
        {"reportLaunchWithUserId:andNotifyType:andTypeName:andLaunchId:andDelegate:",
         {{"first", 42}, {"andNotifyType", 3}, {"andTypeName", "baidu"}, {"andLaunchId", "ch-1"}},
         "/sport/report_launch",
         {{"user_id", "42"}, {"notify_type", "3"}, {"bd_channelid", "ch-1"}}},
        {"reportLaunchWithUserId:andNotifyType:andTypeName:andLaunchId:andDelegate:",
         {{"first", 42}, {"andNotifyType", 3}, {"andTypeName", "umeng"}, {"andLaunchId", "ch-1"}},
         "/sport/report_launch",
         {{"user_id", "42"}, {"notify_type", "3"}, {"umeng_devicetoken", "ch-1"}}},
        {"reportLaunchWithUserId:andNotifyType:andTypeName:andLaunchId:andDelegate:",
         {{"first", 42}, {"andNotifyType", 3}, {"andTypeName", "mi"}, {"andLaunchId", "ch-1"}},
         "/sport/report_launch",
         {{"user_id", "42"}, {"notify_type", "3"}, {"mi_regid", "ch-1"}}},
        {"reportLaunchWithUserId:andNotifyType:andTypeName:andLaunchId:andDelegate:",
         {{"first", 42}, {"andNotifyType", 3}, {"andTypeName", "apns"}, {"andLaunchId", "ch-1"}},
         "/sport/report_launch",
         {{"user_id", "42"}, {"notify_type", "3"}}},
    };
    // The reference stays valid for the rest of the program, so the loop can hold rows by
    // reference without copying their Json arguments.
    return table;
}

// Operations that need a file or leave the frame: tested on their own below.
const std::set<std::string> kOwnTests = {
    "uploadHeadWeb:userId:withPath:withSuccessUrl:withFailedUrl:",
    "uploadFileWithUserId:andPath:andType:andSuccessUrl:andFailedUrl:andDelegate:",
    "locationWithDelegate:",
    "qqUserInfoWithAppID:andAccessToken:andOpenID:andFormat:andDelegate:",
};

// Adds to the shared fixture the step that turns a row's device markers into this device's values.
// The tests that send use the fixture's server and clear its requests or look them up by path,
// because one test sends several.
class EndpointsTest : public LegacyTest {
protected:
    // Takes the pairs by value and changes the copy, so the table's rows keep their markers. The
    // order stays as it was, which matters because the result is compared with the form pair by
    // pair.
    Pairs expand(Pairs pairs) {
        for (auto& [k, v] : pairs) {
            // A value is replaced when its whole text is the marker, so ordinary values pass
            // through: {"os", "$os"} gets the version text and {"user_id", "42"} stays. The lookup
            // happens during the test and not in the table, as the values belong to the device the
            // test runs on.
            if (v == "$model") v = MSAppKit::getDeviceModel();
            if (v == "$os") v = MSAppKit::getOSVersion();
            // One value can stand for two fields: regist expects it as device_id and again as
            // idfa.
            if (v == "$idfa") v = MSAppKit::getIDFA();
            // The address may be absent and is dereferenced here, so it must hold a value; the
            // table's test asserts that before it starts.
            if (v == "$mac") v = *MSAppKit::getMacAddress();
        }
        return pairs;
    }
};

}  // namespace

// Runs the rows in order and compares the request object, the request the server received and
// finally the set of selectors. A failed ASSERT ends the whole test, as later checks would have
// nothing to read; a failed EXPECT is noted and the loop goes on, so one run can report mismatches
// in several rows.
TEST_F(EndpointsTest, EveryRowSendsItsFieldsToItsPath) {
    // With an empty device id the expected and the sent fields could both be empty and still
    // agree, so the comparison means something once the device has a value.
    ASSERT_FALSE(MSAppKit::getIDFA().empty());
    ASSERT_TRUE(MSAppKit::getMacAddress());
    // Starts with the selectors that have no row, so they count as covered in the last comparison.
    std::set<std::string> covered = kOwnTests;
    for (const auto& row : rows()) {
        // Adds the selector and its arguments to failure messages; the selector alone would not
        // tell rows of one operation apart.
        SCOPED_TRACE(std::string(row.selector) + " " + row.args.dump());
        covered.insert(row.selector);
        // Emptied for each row, so the count of 1 below means this row's request and no earlier
        // one.
        server().clearRequests();
        // The generic entry: it looks the operation up by its selector and takes the arguments as
        // one Json object. Typed calls are tested in TypedFormsMatchTheirRows.
        auto r = ZVNetworkService::request(row.selector, row.args, recorder);
        ASSERT_TRUE(r);
        // A request may be marked cacheable and still be sent, since the cache time is 0 for every
        // operation but the weather one. A second weather row with the same arguments could be
        // answered from the store instead, and then the wait for its callback would fail.
        EXPECT_EQ(r->canCache, row.canCache);
        // Checks the whole address, host included; the path check below sees what reached the
        // server.
        EXPECT_EQ(r->url(), baseUrl() + row.path);
        ASSERT_TRUE(waitForCallback(r));
        // Also guards the next line, which dereferences the last request: with a count of 0 there
        // would be none.
        ASSERT_EQ(server().requestCount(), 1u);
        auto got = *server().lastRequest();
        EXPECT_EQ(got.method, "POST");
        EXPECT_EQ(got.path, row.path);
        // ownFields drops the frame's values, and the rest must agree in names, texts and order.
        // Flags have their own rule: andIsBind false sends nothing and true sends bind 1, and the
        // order request treats its two flags alike. Some fields are fixed by the operation:
        // getCycleInfo adds kind_id 3, the step variant 2 and the bracelet variant 0.
        EXPECT_EQ(ownFields(got.form), expand(row.fields));
        // The frame's values follow, in their order.
        ASSERT_GE(got.form.size(), 4u);
        // The frame is counted from the end because the number of own fields differs from row to
        // row. n is unsigned, so the check for at least 4 has to come first: with 3 pairs, n - 4
        // would wrap to a huge index. For an operation without own fields n can be just 4, and the
        // frame then starts at index 0.
        const auto n = got.form.size();
        EXPECT_EQ(got.form[n - 4].first, "ver");
        EXPECT_EQ(got.form[n - 3].first, "source");
        EXPECT_EQ(got.form[n - 2].first, "sign");
        EXPECT_EQ(got.form[n - 1].first, "xyy");
    }
    // Built from the service's own list, so both directions are checked: an operation added
    // without a row is missing from covered, and a name in kOwnTests that the service does not
    // know is missing from all.
    std::set<std::string> all;
    for (const auto& op : ZVNetworkService::operations()) all.insert(op.selector);
    EXPECT_EQ(covered, all);
    // An unknown selector gives a null request. The row loop depends on this, as its
    // ASSERT_TRUE(r) turns a misspelt selector into a plain failure.
    EXPECT_EQ(ZVNetworkService::request("noSuchOperation:", Json::object(), recorder), nullptr);
}

// Goes through all operations without sending a request and allows a single non-zero cache time.
// An operation given its own time must be added to the condition here.
TEST_F(EndpointsTest, CacheTimesOfTheRows) {
    for (const auto& op : ZVNetworkService::operations()) {
        const std::string s = op.selector;
        // The unit is seconds, as the clock steps in the cache tests show: at an age of 10800 the
        // weather answer is still fresh, and at 10801 it is fetched again. The selector printed at
        // the end names the operation that differs.
        EXPECT_EQ(op.cacheTime, s == "getWeatherWithUserID:andDelegate:" ? 10800 : 0) << s;
    }
}

// Sends one model through the two upload calls and checks, besides the record's form, which flags
// of the shared sport tool they clear. Values left unset in the model must not reach that form.
TEST_F(EndpointsTest, RecordUploadFromTheModel) {
    auto tool = ZVSportTool::shareSportTool();
    // Both flags are set first, since a flag that was already false would pass the checks below
    // without being touched.
    tool->isGetRunInfo = true;
    tool->isGetCycleInfo = true;
    ZVRunModel model;
    model.userID = 42;
    model.kindID = 3;
    // Whole numbers are sent without a decimal part, 1000 as "1000", while the speed of 3.33 below
    // keeps its digits.
    model.distance = 1000;
    model.costTime = 300;
    model.avgPace = 300;
    model.avgSpeed = 3.33;
    // The fraction is cut, not rounded: 100.9 leaves as "100", where rounding would give "101".
    model.time = 100.9;
    auto r = ZVNetworkService::reportRunnerInfoWithRunnerModel(model, recorder);
    // Checked before the wait, so the flags have to be cleared by the call itself and not by the
    // answer.
    EXPECT_FALSE(tool->isGetRunInfo);
    EXPECT_FALSE(tool->isGetCycleInfo);
    ASSERT_TRUE(waitForCallback(r));
    // Seven pairs, one for each value set above, in the order the form sends them. The runner id,
    // the calories and the other values the model leaves unset have no pair, so the upload of a
    // bare model does not send zeros or empty texts in their place.
    const Pairs expected = {{"user_id", "42"},   {"kind_id", "3"},      {"distance", "1000"}, {"cost_time", "300"},
                            {"avg_pace", "300"}, {"avg_speed", "3.33"}, {"time", "100"}};
    EXPECT_EQ(ownFields(received("/sport/report_runner_info").form), expected);

    // The flags are raised again because the first upload cleared both.
    tool->isGetRunInfo = true;
    tool->isGetCycleInfo = true;
    auto path = ZVNetworkService::reportRunnerPathDataWithRunnerModel(model, recorder);
    EXPECT_FALSE(tool->isGetRunInfo);
    // The path upload clears the run flag and leaves the cycle flag as it was, even for this model
    // of kind 3; the record upload above cleared both.
    EXPECT_TRUE(tool->isGetCycleInfo);
    ASSERT_TRUE(waitForCallback(path));
}

// Uploads one file twice, through the typed picture call and through the generic log call. Besides
// the fields, the request carries a file part whose name depends on the call: logo_file for the
// picture and log_file for the log.
TEST_F(EndpointsTest, UploadsCarryTheirFile) {
    const std::string file = documentsPath() + "head.jpg";
    {
        // The inner block closes the stream, which flushes the bytes to the file before the upload
        // reads it. Binary mode keeps them unchanged on platforms that translate line ends.
        std::ofstream out(file, std::ios::binary);
        // The space after the last escape is needed, because a hex escape takes in all hex digits
        // that follow it. The bytes above 0x7F make the comparison below fail if the file is
        // handled as text and converted on the way.
        out << "\xFF\xD8\xFF\xE0 picture bytes";
    }
    // The delegate comes first in this call, unlike the other typed calls here, where it is last.
    auto head = ZVNetworkService::uploadHeadWeb(recorder, 42, file, "https://ok.test/s", "https://ok.test/f");
    ASSERT_TRUE(waitForCallback(head));
    auto got = received("/sport/upload_head_web");
    // Stops the test if the part is missing, because the next lines dereference it.
    ASSERT_TRUE(got.part("logo_file"));
    EXPECT_TRUE(got.part("logo_file")->isFile());
    EXPECT_EQ(got.part("logo_file")->bytes, "\xFF\xD8\xFF\xE0 picture bytes");
    // The picture call names its user field userid, not user_id as the table's rows do. The file
    // is absent from this list because the form holds the text fields, while the file is read
    // through part().
    const Pairs headFields = {
        {"userid", "42"}, {"success_target_url", "https://ok.test/s"}, {"failed_target_url", "https://ok.test/f"}};
    EXPECT_EQ(ownFields(got.form), headFields);
    EXPECT_TRUE(got.field("sign"));

    // The table has no row for this selector, so its arguments are given here in the shape of a
    // row: the first one as "first", the others under their labels.
    auto log = ZVNetworkService::request(
        "uploadFileWithUserId:andPath:andType:andSuccessUrl:andFailedUrl:andDelegate:",
        {{"first", 42}, {"andPath", file}, {"andType", "log"}, {"andSuccessUrl", "s"}, {"andFailedUrl", "f"}},
        recorder);
    ASSERT_TRUE(waitForCallback(log));
    // The list is not cleared between the two uploads, so the request is looked up by its path.
    auto gotLog = received("/sport/upload_file");
    ASSERT_TRUE(gotLog.part("log_file"));
    // The user id appears inside the file name and not as a field of its own: for user 42 and type
    // log it is ios_log_42. The type has no field either, so a server reading this form learns
    // both from the names.
    const Pairs logFields = {{"filename", "ios_log_42"}, {"success_target_url", "s"}, {"failed_target_url", "f"}};
    EXPECT_EQ(ownFields(gotLog.form), logFields);
}

// Calls the typed methods directly and expects forms built by the same rules as the table's. It
// compares path and fields; the method, the frame and the cache flag are left to the table's test,
// so a case here proves that typed arguments land in the right fields.
TEST_F(EndpointsTest, TypedFormsMatchTheirRows) {
    struct Case {
        // Kept as a function, so the request is made inside the loop, after the server's list was
        // cleared. A request made while the vector is built could be wiped by clearRequests before
        // it is compared.
        std::function<ZVNetworkService::Request()> call;
        const char* path;
        Pairs fields;
    };
    // A separate model, not the shared profile. The lambdas hold it by reference, which works
    // because they run before this test returns.
    auto user = std::make_shared<UserModel>();
    user->userID = 42;
    user->nick = "Neo";
    // Zero is a value here and not an unset field: both calls that take the model send sex as "0".
    // The city and the sports are not set and do not appear.
    user->sex = 0;
    // The cases pass plain values where the rows pass Json. A null pointer stands for an argument
    // left out: the three nulls of userFollow and the null circle of inviteSms send no field. The
    // launch report runs with a null delegate and is still awaited through its request.
    const std::vector<Case> cases = {
        {[&] {
             // The ids go in as a list and leave as the text "1,2"; get_hx is added by the call
             // and is not an argument.
             return ZVNetworkService::getUserInfo({1, 2}, recorder);
         },
         "/sport/get_user_info",
         {{"user_ids", "1,2"}, {"get_hx", "1"}}},
        {[&] { return ZVNetworkService::getPhoneRegisterd("138", recorder); },
         "/sport/get_phone_registerd",
         {{"phone", "138"}}},
        {[&] { return ZVNetworkService::applyAddFriend(9, recorder); },
         "/sport/apply_add_friend",
         {{"user_id", "42"}, {"friend_user_id", "9"}}},
        {[&] { return ZVNetworkService::verifyAddFriend(9, recorder); },
         "/sport/verify_add_friend",
         {{"user_id", "42"}, {"friend_user_id", "9"}}},
        {[&] { return ZVNetworkService::getKindListWithDelegate(recorder); }, "/sport/get_kind_list", {}},
        {[&] {
             // The 7 is sent as follow_user_id here because no got-user id is given; the table
             // shows it dropping out when andGotUserID is set.
             return ZVNetworkService::userFollowWithUserID(42, nullptr, "cancel_follow", 7, nullptr, nullptr, recorder);
         },
         "/sport/user_follow",
         {{"user_id", "42"}, {"oper_type", "cancel_follow"}, {"follow_user_id", "7"}}},
        {[&] { return ZVNetworkService::inviteSmsWithUserID(42, 3, 1, "139", nullptr, recorder); },
         "/invite/invite_sms",
         {{"user_id", "42"}, {"invited_source", "3"}, {"invited_type", "1"}, {"invited_phone", "139"}}},
        {[&] { return ZVNetworkService::reportLaunchWithUserId(42, 3, "baidu", "ch", nullptr); },
         "/sport/report_launch",
         {{"user_id", "42"}, {"notify_type", "3"}, {"bd_channelid", "ch"}}},
        {[&] { return ZVNetworkService::modifyUserInfo(*user, recorder); },
         "/sport/modify_user_info",
         {{"user_id", "42"}, {"sex", "0"}, {"nick", "Neo"}}},
        {[&] { return ZVNetworkService::qqRegisterByOpenID("O", "A", *user, recorder); },
         "/sport/qq_register",
         {{"open_id", "O"},
          {"access_token", "A"},
          {"nick", "Neo"},
          {"sex", "0"},
          {"phone_type", "$model"},
          {"os", "$os"},
          {"device_id", "$idfa"},
          {"mac", "$mac"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The request is looked up by path below; clearing first makes sure this case's request is
        // found and not an earlier one sent to the same path.
        server().clearRequests();
        auto r = c.call();
        // Waits on the request and not on the recorder, so the case with a null delegate ends in
        // the same way.
        ASSERT_TRUE(waitForCallback(r));
        // The texts must agree exactly. applyAddFriend(9) has to yield user_id 42 although the
        // call names no user, so that id comes from outside its arguments.
        EXPECT_EQ(ownFields(received(c.path).form), expand(c.fields));
    }
}
