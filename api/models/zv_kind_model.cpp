/*
 * Turns kind dictionaries into entries and looks them up in a catalogue shared by the whole
 * process. Map keys and lookups must both go through keyForKindId, or an entry isn't found. The
 * display name links an entry to the favourite-sports text: one method writes names joined by
 * commas, another searches such a text for a name.
 */
#include "api/models/zv_kind_model.h"

#include <cstdint>

#include "foundation/log/ms_log.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/object_model.h"

namespace answer = platform::answer;

namespace {

// Gives null both for a missing key and for a value that is no dictionary, so callers needn't tell
// them apart.
Json valueFor(const Json& dic, const char* key) {
    if (!dic.is_object()) return nullptr;
    auto it = dic.find(key);
    return it == dic.end() ? Json() : *it;
}

}  // namespace

std::shared_ptr<ZVKindModel> ZVKindModel::initWithDic(const Json& dic) {
    auto m = std::make_shared<ZVKindModel>();
    m->kindID = valueFor(dic, "kind_id");
    m->hot = valueFor(dic, "hot");
    m->intro = valueFor(dic, "intro");
    m->updateTime = answer::textOrNumber(dic, "update_time");
    m->url = answer::textOrNumber(dic, "url");
    m->hover_url = answer::textOrNumber(dic, "hover_url");
    m->bgUrl = valueFor(dic, "bg_url");
    MSLOG_INFO("kindbginfo:%@:%@", m->intro, m->bgUrl);
    return m;
}

ZVKindModel::KindMap& ZVKindModel::shareKindModels() {
    static KindMap map;
    return map;
}

ZVKindModel::KindList& ZVKindModel::shareArrSortKindModels() {
    static KindList list;
    return list;
}

std::string ZVKindModel::keyForKindId(const Json& kindId) {
    // The cast keeps the low 32 bits: 4294967299 (2^32 + 3) gets the key "3".
    return std::to_string(static_cast<std::int32_t>(platform::longLongValue(kindId)));
}

std::shared_ptr<ZVKindModel> ZVKindModel::getKindModelById(const Json& kindId) {
    auto& map = shareKindModels();
    auto it = map.find(keyForKindId(kindId));
    return it == map.end() ? nullptr : it->second;
}

void ZVKindModel::setKindModels(const KindMap& kinds) {
    auto& map = shareKindModels();
    // Old entries go first, so kinds must not be the shared map itself: it would be emptied before
    // the copy.
    map.clear();
    for (const auto& [key, kind] : kinds) map[key] = kind;
}

std::string ZVKindModel::introText() const {
    if (intro.is_string()) return intro.get<std::string>();
    if (intro.is_number()) return platform::stringValue(intro);
    return "";
}

std::string ZVKindModel::favouriteSportsText(const std::vector<Json>& kindIds) {
    std::string text;
    for (const Json& id : kindIds) {
        auto kind = getKindModelById(id);
        if (!kind) continue;
        if (!text.empty()) text += ",";
        text += kind->introText();
    }
    return text;
}

bool ZVKindModel::isFavouriteIn(const std::string& favouriteSports) const {
    const std::string name = introText();
    // Without this an entry with no name would match an empty text.
    if (name.empty()) return false;
    std::size_t start = 0;
    // For "run,ride" (8 characters) the names start at 0 and 4; after the last one start is 9 and
    // the loop ends.
    while (start <= favouriteSports.size()) {
        std::size_t end = favouriteSports.find(',', start);
        if (end == std::string::npos) end = favouriteSports.size();
        if (favouriteSports.compare(start, end - start, name) == 0) return true;
        start = end + 1;
    }
    return false;
}
