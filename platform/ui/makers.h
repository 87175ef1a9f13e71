#pragma once
// The one way screens make their common views and wire their controls, so
// that a screen needs no file-local maker of its own.
#include <memory>
#include <string>
#include <type_traits>

#include "platform/ui/controls.h"

namespace platform::ui {

// A label with its frame, font, colour and alignment set (the size form uses
// the system font). Text and the rest are set after.
std::shared_ptr<Label> makeLabel(const Rect& frame, const Font& font, const Color& color,
                                 TextAlignment align = TextAlignment::Left);
std::shared_ptr<Label> makeLabel(const Rect& frame, double fontSize, const Color& color,
                                 TextAlignment align = TextAlignment::Left);

// A custom button with its title colour for the normal state and a flat background.
std::shared_ptr<Button> makeButton(const Rect& frame, const Color& titleColor = Color::white(),
                                   const Color& background = Color::clear());

// A picture of the main bundle by name ("back_btn" finds back_btn.png, as the
// bundle looks resources up); nullptr when the bundle has none or it does not
// decode.
ImagePtr imageNamed(const std::string& name, const std::string& type = "png");

// Wires a control to a member function of its screen:
// `addTarget(*button, weakAs<Screen>(), &Screen::close)`. The action holds the
// screen weakly, so it never runs on a screen that is gone, and is keyed by
// it for Control::removeTarget.
template <class T, class Of>
int addTarget(Control& control, const std::weak_ptr<T>& target, void (Of::*method)(),
              unsigned events = ControlEventTouchUpInside) {
    static_assert(std::is_base_of_v<Of, T>);
    return control.addTarget(
        target.lock().get(),
        [target, method](Control&) {
            if (auto t = target.lock()) ((*t).*method)();
        },
        events);
}

}  // namespace platform::ui
