#pragma once
#include "chat/bubbles/em_chat_base_bubble_view.h"

namespace platform::ui {
class Button;
class ImageView;
}  // namespace platform::ui

// A picture message: the longer side of the picture shown at 120 points.
class EMChatImageBubbleView : public EMChatBaseBubbleView {
public:
    static constexpr double kMaxImageSide = 120;

    EMChatImageBubbleView();
    std::shared_ptr<platform::ui::ImageView> imageView;

    void setModel(const std::shared_ptr<MessageModel>& model) override;
    void layoutSubviews() override;
    platform::Size sizeThatFits(platform::Size size) const override;
    void bubbleViewPressed(platform::Point point) override;
    static double heightForBubbleWithObject(const MessageModel& model);
};

// A video message: its thumbnail as a picture bubble with a play button in
// the middle. The button sends the video event; a tap elsewhere on the
// bubble the picture event.
class EMChatVideoBubbleView : public EMChatImageBubbleView {
public:
    static constexpr double kPlayButtonSide = 50;

    EMChatVideoBubbleView();
    std::shared_ptr<platform::ui::Button> videoPlayButton;

    void layoutSubviews() override;
    void playVideoAction();
};
