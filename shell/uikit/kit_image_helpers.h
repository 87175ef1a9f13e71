#pragma once
// Picture, button and alert helpers of the kit that no screen uses.
#include <memory>
#include <string>
#include <utility>

#include "platform/graphics/font.h"
#include "platform/graphics/geometry.h"
#include "platform/ui/controls.h"

namespace platform::gfx {
class Image;
}

using KitImagePtr = std::shared_ptr<platform::gfx::Image>;

class UIImageCut {
public:
    // The whole image fitted and centred into `size` on a clear background.
    static KitImagePtr clipImageWithScaleWithsize(const KitImagePtr& image, platform::Size size);
    // The same with corners of the given radius and a white border.
    static KitImagePtr clipImageWithScaleWithsize(const KitImagePtr& image, platform::Size size,
                                                  double roundedCornerImage, double borderSize);
};

class UIImageSplitImageIntoTwoParts {
public:
    // The left and right pieces of the image cut along a zig-zag through
    // its middle (eleven points a tenth of the height apart, a twentieth of
    // the width left and right of the centre line), each the image's size,
    // at the screen's scale.
    static std::pair<KitImagePtr, KitImagePtr> splitImageIntoTwoParts(const KitImagePtr& image);
};

class UIImageViewDim {
public:
    // Three box-blur passes of width c - 1 - c % 2 pixels, c = level x 100
    // for levels 0.1 to 2, else 50; edges extended.
    static KitImagePtr blurryImage(const KitImagePtr& image, double blurLevel);
    static int boxWidthForBlurLevel(double blurLevel);
};

class UIButtonHelp {
public:
    using Action = platform::ui::Control::Action;
    // One-colour background pictures for the normal and pressed states.
    static void setBackgroundColorNormal(platform::ui::Button& button, const platform::Color& normal,
                                         const platform::Color& highlighted);
    // Stretchable file pictures (caps = the insets) behind, an image and a
    // title in front, the action on touch-up-inside.
    static std::shared_ptr<platform::ui::Button> buttonWithNormalImageName(
        const std::string& normalImageName, const std::string& highlightedImageName,
        const platform::EdgeInsets& edgeInsets, const std::string& layerImageName, const std::string& titleName,
        const platform::Font& titleFont, Action action);
    static std::shared_ptr<platform::ui::Button> buttonWithSelectedImageName(const std::string& selectedImageName,
                                                                             const std::string& disabledImageName,
                                                                             const platform::EdgeInsets& edgeInsets);
    static std::shared_ptr<platform::ui::Button> buttonWithNormalTitleColor(const platform::Color& normal,
                                                                            const platform::Color& highlighted);
    static std::shared_ptr<platform::ui::Button> buttonWithTitle(const std::string& title,
                                                                 const platform::Color& titleColor,
                                                                 const platform::Color& backgroundColor, Action action);
};

class UIButtonZVButton {
public:
    // "half_btn_bg" (pressed "half_btn_bg_hover", disabled
    // "half_btn_bg_disabled") or "full_btn_bg" ("full_btn_bg_hover") behind
    // a title in the system font of that size, with the alpha, added to the
    // superview.
    static std::shared_ptr<platform::ui::Button> halfBtnWithTitle(const std::string& title, double font,
                                                                  platform::ui::Control::Action action, double alpha,
                                                                  platform::ui::View* superView);
    static std::shared_ptr<platform::ui::Button> fullBtnWithTitle(const std::string& title, double font, double alpha,
                                                                  platform::ui::View* superView);
};

class UIAlertControllerTTMAppearance {
public:
    // Every label under the alert's view gets the font; or a font of that
    // name at the label's own size.
    static void changeTitleFont(platform::ui::View& alertView, const platform::Font& font);
    static void changeTitleFontWithName(platform::ui::View& alertView, const std::string& fontName);
};
