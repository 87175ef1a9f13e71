#pragma once
// The look the friend screens share: a dark page under a title bar of its
// own (the screens hide the navigation bar), white texts, faint separators.
#include <memory>
#include <string>

#include "platform/graphics/geometry.h"
#include "shell/base/zv_title_bar.h"

namespace platform::ui {
class Button;
class Label;
class TableViewCell;
class View;
}  // namespace platform::ui

struct ZVFriendLook {
    static constexpr double kBarHeight = ZVTitleBar::kHeight;
    static platform::Color background() { return platform::Color::rgb255(36, 41, 49); }
    static platform::Color bar() { return platform::Color::rgb255(25, 29, 35); }
    static platform::Color green() { return platform::Color::rgb255(28, 192, 25); }
    static platform::Color separator() { return platform::Color::white(1, 0.2); }
    static platform::Color faint() { return platform::Color::white(1, 0.6); }

    // Black at 20 % over the whole row while it is selected.
    static void setSelectedBackground(platform::ui::TableViewCell& cell);
};
