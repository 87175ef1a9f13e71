/*
 * Builds a title bar and a web view when the view loads and requests serviceUrl straight away. The
 * address and the title must therefore be set before that moment, directly or by name through the
 * bound properties; later changes are not picked up. Page events do nothing but switch the loading
 * overlay on and off.
 */
#include "shell/web/zv_service_web_view_controller.h"
#include "shell/base/zv_title_bar.h"

#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"

namespace ui = platform::ui;

ZVServiceWebViewController::ZVServiceWebViewController() {
    setClassName("ZVServiceWebViewController");
    bindProperty("serviceUrl", serviceUrl);
    bindProperty("webTitle", webTitle);
}

void ZVServiceWebViewController::viewDidLoad() {
    isNoBackImage = true;
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    auto& root = *view();
    // A view without a size yet is laid out as 320 by 568, which gives the page a height of 568 -
    // 64 = 504.
    const double width = root.frame().size.width > 0 ? root.frame().size.width : 320;
    const double height = root.frame().size.height > 0 ? root.frame().size.height : 568;
    root.setBackgroundColor(platform::Color::white());

    ZVTitleBar::Look look;
    look.color = platform::Color::hex(0x2FB96B);
    look.width = width;
    look.titleFont = platform::Font::systemFont(17);
    look.backFont = platform::Font::systemFont(15);
    auto bar = ZVTitleBar::make(root, look);
    navigationView = bar.view;
    goBackBtn = bar.back;
    ui::addTarget(*goBackBtn, weakAs<ZVServiceWebViewController>(), &ZVServiceWebViewController::goBackClick);
    webTitleLabel = bar.title;
    webTitleLabel->setText(webTitle);

    serviceWV = std::make_shared<platform::webview::WebView>(
        platform::Rect::make(0, kNavigationHeight, width, height - kNavigationHeight));
    root.addSubview(serviceWV);
    // Set before loadRequest so that the start of the load already reaches didStartLoad. The weak
    // pointer keeps the web view from owning the screen that owns it.
    serviceWV->delegate = std::weak_ptr<platform::webview::WebViewDelegate>(sharedAs<ZVServiceWebViewController>());
    platform::net::Request r;
    r.url = serviceUrl;
    serviceWV->loadRequest(std::move(r));
}

void ZVServiceWebViewController::goBackClick() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void ZVServiceWebViewController::didStartLoad(platform::webview::WebView&) { startLoadingAnimation(); }
void ZVServiceWebViewController::didFinishLoad(platform::webview::WebView&) { endLoadingAnimation(); }
void ZVServiceWebViewController::didFailLoad(platform::webview::WebView&, const platform::net::NetError&) {
    endLoadingAnimation();
}
