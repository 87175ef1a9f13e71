/*
 * Shows the circle's main web page in two frames, one under a title bar and one inside a pager,
 * and sends both message buttons through the same sign-in check. Each screen builds its prompt in
 * viewDidLoad and passes it to openMessages on a tap. The answer comes back through the alert
 * callback, where answerPrompt claims it or leaves it to the base class. The barred screen creates
 * its web page once, at its first appearance, while the pager's screen makes one whenever the
 * pager asks for content.
 */
#include "social/circle/zv_circle_variants.h"

#include <cstdio>

#include "account/session/zv_account_manager.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "shell/base/zv_screen_services.h"
#include "shell/base/zv_title_bar.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"
#include "shell/web/zv_web_view_controller.h"
#include "social/circle/zv_circle_vc.h"

namespace ui = platform::ui;

namespace {

// The chat home is created by its class name through the screen factory, so no header of that
// screen is needed here.
constexpr const char* kVariantChatHome = "MsgHomeViewController";

// The chat nudge and the pending jump home of every circle frame's appearance.
void circleVariantAppearance() {
    // Runs at the end of the barred screen's viewWillAppear, thus again each time the screen comes
    // back.
    auto& center = platform::NotificationCenter::defaultCenter();
    if (!ZVAccountManager::judgeHxLoginStatus()) center.post(ZVCircleVC::kLoginHxNotification);
    // Only the presence of the key counts. It is neither read nor removed here, so the jump to
    // index 0 is posted at each appearance for as long as the key is stored.
    if (platform::UserDefaults::standard().contains(ZVWebViewController::kJumpKindKey))
        center.post(kChooseIndexNotification, std::any(0));
}

}  // namespace

// ---------------------------------------------------------------- message entry

void ZVCircleMessageEntry::openMessages(ZVBaseViewController& screen, const std::shared_ptr<ui::AlertView>& prompt) {
    // stringForKey gives an optional, so a flag that was never stored differs from "yes" and
    // counts as signed out.
    if (platform::UserDefaults::standard().stringForKey(ZVTools::kIsLoginKey) == std::optional<std::string>("yes")) {
        auto home = ui::ScreenFactory::create(kVariantChatHome);
        // If the screen cannot be created or there is no navigation stack, the tap does nothing.
        // The return below still applies, so a signed-in user is never shown the prompt.
        if (auto nav = screen.navigationController(); home && nav) nav->pushViewController(home, true);
        return;
    }
    // The prompt is null until viewDidLoad has made it.
    if (prompt) prompt->show();
}

bool ZVCircleMessageEntry::answerPrompt(ZVBaseViewController&, const std::shared_ptr<ui::AlertView>& prompt,
                                        ui::AlertView& alert, int index, const std::function<void()>& signIn) {
    // The alert is recognised by its address, not its text. A screen is the delegate of its base
    // class's alerts too, and those must return false here to reach the base handler.
    if (!prompt || &alert != prompt.get()) return false;
    // Index 0 is the cancel button and 1 the first of the other buttons. The callback runs at
    // once, inside this call, so capturing the screen's `this` in it is sound.
    if (index == 1) signIn();
    ZVScreenHooks::sendEvent("dialogLogin");
    return true;
}

// ---------------------------------------------------------------- under a bar

ZVNewCircleViewController::ZVNewCircleViewController() { setClassName(kClassName); }

// The name registered here is the one the constructor sets, so a screen made by name also reports
// that name.
void ZVNewCircleViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVNewCircleViewController>(kClassName);
}

// Builds the fixed parts only. The web page is added in viewWillAppear, into the container made
// here.
void ZVNewCircleViewController::viewDidLoad() {
    auto& root = *view();
    // A view that has no size yet is laid out as 320 by 568, so the positions worked out from the
    // right edge stay positive.
    const double width = root.bounds().size.width > 0 ? root.bounds().size.width : 320;
    const double height = root.bounds().size.height > 0 ? root.bounds().size.height : 568;
    root.setBackgroundColor(platform::Color::white());
    // The container is added before the title bar and therefore lies below it.
    webBackView = std::make_shared<ui::View>(platform::Rect::make(0, 0, width, height));
    root.addSubview(webBackView);
    ZVTitleBar::Look look;
    look.color = platform::Color::hex(0x2FB96B);
    look.width = width;
    look.titleInset = 90;
    look.backText.clear();  // a tab's first screen
    auto bar = ZVTitleBar::make(root, look);
    topBar = bar.view;
    bar.title->setText(MSLocalizedString("ZVCircleVC.title.text"));
    // At a width of 320 the button spans 256 to 312, which leaves 8 to the edge.
    btnMsg = ui::makeButton(platform::Rect::make(width - 64, 20, 56, 44));
    btnMsg->setTitle(MSLocalizedString("ZVNewCircleViewController.btnMsg.title"));
    ui::addTarget(*btnMsg, weakAs<ZVNewCircleViewController>(), &ZVNewCircleViewController::onMsgClick);
    // At a width of 320 the badge spans 306 to 314 and so overlaps the button's right end. With a
    // side of 8 and a corner radius of 4 it is drawn as a dot.
    unreadMsgView = std::make_shared<ui::View>(platform::Rect::make(width - 14, 28, 8, 8));
    unreadMsgView->setBackgroundColor(platform::Color::rgb255(255, 57, 57));
    unreadMsgView->layer().cornerRadius = 4;
    // The badge comes after the button so that it is drawn over it.
    for (auto v : std::vector<std::shared_ptr<ui::View>>{btnMsg, unreadMsgView}) topBar->addSubview(v);

    ZVBaseViewController::viewDidLoad();
    showModel = kShowTabOnly;
    // Fixed texts of this screen's own prompt.
    signInAlert = ui::AlertView::make("", "没有登录不能使用该功能，立即注册登录使用？", weakAs<ui::AlertViewDelegate>(),
                                      MSLocalizedString("common.cancel"), {"立即登录"});
}

void ZVNewCircleViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // The null check makes this a one-time step. Later appearances keep the page with its state
    // and only refresh the bars, the badge and the notifications.
    if (!circleWebVC) {
        // The address of this first moment stays the page's.
        circleWebVC = std::make_shared<ZVWebViewController>();
        circleWebVC->setUrl(ZVCircleVC::circleMainUrl());
        const auto screen = view()->bounds().size;
        // The page starts at the top, behind the title bar, and ends 50 above the bottom to leave
        // room for the tab bar: a height of 568 gives 518.
        circleWebVC->view()->setFrame(platform::Rect::make(0, 0, screen.width, screen.height - kTabBarHeight));
        // The usual order for a child screen: add the controller, add its view, then tell it that
        // the move is complete.
        addChildViewController(circleWebVC);
        webBackView->addSubview(circleWebVC->view());
        circleWebVC->didMoveToParentViewController(this);
        // The bar overlaps the top of the page, so it has to stay in front to be seen and tapped.
        view()->bringSubviewToFront(topBar.get());
    }
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
    platform::NotificationCenter::defaultCenter().post(ZVRootTabBarController::kHiddenTabBarView,
                                                       std::any(std::string("NO")));
    // The flag is read again at every appearance, so the badge follows changes made while another
    // screen was shown.
    unreadMsgView->setHidden(!platform::UserDefaults::standard().boolForKey(ZVRootTabBarController::kUnreadMessageKey));
    circleVariantAppearance();
}

void ZVNewCircleViewController::onMsgClick() { openMessages(*this, signInAlert); }

void ZVNewCircleViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) {
    // An answer to this screen's own prompt ends here. Any other alert goes on to the base class,
    // which would otherwise never hear of it.
    if (answerPrompt(*this, signInAlert, alert, index, [this] { pushLoginScreen(); })) return;
    ZVBaseViewController::alertViewClickedButtonAtIndex(alert, index);
}

// ---------------------------------------------------------------- one page of a pager

ZVCircleMainViewController::ZVCircleMainViewController() { setClassName(kClassName); }

void ZVCircleMainViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVCircleMainViewController>(kClassName);
}

// The pager gets its data source and delegate before its own viewDidLoad runs, and reloadData
// comes last, once the strip is switched off and the prompt exists.
void ZVCircleMainViewController::viewDidLoad() {
    dataSource = weakAs<ViewPagerDataSource>();
    delegate = weakAs<ViewPagerDelegate>();
    ViewPagerController::viewDidLoad();
    isViewTab = false;  // no tab strip: the one page fills the pager
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
    platform::NotificationCenter::defaultCenter().post(ZVRootTabBarController::kHiddenTabBarView,
                                                       std::any(std::string("NO")));
    automaticallyAdjustsScrollViewInsets = false;
    signInAlert = ui::AlertView::make("", MSLocalizedString("ZVBaseViewController.shouldLogin.msg"),
                                      weakAs<ui::AlertViewDelegate>(), MSLocalizedString("common.cancel"),
                                      {MSLocalizedString("ZVBaseViewController.loginImmediately.title")});
    view()->setBackgroundColor(platform::Color::rgb255(245, 245, 245));
    // This makes the pager ask for its content with the settings above in place, so isViewTab must
    // be set before it.
    reloadData();
}

void ZVCircleMainViewController::onMsgClick() { openMessages(*this, signInAlert); }

// Works like the handler of the barred screen, except that alerts other than the prompt go to the
// pager's base class.
void ZVCircleMainViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) {
    if (answerPrompt(*this, signInAlert, alert, index, [this] { pushLoginScreen(); })) return;
    ViewPagerController::alertViewClickedButtonAtIndex(alert, index);
}

// The fixed count of one goes with the switched-off tab strip: there is no second page to switch
// to.
std::size_t ZVCircleMainViewController::numberOfTabsForViewPager(ViewPagerController&) { return 1; }

std::shared_ptr<ui::View> ZVCircleMainViewController::viewForTabAtIndex(ViewPagerController&, std::size_t index) {
    auto label =
        ui::makeLabel(platform::Rect::make(0, 0, 0, 0), 12, platform::Color::black(), ui::TextAlignment::Center);
    // Index 0 gives "Tab #0". The label starts with an empty frame, so sizeToFit must follow the
    // text to give it a size.
    label->setText("Tab #" + std::to_string(index));
    label->sizeToFit();
    return label;
}

std::optional<std::shared_ptr<ui::ViewController>> ZVCircleMainViewController::contentViewControllerForTabAtIndex(
    ViewPagerController&, std::size_t) {
    // A new page screen each time the pager asks, with the user of that moment.
    auto page = std::make_shared<ZVWebViewController>();
    page->setUrl(ZVCircleVC::circleMainUrl());
    // Both the address and the page mode are set before the page is handed over, so the pager
    // never receives a half-configured screen.
    page->isPageView = true;
    return std::static_pointer_cast<ui::ViewController>(page);
}

bool ZVCircleMainViewController::didChangeTabToIndex(ViewPagerController&, std::size_t index) {
    MSLOG_INFO("circle pager shows page %d", static_cast<long long>(index));
    return true;
}

// The default value passed in is ignored. An option without a case gets nullopt, which differs
// from a real 0 such as the one for starting from the second tab.
std::optional<double> ZVCircleMainViewController::valueForOption(ViewPagerController&, int option, double) {
    switch (option) {
        case ViewPagerOptionTabHeight: return 49;
        case ViewPagerOptionTabOffset: return 36;
        case ViewPagerOptionTabWidth: return 96;
        case ViewPagerOptionTabLocation: return 1;
        case ViewPagerOptionStartFromSecondTab: return 0;
        case ViewPagerOptionCenterCurrentTab: return 1;
        case ViewPagerOptionFixFormerTabsPositions: return 1;
        case ViewPagerOptionFixLatterTabsPositions: return 1;
        default: return std::nullopt;
    }
}

std::optional<platform::Color> ZVCircleMainViewController::colorForComponent(ViewPagerController&, int component,
                                                                             const platform::Color&) {
    // All three colours are partly transparent, so what lies behind them shows through. A
    // component without a case gets nullopt, not the default colour passed in.
    switch (component) {
        case ViewPagerIndicator: return platform::Color::rgb255(255, 0, 0, 0.64);
        case ViewPagerTabsView: return platform::Color::white(2.0 / 3, 0.32);
        case ViewPagerContent: return platform::Color::white(1.0 / 3, 0.32);
        default: return std::nullopt;
    }
}
