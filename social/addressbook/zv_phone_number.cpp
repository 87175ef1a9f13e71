#include "social/addressbook/zv_phone_number.h"

#include <algorithm>

namespace {

bool phoneAllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

bool phoneStartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// One UTF-8 character at `i` (advanced past it); a stray byte reads as itself.
char32_t phoneNextChar(const std::string& s, std::size_t& i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    const int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len <= 1 || i + len > s.size()) return b(i++);
    char32_t cp = c & (0xFF >> (len + 1));
    for (int k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return b(i++);
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    i += len;
    return cp;
}

// What address books and pasted texts put between a number's groups:
// spaces of every width, dashes, dots, brackets, direction marks and
// zero-width joiners, in their plain and full-width forms.
bool phoneSeparator(char32_t c) {
    switch (c) {
        case ' ':
        case '-':
        case '.':
        case '(':
        case ')':
        case '\t':
        case 0x00A0:
        case 0x00AD:
        case 0x061C:
        case 0x2212:
        case 0x3000:
        case 0xFEFF:
        case 0xFF08:
        case 0xFF09:
        case 0xFF0D:
        case 0xFF0E: return true;
        default:
            return (c >= 0x2000 && c <= 0x2015) ||  // spaces, zero-width marks, LRM/RLM, hyphens and dashes
                   (c >= 0x2028 && c <= 0x202F) ||  // embeddings and overrides, the narrow no-break space
                   (c >= 0x2060 && c <= 0x2069);    // word joiner, isolates
    }
}

}  // namespace

std::string ZVFormatPhone(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        char32_t c = phoneNextChar(text, i);
        if (phoneSeparator(c)) continue;
        // Full-width digits and plus, as Chinese input methods write them.
        if (c >= 0xFF10 && c <= 0xFF19) c = U'0' + (c - 0xFF10);
        else if (c == 0xFF0B) c = U'+';
        if (c < 0x80) out += static_cast<char>(c);
        else out.append(text, at, i - at);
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
