/*
 * Table-driven checks of the readers that turn a Json value, or a named field of a Json object,
 * into an optional number, integer, text or flag, or a pointer to a list or object. A row pairs
 * one input with the result wanted from each reader, and a failure prints the input, so a broken
 * row names itself. The first four tests pass bare values; the last one goes through an object and
 * its keys. An empty optional or a null pointer means the value is not of the kind asked for.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/runtime/answer_fields.h"
#include "platform/runtime/json.h"

namespace platform::answer::testing {
namespace {

// An empty optional equals only another empty one, so a reader that answers 0 for unusable input
// fails its row instead of passing by accident.
const std::optional<double> kNoNumber;
const std::optional<std::int64_t> kNoInteger;

// By default the entire text must be a number, blanks around it aside; Texts::Leading settles for
// a numeric start. So "12.5 km" is nothing in the first mode and 12.5 in the second, while "km" is
// nothing in both. Booleans count as 1 and 0 in Leading mode only. The texts "nan", "inf" and
// "1e999" are refused, which keeps non-finite values from reaching callers.
TEST(AnswerFields, NumbersFromNumbersAndNumericTexts) {
    struct Case {
        Json value;
        std::optional<double> whole;
        std::optional<double> leading;
    };
    const std::vector<Case> cases = {
        {12, 12.0, 12.0},
        {-3.25, -3.25, -3.25},
        {"12.5", 12.5, 12.5},
        {" 7 ", 7.0, 7.0},
        {"+4", 4.0, 4.0},
        {"-0.5", -0.5, -0.5},
        {".5", 0.5, 0.5},
        {"1e3", 1000.0, 1000.0},
        {"12.5 km", kNoNumber, 12.5},
        {"3abc", kNoNumber, 3.0},
        {"km", kNoNumber, kNoNumber},
        {"", kNoNumber, kNoNumber},
        {"+", kNoNumber, kNoNumber},
        {"+-1", kNoNumber, kNoNumber},
        {"nan", kNoNumber, kNoNumber},
        {"inf", kNoNumber, kNoNumber},
        {"1e999", kNoNumber, kNoNumber},
        {true, kNoNumber, 1.0},
        {false, kNoNumber, 0.0},
        {nullptr, kNoNumber, kNoNumber},
        {Json::array({1}), kNoNumber, kNoNumber},
        {Json::object({{"a", 1}}), kNoNumber, kNoNumber},
    };
    // EXPECT_EQ does not stop the test, so one run reports all the failing rows.
    for (const auto& c : cases) {
        EXPECT_EQ(number(c.value), c.whole) << c.value.dump();
        EXPECT_EQ(number(c.value, Texts::Leading), c.leading) << c.value.dump();
    }
}

// Fractions are cut toward zero: 12.9 gives 12 and -12.9 gives -12, where rounding down would give
// -13. The text "9007199254740993" is 2^53 + 1, which a double rounds to 9007199254740992, so its
// digits have to be read as an integer. In Leading mode "1e2x" gives 100, so the exponent belongs
// to the numeric start.
TEST(AnswerFields, IntegersExactWithinTheRangeAndCutTowardZero) {
    struct Case {
        Json value;
        std::optional<std::int64_t> whole;
        std::optional<std::int64_t> leading;
    };
    // The signed 64-bit limit is tested on both sides: 9223372036854775807 is accepted and
    // 9223372036854775808 refused. The largest uint64 would turn into -1 if simply cast, and
    // casting a double such as 1e19 to int64 is undefined, so the range has to be checked before
    // converting.
    const std::vector<Case> cases = {
        {42, 42, 42},
        {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min(),
         std::numeric_limits<std::int64_t>::min()},
        {std::numeric_limits<std::uint64_t>::max(), kNoInteger, kNoInteger},
        {12.9, 12, 12},
        {-12.9, -12, -12},
        {1e19, kNoInteger, kNoInteger},
        {-1e19, kNoInteger, kNoInteger},
        {"9007199254740993", 9007199254740993LL, 9007199254740993LL},  // past a double's exact range
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", kNoInteger, kNoInteger},
        {"12.7", 12, 12},
        {"-7", -7, -7},
        {"15 yuan", kNoInteger, 15},
        {"1e2x", kNoInteger, 100},
        {"x", kNoInteger, kNoInteger},
        {true, kNoInteger, 1},
        {nullptr, kNoInteger, kNoInteger},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(integer(c.value), c.whole) << c.value.dump();
        EXPECT_EQ(integer(c.value, Texts::Leading), c.leading) << c.value.dump();
    }
}

// A double passes only without a fraction and up to 9007199254740991, which is 2^53 - 1. From 2^53
// on, neighbouring integers share a double: 2^53 + 1 is stored as 9007199254740992, so that value
// no longer tells which number was meant. Texts must be plain digits, so "12.0" and "1e3" are
// refused although their values are whole.
TEST(AnswerFields, WholeNumbersRefuseFractionsInsteadOfCuttingThem) {
    struct Case {
        Json value;
        std::optional<std::int64_t> whole;
    };
    const std::vector<Case> cases = {
        {1529, 1529},
        {-3, -3},
        {1529.0, 1529},
        {12.5, kNoInteger},
        {9007199254740991.0, 9007199254740991LL},
        {9007199254740992.0, kNoInteger},
        {std::numeric_limits<std::uint64_t>::max(), kNoInteger},
        {"1529", 1529},
        {" -12 ", -12},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"12.0", kNoInteger},
        {"12.5", kNoInteger},
        {"1e3", kNoInteger},
        {"12 fen", kNoInteger},
        {"", kNoInteger},
        {true, kNoInteger},
        {nullptr, kNoInteger},
    };
    for (const auto& c : cases) EXPECT_EQ(wholeNumber(c.value), c.whole) << c.value.dump();
}

// Only textOrNumber() prints numbers, and in their shortest form: 3.0 becomes "3" and 0.1 stays
// "0.1". Booleans are neither text nor number here. An empty string is a text that is present, not
// a missing one.
TEST(AnswerFields, TextsFlagsListsAndObjects) {
    const std::optional<std::string> noText;
    const std::optional<bool> noFlag;
    struct Case {
        Json value;
        std::optional<std::string> text;
        std::optional<std::string> textOrNumber;
        // A number is a flag by being nonzero, so 7 and 1.5 are true. A text must be one of the
        // known words or digits, in either case: "1" is true, but "2" is no flag at all.
        std::optional<bool> flag;
        bool list;
        bool object;
    };
    const std::vector<Case> cases = {
        {"a b", "a b", "a b", noFlag, false, false},
        {"", "", "", noFlag, false, false},
        {"YES", "YES", "YES", true, false, false},
        {"true", "true", "true", true, false, false},
        {"No", "No", "No", false, false, false},
        {"0", "0", "0", false, false, false},
        {"1", "1", "1", true, false, false},
        {"2", "2", "2", noFlag, false, false},
        {7, noText, "7", true, false, false},
        {0, noText, "0", false, false, false},
        {18446744073709551615ULL, noText, "18446744073709551615", true, false, false},
        {1.5, noText, "1.5", true, false, false},
        {3.0, noText, "3", true, false, false},
        {0.1, noText, "0.1", true, false, false},
        {true, noText, noText, true, false, false},
        {false, noText, noText, false, false, false},
        {nullptr, noText, noText, noFlag, false, false},
        {Json::array(), noText, noText, noFlag, true, false},
        {Json::object(), noText, noText, noFlag, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(c.value), c.text) << c.value.dump();
        EXPECT_EQ(textOrNumber(c.value), c.textOrNumber) << c.value.dump();
        EXPECT_EQ(flag(c.value), c.flag) << c.value.dump();
        EXPECT_EQ(list(c.value) != nullptr, c.list) << c.value.dump();
        EXPECT_EQ(object(c.value) != nullptr, c.object) << c.value.dump();
    }
}

TEST(AnswerFields, FieldsOfAnAnswerMissingAndNullAndNoObject) {
    // The inner braces build different kinds: {1, 2} becomes a list, while {{"x", 1}} is a key
    // with its value and becomes an object.
    const Json answer = {{"id", "17"},         {"n", nullptr}, {"list", {1, 2}},
                         {"info", {{"x", 1}}}, {"ok", 1},      {"name", "Ann"}};
    EXPECT_EQ(integer(answer, "id"), 17);
    EXPECT_EQ(number(answer, "id"), 17.0);
    EXPECT_EQ(text(answer, "name"), "Ann");
    EXPECT_EQ(textOrNumber(answer, "ok"), "1");
    EXPECT_EQ(flag(answer, "ok"), true);
    // ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(list(answer, "list"), nullptr);
    EXPECT_EQ(list(answer, "list")->size(), 2u);
    ASSERT_NE(object(answer, "info"), nullptr);
    EXPECT_EQ(integer(*object(answer, "info"), "x"), 1);
    // Elements that are not strings are dropped and the rest keep their order. A field that is no
    // list gives nothing, not a list of one.
    EXPECT_EQ(texts(Json{{"ids", {"a", 1, nullptr, "b"}}}, "ids"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(texts(answer, "name"), std::nullopt);

    // A null is a value (of no kind wanted); a missing key is none.
    ASSERT_NE(field(answer, "n"), nullptr);
    EXPECT_TRUE(field(answer, "n")->is_null());
    EXPECT_EQ(field(answer, "missing"), nullptr);
    EXPECT_EQ(integer(answer, "n"), std::nullopt);
    EXPECT_EQ(text(answer, "missing"), std::nullopt);
    EXPECT_EQ(list(answer, "info"), nullptr);
    EXPECT_EQ(object(answer, "list"), nullptr);

    // An answer that is no object has no fields, whatever it holds.
    for (const Json& notObject : {Json(nullptr), Json("id"), Json::array({"id", 1}), Json(3)}) {
        // The text "id" and the array holding "id" are there to show that a key is looked up as a
        // key and not matched against content.
        EXPECT_EQ(field(notObject, "id"), nullptr) << notObject.dump();
        EXPECT_EQ(integer(notObject, "id"), std::nullopt) << notObject.dump();
    }
}

}  // namespace
}  // namespace platform::answer::testing
