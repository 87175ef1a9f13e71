/*
 * Puts progress HUDs on views in two independent ways. The shared way keeps a single HUD in hud_:
 * the show calls go through showShared, which creates it or reuses it and moves it to the new
 * view, while timed messages and delayed hides arm a timer that ends in removeHUDFromSuperView.
 * The tagged way stores nothing in the manager: a loading HUD is found again by its tag among the
 * direct subviews of its view.
 */
#include "shell/hud/loading_view_manager.h"

#include "foundation/lang/ms_localizable.h"
#include "platform/runtime/main_thread.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/image_view.h"
#include "platform/widgets/hud.h"

using platform::widgets::HUDMode;
using platform::widgets::ProgressHUD;
namespace ui = platform::ui;

namespace {
std::unique_ptr<LoadingViewManager>& instance() {
    static std::unique_ptr<LoadingViewManager> shared;
    return shared;
}

// The view's own subview carrying the tag (its descendants are not searched).
std::shared_ptr<ui::View> taggedSubview(ui::View* view, int tag) {
    for (auto& sub : view->subviews())
        if (sub->tag == tag) return sub;
    return nullptr;
}
}  // namespace

LoadingViewManager& LoadingViewManager::sharedInstance() {
    auto& shared = instance();
    if (!shared) shared = std::make_unique<LoadingViewManager>();
    return *shared;
}

void LoadingViewManager::releaseInstance() { instance().reset(); }

// The timer callbacks hold a bare this, so pending ones must be invalidated before the manager
// goes away.
LoadingViewManager::~LoadingViewManager() { cancelRemovals(); }

void LoadingViewManager::showShared(const std::string& text, ui::View* view, Mode mode) {
    platform::requireMainThread("LoadingViewManager::showShared");
    if (!view) return;
    if (!hud_) hud_ = std::make_shared<ProgressHUD>(view->bounds());
    switch (mode) {
        case Mode::Spinner: hud_->setMode(HUDMode::Indeterminate); break;
        case Mode::Text: hud_->setMode(HUDMode::Text); break;
        case Mode::Custom: {
            auto picture = std::make_shared<ui::ImageView>(platform::Rect::make(0, 0, 34, 34));
            picture->setBackgroundColor(platform::Color::clear());
            hud_->setCustomView(picture);
            hud_->setMode(HUDMode::CustomView);
            break;
        }
    }
    hud_->setLabelText(text);
    // On the same view the HUD stays where it is and only its mode and text change. On another
    // view it first takes that view's bounds, since the old frame came from a view that may differ
    // in size.
    if (hud_->superview() != view) {
        hud_->setFrame(view->bounds());
        view->addSubview(hud_);
    }
    hud_->show(true);
}

void LoadingViewManager::showHUDWithText(const std::string& text, ui::View* view, float duration) {
    if (!view) return;
    showShared(text, view, Mode::Text);
    scheduleRemoval(timedRemoval_, duration);
}

void LoadingViewManager::showHUDWithText(const std::string& text, ui::View* view) {
    showShared(text, view, Mode::Spinner);
}

void LoadingViewManager::showNetworkFailedText(const std::string& text, ui::View* view) {
    showShared(text, view, Mode::Custom);
}

void LoadingViewManager::showText(const std::string& text, ui::View* view) { showShared(text, view, Mode::Text); }

void LoadingViewManager::hideHUDWithText(const std::string& text, double delay) {
    platform::requireMainThread("LoadingViewManager::hideHUDWithText");
    if (!hud_) return;
    hud_->setMode(HUDMode::Text);
    hud_->setLabelText(text);
    scheduleRemoval(hideTextRemoval_, delay);
}

void LoadingViewManager::hideHUDAfterDelay(double delay) {
    platform::requireMainThread("LoadingViewManager::hideHUDAfterDelay");
    if (!hud_) return;
    scheduleRemoval(hideDelayRemoval_, delay);
}

void LoadingViewManager::removeHUDFromSuperView() {
    platform::requireMainThread("LoadingViewManager::removeHUDFromSuperView");
    // Removals still pending belong to this HUD; they must not take the next one.
    cancelRemovals();
    // Posted before hud_ is cleared, and also when there is no HUD to remove.
    platform::NotificationCenter::defaultCenter().post(k_notification_name_removeHUD);
    if (hud_) hud_->removeFromSuperview();
    hud_.reset();
}

void LoadingViewManager::scheduleRemoval(std::shared_ptr<platform::Timer>& slot, double delay) {
    // Invalidating the old timer makes the newest delay of this slot the one that counts: 2 s
    // asked at 0 s and again at 1 s removes at 3 s. Timers in the other slots keep running, and
    // whichever fires first cancels the rest through removeHUDFromSuperView.
    if (slot) slot->invalidate();
    slot = platform::RunLoop::main().postAfter(delay, [this] { removeHUDFromSuperView(); });
}

void LoadingViewManager::cancelRemovals() {
    // Walks over pointers to the slots, so that the reset empties the members themselves and not
    // copies.
    for (auto* slot : {&timedRemoval_, &hideTextRemoval_, &hideDelayRemoval_}) {
        if (*slot) (*slot)->invalidate();
        slot->reset();
    }
}

void LoadingViewManager::showLoadingViewInView(ui::View* view, const std::string& text, std::int32_t viewTag) {
    if (!view) return;
    if (auto existing = taggedSubview(view, viewTag)) {
        // A subview that carries the tag without being a ProgressHUD is left unchanged, and no HUD
        // is added beside it.
        if (auto hud = std::dynamic_pointer_cast<ProgressHUD>(existing)) hud->setLabelText(text);
        return;
    }
    auto hud = std::make_shared<ProgressHUD>(view->bounds());
    hud->tag = viewTag;
    hud->setMode(HUDMode::Indeterminate);
    hud->setLabelText(text);
    view->addSubview(hud);
    hud->show(true);
}

void LoadingViewManager::removeLoadingView(ui::View* view, std::int32_t viewTag) {
    if (!view) return;
    if (auto existing = taggedSubview(view, viewTag)) existing->removeFromSuperview();
}

void LoadingViewManager::showLoadViewWithText(const std::string& text, bool, bool, ui::View* view) {
    sharedInstance().showLoadingViewInView(view, text, kLoadingViewTag);
}

void LoadingViewManager::showLoadViewInView(ui::View* view) {
    if (!view) return;
    showLoadViewWithText(MSLocalizedString("LoadingViewManager.loading.text"), true, true, view);
}

void LoadingViewManager::hideLoadViewInView(ui::View* view) {
    if (!view) return;
    sharedInstance().removeLoadingView(view, kLoadingViewTag);
}
