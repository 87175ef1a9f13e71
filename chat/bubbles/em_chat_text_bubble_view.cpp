/*
 * Lays out a text message, finds its links and turns a tap into router events. Measuring and
 * showing both go through textBubbleText, so the size of the bubble fits the text that is drawn in
 * it. A tap is turned into a character index and looked up in urlMatches, which setModel fills
 * from the same content it gives the label; the two must change together.
 */
#include "chat/bubbles/em_chat_text_bubble_view.h"

#include "chat/messages/message_model.h"
#include "platform/graphics/text.h"

namespace ui = platform::ui;
namespace gfx = platform::gfx;
using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

const Color kTextBubbleLinkColor = Color::rgb255(0, 90, 230);

// The text as the bubble lays it out; links are styled only for showing,
// they do not change the size.
gfx::AttributedText textBubbleText(const std::string& content, const std::vector<ui::TextLink>& links) {
    ui::AttributedString s(content, EMChatTextBubbleView::textLabelFont(), Color::black());
    s.lineSpacing = EMChatTextBubbleView::lineSpacing();
    for (const auto& link : links) {
        s.setColor(kTextBubbleLinkColor, link.range);
        s.setUnderline(true, link.range);
    }
    gfx::AttributedText t = s.toText();
    t.lineBreak = gfx::LineBreak::CharWrap;
    return t;
}

}  // namespace

EMChatTextBubbleView::EMChatTextBubbleView() {
    textLabel = std::make_shared<ui::Label>();
    textLabel->numberOfLines = 0;
    textLabel->lineBreakMode = textLabelLineBreakModel();
    textLabel->font = textLabelFont();
    textLabel->setBackgroundColor(Color::clear());
    // The label takes no touches itself; the bubble handles the tap and works out the character
    // from the point.
    textLabel->userInteractionEnabled = false;
    addSubview(textLabel);
}

platform::Font EMChatTextBubbleView::textLabelFont() { return platform::Font::systemFont(14); }

void EMChatTextBubbleView::setModel(const std::shared_ptr<MessageModel>& model) {
    EMChatBaseBubbleView::setModel(model);
    const std::string content = model ? model->content : "";
    urlMatches = ui::detectLinks(content, ui::DataDetectorLink);
    textLabel->setAttributedText(textBubbleText(content, urlMatches));
}

Size EMChatTextBubbleView::textSize(const MessageModel& model) {
    // The measurement is kept on the record, so the row's height and the bubble's size share one.
    // The stored text is compared with the content, so changed content is measured again.
    if (model.textMeasure && model.textMeasure->text == model.content) return model.textMeasure->size;
    gfx::AttributedText t = textBubbleText(model.content, {});
    const Size measured = gfx::measure(t, kMaxTextWidth);
    model.textMeasure = MessageModel::TextMeasure{model.content, measured};
    return measured;
}

Size EMChatTextBubbleView::sizeThatFits(Size) const {
    if (!model_) return {2 * kContentInset + kTailWidth, 40};
    const Size text = textSize(*model_);
    // The extra 8 covers the tail's 5 and leaves 3 points spare. A text of 100 x 17 gives 124 x
    // 40, the minimum height, and contentFrame then offers the label 124 - 5 - 16 = 103.
    return {text.width + 2 * kContentInset + 8, std::max(text.height + 2 * kContentInset, 40.0)};
}

double EMChatTextBubbleView::heightForBubbleWithObject(const MessageModel& model) {
    return textSize(model).height + 2 * kContentInset;
}

void EMChatTextBubbleView::layoutSubviews() {
    EMChatBaseBubbleView::layoutSubviews();
    textLabel->setFrame(contentFrame());
}

std::size_t EMChatTextBubbleView::characterIndexAtPoint(Point point) const {
    const Rect labelFrame = textLabel->frame();
    if (!bounds().contains(point) || !labelFrame.contains(point)) return kNoIndex;
    const gfx::AttributedText text = textLabel->textToDraw();
    const Point inLabel{point.x - labelFrame.x(), point.y - labelFrame.y()};
    const long byte = gfx::characterIndexAtPoint(text, textLabel->bounds(), inLabel, true);
    if (byte < 0) return kNoIndex;
    // The hit test answers with a byte offset, but link ranges are compared in UTF-16 units, so
    // the text before the hit is converted. After "é " in UTF-8, byte 3 becomes index 2.
    return ui::utf16Length(text.string().substr(0, static_cast<std::size_t>(byte)));
}

void EMChatTextBubbleView::bubbleViewPressed(Point point) {
    const std::size_t index = characterIndexAtPoint(point);
    if (index != kNoIndex) {
        // Every character of a link counts, its first one too.
        for (const auto& link : urlMatches) {
            // The end is exclusive: a link at 5 with length 3 covers indices 5, 6 and 7.
            if (index >= link.range.location && index < link.range.location + link.range.length) {
                RouterUserInfo info;
                info.message = model_;
                info.url = link.url;
                sendEvent(kRouterEventTextURLTapEventName, info);
                break;
            }
        }
    }
    // The break above leaves only the loop, so this event also follows a link event, and it goes
    // out when the tap hit no character.
    sendEvent(kRouterEventTextBubbleTapEventName);
}
