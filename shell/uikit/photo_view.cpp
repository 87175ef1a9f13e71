/*
 * Shows photoArr as a row of image views inside a scroll view and resizes that row when a tap
 * flips the full-screen flag. awakeFromNib has to run first, as it reads the screen height the
 * layout is computed from. Deleting a photo rebuilds the whole row, while a tap only changes
 * frames. The scroll view is held weakly, and building, layout and deletion do nothing once it is
 * gone.
 */
#include "shell/uikit/photo_view.h"

#include <algorithm>

#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/window.h"

using platform::Rect;
namespace ui = platform::ui;

void PhotoView::awakeFromNib() {
    View::awakeFromNib();
    screenHeight_ = ui::Screen::bounds().height();
    fullScreen_ = false;
    reloadPages();
}

int PhotoView::currentPage() const {
    auto sv = photoSV.lock();
    // The fraction is dropped, so a page counts as current until it is scrolled off completely:
    // offset 600 is still page 1.
    return sv ? int(sv->contentOffset().x / kPageWidth) : 0;
}

void PhotoView::reloadPages() {
    auto sv = photoSV.lock();
    if (!sv) return;
    for (auto& page : pages_) page->removeFromSuperview();
    pages_.clear();
    const double pageHeight = fullScreen_ ? screenHeight_ : screenHeight_ - kTopBarHeight;
    // The tap handler is owned through the page, which this view owns, so a strong capture would
    // form a cycle.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    for (size_t i = 0; i < photoArr.size(); ++i) {
        auto page = std::make_shared<ui::ImageView>(Rect::make(double(i) * kPageWidth, 0, kPageWidth, pageHeight));
        page->image = photoArr[i];
        page->contentMode = ui::ContentMode::ScaleAspectFit;
        page->userInteractionEnabled = true;
        auto tap = std::make_shared<ui::TapGestureRecognizer>();
        tap->addTarget([weak](ui::GestureRecognizer& g) {
            if (g.state() != ui::GestureState::Ended) return;
            if (auto self = std::dynamic_pointer_cast<PhotoView>(weak.lock())) self->toggleLayout();
        });
        page->addGestureRecognizer(tap);
        sv->addSubview(page);
        pages_.push_back(page);
    }
    sv->setContentSize({double(photoArr.size()) * kPageWidth, pageHeight});
    // With no photos the upper bound is held at 0, since clamp needs its low bound not to exceed
    // the high one.
    const int first = std::clamp(photoNum, 0, std::max(0, int(photoArr.size()) - 1));
    sv->setContentOffset({first * kPageWidth, 0});
    applyLayout();
}

void PhotoView::toggleLayout() {
    fullScreen_ = !fullScreen_;
    ui::animate(kLayoutSeconds, [this] { applyLayout(); });
}

void PhotoView::applyLayout() {
    auto sv = photoSV.lock();
    if (!sv) return;
    const double top = fullScreen_ ? 0 : kTopBarHeight;
    const double pageHeight = screenHeight_ - top;
    Rect f = sv->frame();
    sv->setFrame(Rect::make(f.x(), top, f.width(), pageHeight));
    for (auto& page : pages_) {
        Rect p = page->frame();
        page->setFrame(Rect::make(p.x(), 0, p.width(), pageHeight));
    }
}

void PhotoView::deletePhoto() {
    auto sv = photoSV.lock();
    if (!sv || photoArr.empty()) return;
    const int page = std::clamp(currentPage(), 0, int(photoArr.size()) - 1);
    photoArr.erase(photoArr.begin() + page);
    // Has to be set before reloadPages, which scrolls to it. Deleting page 0 keeps 0 and so shows
    // the photo that followed.
    photoNum = std::max(0, page - 1);
    reloadPages();
}

void PhotoView::goBack() {
    if (auto w = window()) w->setAlpha(0);
}
