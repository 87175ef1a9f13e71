/*
 * Translates between emoji and bracketed codes by taking one table entry at a time and replacing
 * it throughout the text. Both directions read the same table, so a new pair works both ways; a
 * code typed by hand also turns into an emoji.
 */
#include "chat/input/convert_to_common_emoticons_helper.h"

#include "chat/input/emoji.h"
#include "platform/runtime/json.h"

namespace {

// Every occurrence of `from`, left to right, without overlaps.
void replaceEvery(std::string& text, const std::string& from, const std::string& to) {
    std::string out;
    std::size_t at = 0;
    // The search resumes behind each hit, so inserted text is never searched again. `from` must
    // not be empty, or it would match at one place forever. In "a[:D]b" the hit is at 1, the
    // search goes on from 5, and "b" is the tail.
    for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
        out.append(text, at, hit - at);
        out += to;
    }
    // Still 0 means no hit, and the text stays as it was.
    if (at == 0) return;
    out.append(text, at, std::string::npos);
    text = std::move(out);
}

}  // namespace

const std::vector<ConvertToCommonEmoticonsHelper::EmoticonCode>& ConvertToCommonEmoticonsHelper::emoticonCodes() {
    // No code has a square bracket inside its outer pair, so none can be part of another and the
    // order of replacement doesn't matter. New codes should keep to this.
    static const std::vector<EmoticonCode> codes = {
        {0x1F60A, "[):]"},  {0x1F603, "[:D]"},  {0x1F609, "[;)]"},  {0x1F62E, "[:-o]"}, {0x1F60B, "[:p]"},
        {0x1F60E, "[(H)]"}, {0x1F621, "[:@]"},  {0x1F616, "[:s]"},  {0x1F633, "[:$]"},  {0x1F61E, "[:(]"},
        {0x1F62D, "[:'(]"}, {0x1F610, "[:|]"},  {0x1F607, "[(a)]"}, {0x1F62C, "[8o|]"}, {0x1F606, "[8-|]"},
        {0x1F631, "[+o(]"}, {0x1F385, "[<o)]"}, {0x1F634, "[|-)]"}, {0x1F615, "[*-)]"}, {0x1F637, "[:-#]"},
        {0x1F62F, "[:-*]"}, {0x1F60F, "[^o)]"}, {0x1F611, "[8-)]"}, {0x1F496, "[(|)]"}, {0x1F494, "[(u)]"},
        {0x1F319, "[(S)]"}, {0x1F31F, "[(*)]"}, {0x1F31E, "[(#)]"}, {0x1F308, "[(R)]"}, {0x1F60D, "[({)]"},
        {0x1F61A, "[(})]"}, {0x1F48B, "[(k)]"}, {0x1F339, "[(F)]"}, {0x1F342, "[(W)]"}, {0x1F44D, "[(D)]"},
    };
    return codes;
}

std::string ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(const std::string& text) {
    std::string out = text;
    for (const auto& e : emoticonCodes()) replaceEvery(out, Emoji::emojiWithCode(e.codePoint), e.code);
    return out;
}

std::string ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(const std::string& text) {
    std::string out = text;
    // Every code starts with this bracket, so text without one skips all the passes.
    if (out.find('[') == std::string::npos) return out;
    for (const auto& e : emoticonCodes()) replaceEvery(out, e.code, Emoji::emojiWithCode(e.codePoint));
    return out;
}

std::string ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(const Json& value) {
    return value.is_string() ? convertToSystemEmoticons(value.get<std::string>()) : std::string();
}
