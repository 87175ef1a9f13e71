#pragma once
#include <memory>
#include <string>

#include "platform/ui/navigation.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {
class View;
}
namespace platform::widgets {
class ProgressHUD;
}

// Busy indicators and short hints for any screen of the chat. A screen has
// at most one current HUD: a new one replaces the one on screen.
namespace ZVChatHud {

void showHudInView(platform::ui::ViewController& screen, platform::ui::View* view, const std::string& hint);
// Hides the screen's HUD (it stays the screen's until the next one).
void hideHud(platform::ui::ViewController& screen);
std::shared_ptr<platform::widgets::ProgressHUD> HUD(const platform::ui::ViewController& screen);
void setHUD(platform::ui::ViewController& screen, std::shared_ptr<platform::widgets::ProgressHUD> hud);
// A text that lets touches through and goes after 2 s, 200 points below the
// middle of a 568-point screen (150 on others), plus `yOffset`.
std::shared_ptr<platform::widgets::ProgressHUD> showHint(const std::string& text, float yOffset = 0);

}  // namespace ZVChatHud

// A tap anywhere on the screen's view ends editing while the keyboard shows.
namespace ZVChatKeyboard {

void setupForDismissKeyboard(platform::ui::ViewController& screen);
void tapAnywhereToDismissKeyboard(platform::ui::ViewController& screen);

}  // namespace ZVChatKeyboard

// The plain base of the chat's list screens: content not under the bars.
class BaseViewController : public platform::ui::ViewController {
public:
    void viewDidLoad() override;
    // How much of the view's top a translucent navigation bar covers (0
    // when none shows or an opaque bar leaves the view below it).
    double coveredTop();
};

// The chat's plain navigation container.
class EMNavigationController : public platform::ui::NavigationController {
public:
    using platform::ui::NavigationController::NavigationController;
    static std::shared_ptr<EMNavigationController> initWithRootViewController(
        std::shared_ptr<platform::ui::ViewController> root);
};
