/*
 * Gives a button a resting and a pressed background colour that follow its touches. Both colours
 * live in one table for the whole process, keyed by the button's address, and each entry watches
 * its owner so that a new button at a reused address doesn't inherit old colours. The
 * three-argument setter stores the colours and registers the touch handlers; these look the
 * colours up again at each touch, so a colour changed later counts from the next touch on. The
 * table has no lock, so calls belong on one thread.
 */
#include "shell/uikit/ui_button_set_color.h"

#include <map>
#include <memory>

#include "platform/ui/controls.h"

using platform::Color;
namespace ui = platform::ui;

namespace {
struct Colors {
    std::weak_ptr<ui::Responder> owner;  // a dead owner's entry is stale
    std::optional<Color> normal, highlight;
};

std::map<const ui::Button*, Colors>& table() {
    static std::map<const ui::Button*, Colors> t;
    return t;
}

// The button's entry, made when missing; stale entries are dropped on the way.
Colors& colorsOf(const ui::Button& button) {
    auto& t = table();
    // erase returns the following entry, so the walk goes on without touching the removed one.
    for (auto it = t.begin(); it != t.end();) it = it->second.owner.expired() ? t.erase(it) : std::next(it);
    auto& entry = t[&button];
    // A fresh entry has an empty owner, which also counts as expired. The button must be held by a
    // shared_ptr: otherwise weak_from_this is empty and the entry stays stale.
    if (entry.owner.expired()) {
        entry = Colors{};
        entry.owner = const_cast<ui::Button&>(button).weak_from_this();
    }
    return entry;
}

// Only looks: it neither makes an entry nor drops stale ones, so reading a colour leaves the table
// unchanged.
const Colors* findColors(const ui::Button& button) {
    auto it = table().find(&button);
    if (it == table().end() || it->second.owner.expired()) return nullptr;
    return &it->second;
}

// Marks the targets this category adds, so they can be removed before re-adding.
const char kTargetOwner = 0;
constexpr unsigned kToNormalEvents =
    ui::ControlEventTouchUpInside | ui::ControlEventTouchDragExit | ui::ControlEventTouchCancel;
}  // namespace

void UIButtonSetColorForState::setNormalColor(Button& button, const Color& normal, const Color& highlight) {
    button.setBackgroundColor(normal);
    auto& c = colorsOf(button);
    c.normal = normal;
    c.highlight = highlight;
    // Removes by owner mark, so targets added by others for the same events stay.
    button.removeTarget(&kTargetOwner, ui::ControlEventTouchDown | kToNormalEvents);
    button.addTarget(
        &kTargetOwner, [](ui::Control& b) { toHighlightColor(static_cast<Button&>(b)); }, ui::ControlEventTouchDown);
    button.addTarget(
        &kTargetOwner, [](ui::Control& b) { toNormalColor(static_cast<Button&>(b)); }, kToNormalEvents);
}

void UIButtonSetColorForState::toNormalColor(Button& button) {
    if (auto c = findColors(button); c && c->normal) button.setBackgroundColor(*c->normal);
}

void UIButtonSetColorForState::toHighlightColor(Button& button) {
    if (auto c = findColors(button); c && c->highlight) button.setBackgroundColor(*c->highlight);
}

std::optional<Color> UIButtonSetColorForState::normalColor(const Button& button) {
    auto c = findColors(button);
    return c ? c->normal : std::nullopt;
}

// Only stores the colour: the background changes when toNormalColor next runs, and no touch
// handlers are added.
void UIButtonSetColorForState::setNormalColor(Button& button, const Color& color) { colorsOf(button).normal = color; }

std::optional<Color> UIButtonSetColorForState::highlightColor(const Button& button) {
    auto c = findColors(button);
    return c ? c->highlight : std::nullopt;
}

void UIButtonSetColorForState::setHighlightColor(Button& button, const Color& color) {
    colorsOf(button).highlight = color;
}
