/*
 * Puts a number into a text template that comes from outside the program. formatNumber walks the
 * template once, copying plain characters and rebuilding its one conversion from checked
 * characters before snprintf sees it. distanceText tries the online template, then the language
 * table's, then a fixed format, and takes the first that is accepted.
 */
#include "records/pace/zv_share_text.h"

#include <cctype>
#include <cstdio>

#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/runtime/user_defaults.h"

std::optional<std::string> ZVShareText::formatNumber(const std::string& format, double value) {
    std::string out;
    int placeholders = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // %[flags][width][.precision](f|g|e), width and precision at most 2 digits.
        size_t j = i + 1;
        // Built up one accepted character at a time, so a star or a length modifier cannot reach
        // snprintf: %.2lf stops at the l and is refused.
        std::string spec = "%";
        while (j < format.size() && std::string("-+ 0#").find(format[j]) != std::string::npos) spec += format[j++];
        size_t digits = 0;
        while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])) && digits < 2)
            spec += format[j++], ++digits;
        if (j < format.size() && format[j] == '.') {
            spec += format[j++];
            digits = 0;
            while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])) && digits < 2)
                spec += format[j++], ++digits;
        }
        if (j >= format.size() || std::string("fge").find(format[j]) == std::string::npos) return std::nullopt;
        spec += format[j];
        if (++placeholders > 1) return std::nullopt;
        // A width of at most 99 fits; a longer result, such as %f of 1e200, is cut at 127
        // characters.
        char buf[128];
        std::snprintf(buf, sizeof buf, spec.c_str(), value);
        out += buf;
        // j is on the conversion letter; the loop's ++i steps past it.
        i = j;
    }
    if (placeholders != 1) return std::nullopt;
    return out;
}

std::string ZVShareText::distanceText(double kilometres) {
    if (auto online = platform::UserDefaults::standard().stringForKey("umsharerunnertext")) {
        if (auto text = formatNumber(*online, kilometres)) return *text;
        MSLOG_WARNING("share text template refused: it must hold one number placeholder");
    }
    if (auto text = formatNumber(MSLocalizedString("common.share.distance.format"), kilometres)) return *text;
    return formatNumber("%.2f km", kilometres).value_or("");
}
