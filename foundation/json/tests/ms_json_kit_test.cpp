/*
 * Checks the mapping between JSON texts, plain Json values and model objects in both directions.
 * The ZELVO_CLASS blocks tie property names to members and carry the renames, converters and
 * element classes that MSJsonKit applies when it reads or writes a model. Dates count milliseconds
 * in JSON unless a class has converters, as JkMessage does for seconds. Reading refuses malformed
 * text and containers in place of numbers by giving nothing or a null pointer, while nulls and
 * missing keys leave a property at its initial value. Most expected texts are exact, so the order
 * of properties and the spelling of numbers are part of what is tested.
 */
#include "foundation/json/ms_json_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include "platform/runtime/json_depth.h"

using platform::ClassInfo;

namespace {

// An inbox message: renamed keys, time read from seconds and written as
// whole seconds through converters.
class JkMessage : public platform::Object {
public:
    ZELVO_OBJECT(JkMessage)
    std::string msgId;
    // Raw Json, so a number sent where a text is usual keeps its kind instead of becoming a
    // string.
    Json content;
    std::optional<platform::Date> time;
    bool hasOpen = false;
    std::string desc;
};

// An inbox list: the element class of its message array.
class JkInbox : public platform::Object {
public:
    ZELVO_OBJECT(JkInbox)
    int has_more = 0;
    std::vector<std::shared_ptr<JkMessage>> msgs;
    std::shared_ptr<JkMessage> pinned;
    Json extra;
};

// A point with a property left out of the JSON form and typed fields.
class JkPoint : public platform::Object {
public:
    ZELVO_OBJECT(JkPoint)
    std::optional<double> latitude;
    std::optional<long long> locationId;
    std::optional<platform::Date> time;
    std::optional<std::string> note;
    float accuracy = 0;
    // Read from JSON but left out when writing, through toJsonIgnoreKey below.
    double costTime = 0;
    bool isDiscard = false;
    long long level = 0;
};

// Renames out of declaration order.
class JkRenamed : public platform::Object {
public:
    ZELVO_OBJECT(JkRenamed)
    std::string zeta, alpha, copyOfZeta, mid, last;
};

// The online configuration: "YES" reads as 1, anything else as 0.
class JkConfig : public platform::Object {
public:
    ZELVO_OBJECT(JkConfig)
    bool showMap = false;
    std::string title;
};

}  // namespace

ZELVO_CLASS(JkMessage) {
    using C = JkMessage;
    MSJsonSerializing json;
    json.jsonKeyPathsByPropertyKey = {{"msgId", "id"}, {"content", "msg"}, {"hasOpen", "has_open"}};
    // The default reading takes a date number as milliseconds. This converter first reads a
    // number, from a text if need be, and builds the date from it as seconds.
    json.jsonValueConverter["time"] = [](const Json& v) { return platform::dateJson(platform::numberValue(v)); };
    json.objcValueConverter["time"] = [](const Json* v) -> std::string {
        // An unset time is written as 0, not as null.
        if (!v) return "0";
        // The cast drops the fraction: 1700000000.9 is written as 1700000000.
        return std::to_string(static_cast<long long>(*platform::dateSeconds(*v)));
    };
    return {{
                {"msgId", &C::msgId},
                {"content", &C::content},
                {"time", &C::time},
                {"hasOpen", &C::hasOpen},
                {"desc", &C::desc},
            },
            json};
}

ZELVO_CLASS(JkInbox) {
    using C = JkInbox;
    MSJsonSerializing json;
    // Names the class of the list's elements; "pinned" maps as a model without an entry.
    json.keyClass["msgs"] = &platform::classOf<JkMessage>();
    return {{{"has_more", &C::has_more}, {"msgs", &C::msgs}, {"pinned", &C::pinned}, {"extra", &C::extra}}, json};
}

ZELVO_CLASS(JkPoint) {
    using C = JkPoint;
    MSJsonSerializing json;
    json.jsonKeyPathsByPropertyKey = {{"latitude", "a"}, {"locationId", "pointId"}};
    json.toJsonIgnoreKey = {"costTime"};
    // Properties are written in the order of this list, and the exact texts in the writing tests
    // depend on it.
    return {{
                {"latitude", &C::latitude},
                {"locationId", &C::locationId},
                {"time", &C::time},
                {"note", &C::note},
                {"accuracy", &C::accuracy},
                {"costTime", &C::costTime},
                {"isDiscard", &C::isDiscard},
                {"level", &C::level},
            },
            json};
}

ZELVO_CLASS(JkConfig) {
    using C = JkConfig;
    MSJsonSerializing json;
    json.jsonKeyPathsByPropertyKey = {{"showMap", "show_map"}};
    // The converter replaces the usual reading entirely, so even true or the number 1 comes out as
    // 0 here; only the exact text "YES" gives 1.
    json.jsonValueConverter["showMap"] = [](const Json& v) {
        return Json(v.is_string() && v.get<std::string>() == "YES" ? 1 : 0);
    };
    return {{{"showMap", &C::showMap}, {"title", &C::title}}, json};
}

ZELVO_CLASS(JkRenamed) {
    using C = JkRenamed;
    MSJsonSerializing json;
    // Sorted by property name, the keys run z_key, b_key, 0, mid, a_key, which is not their own
    // sorted order. A reader that paired sorted names with sorted keys would fill the wrong
    // members.
    json.jsonKeyPathsByPropertyKey = {{"zeta", "a_key"}, {"copyOfZeta", "b_key"}, {"alpha", "z_key"}, {"last", "0"}};
    return {{{"zeta", &C::zeta},
             {"alpha", &C::alpha},
             {"copyOfZeta", &C::copyOfZeta},
             {"mid", &C::mid},
             {"last", &C::last}},
            json};
}

namespace {

// The unknown keys "aa", "m" and "zz" lie between the known ones in sorted order, and "m" is also
// the start of "mid", so a search that stops early or matches a prefix is caught.
TEST(MSJsonKitReadTest, EveryPropertyFindsItsKeyWhateverTheOrderOfNamesAndKeys) {
    auto r = MSJsonKit::jsonToObj<JkRenamed>(
        R"({"0":"L","a_key":"Z","aa":"x","b_key":"C","mid":"M","m":"y","z_key":"A","zz":"w"})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->zeta, "Z");
    EXPECT_EQ(r->copyOfZeta, "C");
    EXPECT_EQ(r->alpha, "A");
    EXPECT_EQ(r->mid, "M");
    EXPECT_EQ(r->last, "L");
    // With most keys missing and "mid" null, the one key left must still reach alpha, and the
    // others stay empty.
    auto partial = MSJsonKit::jsonToObj<JkRenamed>(R"({"mid":null,"z_key":"A"})");
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->alpha, "A");
    EXPECT_EQ(partial->zeta, "");
    EXPECT_EQ(partial->mid, "");
}

// Takes the text without checking that there is one, so it is only for values that can be written.
std::string write(const Json& v) { return *MSJsonKit::objToJson(v); }

TEST(MSJsonKitWriteTest, PlainValuesAreWrittenCompactly) {
    // Each pair is a value and its exact text. Booleans become 1 and 0, and NaN and the infinities
    // become null. Dates are cut to whole milliseconds toward zero: -0.0015 seconds is -1.5 ms and
    // is written as -1.
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json{{"a", "x\"y"}}, R"({"a":"x\"y"})"},
        {Json{{"k", "back\\slash\nline\ttab\r\b\f"}}, R"({"k":"back\\slash\nline\ttab\r\b\f"})"},
        {Json{{"c", std::string("\x01\x1f", 2)}}, R"({"c":"\u0001\u001f"})"},
        {Json{{"zh", "跑步"}}, "{\"zh\":\"跑步\"}"},
        {Json::array({true, false, 0, -12, 1.5, 0.1, 1e20}), "[1,0,0,-12,1.5,0.1,1e+20]"},
        {Json::array({std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity()}),
         "[null,null,null]"},
        {Json{{"d", platform::dateJson(1.5)}}, R"({"d":1500})"},
        {Json{{"d", platform::dateJson(-0.0015)}}, R"({"d":-1})"},
        {Json{{"n", nullptr}, {"e", Json::object()}, {"l", Json::array()}}, R"({"e":{},"l":[],"n":null})"},
        {Json(18446744073709551615ull), "18446744073709551615"},
        {Json("top"), R"("top")"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(write(value), text);
    EXPECT_EQ(*MSJsonKit::objToJson(Json(1), std::string("key")), R"({"key":1})");
    // With no object or value at all there is no text, not even "null".
    EXPECT_FALSE(MSJsonKit::objToJson(platform::ObjectPtr()).has_value());
    EXPECT_FALSE(MSJsonKit::objToJson(MSValue()).has_value());
    EXPECT_EQ(MSJsonKit::getStringJson("a\"b"), R"("a\"b")");
    // 0.1f widened to a double is 0.10000000149011612. The flag asks for single precision, whose
    // seven digits give "0.1" again.
    EXPECT_EQ(MSJsonKit::getNumberJson(Json(0.1f), true), "0.1");
    EXPECT_EQ(MSJsonKit::getDateJson(1.5), "1500");
    EXPECT_EQ(MSJsonKit::getNullJson(), "null");
}

TEST(MSJsonKitWriteTest, EveryWrittenTextReadsBack) {
    Json value = {{"s", "q\"\\\n\t\x02 end"},
                  {"nan", std::nan("")},
                  {"nested", {{"list", Json::array({1, "2", Json::object()})}}},
                  {"big", 123456789012345678LL}};
    std::string text = write(value);
    auto back = MSJsonKit::jsonToDictionary(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ((*back)["s"], value["s"]);
    EXPECT_FALSE(back->contains("nan"));  // written as null, dropped on reading
    EXPECT_EQ((*back)["nested"], value["nested"]);
    EXPECT_EQ((*back)["big"], value["big"]);
}

TEST(MSJsonKitWriteTest, ModelsAreWrittenByTheirDeclaredProperties) {
    JkPoint p;
    p.latitude = 31.2;
    p.locationId = 9;
    p.time = platform::Date{1.5};
    p.accuracy = 0.1f;
    p.costTime = 99;
    p.isDiscard = true;
    // An unset optional is written as null, while plain members such as level are written with
    // their value. costTime is missing although it was set to 99.
    EXPECT_EQ(*MSJsonKit::objToJson(p),
              R"({"a":31.2,"pointId":9,"time":1500,"note":null,"accuracy":0.1,"isDiscard":1,"level":0})");

    JkPoint empty;
    // Infinity has no JSON number, so a latitude that is set still comes out as null.
    empty.latitude = std::numeric_limits<double>::infinity();
    EXPECT_EQ(*MSJsonKit::objToJson(empty),
              R"({"a":null,"pointId":null,"time":null,"note":null,"accuracy":0,"isDiscard":0,"level":0})");

    auto m = std::make_shared<JkMessage>();
    m->msgId = "m1";
    m->content = 12;  // kept as set: a number in a text field
    m->time = platform::Date{1700000000.9};
    m->desc = "d";
    EXPECT_EQ(*MSJsonKit::objToJson(m), R"({"id":"m1","msg":12,"time":1700000000,"has_open":0,"desc":"d"})");
    // With no date the converter gets a null pointer and gives "0", while the null content is
    // written as null.
    m->time.reset();
    m->content = Json();
    EXPECT_EQ(*MSJsonKit::objToJson(m), R"({"id":"m1","msg":null,"time":0,"has_open":0,"desc":"d"})");

    JkInbox inbox;
    inbox.has_more = 1;
    // The same object may stand in a list twice; the model owns its messages through shared
    // pointers.
    inbox.msgs = {m, m};
    // A date inside plain Json has no converter, so 2 seconds are written as 2000.
    inbox.extra = {{"k", platform::dateJson(2)}};
    std::string text = *MSJsonKit::objToJson(inbox);
    EXPECT_EQ(text.substr(0, 20), R"({"has_more":1,"msgs")");
    EXPECT_NE(text.find(R"("pinned":null,"extra":{"k":2000}})"), std::string::npos);
    // An empty list is a value and gives "[]", unlike the missing object above, which gives no
    // text.
    EXPECT_EQ(*MSJsonKit::objToJson(std::vector<std::shared_ptr<JkMessage>>{}), "[]");
    EXPECT_EQ(*MSJsonKit::objToJson(Json{{"p", 1}}, std::string("root")), R"({"root":{"p":1}})");
}

TEST(MSJsonKitReadTest, NestedClassesRenamesAndConverters) {
    // Each message strays from the declared types in its own way: time and has_open as texts, a
    // number for id, an unknown key, and a model sent as a JSON text in "pinned".
    const std::string text = R"({"has_more":1,"msgs":[
        {"id":"a","msg":"hello","time":"1700000000.5","has_open":"1","desc":"first","unknown":5},
        null,
        {"id":7,"msg":12,"time":1700000001,"has_open":0}],
        "pinned":"{\"id\":\"p\"}","extra":{"x":null,"y":[1,null,2]}})";
    auto inbox = MSJsonKit::jsonToObj<JkInbox>(text);
    ASSERT_NE(inbox, nullptr);
    EXPECT_EQ(inbox->has_more, 1);
    ASSERT_EQ(inbox->msgs.size(), 2u);  // the null element is left out
    EXPECT_EQ(inbox->msgs[0]->msgId, "a");
    EXPECT_EQ(inbox->msgs[0]->content, "hello");
    // The converter read the text as seconds; taken as milliseconds the date would be a thousand
    // times smaller.
    EXPECT_DOUBLE_EQ(inbox->msgs[0]->time->seconds, 1700000000.5);
    EXPECT_TRUE(inbox->msgs[0]->hasOpen);
    EXPECT_EQ(inbox->msgs[0]->desc, "first");
    // A std::string member turns the number 7 into "7"; the Json member on the next line keeps its
    // number.
    EXPECT_EQ(inbox->msgs[1]->msgId, "7");
    EXPECT_EQ(inbox->msgs[1]->content, Json(12));  // a number for a text stays a number
    // A text holding a JSON object fills a model property.
    ASSERT_NE(inbox->pinned, nullptr);
    EXPECT_EQ(inbox->pinned->msgId, "p");
    // Nulls are dropped at each level: "x" goes, and [1,null,2] closes up to [1,2].
    EXPECT_EQ(inbox->extra, (Json{{"y", {1, 2}}}));

    auto config = MSJsonKit::jsonObjToObj<JkConfig>(Json{{"show_map", "YES"}, {"title", "t"}});
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(config->showMap);
    EXPECT_FALSE(MSJsonKit::jsonObjToObj<JkConfig>(Json{{"show_map", "NO"}})->showMap);
}

TEST(MSJsonKitReadTest, NullAndMissingKeysKeepInitialValues) {
    auto p = MSJsonKit::jsonToObj<JkPoint>(R"({"a":null,"level":4,"costTime":3,"time":1500,"note":"n"})");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->latitude.has_value());
    EXPECT_EQ(p->level, 4);
    EXPECT_EQ(p->costTime, 3);  // left out only when writing
    // JkPoint has no converter for time, so 1500 is milliseconds and gives 1.5 seconds.
    EXPECT_DOUBLE_EQ(p->time->seconds, 1.5);
    EXPECT_EQ(p->note, "n");

    // A model-typed property given a text that holds no object keeps nothing.
    auto inbox = MSJsonKit::jsonToObj<JkInbox>(R"({"pinned":"not json","msgs":"x"})");
    ASSERT_NE(inbox, nullptr);
    EXPECT_EQ(inbox->pinned, nullptr);
    // A text that is no list leaves the list empty and does not fail the whole inbox.
    EXPECT_TRUE(inbox->msgs.empty());
}

TEST(MSJsonKitReadTest, MalformedInputGivesNothing) {
    // "12" and "\"text\"" are valid JSON but neither an object nor a list at the top, so they are
    // refused too. The last text holds a byte that is not UTF-8.
    const std::vector<std::string> texts = {"", "not json", "{\"a\":", "[1,2", "12", "\"text\"", "{\"a\":\"\xff\"}"};
    for (const auto& t : texts) {
        EXPECT_TRUE(MSJsonKit::jsonToObj(t, ClassInfo::dictionary()).isNothing()) << t;
        EXPECT_EQ(MSJsonKit::jsonToObj<JkPoint>(t), nullptr) << t;
        EXPECT_FALSE(MSJsonKit::jsonToDictionary(t).has_value()) << t;
    }
    // A container where a number belongs: key-value setting would refuse it.
    EXPECT_EQ(MSJsonKit::jsonToObj<JkPoint>(R"({"level":{"x":1}})"), nullptr);
    EXPECT_EQ(MSJsonKit::jsonToObj<JkPoint>(R"({"time":[1]})"), nullptr);
    // One bad value two levels down refuses the whole inbox, not just the message that holds it.
    EXPECT_EQ(MSJsonKit::jsonToObj<JkInbox>(R"({"msgs":[{"has_open":[true]}]})"), nullptr);
    // Kinds that do not match the class.
    EXPECT_FALSE(MSJsonKit::jsonToDictionary("[1,2]").has_value());
    EXPECT_FALSE(MSJsonKit::jsonToArray("{}").has_value());
    EXPECT_EQ(MSJsonKit::jsonToObj<JkPoint>("[1,2]"), nullptr);
    EXPECT_EQ(MSJsonKit::jsonObjToObj<JkPoint>(Json()), nullptr);
    // A null value gives a null result, which is distinct from the "nothing" that malformed text
    // gives.
    EXPECT_TRUE(MSJsonKit::jsonObjToObj(Json(), ClassInfo::dictionary()).isNull());
}

TEST(MSJsonKitReadTest, NestingDeeperThanTheLimitIsMalformedNotACrash) {
    // Code that recursed once for each level could run out of stack at this depth, so the limit
    // has to act first.
    const int depth = 100000;
    const std::string arrays = std::string(depth, '[') + std::string(depth, ']');
    const std::string objects = [&] {
        std::string t;
        for (int i = 0; i < depth; ++i) t += "{\"m\":";
        return t + "1" + std::string(depth, '}');
    }();
    // The second text puts the nesting under a mapped property; the third nests objects instead of
    // lists.
    for (const std::string& text : {arrays, "{\"msgs\":" + arrays + "}", objects}) {
        EXPECT_FALSE(MSJsonKit::jsonToDictionary(text).has_value());
        EXPECT_FALSE(MSJsonKit::jsonToArray(text).has_value());
        EXPECT_TRUE(MSJsonKit::jsonToObj(text, ClassInfo::dictionary()).isNothing());
        EXPECT_EQ(MSJsonKit::jsonToObj<JkInbox>(text), nullptr);
    }
    // A value already parsed (a server answer) is refused the same way, and
    // the writer never recurses into it.
    Json parsed = platform::parseJson(objects, false, 1 << 20);  // built deep on purpose
    // The raised limit of 1048576 levels let this value be built, so the refusal here comes from
    // the mapping itself, not from the reader.
    EXPECT_TRUE(MSJsonKit::jsonObjToObj(parsed, ClassInfo::dictionary()).isNothing());
    EXPECT_EQ(MSJsonKit::jsonObjToObj<JkInbox>(parsed), nullptr);
    std::optional<std::string> written = MSJsonKit::objToJson(parsed);
    ASSERT_TRUE(written);
    // Writing still gives a text, but a shorter one than the 600001 characters of the input, since
    // the deep part is not written out.
    EXPECT_LT(written->size(), objects.size());
    // Within the limit, deep values still map.
    const std::string fits = "{\"extra\":" + std::string(200, '[') + std::string(200, ']') + "}";
    // The 200 lists and the object around them make 201 levels, which must pass both the reader
    // and the mapper.
    auto inbox = MSJsonKit::jsonToObj<JkInbox>(fits);
    ASSERT_NE(inbox, nullptr);
    EXPECT_TRUE(inbox->extra.is_array());
    EXPECT_EQ(MSJsonKit::objToJson(platform::parseJson(fits)), fits);
}

TEST(MSJsonKitReadTest, RootKeyNamesTheElementsOfNestedLists) {
    // Two inner lists and a plain 5: the class given under the root key has to reach through the
    // outer list to the objects inside.
    Json table = Json::array({Json::array({{{"id", "a"}}, {{"id", "b"}}}), Json::array({{{"id", "c"}}, nullptr}), 5});
    MSValue v =
        MSJsonKit::jsonObjToObj(table, ClassInfo::array(), {{MSJsonKit::kRootKey, &platform::classOf<JkMessage>()}});
    ASSERT_EQ(v.kind(), MSValue::Kind::List);
    // The outer list keeps its three places; the lists inside are not merged into one.
    ASSERT_EQ(v.items().size(), 3u);
    auto first = v.items()[0].listOf<JkMessage>();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1]->msgId, "b");
    // The null beside "c" is dropped, so one message is left of two elements.
    EXPECT_EQ(v.items()[1].listOf<JkMessage>().size(), 1u);
    EXPECT_EQ(*v.items()[2].json(), 5);  // a plain element stays as it is

    auto list = MSJsonKit::jsonToList<JkMessage>(R"([{"id":"x"},{"id":"y","has_open":1}])");
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 2u);
    EXPECT_TRUE((*list)[1]->hasOpen);

    // Dictionaries of models: the root key names the class of the values.
    MSValue d = MSJsonKit::jsonToObj(R"({"k1":{"id":"1"},"k2":{"id":"2"}})", ClassInfo::dictionary(),
                                     {{MSJsonKit::kRootKey, &platform::classOf<JkMessage>()}});
    ASSERT_EQ(d.kind(), MSValue::Kind::Dictionary);
    // Entries are pairs of key and value, here with k1 before k2.
    ASSERT_EQ(d.entries().size(), 2u);
    EXPECT_EQ(d.entries()[1].first, "k2");
    EXPECT_EQ(d.entries()[1].second.as<JkMessage>()->msgId, "2");
    // Going back to Json uses the renamed key "id", not the property name msgId.
    EXPECT_EQ(d.toJson()["k1"]["id"], "1");
}

TEST(MSJsonKitReadTest, PlainClassesKeepValuesAndDropNulls) {
    MSValue d = MSJsonKit::jsonToObj(R"({"a":1,"b":null,"c":{"d":null,"e":[null,"x"]}})", ClassInfo::dictionary());
    // Without a class for its values the dictionary stays a plain Json value, which json() points
    // to; no model entries are built.
    ASSERT_NE(d.json(), nullptr);
    EXPECT_EQ(*d.json(), (Json{{"a", 1}, {"c", {{"e", {"x"}}}}}));
    // Asking for the text class does not convert: the number 12 stays a number.
    EXPECT_EQ(*MSJsonKit::jsonObjToObj(Json(12), ClassInfo::text()).json(), 12);
    // The date class does convert, reading 1500 as milliseconds.
    MSValue date = MSJsonKit::jsonObjToObj(Json(1500), ClassInfo::date());
    EXPECT_DOUBLE_EQ(*platform::dateSeconds(*date.json()), 1.5);
}

TEST(MSJsonKitReadTest, ModelsRoundTripThroughText) {
    JkPoint p;
    p.latitude = 31.123456789012;
    p.locationId = 42;
    // Three decimals are as fine as a date in milliseconds can carry; anything finer would be cut
    // on writing.
    p.time = platform::Date{1467000000.123};
    // Quotes, a line break and text beyond ASCII have to survive the escaping in both directions.
    p.note = "a \"quoted\" note\n第二行";
    p.isDiscard = true;
    p.level = -3;
    std::string text = *MSJsonKit::objToJson(p);
    auto back = MSJsonKit::jsonToObj<JkPoint>(text);
    ASSERT_NE(back, nullptr);
    EXPECT_DOUBLE_EQ(*back->latitude, *p.latitude);
    EXPECT_EQ(back->locationId, 42);
    EXPECT_DOUBLE_EQ(back->time->seconds, 1467000000.123);
    EXPECT_EQ(back->note, p.note);
    EXPECT_TRUE(back->isDiscard);
    EXPECT_EQ(back->level, -3);
    // Writing the model that was read back must give the very same text, so repeated saving does
    // not make the values drift.
    EXPECT_EQ(*MSJsonKit::objToJson(*back), text);
}

}  // namespace

namespace {

// Doubles written with 16 significant digits (7 for single precision), as
// "%0.16g" and "%0.7g" print them: the texts stored files and the server
// already hold.
TEST(MSJsonKitWriteTest, NumbersAreTheSixteenAndSevenDigitTextsOfPrintf) {
    // Chosen where digit rules show. 0.1 + 0.2 is "0.3" in 16 digits but 0.30000000000000004 in
    // the shortest exact form. 1e15 is still written out in full while 1e16 turns to "1e+16".
    // 5e-324 and 1.7976931348623157e308 are the smallest and largest positive doubles.
    std::vector<double> values = {0.1 + 0.2,
                                  1.0 / 3,
                                  2.0 / 3,
                                  1e-300,
                                  5e-324,
                                  1.7976931348623157e308,
                                  -0.0,
                                  123456789012345678.0,
                                  0.000123456789,
                                  1e15,
                                  1e16,
                                  1e17,
                                  30.123456789012345,
                                  120.98765432109876,
                                  4.35,
                                  1e21,
                                  9.999999999999999e22};
    std::uint64_t bits = 0x9e3779b97f4a7c15ull;
    for (int i = 0; i < 20000; ++i) {
        // A xorshift step: a fixed start gives the same numbers on each run, and a state that is
        // not zero does not become zero.
        bits ^= bits << 13, bits ^= bits >> 7, bits ^= bits << 17;
        double d;
        // Copies the bit pattern into the double, so the values spread over the whole range of
        // exponents and both signs.
        std::memcpy(&d, &bits, sizeof d);
        // Infinity and NaN have no digits to compare, so those patterns are left out.
        if (std::isfinite(d)) values.push_back(d);
        // Also adds an everyday number from 0 to 99.999999 with at most six decimals, a size that
        // raw bit patterns rarely give.
        values.push_back(static_cast<double>(bits % 100000000) / 1e6);
    }
    for (double d : values) {
        char wide[40], narrow[40];
        std::snprintf(wide, sizeof wide, "%0.16g", d);
        // Rounds to single precision first and then to seven digits, the order the narrow form
        // must follow; rounding the double directly could differ in the last digit.
        std::snprintf(narrow, sizeof narrow, "%0.7g", static_cast<double>(static_cast<float>(d)));
        // ASSERT stops at the first mismatch, which keeps one wrong digit rule from printing
        // thousands of failures.
        ASSERT_EQ(MSJsonKit::getNumberJson(Json(d), false), wide) << d;
        ASSERT_EQ(MSJsonKit::getNumberJson(Json(d), true), narrow) << d;
    }
}

}  // namespace
