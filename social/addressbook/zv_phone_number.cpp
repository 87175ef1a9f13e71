#include "social/addressbook/zv_phone_number.h"

#include <algorithm>

namespace {

bool phoneAllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

bool phoneStartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

std::string ZVFormatPhone(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || c == '-' || c == '.' || c == '(' || c == ')' || c == '\t') continue;
        // The no-break space (U+00A0) address books put between groups.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0) {
            ++i;
            continue;
        }
        out += static_cast<char>(c);
    }
    if (phoneStartsWith(out, "+86")) out.erase(0, 3);
    else if (phoneStartsWith(out, "0086")) out.erase(0, 4);
    else if (out.size() == 13 && phoneStartsWith(out, "861") && phoneAllDigits(out)) out.erase(0, 2);
    return out;
}

std::vector<std::string> ZVFormatPhones(const std::vector<std::string>& phones) {
    std::vector<std::string> out;
    for (const auto& p : phones) {
        std::string n = ZVFormatPhone(p);
        if (!n.empty() && std::find(out.begin(), out.end(), n) == out.end()) out.push_back(std::move(n));
    }
    return out;
}
