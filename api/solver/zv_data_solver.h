#pragma once
// ZVDataSolver: for every endpoint of the app's server the operation that
// builds its parameter map and, for some, the one that reads its answer.
//
// Builders return a new map owned by the caller; the HTTP kit adds the common
// parameters and the signature. A key whose value is none (Json null) is left
// out, so optional arguments are passed as nullptr. Object arguments are
// Json (a text or a number, as the caller holds it), integer arguments
// 64-bit, flags bool; lists are Json arrays.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/json.h"

class UserModel;
class ZVRunModel;
class ZVKindModel;
class ZVMessage;

class ZVDataSolver {
public:
    ZVDataSolver() = delete;

    // ---- sign-in and registration by phone ----
    static Json login(const Json& phone, const Json& password, const Json& longitude, const Json& latitude);
    static Json regist(const Json& phone, const Json& password, const Json& inviteUserID);
    static Json changePassword(std::int64_t userId, const Json& withPassword);
    static Json getPhoneRegisterd(const Json& phone);
    static Json sendPhoneVerifyCode(const Json& phone);
    static Json checkPhone(const Json& phone, const Json& verifyCode, bool andIsBind);
    static Json modifyPhoneInfoByUserID(const Json& userId, const Json& andPhone, const Json& andNick);
    static Json logout(const Json& userId);
    static Json getUserIdByDeviceWith();
    static Json checkXyyWithUserId(const Json& userId);

    // ---- QQ, WeChat and vezu accounts ----
    static Json getUserIDByOpenID(const Json& openId, const Json& andAccessToken, const Json& andType);
    static Json qqRegisterByOpenID(const Json& openId, const Json& andAccessToken, const UserModel& andUserModel);
    static Json wechatConnectWithCode(const Json& code, const Json& andDeviceID);
    static Json QQConnectWithOpenID(const Json& openId, const Json& andAccessToken);
    static Json wechatBindWithCode(const Json& code, const Json& andUserID);
    static Json QQBindWithOpenID(const Json& openId, const Json& andAccessToken, const Json& andUserID);
    static Json getUserIdByVezuname(const Json& name, const Json& andPassword);
    static Json vezuRegisterByVezuname(const Json& name);
    // The QQ open platform's user-info address (a URL, not a map); every
    // value is percent-encoded. The format argument is not read: the answer
    // is always JSON.
    static std::string qqUserInfoWithAppID(const Json& appId, const Json& andAccessToken, const Json& andOpenID,
                                           const Json& andFormat);

    // ---- bindings and merging ----
    static Json getBindWithUserID(const Json& userId);
    static Json newBindWithUserID(const Json& userId, const Json& andPhone);
    static Json newBindWithUserIDAndQqOpenID(const Json& userId, const Json& qqOpenId, const Json& andAccessToken);
    static Json newBindWithUserIDAndWxOpenID(const Json& userId, const Json& wxOpenId, const Json& andAccessToken);
    static Json checkBindWithUserIDA(const Json& userIdA, const Json& andUserIDB);
    static Json getUserBindInfoWithUserID(const Json& userId);
    static Json unionBindWithUserIDMaster(const Json& master, const Json& andUserIDSlave, const Json& andXyyMaster,
                                          const Json& andXyySlave);
    static Json unbindAccountWithUserId(const Json& userId, const Json& andOperType);

    // ---- device, push, location, contacts ----
    static Json pusherIndexIos(const Json& userId, const Json& device_token);
    static Json reportLocationWithUserID(const Json& userId, const Json& andLongitude, const Json& andLatitude);
    static Json uploadContactInfoWithUserID(const Json& userId, const Json& andPhone, const Json& andContactInfo);

    // ---- the user's profile ----
    static Json getUserInfo(const Json& userIds);
    static Json modifyUserInfo(const UserModel& model);
    static Json uploadHeadWebUserId(std::int64_t userId, const Json& withSuccessUrl, const Json& withFailedUrl);
    static Json uploadFileWithUserId(const Json& userId, const Json& andType, const Json& andSuccessUrl,
                                     const Json& andFailedUrl);
    static Json getUserPhotoWithUserID(const Json& userId);
    static Json getUserNumWithUserID(const Json& userId);

    // ---- records ----
    // The record upload form (finished or still recording). Marks the run
    // and ride lists fetched from the server as out of date (ZVSportTool).
    static Json reportRunnerInfoWithRunnerModel(const ZVRunModel& model);
    static Json getRunnerInfoWithUserID(const Json& userId, const Json& RunnerID, const Json& BeginCnt,
                                        const Json& EndCnt);
    static Json getCycleInfoWithUserID(const Json& userId, const Json& RunnerID, const Json& BeginCnt,
                                       const Json& EndCnt);
    static Json getRunnerInfoWithKindID(const Json& kindId, const Json& andUserID, const Json& RunnerID,
                                        const Json& BeginCnt, const Json& EndCnt);
    static Json getRunnerInfoStepWithUserId(const Json& userId, const Json& andRunnerId, const Json& andBeginCnt,
                                            const Json& andEndCnt);
    static Json getRunnerInfoBraceletWithUserId(const Json& userId, const Json& andRunnerId, const Json& andBeginCnt,
                                                const Json& andEndCnt);
    static Json getRunnerPathDataWithRunnerID(const Json& runnerId);
    static Json getRunnerBraceletPathDataWithRunnerId(const Json& runnerId);
    static Json modifyRunnerInfoWithRunnerModel(const ZVRunModel& model);
    // Marks the run list (not the ride list) as out of date.
    static Json reportRunnerPathDataWithRunnerModel(const ZVRunModel& model);
    static Json reportRunningWithUserID(const Json& userId, const Json& andKindID);
    static Json deleteRunnerInfoWithUserID(const Json& userId, const Json& andRunnerID);
    static Json getRunnerTopWithUserID(const Json& userId, const Json& TopType, const Json& Kind, const Json& BeginCnt,
                                       const Json& EndCnt);
    static Json getUserRunnerNumWithUserId(const Json& userId);
    static Json beforehandAddRunnerWith();

    // ---- group runs ----
    static Json joinGroupRunWithUserID(const Json& userId, const Json& andGroupRunID);
    static Json getUserGroupRunStatusWithUserID(const Json& userId, const Json& andGroupRunID);
    static Json drawGroupRunRewardWithUserID(const Json& userId, const Json& andGroupRunID);
    static Json getUserGroupRunStepWithUserId(const Json& userId, const Json& andBeginCnt, const Json& andEndCnt);

    // ---- rewards, withdrawals, medals ----
    static Json getUserRewardWithUserID(const Json& userId);
    static Json getUserRewardDetailWithUserID(const Json& userId, const Json& andBeginCnt, const Json& andEndCnt);
    static Json getUserRewardDetailWithUserID(const Json& userId);
    static Json applyDrawRewardPhoneStyleWithUserID(const Json& userId, const Json& andReward, const Json& andPhone,
                                                    const Json& andDrawCash);
    static Json applyDrawRewardQQStyleWithUserID(const Json& userId, const Json& andReward, const Json& andQQNum,
                                                 const Json& andDrawCash);
    static Json applyDrawRewardAlipayStyleWithUserID(const Json& userId, const Json& andReward,
                                                     const Json& andAlipayAccount, const Json& andAlipayRealname,
                                                     const Json& andDrawCash);
    static Json drawShareRewardByUserID(const Json& userId, const Json& andOperation);
    static Json drawNewRewardWithUserId(const Json& userId, const Json& andReType, const Json& andGroupRunId);
    static Json getUserHonorUserID(const Json& userId);
    static Json operateUserHonorUserID(const Json& userId, const Json& andKey, const Json& andOperType);
    static Json getUserHonorNumWithUserId(const Json& userId);

    // ---- payment orders and the mall ----
    static Json getOrderIDWithUserID(const Json& userId, const Json& andAccessToken, const Json& andMoney,
                                     const Json& andPayType, const Json& andPaySource, const Json& andPayID,
                                     const Json& andPayAction, bool andIsNeedOrderUrl, bool andIsNeedPrepayJson);
    static Json checkPayInfoWithUserID(const Json& userId, const Json& andOrderID);
    static Json getProductIconWithUserID(const Json& userId);

    // ---- daily data, aims, weekly report, notices, settings ----
    static Json getWeatherWithUserID(const Json& userId);
    static Json getUserAllAimWithUserID(const Json& userId);
    static Json getUserRunAimWithUserId(const Json& userId, const Json& andKidId);
    static Json getUserWeekWithUserId(const Json& userId, const Json& andWeekCnt);
    static Json getUserWeekWithUserId(const Json& userId);
    static Json getUserNotifyWithUserId(const Json& userId, const Json& andNotifyType);
    static Json getUserWxPublicInfoWithUserID(const Json& userId);
    static Json getSettingWithUserId(const Json& userId);
    static Json getKindList();
    static Json getAdsInfoForWeb();
    static Json location();
    static Json searchSportSite(const Json& query, const Json& withKind);
    static Json getSportSiteWithLat(const Json& latitude, const Json& Lng, const Json& kindId, const Json& begin,
                                    const Json& end);

    // ---- event reports ----
    static Json reportWithUserId(const Json& userId, const Json& andCmd, std::int64_t andTime, const Json& andData);
    static Json reportWithUserId(const Json& userId, const Json& andCmd, std::int64_t andTime, const Json& andData,
                                 const Json& andMapType);

    // ---- watermarks and dynamics ----
    static Json getWatermarkMaskWithLastTs(const Json& lastTs, const Json& andUserId);
    static Json addDynamicShuiyinWithRunnerModel(const ZVRunModel& model, const Json& andPicId);
    static Json getShuiyinStepInfo(const Json& userId, const Json& ts, const Json& step);
    static Json addDynamicTopicWithUserId(const Json& userId, const Json& andTitle, const Json& andContent,
                                          const Json& andPhotoIds, const Json& andDynamicType);

    // ---- friends, follows, address book ----
    static Json getMaybeFriends(const Json& phone);
    static Json getFriendList(const Json& userId);
    static Json searchUser(const Json& query, std::int64_t begin, std::int64_t end);
    // The user is always the signed-in one (the shared profile).
    static Json applyAddFriend(std::int64_t friendUserId);
    static Json verifyAddFriend(std::int64_t friendUserId);
    static Json userFollowWithUserID(const Json& userId, const Json& andGotUserID, const Json& andOperType,
                                     const Json& andFollowUserID, const Json& andBeginCnt, const Json& andEndCnt);
    static Json checkFollowWithUserID(const Json& userId, const Json& andFollowUserID);
    static Json getBatchPhoneRegisterdWithPhones(const Json& phones);
    static Json inviteSmsWithUserID(const Json& userId, const Json& andInvitedSourcel, const Json& andInvitedTypel,
                                    const Json& andInvitedPhone, const Json& andInvitedCircleID);

    // ---- circles, invitations, ranks ----
    static Json getUserCircleInfoWithUserID(const Json& userId);
    static Json getInviteTopWithOperType(const Json& operType, const Json& BeginCnt, const Json& EndCnt);
    static Json inviteFriendToCircleWithUserId(const Json& userId, const Json& andInviteUserId,
                                               const Json& andInviteCircleId);
    static Json getInviteFriendCircleListWithUserId(const Json& userId, const Json& andCircleId,
                                                    const Json& andBeginCnt, const Json& andEndCnt);
    static Json getInviteFriendCircleSearchWithUserId(const Json& userId, const Json& andCircleId,
                                                      const Json& andSearchKey);
    static Json getWXWebTokenFuwu();

    // ---- private messages, chat groups, user reports ----
    static Json getMessage(std::int64_t userId, const Json& friendUserId, const Json& strangeUserId, std::int64_t begin,
                           std::int64_t end);
    static Json deleteMessage(std::int64_t userId, const Json& friendUserId, const Json& strangeUserId);
    static Json sendMessage(const Json& fromUserId, const Json& toUserId, const Json& withContent);
    static Json readMessage(const Json& fromUserId, const Json& toUserId);
    static Json getMessageUserIdList(const Json& userId);
    static Json getGroupIdsWithUserId(const Json& userId);
    static Json userReportFromUserId(const Json& fromUserId, const Json& andToUserId, const Json& andKind,
                                     const Json& andMessage, const Json& andCircleId, const Json& andRunnerId);

    // ---- activities ----
    static Json getLaunchActivity(const Json& userId, const Json& begin, const Json& end);
    static Json getJoinActivity(const Json& userId, const Json& begin, const Json& end);
    static Json getHottestActivity(std::int64_t userId, const Json& longitude, const Json& latitude, const Json& city,
                                   const Json& area, const Json& kind, const Json& status, std::int64_t begin,
                                   std::int64_t end);
    static Json getNearbyActivity(std::int64_t userId, const Json& longitude, const Json& latitude, const Json& city,
                                  const Json& area, const Json& kind, const Json& status, std::int64_t begin,
                                  std::int64_t end);
    static Json searchActivity(const Json& city, const Json& area, const Json& kind, const Json& name,
                               const Json& activity, const Json& status, std::int64_t begin, std::int64_t end);
    static Json getActivityInfo(const Json& activityIds);
    static Json getActivityIntroPhoto(std::int64_t activityId);
    static Json beforehandAddActivity(std::int64_t userId);
    static Json modifyUserActivityStatus(std::int64_t activityId, const Json& userIds, std::int64_t status);
    static Json getActivityInviteListWithActivityID(const Json& activityId);
    static Json getActivityApplyListWithActivityID(const Json& activityId);
    static Json praiseActivityWithActivityID(const Json& activityId, const Json& userID);
    static Json getActivityPraise(const Json& activityIds);
    static Json getUserActivityStatusWithUserID(const Json& userId, const Json& activityIDs);
    static Json getUserActivityMessage(const Json& userId);
    static Json readUserActivityMessage(const Json& userId, const Json& messageIds);

    // ---- feeds, discussions, praises ----
    static Json getActivityFeed(const Json& activityId, const Json& feed, std::int64_t begin, std::int64_t end);
    static Json beforehandAddFeed(const Json& userId, const Json& activity);
    static Json addActivityFeed(const Json& userId, const Json& activity, const Json& feed, const Json& photoIds,
                                const Json& content);
    static Json uploadFinish(const Json& userId, const Json& photoIds, const Json& withActivityId,
                             const Json& withFeedId);
    static Json getDiscussion(const Json& activityId, const Json& feed, const Json& parentDidscussion,
                              std::int64_t begin, std::int64_t end);
    static Json sendDiscussion(const Json& userId, const Json& content, const Json& activity, const Json& feed,
                               const Json& parentDidscussion);
    static Json getFeedPraise(const Json& feedIds);
    static Json praiseFeed(const Json& feedId, const Json& withUerId);

    // ---- answer parsers ----
    // An answer counts as successful when its "code", written as text, is "0"
    // (the number 0 and the text "0" alike). Parsers never fail: anything
    // else, a missing payload or a payload of the wrong type gives an empty
    // result; list elements that are not dictionaries are skipped where a
    // model is made of them.
    static bool isCodeZero(const Json& answer);

    static std::vector<std::shared_ptr<UserModel>> parseGetUserInfoData(const Json& answer);
    static std::vector<std::shared_ptr<UserModel>> parseGetUserInfoDataOnData(const Json& answer);
    static Json parseGetMaybeFriendsData(const Json& answer);
    static Json parseGetFriendListData(const Json& answer);
    static Json parseGetFriendListDataOnData(const Json& answer);
    // Exact matches first, then the fuzzy ones.
    static Json parseSearchUserData(const Json& answer);
    static Json parseSearchActivityData(const Json& answer);
    static Json parseSearchActivityDataOnData(const Json& answer);
    static std::vector<std::shared_ptr<ZVMessage>> parseGetMessageData(const Json& answer);
    // On success the value under "list" as it is (null when missing);
    // otherwise an empty list.
    static Json getAdsInfoDataOnData(const Json& answer);

    using KindMap = std::map<std::string, std::shared_ptr<ZVKindModel>>;
    // Kind id text -> kind; also refills the shared sorted kind list (emptied
    // whatever the answer, so that list and map always agree).
    static KindMap parseGetKindListData(const Json& answer);
    static KindMap parseGetKindListDataOnData(const Json& answer);

    // The integer value of "activity_id" on success, else 0.
    static std::int64_t parseBeforehandAddActivityData(const Json& answer);

    // The integer value of the answer's "code"; nullopt when the answer has
    // no readable code (no answer, no code, or a code that is no number), so
    // that a broken answer never reads as code 0.
    static std::optional<std::int64_t> parseDeleteMessageData(const Json& answer);
    static std::optional<std::int64_t> parseModifyUserActivityStatusData(const Json& answer);
    static std::optional<std::int64_t> parseAddActivityData(const Json& answer);
    static std::optional<std::int64_t> parseModifyActivityData(const Json& answer);
    static std::optional<std::int64_t> parseModifyUserInfoData(const Json& answer);
    static std::optional<std::int64_t> parseChangePasswordData(const Json& answer);
    static std::optional<std::int64_t> parseGetPhoneRegisterdData(const Json& answer);
    static std::optional<std::int64_t> parseSendPhoneVerifyCodeData(const Json& answer);
    static std::optional<std::int64_t> parsePusherIndexIosData(const Json& answer);
    static std::optional<std::int64_t> parseSendDiscussionData(const Json& answer);
    static std::optional<std::int64_t> parsePraiseFeedData(const Json& answer);
    static std::optional<std::int64_t> parseLogoutData(const Json& answer);
    static std::optional<std::int64_t> parseUploadFinishData(const Json& answer);
    static std::optional<std::int64_t> parseReadUserActivityMessageData(const Json& answer);

    // The answer itself.
    static Json parseApplyAddFriendData(const Json& answer);
    static Json parseVerifyAddFriendData(const Json& answer);
    static Json parseRegistInfo(const Json& answer);
    static Json parseLoginInfo(const Json& answer);
    static Json parseBeforehandAddFeedData(const Json& answer);
    static Json parseAddActivityFeedData(const Json& answer);
    static Json parseLocationWithDelegateData(const Json& answer);
};

// The one builder of the ride statistics endpoint.
class ZVRideDataSolver {
public:
    ZVRideDataSolver() = delete;
    static Json getUserSportStatWithUserID(const Json& userId, const Json& andKindID);
};
