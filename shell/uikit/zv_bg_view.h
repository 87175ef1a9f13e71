#pragma once
#include <optional>
#include <vector>

#include "platform/ui/view.h"

// A view filled with a vertical gradient from its top edge down (the
// wallet's balance cell background). Without a colour list it uses two greens.
class ZVBgView : public platform::ui::View {
public:
    using View::View;

    static std::vector<platform::Color> defaultColors();

    const std::optional<std::vector<platform::Color>>& gradientColors() const { return gradientColors_; }
    // Stores the list and asks for a redraw.
    void setGradientColors(std::optional<std::vector<platform::Color>> colors);

    bool drawsContent() const override { return true; }
    void drawRect(platform::gfx::Context& context, const platform::Rect& rect) override;

    // Options as the platform's gradient drawing has them (2: draw after the end).
    static constexpr unsigned kDrawsBeforeStart = 1, kDrawsAfterEnd = 2;
    static void _drawGradientColor(platform::gfx::Context& context, const platform::Rect& rect, unsigned options,
                                   const std::vector<platform::Color>& colors);

private:
    std::optional<std::vector<platform::Color>> gradientColors_;
};
