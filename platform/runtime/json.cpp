#include "platform/runtime/json_depth.h"

#include <utility>
#include <vector>

namespace platform {

bool jsonTextWithinDepth(std::string_view text, int maxDepth, bool allowComments) {
    int depth = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < n && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            if (depth > 0) --depth;
        } else if (allowComments && c == '/' && i + 1 < n) {
            if (text[i + 1] == '/') {
                while (i < n && text[i] != '\n') ++i;
            } else if (text[i + 1] == '*') {
                i += 2;
                while (i + 1 < n && !(text[i] == '*' && text[i + 1] == '/')) ++i;
                ++i;
            }
        }
    }
    return true;
}

bool jsonWithinDepth(const Json& value, int maxDepth) {
    // Containers still to look into, with their depth.
    std::vector<std::pair<const Json*, int>> open;
    if (value.is_structured()) open.emplace_back(&value, 1);
    while (!open.empty()) {
        auto [v, depth] = open.back();
        open.pop_back();
        if (depth > maxDepth) return false;
        for (const auto& child : *v)
            if (child.is_structured()) open.emplace_back(&child, depth + 1);
    }
    return true;
}

Json parseJson(std::string_view text, bool allowComments, int maxDepth) {
    if (!jsonTextWithinDepth(text, maxDepth, allowComments)) return Json(Json::value_t::discarded);
    return Json::parse(text.begin(), text.end(), nullptr, false, allowComments);
}

}  // namespace platform
