#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/scroll_view.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {
class ImageView;
}

// Web images full screen, one page each, paged sideways from a start page.
// Only the page in view and its two neighbours load their images; the
// browser neither saves nor shares them. A tap anywhere dismisses it.
class ZVImageBrowserViewController : public platform::ui::ViewController, public platform::ui::ScrollViewDelegate {
public:
    static constexpr const char* kClassName = "ZVImageBrowserViewController";

    ZVImageBrowserViewController(std::vector<std::string> imageUrlArray, long long showIndex);
    // Opened by name, it takes "imageUrlArray" (a list of texts) and "showIndex".
    ZVImageBrowserViewController() : ZVImageBrowserViewController({}, 0) {}
    static void registerScreen();

    void viewDidLoad() override;
    void scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView) override;

    std::vector<std::string> imageUrlArray;
    long long showIndex = 0;
    std::shared_ptr<platform::ui::ScrollView> imageScrollView;
    std::vector<std::shared_ptr<platform::ui::ImageView>> imageViews;
    platform::Size screenSize;
    // Every image load asked, by page, in order (what the browser showed).
    const std::vector<long long>& loadsAsked() const { return loads_; }

private:
    void loadPage(long long index);
    std::vector<long long> loads_;
};
