// Money read exactly into fen, in the form its field has; anything else is
// refused with a reason and logged, never read as 0.
#include <gtest/gtest.h>

#include "foundation/util/zv_money.h"
#include "platform/runtime/json_depth.h"

namespace {

using Form = ZVMoney::Form;

// As Fen a value must be whole, given as a number or as digit text: 1529.0 passes, while 15.29 is
// refused and not rounded. As YuanText it is scaled by 100 and may carry two decimals at most, so
// 12.7 gives 1270 and "1.005" is refused. Full-width digits, a plus sign and thousands separators
// are refused too. 18446744073709551615 doesn't fit the signed 64-bit result.
TEST(ZVMoney, ServerAmountsAreReadExactlyOrRefused) {
    struct Case {
        const char* json;
        Form form;
        std::optional<std::int64_t> fen;
    } cases[] = {
        {"1529", Form::Fen, 1529},
        {"\"1529\"", Form::Fen, 1529},
        {"-500", Form::Fen, -500},
        {"\"-500\"", Form::Fen, -500},
        {"0", Form::Fen, 0},
        {"1529.0", Form::Fen, 1529},
        {"15.29", Form::Fen, std::nullopt},
        {"12.7", Form::Fen, std::nullopt},
        {"\"0.29\"", Form::Fen, std::nullopt},
        {"\"15.29\"", Form::Fen, std::nullopt},
        {"\"\"", Form::Fen, std::nullopt},
        {"\"12abc\"", Form::Fen, std::nullopt},
        {"\"１５\"", Form::Fen, std::nullopt},
        {"1e300", Form::Fen, std::nullopt},
        {"18446744073709551615", Form::Fen, std::nullopt},
        {"true", Form::Fen, std::nullopt},
        {"null", Form::Fen, std::nullopt},
        {"[1]", Form::Fen, std::nullopt},
        {"\"15.29\"", Form::YuanText, 1529},
        {"\"0.29\"", Form::YuanText, 29},
        {"12.7", Form::YuanText, 1270},
        {"15.29", Form::YuanText, 1529},
        {"15", Form::YuanText, 1500},
        {"\"-3.5\"", Form::YuanText, -350},
        {"\"1.005\"", Form::YuanText, std::nullopt},
        {"0.001", Form::YuanText, std::nullopt},
        {"\"1,000\"", Form::YuanText, std::nullopt},
        {"\"+1\"", Form::YuanText, std::nullopt},
        {"null", Form::YuanText, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.json) + (c.form == Form::Fen ? " as fen" : " as yuan"));
        const auto r = ZVMoney::read(platform::parseJson(c.json), c.form);
        EXPECT_EQ(r.fen, c.fen);
        // A reason is present exactly when the amount is missing, so callers can test either one.
        EXPECT_EQ(r.problem.empty(), c.fen.has_value());
    }
}

TEST(ZVMoney, AFieldIsReadFromItsAnswer) {
    EXPECT_EQ(ZVMoney::field({{"total_cash", 1529}}, "total_cash", Form::Fen, "purse totals"), 1529);
    EXPECT_EQ(ZVMoney::field({{"total_cash", 15.29}}, "total_cash", Form::Fen, "purse totals"), std::nullopt);
    // A missing key and an answer that isn't an object both give no value.
    EXPECT_EQ(ZVMoney::field(Json::object(), "reward", Form::Fen, "red-packet draw"), std::nullopt);
    EXPECT_EQ(ZVMoney::field(Json::array(), "reward", Form::Fen, "red-packet draw"), std::nullopt);
}

// INT64_MIN has no positive counterpart in 64 bits, so its text can't come from simply negating
// it. Reading back ignores surrounding spaces and takes a minus sign only when the second argument
// allows it.
TEST(ZVMoney, YuanTextsShowFenExactly) {
    EXPECT_EQ(ZVMoney::yuan(5), "0.05");
    EXPECT_EQ(ZVMoney::yuan(1234), "12.34");
    EXPECT_EQ(ZVMoney::yuan(-500), "-5.00");
    EXPECT_EQ(ZVMoney::yuan(INT64_MIN), "-92233720368547758.08");
    EXPECT_EQ(ZVMoney::fenFromYuanText(" 3 "), 300);
    EXPECT_EQ(ZVMoney::fenFromYuanText("-3"), std::nullopt);
    EXPECT_EQ(ZVMoney::fenFromYuanText("-3", true), -300);
}

}  // namespace
