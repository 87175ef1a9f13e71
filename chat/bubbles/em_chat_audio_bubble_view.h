#pragma once
#include <vector>

#include "chat/bubbles/em_chat_base_bubble_view.h"
#include "platform/ui/ui_types.h"

namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

// A voice message: the loudspeaker (its frames run while the record plays),
// the length in seconds and, on a received one not yet played, a red dot.
// Always 81 x 41.
class EMChatAudioBubbleView : public EMChatBaseBubbleView {
public:
    static constexpr double kBubbleWidth = 81;
    static constexpr double kBubbleHeight = 41;

    EMChatAudioBubbleView();
    std::shared_ptr<platform::ui::ImageView> animationImageView;
    std::shared_ptr<platform::ui::Label> timeLabel;
    std::shared_ptr<platform::ui::View> isReadView;
    std::vector<platform::ui::ImagePtr> senderAnimationImages;
    std::vector<platform::ui::ImagePtr> recevierAnimationImages;

    void setModel(const std::shared_ptr<MessageModel>& model) override;
    void layoutSubviews() override;
    platform::Size sizeThatFits(platform::Size size) const override;
    void bubbleViewPressed(platform::Point point) override;
    static double heightForBubbleWithObject(const MessageModel& model);

    void startAudioAnimation();
    void stopAudioAnimation();
};
