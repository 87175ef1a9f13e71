/*
 * Checks how the JSON helpers parse text into dictionaries or lists, read typed values back out of
 * a parsed dictionary, and store numbers into one. Many expected values come from
 * platform::parseJson, so the helpers are compared with the runtime's own parser. The getter test
 * changes the current locale, because numbers held as text are read by its rules, and the fixture
 * puts the locale back after each test.
 */
#include "foundation/json/ns_json_category.h"

#include <gtest/gtest.h>

#include "foundation/json/ms_json_kit.h"
#include "platform/runtime/json.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/locale.h"

namespace {

class JsonCategoryTest : public ::testing::Test {
protected:
    void TearDown() override { platform::resetLocaleSettings(); }
};

TEST_F(JsonCategoryTest, ParsingKeepsOnlyTheAskedKind) {
    EXPECT_EQ(NSDictionaryJson::newWithJsonData(R"({"a":1})"), platform::parseJson(R"({"a":1})"));
    // Well-formed JSON of the wrong kind gives nothing, just as unparsable text does, so a caller
    // cannot tell the two apart.
    EXPECT_EQ(NSDictionaryJson::newWithJsonString("[1]"), std::nullopt);
    EXPECT_EQ(NSDictionaryJson::newWithJsonData("not json"), std::nullopt);
    EXPECT_EQ(NSArrayJson::newWithJsonData("[1,{}]"), platform::parseJson("[1,{}]"));
    EXPECT_EQ(NSArrayJson::newWithJsonString(R"({"a":1})"), std::nullopt);
    EXPECT_EQ(NSDictionaryJson::toJsonString(Json{{"b", true}, {"s", "q\""}}), R"({"b":true,"s":"q\""})");
    EXPECT_EQ(NSArrayJson::toJsonData(Json::array({1, nullptr})), "[1,null]");
    const Json list = platform::parseJson(R"([{"a":1},2])");
    EXPECT_EQ(NSArrayJson::dictionaryAtIndex(list, 0), platform::parseJson(R"({"a":1})"));
    // Index 1 exists but holds the number 2, while index 2 is past the end; both give nothing.
    EXPECT_EQ(NSArrayJson::dictionaryAtIndex(list, 1), std::nullopt);
    EXPECT_EQ(NSArrayJson::dictionaryAtIndex(list, 2), std::nullopt);
    EXPECT_EQ(MSJsonKit::getBoolJson(true), "");
}

TEST_F(JsonCategoryTest, TypedGettersReadTextsInTheCurrentLocale) {
    // "big" is 2^53 + 1, which a double cannot hold: a getter that went through double would
    // return 9007199254740992.
    const Json d = platform::parseJson(R"({"n":12,"f":2.75,"t":"3.5","c":"3,5","x":"12abc","b":true,"o":{},"a":[],
                                   "big":9007199254740993,"neg":-4})");
    struct Case {
        const char* locale;
        const char* key;
        std::optional<double> number;
    };
    // The same text changes meaning with the locale: "3,5" is 3.5 under de_DE and no number under
    // en_US, and "3.5" the reverse. "12abc" is refused whole, not read as 12.
    const Case cases[] = {
        {"en_US", "n", 12},           {"en_US", "f", 2.75},
        {"en_US", "t", 3.5},          {"en_US", "c", std::nullopt},
        {"de_DE", "c", 3.5},          {"de_DE", "t", std::nullopt},
        {"en_US", "x", std::nullopt}, {"en_US", "b", 1},
        {"en_US", "o", std::nullopt}, {"en_US", "missing", std::nullopt},
    };
    for (const auto& c : cases) {
        platform::setCurrentLocale(platform::Locale::fromIdentifier(c.locale));
        EXPECT_EQ(NSDictionaryJson::numberValueForKey(d, c.key), c.number) << c.locale << " " << c.key;
    }
    // The loop leaves the locale of its last row behind; the checks below need a point as decimal
    // sign, since "t" must read as 3.5.
    platform::setCurrentLocale(platform::Locale::fromIdentifier("en_US"));
    // The fraction is cut off, not rounded: 2.75 gives 2.
    EXPECT_EQ(NSDictionaryJson::intValueForKey(d, "f"), 2);
    EXPECT_EQ(NSDictionaryJson::intValueForKey(d, "missing", 9), 9);
    EXPECT_EQ(NSDictionaryJson::int64ValueForKey(d, "big"), 9007199254740993LL);
    // A negative number becomes 0 and does not wrap round to a huge unsigned value.
    EXPECT_EQ(NSDictionaryJson::unsignedIntegerForKey(d, "neg"), 0u);
    EXPECT_EQ(NSDictionaryJson::integerForKey(d, "t"), 3);
    EXPECT_TRUE(NSDictionaryJson::boolValueForKey(d, "n"));
    EXPECT_TRUE(NSDictionaryJson::boolValueForKey(d, "missing", true));
    EXPECT_EQ(NSDictionaryJson::doubleValueForKey(d, "x"), 0.0);
    EXPECT_EQ(NSDictionaryJson::floatValueForKey(d, "f", 1), 2.75f);
    EXPECT_EQ(NSDictionaryJson::dateValueForKey(d, "missing", 5.0), 5.0);
    EXPECT_EQ(NSDictionaryJson::stringValueForKey(d, "n"), "12");
    EXPECT_EQ(NSDictionaryJson::stringValueForKey(d, "t"), "3.5");
    EXPECT_EQ(NSDictionaryJson::stringValueForKey(d, "o"), std::nullopt);
    EXPECT_EQ(NSDictionaryJson::stringValueForKey(d, "o", "dflt"), "dflt");
    EXPECT_EQ(NSDictionaryJson::dictionaryValueForKey(d, "o"), Json::object());
    EXPECT_EQ(NSDictionaryJson::dictionaryValueForKey(d, "a"), std::nullopt);
    EXPECT_EQ(NSDictionaryJson::arrayValueForKey(d, "a"), Json::array());
    EXPECT_EQ(NSDictionaryJson::numberValueForKey(Json::array(), "n"), std::nullopt);
}

TEST_F(JsonCategoryTest, SettersStoreNumbers) {
    Json d = Json::object();
    NSMutableDictionaryJson::setInt(d, 3, "i");
    // The LL matters: shifting a 32-bit int by 40 is undefined, and the result, 1099511627776,
    // needs 64 bits.
    NSMutableDictionaryJson::setInt64(d, 1LL << 40, "l");
    NSMutableDictionaryJson::setBool(d, true, "b");
    NSMutableDictionaryJson::setDouble(d, 0.25, "d");
    // 0.5 is exact in binary, so widening the float to double still equals the parsed value.
    NSMutableDictionaryJson::setFloat(d, 0.5f, "f");
    NSMutableDictionaryJson::setDate(d, 1.5, "t");
    EXPECT_EQ(d, platform::parseJson(R"({"i":3,"l":1099511627776,"b":true,"d":0.25,"f":0.5,"t":1.5})"));
}

}  // namespace
