/*
 * Keeps the app-wide state behind static methods: the sign-in flag and user id in a preference
 * file, and lazily made managers, tables and configurations in one in-memory struct. install has
 * to run before a manager or the online configuration is asked for, because these come from the
 * wired makers. Sign-in and id changes write the app preference first and then tell ZVUserInstance
 * to reopen its per-user file, which depends on the new id. What is built once is kept until a
 * reset or an explicit replacement, so later changes of language or settings do not reach it by
 * themselves. Only the app preference pointer is guarded by a mutex.
 */
#include "foundation/hubs/zv_app_instance.h"

#include <mutex>
#include <string>

#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/hubs/zv_user_id.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/kit/ms_file_kit.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/models/zv_fb_config.h"
#include "foundation/models/zv_user_setting.h"
#include "foundation/prefs/ms_preference.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"

namespace {

// All lazily made state sits in one struct, so a reset is a single assignment. A null pointer
// means "not made yet", and the getters build the value at that point.
struct AppState {
    ZVAppHubWiring wiring;
    bool wired = false;
    std::shared_ptr<ZVStatisticsMgr> statisticsMgr;
    std::shared_ptr<ZVShortCutMgr> shortCutMgr;
    std::shared_ptr<ZVLangMgr> langMgr;
    std::shared_ptr<Json> meAllLang;
    std::shared_ptr<const ZVMeSections> meModel;
    std::shared_ptr<Json> settingsTable;
    std::shared_ptr<ZVUserSetting> settingsModel;
    // Needed beside onlineParams because null there is a valid result. The flag tells "read, and
    // there was nothing" from "not read yet".
    bool onlineParamsRead = false;
    Json onlineParams;  // null: none
    std::shared_ptr<ZVUMConfig> onlineConfig;
    std::shared_ptr<ZVFBConfig> fbConfig;
};

// The local static is built at the first call, so the state is ready even if another file's static
// initializer asks for it. Its construction is thread-safe; later access to the members is not
// locked.
AppState& appState() {
    static AppState s;
    return s;
}

// Guards gPreference alone. Both live outside AppState, so resetForTesting has to clear the
// pointer separately.
std::mutex gPreferenceMutex;
std::shared_ptr<MSPreference> gPreference;

// One cell dictionary of the built-in Me table.
struct Cell {
    int id;
    const char* title;
    const char* imageKey;
    int action;
    const char* vcClass;
    bool needLogin;
    bool redTitle;
};

// Turns one table row into the dictionary form that ZVMeSectionsFromJson reads. The cell type,
// badge and similar fields are the same for every row.
Json cellJson(const Cell& c, int colSize, const std::string& toUrl) {
    Json cell = {
        {"cell_id", c.id},
        {"cell_type", 0},
        {"col_size", colSize},
        {"title", c.title},
        {"desc", ""},
        {"image_key", c.imageKey},
        {"image_url", ""},
        {"cell_action", c.action},
        {"to_vc_class_name", c.vcClass},
        {"to_url", toUrl},
        {"badge", 0},
        {"has_badge", false},
        {"need_login", c.needLogin},
    };
    // The key is present only for red titles; for other cells it is left out rather than set to
    // false.
    if (c.redTitle) cell["should_red_title"] = true;
    return cell;
}

// Only the cell whose id equals mallCellId gets mallUrl; the others get an empty to_url. The
// default of -1 matches no row, as the table's ids run from 0 to 14.
Json section(std::initializer_list<Cell> cells, int colSize, int mallCellId = -1, const std::string& mallUrl = "") {
    Json out = Json::array();
    for (const Cell& c : cells) out.push_back(cellJson(c, colSize, c.id == mallCellId ? mallUrl : ""));
    return out;
}

// The mall address is read from the settings once, when the table is built, and stays in the
// cached table. The path is appended with its own slash, so a base ending in one would give a
// double slash. With no base set, the address stays empty instead of becoming a bare path.
Json buildMeTable() {
    std::string base = platform::Settings::shared().text(ZVAppInstance::kMallBaseUrlSetting);
    std::string mallUrl = base.empty() ? "" : base + "/exchange/index";
    Json zh = Json::array();
    // The trailing arguments are three columns and 2 as the mall cell, so "运动商城" is the one cell
    // here that carries the mall address.
    zh.push_back(section({{0, "消息", "mine_tab_ic_msg", 5, "", true, false},
                          {1, "微信排行榜", "mine_tab_ic_wechat", 4, "", true, false},
                          {2, "运动商城", "mine_tab_ic_mall", 1, "", false, false},
                          {3, "勋章馆", "mine_tab_ic_honor", 11, "", false, false},
                          {4, "邀请得红包", "mine_tab_ic_luckymoney", 6, "", false, true},
                          {5, "智能硬件", "mine_tab_ic_hardware", 12, "ZVHardwareConnectViewController", true, false},
                          {6, "健康周报", "mine_tab_ic_report", 7, "", true, false},
                          {7, "钱包", "mine_tab_ic_wallet", 0, "ZVPurseViewController", false, false},
                          {14, "我的好友", "mine_tab_ic_friend", 13, "", true, false}},
                         3, 2, mallUrl));
    zh.push_back(section({{8, "同步至QQ健康", "mine_tab_ic_qq", 8, "", true, false},
                          {9, "QQ好友排行榜", "", 2, "", true, false},
                          {10, "与QQ好友PK", "", 3, "", true, false}},
                         1));
    zh.push_back(section({{11, "设置", "mine_tab_ic_setting", 0, "ZVSetViewController", false, false},
                          {12, "反馈问题", "mine_tab_ic_feedback", 10, "", false, false},
                          {13, "常见问题", "mine_tab_ic_qa", 9, "", false, false}},
                         1));
    // Ids are shared between the languages: 7 is the wallet and 11 the settings in both tables,
    // though each opens a different view controller. A lookup by id therefore works in either
    // language, as long as a new cell does not reuse an id for something else.
    Json en = Json::array();
    en.push_back(section({{0, "Message", "mine_tab_ic_msg", 5, "", true, false},
                          {7, "My wallet", "mine_tab_ic_wallet", 0, "ZVWalletViewController", false, false},
                          {14, "My friends", "mine_tab_ic_friend", 13, "", true, false},
                          {12, "Feedback", "mine_tab_ic_feedback", 10, "", false, false},
                          {4, "Invite friends", "mine_tab_ic_luckymoney", 6, "", false, true},
                          {11, "Setting", "mine_tab_ic_setting", 0, "ZVSettingForeViewController", false, false}},
                         3));
    // The keys must match the strings MSLocalizable::language() returns, since meVcModel looks the
    // table up by them.
    return Json{{"zh-Hans", std::move(zh)}, {"en", std::move(en)}};
}

// The fallback covers only a missing key. A stored value is passed on with whatever type it has.
Json defaultsValueOr(const char* key, Json fallback) {
    std::optional<Json> v = platform::UserDefaults::standard().jsonForKey(key);
    return v ? *v : fallback;
}

// Takes a snapshot: the defaults and the sign-in state are read now and do not change in the table
// afterwards. resetMeSettingModel makes the next use read them again.
Json buildSettingsTable() {
    Json items = Json::array({
        {{"cellType", 1}, {"name", "Voice Broadcast"}, {"value", defaultsValueOr("VOICE_BROADCAST_IS_ON_KEY", 1)}},
        {{"cellType", 1}, {"name", "Auto-Counting"}, {"value", defaultsValueOr("autopedometeropen", 1)}},
        {{"cellType", 0}, {"name", "Voice"}, {"value", defaultsValueOr(ZVSportTool::kVoiceTypeKey, "中文")}},
    });
    // sectionNames and settingItems run in parallel, one list of items per name. Here a single
    // section, "Run Settings", has one list of three items, hence the extra array around items.
    Json en = {
        {"isLogin", ZVAppInstance::hasLogin()},
        {"sectionNames", Json::array({"Run Settings"})},
        {"settingItems", Json::array({std::move(items)})},
    };
    return Json{{"en", std::move(en)}};
}

// The one instance of a slot, made on first use with the wired maker.
template <class T>
std::shared_ptr<T> appHubInstance(std::shared_ptr<T>& slot, const ZVHubMaker<T>& maker, const char* name) {
    if (slot) return slot;
    // ZVHubWiringFailure ends in an abort, so no code below runs with an empty maker.
    if (!maker) ZVHubWiringFailure(std::string("ZVAppInstance::") + name + " asked for before the hubs were wired");
    std::shared_ptr<T> made = maker();
    if (!made) ZVHubWiringFailure(std::string("ZVAppInstance::") + name + ": its maker made nothing");
    // The slot is checked again because the maker may have run code that asked for the same
    // manager and filled it. The object already there then stays, so all callers share one.
    if (!slot) slot = std::move(made);
    return slot;
}

// For uses of the wiring that do not go through a manager slot. The name of the asking method ends
// up in the failure message.
const ZVAppHubWiring& appWiring(const char* asking) {
    auto& s = appState();
    if (!s.wired) ZVHubWiringFailure(std::string("ZVAppInstance::") + asking + " asked for before the hubs were wired");
    return s.wiring;
}

}  // namespace

// Checks all slots before storing any, and joins the empty ones into one message, such as
// "langMgr, onlineConfig". Installing again replaces the makers only: managers already made stay
// until a reset.
void ZVAppInstance::install(ZVAppHubWiring wiring) {
    std::vector<std::string> missing = wiring.missing();
    if (!missing.empty()) {
        std::string names;
        for (const auto& m : missing) names += (names.empty() ? "" : ", ") + m;
        ZVHubWiringFailure("ZVAppInstance has empty slots: " + names);
    }
    auto& s = appState();
    s.wiring = std::move(wiring);
    s.wired = true;
}

bool ZVAppInstance::wired() { return appState().wired; }

std::shared_ptr<ZVStatisticsMgr> ZVAppInstance::statisticsMgr() {
    auto& s = appState();
    return appHubInstance(s.statisticsMgr, s.wiring.statisticsMgr, "statisticsMgr");
}

std::shared_ptr<ZVShortCutMgr> ZVAppInstance::shortCutMgr() {
    auto& s = appState();
    return appHubInstance(s.shortCutMgr, s.wiring.shortCutMgr, "shortCutMgr");
}

std::shared_ptr<ZVLangMgr> ZVAppInstance::langMgr() {
    auto& s = appState();
    return appHubInstance(s.langMgr, s.wiring.langMgr, "langMgr");
}

std::shared_ptr<MSPreference> ZVAppInstance::sharedAppPreference() {
    std::string path = MSFileKit::documentDirPath() + kPreferenceName;
    // The lock covers both the check and the opening, so concurrent first callers get the same
    // object. The path is worked out at each call, and a different documents folder leads to a new
    // preference; a caller still holding the old pointer keeps the old file.
    std::lock_guard<std::mutex> lock(gPreferenceMutex);
    if (!gPreference || gPreference->path() != path) gPreference = MSPreference::initWithPath(path);
    return gPreference;
}

void ZVAppInstance::loadLoginStateFromOld() {
    auto& defaults = platform::UserDefaults::standard();
    std::optional<platform::DefaultsValue> isLogin = defaults.object("islogin");
    // Only the exact text "yes" counts as signed in; another type or spelling falls through to the
    // device id.
    if (isLogin && isLogin->type == platform::DefaultsType::Text && isLogin->value == "yes") {
        std::optional<Json> user = defaults.dictionaryForKey("myusermodel");
        if (user && user->contains("user_id")) setLoginState((*user)["user_id"]);
        // Returns even when the old profile has no user_id, so a signed-in record is not replaced
        // by the device id.
        return;
    }
    if (std::optional<Json> deviceId = defaults.jsonForKey("mydeviceuserid")) setUserId(*deviceId);
}

bool ZVAppInstance::setLoginState(const Json& userId) {
    // Parsed before anything is written, so a refused id leaves the flag, the id and the open
    // per-user file as they were. Both 731 and "731" are accepted.
    std::optional<std::int64_t> id = ZVUserIdFromJson(userId);
    if (!id) {
        MSLOG_WARNING("refused a sign-in with a user id that is not a number: %@", userId.dump());
        return false;
    }
    auto pref = sharedAppPreference();
    // The transaction keeps the flag and the id together. Two separate writes could leave the file
    // saying "signed in" with the previous id.
    pref->beginTransaction();
    pref->setObject(Json("YES"), kLoginKey);
    pref->setObject(Json(*id), kUserIdKey);
    pref->commitTransaction();
    // Has to follow the commit, because the per-user file is named after the stored id. The
    // profile is fetched last, when that user's file is already open.
    ZVUserInstance::reloadUserPreference();
    ZVUserInstance::fetchProfile();
    return true;
}

// Leaves the sign-in flag alone and fetches no profile. Called while someone is signed in, it
// changes the id and hasLogin() stays true.
bool ZVAppInstance::setUserId(const Json& userId) {
    std::optional<std::int64_t> id = ZVUserIdFromJson(userId);
    if (!id) {
        MSLOG_WARNING("refused a user id that is not a number: %@", userId.dump());
        return false;
    }
    sharedAppPreference()->setObject(Json(*id), kUserIdKey);
    ZVUserInstance::reloadUserPreference();
    return true;
}

bool ZVAppInstance::hasLogin() {
    std::optional<Json> v = sharedAppPreference()->objectForKey(kLoginKey);
    // Only the string "YES" that setLoginState writes counts; a JSON true or another spelling
    // reads as signed out.
    return v && v->is_string() && v->get_ref<const std::string&>() == "YES";
}

void ZVAppInstance::removeLogin() {
    auto pref = sharedAppPreference();
    pref->removeByKey(kLoginKey);
    pref->removeByKey(kUserIdKey);
    // Comes after both removals, so code run from here already sees hasLogin() false and userId()
    // -99.
    ZVUserInstance::clearLogin();
}

std::int64_t ZVAppInstance::userId() {
    std::optional<Json> v = sharedAppPreference()->objectForKey(kUserIdKey);
    if (!v) return kNoUserId;
    // A stored value that cannot be parsed gives the same -99 as a missing one, so callers have
    // one case to test.
    return ZVUserIdFromJson(*v).value_or(kNoUserId);
}

bool ZVAppInstance::hasUserId() {
    // A stored value that is not a whole number (a hand-edited file) counts
    // as no id, so it never names a file.
    std::optional<Json> v = sharedAppPreference()->objectForKey(kUserIdKey);
    return v && ZVUserIdFromJson(*v).has_value();
}

// The reference points into the cached table, so it must not be kept across resetForTesting.
const Json& ZVAppInstance::meVcAllLangModel() {
    auto& s = appState();
    if (!s.meAllLang) s.meAllLang = std::make_shared<Json>(buildMeTable());
    return *s.meAllLang;
}

std::shared_ptr<const ZVMeSections> ZVAppInstance::meVcModel() {
    auto& s = appState();
    const Json& table = meVcAllLangModel();
    if (!s.meModel) {
        std::string lang = MSLocalizable::shared().language();
        auto it = table.find(lang);
        s.meModel =
            std::make_shared<const ZVMeSections>(it != table.end() ? ZVMeSectionsFromJson(*it) : ZVMeSections());
    }
    return s.meModel;
}

std::shared_ptr<ZVMeCellModel> ZVAppInstance::getMeCellModelById(std::int64_t cellId) {
    return ZVMeCellById(*meVcModel(), cellId);
}

// Cached in two stages: the table with the captured values, then the model for the current
// language. A language other than "en" gets a model made from an empty dictionary.
std::shared_ptr<ZVUserSetting> ZVAppInstance::meSettingsModel() {
    auto& s = appState();
    if (!s.settingsTable) s.settingsTable = std::make_shared<Json>(buildSettingsTable());
    if (!s.settingsModel) {
        std::string lang = MSLocalizable::shared().language();
        auto it = s.settingsTable->find(lang);
        s.settingsModel = ZVUserSetting::initWithDic(it != s.settingsTable->end() ? *it : Json::object());
    }
    return s.settingsModel;
}

// Both have to go. Dropping only the model would rebuild it from the old table, with the previous
// sign-in state and defaults.
void ZVAppInstance::resetMeSettingModel() {
    auto& s = appState();
    s.settingsTable.reset();
    s.settingsModel.reset();
}

std::shared_ptr<ZVUMConfig> ZVAppInstance::UMOnlineConfig() {
    auto& s = appState();
    if (s.onlineConfig) return s.onlineConfig;
    const ZVAppHubWiring& wiring = appWiring("UMOnlineConfig");
    if (!s.onlineParamsRead) {
        // Set before the read and whatever it finds, so the user defaults are asked once even when
        // they hold no parameters. The maker then receives a null Json.
        s.onlineParamsRead = true;
        s.onlineParams = ZVOnlineConfig::dictionary().value_or(Json());
    }
    s.onlineConfig = wiring.onlineConfig(s.onlineParams);
    return s.onlineConfig;
}

void ZVAppInstance::setUMOnlineConfig(const Json& dic) {
    auto& s = appState();
    // Marks the parameters as read, so a later UMOnlineConfig call cannot replace them with those
    // in the user defaults.
    s.onlineParamsRead = true;
    s.onlineParams = dic;
    s.onlineConfig = appWiring("setUMOnlineConfig").onlineConfig(s.onlineParams);
}

std::int64_t ZVAppInstance::m7StepSpeedFilter() {
    // Fetching the configuration first builds it if needed; the wired function then works out the
    // speed from that object.
    auto config = UMOnlineConfig();
    return appWiring("m7StepSpeedFilter").m7StepSpeed(*config);
}

std::shared_ptr<ZVFBConfig> ZVAppInstance::fbOnlineConfig() {
    auto& s = appState();
    if (!s.fbConfig) {
        // The invite link is read from the settings once; a later change to it is not seen while
        // this object is kept.
        s.fbConfig = ZVFBConfig::initWithDic({
            {"appLinkStr", platform::Settings::shared().text(kAppInviteLinkSetting)},
            {"appInvitePreviewImageStr", ""},
        });
    }
    return s.fbConfig;
}

void ZVAppInstance::resetForTesting() {
    auto& s = appState();
    // The wiring is moved out before the struct is overwritten and put back afterwards. Without
    // that, the next request for a manager would stop the program.
    ZVAppHubWiring wiring = std::move(s.wiring);
    bool wired = s.wired;
    s = AppState();
    s.wiring = std::move(wiring);
    s.wired = wired;
    std::lock_guard<std::mutex> lock(gPreferenceMutex);
    // Drops only the hub's own reference; the preference file on disk is not deleted here.
    gPreference.reset();
}

void ZVAppInstance::unwireForTesting() {
    resetForTesting();
    // resetForTesting has just restored the wiring, so a second assignment is needed to clear it
    // and make wired() false.
    appState() = AppState();
}
