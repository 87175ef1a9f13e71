#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/legacy/zv_form_data_request.h"
#include "platform/runtime/json.h"

class UserModel;
class ZVKindModel;
class ZVMessage;
class ZVRunModel;

// The older, delegate-based layer to the app's API. Every operation makes one
// form request, has the frame complete it (common values, signature, session
// token, stored answer) and returns it; the answer reaches the delegate
// through the client's finished and failed callbacks on the main thread.
// The layer keeps no state: all operations are class-level.
//
// The endpoint operations are rows of one table (operations()), each named by
// its selector, e.g. "getUserInfo:delegate:". request() runs a row with its
// arguments in a JSON object keyed by the selector's keywords as written
// ("first" for the first one): {"first": [12, 34]} for getUserInfo, or
// {"first": 7, "andGroupRunID": 9} for joinGroupRunWithUserID:andGroupRunID:...
// A record or profile argument is an object of the model's fields
// (runnerModelArgs, userModelArgs). A missing or null argument leaves its
// field out. The operations with callers also have typed forms below.
//
// Settings: api.host (the API base), api.source, api.sign_secret (while the
// online configuration has no hmac_sha1), api.ip_location_access_key,
// qq.open_api_host.
class ZVNetworkService {
public:
    using Request = ZVFormDataRequestPtr;
    using Delegate = std::shared_ptr<platform::net::FormRequestDelegate>;

    // ---- the frame ----

    // The API host's base URL and a slash.
    static std::string apiBase();
    // Opens an empty value mirror on the request.
    static void pretreatmentWithRequest(ZVFormDataRequest& request);
    // Looks up a stored answer (cacheable requests), adds ver and source,
    // signs the mirror, closes it, adds sign and xyy, sets the delegate,
    // lists the request with a delegate screen and starts it unless its
    // stored answer is still fresh: stored no more than cacheTimeLength
    // seconds ago (and not in the future).
    static void aftertreatmentWithRequest(const Request& request, std::int64_t cacheTimeLength,
                                          const Delegate& delegate);
    // A delegate screen decides whether stored answers may be used.
    static void canCacheStatusWithRequest(ZVFormDataRequest& request, const Delegate& delegate);
    // The signature of the mirrored values: 28 characters of Base64.
    static std::string getSignStringWith(const ZVFormDataRequest& request);
    // The text that is signed: "POST&" + encoded "/path" + "&" + encoded pairs.
    static std::string signatureBaseString(const ZVFormDataRequest& request);
    // The HMAC key: the online configuration's hmac_sha1, else the setting.
    static std::string signingKey();
    static std::string encodeToPercentEscapeString(const std::string& text);
    static std::string hmac_sha1(const std::string& key, const std::string& text);
    static std::string getDeviceModel();
    static std::string getUUID();
    // The "list" of an ads answer with code 0 (null when absent); an empty
    // list for anything else.
    static Json getAdsInfoDataOnResp(const std::string& answer);

    // ---- the endpoint table ----

    enum class Store { Off, On, Screen };
    enum class Rule {
        Value,           // the argument's text form
        Decimal,         // an integer argument in decimal digits
        Fixed,           // the row's text
        Flag,            // the row's text when the argument is true
        Joined,          // list elements joined by ",", always sent ("" for none)
        JoinedIfAny,     // the same, only for a non-empty list
        JoinedKeepLast,  // every element followed by ",", always sent
        JoinedKeepLastIfAny,
        SignedInUser,  // the signed-in user's id
        DeviceModel,
        OSVersion,
        AdvertisingId,  // "" when there is none
        MacAddress,     // left out when there is none
        WholeSeconds,   // a time cut toward zero to whole seconds
        NotNegative,    // only when its integer value is 0 or more
        NonEmptyText,   // only when it is a non-empty text
        File,           // a file part from the path argument
    };
    struct Field {
        const char* key;
        Rule rule;
        const char* arg = nullptr;   // argument name; "first.userID" reads a field of a model argument
        const char* text = nullptr;  // Fixed / Flag value
        const char* when = nullptr;  // sent only when this argument is given
    };
    enum class Kind { Frame, IpLocation, QQUserInfo };
    struct Operation {
        const char* selector;
        const char* path;  // from the API base, with its leading "/"
        Store store = Store::Off;
        std::int64_t cacheTime = 0;
        std::vector<Field> fields;
        // Members that do more than add their values: they add them here.
        void (*build)(ZVFormDataRequest& request, const Json& args) = nullptr;
        // Shared state changed before the request is built.
        void (*before)() = nullptr;
        Kind kind = Kind::Frame;
    };
    static const std::vector<Operation>& operations();
    static const Operation* operation(std::string_view selector);

    // Runs a row; nullptr for an unknown selector.
    static Request request(std::string_view selector, const Json& args, const Delegate& delegate);

    // Model arguments as the rows read them.
    static Json runnerModelArgs(const ZVRunModel& model);
    static Json userModelArgs(const UserModel& model);

    // ---- typed forms of the operations with callers ----

    static Request getUserInfo(const Json& userIds, const Delegate& delegate);
    static Request getPhoneRegisterd(const Json& phone, const Delegate& delegate);
    static Request applyAddFriend(const Json& friendUserId, const Delegate& delegate);
    static Request verifyAddFriend(const Json& friendUserId, const Delegate& delegate);
    static Request getKindListWithDelegate(const Delegate& delegate);
    static Request locationWithDelegate(const Delegate& delegate);
    static Request getUserNumWithUserID(const Json& userId, const Delegate& delegate);
    static Request userFollowWithUserID(const Json& userId, const Json& andGotUserID, const Json& andOperType,
                                        const Json& andFollowUserID, const Json& andBeginCnt, const Json& andEndCnt,
                                        const Delegate& delegate);
    static Request inviteSmsWithUserID(const Json& userId, const Json& andInvitedSourcel, const Json& andInvitedTypel,
                                       const Json& andInvitedPhone, const Json& andInvitedCircleID,
                                       const Delegate& delegate);
    static Request reportLaunchWithUserId(const Json& userId, const Json& andNotifyType, const Json& andTypeName,
                                          const Json& andLaunchId, const Delegate& delegate);
    static Request reportRunnerInfoWithRunnerModel(const ZVRunModel& model, const Delegate& delegate);
    static Request reportRunnerPathDataWithRunnerModel(const ZVRunModel& model, const Delegate& delegate);
    static Request modifyRunnerInfoWithRunnerModel(const ZVRunModel& model, const Delegate& delegate);
    static Request addDynamicShuiyinWithRunnerModel(const ZVRunModel& model, const Json& andPicId,
                                                    const Delegate& delegate);
    static Request getWeatherWithUserID(const Json& userId, const Delegate& delegate);
    static Request modifyUserInfo(const UserModel& model, const Delegate& delegate);
    static Request qqRegisterByOpenID(const Json& openId, const Json& andAccessToken, const UserModel& andUserModel,
                                      const Delegate& delegate);
    static Request qqUserInfoWithAppID(const Json& appId, const Json& andAccessToken, const Json& andOpenID,
                                       const Json& andFormat, const Delegate& delegate);
    // The delegate comes first here, as it always has.
    static Request uploadHeadWeb(const Delegate& delegate, const Json& userId, const Json& withPath,
                                 const Json& withSuccessUrl, const Json& withFailedUrl);

    // ---- answer parsers ----
    // "Successful" below means the text form of `code` is "0". Parsers that
    // take the request read its answer body.

    using UserList = std::vector<std::shared_ptr<UserModel>>;
    static UserList parseGetUserInfoData(const platform::net::FormRequest& request);
    static UserList parseGetUserInfoDataOnResp(const std::string& answer);
    // Lists of the answer (empty unless successful).
    static Json parseGetMaybeFriendsData(const platform::net::FormRequest& request);  // user_ids
    static Json parseGetFriendListData(const platform::net::FormRequest& request);    // friends
    static Json parseGetFriendListDataOnResp(const std::string& answer);
    static Json parseSearchUserData(const platform::net::FormRequest& request);      // exact_, then fuzzy_user_ids
    static Json parseSearchActivityData(const platform::net::FormRequest& request);  // activity_ids
    static Json parseSearchActivityDataOnResp(const std::string& answer);
    static std::vector<std::shared_ptr<ZVMessage>> parseGetMessageData(const platform::net::FormRequest& request);
    // Kind id text -> kind; the shared sorted kind list is rebuilt from a
    // successful answer only, so a refused one keeps the list the app has.
    static std::map<std::string, std::shared_ptr<ZVKindModel>> parseGetKindListData(
        const platform::net::FormRequest& request);
    static std::map<std::string, std::shared_ptr<ZVKindModel>> parseGetKindListDataOnResp(const std::string& answer);
    // activity_id of a successful answer, else 0.
    static std::int64_t parseBeforehandAddActivityData(const platform::net::FormRequest& request);

    // The integer value of `code`; none when the answer is no JSON object or
    // has no code, so a broken answer never reads as success (0).
    using Code = std::optional<std::int64_t>;
    static Code parseDeleteMessageData(const platform::net::FormRequest& request);
    static Code parseModifyUserActivityStatusData(const std::string& answer);
    static Code parseAddActivityData(const platform::net::FormRequest& request);
    static Code parseModifyActivityData(const platform::net::FormRequest& request);
    static Code parseModifyUserInfoData(const platform::net::FormRequest& request);
    static Code parseChangePasswordData(const platform::net::FormRequest& request);
    static Code parseGetPhoneRegisterdData(const platform::net::FormRequest& request);
    static Code parseSendPhoneVerifyCodeData(const platform::net::FormRequest& request);
    static Code parsePusherIndexIosData(const platform::net::FormRequest& request);
    static Code parseSendDiscussionData(const platform::net::FormRequest& request);
    static Code parsePraiseFeedData(const platform::net::FormRequest& request);
    static Code parseLogoutData(const platform::net::FormRequest& request);
    static Code parseUploadFinishData(const platform::net::FormRequest& request);
    static Code parseReadUserActivityMessageData(const platform::net::FormRequest& request);

    // The whole answer object whatever its code; null without one.
    static Json parseApplyAddFriendData(const platform::net::FormRequest& request);
    static Json parseVerifyAddFriendData(const platform::net::FormRequest& request);
    static Json parseRegistInfo(const platform::net::FormRequest& request);
    static Json parseLoginInfo(const platform::net::FormRequest& request);
    static Json parseBeforehandAddFeedData(const platform::net::FormRequest& request);
    static Json parseAddActivityFeedData(const platform::net::FormRequest& request);
    static Json parseLocationWithDelegateData(const platform::net::FormRequest& request);

    // The answer object of a successful answer; null otherwise.
    static Json parseGetHottestActivityData(const platform::net::FormRequest& request);
    static Json parseGetActivityInfoData(const platform::net::FormRequest& request);
    static Json parseGetActivityFeedData(const platform::net::FormRequest& request);
    static Json parseActivityPraise(const platform::net::FormRequest& request);
    static Json parseGetDiscussionData(const platform::net::FormRequest& request);
    static Json parseGetFeedPraiseData(const platform::net::FormRequest& request);
};
