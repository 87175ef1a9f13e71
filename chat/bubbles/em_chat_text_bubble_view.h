#pragma once
#include <cstddef>
#include <limits>
#include <vector>

#include "chat/bubbles/em_chat_base_bubble_view.h"
#include "platform/ui/label.h"

// A text message: the text in the 14-point system font with 5 points
// between lines, wrapped by character within 200 points, its links blue and
// underlined. A tap on a link sends the link event, then the text event.
class EMChatTextBubbleView : public EMChatBaseBubbleView {
public:
    static constexpr double kMaxTextWidth = 200;
    static constexpr std::size_t kNoIndex = std::numeric_limits<std::size_t>::max();

    EMChatTextBubbleView();

    std::shared_ptr<platform::ui::Label> textLabel;
    // The links of the current text.
    std::vector<platform::ui::TextLink> urlMatches;

    void setModel(const std::shared_ptr<MessageModel>& model) override;
    void layoutSubviews() override;
    platform::Size sizeThatFits(platform::Size size) const override;
    void bubbleViewPressed(platform::Point point) override;
    static double heightForBubbleWithObject(const MessageModel& model);

    static platform::Font textLabelFont();
    static double lineSpacing() { return 5; }
    static platform::ui::LineBreakMode textLabelLineBreakModel() { return platform::ui::LineBreakMode::CharWrap; }

    // The text's size within 200 points, measured once per record and text.
    static platform::Size textSize(const MessageModel& model);
    // The UTF-16 index of the character under a point of the bubble;
    // kNoIndex outside the bubble, the label or the text's lines.
    std::size_t characterIndexAtPoint(platform::Point point) const;
};
