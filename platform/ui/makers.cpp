/*
 * Builds the views screens use most and finds bundle pictures; the size form of makeLabel() goes
 * through the font form, so both set a label up the same way.
 */
#include "platform/ui/makers.h"

#include "platform/graphics/image.h"
#include "platform/runtime/bundle.h"

namespace platform::ui {

std::shared_ptr<Label> makeLabel(const Rect& frame, const Font& font, const Color& color, TextAlignment align) {
    auto label = std::make_shared<Label>(frame);
    label->font = font;
    label->textColor = color;
    label->textAlignment = align;
    return label;
}

std::shared_ptr<Label> makeLabel(const Rect& frame, double fontSize, const Color& color, TextAlignment align) {
    return makeLabel(frame, Font::systemFont(fontSize), color, align);
}

std::shared_ptr<Button> makeButton(const Rect& frame, const Color& titleColor, const Color& background) {
    auto button = std::make_shared<Button>(frame);
    button->setTitleColor(titleColor);
    // The qualified name calls View's own version directly, whatever Button does under that name.
    button->View::setBackgroundColor(background);
    return button;
}

ImagePtr imageNamed(const std::string& name, const std::string& type) {
    // A missing resource ends here as nullptr, before any attempt to read a file.
    auto path = Bundle::main().pathForResource(name, type);
    return path ? gfx::Image::fromFile(*path) : nullptr;
}

}  // namespace platform::ui
