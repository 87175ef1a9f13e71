/*
 * Chooses the image a view shows at this moment and works out the rectangle it covers. The size
 * methods and imageRect() go through currentImage(), so they follow animation frames and
 * highlighting. No timer runs here: the frame is computed from the clock and animStart_, where a
 * negative value means stopped.
 */
#include "platform/ui/image_view.h"

#include <cmath>

#include "platform/graphics/image.h"
#include "platform/runtime/clock.h"

namespace platform::ui {

ImageView::ImageView() {
    userInteractionEnabled = false;
    opaque = false;
}
ImageView::ImageView(const Rect& frame) : View(frame) {
    userInteractionEnabled = false;
    opaque = false;
}
ImageView::ImageView(ImagePtr img) : ImageView() {
    image = std::move(img);
    if (image) setFrame(Rect{{0, 0}, image->size()});
}

void ImageView::startAnimating() {
    if (animationImages.empty()) return;
    // Calling this during an animation starts it again from the first frame, with all repeats
    // ahead.
    animStart_ = platform::now();
}

void ImageView::stopAnimating() { animStart_ = -1; }

bool ImageView::isAnimating() const {
    if (animStart_ < 0 || animationImages.empty()) return false;
    if (animationRepeatCount <= 0) return true;
    // Length of one cycle: 15 images without a duration take 0.5 s, so a repeat count of 2 ends
    // after 1 s.
    double d = animationDuration > 0 ? animationDuration : animationImages.size() / 30.0;
    return platform::now() - animStart_ < d * animationRepeatCount;
}

ImagePtr ImageView::currentImage() const {
    if (isAnimating()) {
        double d = animationDuration > 0 ? animationDuration : animationImages.size() / 30.0;
        double t = std::fmod(platform::now() - animStart_, d) / d;
        // With 4 images over 2 s, 2.6 s after the start t is 0.3 and frame 1 shows. The min keeps
        // rounding from reaching past the last frame.
        size_t i = std::min(animationImages.size() - 1, size_t(t * animationImages.size()));
        return animationImages[i];
    }
    if (highlighted && highlightedImage) return highlightedImage;
    return image;
}

Size ImageView::sizeThatFits(Size) const {
    auto img = currentImage();
    return img ? img->size() : Size{0, 0};
}

Size ImageView::intrinsicContentSize() const {
    auto img = currentImage();
    return img ? img->size() : Size{-1, -1};
}

Rect ImageView::imageRect() const {
    auto img = currentImage();
    Rect b = bounds();
    if (!img) return b;
    Size s = img->size();
    if (s.width <= 0 || s.height <= 0) return b;
    // fx and fy share out the spare room: 0 is left or top, 1 right or bottom. An image larger
    // than the bounds makes it negative and overhangs.
    auto place = [&](double w, double h, double fx, double fy) {
        return Rect::make(b.x() + (b.width() - w) * fx, b.y() + (b.height() - h) * fy, w, h);
    };
    switch (contentMode) {
        case ContentMode::ScaleAspectFit: {
            double k = std::min(b.width() / s.width, b.height() / s.height);
            return place(s.width * k, s.height * k, 0.5, 0.5);
        }
        case ContentMode::ScaleAspectFill: {
            double k = std::max(b.width() / s.width, b.height() / s.height);
            return place(s.width * k, s.height * k, 0.5, 0.5);
        }
        case ContentMode::Center: return place(s.width, s.height, 0.5, 0.5);
        case ContentMode::Top: return place(s.width, s.height, 0.5, 0);
        case ContentMode::Bottom: return place(s.width, s.height, 0.5, 1);
        case ContentMode::Left: return place(s.width, s.height, 0, 0.5);
        case ContentMode::Right: return place(s.width, s.height, 1, 0.5);
        case ContentMode::TopLeft: return place(s.width, s.height, 0, 0);
        case ContentMode::TopRight: return place(s.width, s.height, 1, 0);
        case ContentMode::BottomLeft: return place(s.width, s.height, 0, 1);
        case ContentMode::BottomRight: return place(s.width, s.height, 1, 1);
        default: return b;
    }
}

}  // namespace platform::ui
