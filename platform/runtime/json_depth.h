#pragma once
#include "platform/runtime/json.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The deepest nesting of arrays and objects the app takes from outside (files
// on the device, server answers). Every walk over such a value recurses, so a
// deeper one would end the process by stack overflow; it counts as malformed.
constexpr int kMaxJsonDepth = 256;
// The most values (array elements and object members, containers included)
// a text may hold: each costs a node to build and again to walk, and no
// text the app takes holds nearly this many.
constexpr std::size_t kMaxJsonNodes = 1000000;

// True when no array or object in the JSON text nests deeper than maxDepth
// (texts inside strings, and comments when allowed, are skipped).
bool jsonTextWithinDepth(std::string_view text, int maxDepth = kMaxJsonDepth, bool allowComments = false);
// The same, and holding no more than about maxNodes values (counted from the
// text's separators and containers, without building anything).
bool jsonTextWithinLimits(std::string_view text, int maxDepth, std::size_t maxNodes, bool allowComments = false);
// The same for a parsed value, checked without recursion.
bool jsonWithinDepth(const Json& value, int maxDepth = kMaxJsonDepth);
// Json::parse without exceptions that also refuses (gives a discarded value
// for) input nested deeper than maxDepth or holding more than maxNodes values.
Json parseJson(std::string_view text, bool allowComments = false, int maxDepth = kMaxJsonDepth,
               std::size_t maxNodes = kMaxJsonNodes);

// A JSON object read member by member, so one hostile value costs only
// itself: a member of the objects at `level` (1: the top-level object's own
// members, 2: the members of the objects inside it) that holds anything
// nested deeper than maxDepth is left out, and its key added to `dropped`.
// Nothing that deep is ever built. Discarded for a text that is no JSON.
Json parseJsonDroppingDeepMembers(std::string_view text, int level, std::vector<std::string>* dropped,
                                  int maxDepth = kMaxJsonDepth);

// Why a value would not read back as it is once written as JSON: nested
// deeper than maxDepth (a binary value counts as one level: writers wrap it),
// or holding a number that is not finite (JSON has no such number and writes
// null). Nothing when it would. Checked without recursion.
std::optional<std::string> jsonUnstorable(const Json& value, int maxDepth = kMaxJsonDepth);

}  // namespace platform
