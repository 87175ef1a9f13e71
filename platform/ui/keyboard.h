#pragma once
#include "platform/runtime/json.h"
#include "platform/ui/ui_types.h"

namespace platform::ui {

// Keyboard notifications, posted through NotificationCenter::defaultCenter()
// with userInfo {kKeyboardFrameBeginKey: {x, y, width, height},
// kKeyboardFrameEndKey: {...}, kKeyboardAnimationDurationKey: seconds,
// kKeyboardAnimationCurveKey: 7}. Will-show is posted whenever a text input
// becomes first responder (again when focus moves between fields), will-hide
// when none is left; the did- forms follow on the next turn of the run loop.
inline constexpr const char* kKeyboardWillShowNotification = "KeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "KeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "KeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "KeyboardDidHideNotification";
inline constexpr const char* kKeyboardWillChangeFrameNotification = "KeyboardWillChangeFrameNotification";
inline constexpr const char* kKeyboardFrameBeginKey = "KeyboardFrameBegin";
inline constexpr const char* kKeyboardFrameEndKey = "KeyboardFrameEnd";
inline constexpr const char* kKeyboardAnimationDurationKey = "KeyboardAnimationDuration";
inline constexpr const char* kKeyboardAnimationCurveKey = "KeyboardAnimationCurve";

// The simulated on-screen keyboard.
class Keyboard {
public:
    static Keyboard& shared();

    bool isVisible() const { return visible_; }
    // In screen coordinates; below the screen while hidden.
    Rect frame() const;
    double height = 216;
    double animationDuration = 0.25;

    // Called by the responder machinery.
    void firstResponderChanged(Responder* now);
    // Back to hidden without notifications (between tests).
    void reset();

    // Reads a frame back from a notification's userInfo entry.
    static Rect rectFromJson(const Json& json);

private:
    void post(const char* will, const char* did, Rect begin, Rect end);
    bool visible_ = false;
};

}  // namespace platform::ui
