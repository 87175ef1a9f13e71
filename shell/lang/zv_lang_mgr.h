#pragma once
#include <functional>
#include <string>

// Applies an interface-language choice ("zh-Hans" or "en") and the group-run
// web host of its edition. It keeps no state; one instance per process, made
// by the app-state hub (ZVAppInstance::langMgr). Main thread.
//
// A choice made on the language screen goes through chooseLanguage(), which
// ends by asking for a new root screen: the whole main screen is built again
// in the new language. Whoever owns the window registers that rebuild with
// setRootRebuild() at launch.
class ZVLangMgr {
public:
    static constexpr const char* kChinese = "zh-Hans";
    static constexpr const char* kEnglish = "en";
    // Standard user default (bool): the home screen has offered the sign-in.
    static constexpr const char* kRemindLoginKey = "is_remind_login";

    ZVLangMgr();
    ZVLangMgr(const ZVLangMgr&) = delete;
    ZVLangMgr& operator=(const ZVLangMgr&) = delete;

    // At launch: stores the current language again (so it stays in force
    // when the phone's language changes) and selects its group-run host.
    void destroySystemLangChange();
    // "zh-Hans" -> setChinese, "en" -> setEnglish; any other code does nothing.
    void setLanguage(const std::string& code);
    // To Chinese unless it is the current language already.
    void setChinese();
    // To English only from Chinese.
    void setEnglish();

    // The language screen's confirmation: false (nothing happens) when the
    // code is the current language; otherwise switches, lets the home screen
    // offer the sign-in again, and rebuilds the root screen.
    bool chooseLanguage(const std::string& code);

    // The rebuild of the main window's root screen (a new root tab bar);
    // an empty function removes it.
    static void setRootRebuild(std::function<void()> rebuild);
    // Runs the registered rebuild; false when none is registered.
    static bool rebuildRoot();
};
