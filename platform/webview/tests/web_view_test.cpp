/*
 * Drives a real WebView against a local test server and checks both sides: the requests the server
 * received and the events the view's delegate saw. The fixture gives each test a new view with a
 * recording delegate, and clears the page library and user agent suffix, which are shared by the
 * whole process. Most tests set up server answers and scripted pages, load through loadAndWait,
 * and then compare the event log, the page's answers to scripts and the server's request log. The
 * last one renders the window and counts pixels.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/net/cookie_store.h"
#include "platform/render/render.h"
#include "platform/runtime/application.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/build_paths.h"
#include "platform/testserver/api_server_test.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/webview/web_view.h"

namespace platform::webview {
namespace {

using platform::testing::Answer;

// Records what the web view tells its delegate, and refuses what it is told to.
class RecordingWebDelegate : public WebViewDelegate {
public:
    // One line for each callback in order, such as "should Other <address>", "start", "finish
    // <address>" or "fail <code>". The tests compare these strings exactly, so a change of wording
    // here breaks them.
    std::vector<std::string> events;
    std::vector<std::string> refuseContaining;
    std::vector<net::NetError> errors;
    bool shouldStartLoad(WebView&, const net::Request& r, NavigationType t) override {
        // Each entry is matched as a substring anywhere in the address, so "/login" also refuses
        // "/login?code=1". The refusal is logged too, which lets a test tell a refused navigation
        // from one that was not asked about.
        for (const auto& part : refuseContaining) {
            if (r.url.find(part) != std::string::npos) {
                events.push_back(std::string("refused ") + navigationTypeName(t) + " " + r.url);
                return false;
            }
        }
        events.push_back(std::string("should ") + navigationTypeName(t) + " " + r.url);
        return true;
    }
    void didStartLoad(WebView&) override { events.push_back("start"); }
    void didFinishLoad(WebView& w) override { events.push_back("finish " + w.request().url); }
    void didFailLoad(WebView&, const net::NetError& e) override {
        errors.push_back(e);
        events.push_back("fail " + std::to_string(e.code));
    }
};

class WebViewTest : public platform::testing::ApiServerTest {
protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        // Pages and suffix are static state, so they are cleared before the test as well as after
        // it, in case something else in the process left them set.
        PageLibrary::shared().clear();
        WebView::setUserAgentSuffix("");
        web_ = std::make_shared<WebView>(Rect::make(0, 0, 320, 480));
        delegate_ = std::make_shared<RecordingWebDelegate>();
        web_->delegate = delegate_;
    }
    void TearDown() override {
        // The view is released while the server fixture is still up, before the base class takes
        // it down.
        web_.reset();
        PageLibrary::shared().clear();
        WebView::setUserAgentSuffix("");
        ApiServerTest::TearDown();
    }
    static Answer htmlPage(const std::string& title, const std::string& body = "") {
        // The title and body are inserted without escaping, so a test can pass entities or markup
        // and see how the page reads them.
        return Answer::text("<html><head><title>" + title + "</title></head><body>" + body + "</body></html>",
                            "text/html; charset=utf-8");
    }
    bool loadAndWait(net::Request r) {
        // Counting from the current number keeps the end of an earlier load from satisfying the
        // wait. A load refused at the start logs neither finish nor fail, so tests for that call
        // loadRequest directly.
        size_t before = finishedOrFailed();
        web_->loadRequest(std::move(r));
        return runUntilTrue([&] { return finishedOrFailed() > before; });
    }
    size_t finishedOrFailed() const {
        size_t n = 0;
        // rfind with position 0 is a prefix test, and each true result adds 1 to the count.
        for (const auto& e : delegate_->events) n += e.rfind("finish", 0) == 0 || e.rfind("fail", 0) == 0;
        return n;
    }
    net::Request get(const std::string& path) {
        net::Request r;
        r.url = url(path);
        return r;
    }
    std::shared_ptr<WebView> web_;
    std::shared_ptr<RecordingWebDelegate> delegate_;
};

TEST_F(WebViewTest, LoadSendsTheRequestAsGivenAndAnswersScripts) {
    // The entity in the title and the script in the body are there for the checks below: the title
    // must come out decoded, and the script must not show up in the visible text.
    server().answer("/h5/form", htmlPage("Rank &amp; Friends", "<p>Week one</p><script>var x = 1;</script>"));
    // Set before the load so that the suffix is already part of the User-Agent header the server
    // receives.
    WebView::setUserAgentSuffix("Zelvo/3.2");
    net::Request r = get("/h5/form?from=app");
    r.method = net::Method::Post;
    r.body = "a=1&b=2";
    r.headers.set("Content-Type", "application/x-www-form-urlencoded");
    r.headers.set("X-Token", "t-1");
    r.timeout = 10;
    r.cachePolicy = net::CachePolicy::ReloadIgnoringCache;
    ASSERT_TRUE(loadAndWait(r));

    auto sent = server().lastRequestTo("/h5/form");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "POST");
    EXPECT_EQ(sent->body, "a=1&b=2");
    EXPECT_EQ(sent->header("X-Token"), "t-1");
    EXPECT_EQ(sent->queryParam("from"), "app");
    EXPECT_NE(sent->header("User-Agent").find("Zelvo/3.2"), std::string::npos);
    EXPECT_EQ(delegate_->events, (std::vector<std::string>{"should Other " + url("/h5/form?from=app"), "start",
                                                           "finish " + url("/h5/form?from=app")}));
    EXPECT_EQ(web_->request().url, url("/h5/form?from=app"));
    EXPECT_EQ(web_->request().method, net::Method::Post);
    EXPECT_EQ(web_->evaluateJavaScript("document.title"), "Rank & Friends");
    EXPECT_EQ(web_->evaluateJavaScript("navigator.userAgent"), web_->userAgent());
    EXPECT_EQ(web_->evaluateJavaScript("window.location.href"), url("/h5/form?from=app"));
    EXPECT_EQ(web_->page()->text, "Week one");
    // A function the page does not define answers undefined, but the call is kept.
    EXPECT_EQ(web_->evaluateJavaScript("onZvShare()"), "");
    // One entry, because the reads of document.title, navigator.userAgent and window.location.href
    // above are not calls.
    ASSERT_EQ(web_->page()->calls().size(), 1u);
    EXPECT_EQ(web_->page()->calls()[0].function, "onZvShare");

    // The user default the app registers wins over the suffix.
    UserDefaults::standard().setString("UserAgent", "Custom/1");
    // The page asks its view for the user agent at each read, so the new default shows without
    // another load.
    EXPECT_EQ(web_->evaluateJavaScript("navigator.userAgent"), "Custom/1");
}

TEST_F(WebViewTest, CookiesOfTheSharedStoreGoPerHostAndPath) {
    auto& jar = net::CookieStore::shared();
    auto cookie = [](std::string name, std::string value, std::string domain, std::string path) {
        net::Cookie c;
        c.name = std::move(name);
        c.value = std::move(value);
        c.domain = std::move(domain);
        c.path = std::move(path);
        return c;
    };
    jar.setCookie(cookie("sid", "s-1", "127.0.0.1", "/h5"));
    jar.setCookie(cookie("other", "o-1", "127.0.0.1", "/admin"));
    jar.setCookie(cookie("foreign", "f-1", "example.com", "/"));
    server().answer("/h5/page", htmlPage("P").withCookie("seen=1; Path=/h5"));
    ASSERT_TRUE(loadAndWait(get("/h5/page")));
    auto first = server().lastRequestTo("/h5/page");
    ASSERT_TRUE(first);
    // The seen cookie arrives with this answer, so it cannot be in the request that fetched it.
    EXPECT_EQ(first->cookies(), (std::map<std::string, std::string>{{"sid", "s-1"}}));

    // The cookie the page set comes back on the next load under its path only.
    ASSERT_TRUE(loadAndWait(get("/h5/page")));
    EXPECT_EQ(server().lastRequestTo("/h5/page")->cookies(),
              (std::map<std::string, std::string>{{"seen", "1"}, {"sid", "s-1"}}));
    server().answer("/other", htmlPage("O"));
    ASSERT_TRUE(loadAndWait(get("/other")));
    // The path /other lies under neither /h5 nor /admin, so no cookie for this host applies.
    EXPECT_TRUE(server().lastRequestTo("/other")->cookies().empty());
}

TEST_F(WebViewTest, ScriptedPageNavigatesIsRefusedAndEvaluated) {
    server().answer("/h5/share", htmlPage("Share"));
    server().answer("/h5/next", htmlPage("Next page"));
    // Registered before the load because the library is asked for a page object when an address is
    // loaded; a later definition would not change a page already made.
    PageLibrary::shared().define("/h5/share", [](ScriptedPage& p) {
        p.define("getZVHybridData", [](const std::vector<std::string>& args) {
            return args.size() == 1 && args[0] == "user" ? std::string(R"({"id":7})") : std::string();
        });
        p.define("sum", [](const std::vector<std::string>& args) {
            // Arguments reach page functions as text, so numbers have to be converted here. The
            // .at() calls throw if an argument is missing.
            return std::to_string(std::stoi(args.at(0)) + std::stoi(args.at(1)));
        });
    });
    delegate_->refuseContaining = {"zvbridge://"};
    ASSERT_TRUE(loadAndWait(get("/h5/share")));
    auto page = web_->page();
    ASSERT_TRUE(page);

    // Scripts the app evaluates: answers and recorded calls, several statements in one.
    EXPECT_EQ(web_->evaluateJavaScript("getZVHybridData('user')"), R"({"id":7})");
    // Both statements run, but the answer is that of the last one, 2 + 40.
    EXPECT_EQ(web_->evaluateJavaScript("onFileUploadProgress(0.5); sum(2, 40)"), "42");
    // The comma inside the quotes must not split the argument, which is checked below through
    // callsOf.
    EXPECT_EQ(web_->evaluateJavaScript("onFileUploadSuccess('a, b'); document.title"), "Share");
    // The four are getZVHybridData, onFileUploadProgress, sum and onFileUploadSuccess; the read of
    // document.title is not counted.
    ASSERT_EQ(page->calls().size(), 4u);
    EXPECT_EQ(page->callsOf("onFileUploadProgress")[0].arguments, std::vector<std::string>{"0.5"});
    EXPECT_EQ(page->callsOf("onFileUploadSuccess")[0].arguments, std::vector<std::string>{"a, b"});
    web_->evaluateJavaScript("document.title = 'Renamed'");
    EXPECT_EQ(web_->evaluateJavaScript("document.title"), "Renamed");

    // The page opens a bridge address: the delegate is asked and refuses; nothing loads.
    delegate_->events.clear();
    // The delegate is asked during the call itself, so its refusal is both the return value and an
    // event that can be checked at once.
    EXPECT_FALSE(page->openAddress("zvbridge://share?target=wx"));
    EXPECT_EQ(delegate_->events, std::vector<std::string>{"refused Other zvbridge://share?target=wx"});
    EXPECT_FALSE(web_->isLoading());
    EXPECT_EQ(web_->page(), page);

    // A link in the page: asked as a link click, loaded with the referrer.
    EXPECT_TRUE(page->clickLink("next"));
    ASSERT_TRUE(runUntilTrue([&] { return !web_->isLoading(); }));
    // Index 1, because the log was cleared before the bridge address and its refusal is entry 0.
    EXPECT_EQ(delegate_->events[1], "should LinkClicked " + url("/h5/next"));
    EXPECT_EQ(server().lastRequestTo("/h5/next")->header("Referer"), url("/h5/share"));
    EXPECT_EQ(web_->evaluateJavaScript("document.title"), "Next page");
    EXPECT_EQ(web_->evaluateJavaScript("document.referrer"), url("/h5/share"));
    EXPECT_FALSE(page->clickLink("/h5/next"));  // the old page is gone from the view

    // Back and forward walk the history, asked as back/forward navigations.
    EXPECT_TRUE(web_->canGoBack());
    EXPECT_TRUE(web_->goBack());
    ASSERT_TRUE(runUntilTrue([&] { return !web_->isLoading(); }));
    EXPECT_EQ(web_->request().url, url("/h5/share"));
    EXPECT_TRUE(web_->canGoForward());
    // Going back moves the position and keeps the later entry, which is what leaves forward
    // possible.
    EXPECT_EQ(web_->historyUrls(), (std::vector<std::string>{url("/h5/share"), url("/h5/next")}));
    web_->reload();
    ASSERT_TRUE(runUntilTrue([&] { return !web_->isLoading(); }));
    // The three requests are the first load, the step back and the reload. So going back fetches
    // the page again, and the reload adds no history entry, as the index of 0 below shows.
    EXPECT_EQ(server().requestCount("/h5/share"), 3u);
    EXPECT_EQ(web_->historyIndex(), 0);
    std::vector<std::string> kinds;
    for (const auto& e : delegate_->events)
        if (e.rfind("should", 0) == 0) kinds.push_back(e.substr(0, e.find(' ', 7)));
    EXPECT_EQ(kinds, (std::vector<std::string>{"should LinkClicked", "should BackForward", "should Reload"}));

    // A page script that navigates on load (location.href) goes through the delegate too.
    server().answer("/h5/hop", htmlPage("Hop"));
    PageLibrary::shared().define("/h5/hop", [](ScriptedPage& p) {
        p.onLoad = [](ScriptedPage& self) { self.evaluate("window.location.href = 'zvbridge://ready'"); };
    });
    ASSERT_TRUE(loadAndWait(get("/h5/hop")));
    // The refusal is the last event, after the finish that loadAndWait waits for, so the page's
    // onLoad runs once the end of the load has been reported.
    EXPECT_EQ(delegate_->events.back(), "refused Other zvbridge://ready");
}

TEST_F(WebViewTest, RefusedLoadsAndRedirectsFetchNothingFurther) {
    delegate_->refuseContaining = {"/blocked", "/login"};
    // Not loadAndWait: this load is refused before it starts and would log no finish or fail to
    // wait for.
    web_->loadRequest(get("/blocked"));
    runUntilIdle();
    EXPECT_EQ(delegate_->events, std::vector<std::string>{"refused Other " + url("/blocked")});
    EXPECT_EQ(server().requestCount(), 0u);
    EXPECT_FALSE(web_->isLoading());

    // A redirect to a refused address ends the load as interrupted; the target is never fetched.
    server().answer("/oauth", Answer::redirect("/login?code=1"));
    ASSERT_TRUE(loadAndWait(get("/oauth")));
    EXPECT_EQ(delegate_->events.back(), "fail " + std::to_string(int(net::NetErrorCode::Cancelled)));
    // The refusal comes directly before the failure: the delegate is asked about the redirect
    // target first, and its answer is what ends the load.
    EXPECT_EQ(delegate_->events[delegate_->events.size() - 2], "refused Other " + url("/login?code=1"));
    EXPECT_EQ(server().requestCount("/login"), 0u);
    // No load has completed in this test, so the view has no page at all.
    EXPECT_FALSE(web_->page());
}

TEST_F(WebViewTest, FailuresStopsAndSystemAddresses) {
    struct Case {
        const char* name;
        std::function<void()> act;
        std::string lastEvent;
    };
    // The delay keeps the answer back long enough for the first case to stop the load while it is
    // under way.
    server().answer("/slow", htmlPage("Slow").withDelay(0.5));
    std::vector<Case> cases = {
        {"stop",
         [&] {
             web_->loadRequest(get("/slow"));
             // Waits until the request has reached the server, so that the stop hits a running
             // load and not one still to be sent. A failed ASSERT in here leaves the lambda, not
             // the test.
             ASSERT_TRUE(waitForRequests(1));
             web_->stopLoading();
         },
         "fail " + std::to_string(int(net::NetErrorCode::Cancelled))},
        {"network down",
         [&] {
             setNetworkDown();
             ASSERT_TRUE(loadAndWait(get("/x")));
             // Restored here because the rest of the test needs the server again.
             setNetworkUp();
         },
         "fail " + std::to_string(int(net::NetErrorCode::CannotConnectToHost))},
        {"unknown scheme",
         [&] {
             net::Request r;
             r.url = "ftp://files/x";
             web_->loadRequest(r);
         },
         "fail " + std::to_string(int(net::NetErrorCode::UnsupportedURL))},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate_->events.clear();
        c.act();
        runUntilIdle();
        // Stops the test before back() is called on an empty list, which would be undefined.
        ASSERT_FALSE(delegate_->events.empty());
        EXPECT_EQ(delegate_->events.back(), c.lastEvent);
        EXPECT_FALSE(web_->isLoading());
    }
    // The stopped load's late answer changes nothing.
    advance(1);
    // The predicate is never true, so the loop runs for the full 0.7, longer than the server's
    // delay of 0.5. The late answer thus has time to arrive before the page is checked.
    runUntilTrue([] { return false; }, 0.7);
    EXPECT_FALSE(web_->page());

    // tel: and mailto: let through by the delegate go to the system, not the network.
    server().answer("/contact", htmlPage("Contact"));
    ASSERT_TRUE(loadAndWait(get("/contact")));
    // The click counts as accepted although no page is loaded, and the view's current request
    // stays at /contact, as checked below.
    EXPECT_TRUE(web_->page()->clickLink("tel:10086"));
    EXPECT_TRUE(web_->page()->clickLink("mailto:help@zelvo.example"));
    EXPECT_EQ(Application::shared().openedURLs(), (std::vector<std::string>{"tel:10086", "mailto:help@zelvo.example"}));
    EXPECT_EQ(web_->request().url, url("/contact"));
}

TEST_F(WebViewTest, ScrollViewFollowsThePageHeight) {
    server().answer("/long", htmlPage("Long"));
    PageLibrary::shared().define("/long", [](ScriptedPage& p) { p.contentHeight = 2400; });
    ASSERT_TRUE(loadAndWait(get("/long")));
    EXPECT_EQ(web_->scrollView().contentSize().height, 2400);
    EXPECT_EQ(web_->evaluateJavaScript("document.body.scrollHeight"), "2400");
    // A page 2400 high in a view 480 high leaves room for an offset of 900. The second load then
    // has to bring it back to the top.
    web_->scrollView().setContentOffset({0, 900});
    EXPECT_EQ(web_->scrollView().contentOffset().y, 900);
    ASSERT_TRUE(loadAndWait(get("/long")));
    EXPECT_EQ(web_->scrollView().contentOffset().y, 0);
}

TEST_F(WebViewTest, ScreenshotShowsThePageTitleAndAddress) {
    server().answer("/h5/week", htmlPage("本周运动报告",
                                         "<h1>本周运动报告</h1><p>跑步 3 次，共 15.6 公里，消耗 1024 千卡。</p>"
                                         "<p>比上周多跑了 2.1 公里，继续保持！</p>"));
    ui::UiTestDriver ui;
    auto screen = std::make_shared<ui::ViewController>();
    screen->setTitle("周报");
    ui.openInNavigation(screen);
    // Starts at 64, below the navigation bar, and ends at 568. The pixel positions further down
    // depend on this frame.
    web_->setFrame(Rect::make(0, 64, 320, 504));
    screen->view()->addSubview(web_);
    ASSERT_TRUE(loadAndWait(get("/h5/week?uid=7")));
    ui.settle();
    auto shot = std::filesystem::path(platform::testing::testOutputDir()) / "web_view_screen.png";
    ASSERT_TRUE(render::writeScreenPng(ui.window(), shot));
    // The checks use a separate render at scale 1, so pixel positions equal window coordinates;
    // the file written above is not read back.
    auto img = render::renderWindow(ui.window(), 1);
    // The page's header strip sits right under the bar, its body white.
    EXPECT_EQ(img->pixelAt(300, 66).r, 0xF2);
    EXPECT_EQ(img->pixelAt(300, 300).r, 0xFF);
    // In the strip: the page's title in dark ink, then its address in blue.
    auto count = [&](int x0, int y0, int x1, int y1, auto ink) {
        // Counts matching pixels in a rectangle whose right and bottom edges are excluded. A count
        // is used because the exact shapes of the letters depend on the font.
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += ink(img->pixelAt(x, y)) ? 1 : 0;
        return n;
    };
    auto dark = [](gfx::Pixel p) { return p.r < 110 && p.g < 110 && p.b < 110; };
    // The two tests cannot both hold for one pixel, as dark needs blue below 110 and this one
    // needs it above 180. White fails here because its red is too high.
    auto blue = [](gfx::Pixel p) { return p.b > 180 && p.r < 120; };
    EXPECT_GT(count(12, 74, 120, 98, dark), 40) << "the page's title";
    // The presence checks look at the left part of a row and the absence checks at its full width,
    // so neither text may spill into the other's row.
    EXPECT_EQ(count(12, 74, 308, 98, blue), 0);
    EXPECT_GT(count(12, 102, 200, 120, blue), 40) << "the page's address";
    EXPECT_EQ(count(12, 102, 308, 120, dark), 0);
}

}  // namespace
}  // namespace platform::webview
