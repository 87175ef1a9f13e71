#pragma once
// The settings screens of both editions, the language choice and the about,
// developer and plain feedback screens: registered with the screen factory
// by class name (the Me screens, the sign-in screens and the settings open
// them by name), and the few parts they share.
#include <functional>
#include <memory>
#include <string>

#include "account/session/zv_sign_out.h"
#include "shell/base/zv_title_bar.h"

namespace platform::ui {
class Button;
class Label;
class TableView;
class View;
}  // namespace platform::ui

// Registers ZVSetViewController, ZVSettingForeViewController,
// ZVMLanguageViewController, ZVAboutViewController, ZVDeveloperViewController
// and ZVFeedbackViewController. The wiring calls it.
void ZVRegisterSettingsScreens();

// The title bar these screens draw themselves (the navigation bar stays
// hidden): the kit's bar in green, its back button the white arrow picture.
ZVTitleBar ZVMakeSettingsTitleBar(platform::ui::View& root);

// The grouped table under the title bar of the table screens (the
// international settings, the language choice): 30 points of inset at the
// top, single-line separators, the grouped background.
std::shared_ptr<platform::ui::TableView> ZVMakeSettingsTable(platform::ui::View& root);

// A settings screen's sign-out: ZVSignOut for the cause, then, when the user
// is signed out, a fresh root tab bar (also when the screen went away
// meanwhile). `ended` hears the outcome; it holds its screen weakly.
void ZVSignOutFromSettings(ZVSignOut::Cause cause, std::function<void(bool signedOut)> ended);

// After a sign-out: a new root tab bar in the main window, built from the
// current (signed-out) state; every screen of the old tree goes away.
void ZVShowFreshRootTabBar();
