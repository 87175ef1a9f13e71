/*
 * Turns one JSON item into a settings row: fromItem reads it into a model, and cellWithModel finds
 * or builds a cell of the matching kind and writes the model into it. The two kinds use separate
 * reuse identifiers, so a dequeued cell already has the accessory its row needs.
 */
#include "profile/settings/zv_me_setting_cell.h"

#include <nlohmann/json.hpp>

namespace ui = platform::ui;

// A key that is missing or of the wrong type leaves its member at the default, so a malformed item
// gives a blank text row instead of a JSON type exception.
ZVMeSettingCellModel ZVMeSettingCellModel::fromItem(const Json& item) {
    ZVMeSettingCellModel m;
    if (!item.is_object()) return m;
    if (auto t = item.find("cellType"); t != item.end() && t->is_number()) m.cellType = t->get<int>();
    if (auto n = item.find("name"); n != item.end() && n->is_string()) m.name = n->get<std::string>();
    if (auto v = item.find("value"); v != item.end()) m.value = *v;
    return m;
}

// Texts are compared exactly: "true" or "1" as a string is off, while the boolean true and the
// number 1 are on.
bool ZVMeSettingCellModel::isOn() const {
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        return s == "yes" || s == "YES" || s == "Yes";
    }
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    return false;
}

// Strings are returned directly because dump would put quotes round them. Fractions, booleans,
// arrays and objects do go through dump, so true reads "true".
std::string ZVMeSettingCellModel::valueText() const {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return std::to_string(value.get<long long>());
    if (value.is_null()) return "";
    return value.dump();
}

ZVMeSettingCell::ZVMeSettingCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {}

std::shared_ptr<ZVMeSettingCell> ZVMeSettingCell::initWithSwitchStyle() {
    auto cell = std::make_shared<ZVMeSettingCell>(ui::TableViewCellStyle::Default, kSwitchCellId);
    cell->switchView = std::make_shared<ui::Switch>();
    cell->switchView->setFrame(platform::Rect::make(0, 0, 51, 31));
    cell->switchView->userInteractionEnabled = false;
    cell->accessoryView = cell->switchView;
    return cell;
}

std::shared_ptr<ZVMeSettingCell> ZVMeSettingCell::cellWithModel(ui::TableView& table,
                                                                const ZVMeSettingCellModel& model) {
    const bool isSwitch = model.cellType == ZVMeSettingCellModel::kSwitchRow;
    auto cell =
        std::dynamic_pointer_cast<ZVMeSettingCell>(table.dequeueReusableCell(isSwitch ? kSwitchCellId : kNormalCellId));
    if (!cell)
        cell = isSwitch ? initWithSwitchStyle()
                        : std::make_shared<ZVMeSettingCell>(ui::TableViewCellStyle::Value1, kNormalCellId);
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    cell->textLabel()->setText(model.name);
    // Written for reused cells too, as they may still show the row they served before.
    if (isSwitch) cell->switchView->setOn(model.isOn(), false);
    else if (auto* detail = cell->detailTextLabel()) detail->setText(model.valueText());
    return cell;
}
