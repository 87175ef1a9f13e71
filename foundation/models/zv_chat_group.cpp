#include "foundation/models/zv_chat_group.h"

std::optional<std::string> ZVChatGroup::joinedMembers() const {
    if (!members) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < members->size(); ++i) {
        if (i) out += ',';
        out += (*members)[i];
    }
    return out;
}

std::vector<std::string> ZVChatGroup::splitMembers(const std::string& text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}
