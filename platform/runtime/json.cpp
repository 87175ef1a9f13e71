/*
 * Checks JSON for depth and size, and parses it within those bounds. parseJson scans the raw text
 * first and hands it to the library only when the scan passes, so a refused tree is never built.
 * parseJsonDroppingDeepMembers instead refuses deep containers during the parse and then cuts out
 * the members that held them. The checks on built values keep their own stack in a vector, so deep
 * nesting uses heap memory rather than the call stack.
 */
#include "platform/runtime/json_depth.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform {

bool jsonTextWithinDepth(std::string_view text, int maxDepth, bool allowComments) {
    // SIZE_MAX switches the node limit off, leaving depth as the only bound.
    return jsonTextWithinLimits(text, maxDepth, SIZE_MAX, allowComments);
}

bool jsonTextWithinLimits(std::string_view text, int maxDepth, std::size_t maxNodes, bool allowComments) {
    int depth = 0;
    // Every value but a container's first follows a comma; a container adds
    // itself and its first.
    std::size_t nodes = 1;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '"') {
            // Brackets and commas inside a string must not count. A backslash skips the character
            // after it, so an escaped quote does not end the string.
            for (++i; i < n && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
            // The count errs high: "[1,2]" holds three values and reaches 4, being 1 at the start,
            // 2 for the bracket and 1 for the comma.
            if ((nodes += 2) > maxNodes) return false;
        } else if (c == ',') {
            if (++nodes > maxNodes) return false;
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

Json parseJson(std::string_view text, bool allowComments, int maxDepth, std::size_t maxNodes) {
    // A refusal looks the same as a syntax error: both give a discarded value.
    if (!jsonTextWithinLimits(text, maxDepth, maxNodes, allowComments)) return Json(Json::value_t::discarded);
    return Json::parse(text.begin(), text.end(), nullptr, false, allowComments);
}

Json parseJsonDroppingDeepMembers(std::string_view text, int level, std::vector<std::string>* dropped, int maxDepth) {
    // The keys leading to the member being read, by depth (1..level).
    std::vector<std::string> keys(static_cast<std::size_t>(level) + 1);
    std::vector<std::vector<std::string>> deep;
    auto judge = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::key && depth >= 1 && depth <= level) {
            keys[static_cast<std::size_t>(depth)] = parsed.get<std::string>();
            // Deeper keys belong to the member before this one; left in place, they would mix two
            // members in one recorded path.
            for (std::size_t d = static_cast<std::size_t>(depth) + 1; d < keys.size(); ++d) keys[d].clear();
            return true;
        }
        // The parser reports depth 0 for the top-level container, so a start at maxDepth is level
        // maxDepth + 1.
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= maxDepth) {
            std::vector<std::string> path(keys.begin() + 1, keys.end());
            if (deep.empty() || deep.back() != path) deep.push_back(std::move(path));
            return false;  // never built
        }
        return true;
    };
    Json doc = Json::parse(text.begin(), text.end(), judge, false);
    if (doc.is_discarded()) return doc;
    // The parser left out only the refused containers; the member around them is erased whole, so
    // no altered value passes for the real one.
    for (const auto& path : deep) {
        Json* at = &doc;
        for (std::size_t i = 0; at && i + 1 < path.size(); ++i) {
            auto it = at->is_object() ? at->find(path[i]) : at->end();
            at = at->is_object() && it != at->end() ? &*it : nullptr;
        }
        if (!at || !at->is_object() || !at->contains(path.back())) continue;
        at->erase(path.back());
        if (dropped) dropped->push_back(path.back());
    }
    return doc;
}

std::optional<std::string> jsonUnstorable(const Json& value, int maxDepth) {
    std::vector<std::pair<const Json*, int>> open{{&value, 0}};  // with the depth of their parent
    while (!open.empty()) {
        auto [v, parent] = open.back();
        open.pop_back();
        if (v->is_number_float() && !std::isfinite(v->get<double>())) return "it holds a number that is not finite";
        if (!v->is_structured() && !v->is_binary()) continue;
        // A root container has parent 0 and so counts as level 1.
        if (parent + 1 > maxDepth) return "it nests deeper than " + std::to_string(maxDepth) + " levels";
        if (v->is_structured())
            for (const auto& child : *v) open.emplace_back(&child, parent + 1);
    }
    return std::nullopt;
}

}  // namespace platform
