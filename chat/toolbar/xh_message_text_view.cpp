/*
 * Provides two text views with a hint for an empty field, built in different ways.
 * XHMessageTextView keeps the hint apart and draws it over its empty content, shortened when it is
 * set. EMTextView writes the hint into its own text in another colour, and so its text() has to
 * hide it from callers. Gaining focus takes that hint out, and losing focus puts it back if
 * nothing was entered.
 */
#include "chat/toolbar/xh_message_text_view.h"

#include "platform/graphics/context.h"
#include "platform/runtime/device.h"
#include "platform/runtime/notification_center.h"

namespace ui = platform::ui;
namespace gfx = platform::gfx;
using platform::Color;
using platform::Rect;

namespace {
std::string messageTextTrim(const std::string& s) {
    const char* space = " \t\r\n\v\f";
    const auto b = s.find_first_not_of(space);
    // A string of nothing but white space has no first character to keep, and substr would throw
    // if given npos as its start.
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(space) - b + 1);
}
}  // namespace

XHMessageTextView::XHMessageTextView() : XHMessageTextView(Rect{}) {}

XHMessageTextView::XHMessageTextView(const Rect& frame) : TextView(frame) { setup(); }

void XHMessageTextView::setup() {
    font = platform::Font::systemFont(16);
    textColor = Color::black();
    setBackgroundColor(Color::white());
    autoresizingMask = ui::AutoresizingFlexibleWidth;
    scrollIndicatorInsets = {10, 0, 10, 8};
    setContentInset({});
    scrollEnabled = true;
    scrollsToTop = false;
    userInteractionEnabled = true;
    keyboardType = ui::KeyboardType::Default;
    returnKeyType = ui::ReturnKeyType::Default;
    textAlignment = ui::TextAlignment::Left;
}

void XHMessageTextView::setPlaceHolder(const std::string& placeHolder) {
    if (placeHolder == placeHolder_) return;
    std::string shown = placeHolder;
    const std::size_t perLine = maxCharactersPerLine();
    if (ui::utf16Length(shown) > perLine) {
        // The limit is in UTF-16 units and substr works in bytes, so the offset is converted
        // first. On a phone 33 - 8 keeps 25 units, elsewhere 109 - 8 keeps 101; trimming
        // afterwards can shorten that further and avoids a gap before the dots.
        shown = shown.substr(0, ui::utf8Offset(shown, perLine - 8));
        shown = messageTextTrim(shown) + "...";
    }
    placeHolder_ = shown;
    setNeedsDisplay();
}

void XHMessageTextView::setPlaceHolderTextColor(const Color& color) {
    if (color == placeHolderTextColor_) return;
    placeHolderTextColor_ = color;
    setNeedsDisplay();
}

std::size_t XHMessageTextView::maxCharactersPerLine() {
    return platform::Device::current().idiom == platform::DeviceIdiom::Phone ? 33 : 109;
}

std::size_t XHMessageTextView::numberOfLinesForMessage(const std::string& text) {
    return ui::utf16Length(text) / maxCharactersPerLine() + 1;
}

void XHMessageTextView::drawRect(gfx::Context& context, const Rect& rect) {
    // The hint gives way as soon as there is any text.
    if (!text().empty() || placeHolder_.empty()) return;
    gfx::AttributedText t(placeHolder_, font, placeHolderTextColor_);
    t.alignment = textAlignment == ui::TextAlignment::Center  ? gfx::TextAlignment::Center
                  : textAlignment == ui::TextAlignment::Right ? gfx::TextAlignment::Right
                                                              : gfx::TextAlignment::Left;
    t.lineBreak = gfx::LineBreak::TruncateTail;
    t.maxLines = 1;
    context.drawText(t, Rect::make(rect.x() + 10, rect.y() + 7, rect.width(), rect.height()));
}

EMTextView::EMTextView() : EMTextView(Rect{}) {}

EMTextView::EMTextView(const Rect& frame) : TextView(frame) {}

// Text equal to the placeholder is not enough: the colour must match as well. This lets the same
// words entered by the user count as content, provided the two colours differ.
bool EMTextView::isShowingPlaceholder() const {
    return !placeholder_.empty() && TextView::text() == placeholder_ && textColor == placeholderColor_;
}

std::string EMTextView::text() const { return isShowingPlaceholder() ? std::string() : TextView::text(); }

void EMTextView::setText(const std::string& text) {
    if (text.empty()) return;
    textColor = contentColor_;
    TextView::setText(text);
}

void EMTextView::setTextColor(const Color& color) {
    textColor = color;
    // Remembered separately because textColor is overwritten while the placeholder shows; later
    // edits restore the colour from here.
    contentColor_ = color;
    setNeedsDisplay();
}

void EMTextView::setPlaceholder(const std::string& placeholder) {
    placeholder_ = placeholder;
    applyEndOfEditing();
}

// Settles what an unfocused view shows. Content gets its own colour back, while an empty view, or
// one already showing the placeholder, gets the placeholder text and colour. The base class text()
// is used because the override would report the placeholder as empty.
void EMTextView::applyEndOfEditing() {
    if (!TextView::text().empty() && !isShowingPlaceholder()) {
        textColor = contentColor_;
    } else {
        textColor = placeholderColor_;
        TextView::setText(placeholder_);
    }
    setNeedsDisplay();
}

void EMTextView::didBecomeFirstResponder() {
    // The placeholder is real text in the base view, so it has to be removed before typing starts
    // or new characters would join it.
    if (isShowingPlaceholder()) {
        TextView::setText("");
        textColor = contentColor_;
    }
    TextView::didBecomeFirstResponder();
}

void EMTextView::didResignFirstResponder() {
    applyEndOfEditing();
    TextView::didResignFirstResponder();
}
