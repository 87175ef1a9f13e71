#include "chat/list/chinese_to_pinyin.h"

#include <iconv.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "chat/list/chinese_to_pinyin_surnames.inl"
#include "chat/list/chinese_to_pinyin_tables.inl"

namespace {

// The next code point of UTF-8 text; a malformed byte is taken as itself.
char32_t pinyinNextCodePoint(const std::string& s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (i + extra >= s.size() + (extra ? 0 : 1)) extra = 0;
    char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    const std::size_t start = i;
    i += 1 + extra;
    return extra == 0 ? static_cast<char32_t>(static_cast<unsigned char>(s[start])) : cp;
}

const char* pinyinSyllable(char32_t cp) {
    unsigned short n = 0;
    if (cp >= 0x3400 && cp <= 0x4DBF) n = pinyin_tables::kReadings3400[cp - 0x3400];
    else if (cp >= 0x4E00 && cp <= 0x9FFF) n = pinyin_tables::kReadings4E00[cp - 0x4E00];
    return pinyin_tables::kSyllables[n];
}

// The GB18030 bytes of one code point's UTF-8 text ("" when it has none).
std::string pinyinGb18030(const std::string& utf8) {
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string in = utf8;
    std::string out(16, '\0');
    char* inp = in.data();
    std::size_t inLeft = in.size();
    char* outp = out.data();
    std::size_t outLeft = out.size();
    const std::size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1) || inLeft != 0) return {};
    out.resize(out.size() - outLeft);
    return out;
}

// GB2312's zone-position code of a two-byte character.
int pinyinZonePosition(unsigned char b1, unsigned char b2) { return b2 + b1 * 100 - 16160; }

void pinyinAppendAscii(std::string& out, unsigned char b) { out += static_cast<char>(b > 95 ? b - 32 : b); }

// The byte walk over a character's GB18030 bytes: ASCII as above, a pair of
// bytes of 0xA1 and more by its GB2312 code, any other byte skipped alone.
void pinyinWalkBytes(std::string& out, const std::string& bytes, char32_t cp) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            pinyinAppendAscii(out, b);
            ++i;
        } else if (b >= 0xA1 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) >= 0xA1) {
            const int code = pinyinZonePosition(b, static_cast<unsigned char>(bytes[i + 1]));
            // Zones 16 to 87 are GB2312's Han characters; the rest are signs.
            if (code >= 1601 && code <= 8794) out += pinyinSyllable(cp);
            i += 2;
        } else {
            ++i;
        }
    }
}

}  // namespace

std::string ChineseToPinyin::syllableOf(char32_t codePoint) { return pinyinSyllable(codePoint); }

std::optional<std::string> ChineseToPinyin::pinyinFromChineseString(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t cp = pinyinNextCodePoint(text, i);
        if (cp < 0x80) {
            pinyinAppendAscii(out, static_cast<unsigned char>(cp));
            continue;
        }
        // A Han character outside GB2312 (a rare one of a name) is still spelled.
        const char* syllable = pinyinSyllable(cp);
        const std::string bytes = pinyinGb18030(text.substr(start, i - start));
        if (*syllable && (bytes.size() != 2 || static_cast<unsigned char>(bytes[0]) < 0xB0 ||
                          static_cast<unsigned char>(bytes[0]) > 0xF7 || static_cast<unsigned char>(bytes[1]) < 0xA1)) {
            out += syllable;
            continue;
        }
        pinyinWalkBytes(out, bytes, cp);
    }
    return out;
}

char ChineseToPinyin::sortSectionTitle(const std::string& text) {
    if (text.empty()) return '#';
    std::size_t i = 0;
    const char32_t cp = pinyinNextCodePoint(text, i);
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z')) return static_cast<char>(cp > 95 ? cp - 32 : cp);
    if (cp >= 0x4E00 && cp <= 0x9FA5) {
        const char* s = pinyinSyllable(cp);
        return *s ? *s : '#';
    }
    return '#';
}

std::string ChineseToPinyin::nameSortKey(const std::string& name) {
    std::string key;
    std::size_t i = 0;
    // A family name at the start, compound ones (长孙, 万俟) before their first character.
    for (const auto& surname : pinyin_surnames::kSurnames) {
        const std::string_view n(surname.name);
        if (name.compare(0, n.size(), n) == 0) {
            key = surname.reading;
            i = n.size();
            break;
        }
    }
    while (i < name.size()) {
        const char32_t cp = pinyinNextCodePoint(name, i);
        const std::string part = pinyinSyllable(cp);
        if (!part.empty()) {
            key += part;
            key += ' ';
        } else if (cp < 0x80) {
            key += static_cast<char>(cp >= 'a' && cp <= 'z' ? cp - 32 : cp);
        } else {
            // Other characters keep their UTF-8 bytes, after every letter.
            std::string bytes;
            if (cp < 0x800) {
                bytes += static_cast<char>(0xC0 | (cp >> 6));
            } else if (cp < 0x10000) {
                bytes += static_cast<char>(0xE0 | (cp >> 12));
                bytes += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            } else {
                bytes += static_cast<char>(0xF0 | (cp >> 18));
                bytes += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                bytes += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            }
            bytes += static_cast<char>(0x80 | (cp & 0x3F));
            key += cp < 0x80 ? std::string(1, static_cast<char>(cp)) : bytes;
        }
    }
    return key;
}
