/*
 * Puts a switch at the right end of a row, centred by the size it reports for itself, either in a
 * reusable table cell or in a plain view.
 */
#include "shell/base/zv_switch_row.h"

#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

void ZVSwitchRow::showIn(platform::ui::TableViewCell& cell, const std::string& text, double tableWidth,
                         double rowHeight) const {
    cell.textLabel()->setText(text);
    const auto size = toggle->sizeThatFits({});
    // A 51 x 31 switch in a row 44 high of a table 320 wide lands at x 259, y 6.5.
    toggle->setFrame(platform::Rect::make(tableWidth - size.width - kTableInset, (rowHeight - size.height) / 2,
                                          size.width, size.height));
    cell.contentView()->addSubview(toggle);
    cell.contentView()->bringSubviewToFront(toggle.get());
}

void ZVSwitchRow::leave(platform::ui::TableViewCell& cell) const {
    // A switch that showIn has since moved to another cell stays there.
    if (toggle->superview() == cell.contentView()) toggle->removeFromSuperview();
}

void ZVSwitchRow::placeIn(platform::ui::View& row, double inset) const {
    const auto size = toggle->sizeThatFits({});
    toggle->setFrame(platform::Rect::make(row.width() - inset - size.width, (row.height() - size.height) / 2,
                                          size.width, size.height));
    row.addSubview(toggle);
}
