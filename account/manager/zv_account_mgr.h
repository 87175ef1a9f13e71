#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/runtime/json.h"

class MSBaseResult;

// Posted (no object) after the signed-in user's profile arrived and was stored.
inline constexpr const char* NTF_MGR_GET_USER_INFO_FINISHED = "NTF_MGR_GET_USER_INFO_FINISHED";
inline constexpr const char* NTF_MGR_GET_USER_BIND_FINISHED = "NTF_MGR_GET_USER_BIND_FINISHED";
inline constexpr const char* NTF_MGR_NEW_BIND_FINISHED = "NTF_MGR_NEW_BIND_FINISHED";        // object: the type
inline constexpr const char* NTF_MGR_CHECK_MERGE_FINISHED = "NTF_MGR_CHECK_MERGE_FINISHED";  // {uid_a, uid_b}
// Signing in with WeChat ("WECHAR") and binding WeChat ("WECHAT") are two notifications.
inline constexpr const char* NTF_MGR_WECHAR_CONNECT_FINISHED = "NTF_MGR_WECHAR_CONNECT_FINISHED";
inline constexpr const char* NTF_MGR_WECHAT_CONNECT_FINISHED = "NTF_MGR_WECHAT_CONNECT_FINISHED";
inline constexpr const char* NTF_MGR_QQ_CONNECT_FINISHED = "NTF_MGR_QQ_CONNECT_FINISHED";
inline constexpr const char* NTF_MGR_CHECK_QQ_FINISHED = "NTF_MGR_CHECK_QQ_FINISHED";
inline constexpr const char* NTF_MGR_TWITTER_LOGIN_FINISHED = "NTF_MGR_TWITTER_LOGIN_FINISHED";
inline constexpr const char* NTF_MGR_FACEBOOK_LOGIN_FINISHED = "NTF_MGR_FACEBOOK_LOGIN_FINISHED";
inline constexpr const char* NTF_MGR_REPROT_OLD_USER = "NTF_MGR_REPROT_OLD_USER";
// Events set on a result.
inline constexpr const char* NTF_MGR_EVENT_CHECK_MERGE = "NTF_MGR_EVENT_CHECK_MERGE";
inline constexpr const char* NTF_MGR_QQ_LOGIN_EXPIRES = "NTF_MGR_QQ_LOGIN_EXPIRES";

// The signed-in user's account: profile and bindings fetches, WeChat and QQ
// sign-in and binding with the merge check, Facebook and Twitter sign-in,
// the sign-out request, the old user id report and the local clearing.
// Every operation reports to its optional callback first, then as its
// notification (object: the MSBaseResult). One instance per process, made
// by the user-state hub (ZVUserInstance::accountMgr) with the plain
// constructor. Main thread.
class ZVAccountMgr : public std::enable_shared_from_this<ZVAccountMgr> {
public:
    using Block = std::function<void(const std::shared_ptr<MSBaseResult>&)>;
    // The sign-out answer (object: MSBaseResult, request number 1); on
    // success the app preference login is already removed.
    static constexpr const char* kLogoutNotification = "NTF_HTTP_LOGOUT";
    enum BindType : int { BindPhone = 0, BindQQ = 1, BindWechat = 2 };

    // Sends the profile request (fields "user_ids", "get_hx") and calls `done`
    // on the main thread with the answer, or with nothing when the request
    // failed. Without one installed the account request endpoint is used.
    using UserInfoRequest = std::function<void(const Json& params, std::function<void(std::optional<Json>)> done)>;
    static void setUserInfoRequest(UserInfoRequest request);
    // The messaging client's log-off (without unbinding the push token);
    // true on success. Installed by the messaging layer.
    static void setImLogoff(std::function<bool()> logoff);

    ZVAccountMgr();
    ZVAccountMgr(const ZVAccountMgr&) = delete;
    ZVAccountMgr& operator=(const ZVAccountMgr&) = delete;

    // Fetches the signed-in user's profile and messaging password, unless
    // nobody is signed in or a fetch is under way or has succeeded since the
    // launch or the last clearLogin. An answer is applied only while the user
    // it was asked for is still the signed-in user (the same for the
    // bindings fetch).
    void getUserInfo();
    void setNeedGetUserInfo();
    // Clears the process-wide mark that the profile was fetched or is being
    // fetched, so the next getUserInfo fetches again.
    void clearLogin();
    static bool userInfoFetchMarked();

    // A profile answer: with an element in "info", its first dictionary is
    // stored as the account, its "hx_pwd" as the messaging password, the
    // bindings are fetched and NTF_MGR_GET_USER_INFO_FINISHED is posted; an
    // empty list clears the mark.
    void userInfoAnswered(const Json& answer);
    void userInfoFailed();
    void getUserBind();
    // A bindings answer: the stored account (when there is one) takes
    // "phone_num", "qq_openid", "weixin_openid" and "vezu_name" and is stored
    // again; "tencent_account_open_id" follows "qq_openid".
    void bindAnswered(const Json& answer);

    void addNewBind(const Json& userId, int type, const Json& openId, const Json& accessToken, Block block);
    void checkMergeIdA(const Json& idA, const Json& idB, Block block);

    void wechatLogin(Block block, std::int64_t mid);
    void QQLogin(Block block, std::int64_t mid);
    void wechatBind(Block block, std::int64_t mid);
    void QQBind(Block block, std::int64_t mid);
    void checkQQ(Block block, std::int64_t mid);

    void twitterLogin();
    void facebookLogin();

    // The international settings screen's sign-out: ZVSignOut::signOut with
    // its cause (announced as kLogoutNotification after the user is forgotten).
    // That path sits above this library: the hubs' logout slot reaches it.
    void logout();

    void reportOldUserID(const Json& oldUserId, Block block, std::int64_t mid);
    void checkAndReportOldUserID();

    // islogin "no", the password digest and the account name emptied, the QQ
    // open id emptied, myusermodel removed, the messaging client logged off.
    void clearAccountInfo();

    Json userIdA;  // the signed-in account of the last bind
    Json userIdB;  // the other account that owns what was being bound

    // Clears the mark and the installed hooks (tests).
    static void resetForTesting();

private:
    void connect(bool bind, bool wechat, Block block, std::int64_t mid);
    void finish(const char* notification, const Block& block, const std::shared_ptr<MSBaseResult>& result);
    void bindConflict(const char* notification, const Json& refused, Block block, std::int64_t mid);
};
