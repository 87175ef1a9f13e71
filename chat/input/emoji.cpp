/*
 * Builds emoji text from code points. The panel's set is rebuilt on each call from the helper's
 * code table, so the order of that table is the order of the panel.
 */
#include "chat/input/emoji.h"

#include "chat/input/convert_to_common_emoticons_helper.h"

// U+1F60A gives F0 9F 98 8A. The lead byte is fixed, which is why the range stops at U+3FFFF.
std::string Emoji::emojiWithCode(std::uint32_t code) {
    // The four-byte UTF-8 form; code points below U+40000 need no more than 18 bits.
    return std::string{static_cast<char>(0xF0), static_cast<char>(0x80 + ((code >> 12) & 0x3F)),
                       static_cast<char>(0x80 + ((code >> 6) & 0x3F)), static_cast<char>(0x80 + (code & 0x3F))};
}

std::vector<std::string> Emoji::allEmoji() { return EmojiEmoticons::allEmoticons(); }

std::vector<std::string> EmojiEmoticons::allEmoticons() {
    std::vector<std::string> all;
    for (const auto& entry : ConvertToCommonEmoticonsHelper::emoticonCodes())
        all.push_back(Emoji::emojiWithCode(entry.codePoint));
    return all;
}

#define ZV_EMOJI(name, code) \
    std::string EmojiEmoticons::name() { return Emoji::emojiWithCode(code); }
#include "chat/input/emoji_names.inl"
#undef ZV_EMOJI
