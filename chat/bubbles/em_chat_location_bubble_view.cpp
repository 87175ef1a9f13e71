/*
 * Shows a location message as a fixed preview picture with the address in a label on top of it.
 * setModel sets both, and sizeThatFits then reads the address back from the label to find the
 * width, so the record must be set before the bubble is measured.
 */
#include "chat/bubbles/em_chat_location_bubble_view.h"

#include <algorithm>

#include "chat/messages/message_model.h"
#include "chat/pictures/chat_pictures.h"
#include "platform/graphics/text.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace ui = platform::ui;
namespace gfx = platform::gfx;
using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;

EMChatLocationBubbleView::EMChatLocationBubbleView() {
    locationImageView = std::make_shared<ui::ImageView>(Rect::make(0, 0, kPreviewSide, kPreviewSide));
    addSubview(locationImageView);
    addressLabel = std::make_shared<ui::Label>();
    addressLabel->font = platform::Font::systemFont(10);
    addressLabel->textColor = Color::white();
    addressLabel->numberOfLines = 0;
    addressLabel->setBackgroundColor(Color::clear());
    locationImageView->addSubview(addressLabel);
}

void EMChatLocationBubbleView::setModel(const std::shared_ptr<MessageModel>& model) {
    EMChatBaseBubbleView::setModel(model);
    locationImageView->image = ChatPictures::named("chat_location_preview");
    addressLabel->setText(model ? model->address : "");
}

Size EMChatLocationBubbleView::sizeThatFits(Size) const {
    gfx::AttributedText t(addressLabel->text(), addressLabel->font);
    t.lineBreak = gfx::LineBreak::CharWrap;
    double width = gfx::measure(t, 130).width;
    width = std::min(width, 130.0);
    // The width of the address counts only between 95 and 130: an address 60 wide gives 95 + 16 +
    // 5 = 116, one that fills the limit 130 + 21 = 151.
    return {std::max(width, kPreviewSide) + 2 * kContentInset + kTailWidth, kBubbleHeight};
}

double EMChatLocationBubbleView::heightForBubbleWithObject(const MessageModel&) { return kBubbleHeight; }

void EMChatLocationBubbleView::layoutSubviews() {
    EMChatBaseBubbleView::layoutSubviews();
    locationImageView->setFrame(contentFrame());
    const Rect preview = locationImageView->bounds();
    // The label is a subview of the preview, so its frame counts from the preview's corner and
    // needs the preview's new bounds. At a height of 95 it runs from 65 to 90.
    addressLabel->setFrame(Rect::make(5, preview.height() - 30, preview.width() - 10, 25));
}

void EMChatLocationBubbleView::bubbleViewPressed(Point) { sendEvent(kRouterEventLocationBubbleTapEventName); }
