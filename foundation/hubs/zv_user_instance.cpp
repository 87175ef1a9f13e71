/*
 * Keeps the per-user hub's state in one process-wide UserState: the makers, the managers they have
 * made, the open preference file and the Me model. install() fills the makers and must come before
 * the first manager is asked for; an accessor then runs its maker once and hands out the same
 * object from there on. The account is read and written through the preference file, whose name is
 * fixed when it is opened, so a change of user id takes effect there only after
 * reloadUserPreference(). The password calls look up the current id each time instead.
 */
#include "foundation/hubs/zv_user_instance.h"

#include <string>

#include "foundation/hubs/zv_app_instance.h"
#include "foundation/json/ms_json_kit.h"
#include "foundation/kit/ms_file_kit.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/prefs/ms_preference.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/secure_store.h"

namespace {

// Each manager field has the same name as its maker in wiring, because the accessor macro reaches
// both by one name. A null pointer here means not made yet, for the preference and the Me model
// too.
struct UserState {
    ZVUserHubWiring wiring;
    bool wired = false;
    std::shared_ptr<ZVAccountMgr> accountMgr;
    std::shared_ptr<ZVSportMgr> sportMgr;
    std::shared_ptr<ZVPayMgr> payMgr;
    std::shared_ptr<ZVCircleMgr> circleMgr;
    std::shared_ptr<ZVMallMgr> mallMgr;
    std::shared_ptr<ZVBindMgr> bindMgr;
    std::shared_ptr<ZVShuiyinMgr> shuiyinMgr;
    std::shared_ptr<ZVNotifyMgr> notifyMgr;
    std::shared_ptr<ZVInviteMgr> inviteMgr;
    std::shared_ptr<ZVHuanxinMgr> huanxinMgr;
    std::shared_ptr<ZVOutMgr> outMgr;
    std::shared_ptr<ZVQQMgr> qqMgr;
    std::shared_ptr<ZVWechatMgr> wechatMgr;
    std::shared_ptr<ZVAuthMgr> authMgr;
    std::shared_ptr<ZVWalletMgr> walletMgr;
    std::shared_ptr<ZVRunMgr> runMgr;
    std::shared_ptr<ZVShareMgr> shareMgr;
    std::shared_ptr<ZVUserMsgMgr> userMsgMgr;
    std::shared_ptr<MSPreference> preference;
    std::string preferenceDocuments;  // the Documents folder it was opened in
    std::shared_ptr<const ZVMeSections> meModel;
};

// A function-local static is built at the first call, so code running during static initialisation
// can use it as well.
UserState& userState() {
    static UserState s;
    return s;
}

// The one instance of a slot, made on first use with the wired maker.
template <class T>
std::shared_ptr<T> userHubInstance(std::shared_ptr<T>& slot, const ZVHubMaker<T>& maker, const char* name) {
    // An instance already made is returned before the maker is looked at, so installing another
    // wiring later does not replace it.
    if (slot) return slot;
    if (!maker) ZVHubWiringFailure(std::string("ZVUserInstance::") + name + " asked for before the hubs were wired");
    std::shared_ptr<T> made = maker();
    if (!made) ZVHubWiringFailure(std::string("ZVUserInstance::") + name + ": its maker made nothing");
    // A constructor that asked for its own accessor has made one already.
    if (!slot) slot = std::move(made);
    return slot;
}

std::shared_ptr<MSPreference> openUserPreference() {
    auto& s = userState();
    std::string name = ZVUserInstance::userPreferenceName();
    s.preferenceDocuments = MSFileKit::documentDirPath();
    // The two parts are joined with no separator, so the folder path has to end with its own
    // slash.
    s.preference = MSPreference::initWithPath(s.preferenceDocuments + name);
    MSLOG_INFO("loaded user preference: %@", name);
    return s.preference;
}

}  // namespace

// The name serves as the accessor, the UserState field, the wiring slot and the text in failure
// messages. A new manager therefore needs all of these spelled alike, plus a line below.
#define ZV_USER_HUB_ACCESSOR(Type, name)                            \
    std::shared_ptr<Type> ZVUserInstance::name() {                  \
        auto& s = userState();                                      \
        return userHubInstance<Type>(s.name, s.wiring.name, #name); \
    }

ZV_USER_HUB_ACCESSOR(ZVAccountMgr, accountMgr)
ZV_USER_HUB_ACCESSOR(ZVSportMgr, sportMgr)
ZV_USER_HUB_ACCESSOR(ZVPayMgr, payMgr)
ZV_USER_HUB_ACCESSOR(ZVCircleMgr, circleMgr)
ZV_USER_HUB_ACCESSOR(ZVMallMgr, mallMgr)
ZV_USER_HUB_ACCESSOR(ZVBindMgr, bindMgr)
ZV_USER_HUB_ACCESSOR(ZVShuiyinMgr, shuiyinMgr)
ZV_USER_HUB_ACCESSOR(ZVNotifyMgr, notifyMgr)
ZV_USER_HUB_ACCESSOR(ZVInviteMgr, inviteMgr)
ZV_USER_HUB_ACCESSOR(ZVHuanxinMgr, huanxinMgr)
ZV_USER_HUB_ACCESSOR(ZVOutMgr, outMgr)
ZV_USER_HUB_ACCESSOR(ZVQQMgr, qqMgr)
ZV_USER_HUB_ACCESSOR(ZVWechatMgr, wechatMgr)
ZV_USER_HUB_ACCESSOR(ZVAuthMgr, authMgr)
ZV_USER_HUB_ACCESSOR(ZVWalletMgr, walletMgr)
ZV_USER_HUB_ACCESSOR(ZVRunMgr, runMgr)
ZV_USER_HUB_ACCESSOR(ZVShareMgr, shareMgr)
ZV_USER_HUB_ACCESSOR(ZVUserMsgMgr, userMsgMgr)

#undef ZV_USER_HUB_ACCESSOR

void ZVUserInstance::install(ZVUserHubWiring wiring) {
    // Checked before the state is touched, and the failure call does not return, so a wiring with
    // gaps is never stored.
    std::vector<std::string> missing = wiring.missing();
    if (!missing.empty()) {
        std::string names;
        // Puts a comma before every name but the first: payMgr and runMgr empty give "payMgr,
        // runMgr".
        for (const auto& m : missing) names += (names.empty() ? "" : ", ") + m;
        ZVHubWiringFailure("ZVUserInstance has empty slots: " + names);
    }
    auto& s = userState();
    s.wiring = std::move(wiring);
    s.wired = true;
}

bool ZVUserInstance::wired() { return userState().wired; }

std::string ZVUserInstance::userPreferenceName() {
    std::string name = kPreferenceName;
    // User id 42 gives "zelvo_user_preference_42"; with no user id the bare name is used.
    if (ZVAppInstance::hasUserId()) name += "_" + std::to_string(ZVAppInstance::userId());
    return name;
}

// Only the folder is compared, not the user id. After the id changes, this keeps returning the
// previous user's file until reloadUserPreference() runs.
std::shared_ptr<MSPreference> ZVUserInstance::sharedUserPreference() {
    auto& s = userState();
    // A new device folder (tests) opens the file found there.
    if (!s.preference || s.preferenceDocuments != MSFileKit::documentDirPath()) return openUserPreference();
    return s.preference;
}

// Pointers handed out earlier still refer to the old store, so callers should ask again after
// this.
void ZVUserInstance::reloadUserPreference() { openUserPreference(); }

void ZVUserInstance::setAccount(const std::shared_ptr<UserModel>& account) {
    if (!account) return;
    sharedUserPreference()->setModel(account, kAccountKey);
}

std::shared_ptr<UserModel> ZVUserInstance::getAccount() {
    auto pref = sharedUserPreference();
    // The live object comes first, so edits made to it are visible to everyone who asks.
    if (auto kept = pref->modelForKey<UserModel>(kAccountKey)) return kept;
    std::optional<Json> stored = pref->objectForKey(kAccountKey);
    if (!stored || !stored->is_object()) return nullptr;
    // The rebuilt profile is not put back here; a caller that changes it must pass it to
    // setAccount() to keep the change.
    return MSJsonKit::jsonObjToObj<UserModel>(*stored);
}

// Id 42 gives "HUANXIN_PASSWORD_KEY_42", so users on one device do not overwrite each other's
// password.
std::string ZVUserInstance::huanPwdItemName(std::int64_t userId) {
    return std::string(kHuanPwdItem) + "_" + std::to_string(userId);
}

// The id is read at the moment of the call, so the user id must be set before the password is
// stored.
void ZVUserInstance::setHuanPwd(const std::string& password) {
    platform::SecureStore::shared().set(huanPwdItemName(ZVAppInstance::userId()), password);
}

std::optional<std::string> ZVUserInstance::getHuanPwd() {
    return platform::SecureStore::shared().get(huanPwdItemName(ZVAppInstance::userId()));
}

void ZVUserInstance::clearLogin() {
    // Asking for the manager first also proves the wiring is in place, since an unwired hub stops
    // there. The local pointer keeps the manager alive during the call.
    auto mgr = accountMgr();
    userState().wiring.clearLogin(*mgr);
}

// Needs install() to have run: calling an empty std::function throws std::bad_function_call.
void ZVUserInstance::logout() { userState().wiring.logout(); }

void ZVUserInstance::fetchProfile() {
    auto mgr = accountMgr();
    userState().wiring.getUserInfo(*mgr);
}

std::shared_ptr<const ZVMeSections> ZVUserInstance::meVcModel() {
    auto& s = userState();
    // A change of language is not noticed here; reloadMeVcModel() has to follow it.
    if (s.meModel) return s.meModel;
    const Json& table = ZVAppInstance::meVcAllLangModel();
    // Each language table names the Me table it uses.
    const std::string lang =
        MSLocalizable::shared().localizedStringForKey("common.language", MSLocalizable::shared().language());
    auto it = table.find(lang);
    // The miss is not remembered, so the next call looks the language up again.
    if (it == table.end()) return nullptr;
    // A copy of the table's entry: new cell objects at every rebuild.
    s.meModel = std::make_shared<const ZVMeSections>(ZVMeSectionsFromJson(*it));
    return s.meModel;
}

std::shared_ptr<const ZVMeSections> ZVUserInstance::reloadMeVcModel() {
    // Without the reset, meVcModel() would return the old model. Holders of the old pointer keep
    // it alive, but its cells are no longer the ones the hub serves.
    userState().meModel.reset();
    return meVcModel();
}

std::shared_ptr<ZVMeCellModel> ZVUserInstance::getMeCellModelById(std::int64_t cellId) {
    auto model = meVcModel();
    return model ? ZVMeCellById(*model, cellId) : nullptr;
}

void ZVUserInstance::resetForTesting() {
    auto& s = userState();
    // Taken out first because the assignment below replaces the whole state, wiring included.
    // While the old managers are released the makers are empty, so a destructor that asks for a
    // manager not present would stop the program.
    ZVUserHubWiring wiring = std::move(s.wiring);
    bool wired = s.wired;
    s = UserState();
    s.wiring = std::move(wiring);
    s.wired = wired;
}

// After this wired() is false, and asking for a manager stops the program until install() runs
// again.
void ZVUserInstance::unwireForTesting() { userState() = UserState(); }
