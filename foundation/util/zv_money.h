#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/json.h"

// Money in whole fen, exactly: the one reader of the amounts the server
// sends and the user types, and the one yuan text shown for them. A value
// that is not money in the form its field has is refused, never read as 0.
class ZVMoney {
public:
    ZVMoney() = delete;
    // Shown in place of an amount that could not be read.
    static constexpr const char* kUnreadable = "--";

    // How a field carries its amount.
    enum class Form {
        Fen,       // whole fen: a JSON integer, an integral JSON number, or a text of digits ("1529")
        YuanText,  // yuan with at most two decimals: a text ("15.29") or a JSON number of that form
    };
    struct Reading {
        std::optional<std::int64_t> fen;
        std::string problem;  // why it was refused (empty when read)
    };

    static Reading read(const Json& value, Form form = Form::Fen);
    // The field of an answer. A missing or refused value gives none and a
    // log line naming `where` (the reader and the field), never its owner's
    // other data.
    static std::optional<std::int64_t> field(const Json& answer, std::string_view key, Form form,
                                             std::string_view where);

    // Typed or sent yuan: ASCII digits with at most two decimals after one
    // point ("12", "1.05", "0.5", "3."), an optional leading '-' only when
    // `signedAllowed`; blanks around it are ignored. A plus sign, an
    // exponent, grouping, other digits (full-width included) or more than 13
    // digits before the point are refused, as is an empty text.
    static std::optional<std::int64_t> fenFromYuanText(std::string_view text, bool signedAllowed = false);
    // Fen as yuan with two decimals ("0.05", "-12.34").
    static std::string yuan(std::int64_t fen);
};
