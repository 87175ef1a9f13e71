/*
 * Takes the sign-in screen's class name from the localized strings and builds it through the
 * factory; without a window or a screen, the current root stays as it is.
 */
#include <any>

#include "foundation/lang/ms_localizable.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/window.h"
#include "shell/app/zv_app_delegate.h"

void ZVAppDelegate::gotoLoginController() {
    if (!window_) return;
    const std::string name = MSLocalizable::shared().localizedStringForKey("vc.login");
    auto screen = platform::ui::ScreenFactory::create(name, {{"appWindow", std::any(window_)}});
    if (!screen) return;
    window_->setRootViewController(std::make_shared<platform::ui::NavigationController>(screen));
}
