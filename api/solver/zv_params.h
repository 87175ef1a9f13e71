#pragma once
// Request parameter maps described one parameter at a time: a key, the value
// it is filled from and the form the server reads it in. Every builder of the
// server's endpoints is a list of these, handed to zvparams::build.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "platform/runtime/json.h"

namespace zvparams {

enum class Form {
    // The value itself: a text stays a text, a number a number.
    Unchanged,
    // The value's text: whole numbers in decimal without a point, other
    // numbers in the shortest general form (up to 16 significant digits),
    // texts unchanged, booleans "1"/"0".
    TextOf,
    // The text of a 64-bit integer ("%ld").
    Decimal,
    // The value, only when it is a text (or number) of at least one character.
    NonEmptyText,
    // Element texts joined by commas; an empty or missing list gives "" and
    // the key is still sent.
    JoinedList,
    // As JoinedList, but the key is sent only for a list with elements.
    JoinedListIfAny,
    // Every element's text followed by a comma, the last one kept; an empty
    // or missing list gives "" and the key is still sent.
    CommaList,
    // As CommaList, sent only for a list with elements.
    CommaListIfAny,
};

struct Param {
    const char* key;
    Form form;
    Json value;  // null (none) leaves the key out, except for the always-sent list forms
};

// A new parameter map: each parameter in order, its value in its form; keys
// whose value is none are left out.
Json build(std::initializer_list<Param> params);

// ---- sources ----
// "1" when set, none otherwise.
Json flag(bool set);
// The value when the condition holds, none otherwise.
Json when(bool condition, Json value);
// A model's number: none when absent, whole values as integers.
Json number(const std::optional<double>& value);
// A model's text: none when absent.
Json text(const std::optional<std::string>& value);
// Device facts (read at each call): the hardware model identifier, the system
// version, the advertising identifier ("" when there is none) and the
// hardware address (none when it cannot be read).
Json deviceModel();
Json osVersion();
Json advertisingId();
Json hardwareAddress();

// ---- value forms, for callers that need them directly ----
// The text form of TextOf; nullopt for none.
std::optional<std::string> textOf(const Json& value);
// Element texts each followed by a comma; the last comma dropped unless
// keepLastComma. A value that is no list counts as an empty one.
std::string joinedList(const Json& list, bool keepLastComma = false);
bool hasElements(const Json& list);

}  // namespace zvparams
