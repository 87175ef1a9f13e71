/*
 * Provides what the message bubbles share: the background picture, the record on show, the content
 * rectangle and the way a tap leaves. The recogniser set up in the constructor calls the virtual
 * bubbleViewPressed, so a subclass changes the event by overriding that one method. sendEvent
 * packs the current record and starts the router's walk at the bubble itself.
 */
#include "chat/bubbles/em_chat_base_bubble_view.h"

#include "chat/messages/message_model.h"
#include "chat/pictures/chat_pictures.h"
#include "platform/graphics/image.h"
#include "platform/ui/controls.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"

namespace ui = platform::ui;
using platform::Point;
using platform::Rect;
using platform::Size;

EMChatBaseBubbleView::EMChatBaseBubbleView() {
    backImageView = std::make_shared<ui::ImageView>();
    backImageView->userInteractionEnabled = true;
    backImageView->autoresizingMask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
    addSubview(backImageView);
    // The recogniser reaches its bubble through the view it is attached to,
    // so it holds nothing of it.
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->addTarget([](ui::GestureRecognizer& g) {
        if (auto* bubble = dynamic_cast<EMChatBaseBubbleView*>(g.view()))
            bubble->bubbleViewPressed(g.locationInView(bubble));
    });
    addGestureRecognizer(tap);
    setBackgroundColor(platform::Color::clear());
}

void EMChatBaseBubbleView::setModel(const std::shared_ptr<MessageModel>& model) {
    model_ = model;
    const bool sender = model_ && model_->isSender;
    backImageView->image = ChatPictures::named(sender ? "chat_sender_bg" : "chat_receiver_bg");
    // The background takes the bounds as they are now; the flexible width and height set in the
    // constructor are there for later changes of size.
    backImageView->setFrame(bounds());
    setNeedsLayout();
}

void EMChatBaseBubbleView::progress(float value) {
    if (progressView) progressView->setProgress(value, true);
}

double EMChatBaseBubbleView::heightForBubbleWithObject(const MessageModel&) { return 30; }

void EMChatBaseBubbleView::bubbleViewPressed(Point) { sendEvent(kRouterEventChatCellBubbleTapEventName); }

Size EMChatBaseBubbleView::sizeThatFits(Size size) const { return View::sizeThatFits(size); }

Rect EMChatBaseBubbleView::contentFrame() const {
    const bool sender = model_ && model_->isSender;
    // A bubble of 81 x 41 leaves (81 - 5 - 16) x (41 - 16) = 60 x 25. Only this size is kept from
    // the inset; the origin is replaced below according to the tail's side.
    Rect r = Rect::make(0, 0, bounds().width() - kTailWidth, bounds().height()).insetBy(kContentInset, kContentInset);
    r.origin = Point{sender ? kContentInset : kContentInset + kTailWidth, kContentInset};
    return r;
}

void EMChatBaseBubbleView::sendEvent(const char* name) const {
    RouterUserInfo info;
    info.message = model_;
    sendEvent(name, info);
}

void EMChatBaseBubbleView::sendEvent(const char* name, const RouterUserInfo& info) const {
    // The router takes a responder it may change, while sendEvent is const, hence the cast.
    routerEventWithName(const_cast<EMChatBaseBubbleView&>(*this), name, info);
}
