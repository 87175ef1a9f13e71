/*
 * Registers the settings screens and supplies the parts they share: a title bar, a grouped table
 * and the way out after a sign-out. The makers size their views from the root view and fall back
 * to fixed sizes while it has none. A sign-out first reports its outcome to the calling screen and
 * then, if it succeeded, swaps the window's root for a new tab bar.
 */
#include "profile/settings/zv_settings_screens.h"

#include "foundation/tools/zv_tools.h"
#include "platform/ui/makers.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/table_view.h"
#include "platform/ui/window.h"
#include "profile/settings/zv_about_view_controller.h"
#include "profile/settings/zv_developer_view_controller.h"
#include "profile/settings/zv_feedback_view_controller.h"
#include "profile/settings/zv_m_language_view_controller.h"
#include "profile/settings/zv_set_view_controller.h"
#include "profile/settings/zv_setting_fore_view_controller.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

// Has to run before a screen is created by its name through the factory.
void ZVRegisterSettingsScreens() {
    ZVSetViewController::registerScreen();
    ZVSettingForeViewController::registerScreen();
    ZVMLanguageViewController::registerScreen();
    ZVAboutViewController::registerScreen();
    ZVDeveloperViewController::registerScreen();
    ZVFeedbackViewController::registerScreen();
}

ZVTitleBar ZVMakeSettingsTitleBar(ui::View& root) {
    ZVTitleBar::Look look;
    look.color = Color::rgb255(28, 192, 25);
    // A root that hasn't been sized yet has width 0, so 320 stands in to keep the bar from
    // collapsing.
    look.width = root.width() > 0 ? root.width() : 320;
    look.backImage = ui::imageNamed("arrow_left_white");
    look.backFont = platform::Font::systemFont(15);
    look.backFrame = Rect::make(0, 20, 44, 44);
    return ZVTitleBar::make(root, look);
}

std::shared_ptr<ui::TableView> ZVMakeSettingsTable(ui::View& root) {
    const double w = root.width() > 0 ? root.width() : 320;
    const double h = root.height() > 0 ? root.height() : 568;
    const double top = ZVTitleBar::kHeight;
    // The table starts below the title bar and takes the rest of the height, so its bottom edge
    // meets the root's.
    auto table = std::make_shared<ui::TableView>(Rect::make(0, top, w, h - top), ui::TableViewStyle::Grouped);
    table->setContentInset({30, 0, 0, 0});
    table->scrollIndicatorInsets = {30, 0, 0, 0};
    table->separatorStyle = ui::TableViewCellSeparatorStyle::SingleLine;
    table->setBackgroundColor(Color::rgb255(239, 239, 244));
    root.addSubview(table);
    return table;
}

void ZVSignOutFromSettings(ZVSignOut::Cause cause, std::function<void(bool signedOut)> ended) {
    ZVSignOut::signOut(cause, [ended = std::move(ended)](bool signedOut, std::optional<std::int64_t>) {
        // The screen hears the outcome first, while the old tree is still in place and it can take
        // down its progress display. An empty callback is allowed.
        if (ended) ended(signedOut);
        if (signedOut) ZVShowFreshRootTabBar();
    });
}

void ZVShowFreshRootTabBar() {
    auto window = ZVTools::getMainWindow();
    // Without a main window the key window is used; with neither, the call does nothing.
    if (!window)
        if (auto* key = ui::Window::keyWindow()) window = key->sharedAs<ui::Window>();
    if (!window) return;
    // The old tree goes first, so its screens are released before the new
    // tabs subscribe.
    window->setRootViewController(nullptr);
    window->setRootViewController(ui::ScreenFactory::create("ZVRootTabBarController"));
}
