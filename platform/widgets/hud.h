#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace platform {
class Timer;
}

namespace platform::widgets {

enum class HUDMode { Indeterminate, Determinate, Text, CustomView };
// Stock pictures for status messages.
enum class HUDIcon { None, Success, Error, Info };

// A progress overlay: a rounded box centred over a view, with a spinner, a
// progress ring, a custom view or text only, a label and a details label.
// Hiding after a delay runs on the run loop clock; animated show/hide fade
// over kFadeDuration.
class ProgressHUD : public ui::View {
public:
    static constexpr double kFadeDuration = 0.3;

    ProgressHUD();
    explicit ProgressHUD(const Rect& frame);

    // A new HUD over `view`, shown, and removed from it when hidden.
    static std::shared_ptr<ProgressHUD> showHUDAddedTo(ui::View* view, bool animated);
    // The top-most HUD of the view (null when none).
    static ProgressHUD* HUDForView(ui::View* view);
    static bool hideHUDForView(ui::View* view, bool animated);
    static size_t hideAllHUDsForView(ui::View* view, bool animated);
    // A text-only HUD that hides itself after `seconds`.
    static std::shared_ptr<ProgressHUD> showText(ui::View* view, const std::string& text, double seconds = 1.5);
    // A status message with an icon, in a box of `background` colour.
    static std::shared_ptr<ProgressHUD> showStatus(ui::View* view, HUDIcon icon, const std::string& text,
                                                   double seconds, Color background = Color::black().withAlpha(0.8),
                                                   std::function<void()> completion = {});

    HUDMode mode() const { return mode_; }
    void setMode(HUDMode m);
    const std::string& labelText() const { return labelText_; }
    void setLabelText(const std::string& t);
    const std::string& detailsLabelText() const { return detailsText_; }
    void setDetailsLabelText(const std::string& t);
    const std::shared_ptr<ui::View>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<ui::View> v);
    void setIcon(HUDIcon icon);  // a custom view with a stock picture
    double progress() const { return progress_; }
    void setProgress(double p);

    Color color = Color::black().withAlpha(0.8);  // the box
    Color labelColor = Color::white();
    Font labelFont = Font::boldSystemFont(16);
    Font detailsLabelFont = Font::boldSystemFont(12);
    double margin = 20;
    double cornerRadius = 10;
    double xOffset = 0, yOffset = 0;
    Size minSize{0, 0};
    bool square = false;
    bool dimBackground = false;
    bool removeFromSuperViewOnHide = false;
    // Runs once the HUD is hidden (after the fade when animated).
    std::function<void()> completionBlock;

    void show(bool animated);
    void hide(bool animated);
    // Hides `delay` seconds from now on the run loop clock; a new show cancels it.
    void hide(bool animated, double delay);
    bool isShowing() const { return showing_; }

    ui::Label* label() const { return label_.get(); }
    ui::Label* detailsLabel() const { return details_.get(); }
    ui::ActivityIndicator* indicator() const { return indicator_.get(); }
    // The box in the HUD's coordinates.
    Rect boxFrame() const;

    void layoutSubviews() override;
    bool drawsContent() const override { return dimBackground; }
    void drawRect(gfx::Context& ctx, const Rect& rect) override;

private:
    void build();
    void finishHide();
    void cancelTimers();

    HUDMode mode_ = HUDMode::Indeterminate;
    std::string labelText_, detailsText_;
    double progress_ = 0;
    bool showing_ = false;
    std::shared_ptr<ui::View> box_, ring_, customView_;
    std::shared_ptr<ui::Label> label_, details_;
    std::shared_ptr<ui::ActivityIndicator> indicator_;
    std::shared_ptr<Timer> hideTimer_, fadeTimer_;
};

}  // namespace platform::widgets
