#pragma once
#include <memory>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/makers.h"

namespace platform::ui {
class TableViewCell;
class View;
}  // namespace platform::ui

// The settings screens' switch row: a label with a switch at the row's right,
// centred in its height, that calls the screen's member when the user flips
// it (a switch set by the code calls nothing). A row is a table cell, which
// shows the text in its own label and borrows the switch (a reused cell
// gives it back), or a view of the screen's own beside its label. A row is
// a handle of its switch: `ZVSwitchRow{screen.pushSwitch()}` is that row.
struct ZVSwitchRow {
    static constexpr double kTableInset = 10;  // from the table's right edge

    std::shared_ptr<platform::ui::Switch> toggle;

    template <class Screen, class Of>
    static ZVSwitchRow make(const std::weak_ptr<Screen>& screen, void (Of::*changed)()) {
        ZVSwitchRow row;
        row.toggle = std::make_shared<platform::ui::Switch>();
        platform::ui::addTarget(*row.toggle, screen, changed, platform::ui::ControlEventValueChanged);
        return row;
    }

    bool isOn() const { return toggle->isOn(); }
    // In the cell of a table as wide as `tableWidth`, with rows `rowHeight` high.
    void showIn(platform::ui::TableViewCell& cell, const std::string& text, double tableWidth, double rowHeight) const;
    // The cell now shows another row: it gives the switch back.
    void leave(platform::ui::TableViewCell& cell) const;
    // In a row view of the screen's own, `inset` from its right edge.
    void placeIn(platform::ui::View& row, double inset) const;
};
