#pragma once
// The per-user state hub: one instance of each manager, made on first use
// and never remade (a sign-out and a sign-in as another user keep the same
// instances), the per-user preference file with the stored account, the
// messaging password in the secure credential store, and the Me model of
// the current language. Class operations only; main thread.
//
// The managers live in the layers above: the hub knows their classes by
// name only and makes each one, on first use, with the maker that the
// program's wiring put in its slot (foundation/hubs/zv_hub_wiring.h).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/models/zv_me_cell_model.h"
#include "platform/runtime/json_fwd.h"

class MSPreference;
class UserModel;

class ZVUserInstance {
public:
    ZVUserInstance() = delete;

    static constexpr const char* kPreferenceName = "zelvo_user_preference";
    static constexpr const char* kAccountKey = "ACCOUNT_KEY";
    static constexpr const char* kHuanPwdItem = "HUANXIN_PASSWORD_KEY";

    // Fills the slots (checked: an empty one stops the program, naming it).
    // Instances already made stay.
    static void install(ZVUserHubWiring wiring);
    static bool wired();

    // The shared managers, each made on first use and kept for good.
    static std::shared_ptr<ZVAccountMgr> accountMgr();
    static std::shared_ptr<ZVSportMgr> sportMgr();
    static std::shared_ptr<ZVPayMgr> payMgr();
    static std::shared_ptr<ZVCircleMgr> circleMgr();
    static std::shared_ptr<ZVMallMgr> mallMgr();
    static std::shared_ptr<ZVBindMgr> bindMgr();
    static std::shared_ptr<ZVShuiyinMgr> shuiyinMgr();
    static std::shared_ptr<ZVNotifyMgr> notifyMgr();
    static std::shared_ptr<ZVInviteMgr> inviteMgr();
    static std::shared_ptr<ZVHuanxinMgr> huanxinMgr();
    static std::shared_ptr<ZVOutMgr> outMgr();
    static std::shared_ptr<ZVQQMgr> qqMgr();
    static std::shared_ptr<ZVWechatMgr> wechatMgr();
    static std::shared_ptr<ZVAuthMgr> authMgr();
    static std::shared_ptr<ZVWalletMgr> walletMgr();
    static std::shared_ptr<ZVRunMgr> runMgr();
    static std::shared_ptr<ZVShareMgr> shareMgr();
    static std::shared_ptr<ZVUserMsgMgr> userMsgMgr();

    // <Documents>/zelvo_user_preference_<user id>, or zelvo_user_preference
    // without a user id: chosen when opened, from the app hub's id formatted
    // as a number.
    static std::shared_ptr<MSPreference> sharedUserPreference();
    // Reopens it under the current user id.
    static void reloadUserPreference();
    // The file name the preference would be opened under now.
    static std::string userPreferenceName();

    // Stores the profile under ACCOUNT_KEY and saves (nullptr changes nothing).
    static void setAccount(const std::shared_ptr<UserModel>& account);
    // The object given to setAccount in this process while it is still
    // stored; else a new profile from the stored dictionary; else nullptr.
    static std::shared_ptr<UserModel> getAccount();

    // The current user's messaging password, one credential-store item per
    // user id ("" removes it).
    static void setHuanPwd(const std::string& password);
    static std::optional<std::string> getHuanPwd();
    static std::string huanPwdItemName(std::int64_t userId);
    // Always 0: whether the user needs messaging is asked of the server.
    static std::int64_t getHuanxinStatus() { return 0; }

    // Clears the account manager's profile-fetched mark.
    static void clearLogin();
    // Asks the account manager for the signed-in user's profile (after a
    // sign-in).
    static void fetchProfile();
    // Runs the sign-out path the wiring set for the account manager.
    static void logout();

    // The Me model of the current language (new cell objects at every
    // rebuild); nullptr for a language without a table.
    static std::shared_ptr<const ZVMeSections> meVcModel();
    static std::shared_ptr<const ZVMeSections> reloadMeVcModel();
    static std::shared_ptr<ZVMeCellModel> getMeCellModelById(std::int64_t cellId);

    // ---- Kept for the older code; nothing in the app calls these. ----
    static constexpr const char* kMeVcModelPreferenceName = "zelvo_me_vc_model_preference";
    // setAccount, then NTF_MGR_GET_USER_INFO_FINISHED with no object.
    static void setAccountWithNotification(const std::shared_ptr<UserModel>& account);
    // Stored under HUANXIN_USER_TYPE_KEY; getHuanxinStatus does not read it.
    static void setHuanxinStatus(std::int64_t status);
    // A second per-user preference, named like the per-user file; nothing
    // is written to it.
    static std::shared_ptr<MSPreference> sharedMeVcModelPreference();
    static void reloadMeVcModelPreference();
    // Step bookkeeping in the per-user preference. Dates are seconds since
    // 1970 (a stored millisecond number reads as its date); counts read 0
    // when absent; maps go from device sequence to value.
    static void setLastGotPdTime(double date);
    static std::optional<double> getLastGotPdTime();
    static void setLastSegTotalSteps(std::int64_t steps);
    static std::int64_t getLastSegTotalSteps();
    static void setAutoStepPushSt(double date);
    // Into that user's own file; nothing for no user or the no-user id -99.
    static void setAutoStepPushSt(double date, std::optional<std::int64_t> userId);
    static std::optional<double> getAutoStepPushSt();
    static void setLastGetServerPdTime(double date);
    static std::optional<double> getLastGetServerPdTime();
    static void setLastUpdateStepTime(double date);
    static std::optional<double> getLastUpdateStepTime();
    static void setLastSteps(std::int64_t steps);
    static std::int64_t getLastSteps();
    // An empty list when absent or not a list.
    static void setWaitUploadM7StepsArr(const Json& list);
    static Json getWaitUploadM7StepsArr();
    static void setBandStep(std::int64_t steps);
    static std::int64_t getBandStep();
    static void setBandStepDate(double date);
    static std::optional<double> getBandStepDate();
    static void setBandUpStep(std::int64_t steps);
    static std::int64_t getBandUpStep();
    static void setBandUpStepDate(double date);
    static std::optional<double> getBandUpStepDate();
    static void setBandSteps(std::int64_t steps, const std::string& diviceSeq);
    static void setBandStepTime(double date, const std::string& diviceSeq);
    static void setBandUpSteps(std::int64_t steps, const std::string& diviceSeq);
    static void setBandUpStepTime(double date, const std::string& diviceSeq);
    // The maps, nullopt when absent or not a map.
    static std::optional<Json> getBandStepDic();
    static std::optional<Json> getBandStepDateDic();
    static std::optional<Json> getBandUpStepDic();
    static std::optional<Json> getBandUpStepDateDic();

    // Forgets every manager, the preference and the Me model (tests); the
    // wiring stays.
    static void resetForTesting();
    // Forgets the wiring too (tests of the launch check).
    static void unwireForTesting();
};
