#include "foundation/hubs/zv_user_instance.h"

#include <string>

#include "account/manager/zv_account_mgr.h"
#include "account/manager/zv_qq_mgr.h"
#include "account/manager/zv_wechat_mgr.h"
#include "chat/im/zv_huanxin_mgr.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/json/ms_json_kit.h"
#include "foundation/kit/ms_file_kit.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/prefs/ms_preference.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/secure_store.h"
#include "recording/recorder/zv_run_mgr.h"
#include "rewards/wallet/zv_wallet_mgr.h"
#include "sharing/share/zv_share_mgr.h"
#include "shell/inbox/zv_user_msg_mgr.h"

namespace {

struct UserState {
    std::shared_ptr<ZVAccountMgr> accountMgr;
    std::shared_ptr<ZVHuanxinMgr> huanxinMgr;
    std::shared_ptr<ZVQQMgr> qqMgr;
    std::shared_ptr<ZVWechatMgr> wechatMgr;
    std::shared_ptr<ZVWalletMgr> walletMgr;
    std::shared_ptr<ZVRunMgr> runMgr;
    std::shared_ptr<ZVShareMgr> shareMgr;
    std::shared_ptr<ZVUserMsgMgr> userMsgMgr;
    std::map<std::string, std::shared_ptr<void>, std::less<>> endpoints;
    std::shared_ptr<MSPreference> preference;
    std::string preferenceDocuments;  // the Documents folder it was opened in
    std::shared_ptr<const ZVMeSections> meModel;
};

UserState& userState() {
    static UserState s;
    return s;
}

template <class T>
std::shared_ptr<T> lazy(std::shared_ptr<T>& slot) {
    if (!slot) slot = std::make_shared<T>();
    return slot;
}

std::shared_ptr<MSPreference> openUserPreference() {
    auto& s = userState();
    std::string name = ZVUserInstance::userPreferenceName();
    s.preferenceDocuments = MSFileKit::documentDirPath();
    s.preference = MSPreference::initWithPath(s.preferenceDocuments + name);
    MSLOG_INFO("loaded user preference: %@", name);
    return s.preference;
}

}  // namespace

std::shared_ptr<ZVAccountMgr> ZVUserInstance::accountMgr() { return lazy(userState().accountMgr); }
std::shared_ptr<ZVHuanxinMgr> ZVUserInstance::huanxinMgr() { return lazy(userState().huanxinMgr); }
std::shared_ptr<ZVQQMgr> ZVUserInstance::qqMgr() { return lazy(userState().qqMgr); }
std::shared_ptr<ZVWechatMgr> ZVUserInstance::wechatMgr() { return lazy(userState().wechatMgr); }
std::shared_ptr<ZVWalletMgr> ZVUserInstance::walletMgr() { return lazy(userState().walletMgr); }
std::shared_ptr<ZVRunMgr> ZVUserInstance::runMgr() {
    auto& slot = userState().runMgr;
    if (!slot) {
        // The recorder stamps its records with the app hub's user id.
        ZVRunMgrServices services = ZVRunMgr::services();
        if (!services.userId) services.userId = [] { return static_cast<double>(ZVAppInstance::userId()); };
        if (!services.hasUserId) services.hasUserId = [] { return ZVAppInstance::hasUserId(); };
        ZVRunMgr::setServices(std::move(services));
        slot = std::make_shared<ZVRunMgr>();
    }
    return slot;
}
std::shared_ptr<ZVShareMgr> ZVUserInstance::shareMgr() { return lazy(userState().shareMgr); }
std::shared_ptr<ZVUserMsgMgr> ZVUserInstance::userMsgMgr() { return lazy(userState().userMsgMgr); }

std::shared_ptr<void> ZVUserInstance::endpointInstance(const char* className) {
    auto& slots = userState().endpoints;
    auto it = slots.find(className);
    if (it != slots.end()) return it->second;
    std::shared_ptr<void> made = ZVManagerRegistry::make(className);
    if (!made) {
        MSLOG_ERROR("no endpoint manager registered as %@", className);
        return nullptr;
    }
    // A constructor that asked for its own class made the instance already.
    auto [slot, inserted] = userState().endpoints.emplace(className, std::move(made));
    return slot->second;
}

std::string ZVUserInstance::userPreferenceName() {
    std::string name = kPreferenceName;
    if (ZVAppInstance::hasUserId()) name += "_" + std::to_string(ZVAppInstance::userId());
    return name;
}

std::shared_ptr<MSPreference> ZVUserInstance::sharedUserPreference() {
    auto& s = userState();
    // A new device folder (tests) opens the file found there.
    if (!s.preference || s.preferenceDocuments != MSFileKit::documentDirPath()) return openUserPreference();
    return s.preference;
}

void ZVUserInstance::reloadUserPreference() { openUserPreference(); }

void ZVUserInstance::setAccount(const std::shared_ptr<UserModel>& account) {
    if (!account) return;
    sharedUserPreference()->setModel(account, kAccountKey);
}

std::shared_ptr<UserModel> ZVUserInstance::getAccount() {
    auto pref = sharedUserPreference();
    if (auto kept = pref->modelForKey<UserModel>(kAccountKey)) return kept;
    std::optional<Json> stored = pref->objectForKey(kAccountKey);
    if (!stored || !stored->is_object()) return nullptr;
    return MSJsonKit::jsonObjToObj<UserModel>(*stored);
}

std::string ZVUserInstance::huanPwdItemName(std::int64_t userId) {
    return std::string(kHuanPwdItem) + "_" + std::to_string(userId);
}

void ZVUserInstance::setHuanPwd(const std::string& password) {
    platform::SecureStore::shared().set(huanPwdItemName(ZVAppInstance::userId()), password);
}

std::optional<std::string> ZVUserInstance::getHuanPwd() {
    return platform::SecureStore::shared().get(huanPwdItemName(ZVAppInstance::userId()));
}

void ZVUserInstance::clearLogin() { accountMgr()->clearLogin(); }

std::shared_ptr<const ZVMeSections> ZVUserInstance::meVcModel() {
    auto& s = userState();
    if (s.meModel) return s.meModel;
    const Json& table = ZVAppInstance::meVcAllLangModel();
    auto it = table.find(MSLocalizable::shared().language());
    if (it == table.end()) return nullptr;
    // A copy of the table's entry: new cell objects at every rebuild.
    s.meModel = std::make_shared<const ZVMeSections>(ZVMeSectionsFromJson(*it));
    return s.meModel;
}

std::shared_ptr<const ZVMeSections> ZVUserInstance::reloadMeVcModel() {
    userState().meModel.reset();
    return meVcModel();
}

std::shared_ptr<ZVMeCellModel> ZVUserInstance::getMeCellModelById(std::int64_t cellId) {
    auto model = meVcModel();
    return model ? ZVMeCellById(*model, cellId) : nullptr;
}

void ZVUserInstance::resetForTesting() {
    ZVAccountMgr::resetForTesting();
    userState() = UserState();
}
