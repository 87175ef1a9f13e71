// The in-app web screen driven with scripted pages.
#include "shell/web/tests/web_test_support.h"

#include "api/url/zv_url.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "platform/render/render.h"
#include "platform/runtime/application.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"
#include "platform/ui/label.h"

namespace {

namespace ui = platform::ui;
using platform::testing::Answer;

// Opens a web screen against a scripted local server and checks it from outside: the requests that
// arrived, the address the web view holds, the visible views and the navigation stack. The usual
// path is to sign in, script a page, open the screen with a driver, act through clickLink,
// openAddress or a tap, and then settle. Answers have to be scripted before the action that
// fetches them, and settling has to come before the checks, because loads and pushes finish later.
// User defaults, settings, the tool singleton and the log are shared beyond one screen, so tests
// prepare them before the screen reads them.
class WebScreenTest : public WebScreenTestBase {
protected:
    // The order user_id, v, f matters: callers compare whole addresses as text, so a different
    // order would fail even with the same values. The id 731 holds only after signIn(); a
    // signed-out screen sends 0.
    std::string params() const { return "user_id=731&v=" + build() + "&f=dar_edov"; }
};

TEST_F(WebScreenTest, FirstLoadCompletesTheAddressAndShowsTheTitle) {
    signIn();
    page("/h5/circle/index", "圈子");
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/circle/index"));
    // An exact count of one shows that the parameters were added before the request went out, not
    // by a second load.
    ASSERT_EQ(server().requestCount("/h5/circle/index"), 1u);
    auto sent = server().lastRequestTo("/h5/circle/index");
    EXPECT_EQ(sent->method, "GET");
    EXPECT_EQ(sent->queryParam("user_id"), "731");
    EXPECT_EQ(sent->queryParam("v"), build());
    EXPECT_EQ(sent->queryParam("f"), "dar_edov");
    EXPECT_EQ(web->myWebView->request().url, url("/h5/circle/index?" + params()));
    EXPECT_EQ(ui::UiTestDriver::textOf(web->webTitle.get()), "圈子");
    // Cookies went with it per host: identity, and the session token to this
    // machine's page as it would over https.
    auto cookies = sent->cookies();
    EXPECT_EQ(cookies["user_id"], "731");
    EXPECT_EQ(cookies.count("sid"), 1u);
    EXPECT_EQ(cookies.count("language"), 1u);
    EXPECT_FALSE(web->isInternalOpenUrl);
    EXPECT_TRUE(web->isBaseLoad);
}

// Covers query completion: a filled user_id in the opening address stays, an empty one is filled,
// and missing parameters are appended.
TEST_F(WebScreenTest, AddressParametersAreReplacedOrKept) {
    signIn();
    page("/h5/p", "P");
    struct Case {
        std::string given;
        std::string loaded;
    };
    // In the second row the empty user_id is filled where it stands, so a=1 keeps its place and
    // only v and f go to the end. In the third row only the first "=" splits name from value, so a
    // has the value "b=c".
    const Case cases[] = {
        // Another user's id in an address the screen reaches later is replaced;
        // v and f present are not added again.
        {"/h5/p?v=3&f=x&user_id=5", "/h5/p?v=3&f=x&user_id=5"},  // the screen's own url: kept
        {"/h5/p?user_id=&a=1", "/h5/p?user_id=731&a=1&v=" + build() + "&f=dar_edov"},
        {"/h5/p?a=b=c", "/h5/p?a=b=c&user_id=731&v=" + build() + "&f=dar_edov"},
    };
    // A new driver and screen for each row keep one row's history and address out of the next.
    for (const auto& c : cases) {
        ui::UiTestDriver driver;
        auto web = openPushed(driver, url(c.given));
        EXPECT_EQ(web->myWebView->request().url, url(c.loaded)) << c.given;
    }
    // The query value with "=" reached the page whole.
    EXPECT_EQ(server().lastRequestTo("/h5/p")->queryParam("a"), "b=c");
}

TEST_F(WebScreenTest, AnAddressWithAFragmentGetsItsParametersBeforeIt) {
    signIn();
    page("/h5/p", "P");
    // Without a query the parameters are joined with "?", after a=1 with "&". In the second row
    // the "?" in "#/tab?x=2" belongs to the fragment, so it must neither count as a query nor
    // receive the parameters.
    const std::pair<std::string, std::string> cases[] = {
        {"/h5/p#top", "/h5/p?" + params() + "#top"},
        {"/h5/p?a=1#/tab?x=2", "/h5/p?a=1&" + params() + "#/tab?x=2"},
    };
    for (const auto& [given, loaded] : cases) {
        // Both rows request the same path and the server's count keeps growing, so each row
        // measures from its own starting value.
        const size_t before = server().requestCount("/h5/p");
        ui::UiTestDriver driver;
        auto web = openPushed(driver, url(given));
        EXPECT_EQ(web->myWebView->request().url, url(loaded)) << given;
        // The page got its parameters in one plain load, no completing reload.
        EXPECT_EQ(server().requestCount("/h5/p"), before + 1) << given;
        auto sent = server().lastRequestTo("/h5/p");
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->method, "GET") << given;
        EXPECT_EQ(sent->queryParam("user_id"), "731") << given;
        EXPECT_EQ(sent->queryParam("f"), "dar_edov") << given;
    }
}

TEST_F(WebScreenTest, AnotherUsersIdIsReplacedAfterSignInOnReturn) {
    page("/h5/p", "P");
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/p"));
    // Signed out, the id is sent as "0" instead of being left out.
    EXPECT_EQ(server().lastRequestTo("/h5/p")->queryParam("user_id"), "0");
    // Leaving signed out and coming back signed in reloads with the new id.
    driver.topNavigation()->pushViewController(std::make_shared<ui::ViewController>(), false);
    driver.settle();
    EXPECT_TRUE(web->isInternalOpenUrl);
    // Signing in while the screen is covered matters: the screen picks up the new id when it comes
    // back into view.
    signIn();
    driver.topNavigation()->popViewController(false);
    driver.settle();
    settleWeb(*web);
    EXPECT_EQ(server().lastRequestTo("/h5/p")->queryParam("user_id"), "731");
    // Two in total: the signed-out load and one reload on return. A third would mean that the
    // return loaded the page twice.
    EXPECT_EQ(server().requestCount("/h5/p"), 2u);
}

TEST_F(WebScreenTest, LinksOpenNewScreensUnlessThrottled) {
    signIn();
    page("/h5/a", "A");
    page("/h5/b", "B");
    {
        ui::UiTestDriver driver;
        auto web = openPushed(driver, url("/h5/a"));
        // clickLink gives false because the screen refuses the navigation in its own web view and
        // pushes a new screen instead.
        EXPECT_FALSE(web->myWebView->page()->clickLink(url("/h5/b?x=1")));
        driver.settle();
        auto nav = driver.topNavigation();
        // The three are the driver's bottom controller, the first web screen and the new one.
        ASSERT_EQ(nav->viewControllers().size(), 3u);
        auto next = std::dynamic_pointer_cast<ZVWebViewController>(nav->viewControllers().back());
        ASSERT_TRUE(next);
        // The address handed to the new screen carries only the user id; v joins when that screen
        // loads, as the request check below shows.
        EXPECT_EQ(next->url, url("/h5/b?x=1&user_id=731"));
        EXPECT_TRUE(next->isFixedShare);
        settleWeb(*next);
        EXPECT_EQ(server().lastRequestTo("/h5/b")->queryParam("v"), build());
        EXPECT_EQ(web->myWebView->request().url, url("/h5/a?" + params()));  // the first stays
    }
    // Online values are strings, so "5" has to arrive in limitJumpTime as the number 5. They are
    // set before the screen opens so that it starts with the limit.
    setOnline({{"is_limit_vc_time_jump", "YES"}, {"limit_vc_time_jump", "5"}, {"safe_domain_name", "127.0.0.1"}});
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/a"));
    EXPECT_TRUE(web->isLimitTimeJump);
    EXPECT_EQ(web->limitJumpTime, 5);
    web->myWebView->page()->clickLink(url("/h5/b"));
    driver.settle();
    EXPECT_EQ(driver.topNavigation()->viewControllers().size(), 2u);  // dropped
    // Moving the clock by 6 seconds passes the limit of 5, so the same link that was dropped a
    // moment ago now brings the stack from 2 to 3.
    advance(6);
    web->myWebView->page()->clickLink(url("/h5/b"));
    driver.settle();
    EXPECT_EQ(driver.topNavigation()->viewControllers().size(), 3u);
}

TEST_F(WebScreenTest, UnsafePagesAndHelpPagesDoNotLoad) {
    signIn();
    page("/h5/a", "A");
    page("/help/", "Help");
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/a"));
    // This counts requests on all paths. "/help/" has a scripted page, so loading it would succeed
    // and raise the count.
    const size_t before = server().requests().size();
    EXPECT_FALSE(web->myWebView->page()->clickLink("http://localhost:1/h5/a"));
    EXPECT_FALSE(web->myWebView->page()->clickLink(url("/help/")));
    driver.settle();
    EXPECT_EQ(server().requests().size(), before);
    EXPECT_EQ(driver.topNavigation()->viewControllers().size(), 2u);
    // A system link passes and goes to the system.
    platform::Application::shared().clearOpenedURLs();
    EXPECT_TRUE(web->myWebView->page()->clickLink("tel:10086"));
    EXPECT_EQ(platform::Application::shared().openedURLs(), std::vector<std::string>{"tel:10086"});
}

TEST_F(WebScreenTest, CircleMainPageReturnsToTheCircleTab) {
    signIn();
    page("/h5/a", "A");
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/a"));
    // The stored number becomes the tab index in the notification: 2 here, 2 in its object. The
    // key is used up by the jump, which the last check confirms.
    platform::UserDefaults::standard().setInteger("jump_kind", 2);
    // The recorder has to exist before the click, since the notifications are posted while the
    // link is handled.
    platform::NotificationRecorder rec({kChooseIndexNotification, NTF_CIRCLR_MAIN_REFRESH});
    EXPECT_FALSE(web->myWebView->page()->clickLink(url("/h5/main?x=1")));
    driver.settle();
    EXPECT_EQ(driver.topNavigation()->viewControllers().size(), 1u);
    ASSERT_EQ(rec.count(kChooseIndexNotification), 1u);
    // std::any_cast needs the exact type, so the object has to be posted as an int; another
    // integer type would throw here.
    EXPECT_EQ(std::any_cast<int>(rec.named(kChooseIndexNotification)[0].object), 2);
    EXPECT_EQ(rec.count(NTF_CIRCLR_MAIN_REFRESH), 1u);
    EXPECT_FALSE(platform::UserDefaults::standard().contains("jump_kind"));
}

TEST_F(WebScreenTest, FailedFirstLoadShowsTheFailureViewAndTapReloads) {
    signIn();
    server().answer("/h5/flaky", Answer::drop());
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/flaky"));
    // isBaseLoad turns true only once a page has loaded. Here it is still false, and the failure
    // view is showing.
    EXPECT_FALSE(web->isBaseLoad);
    EXPECT_EQ(server().requestCount("/h5/flaky"), 1u);
    EXPECT_TRUE(ui::UiTestDriver::isVisible(web->loadFailedView.get()));
    EXPECT_EQ(ui::UiTestDriver::textOf(web->networkIsNotGoodTipLabel.get()), "网络不给力，点击屏幕重新加载");
    // The path must get a good answer before the tap, otherwise the reload would be dropped like
    // the first load.
    page("/h5/flaky", "Back again");
    // A tap anywhere on the failure view reaches the screen's reload tap.
    ASSERT_TRUE(driver.tapAt(platform::Point{160, 300}));
    settleWeb(*web);
    EXPECT_FALSE(ui::UiTestDriver::isVisible(web->loadFailedView.get()));
    EXPECT_EQ(ui::UiTestDriver::textOf(web->webTitle.get()), "Back again");
    EXPECT_EQ(server().requestCount("/h5/flaky"), 2u);
    // Once a page has loaded, a failure shows nothing.
    server().answer("/h5/flaky", Answer::drop());
    web->myWebView->reload();
    settleWeb(*web);
    EXPECT_FALSE(ui::UiTestDriver::isVisible(web->loadFailedView.get()));
}

// Back has two stages: while urlArray has entries it returns to an earlier page, and once it is
// empty it pops the screen.
TEST_F(WebScreenTest, BackWalksThePageHistoryThenLeaves) {
    signIn();
    page("/h5/a", "A");
    page("/h5/b", "B");
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/a"));
    // B is opened in place (the page bridge asks for it) with A as referrer.
    web->isInternalOpenUrl = true;
    web->myWebView->page()->clickLink(url("/h5/b?v=1"));
    settleWeb(*web);
    EXPECT_EQ(ui::UiTestDriver::textOf(web->webTitle.get()), "B");
    // The history holds pages that were left, not the current one: after going from A to B it
    // contains A alone.
    ASSERT_EQ(web->urlArray.size(), 1u);
    // The stored address carries the added parameters, so the query is cut off before comparing it
    // with the bare address.
    EXPECT_EQ(ZVUrlWithoutQuery(web->urlArray[0].url), url("/h5/a"));

    ASSERT_TRUE(driver.tap(web->goBackBtn));
    settleWeb(*web);
    EXPECT_EQ(ui::UiTestDriver::textOf(web->webTitle.get()), "A");
    // Going back sends the stored page again as a POST, unlike the first load, which is a GET.
    EXPECT_EQ(server().lastRequestTo("/h5/a")->method, "POST");
    // Returning to A uses up its entry. The next tap therefore finds no history and leaves the
    // screen, with one controller remaining.
    EXPECT_TRUE(web->urlArray.empty());
    ASSERT_TRUE(driver.tap(web->goBackBtn));
    driver.settle();
    EXPECT_EQ(driver.topNavigation()->viewControllers().size(), 1u);
}

TEST_F(WebScreenTest, PageCallbacksReachThePageEscaped) {
    signIn();
    page("/h5/upload", "Upload");
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/upload"));
    // The callbacks run as script calls in the page, which records them by function name, so they
    // can be looked up after all five were made.
    web->pageShareFinished();
    web->pageFileStartUpload();
    web->pageFileUploadProgress(0.5);
    web->pageFileUploadSuccess("ph'o\\to-1");
    web->pageFileUploadFail();
    auto page = web->myWebView->page();
    ASSERT_EQ(page->callsOf("onZvShare").size(), 1u);
    EXPECT_EQ(page->callsOf("onFileStartUpload").size(), 1u);
    // The progress is written with six decimals, so 0.5 becomes 0.500000.
    EXPECT_EQ(page->callsOf("onFileUploadProgress")[0].script, "onFileUploadProgress(0.500000)");
    // The same call is checked from both sides: the page receives the original text, while the
    // script source below has a backslash before the quote and before the backslash.
    EXPECT_EQ(page->callsOf("onFileUploadSuccess")[0].arguments, std::vector<std::string>{"ph'o\\to-1"});
    EXPECT_EQ(page->callsOf("onFileUploadSuccess")[0].script, "onFileUploadSuccess('ph\\'o\\\\to-1')");
    EXPECT_EQ(page->callsOf("onFileUploadFail")[0].arguments, (std::vector<std::string>{"0", ""}));
    // The input literal is split after \xA8 because a hex escape takes every hex digit that
    // follows, and "e" is one. The two three-byte sequences are the Unicode line and paragraph
    // separators, which could end a script string early in older JavaScript engines, so they are
    // escaped like line breaks.
    EXPECT_EQ(ZVEscapeScriptString("a\"b\nc\rd\xE2\x80\xA8"
                                   "e\xE2\x80\xA9"),
              "a\\\"b\\nc\\rd\\u2028e\\u2029");
}

// On a root screen with page history, a link to another page is refused and the first address is
// loaded again, where a pushed screen would open a new one.
TEST_F(WebScreenTest, RootScreenThatWandersOffReturnsToItsFirstPage) {
    signIn();
    page("/h5/a", "A");
    page("/h5/b", "B");
    page("/h5/c", "C");
    ui::UiTestDriver driver;
    auto web = openRoot(driver, url("/h5/a"));
    web->isInternalOpenUrl = true;  // B opens in place, so A enters the history
    web->myWebView->page()->clickLink(url("/h5/b?v=1"));
    settleWeb(*web);
    // The return depends on this entry: the link to C has to be clicked while the history is not
    // empty.
    ASSERT_EQ(web->urlArray.size(), 1u);
    const size_t before = server().requestCount("/h5/a");
    EXPECT_FALSE(web->myWebView->page()->clickLink(url("/h5/c")));
    settleWeb(*web);
    EXPECT_EQ(server().requestCount("/h5/c"), 0u);
    EXPECT_EQ(server().requestCount("/h5/a"), before + 1);  // the first page again, completed
    EXPECT_EQ(server().lastRequestTo("/h5/a")->queryParam("user_id"), "731");
    // Loading the first page again also clears the history, so the screen is back in its starting
    // state.
    EXPECT_TRUE(web->urlArray.empty());
    EXPECT_EQ(driver.topNavigation()->viewControllers().size(), 1u);
    EXPECT_EQ(ui::UiTestDriver::textOf(web->webTitle.get()), "A");
}

TEST_F(WebScreenTest, DeepLinkOpensOnlyPlainHttpPages) {
    signIn();
    page("/h5/a", "A");
    page("/h5/deep", "Deep");
    for (const bool https : {true, false}) {
        const std::string target = https ? "https://127.0.0.1/h5/deep" : url("/h5/deep");
        // The address is percent-encoded because it travels as a parameter value. The dictionary
        // is set again in each round because opening the screen consumes it, which the null check
        // below confirms.
        ZVTools::shareTool().openDic = {{"app_key_open_to_tab", "1"},
                                        {"app_key_open_to_tab_param", platform::crypto::percentEncode(target)}};
        ui::UiTestDriver driver;
        openPushed(driver, url("/h5/a"));
        driver.settle();
        EXPECT_TRUE(ZVTools::shareTool().openDic.is_null());
        auto top = std::dynamic_pointer_cast<ZVWebViewController>(driver.topNavigation()->viewControllers().back());
        ASSERT_TRUE(top);
        // When the target is not opened, the top controller is still the screen showing A, so the
        // cast succeeds in both rounds and only the address tells them apart.
        EXPECT_EQ(top->url == target, !https) << target;
    }
}

TEST_F(WebScreenTest, BackOnQQSignInPagesLeavesAtOnce) {
    signIn();
    page("/h5/a", "A");
    // The setting is changed before the screen opens; with this value the test page counts as one
    // of the sign-in pages.
    platform::Settings::shared().set(ZVWebViewController::kQQLoginDomainSetting, "0.1");
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/a"));
    // With an empty history back would leave anyway, so an entry is added by hand to show that it
    // is ignored here.
    web->urlArray.push_back(web->myWebView->request());  // history is not walked
    ASSERT_TRUE(driver.tap(web->goBackBtn));
    driver.settle();
    EXPECT_EQ(driver.topNavigation()->viewControllers().size(), 1u);
}

TEST_F(WebScreenTest, SessionTokensOfBridgeAddressesAreMaskedInTheLog) {
    // The log is started before the bridge calls so that their addresses are written to the file
    // read below.
    MSLog::logIntial();
    signIn();
    page("/h5/a", "A");
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/a"));
    // The token sits in arg3 for this action and in arg1 for the next, so the argument to mask
    // depends on the action.
    web->myWebView->page()->openAddress(url("/h5/local_call?local_action=qq_login&arg0=0&arg2=8&arg3=SECRET-TOKEN-1"));
    web->myWebView->page()->openAddress(
        url("/h5/local_call?local_action=qq_bind_need_merge&arg0=8&arg1=SECRET-TOKEN-2"));
    // Written lines have to reach the file before it is read, and the log is reset only after its
    // path has been used.
    MSLog::flush();
    auto log = platform::files::read(MSLog::currentLogFilePath());
    MSLog::resetForTesting();
    ASSERT_TRUE(log);
    // Only arg3 is replaced; arg0 and arg2 stay readable. The search for the common start of both
    // tokens then covers the second address too.
    EXPECT_NE(
        log->find("web_url===" + url("/h5/local_call?local_action=qq_login&arg0=0&arg2=8&arg3=" + MSLog::maskText())),
        std::string::npos);
    EXPECT_EQ(log->find("SECRET-TOKEN"), std::string::npos);
}

TEST_F(WebScreenTest, RefreshRequestsReloadCoveredScreensWhenTheyReturn) {
    signIn();
    page("/h5/a", "A");
    page("/h5/b", "B");
    ui::UiTestDriver driver;
    auto first = openPushed(driver, url("/h5/a"));
    first->myWebView->page()->clickLink(url("/h5/b"));
    driver.settle();
    auto second = std::dynamic_pointer_cast<ZVWebViewController>(driver.topNavigation()->viewControllers().back());
    ASSERT_TRUE(second);
    settleWeb(*second);
    second->myWebView->page()->openAddress(url("/h5/local_call?local_action=need_refresh&arg0=x"));
    EXPECT_TRUE(first->isNeedRefresh);  // the covered screen still listens
    // Taken after the request but before the pop, so the one extra load can only come from the
    // screen's return.
    const size_t before = server().requestCount("/h5/a");
    driver.topNavigation()->popViewController(false);
    driver.settle();
    settleWeb(*first);
    // The flag is cleared when the screen returns, so one refresh request leads to one reload.
    EXPECT_FALSE(first->isNeedRefresh);
    EXPECT_EQ(server().requestCount("/h5/a"), before + 1);
}

TEST_F(WebScreenTest, PullToRefreshBeforeAnyPageLoadsTheFirstAddress) {
    signIn();
    // The first load is dropped, so the screen has never shown a page when the refresh starts.
    server().answer("/h5/slow", Answer::drop());
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/slow"));
    page("/h5/slow", "Slow");
    // Blank content replaces the failed address in the web view, so the refresh has to go back to
    // the screen's own first address.
    web->myWebView->loadHTMLString("", "");
    web->headerRefresh();
    // Checked before settling because the flag is set by headerRefresh itself, not by the finished
    // load.
    EXPECT_TRUE(web->isReload);
    settleWeb(*web);
    EXPECT_EQ(ui::UiTestDriver::textOf(web->webTitle.get()), "Slow");
    EXPECT_EQ(server().lastRequestTo("/h5/slow")->queryParam("user_id"), "731");
}

TEST_F(WebScreenTest, EmbeddedScreensTakeTheirModes) {
    signIn();
    page("/h5/a", "Title");
    struct Case {
        const char* name;
        bool isTab, isChallenge, isPageView, pagerHidesTabBar;
        int showModel;
        bool stripShown, titleShown;
    };
    // The rows are filled by position, so their order has to follow the fields of Case. The last
    // row has the same showModel as the plain screen but still no strip, so showModel alone does
    // not decide whether the strip is shown.
    const Case cases[] = {
        {"plain", false, false, false, false, ZVBaseViewController::kShowNone, true, true},
        {"tab", true, false, false, false, ZVBaseViewController::kShowTabOnly, false, true},
        {"challenge", false, true, false, false, ZVBaseViewController::kShowTabOnly, false, true},
        {"pager", false, false, true, false, ZVBaseViewController::kShowTabOnly, false, false},
        {"pager without tab bar", false, false, true, true, ZVBaseViewController::kShowNone, false, false},
    };
    for (const auto& c : cases) {
        ui::UiTestDriver driver;
        auto web = std::make_shared<ZVWebViewController>();
        web->setUrl(url("/h5/a"));
        // The modes are set before the screen goes into a navigation controller, since it lays
        // itself out when shown.
        web->isTab = c.isTab;
        web->isChallenge = c.isChallenge;
        web->isPageView = c.isPageView;
        web->isPageViewHiddenTabBar = c.pagerHidesTabBar;
        driver.openInNavigation(web);
        driver.settle();
        settleWeb(*web);
        EXPECT_EQ(web->showModel, c.showModel) << c.name;
        EXPECT_EQ(ui::UiTestDriver::isVisible(web->navigationView.get()), c.stripShown) << c.name;
        // The comparison is itself a bool, so for pager rows the check passes only if the label
        // holds something other than the page's title.
        EXPECT_EQ(ui::UiTestDriver::textOf(web->webTitle.get()) == "Title", c.titleShown) << c.name;
    }
}

TEST_F(WebScreenTest, CoachPagesStayInTheScreen) {
    signIn();
    page("/h5/a", "A");
    page("/h5/coach/coachList", "Coaches");
    page("/h5/coach/coachCitySelect", "Cities");
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/a"));
    // The control is shown by hand first, so that finding it hidden later is the work of the city
    // page.
    web->locationCtl->setHidden(false);
    // On a pushed screen the coach list loads in place, completed.
    web->myWebView->page()->clickLink(url("/h5/coach/coachList"));
    settleWeb(*web);
    EXPECT_EQ(driver.topNavigation()->viewControllers().size(), 2u);
    EXPECT_EQ(ui::UiTestDriver::textOf(web->webTitle.get()), "Coaches");
    EXPECT_EQ(server().lastRequestTo("/h5/coach/coachList")->queryParam("v"), build());
    // The city page hides the location control; back returns to the list.
    web->isInternalOpenUrl = true;
    web->myWebView->page()->clickLink(url("/h5/coach/coachCitySelect?v=1"));
    settleWeb(*web);
    EXPECT_TRUE(web->locationCtl->isHidden());
    ASSERT_TRUE(driver.tap(web->goBackBtn));
    settleWeb(*web);
    EXPECT_EQ(ui::UiTestDriver::textOf(web->webTitle.get()), "Coaches");
    // Returning from the city page adds showTitle=true to the list's address.
    EXPECT_EQ(server().lastRequestTo("/h5/coach/coachList")->queryParam("showTitle"), "true");
    // Back on the list leaves the screen.
    ASSERT_TRUE(driver.tap(web->goBackBtn));
    driver.settle();
    EXPECT_EQ(driver.topNavigation()->viewControllers().size(), 1u);
}

TEST_F(WebScreenTest, RootScreenSelectsTheHomeTabWhenAFootprintJumpIsPending) {
    signIn();
    page("/h5/a", "A");
    platform::UserDefaults::standard().setInteger("jump_kind", 1);
    platform::NotificationRecorder rec({kChooseIndexNotification});
    ui::UiTestDriver driver;
    openRoot(driver, url("/h5/a"));
    ASSERT_EQ(rec.count(kChooseIndexNotification), 1u);
    // A stored jump_kind of 1 selects tab 0, so the number is not simply passed on as the index,
    // unlike the 2 used for the circle page.
    EXPECT_EQ(std::any_cast<int>(rec.named(kChooseIndexNotification)[0].object), 0);
    rec.clear();
    ui::UiTestDriver other;
    openPushed(other, url("/h5/a"));
    EXPECT_EQ(rec.count(kChooseIndexNotification), 0u);  // not as a pushed screen
}

TEST_F(WebScreenTest, SurprisePageAsksForPraiseThroughItsFeature) {
    signIn();
    // The order matters: the host is stored, then taken over by setChinaGroupRunHost(), and only
    // then is the page address built from it.
    platform::Settings::shared().set("api.group_run_china_host", url(""));
    ZVURL::setChinaGroupRunHost();
    const std::string surprise = ZVURL::GROUP_SUPERISE();
    // rfind with position 0 tests for a prefix. The next line cuts off that many characters to get
    // the server path, which would be wrong for another host.
    ASSERT_EQ(surprise.rfind(baseUrl(), 0), 0u);
    page(surprise.substr(baseUrl().size()), "Surprise");
    std::vector<std::string> praised;
    ZVWebBridgeFeatures::setHandler("praise", [&](ZVWebViewController& s, const std::string& c, const ZVUrlQuery& q) {
        // The entry joins the command, the id from the query and the id kept by the screen, so
        // "praise g9 g9" shows that groupRunID was set before the handler ran.
        praised.push_back(c + " " + q.at("group_run_id") + " " + s.groupRunID);
    });
    ui::UiTestDriver driver;
    auto web = openPushed(driver, surprise + "?group_run_id=g9");
    EXPECT_TRUE(web->isSurprise);
    ASSERT_FALSE(praised.empty());
    EXPECT_EQ(praised[0], "praise g9 g9");
}

TEST_F(WebScreenTest, PushOpenedScreenRebuildsTheMainTabsWhenItsHistoryIsUsedUp) {
    signIn();
    page("/h5/a", "A");
    ui::UiTestDriver driver;
    auto web = std::make_shared<ZVWebViewController>();
    web->setUrl(url("/h5/a"));
    // The flag is set before opening. With it, back on an empty history replaces the window's root
    // controller, even though this screen is the bottom of its stack.
    web->bNotLuanchPushNotify = true;
    driver.openInNavigation(web);
    driver.settle();
    settleWeb(*web);
    ASSERT_TRUE(driver.tap(web->goBackBtn));
    driver.settle();
    ASSERT_TRUE(driver.window().rootViewController());
    EXPECT_EQ(driver.window().rootViewController()->className(), "ZVRootTabBarController");
}

TEST_F(WebScreenTest, CircleMemberTitleIsKeptForTheInvitation) {
    signIn();
    page("/h5/circle/circleMember", "跑团成员");
    ui::UiTestDriver driver;
    openPushed(driver, url("/h5/circle/circleMember?circle_id=3"));
    // The stored value is the title of the loaded page, so it is there only after the load has
    // finished.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("invite_circle_title"), "跑团成员");
}

TEST_F(WebScreenTest, ScreenRendersItsPage) {
    signIn();
    page("/h5/rank", "周排行", "<p>本周跑量排行</p>");
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/rank"));
    const std::string shot = std::string(platform::testing::testOutputDir()) + "/web_screen.png";
    // Only the writing of the file is checked; its contents are not compared with a reference
    // picture.
    ASSERT_TRUE(platform::render::writeScreenPng(driver.window(), shot));
    auto picture = web->capture();
    ASSERT_TRUE(picture);
    EXPECT_GT(picture->size().width, 0);
}

}  // namespace
