#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/json.h"
#include "platform/runtime/object_model.h"

// One cell of the Me screen, filled by the JSON mapping from a cell
// dictionary ("cell_id", "cell_type", "col_size", ...).
//
// cellAction: 0 opens the screen class named by toVcClassName, 1 opens toUrl
// in the in-app web screen (both only when needLogin is false or a user is
// signed in); 2 QQ friend rank, 3 contest with QQ friends, 4 WeChat friend
// rank, 5 messages, 6 invitation, 7 weekly health report, 8 sync to QQ
// health, 9 common questions, 10 feedback, 11 medal hall, 12 hardware (does
// nothing), 13 friends.
class ZVMeCellModel : public platform::Object {
public:
    ZELVO_OBJECT(ZVMeCellModel)

    std::optional<std::int64_t> cellId;  // unique within a language
    std::int64_t cellType = 0;
    std::int64_t colSize = 0;  // cells per row: 2 or more draws a grid of squares
    std::int64_t cellAction = 0;
    std::int64_t badge = 0;  // a positive value is shown as a number
    std::string title;
    std::string desc;
    std::string imageKey;  // built-in icon; "" for none
    std::string imageUrl;
    std::string toVcClassName;
    std::string toUrl;
    bool hasBadge = false;  // a dot, set by the Me screen at run time
    bool needLogin = false;
    bool shouldRedTitle = false;

    // Property name -> JSON key, for the fourteen fields.
    static const std::vector<std::pair<std::string, std::string>>& jsonKeyPathsByPropertyKey();
    // A new model with the same field values (badge flags set on the copy
    // stay on the copy).
    std::shared_ptr<ZVMeCellModel> copy() const;
};

// The Me screen's model: sections, each a list of cells.
using ZVMeSections = std::vector<std::vector<std::shared_ptr<ZVMeCellModel>>>;

// The first cell whose id is `cellId`, searching section by section and row
// by row; nullptr when none has it.
std::shared_ptr<ZVMeCellModel> ZVMeCellById(const ZVMeSections& sections, std::int64_t cellId);

// Sections of cell dictionaries (as the built-in tables hold them) turned
// into new cell models; elements that are not dictionaries are left out.
ZVMeSections ZVMeSectionsFromJson(const Json& sections);
