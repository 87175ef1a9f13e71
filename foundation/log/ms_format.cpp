// Type-safe expansion of platform-style format strings.
#include <cmath>
#include <cstdio>

#include "foundation/log/ms_log.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/object_model.h"

namespace {

// Dates are told apart first and printed as UTC text; other values become compact JSON. The
// `replace` handler substitutes invalid UTF-8, where the default handler would throw.
std::string describeJson(const Json& v) {
    if (auto seconds = platform::dateSeconds(v)) {
        return platform::DateFormatter("yyyy-MM-dd HH:mm:ss Z", platform::Locale::fromIdentifier("en_US"),
                                       platform::TimeZone::utc())
            .format(*seconds);
    }
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// One parsed conversion. -1 means "not given", which differs from 0: "%.0f" has precision 0 and
// prints no decimals, while "%f" leaves the precision to snprintf.
struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    char conversion = 0;
};

// Rebuilds a single C format and lets snprintf do the work: flags "0", width 5, length "ll" and
// 'd' give "%05lld", so 42 prints as 00042. The type of `value` must fit the length and
// conversion, since the format is built at run time.
std::string printfOne(const Spec& s, const char* length, char conv, auto value) {
    std::string fmt = "%" + s.flags;
    if (s.width >= 0) fmt += std::to_string(s.width);
    if (s.precision >= 0) fmt += "." + std::to_string(s.precision);
    fmt += length;
    fmt += conv;
    char buf[128];
    int n = std::snprintf(buf, sizeof buf, fmt.c_str(), value);
    if (n < 0) return std::string();
    // snprintf returns the full length without the terminator. Up to 127 characters fit the
    // buffer; for 200, a second call writes into 201 bytes and the last one is dropped.
    if (static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), fmt.c_str(), value);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

// Fills with spaces, whatever the 0 flag says, and counts bytes, not characters: "ab" at width 5
// gets three spaces in front, or behind with the - flag.
std::string pad(std::string text, const Spec& s) {
    if (s.width > 0 && text.size() < static_cast<std::size_t>(s.width)) {
        std::string fill(static_cast<std::size_t>(s.width) - text.size(), ' ');
        text = s.flags.find('-') != std::string::npos ? text + fill : fill + text;
    }
    return text;
}

std::string asObject(const MSFormatArg& a) {
    switch (a.kind()) {
        case MSFormatArg::Kind::Int: return std::to_string(a.asInt());
        case MSFormatArg::Kind::Unsigned: return std::to_string(a.asUnsigned());
        case MSFormatArg::Kind::Double: return describeJson(Json(a.asDouble()));
        case MSFormatArg::Kind::Text:
        case MSFormatArg::Kind::Json: return std::string(a.text());
        case MSFormatArg::Kind::Null: return "(null)";
    }
    return std::string();
}

std::string formatOne(const Spec& s, const MSFormatArg& a) {
    const char c = s.conversion;
    if (c == '@' || c == 's' || c == 'S' || c == 'p') {
        std::string text = asObject(a);
        // Of the text conversions only %s cuts at the precision: "%.2s" turns "hello" into "he",
        // while "%.2@" keeps it whole.
        if (c == 's' && s.precision >= 0 && text.size() > static_cast<std::size_t>(s.precision)) {
            text.resize(static_cast<std::size_t>(s.precision));
        }
        return pad(std::move(text), s);
    }
    // The argument's kind decides, not the letter: text, JSON or null under a numeric conversion
    // prints as with %@, so "%d" with "abc" gives abc.
    if (a.kind() == MSFormatArg::Kind::Text || a.kind() == MSFormatArg::Kind::Json ||
        a.kind() == MSFormatArg::Kind::Null) {
        return pad(asObject(a), s);
    }
    switch (c) {
        case 'd':
        case 'i':
            // Printed with 'u', since values above the signed maximum would come out negative
            // under 'd'.
            if (a.kind() == MSFormatArg::Kind::Unsigned) return printfOne(s, "ll", 'u', a.asUnsigned());
            if (a.kind() == MSFormatArg::Kind::Double) {
                double d = a.asDouble();
                // Converting NaN or infinity to an integer is undefined, so both print as 0.
                return printfOne(s, "ll", 'd', std::isfinite(d) ? static_cast<long long>(d) : 0LL);
            }
            return printfOne(s, "ll", 'd', a.asInt());
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            // A negative integer wraps to its 64-bit pattern: -1 under %x prints ffffffffffffffff.
            // Doubles pass through the signed type because -1.0 has no defined direct conversion
            // to unsigned.
            unsigned long long u = a.kind() == MSFormatArg::Kind::Unsigned ? a.asUnsigned()
                                   : a.kind() == MSFormatArg::Kind::Double
                                       ? static_cast<unsigned long long>(static_cast<long long>(a.asDouble()))
                                       : static_cast<unsigned long long>(a.asInt());
            return printfOne(s, "ll", c, u);
        }
        case 'c': {
            char ch = static_cast<char>(a.kind() == MSFormatArg::Kind::Double ? 0 : a.asInt());
            return pad(std::string(1, ch), s);
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            double d = a.kind() == MSFormatArg::Kind::Double     ? a.asDouble()
                       : a.kind() == MSFormatArg::Kind::Unsigned ? static_cast<double>(a.asUnsigned())
                                                                 : static_cast<double>(a.asInt());
            return printfOne(s, "", c, d);
        }
        default: return pad(asObject(a), s);
    }
}

// Keep in step with formatOne(): a letter accepted here without a case there prints as with %@,
// and one refused here stays in the output as plain text.
bool isConversion(char c) {
    switch (c) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 'c':
        case 's':
        case 'S':
        case '@':
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
        case 'p': return true;
        default: return false;
    }
}

}  // namespace

// Numbers keep their kind, so numeric conversions can format them; a boolean becomes 1 or 0, a
// string stays unquoted, and arrays and objects are turned into text at once.
MSFormatArg::MSFormatArg(const Json& v) {
    switch (v.type()) {
        case Json::value_t::number_integer:
            kind_ = Kind::Int;
            i_ = v.get<long long>();
            break;
        case Json::value_t::number_unsigned:
            kind_ = Kind::Unsigned;
            u_ = v.get<unsigned long long>();
            break;
        case Json::value_t::number_float:
            kind_ = Kind::Double;
            d_ = v.get<double>();
            break;
        case Json::value_t::boolean:
            kind_ = Kind::Int;
            i_ = v.get<bool>() ? 1 : 0;
            break;
        case Json::value_t::null: kind_ = Kind::Null; break;
        case Json::value_t::string:
            kind_ = Kind::Text;
            text_ = v.get_ref<const std::string&>();
            break;
        default:
            kind_ = Kind::Json;
            text_ = describeJson(v);
            break;
    }
}

std::string MSFormat(std::string_view format, const std::vector<MSFormatArg>& args) {
    std::string out;
    out.reserve(format.size() + 32 * args.size());
    std::size_t next = 0;
    // Arguments are used strictly left to right. Once they run out, a conversion prints nothing;
    // surplus arguments are ignored.
    auto take = [&]() -> const MSFormatArg* { return next < args.size() ? &args[next++] : nullptr; };
    for (std::size_t i = 0; i < format.size(); ++i) {
        char ch = format[i];
        if (ch != '%') {
            out += ch;
            continue;
        }
        std::size_t j = i + 1;
        if (j < format.size() && format[j] == '%') {
            out += '%';
            i = j;
            continue;
        }
        Spec s;
        while (j < format.size() && std::string_view("-+ #0").find(format[j]) != std::string_view::npos) {
            s.flags += format[j++];
        }
        auto number = [&](int& into) {
            // A star takes its number from the arguments, ahead of the value: "%*d" with 5 and 42
            // prints 42 in five columns. An argument not of kind Int counts as 0.
            if (j < format.size() && format[j] == '*') {
                const MSFormatArg* a = take();
                into = a && a->kind() == MSFormatArg::Kind::Int ? static_cast<int>(a->asInt()) : 0;
                ++j;
                return;
            }
            if (j < format.size() && format[j] >= '0' && format[j] <= '9') {
                into = 0;
                while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
                    into = into * 10 + (format[j++] - '0');
                    // Capping after each digit prevents overflow: `into` is at most 1000 before
                    // the next step, so at most 10009 in between.
                    if (into > 1000) into = 1000;
                }
            }
        };
        number(s.width);
        if (j < format.size() && format[j] == '.') {
            ++j;
            s.precision = 0;
            number(s.precision);
        }
        while (j < format.size() && std::string_view("hlqLzjt").find(format[j]) != std::string_view::npos) ++j;
        // The length letters skipped above are not needed, as each argument carries its own type.
        if (j >= format.size() || !isConversion(format[j])) {
            // Not a conversion: keep the text as written.
            out.append(format.substr(i, j - i));
            // "%5y" copies "%5" here, and the step back lets the loop treat y as ordinary text; a
            // % at the very end is copied alone.
            i = j - 1;
            continue;
        }
        s.conversion = format[j];
        i = j;
        if (const MSFormatArg* a = take()) out += formatOne(s, *a);
    }
    return out;
}
