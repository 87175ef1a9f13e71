#pragma once
#include <memory>

#include "platform/graphics/geometry.h"

namespace platform::ui {
class Button;
class Label;
class View;
}  // namespace platform::ui

// The title bar many screens put across their top: 64 points (the status
// bar's 20 and the bar's 44) in the screen's colour, a white "<" back button
// at the left and the white bold title in the middle. The screen wires the
// button to its own action and sets the title's text.
struct ZVTitleBar {
    static constexpr double kHeight = 64;

    std::shared_ptr<platform::ui::View> view;
    std::shared_ptr<platform::ui::Button> back;
    std::shared_ptr<platform::ui::Label> title;

    // Adds the bar to `root`, as wide as it.
    static ZVTitleBar make(platform::ui::View& root, const platform::Color& color);
};
