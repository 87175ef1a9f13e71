// Generated answers mapped onto models, as server answers are: values of
// every kind (extreme numbers, texts holding JSON, containers) where the
// model's keys are, whole answers of another kind and texts cut or with
// bytes changed. Nothing may end the app, and whatever maps must write a
// text that maps back to the same model.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "foundation/json/ms_json_kit.h"
#include "platform/runtime/json_depth.h"

namespace {

// One property for each way a value can be stored: optional, plain number, text and raw Json. Each
// generated kind of value thus meets each conversion sooner or later.
class FzPoint : public platform::Object {
public:
    ZELVO_OBJECT(FzPoint)
    std::optional<double> latitude;
    std::optional<long long> pointId;
    std::optional<platform::Date> time;
    std::optional<std::string> note;
    float accuracy = 0;
    int level = 0;
    long long steps = 0;
    bool paused = false;
    std::string name;
    // Takes containers as well as plain values, so nested answers can survive the mapping and
    // reach the writer.
    Json extra;
};

// Holds points both in a list and alone, so that a bad value inside a nested model is tried on
// both paths.
class FzPage : public platform::Object {
public:
    ZELVO_OBJECT(FzPage)
    int has_more = 0;
    std::vector<std::shared_ptr<FzPoint>> points;
    std::shared_ptr<FzPoint> first;
    double total = 0;
    std::string title;
};

}  // namespace

ZELVO_CLASS(FzPoint) {
    using C = FzPoint;
    MSJsonSerializing json;
    // The other properties use their own names as keys. AnswerMaker::pointKey lists the resulting
    // JSON keys and must change along with this map.
    json.jsonKeyPathsByPropertyKey = {{"latitude", "lat"}, {"pointId", "id"}};
    // Seconds both ways, as the answers carry them.
    json.jsonValueConverter["time"] = [](const Json& v) { return platform::dateJson(platform::numberValue(v)); };
    // The returned string goes into the output as JSON text, not as a quoted string, so it must
    // itself be valid JSON. dump() writes an infinite number as null, which keeps that true.
    json.objcValueConverter["time"] = [](const Json* v) -> std::string {
        const auto seconds = v ? platform::dateSeconds(*v) : std::nullopt;
        return seconds ? Json(*seconds).dump() : "null";
    };
    return {{
                {"latitude", &C::latitude},
                {"pointId", &C::pointId},
                {"time", &C::time},
                {"note", &C::note},
                {"accuracy", &C::accuracy},
                {"level", &C::level},
                {"steps", &C::steps},
                {"paused", &C::paused},
                {"name", &C::name},
                {"extra", &C::extra},
            },
            json};
}

ZELVO_CLASS(FzPage) {
    using C = FzPage;
    MSJsonSerializing json;
    // A vector's elements need their class named here; the single model in "first" gets by without
    // an entry.
    json.keyClass["points"] = &platform::classOf<FzPoint>();
    return {{{"has_more", &C::has_more},
             {"points", &C::points},
             {"first", &C::first},
             {"total", &C::total},
             {"title", &C::title}},
            json};
}

namespace {

// Builds answer texts from one random stream: page() assembles points, and point() mixes plausible
// numbers with anyValue().
class AnswerMaker {
public:
    explicit AnswerMaker(unsigned seed) : random_(seed) {}
    // Gives 0 to n - 1, so n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    Json anyValue(int depth = 0) {
        // The last two cases are the containers. Past depth 2 only the first twelve can be picked,
        // which ends the recursion after three nested containers at most.
        switch (pick(depth > 2 ? 12 : 14)) {
            case 0: return nullptr;
            case 1: return pick(2) == 0;
            // This case and the next two sit within two steps of the 64-bit limits; the unsigned
            // ones do not fit a signed 64-bit integer.
            case 2: return std::numeric_limits<std::int64_t>::min() + pick(3);
            case 3: return std::numeric_limits<std::int64_t>::max() - pick(3);
            case 4: return std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(pick(3));
            case 5: return static_cast<std::int64_t>(pick(2000)) - 1000;
            case 6: {
                // 3.5e38 is just too large for a float, 2147483648.0 and -2147483649.0 lie one
                // outside a 32-bit int, and 1e-320 is a denormal double.
                const double odd[] = {1e308, -1e308, 3.5e38, -0.0, 1e-320, 2147483648.0, -2147483649.0, 0.1};
                return odd[pick(8)];
            }
            // Zero to three copies of one character, such as "", "99", "-" or "..": some are
            // numbers and some only begin like one.
            case 7: return std::string(static_cast<std::size_t>(pick(4)), "x9-.e"[pick(5)]);
            case 8: {
                const char* texts[] = {"1e999",
                                       "-1e999",
                                       "nan",
                                       "inf",
                                       "99999999999999999999",
                                       "0x10",
                                       "YES",
                                       "{\"id\":\"p\"}",
                                       "[1,2]",
                                       "{\"lat\":1e400}",
                                       "\xff\xfe",
                                       "18446744073709551616"};
                // The bound is the count of the texts above and must grow with them.
                return texts[pick(12)];
            }
            case 9: return std::to_string(pick(100));
            case 10: return pick(2) ? 1.5 : -7.25;
            case 11: return "{\"id\":" + std::to_string(pick(9)) + ",\"level\":\"" + std::to_string(pick(9)) + "\"}";
            case 12: {
                Json a = Json::array();
                for (int i = pick(4); i > 0; --i) a.push_back(anyValue(depth + 1));
                return a;
            }
            default: {
                Json o = Json::object();
                // Using the point's keys lets a nested object pass for a FzPoint. A repeated key
                // overwrites, so the object may end up smaller than the count picked.
                for (int i = pick(4); i > 0; --i) o[pointKey()] = anyValue(depth + 1);
                return o;
            }
        }
    }
    std::string pointKey() {
        const char* keys[] = {"lat", "id", "time", "note", "accuracy", "level", "steps", "paused", "name", "extra"};
        return keys[pick(10)];
    }
    Json point() {
        if (pick(8) == 0) return anyValue();
        Json p = Json::object();
        // Ten tries, about half of them skipped, with keys that may repeat: a point usually lacks
        // several properties. Two values in three are numbers from 0 to 99, so that most points
        // still map.
        for (int i = 0; i < 10; ++i)
            if (pick(2)) p[pointKey()] = pick(3) ? Json(pick(100)) : anyValue();
        return p;
    }
    std::string page() {
        // One answer in twelve is a value of any kind instead of a page.
        if (pick(12) == 0) return textOf(anyValue());
        Json a = Json::object();
        if (pick(2)) a["has_more"] = pick(3) ? Json(pick(2)) : anyValue();
        if (pick(2)) a["total"] = pick(3) ? Json(pick(1000) / 10.0) : anyValue();
        if (pick(2)) a["title"] = pick(3) ? Json("page") : anyValue();
        // Half the time the point is sent as a text holding JSON, which a model property also
        // accepts.
        if (pick(2)) a["first"] = pick(2) ? point() : Json(textOf(point()));
        if (pick(8) == 0) {
            a["points"] = anyValue();
        } else {
            Json list = Json::array();
            for (int i = pick(6); i > 0; --i) list.push_back(point());
            a["points"] = list;
        }
        std::string text = textOf(a);
        switch (pick(10)) {
            // The + 1 lets the cut fall at the very end, which leaves the text whole.
            case 0: return text.substr(0, static_cast<std::size_t>(pick(static_cast<int>(text.size()) + 1)));
            case 1:
                // The literal has twelve characters; index 12 is its closing zero byte, so that
                // byte is tried too. \xc3 opens a two-byte UTF-8 sequence and mostly makes the
                // text invalid. The check for empty text keeps pick from being called with 0.
                if (!text.empty())
                    text[static_cast<std::size_t>(pick(static_cast<int>(text.size())))] = "{}[],:\"0e-\\\xc3"[pick(13)];
                return text;
            default: return text;
        }
    }

private:
    // As a server writes it (a text that is no UTF-8 is sent replaced).
    static std::string textOf(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }
    // One stream feeds all the picks, so adding or removing a single pick changes every later
    // answer.
    std::mt19937 random_;
};

// The fixed seed repeats the same answers from run to run, though another standard library may
// draw others from it, as the distribution's method is not prescribed.
TEST(MSJsonKitFuzzTest, GeneratedAnswersNeverEndTheAppAndWhatMapsReadsBackAsWritten) {
    AnswerMaker make(20261218);
    int mapped = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::string text = make.page();
        SCOPED_TRACE(text);
        auto page = MSJsonKit::jsonToObj<FzPage>(text);
        // Refusing an answer is a valid outcome; only mapped pages go on to the round trip.
        if (!page) continue;
        ++mapped;
        // What the app writes of it reads back, and from then on reads back
        // as written (a number no JSON holds, as 1e999 gives, is written
        // null once and read as nothing; a negative zero reads back as 0).
        const auto written = MSJsonKit::objToJson(page);
        ASSERT_TRUE(written);
        auto back = MSJsonKit::jsonToObj<FzPage>(*written);
        ASSERT_TRUE(back) << "a written model did not read back: " << *written;
        const auto stored = MSJsonKit::objToJson(back);
        ASSERT_TRUE(stored);
        auto again = MSJsonKit::jsonToObj<FzPage>(*stored);
        ASSERT_TRUE(again) << *stored;
        // Parsed values are compared, so two spellings of the same number count as equal.
        EXPECT_EQ(platform::parseJson(*MSJsonKit::objToJson(again)), platform::parseJson(*stored)) << *stored;
        // An element that gives no model must be left out of the list, not kept as a null pointer.
        for (const auto& p : page->points) ASSERT_TRUE(p);
    }
    // The answers are mostly of the right shape: most of them map.
    EXPECT_GT(mapped, 1000);
}

}  // namespace
