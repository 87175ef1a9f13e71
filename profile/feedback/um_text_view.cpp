/*
 * Keeps a placeholder label in step with what a text view holds. Typed edits and
 * setTextAnnounced() both arrive as the same text-changed notification, whose handler followText()
 * hides the label while there is text. The label is built the first time it is asked for, so until
 * then followText() has nothing to do.
 */
#include "profile/feedback/um_text_view.h"

#include "platform/runtime/notification_center.h"
#include "platform/ui/makers.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

UMTextView::UMTextView() { setUp(); }
UMTextView::UMTextView(const Rect& frame) : TextView(frame) { setUp(); }

void UMTextView::setUp() {
    layer().borderWidth = 0.5;
    layer().borderColor = Color::white(0.67);
    layer().cornerRadius = 5;
    font = platform::Font::systemFont(17);
    setContentInset({-4, 1, -4, -1});
    editable = true;
    scrollsToTop = false;
    directionalLockEnabled = true;
    dataDetectorTypes = 0;
    auto& center = platform::NotificationCenter::defaultCenter();
    changes_ = platform::Subscription(center, center.addObserver(
                                                  this, ui::kTextViewTextDidChangeNotification,
                                                  [this](const platform::Notification&) { followText(); }, this));
}

ui::Label* UMTextView::placeholderLabel() {
    if (!placeholderLabel_) {
        // The font is read once, here: a font given to the text view later does not reach a label
        // already made.
        placeholderLabel_ = ui::makeLabel(Rect::make(8, 4, 250, 28), font, Color::white(0.67));
        placeholderLabel_->setBackgroundColor(Color::clear());
        placeholderLabel_->userInteractionEnabled = false;
        addSubview(placeholderLabel_);
        placeholderLabel_->setHidden(!text().empty() || placeholder_.empty());
    }
    return placeholderLabel_.get();
}

void UMTextView::setPlaceholder(const std::string& text) {
    // If setPlaceholderColor() ran first, the label was made with an empty placeholder and so
    // starts hidden; the followText() call below brings it into sight.
    placeholder_ = text;
    placeholderLabel()->setText(text);
    followText();
}

void UMTextView::setPlaceholderColor(const Color& color) { placeholderLabel()->textColor = color; }
Color UMTextView::placeholderColor() const {
    return placeholderLabel_ ? placeholderLabel_->textColor : Color::white(0.67);
}

void UMTextView::followText() {
    if (placeholderLabel_) placeholderLabel_->setHidden(!text().empty());
}

void UMTextView::setTextAnnounced(std::string t) {
    setText(std::move(t));
    // Posted after the text is in place, because followText() reads text() to decide.
    platform::NotificationCenter::defaultCenter().post(ui::kTextViewTextDidChangeNotification, {}, nullptr, this);
}
