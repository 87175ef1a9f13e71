/*
 * Builds a bar item around a button of fixed size and keeps the pictures and the action of that
 * button replaceable. The factory makes the button first, because the setters it then calls use it
 * without a check.
 */
#include "shell/uikit/zv_bar_button_item.h"

namespace ui = platform::ui;

std::shared_ptr<ZVBarButtonItem> ZVBarButtonItem::barItemWithImage(ui::ImagePtr image, ui::ImagePtr selectedImage,
                                                                   Action action) {
    auto item = std::make_shared<ZVBarButtonItem>();
    item->customButton_ = std::make_shared<ui::Button>(platform::Rect::make(0, 0, kButtonSize, kButtonSize));
    item->customView = item->customButton_;
    item->setCustomImage(std::move(image));
    item->setCustomSelectedImage(std::move(selectedImage));
    item->setCustomAction(std::move(action));
    return item;
}

void ZVBarButtonItem::setCustomImage(ui::ImagePtr image) {
    // Copied before the next line moves the pointer away.
    customImage_ = image;
    customButton_->setImage(std::move(image), ui::ControlStateNormal);
}

void ZVBarButtonItem::setCustomSelectedImage(ui::ImagePtr image) {
    customSelectedImage_ = image;
    customButton_->setImage(std::move(image), ui::ControlStateHighlighted);
}

void ZVBarButtonItem::setCustomAction(Action action) {
    // Clears targets of all events first, so actions never pile up; an empty action leaves the
    // button without any.
    customButton_->removeAllTargets();
    if (action) customButton_->addTarget(std::move(action), ui::ControlEventTouchUpInside);
}
