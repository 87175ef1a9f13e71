#pragma once
#include <memory>
#include <string>

#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace platform {
class Timer;
}

namespace platform::widgets {

enum class ToastPosition { Top, Center, Bottom };

// A short message in a dark rounded box over a view, gone after a while
// (run loop clock). A new toast in the same view replaces the old one.
class Toast : public ui::View {
public:
    static constexpr double kDefaultDuration = 2.0;

    static std::shared_ptr<Toast> show(ui::View* view, const std::string& text, double seconds = kDefaultDuration,
                                       ToastPosition position = ToastPosition::Bottom);
    // The toast shown in a view now (null when none).
    static Toast* current(ui::View* view);

    explicit Toast(const std::string& text);
    const std::string& text() const { return text_; }
    ui::Label* label() const { return label_.get(); }
    void dismiss();

private:
    std::string text_;
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<Timer> timer_;
};

}  // namespace platform::widgets
