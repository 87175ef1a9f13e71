#pragma once
// The analytics events the app sends, shared by every screen. Events with
// attributes carry a dictionary of texts (see ZVStatisticsMgr::event).
namespace ZVEvent {
inline constexpr const char* kNewAddUser = "new_add_user";
inline constexpr const char* kFacebookInviteFriends = "facebook_invite_friends";
inline constexpr const char* kWeekReport = "week_report";   // enter_week_report | share_btn | notification: "onclick"
inline constexpr const char* kRunCrach = "runCrach";        // crach: "true"
inline constexpr const char* kShareSelect = "ShareSelect";  // share: "onclick", type: sportline | watermask | puzzle
inline constexpr const char* kWechatRank = "wechatRank";    // open: "onclick"
inline constexpr const char* kSystemNotifyWeb = "system_notify_web";
inline constexpr const char* kHxMessageNotify = "hx_message_notify";
inline constexpr const char* kDialogLogin = "dialogLogin";
inline constexpr const char* kLogin = "login";
inline constexpr const char* kPhoneCode = "phoneCode";
inline constexpr const char* kModifyPersonInfo = "modifyPersonInfo";
inline constexpr const char* kPersonView = "personView";
inline constexpr const char* kUserInfo = "userInfo";
inline constexpr const char* kRun = "run";
inline constexpr const char* kBeginRunActivity = "beginRunActivity";
inline constexpr const char* kJinrongquan = "jinrongquan";
}  // namespace ZVEvent
