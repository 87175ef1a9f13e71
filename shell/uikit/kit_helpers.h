#pragma once
// General helpers of the kit: images filled or resized, the bounding size of
// a text, and the all-Chinese test.
#include <memory>
#include <string>

#include "platform/graphics/font.h"
#include "platform/graphics/geometry.h"

namespace platform::gfx {
class Image;
}

class UIImageHelp {
public:
    using ImagePtr = std::shared_ptr<platform::gfx::Image>;
    // An image of one colour, 8 x 8 points unless a size is given.
    static ImagePtr imageWithColor(const platform::Color& color, platform::Size size = {8, 8});
    // The image drawn into the given size.
    static ImagePtr imageWithImageSimple(const ImagePtr& image, platform::Size size);
    // The size whose longer side is `sideMax`, the other in proportion.
    static platform::Size scaleImage(platform::Size size, double sideMax);
};

class NSStringValid {
public:
    // One or more characters, all from U+4E00 to U+9FA5.
    static bool isChinese(const std::string& text);
};

class Calculator {
public:
    // The size a text needs in a font within a maximum width and height.
    static platform::Size calculatSize(const std::string& text, double maxWidth, double maxHeight,
                                       const platform::Font& font);
};
