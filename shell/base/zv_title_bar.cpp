#include "shell/base/zv_title_bar.h"

#include "platform/ui/controls.h"
#include "platform/ui/makers.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

ZVTitleBar ZVTitleBar::make(ui::View& root, const Color& color) {
    const double w = root.width();
    ZVTitleBar t;
    t.view = ui::make<ui::View>(Rect::make(0, 0, w, kHeight));
    t.view->setBackgroundColor(color);
    root.addSubview(t.view);
    t.back = ui::makeButton(Rect::make(0, 20, 60, 44), Color::white());
    t.back->setTitle("<");
    t.back->titleLabel()->font = Font::systemFont(20);
    t.view->addSubview(t.back);
    t.title = ui::makeLabel(Rect::make(60, 20, w - 120, 44), Font::boldSystemFont(17), Color::white(),
                            ui::TextAlignment::Center);
    t.view->addSubview(t.title);
    return t;
}
