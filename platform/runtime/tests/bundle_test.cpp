/*
 * Checks how a bundle directory is searched and how the two text formats found there, string
 * tables and property lists, are parsed and written. The fixture builds a small bundle in a
 * temporary directory, with the same file names in several language folders but different
 * contents, so the path or text that comes back tells which folder answered. The parser tests need
 * no files: they read texts, write them back where a round trip is wanted, and expect malformed
 * input to give both no result and an error message.
 */
#include <gtest/gtest.h>

#include "platform/runtime/bundle.h"
#include "platform/runtime/files.h"
#include "platform/runtime/locale.h"
#include "platform/testing/device_test.h"

namespace platform {
namespace {

class BundleTest : public testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The closing slash lets the tests build expected paths by plain joining, and the paths a
        // Bundle returns are compared in that same form.
        root_ = tmp_.path().string() + "/";
        files::write(root_ + "Info.json", R"({"CFBundleShortVersionString": "3.2.1", "CFBundleVersion": "321",
                                             "CFBundleIdentifier": "com.example.run", "Channel": "store"})");
        files::write(root_ + "icon.png", "top");
        // Each table has one key the other lacks, which shows whether a lookup goes on to a second
        // language after the first table has been found.
        files::write(root_ + "zh-Hans.lproj/Localizable.strings", "\"hello\" = \"你好\";\n\"only.zh\" = \"中\";");
        files::write(root_ + "zh-Hans.lproj/guide.png", "zh");
        files::write(root_ + "en.lproj/Localizable.strings", "\"hello\" = \"Hello\";\n\"only.en\" = \"E\";");
        files::write(root_ + "en.lproj/guide.png", "en");
        files::write(root_ + "Base.lproj/Main.nib", "nib");
        // Written in reverse of the alphabetical order, so the sorted list expected below cannot
        // come from the order of creation.
        files::write(root_ + "layouts/two.plist", "<plist><dict/></plist>");
        files::write(root_ + "layouts/one.plist", "<plist><dict/></plist>");
    }
    testing::TempDir tmp_;
    std::string root_;
};

TEST_F(BundleTest, InfoValues) {
    Bundle b(root_);
    EXPECT_EQ(b.shortVersion(), "3.2.1");
    EXPECT_EQ(b.buildNumber(), "321");
    EXPECT_EQ(b.identifier(), "com.example.run");
    EXPECT_EQ(b.channel(), "store");
    // A missing key gives a null Json, not an error.
    EXPECT_TRUE(b.objectForInfoDictionaryKey("Missing").is_null());
    // The repository's own bundle is found and has its facts.
    EXPECT_FALSE(Bundle::main().identifier().empty());
    EXPECT_FALSE(Bundle::main().shortVersion().empty());
}

// Three places can answer: the top level for "icon", the preferred language for "guide", and Base
// for "Main", which no language folder has. The extension may also be part of the name, with the
// separate one left empty.
TEST_F(BundleTest, ResourcesResolveThroughThePreferredLanguages) {
    Bundle b(root_);
    EXPECT_EQ(b.pathForResource("icon", "png"), root_ + "icon.png");
    EXPECT_EQ(b.pathForResource("icon.png", ""), root_ + "icon.png");
    EXPECT_EQ(b.pathForResource("guide", "png"), root_ + "zh-Hans.lproj/guide.png");
    EXPECT_EQ(b.pathForResource("Main", "nib"), root_ + "Base.lproj/Main.nib");
    // A language folder can itself be looked up as a resource; the localized strings test uses
    // this to open one as a bundle of its own.
    EXPECT_EQ(b.pathForResource("zh-Hans", "lproj"), root_ + "zh-Hans.lproj");
    EXPECT_EQ(b.pathForResource("guide", "png", "", "en"), root_ + "en.lproj/guide.png");
    EXPECT_FALSE(b.pathForResource("absent", "png"));
    // A name that climbs out of the bundle through ".." finds nothing.
    EXPECT_FALSE(b.pathForResource("../escape", "png"));
    EXPECT_EQ(b.pathsForResources("plist", "layouts"),
              (std::vector<std::string>{root_ + "layouts/one.plist", root_ + "layouts/two.plist"}));

    // The bundle was created before this change, so lookups must ask for the preferred languages
    // each time; a choice kept from construction would still answer from zh-Hans. Here "en-US" is
    // served by the plain "en" folder.
    setPreferredLanguages({"en-US"});
    EXPECT_EQ(b.pathForResource("guide", "png"), root_ + "en.lproj/guide.png");
    setPreferredLanguages({"zh-CN"});  // no script given: simplified for the mainland
    EXPECT_EQ(b.preferredLocalizations().front(), "zh-Hans");
    setPreferredLanguages({"fr-FR"});  // not offered: the development region
    EXPECT_EQ(b.preferredLocalizations(), (std::vector<std::string>{"en", "Base"}));
}

TEST_F(BundleTest, LocalizedStringsFromTheMainOrALanguageBundle) {
    Bundle b(root_);
    EXPECT_EQ(b.localizedString("hello"), "你好");
    EXPECT_EQ(b.localizedString("only.en", "fallback"), "fallback");  // the first table that exists answers
    // With no fallback given, the key itself comes back, so a missing translation is visible as
    // its key.
    EXPECT_EQ(b.localizedString("nope"), "nope");
    // Opened by itself, the language folder has its table at its own top level, so English answers
    // although zh-Hans is the preferred language.
    auto en = Bundle::bundleWithPath(*b.pathForResource("en", "lproj"));
    ASSERT_TRUE(en);
    EXPECT_EQ(en->localizedString("hello"), "Hello");
    EXPECT_EQ(en->localizedString("only.en"), "E");
    EXPECT_FALSE(Bundle::bundleWithPath(root_ + "fr.lproj"));
}

TEST(StringsTable, ParsesCommentsEscapesAndBareWords) {
    // In a raw literal the backslashes reach the parser as written, so it is the parser and not
    // the compiler that resolves \n, \t and \U.
    std::string text = R"(/* Section comment
   over lines */
"plain" = "value";
// a line comment
"quote" = "say \"hi\"\n\ttab \\ back";
"unicode" = "\U8DD1\UD83C\UDFC3";
bare_key = bare.value;
"solo";
"multi"
   =
   "spaced" ;
)";
    std::string error;
    auto t = parseStringsTable(text, &error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->at("plain"), "value");
    EXPECT_EQ(t->at("quote"), "say \"hi\"\n\ttab \\ back");
    // The second character comes from two escapes that form a surrogate pair: D83C and DFC3
    // combine to U+1F3C3. Converted one by one they would not be valid UTF-8.
    EXPECT_EQ(t->at("unicode"), "跑🏃");
    EXPECT_EQ(t->at("bare_key"), "bare.value");
    // An entry without a value stands for itself.
    EXPECT_EQ(t->at("solo"), "solo");
    EXPECT_EQ(t->at("multi"), "spaced");
    // Written back and read again, it is the same table.
    EXPECT_EQ(parseStringsTable(writeStringsTable(*t)), t);
}

TEST(StringsTable, ReadsUtf16WithByteOrderMark) {
    std::string utf8 = "\"k\" = \"步\";";
    std::string le = "\xFF\xFE";
    // In little-endian UTF-16 an ASCII character is its own byte followed by a zero. The zeros are
    // appended as single chars, because a C string would end at the first one.
    for (unsigned char c : std::string("\"k\" = \"")) le += char(c), le += '\0';
    le += "\x65\x6B";  // U+6B65
    for (unsigned char c : std::string("\";")) le += char(c), le += '\0';
    auto t = parseStringsTable(le);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->at("k"), "步");
    // A UTF-8 byte order mark must be skipped as well, or its three bytes would stand before the
    // first quote.
    EXPECT_EQ(parseStringsTable("\xEF\xBB\xBF" + utf8)->at("k"), "步");
}

TEST(StringsTable, MalformedTextIsRefusedWithALine) {
    // One defect each: no closing semicolon, no value, an unclosed quote, an unclosed comment and
    // a \U escape with too few digits.
    for (const char* bad : {"\"a\" = \"b\"", "\"a\" = ;", "\"a = \"b\";", "/* open", "\"a\" = \"\\U12\";"}) {
        std::string error;
        EXPECT_FALSE(parseStringsTable(bad, &error)) << bad;
        EXPECT_EQ(error.rfind("line ", 0), 0u) << bad << " -> " << error;
    }
}

// The values sit where a writer can lose something: markup characters that need escaping, a number
// above the signed 64-bit range, raw bytes including zero, and empty containers inside and outside
// a list.
TEST(PropertyList, RoundTripsEveryKind) {
    Json v = {{"name", "A & <B>"},
              {"count", -3},
              {"big", 18446744073709551615ull},
              {"ratio", 0.25},
              {"whole", 2.0},
              {"on", true},
              {"off", false},
              {"blob", Json::binary({0, 1, 254})},
              {"frames", Json::array({Json::array({0, 0, 160, 284}), Json::object()})},
              {"empty", Json::array()}};
    std::string xml = writePropertyList(v);
    std::string error;
    auto back = parsePropertyList(xml, &error);
    ASSERT_TRUE(back) << error << "\n" << xml;
    EXPECT_EQ(*back, v);
    // Json compares 2.0 and 2 as equal, so the comparison above would not notice a float that came
    // back as an integer.
    EXPECT_TRUE((*back)["whole"].is_number_float());
}

// Covers what the writer need not produce itself: a document type, a comment, decimal and
// hexadecimal character references, blanks around an integer and a self-closed string. Dates and
// point pairs stay plain texts.
TEST(PropertyList, ReadsAHandWrittenLayout) {
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<!-- two pictures side by side -->
<dict>
	<key>points</key>
	<array>
		<string>{0, 0}</string>
		<string>{0.5, 1}</string>
	</array>
	<key>title</key><string>&#36305;&#x6B65; &amp; more</string>
	<key>when</key><date>2026-01-01T00:00:00Z</date>
	<key>n</key><integer> 12 </integer>
	<key>empty</key><string/>
</dict>
</plist>)";
    auto v = parsePropertyList(xml);
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["points"][1], "{0.5, 1}");
    EXPECT_EQ((*v)["title"], "跑步 & more");
    EXPECT_EQ((*v)["when"], "2026-01-01T00:00:00Z");
    EXPECT_EQ((*v)["n"], 12);
    EXPECT_EQ((*v)["empty"], "");
}

TEST(PropertyList, MalformedDocumentsAreRefused) {
    // In turn: a key without a value, a value without a key, letters after an integer, an unclosed
    // array, an unknown entity, an unknown element and an empty document.
    for (const char* bad :
         {"<plist><dict><key>a</key></dict></plist>", "<plist><dict><string>x</string></dict></plist>",
          "<plist><integer>1x</integer></plist>", "<plist><array><true/></plist>",
          "<plist><string>a &bogus; b</string></plist>", "<plist><foo/></plist>", ""}) {
        std::string error;
        EXPECT_FALSE(parsePropertyList(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

}  // namespace
}  // namespace platform
