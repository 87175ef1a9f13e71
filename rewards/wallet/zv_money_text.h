#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

// Money typed by the user: a yuan amount read exactly into whole fen.
class ZVMoneyText {
public:
    ZVMoneyText() = delete;

    // ASCII digits with at most two decimals after one point ("12", "1.05",
    // "0.5", "3."); blanks around it are ignored. A sign, an exponent,
    // grouping, other digits (full-width included) or more than 13 digits
    // before the point are refused, as is an empty text.
    static std::optional<std::int64_t> fenFromYuanText(std::string_view text);
};
