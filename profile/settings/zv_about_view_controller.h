#pragma once
#include <memory>

#include "platform/webview/web_view.h"
#include "shell/base/zv_base_view_controller.h"

// The about page: the app's page "/about.html" of the static web host
// (web.static_host) under the screen's own title bar; the loading overlay
// shows while the page loads. Opened by the Chinese settings screen.
class ZVAboutViewController : public ZVBaseViewController, public platform::webview::WebViewDelegate {
public:
    static constexpr const char* kClassName = "ZVAboutViewController";
    static constexpr const char* kPagePath = "/about.html";

    ZVAboutViewController();
    static void registerScreen();
    // The page's address; empty when no static host is configured.
    static std::string pageUrl();

    void viewDidLoad() override;
    void msLangInit() override;
    void goBack() override;

    void didStartLoad(platform::webview::WebView&) override;
    void didFinishLoad(platform::webview::WebView&) override;
    void didFailLoad(platform::webview::WebView&, const platform::net::NetError&) override;

    std::shared_ptr<platform::webview::WebView> aboutMV;
    std::shared_ptr<platform::ui::Label> mTitleLabel;
    std::shared_ptr<platform::ui::Button> backBtn;
};
