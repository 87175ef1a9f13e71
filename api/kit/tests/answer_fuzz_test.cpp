// Generated server answers through the app's API kit: codes, messages and
// data of every kind, answers that are no object and texts cut or with
// bytes changed. Every request ends once, as a success only for a code of 0
// (or none) and with the answer as sent, otherwise as a failure with its
// error.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "api/kit/zv_in_http_kit.h"
#include "kit_test_support.h"
#include "platform/runtime/json_depth.h"

namespace {

using platform::testing::Answer;

// Makes random answer bodies from a seeded generator. anyValue builds one JSON value, and answer
// wraps such values in the usual code, msg and data fields, then sometimes damages the text.
class ApiAnswerMaker {
public:
    explicit ApiAnswerMaker(unsigned seed) : random_(seed) {}
    // Gives 0 to n - 1, so n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    Json anyValue(int depth = 0) {
        // Arrays and objects are choices 10 and 11. From depth 3 on only 0 to 9 can come up, so
        // the recursion ends.
        switch (pick(depth > 2 ? 10 : 12)) {
            case 0: return nullptr;
            case 1: return pick(2) == 0;
            // The lowest three signed 64-bit values; the next case gives the highest three
            // unsigned ones, which do not fit a signed integer.
            case 2: return std::numeric_limits<std::int64_t>::min() + pick(3);
            case 3: return std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(pick(3));
            case 4: return static_cast<std::int64_t>(pick(10)) - 2;
            case 5: return pick(2) ? 1e308 : 0.5;
            case 6: return pick(2) ? 2147483648.0 : -0.0;
            case 7: {
                const char* texts[] = {"0", "1", "4005", " 0", "0x0", "1e3", "", "E01", "\xe4\xbd\xa0"};
                return texts[pick(9)];
            }
            case 8: return std::string(static_cast<std::size_t>(pick(5)), 'x');
            case 9: return 4004 + pick(2);
            case 10: {
                Json a = Json::array();
                for (int i = pick(3); i > 0; --i) a.push_back(anyValue(depth + 1));
                return a;
            }
            default: {
                Json o = Json::object();
                // Keys can repeat, and the later value then replaces the earlier one, so the
                // object may end up with fewer members than rounds.
                for (int i = pick(3); i > 0; --i) o[std::string(1, "cmdv"[pick(4)])] = anyValue(depth + 1);
                return o;
            }
        }
    }
    std::string answer() {
        // One answer in twelve is a bare value, which can still turn out to be an object.
        if (pick(12) == 0) return textOf(anyValue());
        Json a = Json::object();
        // A fifth of these objects have no code. Of the rest, half get a plain 0 and half get a
        // value of any kind.
        if (pick(5) != 0) a["code"] = pick(2) ? Json(0) : anyValue();
        if (pick(3) == 0) a["msg"] = anyValue();
        if (pick(2)) a["data"] = anyValue();
        a["v"] = 1;
        std::string text = textOf(a);
        // The cut length is at most size - 1, so at least one byte is lost. The text is never
        // empty here, since "v" is always present.
        if (pick(12) == 0) return text.substr(0, static_cast<std::size_t>(pick(static_cast<int>(text.size()))));
        if (pick(12) == 0) text[static_cast<std::size_t>(pick(static_cast<int>(text.size())))] = "{}[],:\"\\"[pick(8)];
        return text;
    }

private:
    static std::string textOf(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }
    std::mt19937 random_;
};

class ApiAnswerFuzz : public kittest::KitServerTest {};

TEST_F(ApiAnswerFuzz, GeneratedAnswersEachEndOnceAsTheirCodeSays) {
    // The fixed seed repeats the same bodies on each run with a given standard library, so a
    // failing round can be reproduced.
    ApiAnswerMaker make(20261218);
    for (int round = 0; round < 300; ++round) {
        const std::string body = make.answer();
        SCOPED_TRACE(body);
        server().answer("/sport/case", Answer::text(body, "application/json"));
        int ends = 0;
        bool succeeded = false;
        Json got;
        std::shared_ptr<MSError> error;
        auto kit = std::make_shared<ZVInHttpKit>();
        kit->postForm(
            url("/sport/case"), Json::object(),
            [&](const MSHttpOperation&, const Json& answer) {
                ++ends;
                succeeded = true;
                got = answer;
            },
            [&](const MSHttpOperation&, const std::shared_ptr<MSError>& e) {
                ++ends;
                error = e;
            });
        ASSERT_TRUE(runUntilTrue([&] { return ends > 0; }));
        // The wait above stops at the first completion; running until idle lets a second one
        // arrive and be counted.
        runUntilIdle();
        EXPECT_EQ(ends, 1);
        const Json sent = platform::parseJson(body);
        if (succeeded) {
            EXPECT_EQ(got, sent);
            if (sent.is_object() && sent.contains("code")) { EXPECT_EQ(platform::longLongValue(sent["code"]), 0); }
        } else {
            ASSERT_TRUE(error);
            EXPECT_NE(error->httpError, 0);
        }
        // This compares JSON values, so -0.0 equals 0 and must succeed, while the text "0" does
        // not and is left to the check above.
        if (sent.is_object() && (!sent.contains("code") || sent["code"] == 0)) { EXPECT_TRUE(succeeded); }
        // A damaged text that no longer parses must fail. One that still parses is held to the
        // same rules as an undamaged one.
        if (sent.is_discarded()) { EXPECT_FALSE(succeeded); }
    }
}

}  // namespace
