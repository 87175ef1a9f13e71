/*
 * Runs the web screen. shouldStartLoad takes a navigation and runs it as a bridge command, lets it
 * load here, or cancels it and pushes another web screen for it. isInternalOpenUrl carries that
 * choice: reloads, going back and several commands set it so that the next load stays here, and
 * didFinishLoad clears it so that the next link opens a new screen. urlArray is the history,
 * filled from the page's referrer after a load and used up by goBack. Sharing, chat sign-in and
 * some commands are supplied by other modules through ZVWebBridgeFeatures.
 */
#include "shell/web/zv_web_view_controller.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "api/kit/ms_base_result.h"
#include "api/url/zv_url.h"
#include "foundation/hooks/zv_hook.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/tools/zv_tools.h"
#include "platform/graphics/image.h"
#include "platform/net/url.h"
#include "platform/runtime/application.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/gesture.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/widgets/hud.h"
#include "shell/base/zv_title_bar.h"
#include "shell/web/zv_service_web_view_controller.h"

namespace ui = platform::ui;
namespace net = platform::net;

namespace {

struct WebFeatureSlots {
    std::map<std::string, ZVWebBridgeFeatures::Handler> handlers;
};
// The table is made on first use, so a module that registers a handler during static
// initialisation finds it ready.
WebFeatureSlots& webFeatureSlots() {
    static WebFeatureSlots s;
    return s;
}
ZVHookFor<ZVWebBridgeFeatures::Sharer> gWebSharerHook{"ZVWebBridgeFeatures.sharer"};
ZVHook<bool()> gWebImSignedInHook{"ZVWebBridgeFeatures.imSignedIn"};
ZVHook<void(std::function<void(bool)>)> gWebImSignInHook{"ZVWebBridgeFeatures.imSignIn"};
// The page command only a feature above answers.
ZVHookProbe gWebWechatRankHook{"ZVWebBridgeFeatures.handler.wechat_rank",
                               [] { return ZVWebBridgeFeatures::hasHandler("wechat_rank"); },
                               [] { ZVWebBridgeFeatures::removeHandler("wechat_rank"); }};

// Looks through the whole address, query included, and folds ASCII letters only: ZV_Hybrid matches
// zv_hybrid.
bool webContainsIgnoringCase(const std::string& text, const std::string& part) {
    return net::asciiLower(text).find(net::asciiLower(part)) != std::string::npos;
}

// The leading integer of a text, as the platform's integerValue reads it (0 for none).
std::int64_t webIntegerValue(const std::optional<std::string>& text) {
    // "12ab" gives 12, "abc" gives 0, and a number too large for 64 bits stops at the limit of the
    // type. A caller cannot tell an absent value from a zero.
    if (!text) return 0;
    return std::strtoll(text->c_str(), nullptr, 10);
}

// Keeps an absent key (nullopt) apart from a key sent with an empty value; several commands branch
// on that difference.
std::optional<std::string> webRaw(const ZVUrlQuery& q, const std::string& key) {
    auto it = q.find(key);
    if (it == q.end()) return std::nullopt;
    return it->second;
}

std::string webHostOf(const std::string& address) {
    auto parts = net::parseUrl(address);
    return parts ? parts->host : "";
}

bool webHostEndsWithDomain(const std::string& address, const std::string& domain) {
    if (domain.empty()) return false;
    const std::string host = net::asciiLower(webHostOf(address));
    const std::string tail = "." + net::asciiLower(domain);
    return host.size() > tail.size() && host.compare(host.size() - tail.size(), tail.size(), tail) == 0;
}

// The address with every value of `key` in its query replaced.
std::string webReplaceQueryValue(const std::string& address, const std::string& key, const std::string& value) {
    // Splits the address into head, query and fragment and rebuilds it piece by piece. For
    // p?a=1&arg3=x#h with key arg3 and value v, the head is "p?", the pieces are "a=1" and
    // "arg3=x", the tail is "#h", and the result is p?a=1&arg3=v#h. Without a '?' the address
    // comes back unchanged.
    size_t q = address.find('?');
    if (q == std::string::npos) return address;
    size_t hash = address.find('#', q);
    std::string head = address.substr(0, q + 1);
    std::string query = address.substr(q + 1, hash == std::string::npos ? std::string::npos : hash - q - 1);
    std::string tail = hash == std::string::npos ? "" : address.substr(hash);
    std::string out;
    size_t start = 0;
    while (true) {
        size_t amp = query.find('&', start);
        std::string piece = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        // Comparing up to and including the '=' keeps arg30 apart from arg3. A piece shorter than
        // that compares unequal.
        if (piece.compare(0, key.size() + 1, key + "=") == 0) piece = key + "=" + value;
        out += piece;
        if (amp == std::string::npos) break;
        out += '&';
        start = amp + 1;
    }
    return head + out + tail;
}

// The bridge address for the log, with the session tokens it may carry masked.
std::string webMaskedAddress(const std::string& address, const ZVUrlQuery& query) {
    // The keys mirror the command rows: qq_login reads its session token from arg3 and
    // qq_bind_need_merge its session id from arg1. A new command that carries such a value needs
    // an entry here too, because shouldStartLoad logs the address.
    auto action = webRaw(query, "local_action");
    const char* secretKey = nullptr;
    if (action == "qq_login") secretKey = "arg3";
    if (action == "qq_bind_need_merge") secretKey = "arg1";
    if (!secretKey || !query.count(secretKey)) return address;
    return webReplaceQueryValue(address, secretKey, MSLog::maskText());
}

}  // namespace

// ---------------------------------------------------------------- features

void ZVWebBridgeFeatures::setHandler(const std::string& command, Handler handler) {
    webFeatureSlots().handlers[command] = std::move(handler);
}
void ZVWebBridgeFeatures::removeHandler(const std::string& command) { webFeatureSlots().handlers.erase(command); }
bool ZVWebBridgeFeatures::hasHandler(const std::string& command) {
    return webFeatureSlots().handlers.count(command) > 0;
}
bool ZVWebBridgeFeatures::run(ZVWebViewController& screen, const std::string& command, const ZVUrlQuery& query) {
    auto it = webFeatureSlots().handlers.find(command);
    // A command without a usable handler is logged and reported as false; nothing is thrown at the
    // page.
    if (it == webFeatureSlots().handlers.end() || !it->second) {
        MSLOG_INFO("no feature handles the page command %@", command);
        return false;
    }
    auto handler = it->second;  // a handler may replace itself
    handler(screen, command, query);
    return true;
}
void ZVWebBridgeFeatures::setSharer(Sharer sharer) { gWebSharerHook = std::move(sharer); }
bool ZVWebBridgeFeatures::share(ZVWebViewController& screen, const ZVWebShareContent& content) {
    // The sharer is held in a local variable during the call, so it may replace the hook while it
    // runs.
    auto sharer = gWebSharerHook.function();
    if (!sharer) {
        MSLOG_INFO("no share sheet for the page share");
        return false;
    }
    sharer(screen, content);
    return true;
}
void ZVWebBridgeFeatures::setImHooks(std::function<bool()> imSignedIn,
                                     std::function<void(std::function<void(bool)>)> imSignIn) {
    gWebImSignedInHook = std::move(imSignedIn);
    gWebImSignInHook = std::move(imSignIn);
}
bool ZVWebBridgeFeatures::imSignedIn() { return gWebImSignedInHook(); }
void ZVWebBridgeFeatures::imSignIn(std::function<void(bool)> done) {
    // Without a sign-in hook the answer is an immediate false, given before this call returns.
    // Callers must be ready for done to run inside their own call.
    if (!gWebImSignInHook) {
        done(false);
        return;
    }
    gWebImSignInHook(std::move(done));
}
void ZVWebBridgeFeatures::resetForTesting() {
    webFeatureSlots() = WebFeatureSlots{};
    gWebSharerHook.clear();
    gWebImSignedInHook.clear();
    gWebImSignInHook.clear();
}

// Prepares text to stand between quotes of either kind in a script; the caller adds the quotes.
// For example, it's becomes it\'s. One pass over the input means the added backslashes are not
// escaped again, and other bytes are copied as they are, so UTF-8 text survives.
std::string ZVEscapeScriptString(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                // U+2028 and U+2029 end a script line too.
                if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < value.size() &&
                    static_cast<unsigned char>(value[i + 1]) == 0x80 &&
                    (static_cast<unsigned char>(value[i + 2]) == 0xA8 ||
                     static_cast<unsigned char>(value[i + 2]) == 0xA9)) {
                    out += static_cast<unsigned char>(value[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                    // Both separators take three bytes, E2 80 A8 and E2 80 A9. Two are skipped
                    // here and the third by the loop's own step.
                    i += 2;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

// ---------------------------------------------------------------- screen

std::string ZVWebViewController::circleHost() { return platform::Settings::shared().text(kCircleHostSetting); }
std::string ZVWebViewController::helpHost() { return platform::Settings::shared().text(kHelpHostSetting); }
std::string ZVWebViewController::qqLoginDomain() { return platform::Settings::shared().text(kQQLoginDomainSetting); }

ZVWebViewController::ZVWebViewController() {
    setClassName("ZVWebViewController");
    // These strings are what openers use to set values by name, so they must keep their spelling
    // even if a field is renamed.
    bindProperty("url", url);
    bindProperty("originalUrl", originalUrl);
    bindProperty("isTab", isTab);
    bindProperty("isChallenge", isChallenge);
    bindProperty("isPageView", isPageView);
    bindProperty("isPageViewHiddenTabBar", isPageViewHiddenTabBar);
    bindProperty("isShareIn", isShareIn);
    bindProperty("bNotLuanchPushNotify", bNotLuanchPushNotify);
    bindProperty("isFixedShare", isFixedShare);
}

ZVWebViewController::~ZVWebViewController() {
    // The observer entry and the timer are both ended here so that neither can outlive the screen.
    platform::NotificationCenter::defaultCenter().removeObserver(&webObserver_);
    if (refreshTimer_) refreshTimer_->invalidate();
}

// Gives 0 without a navigation controller. A value of 1 means this screen is the root of its
// stack, which changes how links, jumps and the circle main page are handled.
size_t ZVWebViewController::stackCount() const {
    auto nav = navigationController();
    return nav ? nav->viewControllers().size() : 0;
}

void ZVWebViewController::viewDidLoad() {
    isNoBackImage = true;
    auto& root = *view();
    // An unsized view falls back to 320 by 568, so the page starts out at y 64 with a height of
    // 504.
    const double width = root.frame().size.width > 0 ? root.frame().size.width : 320;
    const double height = root.frame().size.height > 0 ? root.frame().size.height : 568;
    root.setBackgroundColor(platform::Color::white());

    // The screen's interface: the top strip, the page, the failure view.
    ZVTitleBar::Look look;
    look.color = platform::Color::hex(0x2FB96B);
    look.width = width;
    look.titleFont = platform::Font::systemFont(17);
    // Leaves room for the two 50-point controls on the right. At a width of 320 the location
    // control starts at 220 and the share button at 270.
    look.titleInset = 100;
    look.backFont = platform::Font::systemFont(15);
    look.backFrame = platform::Rect::make(0, 20, 50, 44);
    auto bar = ZVTitleBar::make(root, look);
    navigationView = bar.view;
    goBackBtn = bar.back;
    ui::addTarget(*goBackBtn, weakAs<ZVWebViewController>(), &ZVWebViewController::goBack);
    webTitle = bar.title;
    locationCtl = std::make_shared<ui::Control>(platform::Rect::make(width - 100, 20, 50, 44));
    locationCtl->setHidden(true);
    ui::addTarget(*locationCtl, weakAs<ZVWebViewController>(), &ZVWebViewController::locationClick);
    locationLabel = std::make_shared<ui::Label>(platform::Rect::make(0, 0, 50, 44));
    locationLabel->textColor = platform::Color::white();
    locationLabel->font = platform::Font::systemFont(13);
    locationCtl->addSubview(locationLabel);
    navigationView->addSubview(locationCtl);
    shareBtn = bar.addButton(platform::Rect::make(width - 50, 20, 50, 44));
    shareBtn->setHidden(true);
    ui::addTarget(*shareBtn, weakAs<ZVWebViewController>(), &ZVWebViewController::shareClick);

    myWebView = std::make_shared<platform::webview::WebView>(
        platform::Rect::make(0, kNavigationHeight, width, height - kNavigationHeight));
    root.addSubview(myWebView);
    root.addSubview(navigationView);

    loadFailedView =
        std::make_shared<ui::View>(platform::Rect::make(0, kNavigationHeight, width, height - kNavigationHeight));
    loadFailedView->setBackgroundColor(platform::Color::white(0.95));
    loadFailedView->setHidden(true);
    loadFailedView->userInteractionEnabled = false;  // taps reach the screen's reload tap
    networkIsNotGoodTipLabel = std::make_shared<ui::Label>(platform::Rect::make(20, 160, width - 40, 40));
    networkIsNotGoodTipLabel->textAlignment = ui::TextAlignment::Center;
    networkIsNotGoodTipLabel->textColor = platform::Color::white(0.4);
    networkIsNotGoodTipLabel->numberOfLines = 0;
    loadFailedView->addSubview(networkIsNotGoodTipLabel);
    root.addSubview(loadFailedView);
    guideRewardBackView = std::make_shared<ui::View>(root.bounds());
    guideRewardBackView->setHidden(true);
    root.addSubview(guideRewardBackView);
    // Has to come before the lines below, which add the views this call prepares.
    makeFeatureViews(width, height);
    guideRewardBackView->addSubview(guideRewardView);
    root.addSubview(attendMessageView);
    root.addSubview(payFailBackView);

    ZVBaseViewController::viewDidLoad();

    myWebView->scrollView().delaysContentTouches = false;
    const Json online = ZVOnlineConfig::dictionary().value_or(Json::object());
    auto limit = online.find("is_limit_vc_time_jump");
    // The limit is on only for the text "YES"; a boolean or any other text leaves it off.
    isLimitTimeJump = limit != online.end() && limit->is_string() && limit->get<std::string>() == "YES";
    if (isLimitTimeJump) {
        // One second unless the configuration gives a number or a numeric text such as "1.5". Text
        // that does not start with a number becomes 0 through atof, which means no waiting time.
        limitJumpTime = 1;
        auto t = online.find("limit_vc_time_jump");
        if (t != online.end() && t->is_number()) limitJumpTime = t->get<double>();
        else if (t != online.end() && t->is_string()) limitJumpTime = std::atof(t->get<std::string>().c_str());
    }

    if (isPageView) showModel = isPageViewHiddenTabBar ? kShowNone : kShowTabOnly;
    else showModel = kShowNone;
    // Overrides the choice made for isPageView just above.
    if (isTab || isChallenge) {
        showModel = kShowTabOnly;
        navigationView->setHidden(true);
    }

    isWeiXinPayBack = false;
    // Makes the first viewWillAppear load the page, and lets that first load stay in this screen
    // instead of opening another.
    isInternalOpenUrl = true;
    bPayCb = false;
    isReload = false;
    requestPay = false;
    webviewHleper = ZVWebViewHelper::sharedInstance();
    urlArray.clear();
    if (isShareIn) shareBtn->setHidden(true);

    // An absent entry leaves the field's own default in place.
    if (platform::UserDefaults::standard().contains("big_reward"))
        bigRewardMin = platform::UserDefaults::standard().integerForKey("big_reward");

    reloadTap = std::make_shared<ui::TapGestureRecognizer>();
    // Captures a plain this because the screen owns the recognizer; a shared pointer would form a
    // cycle and keep the screen alive. The tap is attached to the view later, when a first load
    // fails.
    reloadTap->addTarget([this](ui::GestureRecognizer&) { reloadTapOn(); });

    std::weak_ptr<ui::AlertViewDelegate> me = sharedAs<ZVWebViewController>();
    // Cancel is button 0 and the login button is button 1, the index alertViewClickedButtonAtIndex
    // tests for.
    gameLoginAlert = ui::AlertView::make("", MSLocalizedString("common.needLoginToChallenge.text"), me,
                                         MSLocalizedString("common.cancel"),
                                         {MSLocalizedString("ZVBaseViewController.loginImmediately.title")});
    makeRewardPrompts();

    // The modes exclude one another here, with isPageView first. At a height of 568 the page
    // starts as y 64, height 504. A page view moves up by 44 to y 20, height 548; a challenge gets
    // y 0, height 454, leaving 50 points at the bottom; a tab gets y 0, height 568.
    if (isPageView) {
        navigationView->setHidden(true);
        auto f = myWebView->frame();
        const double shift = kNavigationHeight - 20;
        myWebView->setFrame(platform::Rect::make(f.origin.x, f.origin.y - shift, f.size.width, f.size.height + shift));
    } else if (isChallenge) {
        navigationView->setHidden(true);
        auto f = myWebView->frame();
        myWebView->setFrame(platform::Rect::make(f.origin.x, 0, f.size.width, f.size.height - 50));
    } else if (isTab) {
        auto f = myWebView->frame();
        myWebView->setFrame(platform::Rect::make(f.origin.x, 0, f.size.width, f.size.height + kNavigationHeight));
    }
    // Replaces any originalUrl set by the opener, so url must be final by now. It is the address
    // to fall back on while the web view has no request. The load itself waits for viewWillAppear.
    originalUrl = url;
    myWebView->delegate = std::weak_ptr<platform::webview::WebViewDelegate>(sharedAs<ZVWebViewController>());
}

void ZVWebViewController::msLangInit() {
    ZVBaseViewController::msLangInit();
    // The null checks allow this to run before viewDidLoad has made the views.
    if (networkIsNotGoodTipLabel)
        networkIsNotGoodTipLabel->setText(MSLocalizedString("ZVWebViewController.networkIsNotGoodTipLabel.text"));
    if (shareBtn) shareBtn->setTitle(MSLocalizedString("ZVWebViewController.shareBtn.title"));
    featureTexts();
}

void ZVWebViewController::msBindHttpNotifycation() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // Removing first keeps a repeated binding from registering the same observer twice. The
    // handler merely sets a flag; viewWillAppear does the reload.
    center.removeObserver(observerOwner(), NTF_WEB_APPEAR_REFRESH);
    center.addObserver(observerOwner(), NTF_WEB_APPEAR_REFRESH,
                       [this](const platform::Notification&) { isNeedRefresh = true; });
    bindFeatureNotifications();
}

void ZVWebViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    pageShown_ = true;
    // What the page missed while another screen covered this one.
    auto missed = std::move(pendingPageCalls_);
    // A moved-from vector has unspecified contents, hence the explicit clear. Taking the list out
    // before the loop also means that a call queued by one of these scripts goes into a fresh list
    // and cannot disturb the iteration.
    pendingPageCalls_.clear();
    for (const auto& script : missed) evaluateInPage(script);
    // Copied before the load, since page events change the flag and the refresh test below needs
    // the value from the moment of appearing.
    const bool internal = isInternalOpenUrl;
    if (internal) loadWebInfo();
    // Pairs with viewWillDisappear, which detaches the delegate so that a finished download raises
    // no alert while another screen is in front.
    if (downloadFileTool)
        downloadFileTool->delegate = std::weak_ptr<DownLoadFileToolDelegate>(sharedAs<ZVWebViewController>());
    // Completes a footprint jump: the jump2footprint command stores the kind and pops to the root,
    // and a web screen that is the root then asks for tab 0 here.
    if (stackCount() == 1 && platform::UserDefaults::standard().contains(kJumpKindKey))
        platform::NotificationCenter::defaultCenter().post(kChooseIndexNotification, std::any(0));
    // Despite its name, the flag is false until the first appearance and true from then on. A
    // requested refresh is done on later appearances, and not when loadWebInfo has just loaded the
    // page anyway.
    if (!isFirstAppear) {
        isFirstAppear = true;
    } else if (!internal && isNeedRefresh) {
        isNeedRefresh = false;
        myWebView->reload();
    }
}

void ZVWebViewController::viewDidAppear(bool animated) {
    ZVBaseViewController::viewDidAppear(animated);
    // Start of the waiting time that decidePage applies to links when isLimitTimeJump is on.
    appearDate = platform::now();
    auto& tool = ZVTools::shareTool();
    // Handles an open request left in the shared tool. The page is percent-decoded before the
    // test, because %3A%2F%2F only then reads as "://". The request is dropped afterwards whether
    // or not a page was pushed, so it acts once.
    if (tool.openDic.is_object() && !tool.openDic.empty()) {
        auto tab = tool.openDic.find("app_key_open_to_tab");
        if (tab != tool.openDic.end()) {
            auto param = tool.openDic.find("app_key_open_to_tab_param");
            std::optional<std::string> page;
            if (param != tool.openDic.end() && param->is_string())
                page = platform::crypto::percentDecode(param->get<std::string>());
            if (page && page->find("http://") != std::string::npos) {
                auto next = std::make_shared<ZVWebViewController>();
                next->url = *page;
                if (auto nav = navigationController()) nav->pushViewController(next, true);
            }
        }
        tool.openDic = nullptr;
    }
}

void ZVWebViewController::viewWillDisappear(bool animated) {
    if (downloadFileTool) downloadFileTool->delegate.reset();
    pageShown_ = false;
    ZVBaseViewController::viewWillDisappear(animated);
    // A user who leaves without being signed in may come back signed in. The flag makes the next
    // appearance load the page again, with the user id current at that time.
    if (!ZVTools::isLogin()) isInternalOpenUrl = true;
    endLoadingAnimation();
}

void ZVWebViewController::loadWebInfo() {
    // A screen that has already requested a page loads that page again; otherwise the opener's
    // address is used.
    std::string address = myWebView->hasRequest() ? myWebView->request().url : "";
    if (address.empty()) address = originalUrl;
    // The caller's own address keeps the id it names; any other id (or an
    // empty one, or none) becomes the signed-in user's.
    const auto given = net::queryFieldValue(address, "user_id");
    // For user 731, an opener's address with user_id=5 keeps 5. If the screen has since moved to
    // another address that names 5, the comparison with url fails and the id becomes 731.
    const bool keep = given && !given->empty() && address == url;
    std::vector<net::QueryField> fields;
    if (!keep) fields.push_back(net::QueryField::set("user_id", std::to_string(ZVWebViewHelper::pageUserId())));
    fields.push_back(net::QueryField::fill("v", ZVWebViewHelper::buildNumber()));
    fields.push_back(net::QueryField::fill("f", kPageSource));
    address = net::withQueryFields(address, fields);
    net::Request r;
    r.url = address;
    r.timeout = kLoadTimeoutSeconds;
    // Kept so that the reload tap can send the same address with the same timeout again.
    baseRequest = r;
    myWebView->loadRequest(std::move(r));
}

// Adds no user id, version or source field and leaves baseRequest alone, so a later reload tap
// returns to the last address loaded by loadWebInfo.
void ZVWebViewController::loadPlain(const std::string& address) {
    net::Request r;
    r.url = address;
    myWebView->loadRequest(std::move(r));
}

std::shared_ptr<platform::gfx::Image> ZVWebViewController::capture() {
    return ZVTools::screenShot(view()->bounds(), *view());
}

// ---------------------------------------------------------------- page events

void ZVWebViewController::didStartLoad(platform::webview::WebView&) {
    loadFailedView->setHidden(true);
    startLoadingAnimation();
}

void ZVWebViewController::didFinishLoad(platform::webview::WebView& web) {
    MSLOG_INFO("webViewDidFinishLoad");
    const std::string loaded = web.request().url;
    // isShareIn wins over the policy: such a screen keeps the button hidden on any page.
    shareBtn->setHidden(isShareIn || !webviewHleper->isShareShowForUrlString(loaded));
    // From here on a tapped link is treated as leaving the page and normally gets a screen of its
    // own.
    isInternalOpenUrl = false;
    bPayCb = false;
    // After going back, the referrer could be the page just left, and recording it would make the
    // next back step return there.
    if (!isGoback) {
        const std::string referrer = web.evaluateJavaScript("document.referrer");
        if (!referrer.empty()) {
            net::Request r;
            r.url = referrer;
            lastRequest = r;
            // Queries are ignored, so moving from list?p=1 to list?p=2 adds no step, while moving
            // from list to detail records list. Pages the policy filters out are not recorded
            // either.
            if (ZVUrlWithoutQuery(referrer) != ZVUrlWithoutQuery(loaded) &&
                !webviewHleper->isFilterUrlForUrlString(referrer))
                urlArray.push_back(lastRequest);
        } else {
            lastRequest = web.request();
        }
    }
    isGoback = false;
    loadFailedView->setHidden(true);
    // Once a page has loaded, webViewFailLoad no longer covers it with the failure view.
    isBaseLoad = true;
    endLoadingAnimation();
    // A working page must not reload when it is tapped.
    view()->removeGestureRecognizer(reloadTap.get());
    if (!isPageView) {
        const std::string title = web.evaluateJavaScript("document.title");
        webTitle->setText(title);
        // baseUrlStr is the query-less address last accepted by shouldStartLoad. For the member
        // page, the title is stored in the user defaults under invite_circle_title.
        if (baseUrlStr == circleHost() + "circle/circleMember")
            platform::UserDefaults::standard().setString("invite_circle_title", title);
    }
}

void ZVWebViewController::didFailLoad(platform::webview::WebView&, const platform::net::NetError& error) {
    MSLOG_INFO("%@", error.description);
    webViewFailLoad();
}

void ZVWebViewController::webViewFailLoad() {
    endLoadingAnimation();
    if (!isBaseLoad) {
        loadFailedView->setHidden(false);
        // Repeated failures would otherwise attach the same recognizer more than once.
        view()->removeGestureRecognizer(reloadTap.get());
        view()->addGestureRecognizer(reloadTap);
    }
}

void ZVWebViewController::reloadTapOn() {
    loadFailedView->setHidden(true);
    myWebView->loadRequest(baseRequest);
}

void ZVWebViewController::headerRefresh() {
    MSLOG_INFO("web page pulled to refresh");
    isReload = true;
    // Without this, decidePage could treat the reload as a link and push a new screen.
    isInternalOpenUrl = true;
    if (!myWebView->hasRequest() || myWebView->request().url.empty()) loadPlain(originalUrl);
    else myWebView->reload();
    if (refreshTimer_) refreshTimer_->invalidate();
    refreshTimer_ = platform::RunLoop::main().postAfter(kRefreshEndSeconds, [] {});
}

void ZVWebViewController::locationClick() {
    // The address comes from arg1 of the rightTitleText command. The flag keeps the load in this
    // screen.
    isInternalOpenUrl = true;
    loadPlain(locationReloadUrlString);
}

void ZVWebViewController::goBack() {
    const std::string current = myWebView->hasRequest() ? myWebView->request().url : "";
    auto nav = navigationController();
    // Pages under the login domain are left as a whole, without stepping through history.
    if (webHostEndsWithDomain(current, qqLoginDomain())) {
        if (nav) nav->popViewController(true);
        return;
    }
    MSLOG_INFO("web back from %@", current);
    const std::string page = ZVUrlWithoutQuery(current);
    // The coach list closes the screen, and the city page below returns to the list. Both are
    // settled before the history is looked at, so urlArray plays no part in them.
    if (page == circleHost() + "coach/coachList") {
        if (nav) nav->popViewController(true);
        return;
    }
    if (page == circleHost() + "coach/coachCitySelect") {
        isInternalOpenUrl = true;
        loadPlain(circleHost() + "coach/coachList?showTitle=true");
        return;
    }
    isSurprise = false;
    // Tells didFinishLoad not to record the page reached by going back.
    isGoback = true;
    if (downloadFileTool) downloadFileTool->cancelRequest();
    while (!urlArray.empty()) {
        net::Request entry = urlArray.back();
        urlArray.pop_back();
        // Entries for the page already shown are discarded, since loading them would look like a
        // dead button. With history [A, B] and B on screen, B is dropped, A is loaded and the
        // history is empty.
        if (ZVUrlWithoutQuery(entry.url) != baseUrlStr) {
            isInternalOpenUrl = true;
            net::Request r;
            r.method = net::Method::Post;
            r.url = entry.url;
            r.body = entry.body;
            myWebView->loadRequest(std::move(r));
            return;
        }
    }
    // Reached when no history entry was left to load. With this flag set, leaving goes through
    // ZVTools instead of a plain pop.
    if (bNotLuanchPushNotify) {
        ZVTools::pushNotifyBackMianView();
    } else if (nav) {
        nav->popViewController(true);
    }
}

void ZVWebViewController::runClick() {
    // The difference from cycleClick: the page is loaded again when the user returns from
    // recording.
    isInternalOpenUrl = true;
    pushScreen("ZVRideRecordingViewController", {{"runType", std::any(3)}});
}

void ZVWebViewController::cycleClick() { pushScreen("ZVRideRecordingViewController", {{"runType", std::any(3)}}); }

void ZVWebViewController::openWechatRank() { ZVWebBridgeFeatures::run(*this, "wechat_rank", {}); }

void ZVWebViewController::pushScreen(const std::string& className,
                                     const std::vector<std::pair<std::string, std::any>>& properties) {
    // Does nothing if the class cannot be made or there is no navigation controller. Property
    // values travel as std::any, so their type counts as much as their name: a plain 3 is an int,
    // while webIntegerValue gives a 64-bit number.
    auto screen = ui::ScreenFactory::create(className, properties);
    auto nav = navigationController();
    if (screen && nav) nav->pushViewController(screen, true);
}

// ---------------------------------------------------------------- calls into the page

std::string ZVWebViewController::evaluateInPage(const std::string& script) {
    // Before viewDidLoad there is no web view, and the result is the empty text.
    return myWebView ? myWebView->evaluateJavaScript(script) : std::string();
}
void ZVWebViewController::pageShareFinished() { evaluateInPage("onZvShare()"); }
void ZVWebViewController::pageFileStartUpload() { callPage("onFileStartUpload()"); }
void ZVWebViewController::pageFileUploadProgress(double progress) {
    char buf[64];
    // %f writes six decimals, so 0.5 is sent as onFileUploadProgress(0.500000). snprintf cuts the
    // text at the buffer's size rather than writing past it.
    std::snprintf(buf, sizeof buf, "onFileUploadProgress(%f)", progress);
    callPage(buf);
}
void ZVWebViewController::pageFileUploadSuccess(const std::string& uploadedPhotoId) {
    // Without escaping, a quote in the id would end the script's string early.
    callPage("onFileUploadSuccess('" + ZVEscapeScriptString(uploadedPhotoId) + "')");
}
void ZVWebViewController::pageFileUploadFail(const std::string& message) {
    callPage("onFileUploadFail(0, '" + ZVEscapeScriptString(message) + "')");
}

void ZVWebViewController::runFeature(const std::string& command, const ZVUrlQuery& query,
                                     const std::function<void()>& builtIn) {
    // A registered feature replaces the built-in action; the two do not both run. The chosen one
    // is called before this returns, which lets callers pass lambdas that refer to their own
    // locals.
    if (ZVWebBridgeFeatures::hasHandler(command)) ZVWebBridgeFeatures::run(*this, command, query);
    else builtIn();
}

// ---------------------------------------------------------------- the decision

bool ZVWebViewController::shouldStartLoad(platform::webview::WebView&, const net::Request& request,
                                          platform::webview::NavigationType) {
    // Comes before anything else, so a refused address sets no cookie, runs no command and leaves
    // baseUrlStr as it was.
    if (!webviewHleper->isSafaDomainNameForUrl(request.url)) return false;
    // Done ahead of the branches below, so that commands which start a load of their own also find
    // the cookies set.
    webviewHleper->setCookieWithRequest(request);
    guideRewardBackView->setHidden(true);
    baseUrlStr = ZVUrlWithoutQuery(request.url);
    const auto query = ZVUrlQueryOf(request.url);
    // The address is masked twice: the session arguments by command first, then the query as a
    // whole. Log it in no other form.
    MSLOG_INFO("web_url===%@", MSLog::maskQuery(webMaskedAddress(request.url, query)));
    if (baseUrlStr == circleHost() + "coach/coachCitySelect") locationCtl->setHidden(true);
    // Bridge commands come only from pages of the trusted hosts: a host-less
    // address (tel:, mailto:, sms:, zvcall:) passed the host test without one.
    const auto colon = request.url.find(':');
    const std::string scheme = colon == std::string::npos ? "" : net::asciiLower(request.url.substr(0, colon));
    const bool fromTrustedPage = scheme == "http" || scheme == "https";
    // Picture requests are tested first, so an address containing both markers is handled as one.
    // Both kinds return false because the address is a message to the app and there is no page to
    // load.
    if (fromTrustedPage && webContainsIgnoringCase(request.url, "zv_hybrid")) {
        hybridPictures(query);
        return false;
    }
    if (fromTrustedPage && webContainsIgnoringCase(request.url, "local_call")) {
        runCommand(request, query);
        return false;
    }
    return decidePage(request, query);
}

void ZVWebViewController::hybridPictures(const ZVUrlQuery& query) {
    const std::string key = webRaw(query, "key").value_or("");
    const std::string answer = evaluateInPage("getZVHybridData('" + ZVEscapeScriptString(key) + "');");
    if (answer.empty()) return;
    std::vector<std::string> urls;
    // The page answers with addresses separated by single blanks: "a.jpg b.jpg" gives two entries.
    // Two blanks in a row give an empty entry between them.
    size_t start = 0;
    while (true) {
        size_t blank = answer.find(' ', start);
        urls.push_back(answer.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    // The screen keeps its own tool instead of the shared one, so goBack can cancel these
    // downloads without touching another screen's.
    if (!downloadFileTool) downloadFileTool = std::make_shared<ZVDownLoadFileTool>();
    downloadFileTool->delegate = std::weak_ptr<DownLoadFileToolDelegate>(sharedAs<ZVWebViewController>());
    // Stays up until downloadImagesFinished, which is called after the last picture even if some
    // were skipped.
    startLoadingAnimation();
    downloadFileTool->downloadImageWithUrlStrArr(urls);
}

void ZVWebViewController::downloadImagesFinished() {
    // Kept in a field so that the alert callback can recognise it and do nothing further.
    savedAlert = ui::AlertView::make("", "已保存",
                                     std::weak_ptr<ui::AlertViewDelegate>(sharedAs<ZVWebViewController>()), "好的");
    savedAlert->show();
    endLoadingAnimation();
}

// True lets the page load in this view. False means the navigation is dropped or has been handled
// another way, by a pop, another load or a new screen. The rules are ordered: sign-in pages are
// let through before the stack and history rules could move them to a different screen.
bool ZVWebViewController::decidePage(const net::Request& request, const ZVUrlQuery& query) {
    const std::string circle = circleHost();
    static const char* const kSignInPages[] = {"login",
                                               "login/qqAuth",
                                               "login/zvQQRegisterCb",
                                               "bind/qqAuth",
                                               "bind/zvQQRegisterCb",
                                               "bind/qqBindFinish",
                                               "bind/qqBindNeedMerge"};
    if (!circle.empty())
        for (const char* p : kSignInPages)
            if (baseUrlStr == circle + p) return true;
    if (webHostEndsWithDomain(request.url, qqLoginDomain())) return true;
    if (!helpHost().empty() && baseUrlStr == helpHost()) return false;

    // Reset for each page that gets this far, so a picture named by an earlier page is not shared
    // with this one.
    isWebLongImageShare = false;
    qrCodeString.reset();
    // Both spellings are accepted, and if a page sends both the second wins. The text "null"
    // counts as no address, though the page is still marked as a picture share.
    for (const char* key : {"addr_pic_url", "addr_pict_url"}) {
        if (!query.count(key)) continue;
        isWebLongImageShare = true;
        auto decoded = ZVUrlDecoded(query, key);
        qrCodeString = decoded && *decoded != "null" ? decoded : std::nullopt;
    }

    auto colon = request.url.find(':');
    const std::string scheme = colon == std::string::npos ? "" : net::asciiLower(request.url.substr(0, colon));
    // These have no web page behind them, so they are passed on before the rules that could push a
    // screen.
    if (scheme == "tel" || scheme == "sms" || scheme == "zvcall" || scheme == "mailto") return true;

    isSurprise = baseUrlStr == ZVURL::GROUP_SUPERISE();
    // An address without the id leaves the previous one in place for later commands.
    if (auto id = webRaw(query, "group_run_id")) groupRunID = *id;

    const size_t stack = stackCount();
    if (!urlArray.empty()) {
        // Going to the page on top of the history is a step back made by the page itself, so it
        // stays in this screen.
        if (baseUrlStr == ZVUrlWithoutQuery(urlArray.back().url)) {
            isInternalOpenUrl = true;
        } else if (stack == 1 && baseUrlStr != ZVUrlWithoutQuery(url)) {
            // A root web screen that wandered off returns to its first page.
            urlArray.clear();
            // Say the root screen began at A, the history holds A and a link leads to C. C matches
            // neither the history's top nor url, so the history is emptied and A is loaded. That
            // load comes back through here, finds an empty history, matches url and is let in.
            loadPlain(originalUrl);
            return false;
        }
    } else if (baseUrlStr == ZVUrlWithoutQuery(url)) {
        // A navigation to the screen's own address, even with another query, stays here; otherwise
        // the screen would push a copy of itself.
        isInternalOpenUrl = true;
    }

    if (!circle.empty() && baseUrlStr == circle + "main" && stack >= 2) {
        // The circle main page exists as a tab, so the stack is unwound instead of showing it
        // again. The stored jump kind is removed so that a root web screen appearing later does
        // not switch to tab 0. Tab 2 is chosen before the refresh is announced.
        if (auto nav = navigationController()) nav->popToRootViewController(false);
        platform::UserDefaults::standard().remove(kJumpKindKey);
        auto& center = platform::NotificationCenter::defaultCenter();
        center.post(kChooseIndexNotification, std::any(2));
        center.post(NTF_CIRCLR_MAIN_REFRESH);
        return false;
    }
    if (isInternalOpenUrl || bPayCb) {
        // The praise is shown alongside the page and does not replace it; the policy still decides
        // about the load.
        if (isSurprise) runFeature("praise", query, [this] { showPraise(); });
        return webviewHleper->isLoadWebRequestWithDictionary(query, request, *myWebView);
    }
    if (!circle.empty() && baseUrlStr == circle + "coach/coachList" && stack >= 2)
        return webviewHleper->isLoadWebRequestWithDictionary(query, request, *myWebView);
    // Drops links followed too soon after the screen appeared. With a limit of 1, a tap after 0.4
    // seconds is ignored and one after 1.2 seconds goes on.
    if (isLimitTimeJump && platform::now() - appearDate < limitJumpTime) return false;

    auto next = std::make_shared<ZVWebViewController>();
    next->isFixedShare = true;
    // Set before the push, since the new screen copies url when its view loads. This screen then
    // keeps its page because the navigation here is refused.
    next->url = webviewHleper->formatUrlParams(query, request);
    if (auto nav = navigationController()) nav->pushViewController(next, true);
    return false;
}

// ---------------------------------------------------------------- commands

// A page command: one row a "local_action", run with the screen and the
// request's query (texts as sent by raw, URL-decoded by decoded).
struct ZVWebViewController::Command {
    // All members are references to values owned by runCommand or its caller, so a Command is
    // valid only during the call. Work that runs later must copy what it needs, as chatCommand
    // does.
    ZVWebViewController& screen;
    const net::Request& request;
    const ZVUrlQuery& query;
    const std::string& action;
    std::optional<std::string> raw(const char* key) const { return webRaw(query, key); }
    std::optional<std::string> decoded(const char* key) const { return ZVUrlDecoded(query, key); }
};

const ZVWebViewController::CommandTable& ZVWebViewController::commands() {
    using C = const Command&;
    // Built once and shared by all web screens. The lambdas capture nothing and reach the screen
    // through their argument, so a row must not keep state of its own.
    static const CommandTable kCommands = {
        {"attend",
         [](C c) {
             auto& s = c.screen;
             s.isInternalOpenUrl = true;
             // The login alert remembers no command: after signing in, the user has to ask to
             // attend again. isInternalOpenUrl is already set, so the page is reloaded on return.
             if (!s.isLogin) {
                 s.gameLoginAlert->show();
                 return;
             }
             s.groupRunID = c.raw("arg0").value_or("");
             s.runFeature(c.action, c.query, [&s] { s.joinGroupRun(); });
         }},
        {"start_run",
         [](C c) {
             // A command without a source overwrites the one left by an earlier run.
             ZVSportTool::shareSportTool()->runSource = c.raw("source");
             c.screen.runClick();
         }},
        {"drawreward",
         [](C c) {
             auto& s = c.screen;
             s.isInternalOpenUrl = true;
             // The key here is args0, unlike arg0 in attend. If it is absent, the group run id
             // from an earlier page or command is used.
             if (auto id = c.raw("args0")) s.groupRunID = *id;
             MSLOG_INFO("drawreward");
             s.runFeature(c.action, c.query, [&s] { s.drawReward(); });
         }},
        {"login",
         [](C c) {
             c.screen.isInternalOpenUrl = true;
             c.screen.pushLoginScreen();
         }},
        {"share",
         [](C c) {
             auto& s = c.screen;
             // Ignores a share request that follows rejectDate by less than kShareRepeatSeconds.
             if (s.rejectDate && platform::now() - *s.rejectDate < kShareRepeatSeconds) return;
             s.isInternalOpenUrl = false;
             s.shareClick();
         }},
        {"personinfo",
         [](C c) {
             c.screen.isInternalOpenUrl = false;
             // A missing or non-numeric id is passed on as 0.
             c.screen.pushScreen("ZVUserInfoViewController", {{"userId", std::any(webIntegerValue(c.raw("arg0")))}});
         }},
        {"pay",
         [](C c) {
             auto& s = c.screen;
             // Stored before payment starts, so the return address is in place whichever
             // implementation runs.
             s.payReUrl = c.decoded("arg5");
             s.startLoadingAnimation();
             s.requestPay = true;
             // Capturing the query by reference holds because runFeature calls this lambda before
             // it returns.
             s.runFeature(c.action, c.query, [&s, &q = c.query] { s.startPay(true, q); });
         }},
        {"invite_friend_circle",
         [](C c) {
             auto& defaults = platform::UserDefaults::standard();
             // Presence decides, not content: an arg0 that is sent empty still takes the circle
             // branch.
             if (auto circle = c.raw("arg0")) {
                 defaults.setString("invite_Type", "invite_circle");
                 defaults.setString("invite_circle_id", *circle);
                 c.screen.pushScreen("ZVCircleInviteFriendViewController", {{"circleID", std::any(*circle)}});
             } else {
                 defaults.setString("invite_Type", "invite_follow");
                 c.screen.pushScreen("ZVAddFollowViewController");
             }
         }},
        {"share_text",
         [](C c) {
             // All four values are replaced together. One the page does not send becomes empty, so
             // no text from an earlier share is mixed in.
             c.screen.shareTitle = c.decoded("arg0");
             c.screen.shareContent = c.decoded("arg1");
             c.screen.shareIconUrl = c.decoded("arg2");
             c.screen.shareUrl = c.decoded("arg3");
         }},
        {"open_url_internal",
         [](C c) {
             auto page = c.decoded("arg0");
             if (!page) return;
             const std::string address = net::withQueryFields(
                 *page, {net::QueryField::set("user_id",
                                              std::to_string(static_cast<std::int32_t>(ZVWebViewHelper::pageUserId()))),
                         net::QueryField::set("v", ZVWebViewHelper::buildNumber())});
             // Must precede the load, or shouldStartLoad would see an ordinary link and push a new
             // screen for it.
             c.screen.isInternalOpenUrl = true;
             ZVWebViewHelper::loadRequestWith(c.request, address, *c.screen.myWebView);
         }},
        {"hide_share_bnt", [](C c) { c.screen.shareBtn->setHidden(true); }},
        {"select_upload_pic",
         [](C c) {
             auto& s = c.screen;
             // fitness_watermark fills the same field from pic_source and opens the same menu; it
             // additionally sets isWaterMark and a callback name.
             s.pictureSource = c.decoded("source");
             s.runFeature(c.action, c.query, [&s] { s.openGetPicFileMenu(); });
         }},
        {"back_refresh", [](C c) { c.screen.isInternalOpenUrl = true; }},
        {"chat", [](C c) { c.screen.chatCommand(c.query); }},
        {"bind_success",
         [](C c) {
             auto& s = c.screen;
             // Made on first use and then kept, because the alert callback identifies it by
             // address. Its OK button has index 1 and leads to the login screen.
             if (!s.bindReloginAlert) {
                 s.bindReloginAlert =
                     ui::AlertView::make(MSLocalizedString("ZVBindAccountViewController.bindSuccess.title"),
                                         MSLocalizedString("ZVBindAccountViewController.bindReLoginTip.msg"),
                                         s.weakAs<ui::AlertViewDelegate>(), MSLocalizedString("common.cancel"), {"OK"});
             }
             s.bindReloginAlert->show();
         }},
        // The binding page shows its own outcome.
        {"bind_fail", [](C) {}},
        {"bind_param_invalid", [](C) {}},
        {"healthBack2Today",
         [](C) { platform::NotificationCenter::defaultCenter().post(kHealthBack2TodayNotification); }},
        {"open_url_by_safari",
         [](C c) {
             if (auto page = c.decoded("arg0")) platform::Application::shared().openURL(*page);
         }},
        {"jump2footprint",
         [](C c) {
             auto& defaults = platform::UserDefaults::standard();
             if (auto kind = c.raw("arg0")) defaults.setString(kJumpKindKey, *kind);
             else defaults.setInteger(kJumpKindKey, 0);
             // A root screen is already in view and will not appear again, so it asks for the tab
             // now. Otherwise the pop uncovers the root; if that is a web screen, its
             // viewWillAppear finds the stored kind and asks for the tab.
             if (c.screen.stackCount() == 1) {
                 platform::NotificationCenter::defaultCenter().post(kChooseIndexNotification, std::any(0));
             } else if (auto nav = c.screen.navigationController()) {
                 nav->popToRootViewController(true);
             }
         }},
        {"feed", [](C c) { c.screen.pushScreen("ZVTrendsViewController"); }},
        {"rightTitleText",
         [](C c) {
             auto& s = c.screen;
             // Shows the control that shouldStartLoad hides on the city page. locationClick loads
             // the address stored here.
             s.locationCtl->setHidden(false);
             s.locationName = c.decoded("arg0").value_or("");
             s.locationLabel->setText(s.locationName);
             s.locationReloadUrlString = c.decoded("arg1").value_or("");
         }},
        {"bicycle_run", [](C c) { c.screen.cycleClick(); }},
        {"alipay",
         [](C c) {
             auto& s = c.screen;
             s.payReUrl = c.decoded("reUrl");
             s.startLoadingAnimation();
             s.runFeature(c.action, c.query, [&s, &q = c.query] { s.startPay(false, q); });
         }},
        {"fitness_watermark",
         [](C c) {
             auto& s = c.screen;
             s.sucCallback = c.decoded("suc_callback");
             s.pictureSource = c.decoded("pic_source");
             s.isWaterMark = true;
             s.runFeature(c.action, c.query, [&s] { s.openGetPicFileMenu(); });
         }},
        {"wechat_rank", [](C c) { c.screen.openWechatRank(); }},
        {"qq_login",
         [](C c) {
             const std::int64_t code = webIntegerValue(c.raw("arg0"));
             auto msg = c.decoded("arg1");
             std::shared_ptr<MSBaseResult> result;
             // A non-zero code becomes a failed result with the page's message, or a fixed text if
             // that is missing or empty. With arg0=0 and arg2=731 the result is a success whose
             // data holds code 0 and user_id 731, plus the message and token if they were sent.
             if (code != 0) {
                 auto error = std::make_shared<MSError>();
                 error->msg = msg && !msg->empty() ? *msg : std::string("登陆失败");
                 result = MSBaseResult::instanceWith(false, error, nullptr, 1);
             } else {
                 Json data = {{"code", code}, {"user_id", webIntegerValue(c.raw("arg2"))}};
                 if (msg) data["msg"] = *msg;
                 if (auto token = c.raw("arg3")) data["xyy"] = *token;
                 result = MSBaseResult::instanceWith(true, nullptr, data, 1);
             }
             // Posted before the pop, while this screen is still in place. Observers must cast the
             // std::any to a shared_ptr of MSBaseResult, the type stored here.
             platform::NotificationCenter::defaultCenter().post(NTF_HTTP_QQ_WEB_LOGIN, std::any(result));
             c.screen.qqReturn("ZVLoginViewController");
         }},
        {"qq_bind_finish",
         [](C c) {
             // Unlike qq_login, the result is marked successful whatever the code is; an observer
             // has to look at code in the data.
             Json data = {{"code", webIntegerValue(c.raw("arg0"))}};
             if (auto msg = c.decoded("arg1")) data["msg"] = *msg;
             platform::NotificationCenter::defaultCenter().post(
                 NTF_HTTP_QQ_BIND_FINISH, std::any(MSBaseResult::instanceWith(true, nullptr, data, 1)));
             c.screen.qqReturn("ZVBindAccountViewController");
         }},
        {"qq_bind_need_merge",
         [](C c) {
             // The id is converted to a number while the session id stays as sent, since it is an
             // opaque text and not URL-decoded.
             Json data = {{"merge_user_id", webIntegerValue(c.raw("arg0"))}};
             if (auto sid = c.raw("arg1")) data["merge_sid"] = *sid;
             platform::NotificationCenter::defaultCenter().post(
                 NTF_HTTP_QQ_BIND_NEED_MERGE, std::any(MSBaseResult::instanceWith(true, nullptr, data, 1)));
             c.screen.qqReturn("ZVBindAccountViewController");
         }},
        {"need_refresh",
         [](C c) {
             // Reaches the web screens that are bound to this notification, this one included.
             // They do not reload at once but set isNeedRefresh and act on it when they next
             // appear.
             platform::NotificationCenter::defaultCenter().post(NTF_WEB_APPEAR_REFRESH,
                                                                std::any(c.decoded("arg0").value_or("")));
         }},
    };
    return kCommands;
}

void ZVWebViewController::runCommand(const net::Request& request, const ZVUrlQuery& query) {
    // An address without local_action yields an empty name, which has no row and so ends up at the
    // message check.
    const std::string action = webRaw(query, "local_action").value_or("");
    const Command command{*this, request, query, action};
    const auto& rows = commands();
    if (auto row = rows.find(action); row != rows.end()) return row->second(command);
    // Any other action: the page may ask for its message to be shown.
    auto msg = command.raw("msg");
    if (msg && command.raw("is_show") == std::optional<std::string>("ture")) popSingleBtnMsg(*msg, "");
}

void ZVWebViewController::qqReturn(const char* screenClass) {
    auto nav = navigationController();
    if (!nav) return;
    // Searches from the bottom of the stack and pops to the first screen of that class. If there
    // is none, the web screen stays open.
    for (const auto& vc : nav->viewControllers()) {
        if (vc->className() == screenClass) {
            nav->popToViewController(vc.get(), true);
            return;
        }
    }
}

void ZVWebViewController::chatCommand(const ZVUrlQuery& query) {
    const bool group = webIntegerValue(webRaw(query, "arg0")) == 1;
    const std::string chatter = ZVUrlDecoded(query, "arg1").value_or("");
    const std::string title = ZVUrlDecoded(query, "arg2").value_or(MSLocalizedString("AppName"));
    // Chat needs an app login first; without one the command ends silently.
    if (!ZVAppInstance::hasLogin()) return;
    // Copies the texts because it may run after the query is gone. It also holds a plain this, so
    // the delayed path below must confirm that the screen still exists before calling it.
    auto open = [this, group, chatter, title] {
        pushScreen("ChatViewController",
                   {{"chatter", std::any(chatter)}, {"isGroup", std::any(group)}, {"viewTitle", std::any(title)}});
    };
    if (ZVWebBridgeFeatures::imSignedIn()) {
        open();
        return;
    }
    auto hud = platform::widgets::ProgressHUD::showHUDAddedTo(view().get(), true);
    auto weak = weakAs<ZVWebViewController>();
    ZVWebBridgeFeatures::imSignIn([weak, open, hud](bool ok) {
        // The hook may answer at once or much later, so the result is always handled in a later
        // turn of the main loop. The weak pointer does not keep a closed screen alive, and locking
        // it for the whole block keeps the screen valid while open() uses this.
        platform::RunLoop::main().post([weak, open, hud, ok] {
            auto self = weak.lock();
            if (!self) return;
            hud->hide(false);
            if (ok) {
                open();
            } else {
                auto info = platform::widgets::ProgressHUD::showText(self->view().get(),
                                                                     MSLocalizedString("common.pleaseRetryLater.text"));
                if (info) info->color = platform::Color::rgb255(210, 210, 210, 0.8);
            }
        });
    });
}

void ZVWebViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) {
    // The alerts are told apart by address, and each pointer is checked first because some are
    // made only on demand.
    if ((gameLoginAlert && &alert == gameLoginAlert.get()) || (bindReloginAlert && &alert == bindReloginAlert.get())) {
        if (index != 1) return;
        // After a new binding the page must be loaded again when the user returns from login.
        if (&alert == bindReloginAlert.get()) isInternalOpenUrl = true;
        pushLoginScreen();
        return;
    }
    // These alerts just inform, so any button ends the matter. What remains is offered to the
    // reward prompts and then to the base class; a new alert needs its own test before that point.
    if (savedAlert && &alert == savedAlert.get()) return;
    if (payCheckFailAlert && &alert == payCheckFailAlert.get()) return;
    if (rewardPromptTapped(alert, index)) return;
    ZVBaseViewController::alertViewClickedButtonAtIndex(alert, index);
}

// Must run before a screen is created by name. The names equal those the constructors pass to
// setClassName, which keeps creation by name and className() lookups in step.
void ZVRegisterWebScreens() {
    ui::ScreenFactory::registerClass<ZVWebViewController>("ZVWebViewController");
    ui::ScreenFactory::registerClass<ZVServiceWebViewController>("ZVServiceWebViewController");
}
