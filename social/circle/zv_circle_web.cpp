/*
 * Builds and maintains a native frame around an embedded web screen, and supplies the user id text
 * and host that the circle addresses are made from. A subclass calls buildFrame from its
 * viewDidLoad and frameAppearance from its viewWillAppear. Appearances are held back by
 * isViewLayout until the first layout pass, which then calls viewWillAppear itself to make up for
 * the one that was turned away.
 */
#include "social/circle/zv_circle_web.h"

#include <cmath>

#include "foundation/user/user_model.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "shell/base/zv_title_bar.h"
#include "shell/web/zv_web_view_controller.h"

namespace ui = platform::ui;

// Whole numbers are printed as they are and a floating value is rounded first, so 42.0 becomes
// "42" and not "42.000000". A null or other kind of value gives "".
std::string ZVCircleUserIdText() {
    const Json& id = UserModel::shareUserModel()->userID;
    if (id.is_number_integer()) return std::to_string(id.get<std::int64_t>());
    if (id.is_number()) return std::to_string(static_cast<std::int64_t>(std::llround(id.get<double>())));
    if (id.is_string()) return id.get<std::string>();
    return "";
}

std::string ZVCircleHost() { return ZVWebViewController::circleHost(); }

double ZVTabWebFrameController::frameHeight() const {
    if (screenHeight > 0) return screenHeight;
    return viewIfLoaded() ? viewIfLoaded()->bounds().size.height : 568;
}

void ZVTabWebFrameController::buildFrame(const std::string& address) {
    isNoBackImage = true;
    ZVBaseViewController::viewDidLoad();
    showModel = kShowTabOnly;
    auto& root = *view();
    const double width = root.bounds().size.width > 0 ? root.bounds().size.width : 320;
    root.setBackgroundColor(platform::Color::white());

    ZVTitleBar::Look look;
    look.color = platform::Color::hex(0x2FB96B);
    look.width = width;
    look.titleInset = 90;
    look.backText.clear();  // a tab's first screen
    auto bar = ZVTitleBar::make(root, look);
    navigationView = bar.view;
    titleLabel = bar.title;

    webVC = std::make_shared<ZVWebViewController>();
    webVC->isTab = true;
    webVC->setUrl(address);
    // Asking for view() can load the web screen's view, so tab mode and address are set before it.
    webVC->view()->setFrame(root.bounds());
    addChildViewController(webVC);
    root.addSubview(webVC->view());
    webVC->didMoveToParentViewController(this);
    // The web view covers the whole root, so the bar has to go in after it and be brought to the
    // front.
    root.addSubview(navigationView);
    root.bringSubviewToFront(navigationView.get());
    automaticallyAdjustsScrollViewInsets = false;
}

void ZVTabWebFrameController::viewWillLayoutSubviews() {
    ZVBaseViewController::viewWillLayoutSubviews();
    // Runs once: later layout passes, such as those after a resize, must not count as appearances.
    if (isViewLayout) return;
    isViewLayout = true;
    viewWillAppear(true);
}

void ZVTabWebFrameController::didReceiveMemoryWarning() {
    // The frame stays; only the hidden web screen may let its view go.
    ui::ViewController::didReceiveMemoryWarning();
}

void ZVTabWebFrameController::recoverWebView() {
    if (!webVC) return;
    webVC->isViewDidUnload = false;
    webVC->view()->setFrame(view()->bounds());
    view()->addSubview(webVC->view());
}

bool ZVTabWebFrameController::frameAppearance(bool animated, const std::string& address) {
    if (!isViewLayout) return false;
    ZVBaseViewController::viewWillAppear(animated);
    webVC->setUrl(address);
    webVC->originalUrl = address;
    if (webVC->isViewDidUnload) {
        recoverWebView();
        // recoverWebView adds the web view as the topmost subview, which would leave the bar
        // hidden beneath it.
        view()->bringSubviewToFront(navigationView.get());
    }
    if (auto web = webVC->myWebView) {
        auto f = web->frame();
        // The page fills the space between the two bars: a height of 568 leaves 568 - 64 - 50 =
        // 454 points.
        web->setFrame(
            platform::Rect::make(f.origin.x, kTopHeight, f.size.width, frameHeight() - kTopHeight - kTabBarHeight));
    }
    return true;
}

void ZVTabWebFrameController::followPendingJump() {
    // The key is only tested here and not removed, so each appearance posts again while it remains
    // stored.
    if (platform::UserDefaults::standard().contains(ZVWebViewController::kJumpKindKey))
        platform::NotificationCenter::defaultCenter().post(kChooseIndexNotification, std::any(0));
}

void ZVTabWebFrameController::pushOnStack(const std::shared_ptr<ui::ViewController>& screen) {
    if (auto nav = navigationController(); nav && screen) nav->pushViewController(screen, true);
}
