/*
 * Switches the stored interface language together with the web hosts that belong to it, then has
 * the main screen built again. chooseLanguage() compares the code with the stored language first,
 * then runs setLanguage(), clears the sign-in reminder flag and calls rebuildRoot() last, so the
 * new root is built with the language already switched. The rebuild sits in a process-wide hook,
 * which is why it can be registered without an instance.
 */
#include "shell/lang/zv_lang_mgr.h"

#include "api/url/zv_url.h"
#include "foundation/hooks/zv_hook.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/runtime/user_defaults.h"

namespace {

ZVHook<void()> gLangRootRebuildHook{"ZVLangMgr.rootRebuild"};
ZVHook<void()>& langRootRebuild() { return gLangRootRebuildHook; }

bool currentIsChinese() { return MSLocalizable::shared().language() == ZVLangMgr::kChinese; }

}  // namespace

ZVLangMgr::ZVLangMgr() = default;

void ZVLangMgr::destroySystemLangChange() {
    MSLocalizable& lookup = MSLocalizable::shared();
    lookup.setLanguage(lookup.language());
    if (currentIsChinese()) {
        ZVURL::setChinaHost();
        ZVURL::setChinaGroupRunHost();
    } else {
        ZVURL::setGlobalGroupRunHost();
    }
}

void ZVLangMgr::setLanguage(const std::string& code) {
    if (code == kChinese) setChinese();
    else if (code == kEnglish) setEnglish();
}

void ZVLangMgr::setChinese() {
    if (currentIsChinese()) return;
    MSLocalizable::shared().setLanguage(kChinese);
    ZVURL::setChinaHost();
    ZVURL::setChinaGroupRunHost();
}

void ZVLangMgr::setEnglish() {
    if (!currentIsChinese()) return;
    MSLocalizable::shared().setLanguage(kEnglish);
    ZVURL::setGlobalGroupRunHost();
}

bool ZVLangMgr::chooseLanguage(const std::string& code) {
    MSLOG_INFO("change language");
    // Compared before setLanguage() runs, since a switch would make the two equal. Picking the
    // current language again keeps the reminder flag and the present root.
    if (code == MSLocalizable::shared().language()) return false;
    setLanguage(code);
    platform::UserDefaults::standard().setBool(kRemindLoginKey, false);
    rebuildRoot();
    return true;
}

void ZVLangMgr::setRootRebuild(std::function<void()> rebuild) { langRootRebuild() = std::move(rebuild); }

bool ZVLangMgr::rebuildRoot() {
    // A copy: the rebuild may register a new one.
    std::function<void()> rebuild = langRootRebuild().function();
    if (!rebuild) {
        MSLOG_WARNING("no root rebuild registered");
        return false;
    }
    rebuild();
    return true;
}
