/*
 * Describes the Me screen's cells to the object model, builds them from JSON and looks them up by
 * id. The class description joins two tables, one from property name to field and one from
 * property name to JSON key, so a renamed property must change in both. ZVMeSectionsFromJson
 * relies on that description to fill the cells, and ZVMeCellById walks the sections it returns.
 */
#include "foundation/models/zv_me_cell_model.h"

#include "foundation/json/ms_json_kit.h"

ZELVO_CLASS(ZVMeCellModel) {
    using C = ZVMeCellModel;
    platform::JsonMapping json;
    json.jsonKeyPathsByPropertyKey = ZVMeCellModel::jsonKeyPathsByPropertyKey();
    return {{
                {"cellId", &C::cellId},
                {"cellType", &C::cellType},
                {"colSize", &C::colSize},
                {"cellAction", &C::cellAction},
                {"badge", &C::badge},
                {"title", &C::title},
                {"desc", &C::desc},
                {"imageKey", &C::imageKey},
                {"imageUrl", &C::imageUrl},
                {"toVcClassName", &C::toVcClassName},
                {"toUrl", &C::toUrl},
                {"hasBadge", &C::hasBadge},
                {"needLogin", &C::needLogin},
                {"shouldRedTitle", &C::shouldRedTitle},
            },
            json};
}

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<std::pair<std::string, std::string>>& ZVMeCellModel::jsonKeyPathsByPropertyKey() {
    static const std::vector<std::pair<std::string, std::string>> keys = {
        {"cellId", "cell_id"},
        {"cellType", "cell_type"},
        {"colSize", "col_size"},
        {"title", "title"},
        {"desc", "desc"},
        {"imageKey", "image_key"},
        {"imageUrl", "image_url"},
        {"cellAction", "cell_action"},
        {"toVcClassName", "to_vc_class_name"},
        {"toUrl", "to_url"},
        {"badge", "badge"},
        {"hasBadge", "has_badge"},
        {"needLogin", "need_login"},
        {"shouldRedTitle", "should_red_title"},
    };
    return keys;
}

std::shared_ptr<ZVMeCellModel> ZVMeCellModel::copy() const { return std::make_shared<ZVMeCellModel>(*this); }

std::shared_ptr<ZVMeCellModel> ZVMeCellById(const ZVMeSections& sections, std::int64_t cellId) {
    for (const auto& section : sections) {
        for (const auto& cell : section) {
            // Null cells and cells without an id are passed over, so a search for 0 does not match
            // a cell whose id is missing. The result is the section's own object: a change to it
            // shows there too.
            if (cell && cell->cellId && *cell->cellId == cellId) return cell;
        }
    }
    return nullptr;
}

ZVMeSections ZVMeSectionsFromJson(const Json& sections) {
    ZVMeSections out;
    MSValue v = MSJsonKit::jsonObjToObj(sections, platform::ClassInfo::array(),
                                        {{MSJsonKit::kRootKey, &platform::classOf<ZVMeCellModel>()}});
    // Adds one section for each item of the mapped array, in order, even when its list of cells is
    // empty.
    for (const MSValue& section : v.items()) out.push_back(section.listOf<ZVMeCellModel>());
    return out;
}
