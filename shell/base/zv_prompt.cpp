/*
 * Builds alerts and sheets whose buttons carry closures instead of going through a delegate. Each
 * maker lines up a list of actions in the platform's button order, hands it to onClicked and shows
 * the prompt before returning it. The clicked index then picks the action, so titles and actions
 * must be added in step.
 */
#include "shell/base/zv_prompt.h"

#include "foundation/lang/ms_localizable.h"
#include "platform/ui/alert.h"
#include "platform/ui/text_input.h"

namespace ui = platform::ui;

namespace {

using Actions = std::vector<std::function<void()>>;

// The handler of the clicked index: every action is let go at the first
// click, so none can run twice.
template <class Shown>
std::function<void(Shown&, int)> runOnce(Actions actions) {
    // Shared, because copies of a std::function would otherwise each own a list and could each run
    // an action.
    auto held = std::make_shared<Actions>(std::move(actions));
    return [held](Shown&, int index) {
        // The list is emptied before the action runs, so a second click arriving meanwhile finds
        // nothing; an index out of range or an empty action just closes.
        Actions now = std::move(*held);
        held->clear();
        if (index >= 0 && index < static_cast<int>(now.size()) && now[static_cast<std::size_t>(index)])
            now[static_cast<std::size_t>(index)]();
    };
}

}  // namespace

std::shared_ptr<ui::AlertView> ZVPrompt::alert(std::string title, std::string message, Button cancel,
                                               std::vector<Button> others) {
    std::vector<std::string> titles;
    Actions actions;
    // With a cancel title and others A and B, index 2 runs B; without one the cancel action is
    // left out and index 0 runs A.
    if (!cancel.title.empty()) actions.push_back(std::move(cancel.action));
    for (auto& b : others) {
        titles.push_back(b.title);
        actions.push_back(std::move(b.action));
    }
    auto a = ui::AlertView::make(std::move(title), std::move(message), {}, cancel.title, std::move(titles));
    a->onClicked = runOnce<ui::AlertView>(std::move(actions));
    a->show();
    return a;
}

std::shared_ptr<ui::AlertView> ZVPrompt::input(std::string title, std::string message, std::string cancelTitle,
                                               std::string confirmTitle,
                                               std::function<void(const std::string& text)> confirm) {
    auto a = ui::AlertView::make(std::move(title), std::move(message), {}, std::move(cancelTitle),
                                 {std::move(confirmTitle)});
    a->setAlertViewStyle(ui::AlertViewStyle::PlainTextInput);
    auto pending = std::make_shared<std::function<void(const std::string&)>>(std::move(confirm));
    a->onClicked = [pending](ui::AlertView& shown, int index) {
        // Any click, cancel included, uses up the confirm closure, but only the first other button
        // runs it.
        auto run = std::move(*pending);
        *pending = nullptr;
        if (index != shown.firstOtherButtonIndex() || !run) return;
        auto* field = shown.textFieldAtIndex(0);
        run(field ? field->text() : std::string());
    };
    a->show();
    return a;
}

std::shared_ptr<ui::ActionSheet> ZVPrompt::sheet(ui::View* in, std::string title, Button cancel,
                                                 std::vector<Button> others, Button destructive) {
    std::vector<std::string> titles;
    Actions actions;
    // The order must match the sheet's indexes: with a destructive button and two others, they are
    // 0, 1 and 2, and cancel is 3.
    if (!destructive.title.empty()) actions.push_back(std::move(destructive.action));
    for (auto& b : others) {
        titles.push_back(b.title);
        actions.push_back(std::move(b.action));
    }
    if (!cancel.title.empty()) actions.push_back(std::move(cancel.action));
    auto s = ui::ActionSheet::make(std::move(title), {}, cancel.title, destructive.title, std::move(titles));
    s->onClicked = runOnce<ui::ActionSheet>(std::move(actions));
    s->showInView(in);
    return s;
}

std::shared_ptr<ui::ActionSheet> ZVPrompt::pictureSource(ui::View* in, std::function<void()> camera,
                                                         std::function<void()> albums) {
    // No destructive button is passed, so the camera is index 0 and the albums index 1.
    return sheet(in, "", {MSLocalizedString("common.cancel"), nullptr},
                 {{MSLocalizedString("common.open_camera"), std::move(camera)},
                  {MSLocalizedString("common.open_albums"), std::move(albums)}});
}
