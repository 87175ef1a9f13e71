#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The chat's emoji: one code point each (U+10000 and up, so two UTF-16
// units), made as UTF-8.
class Emoji {
public:
    // The one-character text of a code point from U+10000 to U+3FFFF.
    static std::string emojiWithCode(std::uint32_t code);
    // The 35 emoji of the face panel, in its order.
    static std::vector<std::string> allEmoji();
};

// The face panel's set and the catalogue of named faces (U+1F600 to
// U+1F640 and U+1F645 to U+1F64F, named after their Unicode names).
class EmojiEmoticons {
public:
    static std::vector<std::string> allEmoticons();
#define ZV_EMOJI(name, code) static std::string name();
#include "chat/input/emoji_names.inl"
#undef ZV_EMOJI
};
