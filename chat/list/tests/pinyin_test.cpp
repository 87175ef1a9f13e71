// Chinese names spelled in pinyin and sorted as a Chinese user reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chat/list/chinese_to_pinyin.h"

namespace {

TEST(ChineseToPinyinTest, TextsAreSpelledSyllableAfterSyllable) {
    const struct {
        const char* text;
        const char* pinyin;
    } cases[] = {
        {"你好", "NIHAO"},  {"中国", "ZHONGGUO"},   {"Go跑", "GOPAO"},
        {"abc", "ABC"},     {"天气a1", "TIANQIA1"}, {"{x}~`|", "[X]^@\\"},  // ASCII above 95 less 32
        {"啊阿", "AA"},                                                     // the first codes of GB2312's first level
        {"炳", "BING"},      // a syllable running over from one zone into the next
        {"亍", "CHU"},       // the first character of the second level
        {"ＡＢ１", ""},      // full-width letters and digits spell nothing
        {"堃喆", "KUNZHE"},  // rare characters outside GB2312 still have their syllable
    };
    for (const auto& c : cases) {
        const auto got = ChineseToPinyin::pinyinFromChineseString(c.text);
        ASSERT_TRUE(got.has_value()) << c.text;
        EXPECT_EQ(*got, c.pinyin) << c.text;
    }
    EXPECT_FALSE(ChineseToPinyin::pinyinFromChineseString("").has_value());
}

TEST(ChineseToPinyinTest, AnEmojiComesOutAsTheDigitsOfItsEncoding) {
    // GB18030 writes U+1F600 in four bytes, two of them ASCII digits.
    const auto got = ChineseToPinyin::pinyinFromChineseString("\xF0\x9F\x98\x80x");
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, "96X");
}

TEST(ChineseToPinyinTest, SectionLettersComeFromTheFirstCharacter) {
    const struct {
        const char* text;
        char letter;
    } cases[] = {{"中国", 'Z'}, {"bob", 'B'}, {"Zoe", 'Z'}, {"王", 'W'},   {"李", 'L'},
                 {"国", 'G'},   {"1st", '#'}, {"", '#'},    {"カナ", '#'}, {"\xF0\xA0\x80\x80", '#'}};
    for (const auto& c : cases) EXPECT_EQ(ChineseToPinyin::sortSectionTitle(c.text), c.letter) << c.text;
}

// A contact list sorted by the names' keys: family names read as family
// names (曾 ZENG, 单 SHAN, 解 XIE, 仇 QIU), rare characters by their own
// syllable, Latin names among them by their letters.
TEST(ChineseToPinyinTest, NamesSortAsAChineseContactListDoes) {
    std::vector<std::string> names = {"张三", "曾小贤", "单田芳", "李安", "解缙", "仇英", "王堃",
                                      "阿朵", "Bob",    "陈喆",   "刘备", "黎明", "alice"};
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return ChineseToPinyin::nameSortKey(a) < ChineseToPinyin::nameSortKey(b);
    });
    const std::vector<std::string> expected = {"阿朵", "alice",  "Bob",  "陈喆", "李安",   "黎明", "刘备",
                                               "仇英", "单田芳", "王堃", "解缙", "曾小贤", "张三"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(ChineseToPinyin::nameSortKey("曾小贤").substr(0, 5), "ZENG ");
    EXPECT_EQ(ChineseToPinyin::nameSortKey("单田芳").substr(0, 5), "SHAN ");
    // Past the family name the everyday reading stays.
    EXPECT_EQ(ChineseToPinyin::nameSortKey("王曾"), "WANG CENG ");
}

// Family names read as family names, compound ones whole: each name's key
// (and so its letter in the contacts) starts with the family name's reading;
// a character that is a family name only elsewhere in the name keeps its
// everyday reading.
TEST(ChineseToPinyinTest, FamilyNamesAreReadAsFamilyNamesCompoundOnesWhole) {
    const struct {
        const char* name;
        const char* key;
    } cases[] = {
        {"长孙无忌", "ZHANG SUN WU JI "},
        {"万俟卨", "MO QI XIE "},
        {"尉迟恭", "YU CHI GONG "},
        {"尉缭", "WEI LIAO "},
        {"句践", "GOU JIAN "},
        {"朴树", "PIAO SHU "},
        {"缪斯", "MIAO SI "},
        {"能静", "NAI JING "},
        {"单田芳", "SHAN TIAN FANG "},
        {"曾小贤", "ZENG XIAO XIAN "},
        {"欧阳修", "OU YANG XIU "},
        {"长江", "ZHANG JIANG "},
        {"司马光", "SI MA GUANG "},
        {"王乐", "WANG LE "},
        {"区", "OU "},
    };
    for (const auto& c : cases) EXPECT_EQ(ChineseToPinyin::nameSortKey(c.name), c.key) << c.name;
}

}  // namespace
