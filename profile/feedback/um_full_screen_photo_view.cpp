/*
 * Animates one image between a thumbnail's rectangle and the screen, with opened_ as the gate
 * between the two directions. setUp installs the tap, addImage starts the opening and takes its
 * end frames from resetViewFrame, and dismissView runs the way back and then the caller's
 * callback. setUp and addImage need the object to be held by a shared_ptr already, because their
 * handlers reach it through weakAs.
 */
#include "profile/feedback/um_full_screen_photo_view.h"

#include <algorithm>

#include "platform/graphics/image.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"
#include "platform/ui/window.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

UMFullScreenPhotoView::UMFullScreenPhotoView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::clear());
    backdrop = std::make_shared<ui::View>(ui::Screen::bounds());
    backdrop->setBackgroundColor(Color::black());
    backdrop->setAlpha(0);
    addSubview(backdrop);
}

void UMFullScreenPhotoView::setUp() {
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    std::weak_ptr<UMFullScreenPhotoView> weak = weakAs<UMFullScreenPhotoView>();
    tap->addTarget([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->dismissView();
    });
    addGestureRecognizer(tap);
}

void UMFullScreenPhotoView::addImage(const std::shared_ptr<platform::gfx::Image>& image, const Rect& thumbRect,
                                     std::function<void()> dismissed) {
    originalThumbRect_ = thumbRect;
    thumbRect_ = thumbRect;
    dismissed_ = std::move(dismissed);
    imageView = std::make_shared<ui::ImageView>(thumbRect_);
    imageView->image = image;
    imageView->userInteractionEnabled = false;
    imageView->setAlpha(0.1);
    addSubview(imageView);
    // Stays false until the opening animation completes, so dismissView ignores a tap made while
    // the picture is still growing.
    opened_ = false;
    std::weak_ptr<UMFullScreenPhotoView> weak = weakAs<UMFullScreenPhotoView>();
    ui::animate(
        kAnimationSeconds,
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            self->backdrop->setAlpha(1);
            self->resetViewFrame();
            self->imageView->setAlpha(1);
        },
        [weak](bool) {
            if (auto self = weak.lock()) self->opened_ = true;
        });
}

void UMFullScreenPhotoView::resetViewFrame() {
    const Rect screen = ui::Screen::bounds();
    setFrame(screen);
    if (!backdrop->superview()) insertSubview(backdrop, 0);
    backdrop->setFrame(screen);
    thumbRect_ = originalThumbRect_;
    if (!imageView || !imageView->image) return;
    const auto size = imageView->image->size();
    const double sw = screen.size.width, sh = screen.size.height;
    // A picture that fits the screen both ways is centred at its own size, never enlarged.
    if (size.width <= sw && size.height <= sh) {
        imageView->setFrame(Rect::make((sw - size.width) / 2, (sh - size.height) / 2, size.width, size.height));
        return;
    }
    // A larger picture takes its proportions from the thumbnail, and the floor of 1 avoids
    // dividing by zero. An 80x60 thumbnail on a 320x568 screen gives min(9.47, 4) = 4, so 320x240
    // at y = 164.
    const double tw = std::max(1.0, thumbRect_.size.width), th = std::max(1.0, thumbRect_.size.height);
    const double factor = std::min(sh / th, sw / tw);
    const double w = tw * factor, h = th * factor;
    if (w < sw) imageView->setFrame(Rect::make((sw - w) / 2, 0, w, h));
    else imageView->setFrame(Rect::make(0, (sh - h) / 2, w, h));
}

void UMFullScreenPhotoView::dismissView() {
    if (!opened_) return;
    // Cleared before the animation starts, so a second tap cannot start another dismissal or run
    // the callback twice.
    opened_ = false;
    std::weak_ptr<UMFullScreenPhotoView> weak = weakAs<UMFullScreenPhotoView>();
    ui::animate(
        kAnimationSeconds,
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            self->imageView->setFrame(self->thumbRect_);
            self->imageView->setAlpha(0.1);
            self->backdrop->setAlpha(0);
        },
        [weak](bool) {
            auto self = weak.lock();
            if (!self) return;
            // The strong reference keeps the view alive once its parent lets go of it, so
            // dismissed_ can still be read and called.
            auto keep = self;
            self->removeFromSuperview();
            if (self->dismissed_) self->dismissed_();
        });
}
