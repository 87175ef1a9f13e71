#pragma once
#include <memory>
#include <string>

#include "platform/graphics/font.h"
#include "platform/graphics/geometry.h"
#include "platform/ui/ui_types.h"

namespace platform::ui {
class Button;
class Label;
class View;
}  // namespace platform::ui

// The title bar screens put across their top: 64 points (the status bar's 20
// and the bar's 44) in the screen's colour, a "<" back button at the left and
// the title in the middle. The screen wires the button to its own action and
// sets the title's text; `Look` holds what a screen's bar has of its own.
struct ZVTitleBar {
    static constexpr double kHeight = 64;

    struct Look {
        platform::Color color = platform::Color::clear();  // clear: the screen shows through
        platform::Color titleColor = platform::Color::white();
        platform::Font titleFont = platform::Font::boldSystemFont(17);
        // The title spans the bar less `titleInset` at each side.
        double titleInset = 60;
        double titleTop = 20;
        double titleHeight = 44;
        // No back button when `backText` is empty and there is no picture.
        std::string backText = "<";
        platform::ui::ImagePtr backImage;  // shown in place of the text when there is one
        platform::Color backColor = platform::Color::white();
        platform::Font backFont = platform::Font::systemFont(20);
        platform::Rect backFrame = platform::Rect::make(0, 20, 60, 44);
        double width = 0;  // 0: the root's width

        // The wallet and reward screens' bar: a bold 18 title and a large "‹".
        static Look chevron(const platform::Color& color);
        // The picture screens' bar (share, collage, filter): clear, the title
        // and a bold "<" in the bar's 24..56.
        static Look overPicture();
    };

    std::shared_ptr<platform::ui::View> view;
    std::shared_ptr<platform::ui::Button> back;  // null in a bar without back
    std::shared_ptr<platform::ui::Label> title;

    // Adds the bar to `root`, as wide as it.
    static ZVTitleBar make(platform::ui::View& root, const platform::Color& color);
    static ZVTitleBar make(platform::ui::View& root, const Look& look);

    // A further button on the bar (the right-hand ones), its title in `titleColor`.
    std::shared_ptr<platform::ui::Button> addButton(const platform::Rect& frame,
                                                    const platform::Color& titleColor = platform::Color::white()) const;
};
