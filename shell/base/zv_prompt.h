#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class ActionSheet;
class AlertView;
class View;
}  // namespace platform::ui

// An alert or an action sheet whose buttons each carry their own action,
// over the platform's alert view and sheet. The chosen button's action runs
// once, on the tap; a dismissal by code runs none. A button without action
// only closes.
struct ZVPrompt {
    struct Button {
        std::string title;
        std::function<void()> action;
    };

    // The cancel button (when it has a title) comes first, the others after it.
    static std::shared_ptr<platform::ui::AlertView> alert(std::string title, std::string message, Button cancel,
                                                          std::vector<Button> others = {});
    // An alert with one text field: `confirm` receives what was typed.
    static std::shared_ptr<platform::ui::AlertView> input(std::string title, std::string message,
                                                          std::string cancelTitle, std::string confirmTitle,
                                                          std::function<void(const std::string& text)> confirm);
    // Shown in `in` (the key window when null): the destructive button (when it
    // has a title) first, the others, the cancel button last.
    static std::shared_ptr<platform::ui::ActionSheet> sheet(platform::ui::View* in, std::string title, Button cancel,
                                                            std::vector<Button> others, Button destructive = {});

    // The sheet that asks where a picture comes from: the camera or the albums.
    static std::shared_ptr<platform::ui::ActionSheet> pictureSource(platform::ui::View* in,
                                                                    std::function<void()> camera,
                                                                    std::function<void()> albums);

    // An action that calls `method` on the object while it lives.
    template <class T>
    static std::function<void()> call(std::weak_ptr<T> weak, void (T::*method)()) {
        return [weak = std::move(weak), method] {
            if (auto self = weak.lock()) ((*self).*method)();
        };
    }
};
