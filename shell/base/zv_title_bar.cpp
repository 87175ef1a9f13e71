/*
 * Builds a screen's top bar from a `Look`: a coloured strip, a back button if the look has one,
 * and a centred title, all added to the root view. The named looks only change fields of the
 * default one, and the colour overload of `make` goes through the same path as the others.
 */
#include "shell/base/zv_title_bar.h"

#include "platform/ui/controls.h"
#include "platform/ui/makers.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

ZVTitleBar::Look ZVTitleBar::Look::chevron(const Color& color) {
    Look look;
    look.color = color;
    look.titleFont = platform::Font::boldSystemFont(18);
    look.backText = "‹";
    look.backFont = platform::Font::systemFont(34);
    look.backFrame = Rect::make(0, 20, 54, 44);
    return look;
}

ZVTitleBar::Look ZVTitleBar::Look::overPicture() {
    Look look;
    look.titleTop = 24;
    look.titleHeight = 32;
    look.backFont = platform::Font::boldSystemFont(22);
    look.backFrame = Rect::make(8, 24, 44, 32);
    return look;
}

ZVTitleBar ZVTitleBar::make(ui::View& root, const Color& color) {
    Look look;
    look.color = color;
    return make(root, look);
}

ZVTitleBar ZVTitleBar::make(ui::View& root, const Look& look) {
    const double w = look.width > 0 ? look.width : root.width();
    ZVTitleBar t;
    t.view = ui::make<ui::View>(Rect::make(0, 0, w, kHeight));
    t.view->setBackgroundColor(look.color);
    root.addSubview(t.view);
    // Otherwise `back` stays null, so a screen with such a look must not wire it.
    if (!look.backText.empty() || look.backImage) {
        t.back = ui::makeButton(look.backFrame, look.backColor);
        if (look.backImage) t.back->setImage(look.backImage);
        else t.back->setTitle(look.backText);
        t.back->titleLabel()->font = look.backFont;
        t.view->addSubview(t.back);
    }
    // On a root 320 wide the default inset of 60 gives a title from 60 to 260. It is added after
    // the back button and so lies over it: an inset less than the button's right edge would make
    // them overlap.
    t.title = ui::makeLabel(Rect::make(look.titleInset, look.titleTop, w - 2 * look.titleInset, look.titleHeight),
                            look.titleFont, look.titleColor, ui::TextAlignment::Center);
    t.view->addSubview(t.title);
    return t;
}

std::shared_ptr<ui::Button> ZVTitleBar::addButton(const Rect& frame, const Color& titleColor) const {
    auto b = ui::makeButton(frame, titleColor);
    view->addSubview(b);
    return b;
}
