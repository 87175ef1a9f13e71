/*
 * Turns hex texts and numbers into colours and colours back into text. For a text, the number of
 * characters left without "#" picks the layout, and each component is then read separately and
 * scaled to 0..1. Only a wrong length is refused; other characters than hex digits merely end the
 * reading of their component. The way back writes red, green and blue and drops the alpha.
 */
#include "shell/uikit/ui_color_help.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "foundation/log/ms_log.h"

using platform::Color;

std::string UIColorHelp::invalidColorReason(const std::string& hexString) {
    return "Color value " + hexString +
           " is invalid.  It should be a hex value of the form #RBG, #ARGB, #RRGGBB, or #AARRGGBB";
}

double UIColorHelp::colorComponentFrom(const std::string& string, size_t start, size_t length) {
    // substr throws when the start is past the end, so this case is answered first.
    if (start >= string.size()) return 0;
    std::string sub = string.substr(start, length);
    // A single digit is doubled: "8" becomes "88", 136 / 255 or about 0.53.
    if (sub.size() == 1) sub += sub;
    unsigned value = 0;
    // Reads the leading hex digits, as a hex scanner does; none gives 0.
    for (char c : sub) {
        // Digits read so far count: "1G" gives 1 / 255.
        if (!std::isxdigit(static_cast<unsigned char>(c))) break;
        value =
            value * 16 + unsigned(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10);
    }
    return value / 255.0;
}

std::optional<Color> UIColorHelp::colorWithHexString(const std::string& hexString) {
    std::string s;
    for (char c : hexString)
        if (c != '#') s += char(std::toupper(static_cast<unsigned char>(c)));
    double a = 1, r, g, b;
    // Alpha comes first when present and is otherwise 1: "#8F00" has four digits and gives alpha
    // 0x88, red 0xFF, green 0 and blue 0.
    switch (s.size()) {
        case 3:
            r = colorComponentFrom(s, 0, 1), g = colorComponentFrom(s, 1, 1), b = colorComponentFrom(s, 2, 1);
            break;
        case 4:
            a = colorComponentFrom(s, 0, 1), r = colorComponentFrom(s, 1, 1), g = colorComponentFrom(s, 2, 1),
            b = colorComponentFrom(s, 3, 1);
            break;
        case 6:
            r = colorComponentFrom(s, 0, 2), g = colorComponentFrom(s, 2, 2), b = colorComponentFrom(s, 4, 2);
            break;
        case 8:
            a = colorComponentFrom(s, 0, 2), r = colorComponentFrom(s, 2, 2), g = colorComponentFrom(s, 4, 2),
            b = colorComponentFrom(s, 6, 2);
            break;
        default: MSLOG_ERROR("%@: %@", kInvalidColorName, invalidColorReason(hexString)); return std::nullopt;
    }
    return Color::rgb(r, g, b, a);
}

Color UIColorHelp::colorWithHex(std::uint32_t hex, double alpha) {
    // 0x4BCC74 gives 75, 204 and 116 out of 255. Bits above the lowest 24 are ignored; alpha comes
    // only from the argument.
    return Color::rgb(((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0, alpha);
}

std::string UIColorHelp::hexFromUIColor(const Color& color) {
    // Clamping keeps each value within two hex digits; 0.5 gives 127.5, rounded to 128, "80".
    auto byte = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    // A grey keeps its white level in every component.
    const double r = color.r, g = color.monochrome ? color.r : color.g, b = color.monochrome ? color.r : color.b;
    // Exactly "#", six digits and the closing zero.
    char out[8];
    std::snprintf(out, sizeof out, "#%02X%02X%02X", byte(r), byte(g), byte(b));
    return out;
}
