/*
 * Shows a progress or status box centred over a view, on a background that darkens towards the
 * edges. Setters mostly store values and ask for a layout pass; layoutSubviews then picks the
 * element for the mode, measures the texts and sizes the box around them. Showing is immediate,
 * while hiding may pass through a delay timer and then a fade timer before finishHide takes the
 * HUD down and runs the completion block. The showing_ flag and the two timers tie these steps
 * together: show cancels a pending hide, and hide does nothing unless the HUD is showing.
 */
#include "platform/widgets/hud.h"

#include <cmath>

#include "platform/graphics/context.h"
#include "platform/runtime/run_loop.h"

namespace platform::widgets {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The determinate mode's ring.
class ProgressRing : public ui::View {
public:
    // The HUD creates this ring and keeps it in ring_. The plain pointer back lets each draw read
    // the current progress, so the ring stores no copy.
    explicit ProgressRing(const ProgressHUD* hud) : View(Rect::make(0, 0, 37, 37)), hud_(hud) {}
    bool drawsContent() const override { return true; }
    void drawRect(gfx::Context& ctx, const Rect& r) override {
        Rect c = r.insetBy(2, 2);
        ctx.setStrokeColor(Color::white());
        ctx.setLineWidth(2);
        ctx.strokeEllipse(c);
        ctx.beginPath();
        ctx.moveTo(c.center());
        // The slice starts at -kPi / 2, the top of the circle, and grows with progress: 0.25 ends
        // at angle 0, a quarter turn. A rect 37 wide is inset to 33, so the slice radius is 16.5 -
        // 2 = 14.5, which leaves a gap inside the outline.
        ctx.addArc(c.center(), c.width() / 2 - 2, -kPi / 2, -kPi / 2 + 2 * kPi * hud_->progress(), true);
        ctx.closePath();
        ctx.setFillColor(Color::white());
        ctx.fillPath();
    }

private:
    const ProgressHUD* hud_;
};

class IconView : public ui::View {
public:
    explicit IconView(HUDIcon icon) : View(Rect::make(0, 0, 28, 28)), icon_(icon) {}
    bool drawsContent() const override { return true; }
    void drawRect(gfx::Context& ctx, const Rect& r) override {
        Rect c = r.insetBy(2, 2);
        ctx.setStrokeColor(Color::white());
        ctx.setLineWidth(2);
        ctx.setLineCap(gfx::LineCap::Round);
        ctx.strokeEllipse(c);
        // Points below are fractions of the circle's width, used for both axes, so the marks scale
        // with the view but expect it to be square. At 28 wide, w is 24 and the tick starts at x =
        // 2 + 6 = 8.
        double x = c.x(), y = c.y(), w = c.width();
        switch (icon_) {
            case HUDIcon::Success:
                ctx.stroke(gfx::Path::polyline(
                    {{x + w * 0.25, y + w * 0.52}, {x + w * 0.43, y + w * 0.7}, {x + w * 0.75, y + w * 0.33}}));
                break;
            case HUDIcon::Error:
                ctx.stroke(gfx::Path::polyline({{x + w * 0.32, y + w * 0.32}, {x + w * 0.68, y + w * 0.68}}));
                ctx.stroke(gfx::Path::polyline({{x + w * 0.68, y + w * 0.32}, {x + w * 0.32, y + w * 0.68}}));
                break;
            case HUDIcon::Info:
                // Half the dot's width of 3 is taken off to centre it over the stem.
                ctx.fillEllipse(Rect::make(x + w / 2 - 1.5, y + w * 0.22, 3, 3));
                ctx.stroke(gfx::Path::polyline({{x + w / 2, y + w * 0.42}, {x + w / 2, y + w * 0.76}}));
                break;
            case HUDIcon::None: break;
        }
    }

private:
    HUDIcon icon_;
};

}  // namespace

ProgressHUD::ProgressHUD() : ProgressHUD(Rect::make(0, 0, 320, 568)) {}

ProgressHUD::ProgressHUD(const Rect& frame) : View(frame) {
    // The subviews must exist before anything else runs, since show, finishHide and layoutSubviews
    // use them without a null check.
    build();
    setAlpha(0);
    setHidden(true);
}

void ProgressHUD::build() {
    box_ = ui::make<ui::View>(Rect::make(0, 0, 100, 100));
    box_->userInteractionEnabled = false;
    addSubview(box_);
    indicator_ = ui::make<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::WhiteLarge);
    indicator_->setFrame(Rect::make(0, 0, 37, 37));
    // Visibility follows the mode and is set in layoutSubviews, so stopping the animation must not
    // hide the indicator by itself.
    indicator_->setHidesWhenStopped(false);
    box_->addSubview(indicator_);
    label_ = ui::make<ui::Label>();
    label_->textAlignment = ui::TextAlignment::Center;
    box_->addSubview(label_);
    details_ = ui::make<ui::Label>();
    details_->textAlignment = ui::TextAlignment::Center;
    // Zero lifts the line limit, so the details can wrap, while the main label is measured as one
    // line.
    details_->numberOfLines = 0;
    box_->addSubview(details_);
}

std::shared_ptr<ProgressHUD> ProgressHUD::showHUDAddedTo(ui::View* view, bool animated) {
    if (!view) return nullptr;
    auto hud = std::make_shared<ProgressHUD>(view->bounds());
    hud->removeFromSuperViewOnHide = true;
    // Added before show, which takes the frame from the superview.
    view->addSubview(hud);
    hud->show(animated);
    return hud;
}

ProgressHUD* ProgressHUD::HUDForView(ui::View* view) {
    if (!view) return nullptr;
    const auto& subs = view->subviews();
    // Searches from the end, so the HUD added last is found first. One that is hidden but still
    // attached is found as well.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        if (auto* hud = dynamic_cast<ProgressHUD*>(it->get())) return hud;
    return nullptr;
}

bool ProgressHUD::hideHUDForView(ui::View* view, bool animated) {
    ProgressHUD* hud = HUDForView(view);
    if (!hud) return false;
    hud->removeFromSuperViewOnHide = true;
    hud->hide(animated);
    return true;
}

size_t ProgressHUD::hideAllHUDsForView(ui::View* view, bool animated) {
    if (!view) return 0;
    // Collected first because a hide without animation removes the HUD from the view at once,
    // which would change the list being walked. The count returned includes attached HUDs that
    // were not showing.
    std::vector<std::shared_ptr<ProgressHUD>> huds;
    for (auto& s : view->subviews())
        if (auto hud = std::dynamic_pointer_cast<ProgressHUD>(s)) huds.push_back(hud);
    for (auto& hud : huds) {
        hud->removeFromSuperViewOnHide = true;
        hud->hide(animated);
    }
    return huds.size();
}

std::shared_ptr<ProgressHUD> ProgressHUD::showText(ui::View* view, const std::string& text, double seconds) {
    auto hud = showHUDAddedTo(view, true);
    if (!hud) return nullptr;
    hud->setMode(HUDMode::Text);
    hud->setLabelText(text);
    // The delay counts from this call; zero or less starts the fade straight away.
    hud->hide(true, seconds);
    return hud;
}

std::shared_ptr<ProgressHUD> ProgressHUD::showStatus(ui::View* view, HUDIcon icon, const std::string& text,
                                                     double seconds, Color background,
                                                     std::function<void()> completion) {
    auto hud = showHUDAddedTo(view, true);
    if (!hud) return nullptr;
    // The box takes its colour only during layout. Setting the field asks for no layout, but the
    // setters that follow do.
    hud->color = background;
    if (icon == HUDIcon::None) hud->setMode(HUDMode::Text);
    else hud->setIcon(icon);
    hud->setLabelText(text);
    hud->completionBlock = std::move(completion);
    hud->hide(true, seconds);
    return hud;
}

void ProgressHUD::setMode(HUDMode m) {
    mode_ = m;
    setNeedsLayout();
}

void ProgressHUD::setLabelText(const std::string& t) {
    labelText_ = t;
    setNeedsLayout();
}

void ProgressHUD::setDetailsLabelText(const std::string& t) {
    detailsText_ = t;
    setNeedsLayout();
}

void ProgressHUD::setCustomView(std::shared_ptr<ui::View> v) {
    if (customView_) customView_->removeFromSuperview();
    customView_ = std::move(v);
    // The box gets the view whatever the mode; layoutSubviews hides it unless the mode is
    // CustomView.
    if (customView_) box_->addSubview(customView_);
    setNeedsLayout();
}

void ProgressHUD::setIcon(HUDIcon icon) {
    setCustomView(icon == HUDIcon::None ? nullptr : std::make_shared<IconView>(icon));
    setMode(HUDMode::CustomView);
}

void ProgressHUD::setProgress(double p) {
    // Out-of-range values are pulled in, so 1.2 is stored as 1 and the ring never turns past a
    // full circle.
    progress_ = std::clamp(p, 0.0, 1.0);
    // The ring is created by the first layout in Determinate mode; until then the stored value is
    // enough.
    if (ring_) ring_->setNeedsDisplay();
}

void ProgressHUD::cancelTimers() {
    if (hideTimer_) hideTimer_->invalidate();
    if (fadeTimer_) fadeTimer_->invalidate();
    hideTimer_.reset();
    fadeTimer_.reset();
}

void ProgressHUD::show(bool /*animated*/) {
    // Without this, a hide left over from an earlier showing would take the HUD down again.
    cancelTimers();
    showing_ = true;
    setHidden(false);
    setAlpha(1);
    if (superview()) setFrame(superview()->bounds());
    indicator_->startAnimating();
    layoutIfNeeded();
}

void ProgressHUD::hide(bool animated) {
    // A second call during the fade ends here, so it neither restarts the fade nor runs the
    // completion block twice.
    if (!showing_) return;
    // An earlier direct hide also drops a delayed one that is still waiting.
    cancelTimers();
    showing_ = false;
    if (!animated) {
        finishHide();
        return;
    }
    // The weak pointer lets the timer fire harmlessly if the HUD has been destroyed in the
    // meantime.
    std::weak_ptr<ProgressHUD> weak = std::static_pointer_cast<ProgressHUD>(sharedView());
    fadeTimer_ = RunLoop::main().postAfter(kFadeDuration, [weak] {
        if (auto self = weak.lock()) self->finishHide();
    });
}

void ProgressHUD::hide(bool animated, double delay) {
    if (delay <= 0) {
        hide(animated);
        return;
    }
    // Only the latest delay counts: asking for 5 seconds and then for 2 hides the HUD 2 seconds
    // after the second call.
    if (hideTimer_) hideTimer_->invalidate();
    std::weak_ptr<ProgressHUD> weak = std::static_pointer_cast<ProgressHUD>(sharedView());
    hideTimer_ = RunLoop::main().postAfter(delay, [weak, animated] {
        if (auto self = weak.lock()) {
            // The timer has fired, so its handle is dropped before hide reaches cancelTimers.
            self->hideTimer_.reset();
            self->hide(animated);
        }
    });
}

void ProgressHUD::finishHide() {
    fadeTimer_.reset();
    setAlpha(0);
    setHidden(true);
    indicator_->stopAnimating();
    // Keep the HUD alive while it leaves its superview and runs the block.
    auto keep = sharedView();
    if (removeFromSuperViewOnHide) removeFromSuperview();
    if (auto done = std::move(completionBlock)) {
        // A moved-from std::function has an unspecified value, so it is cleared explicitly. Doing
        // this before the call lets the block install a new one or show the HUD again.
        completionBlock = nullptr;
        done();
    }
}

// This is the result of the last layout; text or mode set since then does not count yet.
Rect ProgressHUD::boxFrame() const { return box_->frame(); }

void ProgressHUD::layoutSubviews() {
    if (superview()) setFrame(superview()->bounds());
    const Rect b = bounds();
    // Two margins are the padding inside the box and two stay free outside it. With a width of 320
    // and a margin of 20, text gets 240 and a box sized by text is at most 280 wide.
    double maxWidth = b.width() - 4 * margin;
    box_->setBackgroundColor(color);
    box_->layer().cornerRadius = cornerRadius;

    indicator_->setHidden(mode_ != HUDMode::Indeterminate);
    if (mode_ == HUDMode::Determinate) {
        if (!ring_) {
            ring_ = std::make_shared<ProgressRing>(this);
            box_->addSubview(ring_);
        }
        ring_->setHidden(false);
    } else if (ring_) {
        ring_->setHidden(true);
    }
    if (customView_) customView_->setHidden(mode_ != HUDMode::CustomView);

    // Stays null in Text mode, and in CustomView mode when no view is set; the box then holds only
    // the texts.
    ui::View* top = nullptr;
    if (mode_ == HUDMode::Indeterminate) top = indicator_.get();
    else if (mode_ == HUDMode::Determinate) top = ring_.get();
    else if (mode_ == HUDMode::CustomView) top = customView_.get();
    // The element keeps its own size, so a custom view must be sized before the layout runs.
    Size topSize = top ? top->bounds().size : Size{};

    label_->setText(labelText_);
    label_->font = labelFont;
    label_->textColor = labelColor;
    label_->setHidden(labelText_.empty());
    Size ls = labelText_.empty() ? Size{} : measureText(labelText_, labelFont, maxWidth, 1);
    ls.width = std::min(ls.width, maxWidth);
    details_->setText(detailsText_);
    details_->font = detailsLabelFont;
    details_->textColor = labelColor;
    details_->setHidden(detailsText_.empty());
    Size ds = detailsText_.empty() ? Size{} : measureText(detailsText_, detailsLabelFont, maxWidth);

    const double gap = 4;
    double w = std::max({topSize.width, ls.width, ds.width}) + 2 * margin;
    double h = topSize.height + ls.height + ds.height + 2 * margin;
    // A gap is added only between two parts that are both present. With a 37 by 37 indicator, a 60
    // by 20 label, no details and a margin of 20, w is 60 + 40 = 100 and h is 37 + 20 + 40 + 4 =
    // 101.
    if (top && ls.height > 0) h += gap;
    if ((top || ls.height > 0) && ds.height > 0) h += gap;
    w = std::max(w, minSize.width);
    h = std::max(h, minSize.height);
    // Runs after the minimum size, so the larger side decides: 100 by 101 becomes 101 by 101.
    if (square) w = h = std::max(w, h);
    Rect box = Rect::make(std::round((b.width() - w) / 2 + xOffset), std::round((b.height() - h) / 2 + yOffset), w, h);
    box_->setFrame(box);

    // The content is centred again because minSize or square may have made the box higher than it
    // needs. In the same example y is (101 - 61) / 2 = 20, and the label lands at 20 + 37 + 4 =
    // 61. The gap conditions must match those used for h.
    double y = (h - (topSize.height + ls.height + ds.height + (top && ls.height > 0 ? gap : 0) +
                     ((top || ls.height > 0) && ds.height > 0 ? gap : 0))) /
               2;
    if (top) {
        top->setFrame(Rect::make(std::round((w - topSize.width) / 2), y, topSize.width, topSize.height));
        y += topSize.height + (ls.height > 0 ? gap : 0);
    }
    label_->setFrame(Rect::make((w - ls.width) / 2, y, ls.width, ls.height));
    y += ls.height + (ds.height > 0 ? gap : 0);
    details_->setFrame(Rect::make((w - ds.width) / 2, y, ds.width, ds.height));
}

void ProgressHUD::drawRect(gfx::Context& ctx, const Rect& rect) {
    // Dimmed background: darker towards the edges.
    double r = std::hypot(rect.width(), rect.height()) / 2;
    // The radius is half the diagonal, so the full 0.75 is reached just at the corners. For 320 by
    // 568 it is about 326, and the middle of a long side, 160 from the centre, gets about 0.37.
    ctx.drawRadialGradient(gfx::Gradient::evenly({Color::black().withAlpha(0), Color::black().withAlpha(0.75)}),
                           rect.center(), 0, rect.center(), r, true, true);
}

}  // namespace platform::widgets
