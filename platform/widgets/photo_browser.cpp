/*
 * Shows photos as side-by-side pages with a caption and a counter. photos_ is the data, and pages_
 * holds one image view per photo at the same index once the view has loaded. Before that, changes
 * to the photos or the index are only stored; viewDidLoad() then builds everything from them.
 * rebuild() recreates the pages, and refresh() updates the texts and reports the current photo
 * through onDisplay.
 */
#include "platform/widgets/photo_browser.h"

#include <algorithm>

namespace platform::widgets {

PhotoBrowser::PhotoBrowser() = default;

PhotoBrowser::PhotoBrowser(std::vector<BrowserPhoto> photos) : photos_(std::move(photos)) {}

void PhotoBrowser::viewDidLoad() {
    auto& v = *view();
    v.setBackgroundColor(Color::black());
    paging_ = ui::make<ui::ScrollView>(v.bounds());
    paging_->pagingEnabled = true;
    paging_->showsHorizontalScrollIndicator = false;
    v.addSubview(paging_);
    caption_ = ui::make<ui::Label>();
    caption_->textColor = Color::white();
    caption_->font = Font::systemFont(15);
    caption_->numberOfLines = 3;
    caption_->textAlignment = ui::TextAlignment::Center;
    v.addSubview(caption_);
    counter_ = ui::make<ui::Label>();
    counter_->textColor = Color::white();
    counter_->font = Font::boldSystemFont(16);
    counter_->textAlignment = ui::TextAlignment::Center;
    v.addSubview(counter_);
    rebuild();
}

void PhotoBrowser::viewWillLayoutSubviews() {
    if (!paging_) return;
    const Rect b = view()->bounds();
    paging_->setFrame(b);
    // Page i starts at i widths: with a width of 320, page 2 lies at x = 640.
    for (size_t i = 0; i < pages_.size(); ++i)
        pages_[i]->setFrame(Rect::make(b.width() * static_cast<double>(i), 0, b.width(), b.height()));
    paging_->setContentSize({b.width() * static_cast<double>(pages_.size()), b.height()});
    caption_->setFrame(Rect::make(10, b.height() - 90, b.width() - 20, 60));
    counter_->setFrame(Rect::make(0, 28, b.width(), 24));
    // The offset is in points, so after a width change it must be recomputed to stay on the same
    // photo.
    paging_->setContentOffset({b.width() * static_cast<double>(current_), 0});
}

void PhotoBrowser::setPhotos(std::vector<BrowserPhoto> photos) {
    photos_ = std::move(photos);
    // Keeps the current index where possible: index 4 becomes 2 when only three photos remain.
    current_ = photos_.empty() ? 0 : std::min(current_, photos_.size() - 1);
    if (paging_) rebuild();
}

void PhotoBrowser::rebuild() {
    for (auto& p : pages_) p->removeFromSuperview();
    pages_.clear();
    for (const auto& photo : photos_) {
        auto iv = ui::make<ui::ImageView>();
        iv->contentMode = ui::ContentMode::ScaleAspectFit;
        iv->image = photo.image;
        paging_->addSubview(iv);
        pages_.push_back(iv);
    }
    // The new image views have no frames yet, so they are laid out at once.
    viewWillLayoutSubviews();
    refresh();
}

void PhotoBrowser::refresh() {
    if (!caption_) return;
    // With no photos, index 0 is out of range: the caption is cleared and onDisplay is not called.
    caption_->setText(current_ < photos_.size() ? photos_[current_].caption : "");
    counter_->setText(counterText());
    if (onDisplay && current_ < photos_.size()) onDisplay(current_);
}

void PhotoBrowser::setCurrentPhotoIndex(size_t index) {
    // On an empty list size() - 1 would wrap round to a huge number and leave the index unclamped.
    if (photos_.empty()) return;
    current_ = std::min(index, photos_.size() - 1);
    if (paging_) {
        paging_->setContentOffset({paging_->bounds().width() * static_cast<double>(current_), 0});
        refresh();
    }
}

void PhotoBrowser::showNextPhoto() {
    // Adding to the index rather than subtracting from the size keeps the test right for an empty
    // list.
    if (current_ + 1 < photos_.size()) setCurrentPhotoIndex(current_ + 1);
}

void PhotoBrowser::showPreviousPhoto() {
    if (current_ > 0) setCurrentPhotoIndex(current_ - 1);
}

void PhotoBrowser::setImageForURL(const std::string& url, std::shared_ptr<gfx::Image> image) {
    // The loop runs on after a match, since several photos may share a URL. An empty URL matches
    // nothing. Before the view loads there are no pages, and rebuild() later picks up the stored
    // image.
    for (size_t i = 0; i < photos_.size(); ++i)
        if (!url.empty() && photos_[i].url == url) {
            photos_[i].image = image;
            if (i < pages_.size()) pages_[i]->image = image;
        }
}

void PhotoBrowser::tapActionButton() {
    if (displayActionButton && onAction && current_ < photos_.size()) onAction(current_);
}

std::string PhotoBrowser::counterText() const {
    // No counter for one photo or none. The index counts from 0, so index 0 of three photos reads
    // "1 / 3".
    if (photos_.size() <= 1) return "";
    return std::to_string(current_ + 1) + " / " + std::to_string(photos_.size());
}

ui::ImageView* PhotoBrowser::imageViewAt(size_t index) const {
    return index < pages_.size() ? pages_[index].get() : nullptr;
}

}  // namespace platform::widgets
