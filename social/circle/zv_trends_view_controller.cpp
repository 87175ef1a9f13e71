/*
 * Shows a row of web tabs taken from the online configuration and acts on the links their pages
 * open. customTabUrlArray turns the configuration into addresses, drawInfoTitle draws the strip
 * once, and loadTab loads one address into the single shared web view. Every navigation passes
 * shouldStartLoad, which lets only the tab addresses load in place and turns others into commands
 * or pushed screens. isRefresh links the two halves: commands and pushes set or clear it, and the
 * next viewWillAppear reloads the last chosen tab if it is set.
 */
#include "social/circle/zv_trends_view_controller.h"

#include <algorithm>
#include <cstdlib>

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/net/url.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/widgets/refresh.h"
#include "shell/base/zv_title_bar.h"
#include "shell/web/zv_web_view_controller.h"
#include "social/circle/zv_circle_web.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
namespace net = platform::net;
namespace widgets = platform::widgets;

namespace {

// The single share hook of this screen type: socialShare() hands it out and shareClick ends by
// calling it.
ZVHookFor<ZVTrendsViewController::Share> gTrendsShareHook{"ZVTrendsViewController.socialShare"};

const platform::Color kTrendsChosen = platform::Color::rgb255(30, 185, 20);
const platform::Color kTrendsPlain = platform::Color::white(1.0 / 3);

// The tab descriptions of the online configuration: its JSON text (or
// object) under "tab_head_coach", member "data".
Json trendsTabs() {
    auto value = ZVOnlineConfig::value(ZVTrendsViewController::kTabsKey);
    if (!value) return Json::array();
    Json config = value->is_string() ? platform::parseJson(value->get<std::string>()) : *value;
    // Every unusable shape ends as an empty array, here and below, so callers need to test only
    // for emptiness.
    if (!config.is_object()) return Json::array();
    auto data = config.find("data");
    return data != config.end() && data->is_array() ? *data : Json::array();
}

// Keeps an absent key apart from one with an empty value: "arg0=" gives "" while no arg0 at all
// gives none.
std::optional<std::string> trendsValue(const ZVUrlQuery& q, const char* key) {
    auto it = q.find(key);
    if (it == q.end()) return std::nullopt;
    return it->second;
}

}  // namespace

ZVHookFor<ZVTrendsViewController::Share>& ZVTrendsViewController::socialShare() { return gTrendsShareHook; }

ZVTrendsViewController::ZVTrendsViewController() { setClassName(kClassName); }

ZVTrendsViewController::~ZVTrendsViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(observerOwner());
    // An upload's callback returns early once the screen is gone, so files of an unfinished upload
    // have to be deleted here.
    removeUploadFiles();
}

void ZVTrendsViewController::registerScreen() { ui::ScreenFactory::registerClass<ZVTrendsViewController>(kClassName); }

// ---------------------------------------------------------------- life cycle

void ZVTrendsViewController::viewDidLoad() {
    // Set ahead of the base viewDidLoad, which in this screen runs only after the views have been
    // built.
    isNoBackImage = true;
    auto& root = *view();
    const double width = root.bounds().size.width > 0 ? root.bounds().size.width : 320;
    const double height = root.bounds().size.height > 0 ? root.bounds().size.height : 568;
    root.setBackgroundColor(platform::Color::white());
    auto weak = weakAs<ZVTrendsViewController>();
    auto button = [&](const platform::Rect& frame, void (ZVTrendsViewController::*action)()) {
        auto b = ui::makeButton(frame);
        ui::addTarget(*b, weak, action);
        return b;
    };

    ZVTitleBar::Look look;
    look.color = platform::Color::hex(0x2FB96B);
    look.width = width;
    look.titleInset = 100;
    look.backFont = platform::Font::systemFont(15);
    look.backFrame = platform::Rect::make(0, 20, 50, 44);
    auto bar = ZVTitleBar::make(root, look);
    auto top = bar.view;
    gobackBtn = bar.back;
    ui::addTarget(*gobackBtn, weak, &ZVTrendsViewController::goback);
    vcTitle = bar.title;
    logoIV = std::make_shared<ui::ImageView>(platform::Rect::make(12, 27, 30, 30));
    logoIV->setHidden(true);
    noticeBtn = button(platform::Rect::make(width - 100, 20, 50, 44), &ZVTrendsViewController::onClickNotifycation);
    shareBtn = button(platform::Rect::make(width - 50, 20, 50, 44), &ZVTrendsViewController::shareClick);
    for (auto v : std::vector<std::shared_ptr<ui::View>>{logoIV, noticeBtn, shareBtn}) top->addSubview(v);

    infoBackView = std::make_shared<ui::View>(platform::Rect::make(0, kTopHeight, width, height - kTopHeight));
    infoTitleBackView = std::make_shared<ui::View>(platform::Rect::make(0, 0, width, kStripHeight));
    infoTitleBackView->setBackgroundColor(platform::Color::white());
    // Coordinates are relative to infoBackView, which already starts below the top bar, so only
    // the strip's height offsets the page.
    trendsWebView = std::make_shared<platform::webview::WebView>(
        platform::Rect::make(0, kStripHeight, width, height - kTopHeight - kStripHeight));
    infoBackView->addSubview(infoTitleBackView);
    infoBackView->addSubview(trendsWebView);
    root.addSubview(infoBackView);
    root.addSubview(top);

    // On a screen of 320 by 568 this is a 56 point square at (248, 488). The corner radius of 28,
    // half its side, turns it into a circle.
    addDynamicBtn =
        ui::makeLabel(platform::Rect::make(width - 72, height - 80, 56, 56), platform::Font::boldSystemFont(30),
                      platform::Color::white(), ui::TextAlignment::Center);
    addDynamicBtn->setText("+");
    // The button is really a label, which needs interaction switched on before its tap recognizer
    // can receive anything.
    addDynamicBtn->userInteractionEnabled = true;
    addDynamicBtn->setBackgroundColor(kTrendsChosen);
    addDynamicBtn->layer().cornerRadius = 28;
    root.addSubview(addDynamicBtn);

    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    userModel = UserModel::shareUserModel();
    tabUrlArray.clear();
    // Set before drawInfoTitle starts the first load, so that this load passes through
    // shouldStartLoad as well.
    trendsWebView->delegate = weakAs<platform::webview::WebViewDelegate>();

    // Only the exact text "NO" switches pull to refresh off; a missing value leaves it on.
    if (ZVOnlineConfig::text(kHeaderRefreshKey) != std::optional<std::string>("NO")) {
        widgets::RefreshHeader::attach(trendsWebView->scrollView(), [weak] {
            auto self = weak.lock();
            if (!self) return;
            MSLOG_INFO("feed page pulled to refresh");
            self->trendsWebView->reload();
            // The header is closed after a fixed time rather than when the load ends, so a page
            // that fails or hangs cannot leave it spinning. The screen may be gone by then, hence
            // the second weak lock.
            platform::RunLoop::main().postAfter(kRefreshEndSeconds, [weak] {
                auto later = weak.lock();
                if (!later) return;
                if (auto* header = widgets::RefreshHeader::of(later->trendsWebView->scrollView()))
                    header->endRefreshing();
            });
        });
    }

    drawInfoTitle();
    // Drops any index that drawInfoTitle may have picked. The first viewWillAppear reads the
    // configuration again while isFirstAppear is set and chooses the opening tab then.
    firstOpenIndex = 0;
    isFirstAppear = true;
    isRefresh = true;

    gameLoginAlert = ui::AlertView::make("", MSLocalizedString("common.needLoginToChallenge.text"),
                                         weakAs<ui::AlertViewDelegate>(), MSLocalizedString("common.cancel"),
                                         {MSLocalizedString("ZVBaseViewController.loginImmediately.title")});

    shareRuleArray = nullptr;
    if (auto rules = platform::UserDefaults::standard().stringForKey(ZVWebViewHelper::kShareRuleDefaultsKey)) {
        Json parsed = platform::parseJson(*rules);
        // Only a stored array replaces the null; text that parses to anything else leaves the
        // rules unset.
        if (parsed.is_array()) shareRuleArray = std::move(parsed);
    }

    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->addTarget([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->addDynamicAction();
    });
    addDynamicBtn->addGestureRecognizer(tap);
    msLangInit();
}

void ZVTrendsViewController::msLangInit() {
    ZVBaseViewController::msLangInit();
    if (vcTitle) vcTitle->setText(MSLocalizedString("ZVTrendsViewController.vcTitle.text"));
    if (shareBtn) shareBtn->setTitle(MSLocalizedString("ZVTrendsViewController.shareBtn.title"));
    if (noticeBtn) noticeBtn->setTitle(MSLocalizedString("ZVTrendsViewController.noticeBtn.title"));
}

void ZVTrendsViewController::msBindHttpNotifycation() {
    observeResult("NTF_HTTP_JOIN_GROUP_RUN", &ZVTrendsViewController::joinGroupRunFinished);
}

void ZVTrendsViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // Read again at each appearance, so a changed user id reaches the addresses even when nothing
    // is loaded now.
    customTabUrlArray();
    // With no tabs configured isRefresh stays set, so the load happens at the first later
    // appearance that has some.
    if (!isRefresh || tabUrlArray.empty()) return;
    isRefresh = false;
    if (isFirstAppear) {
        isFirstAppear = false;
        lastInfoIndex = firstOpenIndex;
        if (chooseStatusView) {
            auto c = chooseStatusView->center();
            // Adding a half gives the middle of the tab: four tabs on 320 points are 80 wide, so
            // index 2 centres the line at 200.
            chooseStatusView->setCenter({tabWidth() * (lastInfoIndex + 0.5), c.y});
        }
        colourTabs(lastInfoIndex);
    }
    // At the first appearance this may replace the load of tab 0 that drawInfoTitle began, when
    // the configuration marks another tab to open.
    loadTab(lastInfoIndex);
}

void ZVTrendsViewController::viewDidAppear(bool animated) {
    ZVBaseViewController::viewDidAppear(animated);
    auto& tool = ZVTools::shareTool();
    if (!tool.openDic.is_object()) return;
    auto tab = tool.openDic.find("app_key_open_to_tab");
    auto param = tool.openDic.find("app_key_open_to_tab_param");
    if (tab != tool.openDic.end() && param != tool.openDic.end() && param->is_string()) {
        const std::string raw = param->get<std::string>();
        // Text that cannot be decoded is used as it came.
        const std::string page = platform::crypto::percentDecode(raw).value_or(raw);
        // A dot is the only sign demanded of an address; text without one opens nothing.
        if (page.find('.') != std::string::npos) {
            auto next = std::make_shared<ZVWebViewController>();
            next->setUrl(page);
            pushOnStack(next);
        }
    }
    // Cleared whether or not a page was opened, so one launch request is acted on once and not at
    // each later appearance.
    tool.openDic = nullptr;
}

void ZVTrendsViewController::viewWillDisappear(bool animated) {
    ZVBaseViewController::viewWillDisappear(animated);
    // Leaving while signed out forces a reload on return, which then uses the id of whoever has
    // signed in meanwhile.
    if (!ZVTools::isLogin()) isRefresh = true;
}

// Text is read up to its first non-digit, so "12ab" gives 12 and "abc" gives 0. Zero also stands
// for no model or an id of another kind.
std::int64_t ZVTrendsViewController::userIdNumber() const {
    if (!userModel) return 0;
    if (userModel->userID.is_number()) return userModel->userID.get<std::int64_t>();
    if (userModel->userID.is_string()) return std::atoll(userModel->userID.get<std::string>().c_str());
    return 0;
}

// ---------------------------------------------------------------- tabs

double ZVTrendsViewController::tabWidth() const {
    const double width = screenWidth > 0 ? screenWidth : 320;
    // With no tabs the full width is returned, which avoids a division by zero.
    return tabUrlArray.empty() ? width : width / static_cast<double>(tabUrlArray.size());
}

void ZVTrendsViewController::customTabUrlArray() {
    infoTitleArray = trendsTabs();
    // An empty configuration leaves the earlier addresses in place, so known tabs still load.
    // infoTitleArray has already been replaced by then, so the two arrays are sure to match in
    // length only after a non-empty reading.
    if (infoTitleArray.empty()) return;
    tabUrlArray.clear();
    const std::string uid = ZVCircleUserIdText();
    for (size_t i = 0; i < infoTitleArray.size(); ++i) {
        const Json& tab = infoTitleArray[i];
        tabUrlArray.push_back(
            net::withQueryFields(answer::text(tab, "url").value_or(""), {net::QueryField::set("user_id", uid)}));
        // The last tab with status 1 wins: statuses 0, 1, 1 open index 2. After the first
        // appearance the user's own choice is kept instead.
        if (isFirstAppear && answer::number(tab, "status", answer::Texts::Leading) == 1.0)
            firstOpenIndex = static_cast<int>(i);
    }
}

void ZVTrendsViewController::drawInfoTitle() {
    customTabUrlArray();
    if (tabUrlArray.empty()) return;
    loadTab(0);
    // A single tab needs no strip. The page takes its space, and chooseStatusView and the labels
    // are never made, which is why other methods test for them.
    if (tabUrlArray.size() == 1) {
        infoTitleBackView->setHidden(true);
        trendsWebView->setFrame(infoBackView->bounds());
        return;
    }
    const double w = tabWidth();
    auto weak = weakAs<ZVTrendsViewController>();
    for (size_t i = 0; i < infoTitleArray.size(); ++i) {
        auto label = ui::makeLabel(platform::Rect::make(w * static_cast<double>(i), 10, w, 30), 15,
                                   i == 0 ? kTrendsChosen : kTrendsPlain, ui::TextAlignment::Center);
        label->setText(answer::text(infoTitleArray[i], "title").value_or(""));
        label->tag = static_cast<int>(i);
        label->userInteractionEnabled = true;
        auto tap = std::make_shared<ui::TapGestureRecognizer>();
        // Copied into the handler by value, since the loop variable no longer exists when the tap
        // comes.
        const int index = static_cast<int>(i);
        tap->addTarget([weak, index](ui::GestureRecognizer&) {
            if (auto self = weak.lock()) self->infoChoose(index);
        });
        label->addGestureRecognizer(tap);
        infoTitleBackView->addSubview(label);
        // Pushed in tab order, so a label's position here equals its tag; tabLabel relies on the
        // first and colourTabs on the second.
        tabLabels_.push_back(label);
    }
    // The line is 60 points wide and centred: in a tab of 80 it starts at 10 and ends at 70.
    chooseStatusView = std::make_shared<ui::View>(platform::Rect::make((w - 60) / 2, 47, 60, 3));
    chooseStatusView->setBackgroundColor(kTrendsChosen);
    infoTitleBackView->addSubview(chooseStatusView);
    lastInfoIndex = 0;
}

ui::Label* ZVTrendsViewController::tabLabel(int index) const {
    // The negative test has to come before the cast, which would turn -1 into a huge index.
    if (index < 0 || static_cast<size_t>(index) >= tabLabels_.size()) return nullptr;
    return tabLabels_[static_cast<size_t>(index)].get();
}

void ZVTrendsViewController::colourTabs(int selected) {
    for (auto& label : tabLabels_) label->textColor = label->tag == selected ? kTrendsChosen : kTrendsPlain;
}

void ZVTrendsViewController::infoChoose(int index) {
    // A tap on the current tab does not reload it; pulling down does that.
    if (index == lastInfoIndex) return;
    const double x = tabWidth() * (index + 0.5);
    if (chooseStatusView) {
        // The animation holds the line itself and not the screen, so it stays valid if the screen
        // closes meanwhile.
        auto line = chooseStatusView;
        ui::animate(kChooseSeconds, [line, x] { line->setCenter({x, line->center().y}); });
    }
    colourTabs(index);
    lastInfoIndex = index;
    loadTab(index);
}

void ZVTrendsViewController::loadTab(int index) {
    // A tab the configuration no longer has loads nothing.
    if (index < 0 || static_cast<size_t>(index) >= tabUrlArray.size()) return;
    net::Request request;
    request.url = tabUrlArray[static_cast<size_t>(index)];
    trendsWebView->loadRequest(std::move(request));
}

// ---------------------------------------------------------------- bridge

ZVUrlQuery ZVTrendsViewController::getUrlDicWithUrl(const std::string& address) {
    // Splits the part after the question mark into pairs: "p?local_action=attend&arg0=15" gives
    // local_action "attend" and arg0 "15". Keys are kept as written and only values are decoded;
    // for a repeated key the last value stays.
    ZVUrlQuery out;
    const size_t q = address.find('?');
    // An address with no question mark, or with a second one anywhere after it, gives an empty
    // result.
    if (q == std::string::npos || address.find('?', q + 1) != std::string::npos) return out;
    const std::string query = address.substr(q + 1);
    size_t start = 0;
    // Equality is allowed so that a trailing "&" yields one last empty piece, which is skipped
    // below. The loop ends because start always moves past the separator or the end.
    while (start <= query.size()) {
        size_t amp = query.find('&', start);
        if (amp == std::string::npos) amp = query.size();
        const std::string piece = query.substr(start, amp - start);
        start = amp + 1;
        const size_t eq = piece.find('=');
        // A piece must hold exactly one "=", so both "a" and "a=b=c" are skipped while the other
        // pieces still count.
        if (eq == std::string::npos || piece.find('=', eq + 1) != std::string::npos) continue;
        // Values arrive percent-encoded; one that does not decode is dropped.
        if (auto value = platform::crypto::percentDecode(piece.substr(eq + 1))) out[piece.substr(0, eq)] = *value;
    }
    return out;
}

// Parsing and the scheme test come first, so only http and https addresses reach the host check of
// the web helper. The scheme is lowered because "HTTPS" is equally valid.
bool ZVTrendsViewController::isTrustedAddress(const std::string& address) {
    auto parts = net::parseUrl(address);
    if (!parts) return false;
    const std::string scheme = net::asciiLower(parts->scheme);
    if (scheme != "http" && scheme != "https") return false;
    return ZVWebViewHelper::sharedInstance()->isSafaDomainNameForUrl(address);
}

bool ZVTrendsViewController::shouldStartLoad(platform::webview::WebView&, const net::Request& request,
                                             platform::webview::NavigationType) {
    const std::string& address = request.url;
    // Checked before anything else, so an address outside the accepted hosts can neither load, run
    // a command nor open a screen.
    if (!isTrustedAddress(address)) {
        MSLOG_INFO("feed page: refused an address outside the app's hosts");
        return false;
    }
    // The comparison is on the full text, query included. It lets loadTab and reloads through, and
    // it is the only case that loads in this web view.
    if (std::find(tabUrlArray.begin(), tabUrlArray.end(), address) != tabUrlArray.end()) return true;
    // Assumes the tab should reload on return; runCommand clears this again for the actions that
    // leave the page unchanged.
    isRefresh = true;
    baseUrlStr = ZVUrlWithoutQuery(address);
    MSLOG_INFO("feed page address %@", baseUrlStr);
    const ZVUrlQuery query = getUrlDicWithUrl(address);
    // The marker may stand anywhere in the address and in any case, whereas the query keys are
    // compared exactly.
    if (net::asciiLower(address).find("local_call") != std::string::npos) {
        runCommand(query);
        return false;
    }
    // The bare root of the static host is swallowed: nothing loads and no screen opens.
    if (baseUrlStr == platform::Settings::shared().text("web.static_host") + "/") return false;
    auto next = std::make_shared<ZVWebViewController>();
    next->setUrl(address);
    pushOnStack(next);
    return false;
}

// A missing or unknown action does nothing, but the navigation is still refused and isRefresh
// remains set by shouldStartLoad.
void ZVTrendsViewController::runCommand(const ZVUrlQuery& query) {
    const std::string action = trendsValue(query, "local_action").value_or("");
    if (action == "attend") {
        isRefresh = true;
        if (isLogin) {
            groupRunID = trendsValue(query, "arg0").value_or("");
            joinGroupRun();
        } else {
            // The alert leads to the login screen through alertViewClickedButtonAtIndex. The join
            // itself is not resumed, so the user has to ask for it again.
            gameLoginAlert->show();
        }
    } else if (action == "start_run") {
        runClick();
    } else if (action == "login") {
        isRefresh = true;
        pushLoginScreen();
    } else if (action == "share") {
        // shareClick stamps rejectDate, so a page that repeats its request within
        // kShareRepeatSeconds, or soon after a tap on the share button, opens no second share.
        if (rejectDate && platform::now() - *rejectDate < kShareRepeatSeconds) return;
        isRefresh = false;
        shareClick();
    } else if (action == "personinfo") {
        isRefresh = false;
        // A missing or non-numeric arg0 becomes user 0.
        const std::int64_t user = std::atoll(trendsValue(query, "arg0").value_or("0").c_str());
        pushOnStack(ui::ScreenFactory::create("ZVUserInfoViewController", {{"userId", std::any(user)}}));
    }
}

void ZVTrendsViewController::didFinishLoad(platform::webview::WebView& web) {
    // Kept for later, since shareTextForPage passes it on when the text is composed.
    webTitle = web.evaluateJavaScript("document.title");
}

void ZVTrendsViewController::joinGroupRun() {
    startLoadingAnimation();
    // The ticket ties the answer to this request, and joinGroupRunFinished claims it under the
    // same label. An empty group id is sent as JSON null, not as an empty text.
    ZVUserInstance::sportMgr()->joinGroupRunOfMid(
        tickets_.issue(kJoinGroupRunLabel),
        ZVDataSolver::joinGroupRunWithUserID(userIdNumber(), groupRunID.empty() ? Json(nullptr) : Json(groupRunID)));
}

// A result whose ticket cannot be taken leaves the waiting animation running, so an answer to
// someone else's request does not end it early.
void ZVTrendsViewController::joinGroupRunFinished(const MSBaseResult& result) {
    // Success or not, the page tells the outcome; the screen only stops waiting.
    if (tickets_.take(result, kJoinGroupRunLabel)) endLoadingAnimation();
}

// ---------------------------------------------------------------- actions

void ZVTrendsViewController::pushOnStack(const std::shared_ptr<ui::ViewController>& screen) {
    if (auto nav = navigationController(); nav && screen) nav->pushViewController(screen, true);
}

void ZVTrendsViewController::goback() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void ZVTrendsViewController::addSportClick() {
    gobackBtn->setHidden(false);
    vcTitle->setHidden(false);
    logoIV->setHidden(true);
    // std::any keeps the exact type it is given; without the explicit std::string it would hold a
    // const char* and a cast to string would fail.
    platform::NotificationCenter::defaultCenter().post("HiddenTabBarView", std::any(std::string("YES")));
}

void ZVTrendsViewController::runStyleClick() {
    showModel = kShowNone;
    pushOnStack(ui::ScreenFactory::create("ZVRunSettingViewController"));
}

void ZVTrendsViewController::onClickNotifycation() {
    auto page = std::make_shared<ZVWebViewController>();
    // Uses the numeric id, so an unknown user is sent as "0", unlike the tab addresses, where it
    // is empty.
    page->setUrl(net::withQueryFields(ZVCircleHost() + "notice",
                                      {net::QueryField::set("user_id", std::to_string(userIdNumber()))}));
    pushOnStack(page);
}

void ZVTrendsViewController::runClick() {
    // The feed reloads when the user comes back from the run screen.
    isRefresh = true;
    ZVSportTool::shareSportTool()->sportType = 0;
    pushOnStack(ui::ScreenFactory::create("ZVRunModelViewController"));
}

std::shared_ptr<platform::gfx::Image> ZVTrendsViewController::capture() {
    return ZVTools::screenShot(view()->bounds(), *view());
}

std::string ZVTrendsViewController::shareTextForPage(const std::string& address) {
    return ZVShareTextForPage(address, shareRuleArray, webTitle, shareParameter);
}

std::string ZVTrendsViewController::shareLinkForPage(const std::string& address) {
    return net::withQueryFields(address, {net::QueryField::set("is_share", "true")});
}

void ZVTrendsViewController::shareClick() {
    // Stamped first and for button taps too, which is what arms the repeat test in runCommand.
    rejectDate = platform::now();
    // Before any tab was loaded there is no request, and the share goes on with an empty address.
    const std::string address = trendsWebView->hasRequest() ? trendsWebView->request().url : std::string();
    MSLOG_INFO("feed share of %@", MSLog::maskQuery(address));
    auto picture = capture();
    const std::string text = shareTextForPage(address);
    auto& defaults = platform::UserDefaults::standard();
    // Both callback types are written before the hook runs, so they are in place whichever of the
    // two apps answers.
    defaults.setString("qq_callback_type", "um_share");
    defaults.setString("wx_callback_type", "um_share");
    gTrendsShareHook(sharedController(), picture, text, shareLinkForPage(address));
}

void ZVTrendsViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) {
    ZVBaseViewController::alertViewClickedButtonAtIndex(alert, index);
    // The base handler sees every alert first; comparing addresses picks out this screen's own.
    // Index 1 is the login button, as cancel takes index 0.
    if (gameLoginAlert && &alert == gameLoginAlert.get() && index == 1) pushLoginScreen();
}
