// The bubble of one thread row: its size for short, long and Chinese texts,
// the sides of the user's and the partner's messages, the time row, and
// what the cell draws from it.
#include <gtest/gtest.h>

#include "api/models/zv_message.h"
#include "foundation/user/user_model.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text.h"
#include "platform/runtime/device.h"
#include "platform/testing/device_test.h"
#include "shell/messages/zv_message_frame.h"
#include "shell/messages/zv_message_pictures.h"

namespace {

// The two ids must differ: the tests sign in as the first and expect messages from it to be of
// type 0, and messages from the second to be of type 1.
constexpr long long kBubbleMe = 501, kBubblePartner = 502;

class MessageBubblesTest : public platform::testing::DeviceTest {
protected:
    // The signed-in id is in place before a test builds a frame, because the side of a bubble is
    // expected to follow from it.
    void SetUp() override {
        DeviceTest::SetUp();
        UserModel::shareUserModel()->userID = kBubbleMe;
    }
    // The user model is shared across the process, so the id is cleared here to keep it from
    // reaching a later test.
    void TearDown() override {
        UserModel::shareUserModel()->clear();
        DeviceTest::TearDown();
    }
    // Builds a frame from a dictionary with the sender, a fixed time and the text. showTime is set
    // before setMessage, so the flag is already there when the frame takes its message.
    static std::shared_ptr<ZVMessageFrame> frameFor(long long from, const std::string& text, bool showTime) {
        auto m = std::make_shared<ZVMessage>();
        m->setDict({{"from_user_id", from}, {"time", 1765000000}, {"content", text}});
        auto f = std::make_shared<ZVMessageFrame>();
        f->showTime = showTime;
        f->setMessage(m);
        return f;
    }
};

TEST_F(MessageBubblesTest, BubbleSizeFollowsTheTextUpTo180PointsWide) {
    // Measured from the font, so the height checks below count lines without relying on a fixed
    // line height.
    const double oneLine = platform::gfx::lineHeight(platform::Font::systemFont(15));
    struct Case {
        const char* name;
        std::string text;
        // The bounds hold the text plus 40 points of side insets. "hi" may measure 8 to 20 points,
        // giving 48 to 60, and a wrapped text 160 to 180, giving 200 to 220.
        double minWidth, maxWidth;  // of the bubble
        int lines;
        // When false, lines is just a lower bound, as for the English text, which may take more
        // than two lines.
        bool exactLines;
    } cases[] = {
        {"one word", "hi", 40 + 8, 40 + 20, 1, true},
        {"a long text wraps at 180 points",
         "A long message about the route along the river that needs several lines of the bubble", 200, 220, 2, false},
        // Twenty CJK characters of 15 points: about twelve on a line, two lines.
        {"Chinese", "今天跑了十公里感觉非常好明天继续一起跑吗", 200, 220, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A character without a glyph would make the measured size meaningless, so a font problem
        // shows up here and not as a puzzling width.
        EXPECT_EQ(
            platform::gfx::missingGlyphCount(platform::gfx::AttributedText(c.text, platform::Font::systemFont(15))), 0);
        const auto f = frameFor(kBubblePartner, c.text, false);
        const platform::Rect b = f->contentF();
        EXPECT_GE(b.width(), c.minWidth);
        EXPECT_LE(b.width(), c.maxWidth);
        // The text plus 10 points above and below, in whole lines.
        const double textHeight = b.height() - 20;
        // One point of slack absorbs rounding. For exactly two lines the height must reach 2 *
        // oneLine - 1 and stay under 3 * oneLine - 1, so a third line fails.
        EXPECT_GE(textHeight, c.lines * oneLine - 1);
        if (c.exactLines) { EXPECT_LT(textHeight, (c.lines + 1) * oneLine - 1); }
        // The lower of bubble and picture decides the height: the picture for a short text, the
        // bubble for one tall enough to pass it.
        EXPECT_DOUBLE_EQ(f->cellHeight(), std::max(b.maxY(), f->iconF().maxY()) + 5);
    }
    // One line: picture 40 + 5 above + 5 below.
    EXPECT_DOUBLE_EQ(frameFor(kBubblePartner, "hi", false)->cellHeight(), 50);
}

TEST_F(MessageBubblesTest, SidesAndTimeRowOnA320PointScreen) {
    // Set before the frames are built, since the expected positions come from this width: the
    // user's picture starts at 320 - 15 - 40 = 265, the partner's at the 15 point margin.
    platform::Device::current().screenBounds = platform::Rect::make(0, 0, 320, 568);
    const auto own = frameFor(kBubbleMe, "on my way", false);
    const auto theirs = frameFor(kBubblePartner, "on my way", false);
    EXPECT_EQ(own->message()->type, 0);
    EXPECT_EQ(theirs->message()->type, 1);
    EXPECT_EQ(own->iconF(), platform::Rect::make(265, 5, 40, 40));
    EXPECT_EQ(theirs->iconF(), platform::Rect::make(15, 5, 40, 40));
    EXPECT_TRUE(own->timeF().isEmpty());
    // The user's bubble ends 5 points left of the picture; the partner's starts 5 right of it.
    EXPECT_DOUBLE_EQ(own->contentF().maxX(), 260);
    EXPECT_DOUBLE_EQ(theirs->contentF().minX(), 60);
    // The same text gives the same width on both sides; only the position differs.
    EXPECT_DOUBLE_EQ(own->contentF().width(), theirs->contentF().width());

    const auto timed = frameFor(kBubblePartner, "on my way", true);
    const platform::Size t =
        platform::gfx::measure(platform::gfx::AttributedText(timed->message()->time, platform::Font::systemFont(12)));
    // The row is centred by the bare text width, before the 15 points are added: a text 100 points
    // wide gives x = 110 and a width of 115.
    EXPECT_EQ(timed->timeF(), platform::Rect::make((320 - t.width) / 2, 5, t.width + 15, t.height + 10));
    EXPECT_DOUBLE_EQ(timed->iconF().minY(), timed->timeF().maxY() + 5);
    EXPECT_DOUBLE_EQ(timed->contentF().minY(), timed->iconF().minY());
}

TEST_F(MessageBubblesTest, CellDrawsTheFrameWithTheInsetOnThePictureSide) {
    for (long long from : {kBubbleMe, kBubblePartner}) {
        SCOPED_TRACE(from);
        const bool partner = from == kBubblePartner;
        const auto f = frameFor(from, "see you at the park", true);
        ZVMessageCell cell;
        cell.setMessageFrame(f);
        EXPECT_EQ(cell.contentBtn->frame(), f->contentF());
        EXPECT_EQ(cell.iconView->frame(), f->iconF());
        EXPECT_EQ(cell.timeBtn->frame(), f->timeF());
        EXPECT_EQ(cell.timeBtn->currentTitle(), f->message()->time);
        EXPECT_EQ(cell.contentBtn->currentTitle(), "see you at the park");
        // The 25 point inset lies on the side facing the picture, left for the partner and right
        // for the user. With the 15 opposite it makes the 40 points that the bubble has beyond its
        // text.
        EXPECT_EQ(cell.contentBtn->titleEdgeInsets,
                  partner ? (platform::EdgeInsets{10, 25, 10, 15}) : (platform::EdgeInsets{10, 15, 10, 25}));
        EXPECT_EQ(cell.contentBtn->currentTitleColor(), partner ? platform::Color::black() : platform::Color::white());
        auto bubble = cell.contentBtn->backgroundImageForState(platform::ui::ControlStateNormal);
        ASSERT_TRUE(bubble);
        EXPECT_TRUE(bubble->isResizable());
        EXPECT_EQ(bubble->capInsets().left, 20);
        EXPECT_EQ(bubble->capInsets().top, 18);
        // Both states share one image, so the bubble keeps its look while pressed.
        EXPECT_EQ(cell.contentBtn->backgroundImageForState(platform::ui::ControlStateHighlighted), bubble);
        // Half of the picture's 40 point side, which makes it a circle.
        EXPECT_DOUBLE_EQ(cell.iconView->layer().cornerRadius, 20);
        // The placeholder shows until the head picture arrives.
        EXPECT_EQ(cell.iconView->image, ZVMessagePictures::named("default_avatar"));
    }
}

}  // namespace
