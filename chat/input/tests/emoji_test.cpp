/*
 * Checks the emoji set in two ways: as text, by converting between UTF-8 emoji and bracket codes
 * in both directions, and as a panel, by tapping grid cells and reading what the delegate was
 * told. The panel tests run on a test device and place their taps by the grid's own arithmetic, so
 * a change to the inset, the columns or the rows must be repeated here. The glyph test needs the
 * fonts that the platform really finds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chat/input/convert_to_common_emoticons_helper.h"
#include "chat/input/dx_face_view.h"
#include "chat/input/emoji.h"
#include "platform/graphics/text.h"
#include "platform/runtime/json.h"
#include "platform/testing/device_test.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/view_controller.h"

using Helper = ConvertToCommonEmoticonsHelper;

namespace {
std::string cp(std::uint32_t code) { return Emoji::emojiWithCode(code); }
}  // namespace

TEST(EmojiCodes, EmojiAreFourByteUtf8) {
    EXPECT_EQ(cp(0x1F60A), "\xF0\x9F\x98\x8A");
    EXPECT_EQ(cp(0x1F44D), "\U0001F44D");
    EXPECT_EQ(cp(0x1F385), "\U0001F385");
    EXPECT_EQ(EmojiEmoticons::grinningFace(), "\U0001F600");
    EXPECT_EQ(EmojiEmoticons::wearyCatFace(), "\U0001F640");
    EXPECT_EQ(EmojiEmoticons::faceWithNoGoodGesture(), "\U0001F645");
    EXPECT_EQ(EmojiEmoticons::personWithFoldedHands(), "\U0001F64F");

    const auto all = Emoji::allEmoji();
    ASSERT_EQ(all.size(), 35u);
    EXPECT_EQ(all.front(), "\U0001F60A");
    // Index 16 is row 2, column 0 of the grid (2 * 8 + 0), the cell that the tap test below
    // expects to give the same emoji.
    EXPECT_EQ(all[16], "\U0001F385");
    EXPECT_EQ(all.back(), "\U0001F44D");
}

TEST(EmojiCodes, TextsRoundTripThroughTheirCodes) {
    struct Case {
        const char* name;
        std::string text;  // as typed
        std::string wire;  // as sent
    } cases[] = {
        {"letters then two panel emoji", "ab\U0001F603\U0001F44D", "ab[:D][(D)]"},
        {"only emoji, back to back", "\U0001F603\U0001F603\U0001F60A", "[:D][:D][):]"},
        {"every kind of bracket code", "\U0001F62D\U0001F62C\U0001F385\U0001F60D\U0001F61A\U0001F496",
         "[:'(][8o|][<o)][({)][(})][(|)]"},
        {"an emoji outside the set stays", "hi \U0001F600 there", "hi \U0001F600 there"},
        {"Chinese text around a code", "跑步\U0001F44D了", "跑步[(D)]了"},
        {"no emoji at all", "plain [text] (here)", "plain [text] (here)"},
        {"empty", "", ""},
    };
    // Each case is run both ways, so text and wire must be exact inverses; a text that holds no
    // panel emoji and no code has to come through both calls unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Helper::convertToCommonEmoticons(c.text), c.wire);
        EXPECT_EQ(Helper::convertToSystemEmoticons(c.wire), c.text);
    }
    // Covers the whole table one entry at a time, so an entry added with a code that the parser
    // cannot read back fails here under its own name.
    for (const auto& e : Helper::emoticonCodes()) {
        SCOPED_TRACE(e.code);
        EXPECT_EQ(Helper::convertToSystemEmoticons(std::string(e.code)), cp(e.codePoint));
        EXPECT_EQ(Helper::convertToCommonEmoticons(cp(e.codePoint)), e.code);
    }
}

TEST(EmojiCodes, WhatIsNotACodeStaysAsWritten) {
    EXPECT_EQ(Helper::convertToSystemEmoticons(std::string("[:)]")), "[:)]");  // colon first: not a code
    EXPECT_EQ(Helper::convertToSystemEmoticons(std::string("[):]")), "\U0001F60A");
    // Case matters and the closing bracket is required, so neither half of this text is a code.
    EXPECT_EQ(Helper::convertToSystemEmoticons(std::string("[:d] [:D")), "[:d] [:D");
    // A Json value that is not a string, null included, gives an empty text instead of an error.
    EXPECT_EQ(Helper::convertToSystemEmoticons(Json(12)), "");
    EXPECT_EQ(Helper::convertToSystemEmoticons(Json()), "");
    EXPECT_EQ(Helper::convertToSystemEmoticons(Json("[:D]")), "\U0001F603");
}

namespace {

// Writes both callbacks into one list, so the test checks the order of the events as well as their
// content. A delete arrives with an empty face and is recorded as "delete:".
class PanelListener : public DXFaceDelegate {
public:
    std::vector<std::string> events;
    void selectedFacialView(const std::string& face, bool isDelete) override {
        events.push_back((isDelete ? "delete:" : "face:") + face);
    }
    void sendFace() override { events.push_back("send"); }
};

}  // namespace

class FacePanelTest : public platform::testing::DeviceTest {};

TEST_F(FacePanelTest, TheGridSendsDeletesAndPicksFaces) {
    platform::ui::UiTestDriver driver;
    auto screen = std::make_shared<platform::ui::ViewController>();
    driver.open(screen);
    auto panel = DXFaceView::initWithFrame(platform::Rect::make(0, 300, 320, 200));
    screen->view()->addSubview(panel);
    driver.settle();
    auto listener = std::make_shared<PanelListener>();

    // Cells of 38.75 by 38 inside the 5-point inset.
    const double w = 310.0 / 8, h = 190.0 / 5;
    // The centre of a cell in screen points: 5 is the inset and 305 is the panel's top of 300 plus
    // the inset. Cell (0, 0) gives (24.375, 324).
    auto cell = [&](int row, int column) { return platform::Point{5 + column * w + w / 2, 305 + row * h + h / 2}; };
    EXPECT_TRUE(driver.tapAt(cell(0, 0)));  // no delegate yet: nothing happens
    // The panel holds its delegate weakly, so the local listener has to stay alive until the last
    // tap.
    panel->delegate = listener;
    EXPECT_TRUE(driver.tapAt(cell(0, 0)));
    EXPECT_TRUE(driver.tapAt(cell(2, 0)));
    // Row 4, column 2 is index 34, the last of the 35 faces; the send and delete keys follow
    // further along the same row.
    EXPECT_TRUE(driver.tapAt(cell(4, 2)));
    EXPECT_TRUE(driver.tapAt(cell(4, 6)));
    EXPECT_TRUE(driver.tapAt(cell(4, 7)));
    EXPECT_EQ(listener->events, (std::vector<std::string>{"face:\U0001F60A", "face:" + cp(0x1F385), "face:\U0001F44D",
                                                          "send", "delete:"}));
    EXPECT_TRUE(panel->stringIsFace("\U0001F60A"));
    // The panel knows faces by their emoji text, so neither a bracket code nor an emoji outside
    // the set counts as one.
    EXPECT_FALSE(panel->stringIsFace("[):]"));
    EXPECT_FALSE(panel->stringIsFace("\U0001F600"));
}

// Every face of the panel has a glyph to draw (none is a box), in the panel's
// grid and in a chat text alike.
TEST_F(FacePanelTest, EveryFaceOfThePanelHasItsGlyph) {
    const auto faces = Emoji::allEmoji();
    ASSERT_EQ(faces.size(), 35u);
    std::string all;
    for (const auto& face : faces) {
        EXPECT_EQ(platform::gfx::missingGlyphCount(platform::gfx::AttributedText(face, platform::Font::systemFont(17))),
                  0)
            << face;
        all += face;
    }
    // Repeats the check with Chinese text in front and at another size, because one string then
    // has to draw from fonts for both kinds of character.
    EXPECT_EQ(
        platform::gfx::missingGlyphCount(platform::gfx::AttributedText("跑完了" + all, platform::Font::systemFont(16))),
        0);
}
