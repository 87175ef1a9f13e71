#pragma once
// A ring control: a full ring in one colour with an arc in another laid over
// it from the top, clockwise, its length set by `angle` (degrees): -d fills d
// degrees, a positive a fills 360 - a, 0 nothing. Setting a field does not
// redraw; the owner asks for it with setNeedsDisplay. The radius is fixed at
// creation from the frame's height.
#include "platform/ui/controls.h"

class ZVRunSlider : public platform::ui::Control {
public:
    explicit ZVRunSlider(const platform::Rect& frame);

    void setAngle(int value) { angle_ = value; }
    int angle() const { return angle_; }
    void setLineWidth(int value) { lineWidth_ = value; }
    int lineWidth() const { return lineWidth_; }
    void setUnfilledColor(platform::Color c) { unfilledColor_ = c; }
    platform::Color unfilledColor() const { return unfilledColor_; }
    void setFilledColor(platform::Color c) { filledColor_ = c; }
    platform::Color filledColor() const { return filledColor_; }
    void setHandleType(int type) { handleType_ = type; }
    int handleType() const { return handleType_; }
    double radius() const { return radius_; }

    // Touch-tracking fields of the control; the app switches touches off.
    double minimumValue = 0, maximumValue = 100, currentValue = 0;
    bool snapToLabels = false;

    bool drawsContent() const override { return true; }
    void drawRect(platform::gfx::Context& context, const platform::Rect& rect) override;

private:
    int angle_ = 0;
    int lineWidth_ = 5;
    platform::Color unfilledColor_ = platform::Color::black();
    platform::Color filledColor_ = platform::Color::rgb(1, 0, 0);
    int handleType_ = 0;
    double radius_ = 0;
};
