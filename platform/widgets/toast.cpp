/*
 * Puts a short text box on a view and takes it off again after a delay. show() dismisses earlier
 * toasts among the view's direct subviews, measures the text, places the box and starts a main run
 * loop timer that ends in dismiss(). The subview list is the record of what is showing, and
 * current() searches it.
 */
#include "platform/widgets/toast.h"

#include <cmath>

#include "platform/runtime/run_loop.h"

namespace platform::widgets {

namespace {
constexpr double kPadding = 10;
const Font kFont = Font::systemFont(14);
}  // namespace

Toast::Toast(const std::string& text) : text_(text) {
    setBackgroundColor(Color::black().withAlpha(0.75));
    layer().cornerRadius = 8;
    userInteractionEnabled = false;
    label_ = ui::make<ui::Label>();
    label_->setText(text);
    label_->font = kFont;
    label_->textColor = Color::white();
    label_->numberOfLines = 0;
    label_->textAlignment = ui::TextAlignment::Center;
    addSubview(label_);
}

Toast* Toast::current(ui::View* view) {
    if (!view) return nullptr;
    for (auto& s : view->subviews())
        if (auto* t = dynamic_cast<Toast*>(s.get())) return t;
    return nullptr;
}

std::shared_ptr<Toast> Toast::show(ui::View* view, const std::string& text, double seconds, ToastPosition position) {
    // These cases return before the old toast is dismissed, so an empty text leaves a showing
    // toast in place.
    if (!view || text.empty()) return nullptr;
    while (Toast* old = current(view)) old->dismiss();
    auto toast = std::make_shared<Toast>(text);
    const Rect b = view->bounds();
    // The margin leaves room for the padding: in a view 320 wide the text gets 320 * 0.8 - 20 =
    // 236.
    double maxWidth = b.width() * 0.8 - 2 * kPadding;
    Size s = measureText(text, kFont, maxWidth);
    double w = s.width + 2 * kPadding, h = s.height + 2 * kPadding;
    double y = position == ToastPosition::Top      ? b.y() + 80
               : position == ToastPosition::Center ? b.y() + (b.height() - h) / 2
                                                   : b.maxY() - 80 - h;
    toast->setFrame(Rect::make(std::round(b.x() + (b.width() - w) / 2), std::round(y), w, h));
    toast->label_->setFrame(Rect::make(kPadding, kPadding, s.width, s.height));
    view->addSubview(toast);
    // The toast keeps the timer, so a strong pointer in the callback would prolong the toast's
    // life.
    std::weak_ptr<Toast> weak = toast;
    toast->timer_ = RunLoop::main().postAfter(seconds > 0 ? seconds : kDefaultDuration, [weak] {
        if (auto t = weak.lock()) t->dismiss();
    });
    return toast;
}

void Toast::dismiss() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    // Holds a reference across the removal, since the superview may have the last one.
    auto keep = sharedView();
    removeFromSuperview();
}

}  // namespace platform::widgets
