#pragma once
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {

// Shows an image in its content mode. Animation frames step on the run-loop
// clock (currentImage() picks the frame for "now").
class ImageView : public View {
public:
    ImageView();
    explicit ImageView(const Rect& frame);
    // Sized to the image.
    explicit ImageView(ImagePtr image);

    ImagePtr image;
    ImagePtr highlightedImage;
    bool highlighted = false;

    std::vector<ImagePtr> animationImages;
    double animationDuration = 0;  // 0: 1/30 s per frame
    int animationRepeatCount = 0;  // 0: for ever
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;

    // The image to draw now: an animation frame, the highlighted or the plain image.
    ImagePtr currentImage() const;
    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;
    // Where the image lands inside the bounds in the current content mode.
    Rect imageRect() const;

private:
    double animStart_ = -1;
};

}  // namespace platform::ui
