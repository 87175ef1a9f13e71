/*
 * Draws a voice message over the base bubble's background: an icon, a label with the seconds and a
 * dot. setModel fills them from the record and starts or stops the icon's frames, and
 * layoutSubviews places them by the side the record belongs to. Both go by the record that the
 * base class keeps in model_, so the base setModel has to run first. A tap leaves through
 * sendEvent, which attaches that record.
 */
#include "chat/bubbles/em_chat_audio_bubble_view.h"

#include <string>

#include "chat/messages/message_model.h"
#include "chat/pictures/chat_pictures.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {
constexpr double kAudioIconSide = 25;
constexpr double kAudioDotSide = 10;
}  // namespace

EMChatAudioBubbleView::EMChatAudioBubbleView() {
    animationImageView = std::make_shared<ui::ImageView>(Rect::make(0, 0, kAudioIconSide, kAudioIconSide));
    animationImageView->animationDuration = 1;
    addSubview(animationImageView);
    timeLabel = std::make_shared<ui::Label>(Rect::make(0, 0, 30, 15));
    timeLabel->font = platform::Font::boldSystemFont(14);
    timeLabel->textAlignment = ui::TextAlignment::Center;
    timeLabel->textColor = Color::rgb255(128, 128, 128);
    timeLabel->setBackgroundColor(Color::clear());
    addSubview(timeLabel);
    isReadView = std::make_shared<ui::View>(Rect::make(0, 0, kAudioDotSide, kAudioDotSide));
    isReadView->layer().cornerRadius = kAudioDotSide / 2;
    isReadView->setClipsToBounds(true);
    isReadView->setBackgroundColor(Color::rgb255(255, 59, 48));
    addSubview(isReadView);
    // Both sides' frames are loaded up front because setModel chooses between them for each
    // record. The names differ: chat_sender_audio_playing_000 to _003 have an underscore before
    // the digits, chat_receiver_audio_playing000 to 003 have none.
    for (int i = 0; i < 4; ++i) {
        senderAnimationImages.push_back(ChatPictures::named("chat_sender_audio_playing_00" + std::to_string(i)));
        recevierAnimationImages.push_back(ChatPictures::named("chat_receiver_audio_playing00" + std::to_string(i)));
    }
}

void EMChatAudioBubbleView::setModel(const std::shared_ptr<MessageModel>& model) {
    EMChatBaseBubbleView::setModel(model);
    const bool sender = model && model->isSender;
    timeLabel->setText(std::to_string(model ? model->time : 0) + "'");
    isReadView->setHidden(sender || !model || model->isPlayed);
    animationImageView->image =
        ChatPictures::named(sender ? "chat_sender_audio_playing_full" : "chat_receiver_audio_playing_full");
    animationImageView->animationImages = sender ? senderAnimationImages : recevierAnimationImages;
    // A view may be given one record after another, so the else branch is needed to stop frames
    // still running for the previous one.
    if (model && model->isPlaying) startAudioAnimation();
    else stopAudioAnimation();
}

Size EMChatAudioBubbleView::sizeThatFits(Size) const { return {kBubbleWidth, kBubbleHeight}; }

double EMChatAudioBubbleView::heightForBubbleWithObject(const MessageModel&) { return kBubbleHeight; }

void EMChatAudioBubbleView::layoutSubviews() {
    EMChatBaseBubbleView::layoutSubviews();
    const double midY = bounds().height() / 2;
    if (model_ && model_->isSender) {
        // With a width of 81 the icon starts at 81 - 5 - 25 - 8 = 43. The label is 30 wide and
        // centred at 43 - 35 + 15 = 23, so it spans 8 to 38.
        animationImageView->setOrigin(
            Point{bounds().width() - kTailWidth - kAudioIconSide - kContentInset, midY - kAudioIconSide / 2});
        timeLabel->setCenter(Point{animationImageView->x() - 35 + timeLabel->width() / 2, midY});
    } else {
        animationImageView->image = ChatPictures::named("chat_receiver_audio_playing_full");
        animationImageView->setOrigin(Point{kContentInset + kTailWidth, midY - kAudioIconSide / 2});
        timeLabel->setCenter(Point{animationImageView->x() + kAudioIconSide + 10 + timeLabel->width() / 2, midY});
        // The dot is placed from the label, so the label must be set first. The icon is at 13 and
        // the label spans 48 to 78, which puts the dot at x 73 and y -5, half above the bubble's
        // top edge.
        isReadView->setOrigin(Point{timeLabel->x() + timeLabel->width() - kAudioDotSide / 2, -kAudioDotSide / 2});
    }
}

void EMChatAudioBubbleView::startAudioAnimation() { animationImageView->startAnimating(); }

void EMChatAudioBubbleView::stopAudioAnimation() { animationImageView->stopAnimating(); }

void EMChatAudioBubbleView::bubbleViewPressed(Point) { sendEvent(kRouterEventAudioBubbleTapEventName); }
