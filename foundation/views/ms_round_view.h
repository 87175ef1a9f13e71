#pragma once
#include <memory>
#include <optional>

#include "platform/ui/label.h"
#include "platform/ui/view.h"

// A label and a view on a rounded background (badges). Setting the look
// does not redraw by itself.
struct MSRoundStyle {
    std::optional<platform::Color> bgColor;
    double radius = 0;
    double borderWidth = 0;
    std::optional<platform::Color> borderColor;

    // Fills and strokes the rounded (or, for radius 0, inset square) outline
    // within `rect`.
    void drawBackground(platform::gfx::Context& ctx, const platform::Rect& rect) const;
};

class MSRoundLabel : public platform::ui::Label, public MSRoundStyle {
public:
    using Label::Label;
    // Without a colour nothing is stored.
    static std::shared_ptr<MSRoundLabel> initWithBgColor(std::optional<platform::Color> color, double radius);
    static std::shared_ptr<MSRoundLabel> initWithBgColor(std::optional<platform::Color> color, double radius,
                                                         double borderWidth,
                                                         std::optional<platform::Color> borderColor);
    bool drawsContent() const override { return true; }
    void drawRect(platform::gfx::Context& ctx, const platform::Rect& rect) override;
};

class MSRoundView : public platform::ui::View, public MSRoundStyle {
public:
    using View::View;
    // With a radius the view's own background turns clear, so only the
    // rounded shape shows.
    static std::shared_ptr<MSRoundView> initWithBgColor(std::optional<platform::Color> color, double radius);
    static std::shared_ptr<MSRoundView> initWithBgColor(std::optional<platform::Color> color, double radius,
                                                        double borderWidth, std::optional<platform::Color> borderColor);
    bool drawsContent() const override { return true; }
    void drawRect(platform::gfx::Context& ctx, const platform::Rect& rect) override;
};
