#include "shell/web/zv_service_web_view_controller.h"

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
    const double width = root.frame().size.width > 0 ? root.frame().size.width : 320;
    const double height = root.frame().size.height > 0 ? root.frame().size.height : 568;
    root.setBackgroundColor(platform::Color::white());

    navigationView = std::make_shared<ui::View>(platform::Rect::make(0, 0, width, kNavigationHeight));
    navigationView->setBackgroundColor(platform::Color::hex(0x2FB96B));
    root.addSubview(navigationView);
    goBackBtn = std::make_shared<ui::Button>(platform::Rect::make(0, 20, 60, 44));
    goBackBtn->setTitle("<");
    goBackBtn->setTitleColor(platform::Color::white());
    ui::addTarget(*goBackBtn, weakAs<ZVServiceWebViewController>(), &ZVServiceWebViewController::goBackClick);
    navigationView->addSubview(goBackBtn);
    webTitleLabel = std::make_shared<ui::Label>(platform::Rect::make(60, 20, width - 120, 44));
    webTitleLabel->textAlignment = ui::TextAlignment::Center;
    webTitleLabel->textColor = platform::Color::white();
    webTitleLabel->setText(webTitle);
    navigationView->addSubview(webTitleLabel);

    serviceWV = std::make_shared<platform::webview::WebView>(
        platform::Rect::make(0, kNavigationHeight, width, height - kNavigationHeight));
    root.addSubview(serviceWV);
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
