#pragma once
// The settings screens of both editions, the language choice and the about,
// developer and plain feedback screens: registered with the screen factory
// by class name (the Me screens, the sign-in screens and the settings open
// them by name), and the few parts they share.
#include <memory>
#include <string>

namespace platform::ui {
class Button;
class Label;
class View;
}  // namespace platform::ui

// Registers ZVSetViewController, ZVSettingForeViewController,
// ZVMLanguageViewController, ZVAboutViewController, ZVDeveloperViewController
// and ZVFeedbackViewController. The wiring calls it.
void ZVRegisterSettingsScreens();

// The title bar these screens draw themselves (the navigation bar stays
// hidden): a green band of 64 points with the title centred and a back
// button on the left.
struct ZVSettingsTitleBar {
    static constexpr double kHeight = 64;
    std::shared_ptr<platform::ui::View> bar;
    std::shared_ptr<platform::ui::Label> title;
    std::shared_ptr<platform::ui::Button> back;
};
ZVSettingsTitleBar ZVMakeSettingsTitleBar(platform::ui::View& root);

// After a sign-out: a new root tab bar in the main window, built from the
// current (signed-out) state; every screen of the old tree goes away.
void ZVShowFreshRootTabBar();
