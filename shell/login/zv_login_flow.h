#pragma once
#include <memory>
#include <string>

class MSBaseResult;
namespace platform::ui {
class NavigationController;
}

// What the screens of phone sign-in and registration share: their class
// names (they open each other through the screen factory), the settings
// they read, and the few rules they all apply.
struct ZVLoginFlow {
    static constexpr const char* kLoginClass = "ZVLoginViewController";
    static constexpr const char* kRegisterClass = "ZVRegisterViewController";
    static constexpr const char* kVerifyCodeClass = "ZVVerifyCodeViewController";
    static constexpr const char* kPasswordSetClass = "ZVPasswordSetViewController";
    static constexpr const char* kBaseProfileClass = "ZVBaseProfileViewController";
    static constexpr const char* kAccountExistClass = "ZVAccountExistController";
    static constexpr const char* kBindAccountClass = "ZVBindAccountViewController";
    static constexpr const char* kInternationalLoginClass = "ZVMLoginViewController";
    static constexpr const char* kRootTabBarClass = "ZVRootTabBarController";

    // The circle web host (QQ sign-in page "login").
    static constexpr const char* kCircleHostSetting = "web.circle_host";
    // The static web host (terms of service).
    static constexpr const char* kStaticHostSetting = "web.static_host";
    // The host of the portrait upload's two marker addresses.
    static constexpr const char* kUploadMarkerHostSetting = "account.upload_marker_host";

    // Failures the shell reports itself (network, transport, expired
    // session) or that were cancelled: a screen shows nothing for them.
    static bool isQuietFailure(const MSBaseResult& result);
    // "138 0013 8000" for an 11-character number; other texts as they are.
    static std::string groupedPhone(const std::string& phone);
    // The localised format with its one "%@" filled.
    static std::string fill(const std::string& format, const std::string& value);
    // Pops to the first screen of that class from the bottom; false when none.
    static bool popToFirst(platform::ui::NavigationController& nav, const std::string& className, bool animated);
};

// Registers the sign-in and registration screens and their interface
// descriptions with the screen factory (the wiring calls it at launch).
void ZVRegisterLoginScreens();
