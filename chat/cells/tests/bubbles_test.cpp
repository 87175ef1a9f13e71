// Bubbles of every kind: their sizes and row heights from the record, what
// they show, and the router events their taps send up to the screen.
#include "chat/cells/tests/chat_rows_test_support.h"

#include <cmath>

#include "chat/bubbles/em_chat_audio_bubble_view.h"
#include "chat/bubbles/em_chat_image_bubble_view.h"
#include "chat/bubbles/em_chat_location_bubble_view.h"
#include "chat/bubbles/em_chat_text_bubble_view.h"
#include "chat/pictures/chat_pictures.h"
#include "platform/graphics/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/link_detector.h"

namespace chatrows {
namespace {

using platform::Size;

// One text and the number of lines it should wrap to. The sample is measured alone to learn the
// height of a single line, so the expected height follows the font in use instead of a fixed
// number. The link case samples both scripts because its lines mix them and the taller one sets
// the height.
struct TextCase {
    const char* what;
    std::string content;
    int lines;           // lines the text takes within 200 points
    std::string sample;  // one line of the same script, for the line height
};

TEST_F(ChatRowsTest, TextBubblesAreSizedFromTheirTextAndTheRowKeepsAMinimum) {
    const std::vector<TextCase> cases = {
        {"short", "好", 1, "好"},
        {"short latin", "Run at six?", 1, "R"},
        {"long latin",
         "Meet at the east gate at six tomorrow morning, we run the river loop twice and then have breakfast at the "
         "corner stall by the bridge before work.",
         5, "R"},
        {"Chinese", "明天早上六点在东门集合，我们沿着河边跑两圈，然后去桥边的小摊吃早饭再去上班吧", 3, "好"},
        {"emoji", "😀👍🏃", 1, "😀"},
        {"link", "路线在这里 https://zelvo.example/route/42 看看", 2, "路R"},
    };
    // Each text goes through the static measurement, a real bubble and the static row height, and
    // the three must agree on the same numbers.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto received = text(c.content, false);
        const Size measured = EMChatTextBubbleView::textSize(*received);
        EXPECT_LE(measured.width, EMChatTextBubbleView::kMaxTextWidth);
        const double oneLine = EMChatTextBubbleView::textSize(*text(c.sample, false)).height;
        // A tiny line height would mean the sample was not really measured, and the comparison
        // below would prove little.
        ASSERT_GT(oneLine, 12);
        // Each line's height is rounded up once alone, once within the whole.
        EXPECT_NEAR(measured.height, c.lines * oneLine + (c.lines - 1) * EMChatTextBubbleView::lineSpacing(), c.lines);

        EMChatTextBubbleView bubble;
        bubble.setModel(received);
        const Size fit = bubble.sizeThatFits({});
        // The bubble adds 24 points to the text's width and 16 to its height. Only sizeThatFits
        // applies the minimum of 40: a text 17 high gives a bubble of 40, while
        // heightForBubbleWithObject still answers 33.
        EXPECT_EQ(fit.width, measured.width + 24);
        EXPECT_EQ(fit.height, std::max(measured.height + 16, 40.0));
        EXPECT_EQ(EMChatTextBubbleView::heightForBubbleWithObject(*received), measured.height + 16);

        // The row: the bubble's height in whole points, at least 50, plus 8;
        // 30 more over someone else's message in a group.
        const double row = std::max(std::trunc(measured.height + 16), 50.0) + 8;
        EXPECT_EQ(EMChatViewCell::tableViewHeightForRow(*received), row);
        // The second argument makes the message a sent one and the third puts it in a group. A
        // sent group message carries no name, so its row is as high as in a one-to-one chat.
        EXPECT_EQ(EMChatViewCell::tableViewHeightForRow(*text(c.content, true, true)), row);
        // The 30 points are added before the minimum is applied, not after. A text 17 high gives
        // 33 + 30 = 63 and a row of 71; adding them to the minimum would give 88.
        EXPECT_EQ(EMChatViewCell::tableViewHeightForRow(*text(c.content, false, true)),
                  std::max(std::trunc(measured.height + 16) + 30, 50.0) + 8);
        // A single line with its 16 points of margin must stay within the bubble's minimum, so
        // each such text gives the same 40 and 58.
        if (c.lines == 1) {
            EXPECT_EQ(fit.height, 40);
            EXPECT_EQ(EMChatViewCell::tableViewHeightForRow(*received), 58);
        }
    }
}

TEST_F(ChatRowsTest, TheRowAndTheBubbleShareOneMeasurementOfTheText) {
    auto m = text("两次测量会不会不一样", false);
    const Size first = EMChatTextBubbleView::textSize(*m);
    // The measurement is created by the textSize call above, so that call has to come before the
    // size can be replaced.
    ASSERT_TRUE(m->textMeasure);
    // What the record keeps is what both read: a stand-in size shows it is not measured again.
    m->textMeasure->size = {77, 33};
    // All three answers follow from the planted 77 x 33: 33 + 16 = 49 for the height, a row of 58
    // because 49 is under the minimum of 50, and a width of 77 + 24 = 101.
    EXPECT_EQ(EMChatTextBubbleView::heightForBubbleWithObject(*m), 49);
    EXPECT_EQ(EMChatViewCell::tableViewHeightForRow(*m), 58);
    EMChatTextBubbleView bubble;
    bubble.setModel(m);
    EXPECT_EQ(bubble.sizeThatFits({}), (Size{101, 49}));
    // A changed text is measured anew.
    m->content = "换了";
    // Nothing tells the record that its text changed, so textSize must notice by itself that the
    // kept size belongs to another text.
    EXPECT_NE(EMChatTextBubbleView::textSize(*m), (Size{77, 33}));
    EXPECT_NE(EMChatTextBubbleView::textSize(*m), first);
}

TEST_F(ChatRowsTest, LinksInATextAreMarkedBlueAndUnderlined) {
    auto m = text("看 https://zelvo.example/a 和 www.zelvo.example 吧", false);
    EMChatTextBubbleView bubble;
    bubble.setModel(m);
    // One address has a scheme and the other only starts with www; both count as links.
    ASSERT_EQ(bubble.urlMatches.size(), 2u);
    EXPECT_EQ(bubble.urlMatches[0].url, "https://zelvo.example/a");
    const auto shown = bubble.textLabel->textToDraw();
    int underlined = 0;
    // The label's text is cut into runs of one style. Counting underlined runs checks that each
    // link is one whole run: a link split in two would make the count 3.
    for (const auto& run : shown.runs) {
        if (run.underline) {
            ++underlined;
            EXPECT_NE(run.color, platform::Color::black());
            EXPECT_TRUE(run.text.find("zelvo.example") != std::string::npos) << run.text;
        }
    }
    EXPECT_EQ(underlined, 2);
    EXPECT_EQ(shown.lineSpacing, 5);
    // Telephone numbers are not links here.
    bubble.setModel(text("打 13800138000 找我", false));
    // The same bubble held two links a moment ago, so setModel has to replace the old matches even
    // when the new text has none.
    EXPECT_TRUE(bubble.urlMatches.empty());
}

// A picture's own size, the bubble it should get, and the row heights for a received message
// outside and inside a group.
struct PictureCase {
    Size picture;
    Size bubble;
    double height;
    double row, groupRow;
};

// The longer side becomes 120 and the other keeps the proportion; the bubble then adds 21 to the
// width and 16 to the height. So 240 x 120 is shown at 120 x 60 in a bubble of 141 x 76, with rows
// of 76 + 8 = 84 and 76 + 30 + 8 = 114. If either side is zero there is no proportion to keep and
// a full 120 x 120 square is used.
TEST_F(ChatRowsTest, PictureBubblesShowTheLongerSideAt120Points) {
    const std::vector<PictureCase> cases = {
        {{0, 0}, {141, 136}, 136, 144, 174},    {{240, 120}, {141, 76}, 76, 84, 114},
        {{120, 240}, {81, 136}, 136, 144, 174}, {{300, 300}, {141, 136}, 136, 144, 174},
        {{640, 0}, {141, 136}, 136, 144, 174},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.picture.width) + " x " + std::to_string(c.picture.height));
        // Kinds 2 and 3 are pictures and videos. They have different bubble classes but must come
        // out at the same size.
        for (std::int64_t kind : {2, 3}) {
            auto m = record(kind, false);
            m->size = c.picture;
            std::shared_ptr<EMChatImageBubbleView> bubble =
                kind == 2 ? std::make_shared<EMChatImageBubbleView>() : std::make_shared<EMChatVideoBubbleView>();
            bubble->setModel(m);
            EXPECT_EQ(bubble->sizeThatFits({}), c.bubble);
            EXPECT_EQ(EMChatImageBubbleView::heightForBubbleWithObject(*m), c.height);
            EXPECT_EQ(EMChatViewCell::tableViewHeightForRow(*m), c.row);
            // The flag is switched on the same record, so the row height has to be worked out from
            // the record's present state at each call.
            m->isChatGroup = true;
            EXPECT_EQ(EMChatViewCell::tableViewHeightForRow(*m), c.groupRow);
        }
    }
}

TEST_F(ChatRowsTest, APictureBubbleShowsTheUsersPictureTheThumbnailOrTheFailure) {
    auto big = platform::gfx::Image::filled({300, 200}, platform::Color::rgb255(200, 40, 40));
    auto thumb = platform::gfx::Image::filled({60, 40}, platform::Color::rgb255(40, 200, 40));
    EMChatImageBubbleView bubble;
    auto sent = record(2, true);
    sent->image = big;
    sent->thumbnailImage = thumb;
    bubble.setModel(sent);
    // For the user's own message the full picture wins although a thumbnail is there too.
    EXPECT_EQ(bubble.imageView->image, big);
    auto received = record(2, false);
    received->image = big;
    received->thumbnailImage = thumb;
    bubble.setModel(received);
    // For a received message the order is the other way round: the thumbnail first, then the full
    // picture, and the failure picture when the record has neither.
    EXPECT_EQ(bubble.imageView->image, thumb);
    received->thumbnailImage = nullptr;
    bubble.setModel(received);
    EXPECT_EQ(bubble.imageView->image, big);
    bubble.setModel(record(2, false));
    EXPECT_EQ(bubble.imageView->image, ChatPictures::named("imageDownloadFail.png"));
    // If the lookup by name found nothing, both sides of the comparison above would be null and
    // still be equal, so the picture itself is checked as well.
    ASSERT_TRUE(bubble.imageView->image);
    // The backgrounds are the stretchable bubble pictures of each side.
    EXPECT_EQ(bubble.backImageView->image, ChatPictures::named("chat_receiver_bg"));
    EXPECT_TRUE(bubble.backImageView->image->isResizable());
    // Going back to the sent record shows that the background follows each new model and is not
    // settled when the bubble is made.
    bubble.setModel(sent);
    EXPECT_EQ(bubble.backImageView->image, ChatPictures::named("chat_sender_bg"));
}

TEST_F(ChatRowsTest, LocationAndVoiceBubblesKeepTheirFixedHeights) {
    auto place = record(4, false);
    place->address = "北京市朝阳区奥林匹克森林公园南门";
    EMChatLocationBubbleView location;
    location.setModel(place);
    const Size fit = location.sizeThatFits({});
    EXPECT_EQ(fit.height, 111);
    // The map picture is between 95 and 130 wide depending on the address, and the bubble adds 21
    // around it.
    EXPECT_GE(fit.width, 95 + 21);
    EXPECT_LE(fit.width, 130 + 21);
    // The inner frames are only worked out in layout, which needs the bubble's own frame to be set
    // first.
    location.setFrame(platform::Rect::make(0, 0, fit.width, fit.height));
    location.layoutIfNeeded();
    EXPECT_EQ(location.locationImageView->frame(), platform::Rect::make(13, 8, fit.width - 21, 95));
    // The address is 10 points narrower than the picture: 31 less than the bubble, against the
    // picture's 21.
    EXPECT_EQ(location.addressLabel->frame(), platform::Rect::make(5, 65, fit.width - 31, 25));
    EXPECT_EQ(ui::UiTestDriver::textOf(location.addressLabel.get()), place->address);
    EXPECT_EQ(EMChatViewCell::tableViewHeightForRow(*place), 119);
    place->isChatGroup = true;
    EXPECT_EQ(EMChatViewCell::tableViewHeightForRow(*place), 149);
    auto shortPlace = record(4, true);
    shortPlace->address = "家";
    location.setModel(shortPlace);
    // A one-character address falls back to the narrowest picture: 95 + 21 = 116 wide and 95 + 16
    // = 111 high.
    EXPECT_EQ(location.sizeThatFits({}), (Size{116, 111}));

    auto voice = record(5, false);
    EMChatAudioBubbleView audio;
    audio.setModel(voice);
    EXPECT_EQ(audio.sizeThatFits({}), (Size{81, 41}));
    // At 41 the voice bubble is under the row's minimum, giving 50 + 8 = 58. In a group, 41 + 30 =
    // 71 is over it, giving 79.
    EXPECT_EQ(EMChatViewCell::tableViewHeightForRow(*voice), 58);
    voice->isChatGroup = true;
    EXPECT_EQ(EMChatViewCell::tableViewHeightForRow(*voice), 79);
    // Kind 0 has no bubble, yet its row still gets the minimum height.
    EXPECT_EQ(EMChatViewCell::tableViewHeightForRow(*record(0, false)), 58);
}

TEST_F(ChatRowsTest, AVoiceBubbleShowsItsLengthItsDotAndPlaysItsFrames) {
    EMChatAudioBubbleView audio;
    audio.setFrame(platform::Rect::make(0, 0, 81, 41));
    auto voice = record(5, false);
    voice->time = 0;
    audio.setModel(voice);
    audio.layoutIfNeeded();
    EXPECT_EQ(ui::UiTestDriver::textOf(audio.timeLabel.get()), "0'");
    EXPECT_FALSE(audio.isReadView->isHidden());  // received, not yet played
    EXPECT_EQ(audio.animationImageView->frame().origin, (platform::Point{13, 8}));
    EXPECT_EQ(audio.timeLabel->x(), 48);
    // The dot sits across the top edge at the label's right end.
    EXPECT_EQ(audio.isReadView->frame(), platform::Rect::make(73, -5, 10, 10));
    EXPECT_FALSE(audio.animationImageView->isAnimating());

    // The bubble does not watch its record, so these changes show only once setModel is called
    // again.
    voice->time = 12;
    voice->isPlayed = true;
    voice->isPlaying = true;
    audio.setModel(voice);
    EXPECT_EQ(ui::UiTestDriver::textOf(audio.timeLabel.get()), "12'");
    EXPECT_TRUE(audio.isReadView->isHidden());
    EXPECT_TRUE(audio.animationImageView->isAnimating());
    ASSERT_EQ(audio.animationImageView->animationImages.size(), 4u);
    EXPECT_EQ(audio.animationImageView->animationImages[1], ChatPictures::named("chat_receiver_audio_playing001"));
    EXPECT_EQ(audio.animationImageView->animationDuration, 1);

    auto mine = record(5, true);
    mine->time = 7;
    audio.setModel(mine);
    audio.layoutIfNeeded();
    EXPECT_TRUE(audio.isReadView->isHidden());  // never on the user's own
    // The bubble was still playing for the message before, so taking a new model must also stop a
    // running animation.
    EXPECT_FALSE(audio.animationImageView->isAnimating());
    EXPECT_EQ(audio.animationImageView->image, ChatPictures::named("chat_sender_audio_playing_full"));
    // On the user's side the order is mirrored: 81 - 5 - 25 - 8 puts the icon at 43, and the time
    // stands to its left at 43 - 35 = 8.
    EXPECT_EQ(audio.animationImageView->x(), 81 - 5 - 25 - 8);
    EXPECT_EQ(audio.timeLabel->x(), audio.animationImageView->x() - 35);
    EXPECT_EQ(audio.timeLabel->center().y, audio.animationImageView->center().y);
}

TEST_F(ChatRowsTest, CellIdentifiersNameTheDirectionAndTheKind) {
    const std::vector<std::tuple<std::int64_t, bool, const char*>> cases = {
        {1, true, "MessageCellSenderText"},     {1, false, "MessageCellReceiverText"},
        {2, true, "MessageCellSenderImage"},    {3, false, "MessageCellReceiverVideo"},
        {4, true, "MessageCellSenderLocation"}, {5, false, "MessageCellReceiverAudio"},
        {0, true, "MessageCellSender"},         {0, false, "MessageCellReceiver"},
        {7, false, "MessageCellReceiver"},
    };
    // A kind the row does not know, such as 0 or 7, adds no word, so its identifier ends with the
    // direction.
    for (const auto& [kind, sender, id] : cases)
        EXPECT_EQ(EMChatViewCell::cellIdentifierForMessageModel(*record(kind, sender)), id) << kind << sender;
    // An unknown kind gives a null bubble but still a height of 40, so callers have to check the
    // pointer and cannot go by the height.
    EXPECT_FALSE(EMChatViewCell::bubbleViewForMessageModel(*record(0, true)));
    EXPECT_EQ(EMChatViewCell::bubbleViewHeightForMessageModel(*record(9, true)), 40);
    // tableViewHeightForRow is static, so the class named in the call decides which one runs. The
    // base version gives 48 here, where the chat screen's own never goes below 58.
    EXPECT_EQ(EMChatViewBaseCell::tableViewHeightForRow(*record(1, true)), 48);
}

// Where a character of a label's text lies, in window coordinates.
platform::Point characterInWindow(const ui::Label& label, std::size_t unit) {
    // The unit counts in the same measure as a link's range, while the text engine wants byte
    // offsets, so both ends of the character are converted. Without this, Chinese text before the
    // character would shift the box.
    const auto drawn = label.textToDraw();
    const std::string all = drawn.string();
    auto boxes = platform::gfx::rectsForByteRange(drawn, label.bounds(), ui::utf8Offset(all, unit),
                                                  ui::utf8Offset(all, unit + 1), true);
    EXPECT_FALSE(boxes.empty());
    // A function that returns a value cannot use ASSERT, so an empty result is recorded as a
    // failure above and an empty rectangle stands in to avoid reading a missing first box.
    return label.convertRectToView(boxes.empty() ? platform::Rect{} : boxes.front(), nullptr).center();
}

TEST_F(ChatRowsTest, TappingBubblesSendsTheirEventsUpToTheScreen) {
    auto withLink = text("路线 https://zelvo.example/r/7 明早见", false);
    auto picture = record(2, true);
    picture->size = {200, 150};
    auto video = record(3, false);
    video->size = {160, 120};
    auto place = record(4, false);
    place->address = "东门";
    auto voice = record(5, false);
    voice->time = 3;
    auto& screen = open({withLink, picture, video, place, voice});

    // The link's middle, its first character, a character outside it.
    auto* textCell = screen.cellAt(0);
    ASSERT_TRUE(textCell);
    auto* textBubble = dynamic_cast<EMChatTextBubbleView*>(textCell->bubbleView.get());
    ASSERT_TRUE(textBubble);
    ASSERT_EQ(textBubble->urlMatches.size(), 1u);
    const auto link = textBubble->urlMatches[0];
    // The first character is tried too, since a range check that left out its start would pass in
    // the middle and fail there.
    for (std::size_t unit : {link.range.location + 5, link.range.location}) {
        screen.heard.clear();
        ASSERT_TRUE(driver().tapAt(characterInWindow(*textBubble->textLabel, unit))) << unit;
        // A tap on a link is heard twice, in a fixed order: first the link with its address, then
        // the ordinary tap of the text bubble. A screen that handles both has to expect the second
        // one.
        ASSERT_EQ(screen.heard.size(), 2u) << unit;
        EXPECT_EQ(screen.heard[0].name, kRouterEventTextURLTapEventName);
        EXPECT_EQ(screen.heard[0].info.url, "https://zelvo.example/r/7");
        EXPECT_EQ(screen.heard[0].info.message, withLink);
        // The name is spelled out here and taken from the constant further down, so together they
        // also pin the constant's value.
        EXPECT_EQ(screen.heard[1].name, "KRouterEventTextBubbleTapEventName");
    }
    screen.heard.clear();
    ASSERT_TRUE(driver().tapAt(characterInWindow(*textBubble->textLabel, 0)));
    ASSERT_EQ(screen.heard.size(), 1u);
    EXPECT_EQ(screen.heard[0].name, kRouterEventTextBubbleTapEventName);
    // Just past the link's end no longer counts.
    screen.heard.clear();
    // The range ends before location + length; that index is the space after the address, so only
    // the bubble's own event comes.
    ASSERT_TRUE(driver().tapAt(characterInWindow(*textBubble->textLabel, link.range.location + link.range.length)));
    ASSERT_EQ(screen.heard.size(), 1u);

    // The row follows the order given to open. The video in row 2 is tested apart, because its
    // play button sends an event of its own.
    struct Tap {
        int row;
        const char* event;
        std::shared_ptr<MessageModel> model;
    };
    for (const Tap& t :
         {Tap{1, kRouterEventImageBubbleTapEventName, picture}, Tap{3, kRouterEventLocationBubbleTapEventName, place},
          Tap{4, kRouterEventAudioBubbleTapEventName, voice}}) {
        screen.heard.clear();
        auto* cell = screen.cellAt(t.row);
        ASSERT_TRUE(cell) << t.row;
        // A corner of the bubble, clear of anything inside it.
        const auto frame = ui::UiTestDriver::frameInWindow(cell->bubbleView.get());
        ASSERT_TRUE(driver().tapAt({frame.x() + 9, frame.y() + 9}));
        ASSERT_EQ(screen.heard.size(), 1u) << t.event;
        EXPECT_EQ(screen.heard[0].name, t.event);
        // Shared pointers are compared, so the event must carry the very record the row shows and
        // not a copy with the same content.
        EXPECT_EQ(screen.heard[0].info.message, t.model);
    }

    // The video's play button, and elsewhere on the same bubble.
    auto* videoCell = screen.cellAt(2);
    auto* videoBubble = dynamic_cast<EMChatVideoBubbleView*>(videoCell->bubbleView.get());
    ASSERT_TRUE(videoBubble);
    EXPECT_EQ(videoBubble->videoPlayButton->frame().size, (Size{50, 50}));
    EXPECT_EQ(videoBubble->videoPlayButton->center(),
              (platform::Point{videoBubble->width() / 2, videoBubble->height() / 2}));
    screen.heard.clear();
    ASSERT_TRUE(driver().tap(videoBubble->videoPlayButton));
    // The button's tap must not also reach the bubble around it, or the screen would hear a second
    // event.
    ASSERT_EQ(screen.heard.size(), 1u);
    EXPECT_EQ(screen.heard[0].name, kRouterEventChatCellVideoTapEventName);
    EXPECT_EQ(screen.heard[0].info.message, video);
    screen.heard.clear();
    const auto videoFrame = ui::UiTestDriver::frameInWindow(videoBubble);
    // A 160 x 120 video gives a bubble of 141 x 106, so the centred button covers about 45 to 96
    // across and 28 to 78 down. The point 15, 12 is clear of it.
    ASSERT_TRUE(driver().tapAt({videoFrame.x() + 15, videoFrame.y() + 12}));
    ASSERT_EQ(screen.heard.size(), 1u);
    // Away from the button a video answers with the picture bubble's event, so the screen has to
    // tell them apart by the message.
    EXPECT_EQ(screen.heard[0].name, kRouterEventImageBubbleTapEventName);
    EXPECT_EQ(screen.heard[0].info.message, video);

    // The head picture.
    screen.heard.clear();
    ASSERT_TRUE(driver().tap(screen.cellAt(3)->headImageView));
    ASSERT_EQ(screen.heard.size(), 1u);
    EXPECT_EQ(screen.heard[0].name, kRouterEventChatHeadImageTapEventName);
    EXPECT_EQ(screen.heard[0].info.message, place);
}

TEST_F(ChatRowsTest, AnEventNoResponderTakesEndsAtTheTopOfTheChain) {
    // A driver of its own with a bare controller keeps the recording screen out of the responder
    // chain, so the event climbs to the top without being taken.
    ui::UiTestDriver plain;
    auto base = std::make_shared<ui::ViewController>();
    plain.open(base);
    auto bubble = std::make_shared<EMChatAudioBubbleView>();
    bubble->setModel(record(5, false));
    bubble->setFrame(platform::Rect::make(50, 100, 81, 41));
    base->view()->addSubview(bubble);
    plain.settle();
    EXPECT_TRUE(plain.tap(bubble));  // taken by the bubble, handled by nobody
}

}  // namespace
}  // namespace chatrows
