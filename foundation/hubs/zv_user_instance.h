#pragma once
// The per-user state hub: one instance of each manager, made on first use
// and never remade (a sign-out and a sign-in as another user keep the same
// instances), the per-user preference file with the stored account, the
// messaging password in the secure credential store, and the Me model of
// the current language. Class operations only; main thread.
//
// The endpoint managers (ZVSportMgr, ZVBindMgr, ...) live in a library above
// the foundation: their classes register with ZVManagerRegistry
// (foundation/hubs/zv_manager_registry.h) and the accessors below give
// nullptr until one is registered.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/hubs/zv_manager_registry.h"
#include "profile/me/zv_me_cell_model.h"

class MSPreference;
class UserModel;
class ZVAccountMgr;
class ZVHuanxinMgr;
class ZVQQMgr;
class ZVRunMgr;
class ZVShareMgr;
class ZVUserMsgMgr;
class ZVWalletMgr;
class ZVWechatMgr;
// Endpoint managers (registered).
class ZVAuthMgr;
class ZVBindMgr;
class ZVCircleMgr;
class ZVInviteMgr;
class ZVMallMgr;
class ZVNotifyMgr;
class ZVOutMgr;
class ZVPayMgr;
class ZVShuiyinMgr;
class ZVSportMgr;

class ZVUserInstance {
public:
    ZVUserInstance() = delete;

    static constexpr const char* kPreferenceName = "zelvo_user_preference";
    static constexpr const char* kAccountKey = "ACCOUNT_KEY";
    static constexpr const char* kHuanPwdItem = "HUANXIN_PASSWORD_KEY";

    static std::shared_ptr<ZVAccountMgr> accountMgr();
    static std::shared_ptr<ZVHuanxinMgr> huanxinMgr();
    static std::shared_ptr<ZVQQMgr> qqMgr();
    static std::shared_ptr<ZVWechatMgr> wechatMgr();
    static std::shared_ptr<ZVWalletMgr> walletMgr();
    static std::shared_ptr<ZVRunMgr> runMgr();
    static std::shared_ptr<ZVShareMgr> shareMgr();
    static std::shared_ptr<ZVUserMsgMgr> userMsgMgr();

    static std::shared_ptr<ZVSportMgr> sportMgr() { return endpointMgr<ZVSportMgr>("ZVSportMgr"); }
    static std::shared_ptr<ZVPayMgr> payMgr() { return endpointMgr<ZVPayMgr>("ZVPayMgr"); }
    static std::shared_ptr<ZVCircleMgr> circleMgr() { return endpointMgr<ZVCircleMgr>("ZVCircleMgr"); }
    static std::shared_ptr<ZVMallMgr> mallMgr() { return endpointMgr<ZVMallMgr>("ZVMallMgr"); }
    static std::shared_ptr<ZVBindMgr> bindMgr() { return endpointMgr<ZVBindMgr>("ZVBindMgr"); }
    static std::shared_ptr<ZVShuiyinMgr> shuiyinMgr() { return endpointMgr<ZVShuiyinMgr>("ZVShuiyinMgr"); }
    static std::shared_ptr<ZVNotifyMgr> notifyMgr() { return endpointMgr<ZVNotifyMgr>("ZVNotifyMgr"); }
    static std::shared_ptr<ZVInviteMgr> inviteMgr() { return endpointMgr<ZVInviteMgr>("ZVInviteMgr"); }
    static std::shared_ptr<ZVOutMgr> outMgr() { return endpointMgr<ZVOutMgr>("ZVOutMgr"); }
    static std::shared_ptr<ZVAuthMgr> authMgr() { return endpointMgr<ZVAuthMgr>("ZVAuthMgr"); }

    // The one instance of a registered class, made on first use; nullptr
    // while none is registered (the next call tries again). `className` must
    // be the name T was registered under.
    template <class T>
    static std::shared_ptr<T> endpointMgr(const char* className) {
        return std::static_pointer_cast<T>(endpointInstance(className));
    }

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

    // The Me model of the current language (new cell objects at every
    // rebuild); nullptr for a language without a table.
    static std::shared_ptr<const ZVMeSections> meVcModel();
    static std::shared_ptr<const ZVMeSections> reloadMeVcModel();
    static std::shared_ptr<ZVMeCellModel> getMeCellModelById(std::int64_t cellId);

    // Forgets every manager, the preference and the Me model (tests).
    static void resetForTesting();

private:
    static std::shared_ptr<void> endpointInstance(const char* className);
};
