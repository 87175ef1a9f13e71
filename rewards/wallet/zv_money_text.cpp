#include "rewards/wallet/zv_money_text.h"

namespace {

constexpr std::size_t kMaxYuanDigits = 13;  // far below the range of int64 fen

bool isAsciiBlank(char c) { return c == ' ' || c == '\t'; }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::int64_t> ZVMoneyText::fenFromYuanText(std::string_view text) {
    while (!text.empty() && isAsciiBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isAsciiBlank(text.back())) text.remove_suffix(1);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view decimals = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() || whole.size() > kMaxYuanDigits || decimals.size() > 2) return std::nullopt;
    std::int64_t fen = 0;
    for (char c : whole) {
        if (!isAsciiDigit(c)) return std::nullopt;
        fen = fen * 10 + (c - '0');
    }
    std::int64_t cents = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        const char c = i < decimals.size() ? decimals[i] : '0';
        if (!isAsciiDigit(c)) return std::nullopt;
        cents = cents * 10 + (c - '0');
    }
    return fen * 100 + cents;
}
