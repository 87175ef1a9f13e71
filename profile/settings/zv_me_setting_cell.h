#pragma once
#include <memory>
#include <string>

#include "platform/runtime/json.h"
#include "platform/ui/controls.h"
#include "platform/ui/table_view.h"

// One row of the international settings table, from one item dictionary
// {"cellType", "name", "value"}: cellType 1 a switch row, anything else a
// text row with the value on the right.
struct ZVMeSettingCellModel {
    static constexpr int kTextRow = 0;
    static constexpr int kSwitchRow = 1;
    int cellType = kTextRow;
    std::string name;
    Json value;

    static ZVMeSettingCellModel fromItem(const Json& item);
    // What a switch row shows: the texts "yes", "YES" and "Yes" or a true
    // number are on; any other value is off.
    bool isOn() const;
    // What a text row shows on the right.
    std::string valueText() const;
};

// The cell of one settings row. Switch rows carry a switch as their
// accessory that does not take touches itself: a tap on the row turns it.
class ZVMeSettingCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kSwitchCellId = "switchCell";
    static constexpr const char* kNormalCellId = "normalCell";

    ZVMeSettingCell(platform::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    static std::shared_ptr<ZVMeSettingCell> initWithSwitchStyle();
    // A reused cell of the model's kind, or a new one, showing the model.
    static std::shared_ptr<ZVMeSettingCell> cellWithModel(platform::ui::TableView& table,
                                                          const ZVMeSettingCellModel& model);

    std::shared_ptr<platform::ui::Switch> switchView;  // switch rows only
};
