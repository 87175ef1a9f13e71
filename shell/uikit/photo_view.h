#pragma once
#include <memory>
#include <vector>

#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"

class PhotoView;

class PhotoViewDelegate {
public:
    virtual ~PhotoViewDelegate() = default;
};

// Pages of photos side by side, 320 points each, in a scroll view given by
// its interface file. A tap on a page switches between full screen and the
// layout below a 64-point top bar (0.5 s); the first tap goes full screen.
class PhotoView : public platform::ui::View {
public:
    static constexpr double kPageWidth = 320;
    static constexpr double kTopBarHeight = 64;
    static constexpr double kLayoutSeconds = 0.5;

    using View::View;

    std::vector<platform::ui::ImagePtr> photoArr;
    int photoNum = 0;
    std::weak_ptr<platform::ui::ScrollView> photoSV;
    std::weak_ptr<PhotoViewDelegate> delegate;

    // Set-up once the interface file has filled the outlets.
    void awakeFromNib() override;
    // Builds the pages from photoArr and shows page photoNum.
    void reloadPages();
    // Removes the photo of the page shown and shows the page before it.
    void deletePhoto();
    // Makes the window fully transparent.
    void goBack();

    bool isFullScreen() const { return fullScreen_; }
    int currentPage() const;
    // The page views, in order.
    const std::vector<std::shared_ptr<platform::ui::View>>& pages() const { return pages_; }

private:
    void toggleLayout();
    void applyLayout();

    double screenHeight_ = 0;
    bool fullScreen_ = false;
    std::vector<std::shared_ptr<platform::ui::View>> pages_;
};
