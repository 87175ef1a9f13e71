#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class Timer;
}
namespace platform::ui {
class View;
}
namespace platform::widgets {
class ProgressHUD;
}

// Posted (no object) whenever the shared HUD is removed.
inline constexpr const char* k_notification_name_removeHUD = "k_notification_name_removeHUD";

// Progress HUDs on any view, for code that is not a base screen: one shared
// HUD for texts and timed messages, and tagged loading HUDs that several
// views can carry at once. Main thread only.
class LoadingViewManager {
public:
    static constexpr int kLoadingViewTag = 9999;

    static LoadingViewManager& sharedInstance();
    // Drops the shared instance; the next sharedInstance() makes a new one.
    static void releaseInstance();

    LoadingViewManager() = default;
    ~LoadingViewManager();
    LoadingViewManager(const LoadingViewManager&) = delete;
    LoadingViewManager& operator=(const LoadingViewManager&) = delete;

    // The shared HUD, null when none is shown.
    const std::shared_ptr<platform::widgets::ProgressHUD>& HUD() const { return hud_; }

    // ---- the shared HUD
    // Text only, removed after `duration` seconds (an earlier timed removal is dropped).
    void showHUDWithText(const std::string& text, platform::ui::View* view, float duration);
    // A spinner with the text, until removed.
    void showHUDWithText(const std::string& text, platform::ui::View* view);
    // The text over an empty 34 x 34 picture, until removed.
    void showNetworkFailedText(const std::string& text, platform::ui::View* view);
    // Text only, until removed.
    void showText(const std::string& text, platform::ui::View* view);
    // With a shared HUD: text only with the new text, removed after `delay`.
    void hideHUDWithText(const std::string& text, double delay);
    // With a shared HUD: removed after `delay`.
    void hideHUDAfterDelay(double delay);
    // Posts k_notification_name_removeHUD, takes the HUD off its view and forgets it.
    void removeHUDFromSuperView();

    // ---- tagged loading HUDs
    void showLoadingViewInView(platform::ui::View* view, const std::string& text,
                               std::int32_t viewTag = kLoadingViewTag);
    void removeLoadingView(platform::ui::View* view, std::int32_t viewTag = kLoadingViewTag);
    // The flags are accepted and change nothing.
    static void showLoadViewWithText(const std::string& text, bool shimmering, bool blurEffect,
                                     platform::ui::View* view);
    static void showLoadViewInView(platform::ui::View* view);
    static void hideLoadViewInView(platform::ui::View* view);

private:
    enum class Mode { Spinner, Text, Custom };
    void showShared(const std::string& text, platform::ui::View* view, Mode mode);
    // Removes the shared HUD after `delay`, through `slot` (a new schedule
    // in the same slot replaces the earlier one).
    void scheduleRemoval(std::shared_ptr<platform::Timer>& slot, double delay);
    void cancelRemovals();

    std::shared_ptr<platform::widgets::ProgressHUD> hud_;
    // The removal of the last timed message and those of the last hide of
    // each kind: the two hides do not replace each other's removal, the
    // sooner one wins.
    std::shared_ptr<platform::Timer> timedRemoval_, hideTextRemoval_, hideDelayRemoval_;
};
