/*
 * Runs page navigations for a browser view and draws the result as plain text under a title and
 * address. Loads, history moves, reloads and page links pass through navigate, which asks the
 * delegate and sorts addresses by scheme; start then sends the request, and finish ends it in show
 * or fail. HTML strings go straight to show. These steps share loading_, the one load in progress:
 * callbacks compare it with their own load, so a late answer to a replaced load changes nothing.
 * History and the current index move only in show, once there is a page.
 */
#include "platform/webview/web_view.h"

#include <algorithm>

#include "platform/graphics/context.h"
#include "platform/graphics/text.h"
#include "platform/net/http_client.h"
#include "platform/net/url.h"
#include "platform/runtime/application.h"
#include "platform/runtime/user_defaults.h"

namespace platform::webview {

namespace {
// Shared by all web views and read when an agent string is built, so a change does not reach
// requests that already carry an agent.
std::string gUserAgentSuffix;

bool webFetchable(const std::string& scheme) { return scheme == "http" || scheme == "https"; }
bool webSystemScheme(const std::string& scheme) {
    return scheme == "tel" || scheme == "sms" || scheme == "mailto" || scheme == "itms-apps" || scheme == "itms";
}
std::string webSchemeOf(const std::string& url) {
    size_t colon = url.find(':');
    return colon == std::string::npos ? "" : net::asciiLower(url.substr(0, colon));
}
}  // namespace

const char* navigationTypeName(NavigationType t) {
    switch (t) {
        case NavigationType::LinkClicked: return "LinkClicked";
        case NavigationType::FormSubmitted: return "FormSubmitted";
        case NavigationType::BackForward: return "BackForward";
        case NavigationType::Reload: return "Reload";
        case NavigationType::FormResubmitted: return "FormResubmitted";
        case NavigationType::Other: return "Other";
    }
    return "Other";
}

// Draws the page as a screenshot shows it: its title, its address and the
// start of its visible text (no HTML is laid out).
class WebPageContentView : public ui::View {
public:
    using ui::View::View;
    // Copies filled in by refreshContent, so a change to the page is drawn only after the next
    // refresh.
    std::string title, address, body;
    bool loading = false;
    bool drawsContent() const override { return true; }
    void drawRect(gfx::Context& ctx, const Rect& r) override {
        (void)r;
        const double w = width();
        ctx.fillRect(Rect::make(0, 0, w, 64), Color::hex(0xF2F3F5));
        ctx.fillRect(Rect::make(0, 63.5, w, 0.5), Color::hex(0xD0D3D8));
        // The loading text stands in only for a missing title; a titled page keeps its title while
        // the next load runs.
        gfx::AttributedText t(title.empty() ? (loading ? "Loading…" : "(untitled)") : title, Font::boldSystemFont(17),
                              Color::hex(0x202124));
        t.maxLines = 1;
        t.lineBreak = gfx::LineBreak::TruncateTail;
        ctx.drawText(t, Rect::make(12, 10, w - 24, 24));
        gfx::AttributedText a(address, Font::systemFont(12), Color::hex(0x1A73E8));
        a.maxLines = 1;
        a.lineBreak = gfx::LineBreak::TruncateMiddle;
        ctx.drawText(a, Rect::make(12, 38, w - 24, 18));
        if (!body.empty()) {
            gfx::AttributedText b(body, Font::systemFont(14), Color::hex(0x3C4043));
            b.lineSpacing = 4;
            // The 88 is the 76 above the text plus a margin of 12 below: a view 480 high leaves
            // 392. The max stops a very short view from giving a negative height.
            ctx.drawText(b, Rect::make(12, 76, w - 24, std::max(0.0, height() - 88)));
        }
    }
};

// One attempt to load a page. Its identity matters as much as its fields, because callbacks
// compare pointers with loading_ to learn whether they still count.
struct WebView::Load {
    net::Request request;
    NavigationType type = NavigationType::Other;
    int historyTarget = -1;  // BackForward: the entry; otherwise -1
    std::shared_ptr<net::HttpTask> task;
    // Set by the redirect handler and read in finish, which then reports a cancelled load whatever
    // result the client delivered.
    bool refusedRedirect = false;
};

WebView::WebView() : WebView(Rect::make(0, 0, 320, 480)) {}

WebView::WebView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::white());
    scroll_ = std::make_shared<ui::ScrollView>(Rect{{0, 0}, frame.size});
    scroll_->autoresizingMask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
    addSubview(scroll_);
    content_ = std::make_shared<WebPageContentView>(Rect{{0, 0}, frame.size});
    content_->opaque = false;
    scroll_->addSubview(content_);
}

WebView::~WebView() {
    *alive_ = false;
    if (loading_ && loading_->task) loading_->task->cancel();
    // page() hands out shared pointers, so the page can outlive this view and must not keep
    // pointing to it.
    if (page_) page_->attach(nullptr);
}

void WebView::setUserAgentSuffix(std::string suffix) { gUserAgentSuffix = std::move(suffix); }
std::string WebView::userAgentSuffix() { return gUserAgentSuffix; }

std::string WebView::userAgent() const {
    // A value that is registered but empty counts as none.
    if (auto registered = UserDefaults::standard().stringForKey("UserAgent"); registered && !registered->empty())
        return *registered;
    std::string agent = net::HttpClient::shared().defaultUserAgent();
    if (!gUserAgentSuffix.empty()) agent += (agent.empty() ? "" : " ") + gUserAgentSuffix;
    return agent;
}

// The reference points into the running load or into shown_, so copy the request before any call
// that starts, stops or ends a load.
const net::Request& WebView::request() const { return loading_ ? loading_->request : shown_; }

std::vector<std::string> WebView::historyUrls() const {
    std::vector<std::string> out;
    for (const auto& r : history_) out.push_back(r.url);
    return out;
}

bool WebView::canGoBack() const { return index_ > 0; }
// With three entries, index 1 can go forward (2 < 3) and index 2 cannot. The cast keeps the
// comparison signed, as index_ is -1 before the first page.
bool WebView::canGoForward() const { return index_ >= 0 && index_ + 1 < int(history_.size()); }

void WebView::loadRequest(net::Request request) { navigate(std::move(request), NavigationType::Other, -1); }

void WebView::loadHTMLString(const std::string& html, const std::string& baseUrl) {
    net::Request r;
    r.url = baseUrl.empty() ? "about:blank" : baseUrl;
    auto d = delegate.lock();
    // Asked before interrupt, so a refusal leaves the running load and the shown page alone.
    if (d && !d->shouldStartLoad(*this, r, NavigationType::Other)) return;
    interrupt();
    auto load = std::make_shared<Load>();
    load->request = r;
    loading_ = load;
    if (d) d->didStartLoad(*this);
    // The page is put up before this method returns. The load keeps the type Other, so show adds a
    // history entry for it.
    show(load, html, r.url);
}

void WebView::reload() {
    if (index_ < 0) return;
    navigate(history_[index_], NavigationType::Reload, index_);
}

// True means the navigation was let through, not that the page has changed. The index moves in
// show, so a load that fails leaves the position where it was.
bool WebView::goBack() {
    return canGoBack() && navigate(history_[index_ - 1], NavigationType::BackForward, index_ - 1);
}
bool WebView::goForward() {
    return canGoForward() && navigate(history_[index_ + 1], NavigationType::BackForward, index_ + 1);
}

bool WebView::pageNavigates(const net::Request& request, NavigationType type) { return navigate(request, type, -1); }

void WebView::stopLoading() { interrupt(); }

void WebView::interrupt() {
    if (!loading_) return;
    // This copy keeps the load alive through fail, which resets loading_ and then calls the
    // delegate.
    auto load = loading_;
    if (load->task) load->task->cancel();
    fail(load, net::NetError::make(net::NetErrorCode::Cancelled, "cancelled", load->request.url));
}

// Decides what becomes of an address. The delegate comes first, before the scheme is looked at, so
// it can take over addresses with schemes of the app's own by returning false.
bool WebView::navigate(net::Request request, NavigationType type, int historyTarget) {
    auto d = delegate.lock();
    if (d && !d->shouldStartLoad(*this, request, type)) return false;
    const std::string scheme = webSchemeOf(request.url);
    if (webSystemScheme(scheme)) {
        // Handing the address to the system counts as success, yet no load starts: the current
        // page, history and any running load stay as they are.
        Application::shared().openURL(request.url);
        return true;
    }
    if (!webFetchable(scheme) && request.url != "about:blank") {
        // This failure reaches the delegate without a didStartLoad before it.
        if (d)
            d->didFailLoad(*this,
                           net::NetError::make(net::NetErrorCode::UnsupportedURL, "unsupported URL", request.url));
        return false;
    }
    start(std::move(request), type, historyTarget);
    return true;
}

void WebView::start(net::Request request, NavigationType type, int historyTarget) {
    // The old load is reported as cancelled before the new one takes its place in loading_.
    interrupt();
    auto load = std::make_shared<Load>();
    load->type = type;
    load->historyTarget = historyTarget;
    request.handleCookies = true;
    // An agent already on the request wins. History stores the completed request, so a reload or a
    // step back sends the same agent again.
    if (request.userAgent.empty()) request.userAgent = userAgent();
    load->request = request;
    loading_ = load;
    refreshContent();
    if (auto d = delegate.lock()) d->didStartLoad(*this);
    if (loading_ != load) return;  // the delegate started or stopped another load
    // A blank page needs no fetch, so its didFinishLoad arrives before start returns.
    if (request.url == "about:blank") {
        show(load, "", request.url);
        return;
    }
    // The callbacks may run after the view is gone or the load replaced. They hold weak pointers
    // and test alive first, because reading loading_ needs a living view. A strong Load pointer in
    // a handler kept by the load's own task would form a cycle.
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<Load> weakLoad = load;
    load->task = net::HttpClient::shared().send(request, [this, alive, weakLoad](const net::Result& result) {
        auto l = weakLoad.lock();
        if (alive.expired() || !l || loading_ != l) return;
        finish(l, result);
    });
    // Redirects are navigations too: the delegate may refuse them.
    load->task->setRedirectHandler(
        [this, alive, weakLoad](const net::Request& next, const net::Response&) -> std::optional<net::Request> {
            auto l = weakLoad.lock();
            if (alive.expired() || !l || loading_ != l) return std::nullopt;
            if (auto d = delegate.lock(); d && !d->shouldStartLoad(*this, next, NavigationType::Other)) {
                // The address is left unchanged here, so the error that finish builds names the
                // last accepted address, not the refused one.
                l->refusedRedirect = true;
                return std::nullopt;
            }
            // Keeps request() and the drawn address in step with each accepted redirect.
            l->request.url = next.url;
            return next;
        });
}

void WebView::finish(const std::shared_ptr<Load>& load, const net::Result& result) {
    load->task.reset();
    // Checked before the result, which might otherwise be shown as a page.
    if (load->refusedRedirect) {
        fail(load, net::NetError::make(net::NetErrorCode::Cancelled, "frame load interrupted", load->request.url));
        return;
    }
    if (!result.ok()) {
        fail(load, result.error);
        return;
    }
    // Any HTTP status shows the page the server sent, as a browser does.
    show(load, result.response.body, result.response.url.empty() ? load->request.url : result.response.url);
}

void WebView::fail(const std::shared_ptr<Load>& load, const net::NetError& error) {
    // Cleared before the delegate is told, so isLoading() is already false there. The page shown
    // earlier stays in place.
    if (loading_ == load) loading_.reset();
    refreshContent();
    if (auto d = delegate.lock()) d->didFailLoad(*this, error);
}

void WebView::show(const std::shared_ptr<Load>& load, const std::string& html, const std::string& url) {
    loading_.reset();
    // The final address, after redirects, is what shown_ and new history entries record.
    load->request.url = url;
    std::string referrer = load->request.headers.value("Referer");
    if (page_) page_->attach(nullptr);
    page_ = PageLibrary::shared().make(url);
    page_->url = url;
    page_->html = html;
    // The library's page may bring its own title and text; the HTML fills in only what is empty.
    if (page_->title.empty()) page_->title = htmlTitle(html);
    if (page_->text.empty()) page_->text = htmlText(html);
    page_->referrer = referrer;
    page_->attach(this);
    shown_ = load->request;

    // A history move only changes the index, and a reload replaces the current entry. Anything
    // else drops the entries ahead and appends: with three entries and index 0, entries 1 and 2
    // go, the new one becomes entry 1 and the index is 1.
    if (load->type == NavigationType::BackForward && load->historyTarget >= 0 &&
        load->historyTarget < int(history_.size())) {
        index_ = load->historyTarget;
    } else if (load->type == NavigationType::Reload && index_ >= 0) {
        history_[index_] = shown_;
    } else {
        history_.erase(history_.begin() + (index_ + 1), history_.end());
        history_.push_back(shown_);
        index_ = int(history_.size()) - 1;
    }

    // The content is at least as high as the view, so a short page still fills it.
    const double h = std::max(page_->contentHeight, height());
    content_->setFrame(Rect::make(0, 0, width(), h));
    scroll_->setContentSize({width(), h});
    scroll_->setContentOffset({0, 0});
    refreshContent();
    // The delegate may navigate from didFinishLoad and replace page_. This copy keeps the old page
    // alive for the comparison, and onLoad is skipped if it is no longer the one shown.
    auto page = page_;
    if (auto d = delegate.lock()) d->didFinishLoad(*this);
    if (page->onLoad && page_ == page) page->onLoad(*page);
}

std::string WebView::evaluateJavaScript(const std::string& script) {
    // A view without a page still has its script context's navigator.
    if (!page_) return script == "navigator.userAgent" ? userAgent() : "";
    auto page = page_;  // a script may navigate away
    std::string answer = page->evaluate(script);
    // The script may have changed the title or text that is drawn.
    refreshContent();
    return answer;
}

void WebView::layoutSubviews() {
    View::layoutSubviews();
    scroll_->setFrame(Rect{{0, 0}, bounds().size});
    // Same height rule as in show, but the scroll offset is not reset, so a resize does not send
    // the reader back to the top.
    double h = std::max(page_ ? page_->contentHeight : 0.0, height());
    content_->setFrame(Rect::make(0, 0, width(), h));
    scroll_->setContentSize({width(), h});
    refreshContent();
}

void WebView::refreshContent() {
    // What the content view draws follows the page.
    content_->title = page_ ? page_->title : "";
    // During a load the new address already appears above the old page's title and text.
    content_->address = loading_ ? loading_->request.url : (page_ ? page_->url : "");
    content_->body = page_ ? page_->text : "";
    content_->loading = loading_ != nullptr;
    content_->setNeedsDisplay();
}

}  // namespace platform::webview
