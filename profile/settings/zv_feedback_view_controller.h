#pragma once
#include <memory>

#include "platform/ui/text_input.h"
#include "shell/base/zv_base_view_controller.h"

// A plain feedback form: one text area with a placeholder laid over it and
// a send button. Sending hands the user over to the feedback conversation
// with the support (the screen the settings' feedback row opens), where the
// text is written again; nothing is sent from here. A tap beside the text
// area hides the keyboard.
class ZVFeedbackViewController : public ZVBaseViewController, public platform::ui::TextViewDelegate {
public:
    static constexpr const char* kClassName = "ZVFeedbackViewController";

    ZVFeedbackViewController();
    static void registerScreen();

    void viewDidLoad() override;
    void msLangInit() override;
    void goBack() override;
    void seedClick();
    void textViewDidChange(platform::ui::TextView&) override;

    std::shared_ptr<platform::ui::TextView> feedbackInfoTV;
    std::shared_ptr<platform::ui::Label> mTitleLabel, placeholderLabel;
    std::shared_ptr<platform::ui::Button> sendBtn, backBtn;

private:
    void showPlaceholder();
};
