#pragma once
// One fixed web page (the frequently asked questions, the terms of service)
// under a title: no bridge, no page policy. The loading overlay shows while
// the page loads.
#include <memory>
#include <string>

#include "platform/webview/web_view.h"
#include "shell/base/zv_base_view_controller.h"

class ZVServiceWebViewController : public ZVBaseViewController, public platform::webview::WebViewDelegate {
public:
    static constexpr double kNavigationHeight = 64;

    ZVServiceWebViewController();

    std::string serviceUrl;
    std::string webTitle;
    void setServiceUrl(std::string url) { serviceUrl = std::move(url); }
    void setWebTitle(std::string title) { webTitle = std::move(title); }

    std::shared_ptr<platform::ui::View> navigationView;
    std::shared_ptr<platform::ui::Button> goBackBtn;
    std::shared_ptr<platform::ui::Label> webTitleLabel;
    std::shared_ptr<platform::webview::WebView> serviceWV;

    void viewDidLoad() override;
    void goBackClick();

    void didStartLoad(platform::webview::WebView&) override;
    void didFinishLoad(platform::webview::WebView&) override;
    void didFailLoad(platform::webview::WebView&, const platform::net::NetError&) override;
};
