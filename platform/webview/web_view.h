#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/http_types.h"
#include "platform/ui/scroll_view.h"
#include "platform/webview/scripted_page.h"

namespace platform::net {
class HttpTask;
}

namespace platform::webview {

enum class NavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };
const char* navigationTypeName(NavigationType t);

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Asked before every navigation: the app's loads, the page's own links,
    // bridge addresses, redirects, back/forward and reloads.
    virtual bool shouldStartLoad(WebView&, const net::Request&, NavigationType) { return true; }
    virtual void didStartLoad(WebView&) {}
    virtual void didFinishLoad(WebView&) {}
    // Transport errors, refused redirects and interrupted loads (cancelled).
    virtual void didFailLoad(WebView&, const net::NetError&) {}
};

// A browser view. Pages are fetched for real over the HTTP client, with the
// shared cookie store (per host and path) and the request's method, body,
// headers, cache policy and time-out; a ScriptedPage from the PageLibrary
// plays each page. tel:, sms: and mailto: addresses that the delegate lets
// through go to the system (Application::openURL).
class WebView : public ui::View {
public:
    WebView();
    explicit WebView(const Rect& frame);
    ~WebView() override;

    std::weak_ptr<WebViewDelegate> delegate;

    void loadRequest(net::Request request);
    // Shows HTML without a fetch (the page's address is baseUrl).
    void loadHTMLString(const std::string& html, const std::string& baseUrl);
    void reload();
    // Cancels the load in progress (the delegate hears the cancelled failure).
    void stopLoading();
    bool canGoBack() const;
    bool canGoForward() const;
    bool goBack();
    bool goForward();
    bool isLoading() const { return loading_ != nullptr; }

    // The request of the page shown, or of the load in progress when one runs.
    const net::Request& request() const;
    bool hasRequest() const { return loading_ || page_; }
    // The script's answer as text ("" for undefined or with no page, but
    // "navigator.userAgent", which a view without a page answers too).
    std::string evaluateJavaScript(const std::string& script);
    std::shared_ptr<ScriptedPage> page() const { return page_; }

    ui::ScrollView& scrollView() { return *scroll_; }
    bool scalesPageToFit = false;

    // The agent sent and answered to navigator.userAgent: the user default
    // "UserAgent" when the app registered one, else the HTTP client's agent
    // plus the suffix (the app's own token).
    static void setUserAgentSuffix(std::string suffix);
    static std::string userAgentSuffix();
    std::string userAgent() const;

    // Addresses in the back list, oldest first, and the current index.
    std::vector<std::string> historyUrls() const;
    int historyIndex() const { return index_; }

    // A navigation the page starts (ScriptedPage calls this).
    bool pageNavigates(const net::Request& request, NavigationType type);

    void layoutSubviews() override;

private:
    struct Load;
    bool navigate(net::Request request, NavigationType type, int historyTarget);
    void start(net::Request request, NavigationType type, int historyTarget);
    void finish(const std::shared_ptr<Load>& load, const net::Result& result);
    void fail(const std::shared_ptr<Load>& load, const net::NetError& error);
    void show(const std::shared_ptr<Load>& load, const std::string& html, const std::string& url);
    void interrupt();
    void refreshContent();

    std::shared_ptr<ui::ScrollView> scroll_;
    std::shared_ptr<class WebPageContentView> content_;
    std::shared_ptr<ScriptedPage> page_;
    net::Request shown_;
    std::shared_ptr<Load> loading_;
    std::vector<net::Request> history_;
    int index_ = -1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform::webview
