/*
 * Keeps one busy indicator per chat screen, shows short text hints, ends editing on a tap and
 * holds the base of the list screens. The indicators live in a process-wide map keyed by the
 * screen's address, which HUD reads and setHUD writes; showHudInView and hideHud go through those
 * two. Hints go to the main window and never enter the map. The keyboard part reacts to the
 * keyboard notifications, adding a tap recogniser to the screen's view and taking it off again.
 */
#include "chat/contacts/chat_ui_base.h"

#include <algorithm>
#include <map>

#include "foundation/tools/zv_tools.h"
#include "platform/runtime/device.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/gesture.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/window.h"
#include "platform/widgets/hud.h"

namespace ui = platform::ui;
using platform::widgets::ProgressHUD;

namespace {

// Each screen's current HUD, held with the screen (dropped with it).
struct ChatHudEntry {
    // The map key is a bare address that a later screen may get again. This pointer tells whether
    // the entry still belongs to a living screen.
    std::weak_ptr<const ui::Responder> screen;
    std::shared_ptr<ProgressHUD> hud;
};
// Never freed: views must not be destroyed after the toolkit at exit.
std::map<const ui::ViewController*, ChatHudEntry>& chatHuds() {
    static auto* huds = new std::map<const ui::ViewController*, ChatHudEntry>();
    return *huds;
}
void chatHudsPrune() {
    // Runs only from setHUD, so the HUD of a screen that is gone stays in memory until some screen
    // sets its next one. HUD already treats such an entry as none.
    auto& huds = chatHuds();
    std::erase_if(huds, [](const auto& e) { return e.second.screen.expired(); });
}

}  // namespace

namespace ZVChatHud {

std::shared_ptr<ProgressHUD> HUD(const ui::ViewController& screen) {
    auto it = chatHuds().find(&screen);
    return it == chatHuds().end() || it->second.screen.expired() ? nullptr : it->second.hud;
}

void setHUD(ui::ViewController& screen, std::shared_ptr<ProgressHUD> hud) {
    chatHudsPrune();
    // The screen must be owned by a shared_ptr by now. Otherwise weak_from_this is empty, the
    // entry counts as expired at once and HUD returns null.
    chatHuds()[&screen] = ChatHudEntry{screen.weak_from_this(), std::move(hud)};
}

void showHudInView(ui::ViewController& screen, ui::View* view, const std::string& hint) {
    if (!view) return;
    // The one on screen goes: two busy boxes never stack.
    if (auto old = HUD(screen)) {
        // Set before hiding, so that the old box also leaves its parent view instead of staying
        // there unseen.
        old->removeFromSuperViewOnHide = true;
        old->hide(false);
    }
    auto hud = std::make_shared<ProgressHUD>(view->bounds());
    hud->setLabelText(hint);
    view->addSubview(hud);
    hud->show(true);
    setHUD(screen, hud);
}

void hideHud(ui::ViewController& screen) {
    if (auto hud = HUD(screen)) hud->hide(true);
}

std::shared_ptr<ProgressHUD> showHint(const std::string& text, float yOffset) {
    auto window = ZVTools::getMainWindow();
    // Without a main window there is no hint, so callers must expect null.
    if (!window) return nullptr;
    auto hud = ProgressHUD::showHUDAddedTo(window.get(), true);
    hud->userInteractionEnabled = false;
    hud->setMode(platform::widgets::HUDMode::Text);
    hud->setLabelText(text);
    hud->margin = 10;
    const double screenHeight = platform::Device::current().screenBounds.height();
    hud->yOffset = (screenHeight == 568 ? 200 : 150) + yOffset;
    hud->removeFromSuperViewOnHide = true;
    hud->hide(true, 2);
    return hud;
}

}  // namespace ZVChatHud

namespace ZVChatKeyboard {

// Call it once per screen, since each call registers another recogniser with its two observers.
// The screen must already be owned by a shared_ptr, because shared_from_this throws otherwise, as
// it would in a constructor.
void setupForDismissKeyboard(ui::ViewController& screen) {
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    std::weak_ptr<ui::ViewController> weak = std::static_pointer_cast<ui::ViewController>(screen.shared_from_this());
    tap->addTarget([weak](ui::GestureRecognizer&) {
        if (auto s = weak.lock()) tapAnywhereToDismissKeyboard(*s);
    });
    auto& center = platform::NotificationCenter::defaultCenter();
    // Owned by the recogniser: the pair lives as long as the process, and
    // does nothing once the screen is gone.
    center.addObserver(tap.get(), ui::kKeyboardWillShowNotification, [weak, tap](const platform::Notification&) {
        if (auto s = weak.lock()) s->view()->addGestureRecognizer(tap);
    });
    center.addObserver(tap.get(), ui::kKeyboardWillHideNotification, [weak, tap](const platform::Notification&) {
        if (auto s = weak.lock()) s->view()->removeGestureRecognizer(tap.get());
    });
}

void tapAnywhereToDismissKeyboard(ui::ViewController& screen) { screen.view()->endEditing(true); }

}  // namespace ZVChatKeyboard

void BaseViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    edgesForExtendedLayout = 0;
}

double BaseViewController::coveredTop() {
    auto* nav = navigationController();
    auto* bar = nav ? nav->navigationBar() : nullptr;
    if (!bar || nav->isNavigationBarHidden() || !bar->translucent() || !isViewLoaded()) return 0;
    // A bar ending at 64 over a view starting at 0 covers 64 points; a view that starts at 64
    // gives 0. The lower bound keeps a view further down from giving a negative inset.
    return std::max(0.0, bar->frame().maxY() - view()->frame().y());
}

std::shared_ptr<EMNavigationController> EMNavigationController::initWithRootViewController(
    std::shared_ptr<ui::ViewController> root) {
    return std::make_shared<EMNavigationController>(std::move(root));
}
