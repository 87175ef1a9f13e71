#pragma once
#include <memory>
#include <string>

#include "chat/bubbles/chat_router.h"
#include "platform/ui/view.h"

class MessageModel;

namespace platform::ui {
class ImageView;
class ProgressView;
}  // namespace platform::ui

// The view inside a message row that shows the message itself. Each kind
// knows its size from its record and draws the sent or received bubble; a
// tap on it leaves as a router event.
class EMChatBaseBubbleView : public platform::ui::View {
public:
    // The tail's width and the inset of the content on every side.
    static constexpr double kTailWidth = 5;
    static constexpr double kContentInset = 8;

    EMChatBaseBubbleView();

    const std::shared_ptr<MessageModel>& model() const { return model_; }
    // Every kind shows its record here (the base sets the background).
    virtual void setModel(const std::shared_ptr<MessageModel>& model);

    std::shared_ptr<platform::ui::ImageView> backImageView;
    // Nothing makes a progress bar today; progress() is for one that exists.
    std::shared_ptr<platform::ui::ProgressView> progressView;
    void progress(float value);

    static double heightForBubbleWithObject(const MessageModel& model);
    // The tap at a point of the bubble's own coordinates.
    virtual void bubbleViewPressed(platform::Point point);
    platform::Size sizeThatFits(platform::Size size) const override;

    // The bounds less the tail, inset by 8: x 8 for a sent message (tail on
    // the right), 13 for a received one.
    platform::Rect contentFrame() const;

protected:
    void sendEvent(const char* name) const;
    void sendEvent(const char* name, const RouterUserInfo& info) const;
    std::shared_ptr<MessageModel> model_;
};
