/*
 * Lays out the more panel's round of picture buttons and passes each tap on to the delegate. The
 * factory makes the view and then builds its buttons for the given type, which also decides the
 * final height. Each button calls an action method through a weak reference, and that method
 * forwards to the delegate if it is still alive.
 */
#include "chat/toolbar/dx_chat_bar_more_view.h"

#include <string>

#include "chat/pictures/chat_pictures.h"
#include "platform/ui/controls.h"
#include "platform/ui/makers.h"

namespace ui = platform::ui;
using platform::Rect;

std::shared_ptr<DXChatBarMoreView> DXChatBarMoreView::initWithFrame(const Rect& frame, int type) {
    // The buttons need a weak reference to the view, which exists only once a shared_ptr owns it,
    // so they are built after construction.
    auto view = std::make_shared<DXChatBarMoreView>(frame, type);
    view->setupSubviewsForType(type);
    return view;
}

DXChatBarMoreView::DXChatBarMoreView(const Rect& frame, int) : View(frame) {}

void DXChatBarMoreView::setupSubviewsForType(int type) {
    setBackgroundColor(platform::Color::clear());
    // Four columns with five equal gaps: at width 320 the gap is (320 - 200) / 5 = 24, and the
    // columns start at 24, 98, 172 and 246.
    const double gap = (width() - 4 * kButtonSide) / 5;
    auto button = [&](double x, double y, const std::string& picture, void (DXChatBarMoreView::*action)()) {
        auto b = std::make_shared<ui::Button>(Rect::make(x, y, kButtonSide, kButtonSide), ui::ButtonType::Custom);
        b->setImage(ChatPictures::named("chatBar_colorMore_" + picture));
        b->setImage(ChatPictures::named("chatBar_colorMore_" + picture + "Selected"), ui::ControlStateHighlighted);
        ui::addTarget(*b, weakAs<DXChatBarMoreView>(), action);
        addSubview(b);
        return b;
    };
    photoButton = button(gap, 10, "photo", &DXChatBarMoreView::photoAction);
    locationButton = button(2 * gap + kButtonSide, 10, "location", &DXChatBarMoreView::locationAction);
    takePicButton = button(3 * gap + 2 * kButtonSide, 10, "camera", &DXChatBarMoreView::takePicAction);
    // For other types both call buttons stay null, so check them before use.
    if (type == static_cast<int>(ChatMoreViewType::Chat)) {
        audioCallButton = button(4 * gap + 3 * kButtonSide, 10, "audioCall", &DXChatBarMoreView::takeAudioCallAction);
        audioCallButton->setHidden(true);
        videoCallButton = button(gap, 80, "videoCall", &DXChatBarMoreView::takeVideoCallAction);
    }
    if (type == static_cast<int>(ChatMoreViewType::Chat)) setSize({width(), 150});
    else if (type == static_cast<int>(ChatMoreViewType::Group)) setSize({width(), 80});
}

void DXChatBarMoreView::photoAction() {
    if (auto d = delegate.lock()) d->moreViewPhotoAction(*this);
}
void DXChatBarMoreView::locationAction() {
    if (auto d = delegate.lock()) d->moreViewLocationAction(*this);
}
void DXChatBarMoreView::takePicAction() {
    if (auto d = delegate.lock()) d->moreViewTakePicAction(*this);
}
void DXChatBarMoreView::takeAudioCallAction() {
    if (auto d = delegate.lock()) d->moreViewAudioCallAction(*this);
}
void DXChatBarMoreView::takeVideoCallAction() {
    if (auto d = delegate.lock()) d->moreViewVideoCallAction(*this);
}
