#pragma once
#include <memory>
#include <string>

#include "platform/ui/view.h"

namespace platform {
class Timer;
}
namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

// The overlay in the middle of the chat while the record button is held:
// a translucent grey box whose microphone follows the recorder's level 20
// times a second, and the hint that says how to cancel.
class DXRecordView : public platform::ui::View {
public:
    static constexpr double kLevelInterval = 0.05;

    explicit DXRecordView(const platform::Rect& frame);
    ~DXRecordView() override;

    std::shared_ptr<platform::Timer> timer;
    std::shared_ptr<platform::ui::ImageView> recordAnimationView;
    std::shared_ptr<platform::ui::Label> textLabel;

    void recordButtonTouchDown();
    void recordButtonTouchUpInside();
    void recordButtonTouchUpOutside();
    void recordButtonDragInside();
    void recordButtonDragOutside();
    void setVoiceImage();

    // "VoiceSearchFeedback001" for no level up to "...020" above 0.9, in
    // steps of 0.05 (each step's upper end included).
    static std::string voiceImageNameForLevel(double meter);

private:
    void stopTimer();
};

// A view with a one-line text field; nothing makes one today.
class ZVChatInputView : public platform::ui::View {
public:
    using View::View;
    std::weak_ptr<platform::ui::View> inputTF;
};
