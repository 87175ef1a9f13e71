/*
 * Declares two small model classes and drives them by property name, through ClassInfo, the class
 * registry and plain JSON values. The ZELVO_CLASS blocks tie names to member pointers, and those
 * names are what setValue, value and registry creation look up. Setting a value converts it to the
 * field's kind or returns false and leaves the field unchanged. The free functions tested near the
 * end read numbers, flags and texts from a JSON value without any model.
 */
#include "platform/runtime/object_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class OmTrack : public platform::Object {
public:
    ZELVO_OBJECT(OmTrack)
    std::string name;
    double length = 0;
};

// Has one field for each property kind the tests tell apart, with plain and optional variants. The
// fields have plain defaults, so a refused value can be recognised by reading back 0, an empty
// text or null.
class OmRecord : public platform::Object {
public:
    ZELVO_OBJECT(OmRecord)
    std::string title;
    std::optional<std::string> note;
    long long count = 0;
    int small = 0;
    std::optional<double> distance;
    float ratio = 0;
    bool isUp = false;
    std::optional<platform::Date> when;
    Json runnerID;  // kept as set
    std::shared_ptr<OmTrack> track;
    std::vector<std::shared_ptr<OmTrack>> laps;
};

}  // namespace

ZELVO_CLASS(OmTrack) {
    return {{
        {"name", &OmTrack::name},
        {"length", &OmTrack::length},
    }};
}

ZELVO_CLASS(OmRecord) {
    using C = OmRecord;
    platform::JsonMapping json;
    // "title" appears twice on purpose: the later entry wins, so its JSON key is "title_key" and
    // not "t". The order of the entries therefore matters.
    json.jsonKeyPathsByPropertyKey = {{"title", "t"}, {"count", "n"}, {"title", "title_key"}};
    json.toJsonIgnoreKey = {"ratio"};
    // The order of this list is the order in which properties() returns them, and the first test
    // compares it index by index.
    return {{
                {"title", &C::title},
                {"note", &C::note},
                {"count", &C::count},
                {"small", &C::small},
                {"distance", &C::distance},
                {"ratio", &C::ratio},
                {"isUp", &C::isUp},
                {"when", &C::when},
                {"runnerID", &C::runnerID},
                {"track", &C::track},
                {"laps", &C::laps},
            },
            json};
}

namespace {

using platform::ClassInfo;
using platform::PropertyKind;

TEST(ObjectModelTest, DeclaredPropertiesKeepOrderKindsAndMapping) {
    const ClassInfo& cls = platform::classOf<OmRecord>();
    EXPECT_EQ(cls.name(), "OmRecord");
    EXPECT_TRUE(cls.isModel());
    std::vector<std::pair<std::string, PropertyKind>> expected = {
        {"title", PropertyKind::Text},  {"note", PropertyKind::Text},       {"count", PropertyKind::Int},
        {"small", PropertyKind::Int},   {"distance", PropertyKind::Double}, {"ratio", PropertyKind::Double},
        {"isUp", PropertyKind::Bool},   {"when", PropertyKind::Date},       {"runnerID", PropertyKind::Json},
        {"track", PropertyKind::Model}, {"laps", PropertyKind::ModelList},
    };
    // This has to stop the test on a mismatch, since the loop below indexes both lists with the
    // same counter.
    ASSERT_EQ(cls.properties().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(cls.properties()[i]->name(), expected[i].first);
        EXPECT_EQ(cls.properties()[i]->kind(), expected[i].second) << expected[i].first;
    }
    // Only the optional field can be missing; a plain string has no state for it and stands at
    // empty text instead.
    EXPECT_FALSE(cls.property("title")->canBeMissing());
    EXPECT_TRUE(cls.property("note")->canBeMissing());
    // A float shares the Double kind with double, so this flag is what tells the two apart, for
    // instance when a large number is held to the float range.
    EXPECT_TRUE(cls.property("ratio")->isSinglePrecision());
    // The addresses are compared, so a class must have a single ClassInfo that both the property
    // and classOf return.
    EXPECT_EQ(cls.property("track")->elementClass(), &platform::classOf<OmTrack>());
    EXPECT_EQ(cls.property("laps")->elementClass(), &platform::classOf<OmTrack>());
    EXPECT_EQ(cls.property("nothing"), nullptr);
    // The last naming of a property wins; unnamed ones keep their own name.
    EXPECT_EQ(cls.jsonKey(*cls.property("title")), "title_key");
    EXPECT_EQ(cls.jsonKey(*cls.property("count")), "n");
    EXPECT_EQ(cls.jsonKey(*cls.property("note")), "note");
    EXPECT_TRUE(cls.isIgnoredForJson(*cls.property("ratio")));
    EXPECT_FALSE(cls.isIgnoredForJson(*cls.property("title")));
    EXPECT_EQ(platform::classOf<OmTrack>().jsonMapping(), nullptr);
}

TEST(ObjectModelTest, SettingByNameConvertsAsKeyValueSettingDoes) {
    struct Case {
        const char* property;
        Json value;
        bool accepted;
        Json expected;  // value read back
    };
    // A text gives the number it starts with, so "3.7 km" sets 3 in a whole-number field. "abc"
    // has none, yet it is accepted and sets 0, whereas objects, arrays and null are refused.
    const std::vector<Case> cases = {
        {"count", Json("12"), true, Json(12)},
        {"count", Json("3.7 km"), true, Json(3)},
        {"count", Json("abc"), true, Json(0)},
        {"count", Json(7.9), true, Json(7)},
        {"count", Json(true), true, Json(1)},
        {"count", Json::object(), false, Json(0)},
        {"count", Json::array(), false, Json(0)},
        {"small", Json("-5"), true, Json(-5)},
        {"distance", Json("12.5"), true, Json(12.5)},
        {"isUp", Json("YES"), true, Json(true)},
        {"isUp", Json("0"), true, Json(false)},
        {"isUp", Json(2), true, Json(true)},
        {"title", Json(12), true, Json("12")},
        {"title", Json("x"), true, Json("x")},
        {"title", Json::object(), false, Json("")},
        {"note", Json("n"), true, Json("n")},
        {"runnerID", Json("731"), true, Json("731")},  // a text stays text
        {"runnerID", Json(731), true, Json(731)},
        {"count", Json(), false, Json(0)},  // null is refused, nothing changes
        // Numbers beyond a field's range stand at its end.
        {"count", Json(1e300), true, Json(std::numeric_limits<long long>::max())},
        {"ratio", Json(1e300), true, Json(static_cast<double>(std::numeric_limits<float>::max()))},
        {"ratio", Json("-1e300"), true, Json(static_cast<double>(-std::numeric_limits<float>::max()))},
        {"ratio", Json(0.25), true, Json(0.25)},
    };
    for (const auto& c : cases) {
        // Each row gets a fresh record, so a refused value must read back as the field's default
        // and not as something an earlier row left.
        OmRecord r;
        EXPECT_EQ(r.setValue(c.property, c.value), c.accepted) << c.property << " " << c.value.dump();
        EXPECT_EQ(*r.value(c.property), c.expected) << c.property << " " << c.value.dump();
    }
    OmRecord r;
    EXPECT_FALSE(r.setValue("noSuchProperty", 1));
    EXPECT_FALSE(r.value("noSuchProperty").has_value());
    // Two kinds of absence are kept apart: an unknown name gives an empty optional, while a known
    // property that is not set gives a JSON null.
    EXPECT_TRUE(r.value("note")->is_null());  // absent until set
}

TEST(ObjectModelTest, DatesTravelAsDateValues) {
    OmRecord r;
    // A date travels in a JSON form of its own, made by dateJson. A bare number such as 1.5 does
    // not count as one, so a number cannot be mistaken for a date.
    EXPECT_TRUE(r.setValue("when", platform::dateJson(1.5)));
    ASSERT_TRUE(r.when.has_value());
    EXPECT_DOUBLE_EQ(r.when->seconds, 1.5);
    Json v = *r.value("when");
    EXPECT_TRUE(platform::isDateJson(v));
    EXPECT_DOUBLE_EQ(*platform::dateSeconds(v), 1.5);
    EXPECT_FALSE(platform::isDateJson(Json(1.5)));
    EXPECT_FALSE(platform::dateSeconds(Json("2016")).has_value());
    EXPECT_FALSE(r.setValue("when", Json("yesterday")));
}

TEST(ObjectModelTest, ModelPropertiesTakeOnlyTheirClass) {
    OmRecord r;
    auto track = std::make_shared<OmTrack>();
    EXPECT_TRUE(r.setObjectValue("track", track));
    EXPECT_EQ(r.track, track);
    // An object of the wrong class is refused, and the track set before stays in place.
    EXPECT_FALSE(r.setObjectValue("track", std::make_shared<OmRecord>()));
    EXPECT_EQ(r.track, track);
    const auto* laps = platform::classOf<OmRecord>().property("laps");
    EXPECT_TRUE(laps->setList(r, {track, std::make_shared<OmTrack>()}));
    EXPECT_EQ(laps->count(r), 2u);
    EXPECT_EQ(laps->at(r, 0), track);
    // An index past the end gives null and is no error, so callers have to check the result.
    EXPECT_EQ(laps->at(r, 5), nullptr);
    // The refused list must not clear or alter the old one, so both earlier laps are still there.
    EXPECT_FALSE(laps->setList(r, {std::make_shared<OmRecord>()}));
    EXPECT_EQ(r.laps.size(), 2u);
}

TEST(ObjectModelTest, RegistryMakesRegisteredClassesByNameWithProperties) {
    auto& registry = platform::ClassRegistry::shared();
    EXPECT_EQ(registry.find("OmRecord"), &platform::classOf<OmRecord>());
    EXPECT_EQ(registry.find("NoSuchClass"), nullptr);
    EXPECT_EQ(registry.create("NoSuchClass"), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<OmTrack>(registry.create("OmTrack")), nullptr);

    Json props = {{"title", "Morning"},
                  {"count", "4"},
                  {"runnerID", "r-9"},
                  {"unknown", 1},
                  {"track", {{"name", "lake"}, {"length", 5000}}},
                  {"laps", Json::array({{{"name", "1"}}, 3, {{"name", "2"}}})}};
    // Creation by name applies each known property with the usual conversions, so "4" becomes 4,
    // and passes over "unknown". Nested objects become OmTrack instances. The bare 3 among the
    // laps is not an object and is dropped, which leaves two laps, with "2" at index 1.
    auto r = std::dynamic_pointer_cast<OmRecord>(registry.create("OmRecord", props));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->title, "Morning");
    EXPECT_EQ(r->count, 4);
    EXPECT_EQ(r->runnerID, Json("r-9"));
    ASSERT_NE(r->track, nullptr);
    EXPECT_EQ(r->track->name, "lake");
    EXPECT_EQ(r->track->length, 5000);
    ASSERT_EQ(r->laps.size(), 2u);
    EXPECT_EQ(r->laps[1]->name, "2");
}

TEST(ObjectModelTest, ValuesKeptAsSetReadAsNumbersAndTexts) {
    struct Case {
        Json value;
        double number;
        long long integer;
        bool flag;
        std::string text;
    };
    // The readers do not agree on each text. "-1e3" is -1000 as a number, but the whole-number
    // reader stops at the "e" and gives -1. "YES" is true although its number is 0, and twenty
    // nines exceed the integer range and stand at LLONG_MAX.
    const std::vector<Case> cases = {
        {Json(12), 12, 12, true, "12"},
        {Json(-2.5), -2.5, -2, true, "-2.5"},
        {Json("12.5"), 12.5, 12, true, "12.5"},
        {Json("  42abc"), 42, 42, true, "  42abc"},
        {Json("-1e3"), -1000, -1, true, "-1e3"},
        {Json("abc"), 0, 0, false, "abc"},
        {Json("YES"), 0, 0, true, "YES"},
        {Json(""), 0, 0, false, ""},
        {Json(true), 1, 1, true, "1"},
        {Json(), 0, 0, false, ""},
        {Json::object(), 0, 0, false, ""},
        {Json("99999999999999999999"), 1e20, LLONG_MAX, true, "99999999999999999999"},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(platform::numberValue(c.value), c.number) << c.value.dump();
        EXPECT_EQ(platform::longLongValue(c.value), c.integer) << c.value.dump();
        EXPECT_EQ(platform::boolValue(c.value), c.flag) << c.value.dump();
        EXPECT_EQ(platform::stringValue(c.value), c.text) << c.value.dump();
    }
    EXPECT_TRUE(platform::isNumericText("3 km"));
    EXPECT_FALSE(platform::isNumericText("km"));
    // A lone point has no digit, so it is not a number, while "3 km" passes because only the
    // beginning of the text has to be numeric.
    EXPECT_FALSE(platform::isNumericText("."));
}

TEST(ObjectModelTest, BuiltinClassesAreNotModels) {
    // These describe plain values, so they have no properties and create gives null; code that
    // makes objects from a ClassInfo has to allow for that.
    for (const ClassInfo* c : {&ClassInfo::text(), &ClassInfo::number(), &ClassInfo::dictionary(), &ClassInfo::array(),
                               &ClassInfo::date()}) {
        EXPECT_FALSE(c->isModel()) << c->name();
        EXPECT_EQ(c->create(), nullptr);
        EXPECT_TRUE(c->properties().empty());
    }
}

}  // namespace
