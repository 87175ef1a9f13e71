#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/graphics/geometry.h"

// Colours from hex texts and numbers, and back (UIColor(Help)).
class UIColorHelp {
public:
    // "#RGB", "#ARGB", "#RRGGBB" or "#AARRGGBB" ("#" anywhere and case
    // ignored). Any other length gives no colour and logs "Invalid color
    // value" with the reason, instead of stopping the app.
    static std::optional<platform::Color> colorWithHexString(const std::string& hexString);
    // One component 0..1 from `length` (1 or 2) digits at `start`; a single
    // digit counts twice ("F" is "FF"). Text without hex digits there gives 0.
    static double colorComponentFrom(const std::string& string, size_t start, size_t length);
    static platform::Color colorWithHex(std::uint32_t hex, double alpha = 1);
    // "#RRGGBB" (upper case); a grey colour gives its white level three times.
    static std::string hexFromUIColor(const platform::Color& color);
    // The error texts of a wrong length.
    static constexpr const char* kInvalidColorName = "Invalid color value";
    static std::string invalidColorReason(const std::string& hexString);
};
