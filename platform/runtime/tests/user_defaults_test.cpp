/*
 * Checks the typed store for preferences: what the setters accept, how the getters convert, when
 * changes reach the file, and what happens to damaged or too deeply nested content. A value that
 * was accepted can be read from the same instance at once, while the file follows later: on
 * synchronize(), on a delayed write as the clock moves on, or when the instance goes away. To look
 * at the disk and not at memory, the tests open the same path again or call resetShared() first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/device_test.h"

namespace platform {
namespace {

class UserDefaultsTest : public testing::DeviceTest {
protected:
    std::string standardFile() const { return Sandbox::shared().preferencesPath() + UserDefaults::kStandardFileName; }
};

// Sets one value of each kind, chosen to be easily damaged: text that could pass for a flag, the
// largest unsigned 64-bit number, a stored false, and raw bytes.
void fillEveryKind(UserDefaults& d) {
    d.setString("text", "YES");
    d.setInteger("int", -42);
    d.setUnsigned("uint", 18446744073709551615ull);
    d.setDouble("double", 61.5);
    d.setBool("bool", false);
    d.setDate("date", 1767225600.25);
    // The length is given because the first byte is zero, and a plain C string would end there.
    d.setData("data", std::string("\0\x01\xff", 3));
    d.setArray("array", Json::array({1, "two", Json::object({{"three", 3.5}})}));
    d.setDictionary("dict", Json{{"hmac_sha1", "k"}, {"nested", {{"n", 1}}}});
}

TEST_F(UserDefaultsTest, EveryKindSurvivesAReloadWithItsType) {
    auto& d = UserDefaults::standard();
    fillEveryKind(d);
    ASSERT_TRUE(d.synchronize());
    auto again = UserDefaults::open(standardFile());
    // Comparing the dumps covers all keys at once. The checks below pin down types and values,
    // which would catch a fault common to both dumps.
    EXPECT_EQ(again->dump(), d.dump());
    EXPECT_EQ(again->typeOf("text"), DefaultsType::Text);
    EXPECT_EQ(again->typeOf("int"), DefaultsType::Integer);
    EXPECT_EQ(again->typeOf("uint"), DefaultsType::Unsigned);
    EXPECT_EQ(again->typeOf("double"), DefaultsType::Double);
    EXPECT_EQ(again->typeOf("bool"), DefaultsType::Bool);
    EXPECT_EQ(again->typeOf("date"), DefaultsType::Date);
    EXPECT_EQ(again->typeOf("data"), DefaultsType::Data);
    EXPECT_EQ(again->integerForKey("int"), -42);
    // Read through object() as unsigned, since this number is too large for a signed 64-bit
    // integer.
    EXPECT_EQ(again->object("uint")->value.get<std::uint64_t>(), 18446744073709551615ull);
    EXPECT_DOUBLE_EQ(again->doubleForKey("double"), 61.5);
    EXPECT_EQ(again->dateForKey("date"), 1767225600.25);
    EXPECT_EQ(again->dataForKey("data"), std::string("\0\x01\xff", 3));
    EXPECT_EQ((*again->arrayForKey("array"))[2]["three"], 3.5);
    EXPECT_EQ((*again->dictionaryForKey("dict"))["nested"]["n"], 1);
}

TEST_F(UserDefaultsTest, ANumberAndATextStayDistinctAndMissingIsNotFalse) {
    auto& d = UserDefaults::standard();
    d.setString("islogin", "YES");
    d.setInteger("count", 1);
    d.setBool("off", false);
    EXPECT_EQ(d.typeOf("islogin"), DefaultsType::Text);
    EXPECT_EQ(d.typeOf("count"), DefaultsType::Integer);
    EXPECT_NE(*d.object("islogin"), *d.object("count"));
    // A stored false and a missing key both read as false through boolForKey(), so contains() is
    // what tells them apart.
    EXPECT_TRUE(d.contains("off"));
    EXPECT_FALSE(d.boolForKey("off"));
    EXPECT_FALSE(d.contains("never"));
    EXPECT_FALSE(d.object("never"));
    EXPECT_FALSE(d.stringForKey("never"));
    // Reading a kind the value is not: only the exact-kind getters refuse.
    EXPECT_FALSE(d.dictionaryForKey("islogin"));
    EXPECT_FALSE(d.dateForKey("count"));
}

TEST_F(UserDefaultsTest, LooseGettersConvertAsThePlatformDoes) {
    auto& d = UserDefaults::standard();
    // Each row gives a value and what the text, integer and bool getters make of it. "12abc" reads
    // as 12 from its leading digits, "YES" has none and gives 0 but still counts as true, and 2.75
    // is cut to 2. A dictionary has no text form and falls back to 0 and false.
    struct Case {
        const char* key;
        Json value;
        std::optional<std::string> text;
        std::int64_t integer;
        bool flag;
    } cases[] = {
        {"yes", "YES", "YES", 0, true},
        {"true", "true", "true", 0, true},
        {"no", "NO", "NO", 0, false},
        {"numtext", "12abc", "12abc", 12, true},
        {"zero", "0", "0", 0, false},
        {"int", 7, "7", 7, true},
        {"neg", -3, "-3", -3, true},
        {"real", 2.75, "2.75", 2, true},
        {"whole", 3.0, "3", 3, true},
        {"bool", true, "1", 1, true},
        {"dict", Json{{"a", 1}}, std::nullopt, 0, false},
    };
    for (const auto& c : cases) d.setObject(c.key, c.value);
    for (const auto& c : cases) {
        EXPECT_EQ(d.stringForKey(c.key), c.text) << c.key;
        EXPECT_EQ(d.integerForKey(c.key), c.integer) << c.key;
        EXPECT_EQ(d.boolForKey(c.key), c.flag) << c.key;
    }
    // setObject keeps parsed non-negative integers plain integers.
    EXPECT_EQ(d.typeOf("int"), DefaultsType::Integer);
    // Setting null removes the key, so it is absent afterwards and not stored as an empty value.
    d.setObject("int", nullptr);
    EXPECT_FALSE(d.contains("int"));
}

TEST_F(UserDefaultsTest, VisibleAtOnceWrittenBehindAndOnSynchronize) {
    auto& d = UserDefaults::standard();
    d.setString("push_token", "abc");
    EXPECT_EQ(d.stringForKey("push_token"), "abc");  // in-process at once
    EXPECT_FALSE(files::exists(standardFile()));     // not yet on disk
    advance(1.5);                                    // the write behind
    ASSERT_TRUE(files::exists(standardFile()));
    EXPECT_EQ(UserDefaults::open(standardFile())->stringForKey("push_token"), "abc");

    // A removal is a change like any other and has to reach the file, or the key would come back
    // at the next start.
    d.remove("push_token");
    ASSERT_TRUE(d.synchronize());
    EXPECT_FALSE(UserDefaults::open(standardFile())->contains("push_token"));
}

TEST_F(UserDefaultsTest, SettingTheSameValueAgainWritesNothing) {
    auto& g = UserDefaults::appGroup();
    g.setDouble("run_distance", 12.5);
    ASSERT_TRUE(g.synchronize());
    auto before = files::stat(g.filePath());
    ASSERT_TRUE(before);
    // With the file deleted, any write at all would bring it back, which shows more surely than a
    // time stamp that none took place.
    files::remove(g.filePath());
    for (int i = 0; i < 100; ++i) g.setDouble("run_distance", 12.5);
    advance(2);
    // With nothing to save, synchronize() still reports success, so true does not mean that a file
    // was written.
    EXPECT_TRUE(g.synchronize());
    EXPECT_FALSE(files::exists(g.filePath())) << "an unchanged value was written again";
    g.setDouble("run_distance", 13);
    advance(2);
    EXPECT_TRUE(files::exists(g.filePath()));
}

TEST_F(UserDefaultsTest, AppGroupIsASeparateSuite) {
    UserDefaults::standard().setString("user_id", "1");
    UserDefaults::appGroup().setString("user_id", "2");
    EXPECT_EQ(UserDefaults::standard().stringForKey("user_id"), "1");
    EXPECT_EQ(UserDefaults::appGroup().stringForKey("user_id"), "2");
    EXPECT_NE(UserDefaults::standard().filePath(), UserDefaults::appGroup().filePath());
    UserDefaults::synchronizeShared();
    UserDefaults::resetShared();  // a new process on the same device
    EXPECT_EQ(UserDefaults::standard().stringForKey("user_id"), "1");
    EXPECT_EQ(UserDefaults::appGroup().stringForKey("user_id"), "2");
}

TEST_F(UserDefaultsTest, UnsavedChangesAreFlushedWhenTheStoreGoes) {
    UserDefaults::standard().setInteger("person_weight", 70);
    // Nothing was synchronized, so the 70 read below can only come from a write made as the shared
    // instance was dropped.
    UserDefaults::resetShared();
    EXPECT_EQ(UserDefaults::standard().integerForKey("person_weight"), 70);
}

TEST_F(UserDefaultsTest, ADamagedFileIsSetAsideNotOverwrittenUnseen) {
    ASSERT_TRUE(files::write(standardFile(), "{not json"));
    auto d = UserDefaults::open(standardFile());
    EXPECT_EQ(d->size(), 0u);
    EXPECT_EQ(files::read(standardFile() + ".damaged"), "{not json");
    d->setBool("k", true);
    // The damaged file has been moved away, so this save creates a new one under the usual name.
    EXPECT_TRUE(d->synchronize());
    EXPECT_TRUE(UserDefaults::open(standardFile())->boolForKey("k"));
}

TEST_F(UserDefaultsTest, InvalidUtf8TextDoesNotLoseTheFile) {
    auto& d = UserDefaults::standard();
    d.setString("good", "ok");
    // The bytes 0xff and 0xfe never occur in valid UTF-8, which JSON text requires. The test only
    // asks that the save succeeds and the neighbouring value survives.
    d.setString("bad", std::string("\xff\xfe", 2));
    EXPECT_TRUE(d.synchronize());
    EXPECT_EQ(UserDefaults::open(standardFile())->stringForKey("good"), "ok");
}

// Wraps the number 1 in the given number of arrays: 2 gives [[1]], and 0 gives the bare 1.
Json nestedArray(int depth) {
    Json v = 1;
    for (int i = 0; i < depth; ++i) v = Json::array({v});
    return v;
}

TEST_F(UserDefaultsTest, AValueTheFileCouldNotHoldIsRefusedWhenSet) {
    auto& d = UserDefaults::standard();
    d.setString("session", "signed-in");
    d.setDouble("weight", 61.5);
    d.setArray("fits", nestedArray(kMaxJsonDepth - 3));  // with the file's three levels: 256
    // One level more than "fits": 254 plus the file's three make 257, just over the limit.
    d.setArray("deep", nestedArray(kMaxJsonDepth - 2));
    // The dictionary adds a level to the 256 inside it, so depth has to be measured through both
    // kinds of container.
    d.setDictionary("deeper", Json{{"a", nestedArray(kMaxJsonDepth)}});
    d.setDouble("weight", std::nan(""));  // the old value stays
    d.setDate("when", INFINITY);
    // One infinite number inside an array is enough to have the whole array refused.
    d.setArray("speeds", Json::array({1.5, -INFINITY}));
    EXPECT_TRUE(d.contains("fits"));
    for (const char* refused : {"deep", "deeper", "when", "speeds"}) EXPECT_FALSE(d.contains(refused)) << refused;
    EXPECT_DOUBLE_EQ(d.doubleForKey("weight"), 61.5);
    ASSERT_TRUE(d.synchronize());
    auto again = UserDefaults::open(standardFile());
    // Equal dumps show that refusing at set time keeps memory and file in step: nothing was
    // accepted that the file then lost.
    EXPECT_EQ(again->dump(), d.dump());
    EXPECT_EQ(again->stringForKey("session"), "signed-in");
    EXPECT_FALSE(files::exists(standardFile() + ".damaged"));
}

TEST_F(UserDefaultsTest, AFileIsReadValueByValueDroppingOnlyTheTooDeepOnes) {
    // 300 levels are over the limit on their own, and 100000 would also strain a reader that
    // recurses. Both sit between "session" and "count", so the reader has to find where each
    // dropped value ends to reach the good one after it.
    const std::string deep(300, '['), deepEnd(300, ']');
    const std::string deepest(100000, '['), deepestEnd(100000, ']');
    const std::string text = R"({"format":"zelvo-defaults-1","values":{)"
                             R"("session":{"type":"text","value":"signed-in"},)"
                             R"("hostile":{"type":"array","value":)" +
                             deep + deepEnd +
                             R"(},)"
                             R"("worse":{"type":"dictionary","value":{"a":)" +
                             deepest + deepestEnd +
                             R"(}},)"
                             R"("count":{"type":"integer","value":3}}})";
    ASSERT_TRUE(files::write(standardFile(), text));
    auto d = UserDefaults::open(standardFile());
    EXPECT_EQ(d->keys(), (std::vector<std::string>{"count", "session"}));
    EXPECT_EQ(d->stringForKey("session"), "signed-in");
    EXPECT_EQ(d->integerForKey("count"), 3);
    // The whole file is kept aside; what was read is in the file again.
    EXPECT_EQ(files::read(standardFile() + ".damaged"), text);
    // What was kept is written back, so a second open gives the same values without the dropped
    // ones.
    EXPECT_EQ(UserDefaults::open(standardFile())->dump(), d->dump());
}

}  // namespace
}  // namespace platform
