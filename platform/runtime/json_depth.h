#pragma once
#include "platform/runtime/json.h"

#include <string_view>

namespace platform {

// The deepest nesting of arrays and objects the app takes from outside (files
// on the device, server answers). Every walk over such a value recurses, so a
// deeper one would end the process by stack overflow; it counts as malformed.
constexpr int kMaxJsonDepth = 256;

// True when no array or object in the JSON text nests deeper than maxDepth
// (texts inside strings, and comments when allowed, are skipped).
bool jsonTextWithinDepth(std::string_view text, int maxDepth = kMaxJsonDepth, bool allowComments = false);
// The same for a parsed value, checked without recursion.
bool jsonWithinDepth(const Json& value, int maxDepth = kMaxJsonDepth);
// Json::parse without exceptions that also refuses (gives a discarded value
// for) input nested deeper than maxDepth.
Json parseJson(std::string_view text, bool allowComments = false, int maxDepth = kMaxJsonDepth);

}  // namespace platform
