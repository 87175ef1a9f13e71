#pragma once
#include <memory>
#include <string>

#include "platform/ui/table_view.h"

class MessageModel;
class EMChatBaseBubbleView;

namespace platform::gfx {
class Image;
}
namespace platform::ui {
class ActivityIndicator;
class Button;
}  // namespace platform::ui

// A message row: the sender's round head picture (left for received, right
// for sent messages), in groups the sender's name over others' bubbles, and
// the bubble of the message's kind. A cell is made for one identifier, so it
// always shows one direction and one kind. Taps on the head picture leave
// as router events; the cell passes its bubble's events on.
class EMChatViewBaseCell : public platform::ui::TableViewCell {
public:
    static constexpr double kHeadSide = 40;
    static constexpr double kHeadY = 8;

    explicit EMChatViewBaseCell(const std::string& reuseIdentifier);

    std::shared_ptr<platform::ui::ImageView> headImageView;
    std::shared_ptr<platform::ui::Label> nameLabel;
    std::shared_ptr<EMChatBaseBubbleView> bubbleView;
    const std::shared_ptr<MessageModel>& messageModel() const { return messageModel_; }
    // Shows a message; every (re)use calls it.
    virtual void setMessageModel(const std::shared_ptr<MessageModel>& model);
    virtual void setupSubviewsForMessageModel(const MessageModel& model);

    void layoutSubviews() override;
    void prepareForReuse() override;
    void headImagePressed();

    static double tableViewHeightForRow(const MessageModel& model);
    // "MessageCell", "Sender" or "Receiver", then the kind's word.
    static std::string cellIdentifierForMessageModel(const MessageModel& model);

protected:
    std::shared_ptr<MessageModel> messageModel_;

private:
    // The picture a head shows until the sender's own comes: looked up once
    // per cell, not at every reuse (the lookup asks the file system).
    std::shared_ptr<platform::gfx::Image> headPlaceholder_;
};

// The chat screen's message row: the base row plus, for sent messages, the
// status beside the bubble (a spinner while sending, the resend button after
// a failure).
class EMChatViewCell : public EMChatViewBaseCell {
public:
    static constexpr double kStatusSide = 20;
    static constexpr double kMinRowHeight = 50;
    static constexpr double kRowPadding = 8;
    static constexpr double kGroupNameHeight = 30;

    static std::shared_ptr<EMChatViewCell> initWithMessageModel(const std::shared_ptr<MessageModel>& model,
                                                                const std::string& reuseIdentifier);
    explicit EMChatViewCell(const std::string& reuseIdentifier);

    std::shared_ptr<platform::ui::View> activityView;
    std::shared_ptr<platform::ui::ActivityIndicator> activtiy;
    std::shared_ptr<platform::ui::Button> retryButton;

    void setMessageModel(const std::shared_ptr<MessageModel>& model) override;
    void setupSubviewsForMessageModel(const MessageModel& model) override;
    void layoutSubviews() override;
    bool canBecomeFirstResponder() const override { return true; }
    void retryButtonPressed();

    // The name shown over a group message of someone else.
    static std::string displayName(const MessageModel& model);
    static double bubbleViewHeightForMessageModel(const MessageModel& model);
    static std::shared_ptr<EMChatBaseBubbleView> bubbleViewForMessageModel(const MessageModel& model);
    // The row height the chat screen uses: the bubble's (whole points), 30
    // more for a received group message, at least 50, plus 8.
    static double tableViewHeightForRow(const MessageModel& model);
};

// The row of a time between messages: the text centred in grey.
class EMChatTimeCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kIdentifier = "MessageCellTime";
    explicit EMChatTimeCell(const std::string& reuseIdentifier = kIdentifier);
};
