/*
 * Maps a text to one of 27 sections, whose titles are built once and shared through one static
 * collation.
 */
#include "chat/groups/indexed_collation.h"

#include "chat/list/chinese_to_pinyin.h"

LocalizedIndexedCollation::LocalizedIndexedCollation() {
    for (char c = 'A'; c <= 'Z'; ++c) titles_.emplace_back(1, c);
    titles_.emplace_back("#");
}

const LocalizedIndexedCollation& LocalizedIndexedCollation::currentCollation() {
    static const LocalizedIndexedCollation collation;
    return collation;
}

int LocalizedIndexedCollation::sectionForString(const std::string& text) const {
    const char initial = text.empty() ? '#' : ChineseToPinyin::sortSectionTitle(text);
    // An initial 'C' gives 2; one outside 'A' to 'Z' falls through to index 26.
    if (initial >= 'A' && initial <= 'Z') return initial - 'A';
    return static_cast<int>(titles_.size()) - 1;
}
