#pragma once
// General helpers of the kit: images filled or resized, the bounding size of
// a text, and the all-Chinese test.
#include <memory>
#include <string>

#include "platform/graphics/font.h"
#include "platform/graphics/geometry.h"

namespace platform::gfx {
class Image;
enum class Orientation;
}  // namespace platform::gfx
namespace platform::ui {
class View;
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

    // Picture helpers no screen uses.
    // The pixels turned upright from the orientation they were stored in
    // (Down: half a turn; Left/Right: a quarter; mirrored ones flipped too);
    // an Up image is given back as it is.
    static ImagePtr updateImageOrientation(const ImagePtr& image, platform::gfx::Orientation orientation);
    // Redrawn into `size` at the screen's scale.
    static ImagePtr shrinkImage(const ImagePtr& image, platform::Size size);
    // A file of the main bundle's folder, read afresh (nothing cached).
    static ImagePtr imageNoCache(const std::string& name);
    // Stretchable from a left and a top cap (12 when below 1); the middle
    // point stretches.
    static ImagePtr stretchableImage(const ImagePtr& image, const platform::EdgeInsets& edgeInsets);
    // resources/<bundle>/<path>/<name> of the main bundle.
    static ImagePtr imageFromBundle(const std::string& bundle, const std::string& path, const std::string& imageName);
    // A snapshot of a view at its frame size; of the key window cut to the
    // rectangle's size (from its top left).
    static ImagePtr imageWithView(platform::ui::View& view, const platform::Rect& rect);
    static ImagePtr imageWithWindowRect(const platform::Rect& rect);
    // The image at its own size, its centre on the centre of a `size` canvas
    // of scale 2.
    static ImagePtr imageWithImageCenterSimple(const ImagePtr& image, platform::Size size);
    // The centre of the image cut to the aspect ratio of `size`.
    static ImagePtr croppedImageCenterSimple(const ImagePtr& image, platform::Size size);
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
