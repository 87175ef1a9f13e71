#pragma once
#include <optional>
#include <string>

// Chinese text in upper-case pinyin without tones, for sorting and grouping
// names by their Latin initial. The readings come from ICU's Han-Latin
// transliteration (chinese_to_pinyin_tables.inl, made by
// tools/make_pinyin_tables.py).
class ChineseToPinyin {
public:
    // The whole text spelled syllable after syllable, without separators:
    // ASCII upper-cased (bytes above 95 less 32), each Han character its
    // syllable, other GB2312 characters nothing, and characters outside
    // GB2312 byte by byte as GB18030 writes them. None for an empty text.
    static std::optional<std::string> pinyinFromChineseString(const std::string& text);
    // 'A' to 'Z' for a text starting with a Latin letter or a Han character
    // U+4E00 to U+9FA5 (the first letter of its pinyin), '#' otherwise.
    static char sortSectionTitle(const std::string& text);
    // The key a list of people's names sorts by: the pinyin of the name with
    // a family name at its start read as one (曾 ZENG, 单 SHAN, 长孙 ZHANG SUN,
    // from chinese_to_pinyin_surnames.inl, made by
    // scripts/make-surname-table.py), a blank after each syllable so that
    // LI AN and LIAN keep apart.
    static std::string nameSortKey(const std::string& name);
    // The syllable of one Han character ("" when it has none).
    static std::string syllableOf(char32_t codePoint);
};
