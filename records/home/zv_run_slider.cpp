/*
 * Paints the ring in two passes, the whole circle first and the filled arc over it, with the same
 * width and radius, so the arc hides the part it covers.
 */
#include "records/home/zv_run_slider.h"

#include <numbers>

#include "platform/graphics/context.h"

namespace {
// Line ends of the creation-time width; the ring keeps a margin of ten points.
constexpr int kSliderCreationLineWidth = 5;
constexpr double sliderRadians(double degrees) { return degrees * std::numbers::pi / 180.0; }
}  // namespace

ZVRunSlider::ZVRunSlider(const platform::Rect& frame) : platform::ui::Control(frame) {
    setBackgroundColor(platform::Color::clear());
    // 5 / 2 is integer division, so a frame 100 high gives 50 - 2 - 10 = 38; setLineWidth leaves
    // this radius as it is.
    radius_ = frame.height() * 0.5 - kSliderCreationLineWidth / 2 - 10;
}

void ZVRunSlider::drawRect(platform::gfx::Context& ctx, const platform::Rect&) {
    const platform::Point centre{bounds().width() / 2, bounds().height() / 2};
    ctx.save();
    ctx.setLineWidth(lineWidth_);
    ctx.setLineCap(platform::gfx::LineCap::Butt);
    ctx.beginPath();
    ctx.addArc(centre, radius_, 0, 2 * std::numbers::pi, true);
    ctx.setStrokeColor(unfilledColor_);
    ctx.strokePath();
    // From the top (270 degrees) clockwise to 270 - angle.
    const int sweep = angle_ <= 0 ? -angle_ : 360 - angle_;
    // Angle -90 gives a sweep of 90, 90 gives 270, and -400 is capped at one full turn.
    if (sweep > 0) {
        ctx.beginPath();
        ctx.addArc(centre, radius_, sliderRadians(270), sliderRadians(270.0 + (sweep > 360 ? 360 : sweep)), true);
        ctx.setStrokeColor(filledColor_);
        ctx.strokePath();
    }
    ctx.restore();
}
