#pragma once
#include <string>

#include "platform/ui/text_input.h"

// The chat bar's text view: a multi-line input that draws its placeholder
// while it is empty.
class XHMessageTextView : public platform::ui::TextView {
public:
    XHMessageTextView();
    explicit XHMessageTextView(const platform::Rect& frame);

    const std::string& placeHolder() const { return placeHolder_; }
    // A text longer than one line's characters is cut to that less 8,
    // trimmed, and "..." appended.
    void setPlaceHolder(const std::string& placeHolder);
    const platform::Color& placeHolderTextColor() const { return placeHolderTextColor_; }
    void setPlaceHolderTextColor(const platform::Color& color);

    // 33 on a phone, 109 on other devices.
    static std::size_t maxCharactersPerLine();
    static std::size_t numberOfLinesForMessage(const std::string& text);
    std::size_t numberOfLinesOfText() const { return numberOfLinesForMessage(text()); }

    bool drawsContent() const override { return true; }
    void drawRect(platform::gfx::Context& context, const platform::Rect& rect) override;

private:
    void setup();
    std::string placeHolder_;
    platform::Color placeHolderTextColor_ = platform::Color::white(0.7);
};

// A text view that shows its placeholder as its own grey text while empty
// and not being edited.
class EMTextView : public platform::ui::TextView {
public:
    EMTextView();
    explicit EMTextView(const platform::Rect& frame);

    // "" while the placeholder shows. (Hides the text view's own reading.)
    std::string text() const;
    // A non-empty text in the content colour; an empty one changes nothing.
    void setText(const std::string& text);
    void setTextColor(const platform::Color& color);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    const platform::Color& placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(const platform::Color& color) { placeholderColor_ = color; }
    bool isShowingPlaceholder() const;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    void applyEndOfEditing();
    std::string placeholder_;
    platform::Color placeholderColor_ = platform::Color::white(0.7);
    platform::Color contentColor_ = platform::Color::black();
};
