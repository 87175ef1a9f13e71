/*
 * Turns changes of first responder into the visibility of a simulated keyboard and into the
 * notifications that describe its move. A single flag on one process-wide object is the state
 * behind it; the frame is worked out from that flag and the current screen bounds, so reading it
 * before and after the flip gives the begin and end frames.
 */
#include "platform/ui/keyboard.h"

#include "platform/runtime/device.h"
#include "platform/runtime/json.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/responder.h"

namespace platform::ui {

namespace {
Json rectJson(const Rect& r) { return Json{{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}}; }
}  // namespace

Keyboard& Keyboard::shared() {
    static Keyboard k;
    return k;
}

Rect Keyboard::frame() const {
    Rect screen = Device::current().screenBounds;
    double y = visible_ ? screen.height() - height : screen.height();
    return Rect::make(0, y, screen.width(), height);
}

void Keyboard::reset() { visible_ = false; }

Rect Keyboard::rectFromJson(const Json& j) {
    if (!j.is_object()) return {};
    return Rect::make(j.value("x", 0.0), j.value("y", 0.0), j.value("width", 0.0), j.value("height", 0.0));
}

void Keyboard::post(const char* will, const char* did, Rect begin, Rect end) {
    Json info{{kKeyboardFrameBeginKey, rectJson(begin)},
              {kKeyboardFrameEndKey, rectJson(end)},
              {kKeyboardAnimationDurationKey, animationDuration},
              {kKeyboardAnimationCurveKey, 7}};
    auto& nc = NotificationCenter::defaultCenter();
    nc.post(kKeyboardWillChangeFrameNotification, {}, info);
    nc.post(will, {}, info);
    std::string didName = did;
    // Runs after this call has returned, so the block holds its own copies of the name and the
    // info.
    RunLoop::main().post([didName, info] { NotificationCenter::defaultCenter().post(didName, {}, info); });
}

void Keyboard::firstResponderChanged(Responder* now) {
    bool wants = now && now->showsKeyboard();
    // Must be read before visible_ changes. On a screen 480 high, showing from hidden gives y 480
    // here and 264 afterwards; moving between two fields gives 264 both times.
    Rect begin = frame();
    if (wants) {
        visible_ = true;
        post(kKeyboardWillShowNotification, kKeyboardDidShowNotification, begin, frame());
    } else if (visible_) {
        visible_ = false;
        post(kKeyboardWillHideNotification, kKeyboardDidHideNotification, begin, frame());
    }
}

}  // namespace platform::ui
