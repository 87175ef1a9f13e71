/*
 * Resolves the screen in front in two steps, first settling on a normal-level window and then
 * asking that window for a controller.
 */
#include "account/session/zv_account_manager.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

platform::ui::ViewController* ZVAccountManager::frontViewController() {
    platform::ui::Window* window = platform::ui::Window::keyWindow();
    if (!window || window->windowLevel != platform::ui::kWindowLevelNormal) {
        window = nullptr;
        for (platform::ui::Window* w : platform::ui::Window::windows()) {
            if (w->windowLevel == platform::ui::kWindowLevelNormal) {
                window = w;
                break;
            }
        }
    }
    if (!window) return nullptr;
    const auto& subviews = window->subviews();
    // A first subview without a controller falls through to the window's root, and that may be
    // null too.
    if (!subviews.empty() && subviews.front()->viewController()) return subviews.front()->viewController();
    return window->rootViewController().get();
}
