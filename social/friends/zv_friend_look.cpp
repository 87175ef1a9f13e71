/*
 * Gives a table cell a new translucent black view, sized to the cell's bounds at the call, as its
 * selected background.
 */
#include "social/friends/zv_friend_look.h"

#include "platform/ui/controls.h"
#include "platform/ui/makers.h"
#include "platform/ui/table_view.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

void ZVFriendLook::setSelectedBackground(ui::TableViewCell& cell) {
    auto back = ui::make<ui::View>(cell.bounds());
    back->setBackgroundColor(Color::black().withAlpha(0.2));
    cell.selectedBackgroundView = back;
}
