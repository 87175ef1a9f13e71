#include "social/friends/zv_friend_look.h"

#include "platform/ui/controls.h"
#include "platform/ui/makers.h"
#include "platform/ui/table_view.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

ZVFriendLook::TitleBar ZVFriendLook::makeTitleBar(ui::View& root) {
    const double w = root.width();
    TitleBar t;
    t.view = ui::make<ui::View>(Rect::make(0, 0, w, kBarHeight));
    t.view->setBackgroundColor(bar());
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

void ZVFriendLook::setSelectedBackground(ui::TableViewCell& cell) {
    auto back = ui::make<ui::View>(cell.bounds());
    back->setBackgroundColor(Color::black().withAlpha(0.2));
    cell.selectedBackgroundView = back;
}
