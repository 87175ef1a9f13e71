/*
 * Checks text measuring, wrapping, drawing and hit boxes by rendering into small contexts and
 * looking at the resulting pixels. Expected positions are mostly derived from measure and
 * lineHeight instead of fixed glyph sizes, with a little slack for rounding and soft edges. Tests
 * that fill the context with white look for pixels differing from it, while those using inkBounds
 * leave the context unfilled and rely on alpha. Contexts made with scale 2 need point coordinates
 * doubled before they are compared with pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "pixels.h"
#include "platform/graphics/context.h"
#include "platform/graphics/text.h"
#include "platform/testing/device_test.h"

namespace platform::gfx {
namespace {

class TextTest : public platform::testing::DeviceTest {};

// The pixel rectangle holding every non-background pixel (x0 > x1 when none).
struct Ink {
    // These starting values lose to a real pixel in min and max, so the first hit sets all four.
    // The far edges x1 and y1 are inclusive.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
// Judges ink by alpha alone, so it needs a context without an opaque fill; on a white one the
// whole image would count as ink. The threshold of 40 skips faint edge pixels.
Ink inkBounds(const Image& img) {
    Ink ink;
    for (int y = 0; y < img.pixelHeight(); ++y)
        for (int x = 0; x < img.pixelWidth(); ++x)
            if (img.pixelAt(x, y).a > 40) {
                ink.x0 = std::min(ink.x0, x);
                ink.y0 = std::min(ink.y0, y);
                ink.x1 = std::max(ink.x1, x);
                ink.y1 = std::max(ink.y1, y);
            }
    return ink;
}

TEST_F(TextTest, MeasureGrowsWithTextAndFontAndWrapsAtWidth) {
    Size one = measureText("Zelvo run", Font::systemFont(17));
    EXPECT_GT(one.width, 40);
    EXPECT_GT(one.height, 15);
    EXPECT_LT(one.height, 30);
    EXPECT_EQ(one.width, std::ceil(one.width));  // whole points, as layout needs

    // Twice the font size should give about twice the width; 1.8 leaves room for the rounding up
    // in measure.
    EXPECT_GT(measureText("Zelvo run", Font::systemFont(34)).width, one.width * 1.8);
    EXPECT_GE(measureText("Zelvo run", Font::boldSystemFont(17)).width, one.width);
    // Empty text measures as nothing, not as one blank line.
    EXPECT_EQ(measureText("", Font::systemFont(17)), (Size{0, 0}));

    std::string para = "Every run you record is kept on the phone and shared only when you choose to share it.";
    Size wide = measureText(para, Font::systemFont(15));
    Size wrapped = measureText(para, Font::systemFont(15), 120);
    EXPECT_LE(wrapped.width, 120);
    EXPECT_GT(wrapped.height, wide.height * 3);
    // The fourth argument limits the lines, so the height is that of two lines however long the
    // paragraph is.
    Size two = measureText(para, Font::systemFont(15), 120, 2);
    EXPECT_NEAR(two.height, lineHeight(Font::systemFont(15)) * 2, 2);
    // Line breaks in the text count.
    EXPECT_GT(measureText("a\nb\nc", Font::systemFont(15)).height, lineHeight(Font::systemFont(15)) * 2.5);
}

TEST_F(TextTest, ChineseTextHasGlyphsAndInksItsMeasuredBox) {
    AttributedText t("跑步 5.2 公里，配速 5'30\"", Font::systemFont(20), Color::black());
    EXPECT_EQ(missingGlyphCount(t), 0);
    Size s = measure(t);
    // Leaves 10 points around the text on each side, which is 20 pixels at scale 2.
    Context ctx({s.width + 20, s.height + 20}, 2);
    ctx.fillAll(Color::white());
    ctx.drawText(t, Rect::make(10, 10, s.width, s.height));
    auto img = ctx.image();
    // The text box in pixels: it starts at 10 * 2 = 20 and ends at the measured size plus 10,
    // doubled.
    int inside = countDiffering(*img, kWhite, 20, 20, static_cast<int>((s.width + 10) * 2),
                                static_cast<int>((s.height + 10) * 2));
    EXPECT_GT(inside, 400);
    // The strips stay 2 points clear of the box: the upper one ends at pixel 16 while the box
    // starts at 20, and the lower one starts at height + 12 points while the box ends at height +
    // 10. Ink here means that measure returned too small a height.
    int outside =
        countDiffering(*img, kWhite, 0, 0, img->pixelWidth(), 16) +
        countDiffering(*img, kWhite, 0, static_cast<int>((s.height + 12) * 2), img->pixelWidth(), img->pixelHeight());
    EXPECT_EQ(outside, 0);
    // A named platform font resolves to an installed face with the same coverage.
    AttributedText heiti("勋章", Font::named("Heiti SC", 16));
    EXPECT_EQ(missingGlyphCount(heiti), 0);
    // The system list closes the answer of resolvedFamily, behind the named family when that one
    // is installed.
    EXPECT_NE(resolvedFamily(Font::named("PingFangSC-Medium", 12)).find("WenQuanYi"), std::string::npos);
}

TEST_F(TextTest, AlignmentPlacesTheInk) {
    struct Case {
        TextAlignment align;
        bool leftHalf, rightHalf;
    };
    // The box is 200 pixels wide, so pixel 100 splits it. Centred ink must straddle the split,
    // with x0 below 100 and x1 at or above it.
    for (Case c : {Case{TextAlignment::Left, true, false}, Case{TextAlignment::Right, false, true},
                   Case{TextAlignment::Center, true, true}}) {
        Context ctx({200, 30}, 1);
        ctx.drawText("步数", Rect::make(0, 0, 200, 30), Font::systemFont(16), Color::black(), c.align);
        auto ink = inkBounds(*ctx.image());
        // Without ink x0 would be 1 << 30 and x1 would be -1, and the checks below would say
        // nothing about alignment.
        ASSERT_LE(ink.x0, ink.x1);
        EXPECT_EQ(ink.x0 < 100, c.leftHalf);
        EXPECT_EQ(ink.x1 >= 100, c.rightHalf);
    }
    // Vertically centred text sits around the rectangle's middle.
    Context ctx({100, 100}, 1);
    ctx.drawText(AttributedText("Mid", Font::systemFont(16)), Rect::make(0, 0, 100, 100), VerticalAlignment::Center);
    auto ink = inkBounds(*ctx.image());
    EXPECT_NEAR((ink.y0 + ink.y1) / 2.0, 50, 6);
}

TEST_F(TextTest, TruncationAndLineLimitsStayInTheBox) {
    std::string longText = "A very long title that cannot fit into a narrow label at all";
    AttributedText t(longText, Font::systemFont(16));
    t.lineBreak = LineBreak::TruncateTail;
    t.maxLines = 1;
    Size s = measure(t, 100);
    EXPECT_LE(s.width, 100);
    EXPECT_NEAR(s.height, lineHeight(Font::systemFont(16)), 1.5);

    // The context is twice as wide as the box, so ink running past 100 would show up instead of
    // being cut off by the image edge.
    Context ctx({200, 100}, 1);
    Size drawn = ctx.drawText(t, Rect::make(0, 0, 100, 100));
    auto ink = inkBounds(*ctx.image());
    EXPECT_LT(ink.x1, 101);
    EXPECT_LT(ink.y1, 24);
    EXPECT_LE(drawn.width, 100);

    // Lines that do not fit the rectangle's height are dropped.
    AttributedText wrap(longText, Font::systemFont(16));
    Context c2({100, 100}, 1);
    // Leaves room for two lines and one spare point, so a third line cannot fit. No line limit is
    // set here; the height alone does the cutting.
    Size two = c2.drawText(wrap, Rect::make(0, 0, 100, lineHeight(Font::systemFont(16)) * 2 + 1));
    EXPECT_NEAR(two.height, lineHeight(Font::systemFont(16)) * 2, 2);
    EXPECT_LT(inkBounds(*c2.image()).y1, 45);
}

TEST_F(TextTest, RunsKeepTheirOwnColours) {
    AttributedText t;
    t.append("红色", Font::systemFont(20), Color::rgb(1, 0, 0))
        .append("蓝色", Font::systemFont(20), Color::rgb(0, 0, 1));
    EXPECT_EQ(t.string(), "红色蓝色");
    Size s = measure(t);
    // The image is exactly as large as the text. Both runs hold two full-width characters of one
    // size, so the colour changes at half the width.
    Context ctx(s, 2);
    ctx.drawText(t, Rect{{0, 0}, s});
    auto img = ctx.image();
    int half = img->pixelWidth() / 2;
    // Channel 0 counts clearly red pixels and any other value clearly blue ones. The alpha test
    // leaves out the empty background and blended edges.
    auto strongest = [&](int x0, int x1, int channel) {
        int n = 0;
        for (int y = 0; y < img->pixelHeight(); ++y)
            for (int x = x0; x < x1; ++x) {
                Pixel p = img->pixelAt(x, y);
                if (p.a > 200 && (channel == 0 ? p.r > 200 && p.b < 50 : p.b > 200 && p.r < 50)) ++n;
            }
        return n;
    };
    EXPECT_GT(strongest(0, half, 0), 30);
    EXPECT_EQ(strongest(0, half, 2), 0);
    EXPECT_GT(strongest(half, img->pixelWidth(), 2), 30);
    EXPECT_EQ(strongest(half, img->pixelWidth(), 0), 0);
}

// A word broken at the box's edge is broken as written: no hyphen is put in,
// so the line holds as many of its letters as fit.
TEST_F(TextTest, AWordBrokenAtTheEdgeGetsNoHyphen) {
    const Font font = Font::systemFont(17);
    const double fourM = measureText("mmmm", font).width;
    AttributedText t("mmmmmmmmmmmm", font, Color::black());
    // Half a point more than four letters need, so a hyphen would push the fourth letter to the
    // next line.
    const Rect box = Rect::make(0, 0, fourM + 0.5, 200);
    // The fourth letter is still on the first line.
    const auto fourth = rectsForByteRange(t, box, 3, 4, false);
    ASSERT_EQ(fourth.size(), 1u);
    EXPECT_LT(fourth[0].y(), 1) << "the first line gave room to a hyphen";
    const auto fifth = rectsForByteRange(t, box, 4, 5, false);
    ASSERT_EQ(fifth.size(), 1u);
    // The fifth letter has to start a new line, which proves that the box really is too narrow for
    // five.
    EXPECT_GT(fifth[0].y(), 5);
}

// Emoji draw in colour from the colour emoji font, in any text: none is a
// missing glyph, and their pixels are coloured, not the text's black.
TEST_F(TextTest, EmojiDrawInColourWithinAnyText) {
    // Covers single emoji, sequences of several code points that form one picture, and emoji
    // between Chinese or Latin text.
    for (const char* text : {"😀", "跑完了🏃‍♀️👍", "🌹🎂", "☀️", "ok ❤️ 5 km"}) {
        SCOPED_TRACE(text);
        AttributedText t(text, Font::systemFont(20), Color::black());
        EXPECT_EQ(missingGlyphCount(t), 0);
        const Size s = measure(t);
        Context ctx({s.width, s.height}, 2);
        ctx.fillAll(Color::white());
        ctx.drawText(t, Rect{{0, 0}, s});
        auto img = ctx.image();
        int coloured = 0;
        for (int y = 0; y < img->pixelHeight(); ++y)
            for (int x = 0; x < img->pixelWidth(); ++x) {
                const Pixel p = img->pixelAt(x, y);
                // Black, white and the greys between them have a spread near 0, so the edges of
                // ordinary black text do not count; pure red would give 255.
                const int spread = std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b});
                if (spread > 80) ++coloured;
            }
        EXPECT_GT(coloured, 60) << "the emoji drew without colour";
    }
}

}  // namespace
}  // namespace platform::gfx
