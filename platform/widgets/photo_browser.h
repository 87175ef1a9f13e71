#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_controller.h"

namespace platform::widgets {

// One photo of a browser: a picture, or a URL whose picture arrives later.
struct BrowserPhoto {
    std::shared_ptr<gfx::Image> image;
    std::string url;
    std::string caption;
};

// A full-screen photo browser: one page per photo in a paging scroll view,
// a caption and a "n / total" counter.
class PhotoBrowser : public ui::ViewController {
public:
    PhotoBrowser();
    explicit PhotoBrowser(std::vector<BrowserPhoto> photos);

    const std::vector<BrowserPhoto>& photos() const { return photos_; }
    void setPhotos(std::vector<BrowserPhoto> photos);
    size_t photoCount() const { return photos_.size(); }
    size_t currentIndex() const { return current_; }
    // Clamped to the photos; shows that page.
    void setCurrentPhotoIndex(size_t index);
    void showNextPhoto();
    void showPreviousPhoto();
    // A picture arrived for every photo with that URL.
    void setImageForURL(const std::string& url, std::shared_ptr<gfx::Image> image);

    bool displayActionButton = true;
    // Called with the index each time a photo comes on screen.
    std::function<void(size_t index)> onDisplay;
    // Called with the index of the photo shown when the user taps the action button.
    std::function<void(size_t index)> onAction;
    void tapActionButton();

    std::string counterText() const;
    ui::ImageView* imageViewAt(size_t index) const;
    ui::ScrollView* pagingView() const { return paging_.get(); }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

private:
    void rebuild();
    void refresh();
    std::vector<BrowserPhoto> photos_;
    size_t current_ = 0;
    std::shared_ptr<ui::ScrollView> paging_;
    std::vector<std::shared_ptr<ui::ImageView>> pages_;
    std::shared_ptr<ui::Label> caption_, counter_;
};

}  // namespace platform::widgets
