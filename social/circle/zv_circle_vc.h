#pragma once
// The circle tab (third tab of the root tab bar): the circle main page of the
// circle web host with the signed-in user's id, under the tab's own bar with
// the create-circle entry. The page reloads at the first appearance, at once
// on NTF_CIRCLR_MAIN_REFRESH (whether the tab shows or not) and at the next
// appearance after NTF_WEB_APPEAR_REFRESH; an appearance's reload is left out
// when a page came in since it was asked for (at the first appearance, the
// page the web screen loaded itself). Each appearance nudges the chat
// sign-in ("LoginHx") while it is off and follows a pending jump home.
// Main thread.
#include <memory>
#include <string>

#include "social/circle/zv_circle_web.h"

namespace platform::webview {
class ScriptedPage;
}

class ZVCircleVC : public ZVTabWebFrameController {
public:
    static constexpr const char* kClassName = "ZVCircleVC";
    static constexpr const char* kLoginHxNotification = "LoginHx";

    ZVCircleVC();
    ~ZVCircleVC() override;
    static void registerScreen();

    // Reload the page at the next appearance.
    bool isNeedRefresh = false;
    std::shared_ptr<platform::ui::Button> createTeamBtn;

    // The addresses, built from the current user id at each call.
    static std::string circleMainUrl();
    static std::string createCircleUrl();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void msLangInit() override;
    void msBindHttpNotifycation() override;

    void refreshWeb();
    void appearNeedRefresh();
    // Opens the create-circle page on this tab's stack; the page asks for a sign-in itself.
    void createTeam();

private:
    void refreshAtAppearance();
    // The page shown when the appearance's reload was asked for (none when
    // the screen was built).
    std::weak_ptr<platform::webview::ScriptedPage> refreshAskedOn_;
};
