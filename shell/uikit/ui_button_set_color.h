#pragma once
// Background colours per touch state (UIButton(SetColorForState)). The two
// colours belong to the button (kept as long as it lives, under
// "normalColor" and "highlightColor").
#include <optional>

#include "platform/graphics/geometry.h"

namespace platform::ui {
class Button;
}

class UIButtonSetColorForState {
public:
    using Button = platform::ui::Button;
    using Color = platform::Color;

    // Sets the resting colour now, stores both and follows the touches:
    // pressed on touch down, resting on touch up inside, drag exit and
    // cancel. Calling it again never registers twice.
    static void setNormalColor(Button& button, const Color& normal, const Color& highlight);
    static void toNormalColor(Button& button);
    static void toHighlightColor(Button& button);

    static std::optional<Color> normalColor(const Button& button);
    static void setNormalColor(Button& button, const Color& color);
    static std::optional<Color> highlightColor(const Button& button);
    static void setHighlightColor(Button& button, const Color& color);
};
