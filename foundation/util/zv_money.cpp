/*
 * Reads amounts from JSON values or typed text into integer fen and writes fen back as yuan text.
 * A field is looked up by key, its form selects how the value is parsed, and a refusal is logged
 * with its reason. The text parsers build the amount digit by digit in integers, so no rounding
 * enters. A refusal travels as an empty optional, which keeps it distinct from an amount of zero.
 */
#include "foundation/util/zv_money.h"

#include <cmath>
#include <cstdio>

#include "foundation/log/ms_log.h"
#include "platform/runtime/answer_fields.h"

namespace answer = platform::answer;

namespace {

constexpr std::size_t kMoneyMaxYuanDigits = 13;  // far below the range of int64 fen
// Matches the yuan limit: 13 digits before the point and two decimals make 15 digits of fen.
constexpr std::size_t kMoneyMaxFenDigits = 15;

// Line breaks are not blanks here; one at either end stays in the text and gets it refused as a
// non-digit.
bool moneyBlank(char c) { return c == ' ' || c == '\t'; }
bool moneyDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view moneyTrimmed(std::string_view text) {
    while (!text.empty() && moneyBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && moneyBlank(text.back())) text.remove_suffix(1);
    return text;
}

// A text of digits, optionally signed: whole fen.
std::optional<std::int64_t> moneyFenText(std::string_view text) {
    text = moneyTrimmed(text);
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    // Checked after the sign is taken off, so a lone "-" is refused, and before the loop, so the
    // multiplication cannot overflow. Leading zeros count towards the limit.
    if (text.empty() || text.size() > kMoneyMaxFenDigits) return std::nullopt;
    std::int64_t fen = 0;
    for (char c : text) {
        if (!moneyDigit(c)) return std::nullopt;
        fen = fen * 10 + (c - '0');
    }
    return negative ? -fen : fen;
}

// The value as it stands in the answer, short, for the log.
std::string moneyShown(const Json& value) {
    std::string text = value.dump();
    if (text.size() > 40) text = text.substr(0, 40) + "...";
    return text;
}

}  // namespace

std::optional<std::int64_t> ZVMoney::fenFromYuanText(std::string_view text, bool signedAllowed) {
    text = moneyTrimmed(text);
    bool negative = false;
    if (signedAllowed && !text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view decimals = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // "3." passes with empty decimals, while ".5" is refused for its empty whole part. A second
    // point falls into the decimals and is refused there, by length or as a non-digit.
    if (whole.empty() || whole.size() > kMoneyMaxYuanDigits || decimals.size() > 2) return std::nullopt;
    std::int64_t fen = 0;
    for (char c : whole) {
        if (!moneyDigit(c)) return std::nullopt;
        fen = fen * 10 + (c - '0');
    }
    std::int64_t cents = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        // Missing decimals are padded with zeros, so "1.5" reads cents as 50 and not 5, giving 150
        // fen.
        const char c = i < decimals.size() ? decimals[i] : '0';
        if (!moneyDigit(c)) return std::nullopt;
        cents = cents * 10 + (c - '0');
    }
    const std::int64_t total = fen * 100 + cents;
    // The sign is applied to the total because the whole part may be zero: "-0.05" has 0 yuan and
    // 5 cents and must give -5.
    return negative ? -total : total;
}

// Sets either the amount or the problem text. Negative amounts are accepted in both forms, unlike
// the default of fenFromYuanText.
ZVMoney::Reading ZVMoney::read(const Json& value, Form form) {
    Reading r;
    if (form == Form::Fen) {
        if (value.is_number()) {
            r.fen = answer::wholeNumber(value);
            if (!r.fen) r.problem = value.is_number_float() ? "not whole fen" : "out of range";
        } else if (value.is_string()) {
            r.fen = moneyFenText(value.get<std::string>());
            if (!r.fen) r.problem = "a text that is not whole fen";
        } else {
            r.problem = value.is_null() ? "no amount" : "not an amount";
        }
        return r;
    }
    if (value.is_string()) {
        r.fen = fenFromYuanText(value.get<std::string>(), true);
        if (!r.fen) r.problem = "a text that is not yuan with at most two decimals";
    } else if (value.is_number()) {
        // The number as the answer wrote it: 12.7 is 12.70 yuan, not 12.699...
        r.fen = fenFromYuanText(value.dump(), true);
        // A number whose JSON text has more than two decimals or an exponent ends here too.
        if (!r.fen) r.problem = "not yuan with at most two decimals";
    } else {
        r.problem = value.is_null() ? "no amount" : "not an amount";
    }
    return r;
}

std::optional<std::int64_t> ZVMoney::field(const Json& answer, std::string_view key, Form form,
                                           std::string_view where) {
    const std::string name(key);
    const Json* value = answer::field(answer, key);
    if (!value) {
        MSLOG_ERROR("%@: the amount %@ is missing", std::string(where), name);
        return std::nullopt;
    }
    // The refusal reason comes from read; only this method logs, so direct callers of read must
    // handle a problem themselves.
    Reading r = read(*value, form);
    if (!r.fen)
        MSLOG_ERROR("%@: the amount %@ is refused (%@): %@", std::string(where), name, r.problem, moneyShown(*value));
    return r.fen;
}

std::string ZVMoney::yuan(std::int64_t fen) {
    // Negating in unsigned arithmetic keeps the lowest int64 value defined. The sign is printed
    // separately, since -5 fen has a yuan part of 0 that could not carry it: "-0.05".
    const std::uint64_t magnitude = fen < 0 ? 0 - static_cast<std::uint64_t>(fen) : static_cast<std::uint64_t>(fen);
    // The longest text needs 22 bytes: a sign, 17 yuan digits, the point, two decimals and the
    // terminator.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%llu.%02llu", fen < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 100), static_cast<unsigned long long>(magnitude % 100));
    return buf;
}
