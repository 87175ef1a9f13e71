// The payload parser over generated input: every field of every kind, the
// numbers no cast takes, and damaged text. It never throws, and what it
// keeps is within range.
#include <gtest/gtest.h>

#include <random>

#include "platform/im/im_wire.h"
#include "platform/runtime/json.h"

namespace platform::im {
namespace {

// Feeds the payload parser random JSON, some of it damaged, and checks that it never throws and
// that what it accepts is within range. The generator works from the outside in: a payload holds a
// list of bodies, a body holds fields, and a field can be a JSON value of any kind. All choices
// are drawn from one engine with a fixed seed, so the same build makes the same payloads in the
// same order. Adding or moving a draw changes all payloads after it.
class ImPayloadGenerator {
public:
    explicit ImPayloadGenerator(unsigned seed) : random_(seed) {}

    // A value of any kind, numbers drawn from the edges as much as the middle.
    Json anyValue(int depth = 0) {
        // From depth 3 on only cases 0 to 5 can be picked, which hold no lists or objects, so the
        // recursion ends.
        switch (pick(depth > 2 ? 6 : 8)) {
            case 0: return nullptr;
            case 1: return pick(2) == 0;
            case 2: return edgeNumber();
            // The engine gives 32 unsigned bits, so this is never negative but can lie beyond what
            // an int holds.
            case 3: return static_cast<std::int64_t>(random_());
            case 4: return std::string(pick(4), 'a' + static_cast<char>(pick(26)));
            case 5: return pick(8) - 2;
            case 6: {
                Json list = Json::array();
                for (int i = pick(3); i > 0; --i) list.push_back(anyValue(depth + 1));
                return list;
            }
            default: {
                Json object = Json::object();
                for (int i = pick(3); i > 0; --i) object[key()] = anyValue(depth + 1);
                return object;
            }
        }
    }

    Json body() {
        Json b = Json::object();
        // The plain picks run from 0 to 8, one beyond each end of the kinds 1 to 7 accepted below.
        b["type"] = pick(3) == 0 ? anyValue() : Json(pick(9));
        for (const char* k : {"text", "lat", "lng", "addr", "name", "url", "length", "width", "height", "duration",
                              "thumb", "local", "thumb_local", "state", "thumb_state"})
            if (pick(3) == 0) b[k] = anyValue();
        return b;
    }

    std::string payload() {
        Json p = Json::object();
        if (pick(6) != 0) {
            if (pick(5) == 0) {
                p["bodies"] = anyValue();
            } else {
                Json list = Json::array();
                for (int i = pick(4); i > 0; --i) list.push_back(pick(6) == 0 ? anyValue() : body());
                p["bodies"] = list;
            }
        }
        for (const char* k : {"ext", "ts", "encrypted"})
            if (pick(2) == 0) p[k] = anyValue();
        std::string text = pick(4) == 0 ? anyValue().dump() : p.dump();
        // Some damaged: cut short, or a byte changed.
        if (pick(10) == 0 && !text.empty()) text.resize(pick(static_cast<int>(text.size())));
        // The cut above can leave nothing, so emptiness is tested again; pick(0) would divide by
        // zero.
        if (pick(10) == 0 && !text.empty()) text[pick(static_cast<int>(text.size()))] = static_cast<char>(random_());
        return text;
    }

private:
    int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    std::string key() {
        static const char* keys[] = {"type", "text", "ts", "encrypted", "width", "duration", "x", ""};
        // The bound must equal the number of keys. A key drawn twice overwrites its first value.
        return keys[pick(8)];
    }
    // The edges sit just outside the integer types: 2147483648 is one more than the largest 32-bit
    // int, and 9.3e18 is past the largest 64-bit one.
    double edgeNumber() {
        static const double edges[] = {1e300,  -1e300,  -4e21,  1e12, -1e12, 2147483648.0, -2147483649.0,
                                       9.3e18, -9.3e18, 1.8e19, 0.5,  -0.5,  1e-300,       0};
        return edges[pick(static_cast<int>(std::size(edges)))];
    }
    std::mt19937 random_;
};

TEST(ImPayloadFuzzTest, AHundredThousandGeneratedPayloadsNeverThrowAndKeepEveryNumberInItsRange) {
    ImPayloadGenerator generate(20261217);
    int thrown = 0, read = 0;
    std::string firstThrown;
    for (int i = 0; i < 100000; ++i) {
        const std::string text = generate.payload();
        ImMessage m;
        bool ok = false;
        try {
            ok = imReadPayload(text, m);
        } catch (const std::exception& e) {
            // Only the first throwing payload is kept for the report, while the loop goes on to
            // count the rest.
            if (thrown++ == 0) firstThrown = text + " -> " + e.what();
            continue;
        }
        // Refusing a payload is a valid outcome; the limits apply only to those the parser
        // accepted.
        if (!ok) continue;
        ++read;
        ASSERT_FALSE(m.bodies.empty()) << text;
        ASSERT_TRUE(m.ext.is_object()) << text;
        ASSERT_GE(m.timestamp, 0) << text;
        for (const auto& b : m.bodies) {
            const int kind = static_cast<int>(b.kind);
            ASSERT_TRUE(kind >= 1 && kind <= 7) << text;
            ASSERT_TRUE(b.width >= 0 && b.width <= 100000) << text;
            ASSERT_TRUE(b.height >= 0 && b.height <= 100000) << text;
            ASSERT_TRUE(b.duration >= 0 && b.duration <= 86400) << text;
            ASSERT_TRUE(b.fileLength >= 0 && b.fileLength <= (std::int64_t{1} << 40)) << text;
            ASSERT_TRUE(b.latitude >= -90 && b.latitude <= 90) << text;
            ASSERT_TRUE(b.longitude >= -180 && b.longitude <= 180) << text;
            // The generator does write "local" and "thumb_local", so this shows that a payload
            // cannot set a path on the device.
            ASSERT_TRUE(b.localPath.empty() && b.thumbnailLocalPath.empty()) << text;
        }
    }
    EXPECT_EQ(thrown, 0) << "first: " << firstThrown;
    // Without a floor, a parser that refused everything would pass all the checks above.
    EXPECT_GT(read, 10000) << "the generator hardly made a readable payload";
}

}  // namespace
}  // namespace platform::im
