#pragma once
#include <memory>

#include "platform/graphics/geometry.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/table_view.h"

class ZVMessage;

// The geometry of one row of a private-message thread, computed once when
// the message is set: the centred time (only when showTime is set before the
// message), the head picture at the partner's (left) or the user's (right)
// side, and the bubble around the text next to it.
class ZVMessageFrame {
public:
    static constexpr double kTimeFontSize = 12;
    static constexpr double kContentFontSize = 15;
    static constexpr double kContentMaxWidth = 180;
    static constexpr double kIconSize = 40;
    static constexpr double kSideMargin = 15;
    static constexpr double kGap = 5;
    // The bubble's text insets: the wide one is on the head picture's side.
    static constexpr double kBubbleWideInset = 25;
    static constexpr double kBubbleNarrowInset = 15;
    static constexpr double kBubbleVerticalInset = 10;

    bool showTime = false;
    const std::shared_ptr<ZVMessage>& message() const { return message_; }
    void setMessage(std::shared_ptr<ZVMessage> message);

    platform::Rect timeF() const { return timeF_; }
    platform::Rect iconF() const { return iconF_; }
    platform::Rect contentF() const { return contentF_; }
    double cellHeight() const { return cellHeight_; }

private:
    std::shared_ptr<ZVMessage> message_;
    platform::Rect timeF_, iconF_, contentF_;
    double cellHeight_ = 0;
};

// Draws one row: the time over its pill, the round head picture and the
// bubble button with the text.
class ZVMessageCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "messageCell";
    ZVMessageCell();

    std::shared_ptr<platform::ui::Button> timeBtn;
    std::shared_ptr<platform::ui::ImageView> iconView;
    std::shared_ptr<platform::ui::Button> contentBtn;

    const std::shared_ptr<ZVMessageFrame>& messageFrame() const { return messageFrame_; }
    void setMessageFrame(std::shared_ptr<ZVMessageFrame> frame);
    void prepareForReuse() override;

private:
    std::shared_ptr<ZVMessageFrame> messageFrame_;
};
