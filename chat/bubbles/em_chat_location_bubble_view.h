/*
 * Declares the bubble for location messages, whose width follows the address while the height
 * stays fixed.
 */
#pragma once
#include "chat/bubbles/em_chat_base_bubble_view.h"

namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

// A location message: the map preview with the address along its foot.
class EMChatLocationBubbleView : public EMChatBaseBubbleView {
public:
    static constexpr double kPreviewSide = 95;
    // The preview's 95 plus the base class's inset of 8 above and below; a change to either of
    // those needs a change here.
    static constexpr double kBubbleHeight = 111;

    EMChatLocationBubbleView();
    std::shared_ptr<platform::ui::ImageView> locationImageView;
    std::shared_ptr<platform::ui::Label> addressLabel;

    void setModel(const std::shared_ptr<MessageModel>& model) override;
    void layoutSubviews() override;
    platform::Size sizeThatFits(platform::Size size) const override;
    void bubbleViewPressed(platform::Point point) override;
    static double heightForBubbleWithObject(const MessageModel& model);
};
