#pragma once
// The feedback input's text view: a placeholder shown while there is no
// text, and text set in code announced like typed text, so that the bar and
// the screen follow it.
#include <memory>
#include <string>

#include "platform/runtime/subscription.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"

class UMTextView : public platform::ui::TextView {
public:
    UMTextView();
    explicit UMTextView(const platform::Rect& frame);

    void setPlaceholder(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholderColor(const platform::Color& color);
    platform::Color placeholderColor() const;
    platform::ui::Label* placeholderLabel();
    // Sets the text and announces the change.
    void setTextAnnounced(std::string text);

private:
    void setUp();
    void followText();
    std::string placeholder_;
    std::shared_ptr<platform::ui::Label> placeholderLabel_;
    platform::Subscription changes_;
};
