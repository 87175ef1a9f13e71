/*
 * Shows pictures and video thumbnails inside the base bubble, scaled by the size the record states
 * and not by the loaded picture. sizeThatFits and heightForBubbleWithObject both work from that
 * size and must agree on the height, while layoutSubviews fits the image view into the base's
 * content frame. The video bubble inherits all of this and lays a button over the middle.
 */
#include "chat/bubbles/em_chat_image_bubble_view.h"

#include "chat/messages/message_model.h"
#include "chat/pictures/chat_pictures.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"

namespace ui = platform::ui;
using platform::Point;
using platform::Size;

namespace {
// The picture's size, 120 x 120 when either side is unknown.
Size imageBubblePictureSize(const MessageModel* model) {
    Size s = model ? model->size : Size{};
    if (s.width == 0 || s.height == 0) s = {EMChatImageBubbleView::kMaxImageSide, EMChatImageBubbleView::kMaxImageSide};
    return s;
}
}  // namespace

EMChatImageBubbleView::EMChatImageBubbleView() {
    imageView = std::make_shared<ui::ImageView>();
    addSubview(imageView);
}

void EMChatImageBubbleView::setModel(const std::shared_ptr<MessageModel>& model) {
    EMChatBaseBubbleView::setModel(model);
    ui::ImagePtr picture;
    // A received record prefers its thumbnail and falls back on image when it has none. The fixed
    // failure picture comes last and also serves a null model.
    if (model) picture = model->isSender ? model->image : model->thumbnailImage;
    if (!picture && model) picture = model->image;
    if (!picture) picture = ChatPictures::named("imageDownloadFail.png");
    imageView->image = picture;
    imageView->setNeedsDisplay();
}

Size EMChatImageBubbleView::sizeThatFits(Size) const {
    const Size s = imageBubblePictureSize(model_.get());
    const double edge = 2 * kContentInset;
    // A picture of 400 x 200 becomes 120 x 60, so the bubble is 120 + 16 + 5 = 141 wide and 60 +
    // 16 = 76 high. One of 200 x 400 gives 81 x 136, and a square one takes this second way too.
    if (s.width > s.height) return {kMaxImageSide + edge + kTailWidth, s.height * kMaxImageSide / s.width + edge};
    return {s.width * kMaxImageSide / s.height + edge + kTailWidth, kMaxImageSide + edge};
}

double EMChatImageBubbleView::heightForBubbleWithObject(const MessageModel& model) {
    // A height of 0 is kept out of the landscape case, so a size of 400 x 0 gives 136, the same as
    // sizeThatFits gets from its 120 x 120 substitute.
    const Size s = model.size;
    if (s.width > s.height && s.height != 0) return s.height * kMaxImageSide / s.width + 2 * kContentInset;
    return kMaxImageSide + 2 * kContentInset;
}

void EMChatImageBubbleView::layoutSubviews() {
    EMChatBaseBubbleView::layoutSubviews();
    imageView->setFrame(contentFrame());
}

void EMChatImageBubbleView::bubbleViewPressed(Point) { sendEvent(kRouterEventImageBubbleTapEventName); }

EMChatVideoBubbleView::EMChatVideoBubbleView() {
    videoPlayButton = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    videoPlayButton->setBackgroundImage(ChatPictures::named("chat_video_play.png"));
    // The button reaches its bubble through its superview, holding nothing of it.
    videoPlayButton->addTarget(
        [](ui::Control& button) {
            if (auto* bubble = dynamic_cast<EMChatVideoBubbleView*>(button.superview())) bubble->playVideoAction();
        },
        ui::ControlEventTouchUpInside);
    addSubview(videoPlayButton);
}

void EMChatVideoBubbleView::layoutSubviews() {
    EMChatImageBubbleView::layoutSubviews();
    videoPlayButton->setFrame(platform::Rect::make(0, 0, kPlayButtonSide, kPlayButtonSide));
    videoPlayButton->setCenter(Point{bounds().width() / 2, bounds().height() / 2});
}

void EMChatVideoBubbleView::playVideoAction() { sendEvent(kRouterEventChatCellVideoTapEventName); }
