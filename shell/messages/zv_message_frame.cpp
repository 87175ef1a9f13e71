/*
 * Works out where each part of a private-message row goes and draws the row by those numbers.
 * ZVMessageFrame::setMessage measures the time and the text and stores three rectangles and the
 * row height; ZVMessageCell::setMessageFrame copies them onto its views without measuring again.
 * Both sides must therefore use the same font sizes and insets, which they take from the constants
 * of ZVMessageFrame. showTime has to be set before setMessage, as the geometry is not recomputed
 * later.
 */
#include "shell/messages/zv_message_frame.h"

#include <algorithm>
#include <cmath>

#include "api/models/zv_message.h"
#include "foundation/log/ms_log.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text.h"
#include "platform/runtime/device.h"
#include "platform/widgets/remote_image.h"
#include "shell/messages/zv_message_pictures.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

platform::Size frameTextSize(const std::string& text, double fontSize, double maxWidth) {
    return platform::gfx::measure(platform::gfx::AttributedText(text, Font::systemFont(fontSize)), maxWidth);
}

// The bubble picture stretched around its middle point.
ui::ImagePtr frameBubble(const char* name) {
    auto image = ZVMessagePictures::named(name);
    if (!image) return nullptr;
    // The insets leave one point in the middle to stretch: 40 by 36 gives left 20, right 19, top
    // 18 and bottom 17.
    const platform::Size s = image->size();
    const double left = std::floor(s.width / 2), top = std::floor(s.height / 2);
    return image->resizable({top, left, s.height - top - 1, s.width - left - 1});
}

}  // namespace

// A null message is stored, but the rectangles and the height stay as they were.
void ZVMessageFrame::setMessage(std::shared_ptr<ZVMessage> message) {
    message_ = std::move(message);
    if (!message_) return;
    const double screenWidth = platform::Device::current().screenBounds.width();
    const bool partner = message_->type == 1;

    timeF_ = Rect{};
    if (showTime) {
        // The infinite width keeps the time on one line.
        const platform::Size t = frameTextSize(message_->time, kTimeFontSize, INFINITY);
        timeF_ = Rect::make((screenWidth - t.width) / 2, kGap, t.width + 15, t.height + 10);
        MSLOG_DEBUG("time text size: %.0f x %.0f", t.width, t.height);
    }

    const double iconX = partner ? kSideMargin : screenWidth - kSideMargin - kIconSize;
    // Without a time the icon starts at 5, since the missing time counts as a bottom edge of 0.
    const double iconY = (showTime ? timeF_.maxY() : 0) + kGap;
    iconF_ = Rect::make(iconX, iconY, kIconSize, kIconSize);

    const platform::Size c = frameTextSize(message_->content, kContentFontSize, kContentMaxWidth);
    // On a screen 320 wide, a text of 180 gives a bubble of 220: from 60 to 280 for the partner,
    // from 40 to 260 for the user.
    const double bubbleWidth = c.width + kBubbleWideInset + kBubbleNarrowInset;
    const double bubbleHeight = c.height + 2 * kBubbleVerticalInset;
    const double bubbleX = partner ? iconF_.maxX() + kGap : iconF_.minX() - kGap - bubbleWidth;
    contentF_ = Rect::make(bubbleX, iconF_.minY(), bubbleWidth, bubbleHeight);

    // One line of text can make a bubble lower than the 40-point icon, so the one that reaches
    // further down sets the row height.
    cellHeight_ = std::max(contentF_.maxY(), iconF_.maxY()) + kGap;
}

ZVMessageCell::ZVMessageCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, "") {
    setBackgroundColor(Color::clear());
    timeBtn = ui::make<ui::Button>();
    timeBtn->setTitleColor(Color::white(1.0 / 3));
    timeBtn->titleLabel()->font = Font::systemFont(ZVMessageFrame::kTimeFontSize);
    timeBtn->setEnabled(false);
    if (auto pill = ZVMessagePictures::named("chat_timeline_bg.png")) {
        const platform::Size s = pill->size();
        timeBtn->setBackgroundImage(
            pill->resizable({s.height / 2 - 1, s.width / 2 - 1, s.height / 2 - 1, s.width / 2 - 1}));
    }
    iconView = ui::make<ui::ImageView>();
    contentBtn = ui::make<ui::Button>(ui::ButtonType::Custom);
    contentBtn->setTitleColor(Color::black());
    contentBtn->titleLabel()->font = Font::systemFont(ZVMessageFrame::kContentFontSize);
    contentBtn->titleLabel()->numberOfLines = 0;
    contentBtn->titleLabel()->lineBreakMode = ui::LineBreakMode::WordWrap;
    contentView()->addSubview(timeBtn);
    contentView()->addSubview(iconView);
    contentView()->addSubview(contentBtn);
}

void ZVMessageCell::setMessageFrame(std::shared_ptr<ZVMessageFrame> frame) {
    messageFrame_ = std::move(frame);
    if (!messageFrame_ || !messageFrame_->message()) return;
    const ZVMessage& m = *messageFrame_->message();
    const bool partner = m.type == 1;

    timeBtn->setTitle(m.time);
    timeBtn->setFrame(messageFrame_->timeF());
    // A reused cell may have shown a time before, so the hidden state is set both ways.
    timeBtn->setHidden(!messageFrame_->showTime);

    platform::widgets::setImageWithUrl(*iconView, m.icon, ZVMessagePictures::named("default_avatar"));
    iconView->setFrame(messageFrame_->iconF());
    // Half of the 40-point side makes a circle; the clipping below cuts the picture to it.
    iconView->layer().cornerRadius = ZVMessageFrame::kIconSize / 2;
    iconView->setClipsToBounds(true);

    contentBtn->setTitle(m.content);
    contentBtn->setFrame(messageFrame_->contentF());
    const double wide = ZVMessageFrame::kBubbleWideInset, narrow = ZVMessageFrame::kBubbleNarrowInset,
                 v = ZVMessageFrame::kBubbleVerticalInset;
    // The wide inset lands on the left for the partner and on the right for the user.
    contentBtn->titleEdgeInsets =
        partner ? platform::EdgeInsets{v, wide, v, narrow} : platform::EdgeInsets{v, narrow, v, wide};
    contentBtn->setTitleColor(partner ? Color::black() : Color::white());
    auto bubble = frameBubble(partner ? "msg_bubble_left" : "msg_bubble_right");
    contentBtn->setBackgroundImage(bubble, ui::ControlStateNormal);
    contentBtn->setBackgroundImage(bubble, ui::ControlStateHighlighted);
    setNeedsLayout();
}

void ZVMessageCell::prepareForReuse() {
    // A late head picture must not land on the row shown next.
    platform::widgets::cancelImageLoad(*iconView);
}
