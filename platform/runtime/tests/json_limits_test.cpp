// The parser's limits on outside JSON: nesting and the number of values.
#include <gtest/gtest.h>

#include <string>

#include "platform/runtime/json_depth.h"

namespace platform {
namespace {

// Builds an array of n zeros. The first is part of the opening text, so the loop starts at 1 and n
// must be at least 1: zeros(3) gives "[0,0,0]", which is 2 * 3 + 1 characters and fits the
// reserved room.
std::string zeros(std::size_t n) {
    std::string list = "[0";
    list.reserve(2 * n + 2);
    for (std::size_t i = 1; i < n; ++i) list += ",0";
    return list + "]";
}

TEST(JsonLimits, TextsOfTooManyValuesOrTooDeepAreRefusedAndTheirStringsCountForNothing) {
    const struct {
        const char* name;
        std::string text;
        bool parsed;
    } cases[] = {
        {"just under the values' limit", zeros(kMaxJsonNodes - 10), true},
        {"over the values' limit", zeros(kMaxJsonNodes + 1), false},
        {"a million members",
         "{" +
             [] {
                 std::string members;
                 // The keys are all different, so no member can replace another, and with the
                 // object itself the count goes past the limit.
                 for (std::size_t i = 0; i < kMaxJsonNodes; ++i)
                     members += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
                 return members;
             }() +
             "}",
         false},
        {"commas and brackets inside a string",
         "[\"" + std::string(3 * kMaxJsonNodes, ',') + std::string(1000, '[') + "\"]", true},
        {"nested to the depth limit", std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']'), true},
        {"nested deeper", std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A refusal arrives as a discarded value to be tested for, not as an exception.
        EXPECT_EQ(!parseJson(c.text).is_discarded(), c.parsed);
    }
}

}  // namespace
}  // namespace platform
