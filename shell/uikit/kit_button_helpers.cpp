/*
 * Builds buttons from titles, colours and named images, and changes the fonts of labels inside an
 * alert's view. The factories start from a custom-type button, set looks per control state and
 * return it to the caller, with two small helpers sharing the stretching of images and the common
 * set-up. The alert functions share one recursive walk that lets them differ only in how a label's
 * new font is derived.
 */
#include "platform/graphics/image.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "shell/uikit/kit_helpers.h"
#include "shell/uikit/kit_image_helpers.h"

using platform::ui::Button;

namespace {

// The insets mark the borders that keep their size when the image is stretched to the button; with
// 10 on all sides, the 10 by 10 corners stay undistorted. An unknown image name yields null
// instead of failing.
KitImagePtr kitCapped(const std::string& name, const platform::EdgeInsets& insets) {
    auto image = platform::ui::imageNamed(name);
    return image ? image->resizable(insets) : nullptr;
}

// Walks the whole tree below the view, not just its direct children, and leaves the view itself
// alone. The callback receives the label's present font, so a caller can replace it entirely or
// keep parts of it.
void kitLabelsTakeFont(platform::ui::View& view, const std::function<platform::Font(const platform::Font&)>& font) {
    for (const auto& sub : view.subviews()) {
        if (auto* label = dynamic_cast<platform::ui::Label*>(sub.get())) label->font = font(label->font);
        kitLabelsTakeFont(*sub, font);
    }
}

std::shared_ptr<Button> kitBackedButton(const std::string& title, double font, double alpha,
                                        platform::ui::View* superView) {
    auto b = Button::withType(platform::ui::ButtonType::Custom);
    b->setTitle(title);
    if (b->titleLabel()) b->titleLabel()->font = platform::Font::systemFont(font);
    // Alpha covers the whole button, so title and background image fade together.
    b->setAlpha(alpha);
    // With a null parent the button stays unattached and the caller has to place it; otherwise it
    // is already a subview on return. No frame is set in either case.
    if (superView) superView->addSubview(b);
    return b;
}

}  // namespace

void UIButtonHelp::setBackgroundColorNormal(Button& button, const platform::Color& normal,
                                            const platform::Color& highlighted) {
    // A view's background colour has no per-state variants, so each colour becomes an image, which
    // can be set per state. The button then switches colours by itself while pressed.
    button.setBackgroundImage(UIImageHelp::imageWithColor(normal), platform::ui::ControlStateNormal);
    button.setBackgroundImage(UIImageHelp::imageWithColor(highlighted), platform::ui::ControlStateHighlighted);
}

std::shared_ptr<Button> UIButtonHelp::buttonWithNormalImageName(
    const std::string& normalImageName, const std::string& highlightedImageName, const platform::EdgeInsets& edgeInsets,
    const std::string& layerImageName, const std::string& titleName, const platform::Font& titleFont, Action action) {
    auto b = Button::withType(platform::ui::ButtonType::Custom);
    b->setBackgroundImage(kitCapped(normalImageName, edgeInsets), platform::ui::ControlStateNormal);
    b->setBackgroundImage(kitCapped(highlightedImageName, edgeInsets), platform::ui::ControlStateHighlighted);
    // This image lies over the stretched background and is not stretched with the insets. An empty
    // name means no such image, and the lookup is skipped.
    if (!layerImageName.empty()) b->setImage(platform::ui::imageNamed(layerImageName));
    b->setTitle(titleName);
    if (b->titleLabel()) b->titleLabel()->font = titleFont;
    // An empty action is not registered, so the button then does nothing on a tap until the caller
    // adds a target.
    if (action) b->addTarget(std::move(action), platform::ui::ControlEventTouchUpInside);
    return b;
}

// Covers only the selected and disabled looks; the normal background, the title and the action are
// left to the caller.
std::shared_ptr<Button> UIButtonHelp::buttonWithSelectedImageName(const std::string& selectedImageName,
                                                                  const std::string& disabledImageName,
                                                                  const platform::EdgeInsets& edgeInsets) {
    auto b = Button::withType(platform::ui::ButtonType::Custom);
    b->setBackgroundImage(kitCapped(selectedImageName, edgeInsets), platform::ui::ControlStateSelected);
    b->setBackgroundImage(kitCapped(disabledImageName, edgeInsets), platform::ui::ControlStateDisabled);
    return b;
}

std::shared_ptr<Button> UIButtonHelp::buttonWithNormalTitleColor(const platform::Color& normal,
                                                                 const platform::Color& highlighted) {
    auto b = Button::withType(platform::ui::ButtonType::Custom);
    b->setTitleColor(normal, platform::ui::ControlStateNormal);
    b->setTitleColor(highlighted, platform::ui::ControlStateHighlighted);
    return b;
}

// The background is one plain colour for all states, so pressing does not change it;
// setBackgroundColorNormal() gives a separate pressed colour.
std::shared_ptr<Button> UIButtonHelp::buttonWithTitle(const std::string& title, const platform::Color& titleColor,
                                                      const platform::Color& backgroundColor, Action action) {
    auto b = Button::withType(platform::ui::ButtonType::Custom);
    b->setTitle(title);
    b->setTitleColor(titleColor);
    b->setBackgroundColor(backgroundColor);
    if (action) b->addTarget(std::move(action), platform::ui::ControlEventTouchUpInside);
    return b;
}

std::shared_ptr<Button> UIButtonZVButton::halfBtnWithTitle(const std::string& title, double font,
                                                           platform::ui::Control::Action action, double alpha,
                                                           platform::ui::View* superView) {
    // The button may already be in superView while its images and action are still being set, so
    // the order in which callers see it is parent first, looks second.
    auto b = kitBackedButton(title, font, alpha, superView);
    b->setBackgroundImage(platform::ui::imageNamed("half_btn_bg"), platform::ui::ControlStateNormal);
    b->setBackgroundImage(platform::ui::imageNamed("half_btn_bg_hover"), platform::ui::ControlStateHighlighted);
    b->setBackgroundImage(platform::ui::imageNamed("half_btn_bg_disabled"), platform::ui::ControlStateDisabled);
    if (action) b->addTarget(std::move(action), platform::ui::ControlEventTouchUpInside);
    return b;
}

// Differs from the half variant in taking no action and setting no disabled image, so the caller
// adds the target itself.
std::shared_ptr<Button> UIButtonZVButton::fullBtnWithTitle(const std::string& title, double font, double alpha,
                                                           platform::ui::View* superView) {
    auto b = kitBackedButton(title, font, alpha, superView);
    b->setBackgroundImage(platform::ui::imageNamed("full_btn_bg"), platform::ui::ControlStateNormal);
    b->setBackgroundImage(platform::ui::imageNamed("full_btn_bg_hover"), platform::ui::ControlStateHighlighted);
    return b;
}

// Gives the same font, size included, to the labels at any depth, not just to a title. The label's
// own font is ignored.
void UIAlertControllerTTMAppearance::changeTitleFont(platform::ui::View& alertView, const platform::Font& font) {
    kitLabelsTakeFont(alertView, [&](const platform::Font&) { return font; });
}

void UIAlertControllerTTMAppearance::changeTitleFontWithName(platform::ui::View& alertView,
                                                             const std::string& fontName) {
    // Only the typeface changes: labels of 17 and 13 points keep those sizes, so the difference
    // between larger and smaller text survives.
    kitLabelsTakeFont(alertView, [&](const platform::Font& own) { return platform::Font::named(fontName, own.size); });
}
