#pragma once
// The app-wide state hub: the app preference file with the signed-in flag
// and the user id, the app-wide managers of the shell, the built-in Me and
// international settings tables, the online configuration and the app-invite
// configuration. Class operations only; main thread (the app preference is
// also made safely under concurrent first calls).
//
// The user id is the signed-in user's id or, while nobody is signed in, the
// device user id the server issued; -99 when there is none. So having a user
// id and being signed in are two states:
//
//   ZVAppInstance::setUserId(Json(5001));       // device id: hasUserId, !hasLogin
//   ZVAppInstance::setLoginState(Json(731));    // signed in as 731
//   ZVAppInstance::removeLogin();               // signed out, no id (-99)
#include <cstdint>
#include <memory>

#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/models/zv_me_cell_model.h"
#include "platform/runtime/json.h"

class MSPreference;
class ZVFBConfig;
class ZVUserSetting;

class ZVAppInstance {
public:
    ZVAppInstance() = delete;

    static constexpr const char* kPreferenceName = "zelvo_app_preference";
    static constexpr const char* kLoginKey = "app_is_login_key";
    static constexpr const char* kUserIdKey = "APP_USER_ID_KEY";
    static constexpr std::int64_t kNoUserId = -99;
    // Settings: the mall web base URL (scheme and host, no trailing slash)
    // and the Facebook app-invite link.
    static constexpr const char* kMallBaseUrlSetting = "web.mall_base_url";
    static constexpr const char* kAppInviteLinkSetting = "facebook.app_invite_link";

    // Fills the slots (checked: an empty one stops the program, naming it).
    // The shell's managers and the online configuration come from the
    // layers above (foundation/hubs/zv_hub_wiring.h).
    static void install(ZVAppHubWiring wiring);
    static bool wired();

    // The shell's app-wide managers, each made on first use.
    static std::shared_ptr<ZVStatisticsMgr> statisticsMgr();
    static std::shared_ptr<ZVShortCutMgr> shortCutMgr();
    static std::shared_ptr<ZVLangMgr> langMgr();

    // <Documents>/zelvo_app_preference, opened once (again after the device
    // folder changed).
    static std::shared_ptr<MSPreference> sharedAppPreference();

    // Brings the older login keys of the standard user defaults ("islogin",
    // "myusermodel", "mydeviceuserid") into the app preference. Run at every
    // launch; it never removes them.
    static void loadLoginStateFromOld();
    // Signed in as that user (one write of the file), reopens the per-user
    // preference and asks for the profile. A value that is not a whole-number
    // id is refused (false, nothing changes).
    static bool setLoginState(const Json& userId);
    // Stores the id (the signed-in flag stays as it is) and reopens the
    // per-user preference. Refuses what is not a whole-number id.
    static bool setUserId(const Json& userId);
    static bool hasLogin();
    // Drops the flag and the id, then clears the account fetch mark. The
    // per-user preference and managers stay until the next id.
    static void removeLogin();
    static std::int64_t userId();  // kNoUserId when none
    static bool hasUserId();

    // The built-in Me model of the language current at its first use (kept
    // for the process); empty sections for a language without a table.
    static std::shared_ptr<const ZVMeSections> meVcModel();
    // {"zh-Hans": [sections of cell dictionaries], "en": [...]}.
    static const Json& meVcAllLangModel();
    static std::shared_ptr<ZVMeCellModel> getMeCellModelById(std::int64_t cellId);

    // The international settings screen's model, built from the user
    // defaults and the sign-in state at its first use after a reset; empty
    // for languages other than "en".
    static std::shared_ptr<ZVUserSetting> meSettingsModel();
    static void resetMeSettingModel();

    // The online configuration: the cached parameters (read once from the
    // user defaults) over the built-in defaults. Never null.
    static std::shared_ptr<ZVUMConfig> UMOnlineConfig();
    // New parameters: replaces the cache and rebuilds the configuration.
    static void setUMOnlineConfig(const Json& dic);
    static std::int64_t m7StepSpeedFilter();

    static std::shared_ptr<ZVFBConfig> fbOnlineConfig();

    // Forgets everything the hub made (tests: a fresh device per test); the
    // wiring stays.
    static void resetForTesting();
    // Forgets the wiring too (tests of the launch check).
    static void unwireForTesting();
};
