/*
 * Shows one web page under the settings title bar, with a loading animation tied to the page's
 * load events. viewDidLoad builds the views, makes this object the web view's delegate and then
 * requests the address that pageUrl puts together. From there the delegate callbacks drive the
 * animation: a start begins it, a finish or a failure ends it.
 */
#include "profile/settings/zv_about_view_controller.h"

#include "foundation/lang/ms_localizable.h"
#include "platform/runtime/settings.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "profile/settings/zv_settings_screens.h"

namespace ui = platform::ui;

ZVAboutViewController::ZVAboutViewController() { setClassName(kClassName); }

void ZVAboutViewController::registerScreen() { ui::ScreenFactory::registerClass<ZVAboutViewController>(kClassName); }

std::string ZVAboutViewController::pageUrl() {
    // Trailing slashes are cut because kPagePath brings its own: "host//" becomes
    // "host/about.html". A missing setting, or one made of slashes only, ends up empty and gives
    // no address.
    std::string host = platform::Settings::shared().text("web.static_host", "");
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host.empty() ? "" : host + kPagePath;
}

void ZVAboutViewController::viewDidLoad() {
    isNoBackImage = true;
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    auto& root = *view();
    const double w = root.width() > 0 ? root.width() : 320;
    const double h = root.height() > 0 ? root.height() : 568;
    root.setBackgroundColor(platform::Color::white());
    aboutMV = std::make_shared<platform::webview::WebView>(
        platform::Rect::make(0, ZVTitleBar::kHeight, w, h - ZVTitleBar::kHeight));
    root.addSubview(aboutMV);
    auto bar = ZVMakeSettingsTitleBar(root);
    mTitleLabel = bar.title;
    backBtn = bar.back;
    ui::addTarget(*backBtn, weakAs<ZVAboutViewController>(), &ZVAboutViewController::goBack);
    msLangInit();
    // Set before loadRequest so that didStartLoad already hears of this load.
    aboutMV->delegate = weakAs<platform::webview::WebViewDelegate>();
    // The page as it is: no parameters of the app's own.
    const std::string url = pageUrl();
    // Without an address the screen keeps its title and back button over an empty web view, and no
    // animation starts.
    if (url.empty()) return;
    platform::net::Request request;
    request.url = url;
    aboutMV->loadRequest(std::move(request));
}

void ZVAboutViewController::msLangInit() {
    if (mTitleLabel) mTitleLabel->setText(MSLocalizedString("ZVAboutViewController.mTitleLabel.text"));
}

void ZVAboutViewController::goBack() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void ZVAboutViewController::didStartLoad(platform::webview::WebView&) { startLoadingAnimation(); }
void ZVAboutViewController::didFinishLoad(platform::webview::WebView&) { endLoadingAnimation(); }
void ZVAboutViewController::didFailLoad(platform::webview::WebView&, const platform::net::NetError&) {
    endLoadingAnimation();
}
