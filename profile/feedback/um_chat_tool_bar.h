#pragma once
// The feedback conversation's input bar: a growing text view with its
// placeholder, Send, a photo button and, when the service offers voice, a
// toggle to a hold-to-speak button. The bar only shows and collects; the
// screen wires its buttons.
#include <memory>
#include <string>

#include "platform/runtime/subscription.h"
#include "platform/ui/controls.h"
#include "platform/ui/text_input.h"

class UMTextView;

class UMChatToolBar : public platform::ui::View, public platform::ui::TextViewDelegate {
public:
    static constexpr double kHeight = 44;
    static constexpr std::size_t kMaxUnits = 2000;
    static constexpr const char* kAudioAskedKey = "audioAuthAlreadyRequested";

    explicit UMChatToolBar(const platform::Rect& frame);
    // After making: the text view's delegate and the bar's own actions.
    void setUp();

    void setIsAudioEnabled(bool enabled);
    bool isAudioEnabled() const { return isAudioEnabled_; }
    bool isAudioInput() const { return isAudioInput_; }
    bool textValid() const { return textValid_; }
    // The text trimmed of spaces and tabs at both ends (line breaks stay).
    std::string textContent() const;
    void cleanInputText();
    // Back to the plain text state after a send (only NO is used).
    void setIsEditMode(bool editMode);
    void toggleInputTypeButtonPressed();

    // 1 to 2000 UTF-16 units once spaces and line breaks are trimmed.
    static bool isValidText(const std::string& text);

    std::shared_ptr<UMTextView> inputTextView;
    std::shared_ptr<platform::ui::Button> rightButton, plusButton, recordButton;
    platform::ui::Button* leftButton();

    void layoutSubviews() override;
    void textViewDidChange(platform::ui::TextView&) override {}

private:
    void textDidUpdate();
    void checkRightButton();
    std::shared_ptr<platform::ui::Button> leftButton_;
    bool isAudioEnabled_ = false, isAudioInput_ = false, textValid_ = false;
    platform::Subscription changes_;
};
