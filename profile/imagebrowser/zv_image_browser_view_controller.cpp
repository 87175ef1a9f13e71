/*
 * Lays web pictures side by side in a paging scroll view and fetches them only as they come near.
 * viewDidLoad() makes an empty image view for each address and loads around the start page; each
 * swipe that comes to rest turns the scroll offset into a page and loads around that one. A page's
 * index is the same in imageViews and imageUrlArray, so the list has to stay as it is once the
 * view has loaded.
 */
#include "profile/imagebrowser/zv_image_browser_view_controller.h"

#include <cmath>

#include "platform/runtime/device.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/screen_factory.h"
#include "platform/widgets/remote_image.h"

namespace ui = platform::ui;
using platform::Rect;

ZVImageBrowserViewController::ZVImageBrowserViewController(std::vector<std::string> urls, long long index)
    : imageUrlArray(std::move(urls)), showIndex(index) {
    setClassName(kClassName);
    bindProperty("imageUrlArray", imageUrlArray);
    bindProperty("showIndex", showIndex);
}

void ZVImageBrowserViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVImageBrowserViewController>(kClassName);
}

void ZVImageBrowserViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    screenSize = platform::Device::current().screenBounds.size;
    const double w = screenSize.width, h = screenSize.height;
    view()->setBackgroundColor(platform::Color::black());
    imageScrollView = ui::make<ui::ScrollView>(Rect::make(0, 0, w, h));
    imageScrollView->pagingEnabled = true;
    imageScrollView->delegate = weakAs<ui::ScrollViewDelegate>();
    view()->addSubview(imageScrollView);
    // One point high: the pages scroll sideways only.
    imageScrollView->setContentSize({w * double(imageUrlArray.size()), 1});
    for (std::size_t i = 0; i < imageUrlArray.size(); ++i) {
        auto page = ui::make<ui::ImageView>(Rect::make(double(i) * w, 0, w, h));
        page->contentMode = ui::ContentMode::ScaleAspectFit;
        page->tag = int(i);
        imageScrollView->addSubview(page);
        imageViews.push_back(page);
    }
    // The start page goes first so that the picture in view is requested before its neighbours.
    // loadPage() drops those outside the list: start page 0 of five loads 0 and 1.
    for (long long i : {showIndex, showIndex - 1, showIndex + 1}) loadPage(i);
    imageScrollView->setContentOffset({double(showIndex) * w, 0}, false);
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    // Held weakly, since the controller's view keeps the recognizer and a strong reference in its
    // handler would close a ring.
    std::weak_ptr<ui::ViewController> weak = sharedController();
    tap->addTarget([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->dismissViewController(true);
    });
    view()->addGestureRecognizer(tap);
}

void ZVImageBrowserViewController::loadPage(long long index) {
    // The size is cast to a signed type so that index -1 compares as below zero.
    if (index < 0 || index >= static_cast<long long>(imageViews.size())) return;
    // Recorded at each request, so a page swiped back to appears again.
    loads_.push_back(index);
    platform::widgets::setImageWithUrl(*imageViews[std::size_t(index)], imageUrlArray[std::size_t(index)]);
}

void ZVImageBrowserViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    if (screenSize.width <= 0) return;
    // Rounding up first absorbs a fraction of a point: an offset of 639.5 becomes 640, and 640 /
    // 320 gives page 2.
    showIndex = static_cast<long long>(std::ceil(scrollView.contentOffset().x) / screenSize.width);
    const auto count = static_cast<long long>(imageViews.size());
    if (showIndex < 0 || showIndex >= count) return;
    loadPage(showIndex);
    if (showIndex > 0) loadPage(showIndex - 1);
    if (showIndex + 1 < count) loadPage(showIndex + 1);
}
