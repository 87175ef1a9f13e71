#pragma once
#include <string>
#include <vector>

// The phone's indexed collation as the chat's choose screens use it, for
// Chinese and English alike: the sections "A" to "Z", then "#". A text goes
// under the initial of its first character, a Han character by its pinyin
// (ChineseToPinyin); digits, signs and everything else go under "#".
class LocalizedIndexedCollation {
public:
    static const LocalizedIndexedCollation& currentCollation();

    const std::vector<std::string>& sectionTitles() const { return titles_; }
    const std::vector<std::string>& sectionIndexTitles() const { return titles_; }
    // The section of a text (the last, "#", for an empty one).
    int sectionForString(const std::string& text) const;

private:
    LocalizedIndexedCollation();
    std::vector<std::string> titles_;
};
