#include "chat/groups/em_remark_image_view.h"

#include <algorithm>
#include <cmath>

#include "chat/groups/chat_groups_images.h"
#include "platform/graphics/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/widgets/remote_image.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

constexpr double kRemarkFontSize = 10;
// Below this a name is no easier to read than wrapped and clipped.
constexpr double kRemarkSmallestFontSize = 6;

}  // namespace

EMRemarkImageView::EMRemarkImageView(const Rect& frame) : ui::View(frame) {
    const double w = frame.size.width, h = frame.size.height, m = h / 6;
    imageView_ = std::make_shared<ui::ImageView>(Rect::make(m / 2, m, w - m, h - m));
    imageView_->setClipsToBounds(true);
    imageView_->layer().cornerRadius = (w - m) / 2;
    addSubview(imageView_);

    const double ph = imageView_->height(), pw = imageView_->width();
    remarkLabel_ = std::make_shared<ui::Label>(Rect::make(0, ph - ph / 3, pw, ph / 3));
    remarkLabel_->setClipsToBounds(true);
    remarkLabel_->autoresizesSubviews = true;
    remarkLabel_->numberOfLines = 0;
    remarkLabel_->textAlignment = ui::TextAlignment::Center;
    remarkLabel_->font = Font::systemFont(kRemarkFontSize);
    remarkLabel_->textColor = Color::white();
    remarkLabel_->setBackgroundColor(Color::white(0.3, 0.5));
    imageView_->addSubview(remarkLabel_);
}

std::shared_ptr<EMRemarkImageView> EMRemarkImageView::initWithFrame(const Rect& frame) {
    return std::make_shared<EMRemarkImageView>(frame);
}

void EMRemarkImageView::setRemark(const std::string& remark) {
    remark_ = remark;
    remarkLabel_->font = Font::systemFont(remarkFontSize(remark));
    remarkLabel_->setText(remark);
}

// The circle is narrower than the strip and narrows further down: a name
// wider than the circle where its letters end (a little under the strip's
// middle) is set smaller, down to a size still read, so that a short name
// shows whole; a longer one wraps and the circle clips it.
double EMRemarkImageView::remarkFontSize(const std::string& remark) const {
    const double r = imageView_->width() / 2;
    const Rect strip = remarkLabel_->frame();
    const double wide =
        platform::gfx::measure(platform::gfx::AttributedText(remark, Font::systemFont(kRemarkFontSize))).width;
    for (double size = kRemarkFontSize; size > kRemarkSmallestFontSize; size -= 0.25) {
        const double below = strip.midY() + 0.4 * size - r;
        const double across = below < r ? 2 * std::sqrt(r * r - below * below) : 0;
        if (wide * size / kRemarkFontSize <= across) return size;
    }
    return kRemarkSmallestFontSize;
}

void EMRemarkImageView::setImage(std::shared_ptr<platform::gfx::Image> image) {
    image_ = std::move(image);
    platform::widgets::cancelImageLoad(*imageView_);
    imageView_->image = image_;
    imageView_->setNeedsDisplay();
}

void EMRemarkImageView::setImageInfo(const std::string& url) {
    platform::widgets::setImageWithUrl(*imageView_, url, ZVChatGroupsImage("chatListCellHead"));
}

void EMRemarkImageView::setEditing(bool editing) { editing_ = editing; }

ContactView::ContactView(const Rect& frame) : EMRemarkImageView(frame) {
    const auto& picture = imageView();
    deleteButton_ = std::make_shared<ui::Button>(Rect::make(picture->frame().maxX() - 20, 3, 30, 30));
    deleteButton_->setImage(ZVChatGroupsImage("group_invitee_delete"));
    deleteButton_->setHidden(true);
    // The badge and the picture reach their view through the view they sit
    // on: they hold nothing of it.
    deleteButton_->addTarget(
        [](ui::Control& badge) {
            if (auto* owner = dynamic_cast<ContactView*>(badge.superview())) owner->deleteAction();
        },
        ui::ControlEventTouchUpInside);
    addSubview(deleteButton_);

    picture->userInteractionEnabled = true;
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->addTarget([](ui::GestureRecognizer& recognizer) {
        ui::View* on = recognizer.view();
        if (auto* owner = on ? dynamic_cast<ContactView*>(on->superview()) : nullptr) owner->viewContanctAction();
    });
    picture->addGestureRecognizer(tap);
}

std::shared_ptr<ContactView> ContactView::initWithFrame(const Rect& frame) {
    return std::make_shared<ContactView>(frame);
}

void ContactView::setEditing(bool editing) {
    if (editing == editing_) return;
    editing_ = editing;
    deleteButton_->setHidden(!editing);
}

void ContactView::deleteAction() {
    if (deleteContact_) deleteContact_(index);
}

void ContactView::viewContanctAction() {
    if (viewContact_) viewContact_(index);
}
