#pragma once
// The distance share text. Its template comes from the online configuration
// (outside input), so it is never handed to printf: it must hold exactly one
// number placeholder ("%f", "%.2f", "%g", "%e", with optional flags, width
// and precision; "%%" is a literal percent sign). Anything else is refused.
#include <optional>
#include <string>

struct ZVShareText {
    // The text with `value` in place of the placeholder; none when refused.
    static std::optional<std::string> formatNumber(const std::string& format, double value);
    // The template of the user default `umsharerunnertext`, or, when that is
    // missing or refused, the language table's `common.share.distance.format`.
    static std::string distanceText(double kilometres);
};
