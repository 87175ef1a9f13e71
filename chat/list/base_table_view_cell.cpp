/*
 * Lays out a plain list row and turns a long press on it into a delegate call. The constructor
 * creates the line and the recogniser once; layoutSubviews places everything again on each pass.
 * The owner of the cell has to set both the delegate and indexPath, or a press is dropped.
 */
#include "chat/list/base_table_view_cell.h"

#include "platform/ui/gesture.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

BaseTableViewCell::BaseTableViewCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    bottomLineView = std::make_shared<ui::View>();
    bottomLineView->setBackgroundColor(Color::rgb255(207, 210, 213, 0.7));
    contentView()->addSubview(bottomLineView);
    textLabel()->setBackgroundColor(Color::clear());
    headerLongPress_ = std::make_shared<ui::LongPressGestureRecognizer>();
    // The cell owns the recogniser: a raw pointer cannot outlive it.
    headerLongPress_->addTarget([this](ui::GestureRecognizer& r) { headerLongPress(r); });
    addGestureRecognizer(headerLongPress_);
}

std::shared_ptr<BaseTableViewCell> BaseTableViewCell::initWithStyle(ui::TableViewCellStyle style,
                                                                    const std::string& reuseIdentifier) {
    return std::make_shared<BaseTableViewCell>(style, reuseIdentifier);
}

void BaseTableViewCell::layoutSubviews() {
    // The base class goes first because it places the text label, whose y and size are kept below;
    // only x changes, to 10 + 34 + 10 = 54.
    ui::TableViewCell::layoutSubviews();
    imageView()->setFrame(Rect::make(10, 8, 34, 34));
    auto* text = textLabel();
    const Rect f = text->frame();
    text->setFrame(Rect::make(imageView()->frame().maxX() + 10, f.origin.y, f.size.width, f.size.height));
    const auto content = contentView()->bounds();
    bottomLineView->setFrame(Rect::make(0, content.size.height - 1, content.size.width, 1));
}

void BaseTableViewCell::headerLongPress(ui::GestureRecognizer& recognizer) {
    // A long press passes through several states; acting on Began alone tells the delegate once
    // per press.
    if (recognizer.state() != ui::GestureState::Began) return;
    auto d = delegate.lock();
    if (d && indexPath) d->cellImageViewLongPressAtIndexPath(*indexPath);
}
