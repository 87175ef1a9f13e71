#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime/json_fwd.h"

// Panel emoji travel inside text messages as bracketed ASCII codes ("[:D]"):
// outgoing text is turned into codes just before it is sent, stored and
// received text back into emoji where it is shown. Emoji outside the panel's
// set pass unchanged. Keeps no state; any thread.
class ConvertToCommonEmoticonsHelper {
public:
    struct EmoticonCode {
        std::uint32_t codePoint;
        const char* code;
    };
    // The panel's 35 emoji with their codes, in the panel's order.
    static const std::vector<EmoticonCode>& emoticonCodes();

    // Every panel emoji replaced by its code.
    static std::string convertToCommonEmoticons(const std::string& text);
    // Every code replaced by its emoji.
    static std::string convertToSystemEmoticons(const std::string& text);
    // The same for any value: the empty text for one that is not a text.
    static std::string convertToSystemEmoticons(const Json& value);
};
