#include "foundation/hubs/zv_app_instance.h"

#include <mutex>
#include <string>

#include "foundation/hubs/zv_user_id.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/kit/ms_file_kit.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/prefs/ms_preference.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "account/manager/zv_account_mgr.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "profile/settings/zv_user_setting.h"
#include "recording/config/zv_um_config.h"
#include "sharing/share/zv_fb_config.h"
#include "shell/lang/zv_lang_mgr.h"
#include "shell/shortcut/zv_short_cut_mgr.h"
#include "shell/statistics/zv_statistics_mgr.h"

namespace {

struct AppState {
    std::shared_ptr<ZVStatisticsMgr> statisticsMgr;
    std::shared_ptr<ZVShortCutMgr> shortCutMgr;
    std::shared_ptr<ZVLangMgr> langMgr;
    std::shared_ptr<Json> meAllLang;
    std::shared_ptr<const ZVMeSections> meModel;
    std::shared_ptr<Json> settingsTable;
    std::shared_ptr<ZVUserSetting> settingsModel;
    bool onlineParamsRead = false;
    Json onlineParams;  // null: none
    std::shared_ptr<ZVUMConfig> onlineConfig;
    std::shared_ptr<ZVFBConfig> fbConfig;
};

AppState& appState() {
    static AppState s;
    return s;
}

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

Json cellJson(const Cell& c, int colSize, const std::string& toUrl) {
    Json cell = {
        {"cell_id", c.id},        {"cell_type", 0},          {"col_size", colSize},
        {"title", c.title},       {"desc", ""},              {"image_key", c.imageKey},
        {"image_url", ""},        {"cell_action", c.action}, {"to_vc_class_name", c.vcClass},
        {"to_url", toUrl},        {"badge", 0},              {"has_badge", false},
        {"need_login", c.needLogin},
    };
    if (c.redTitle) cell["should_red_title"] = true;
    return cell;
}

Json section(std::initializer_list<Cell> cells, int colSize, int mallCellId = -1, const std::string& mallUrl = "") {
    Json out = Json::array();
    for (const Cell& c : cells) out.push_back(cellJson(c, colSize, c.id == mallCellId ? mallUrl : ""));
    return out;
}

Json buildMeTable() {
    std::string base = platform::Settings::shared().text(ZVAppInstance::kMallBaseUrlSetting);
    std::string mallUrl = base.empty() ? "" : base + "/exchange/index";
    Json zh = Json::array();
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
    Json en = Json::array();
    en.push_back(section({{0, "Message", "mine_tab_ic_msg", 5, "", true, false},
                          {7, "My wallet", "mine_tab_ic_wallet", 0, "ZVWalletViewController", false, false},
                          {14, "My friends", "mine_tab_ic_friend", 13, "", true, false},
                          {12, "Feedback", "mine_tab_ic_feedback", 10, "", false, false},
                          {4, "Invite friends", "mine_tab_ic_luckymoney", 6, "", false, true},
                          {11, "Setting", "mine_tab_ic_setting", 0, "ZVSettingForeViewController", false, false}},
                         3));
    return Json{{"zh-Hans", std::move(zh)}, {"en", std::move(en)}};
}

Json defaultsValueOr(const char* key, Json fallback) {
    std::optional<Json> v = platform::UserDefaults::standard().jsonForKey(key);
    return v ? *v : fallback;
}

Json buildSettingsTable() {
    Json items = Json::array({
        {{"cellType", 1}, {"name", "Voice Broadcast"}, {"value", defaultsValueOr("VOICE_BROADCAST_IS_ON_KEY", 1)}},
        {{"cellType", 1}, {"name", "Auto-Counting"}, {"value", defaultsValueOr("autopedometeropen", 1)}},
        {{"cellType", 0}, {"name", "Voice"}, {"value", defaultsValueOr(ZVSportTool::kVoiceTypeKey, "中文")}},
    });
    Json en = {
        {"isLogin", ZVAppInstance::hasLogin()},
        {"sectionNames", Json::array({"Run Settings"})},
        {"settingItems", Json::array({std::move(items)})},
    };
    return Json{{"en", std::move(en)}};
}

// The quick actions follow the recording flag of the sport tool.
void switchQuickActions(ZVSportTool::QuickActions which) {
    auto mgr = ZVAppInstance::shortCutMgr();
    switch (which) {
        case ZVSportTool::QuickActions::Defaults: mgr->initShortCutItem(); break;
        case ZVSportTool::QuickActions::OutdoorRun: mgr->outdoorRuningShortCutItem(); break;
        case ZVSportTool::QuickActions::IndoorRun: mgr->indoorRuningShortCutItem(); break;
        case ZVSportTool::QuickActions::Ride: mgr->rideBikeShortCutItem(); break;
    }
}

}  // namespace

std::shared_ptr<ZVStatisticsMgr> ZVAppInstance::statisticsMgr() {
    auto& s = appState();
    if (!s.statisticsMgr) s.statisticsMgr = std::make_shared<ZVStatisticsMgr>();
    return s.statisticsMgr;
}

std::shared_ptr<ZVShortCutMgr> ZVAppInstance::shortCutMgr() {
    auto& s = appState();
    if (!s.shortCutMgr) {
        s.shortCutMgr = std::make_shared<ZVShortCutMgr>();
        ZVSportTool::setQuickActionSwitch(switchQuickActions);
    }
    return s.shortCutMgr;
}

std::shared_ptr<ZVLangMgr> ZVAppInstance::langMgr() {
    auto& s = appState();
    if (!s.langMgr) s.langMgr = std::make_shared<ZVLangMgr>();
    return s.langMgr;
}

std::shared_ptr<MSPreference> ZVAppInstance::sharedAppPreference() {
    std::string path = MSFileKit::documentDirPath() + kPreferenceName;
    std::lock_guard<std::mutex> lock(gPreferenceMutex);
    if (!gPreference || gPreference->path() != path) gPreference = MSPreference::initWithPath(path);
    return gPreference;
}

void ZVAppInstance::loadLoginStateFromOld() {
    auto& defaults = platform::UserDefaults::standard();
    std::optional<platform::DefaultsValue> isLogin = defaults.object("islogin");
    if (isLogin && isLogin->type == platform::DefaultsType::Text && isLogin->value == "yes") {
        std::optional<Json> user = defaults.dictionaryForKey("myusermodel");
        if (user && user->contains("user_id")) setLoginState((*user)["user_id"]);
        return;
    }
    if (std::optional<Json> deviceId = defaults.jsonForKey("mydeviceuserid")) setUserId(*deviceId);
}

bool ZVAppInstance::setLoginState(const Json& userId) {
    std::optional<std::int64_t> id = ZVUserIdFromJson(userId);
    if (!id) {
        MSLOG_WARNING("refused a sign-in with a user id that is not a number: %@", userId.dump());
        return false;
    }
    auto pref = sharedAppPreference();
    pref->beginTransaction();
    pref->setObject(Json("YES"), kLoginKey);
    pref->setObject(Json(*id), kUserIdKey);
    pref->commitTransaction();
    ZVUserInstance::reloadUserPreference();
    ZVUserInstance::accountMgr()->getUserInfo();
    return true;
}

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
    return v && v->is_string() && v->get_ref<const std::string&>() == "YES";
}

void ZVAppInstance::removeLogin() {
    auto pref = sharedAppPreference();
    pref->removeByKey(kLoginKey);
    pref->removeByKey(kUserIdKey);
    ZVUserInstance::clearLogin();
}

std::int64_t ZVAppInstance::userId() {
    std::optional<Json> v = sharedAppPreference()->objectForKey(kUserIdKey);
    if (!v) return kNoUserId;
    return ZVUserIdFromJson(*v).value_or(kNoUserId);
}

bool ZVAppInstance::hasUserId() {
    // A stored value that is not a whole number (a hand-edited file) counts
    // as no id, so it never names a file.
    std::optional<Json> v = sharedAppPreference()->objectForKey(kUserIdKey);
    return v && ZVUserIdFromJson(*v).has_value();
}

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
        s.meModel = std::make_shared<const ZVMeSections>(it != table.end() ? ZVMeSectionsFromJson(*it) : ZVMeSections());
    }
    return s.meModel;
}

std::shared_ptr<ZVMeCellModel> ZVAppInstance::getMeCellModelById(std::int64_t cellId) {
    return ZVMeCellById(*meVcModel(), cellId);
}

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

void ZVAppInstance::resetMeSettingModel() {
    auto& s = appState();
    s.settingsTable.reset();
    s.settingsModel.reset();
}

std::shared_ptr<ZVUMConfig> ZVAppInstance::UMOnlineConfig() {
    auto& s = appState();
    ZVUMConfig::setInUseSource(&ZVAppInstance::UMOnlineConfig);
    if (s.onlineConfig) return s.onlineConfig;
    if (!s.onlineParamsRead) {
        s.onlineParamsRead = true;
        s.onlineParams = platform::UserDefaults::standard().dictionaryForKey(kOnlineConfigDefaultsKey).value_or(Json());
    }
    s.onlineConfig = ZVUMConfig::instanceByDic(s.onlineParams);
    return s.onlineConfig;
}

void ZVAppInstance::setUMOnlineConfig(const Json& dic) {
    auto& s = appState();
    s.onlineParamsRead = true;
    s.onlineParams = dic;
    s.onlineConfig = ZVUMConfig::instanceByDic(s.onlineParams);
    ZVUMConfig::setInUseSource(&ZVAppInstance::UMOnlineConfig);
}

std::int64_t ZVAppInstance::m7StepSpeedFilter() { return UMOnlineConfig()->m7StepSpeed(); }

std::shared_ptr<ZVFBConfig> ZVAppInstance::fbOnlineConfig() {
    auto& s = appState();
    if (!s.fbConfig) {
        s.fbConfig = ZVFBConfig::initWithDic({
            {"appLinkStr", platform::Settings::shared().text(kAppInviteLinkSetting)},
            {"appInvitePreviewImageStr", ""},
        });
    }
    return s.fbConfig;
}

void ZVAppInstance::resetForTesting() {
    ZVSportTool::setQuickActionSwitch(nullptr);
    ZVUMConfig::setInUseSource(nullptr);
    appState() = AppState();
    std::lock_guard<std::mutex> lock(gPreferenceMutex);
    gPreference.reset();
}
