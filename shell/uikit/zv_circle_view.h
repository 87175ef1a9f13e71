#pragma once
#include "platform/ui/view.h"

// A view drawn as a filled rounded shape: its layer takes the fill colour
// and the radius as corner radius when it draws.
class ZVCircleView : public platform::ui::View {
public:
    using View::View;

    double radius() const { return radius_; }
    void setRadius(double r);
    const platform::Color& fillColor() const { return fillColor_; }
    void setFillColor(const platform::Color& c);

    bool drawsContent() const override { return true; }
    void drawRect(platform::gfx::Context& context, const platform::Rect& rect) override;

private:
    double radius_ = 0;
    platform::Color fillColor_ = platform::Color::clear();
};

// A kit view that draws nothing.
class ZVLockCircle : public platform::ui::View {
public:
    using View::View;
    static std::shared_ptr<ZVLockCircle> initWithFrame(const platform::Rect& frame) {
        return std::make_shared<ZVLockCircle>(frame);
    }
};
