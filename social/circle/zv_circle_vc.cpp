/*
 * Shows one web page inside a tab and decides when that page must be loaded again. One
 * notification reloads it at once through refreshWeb; the other only sets isNeedRefresh and
 * remembers which page was showing. viewWillAppear uses up that flag and posts refreshAtAppearance
 * to the main run loop, which skips the reload if a different page has arrived meanwhile and
 * otherwise falls through to refreshWeb. All handlers and posted steps hold the screen weakly, so
 * they do nothing once it is gone.
 */
#include "social/circle/zv_circle_vc.h"

#include "account/session/zv_account_manager.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/net/url.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/makers.h"
#include "platform/ui/screen_factory.h"
#include "platform/webview/web_view.h"
#include "shell/web/zv_web_view_controller.h"

namespace ui = platform::ui;

namespace net = platform::net;

ZVCircleVC::ZVCircleVC() { setClassName(kClassName); }

ZVCircleVC::~ZVCircleVC() { platform::NotificationCenter::defaultCenter().removeObserver(observerOwner()); }

void ZVCircleVC::registerScreen() { ui::ScreenFactory::registerClass<ZVCircleVC>(kClassName); }

std::string ZVCircleVC::circleMainUrl() {
    using net::QueryField;
    return net::withQueryFields(
        ZVCircleHost() + "main",
        {QueryField::set("nearby_test", "yes"), QueryField::set("rank", "yes"), QueryField::set("is_coach", "true"),
         QueryField::set("user_id", ZVCircleUserIdText())});
}

std::string ZVCircleVC::createCircleUrl() {
    return net::withQueryFields(ZVCircleHost() + "tryCreateCircle",
                                {net::QueryField::set("user_id", ZVCircleUserIdText())});
}

void ZVCircleVC::viewDidLoad() {
    // Makes the first appearance take the reload path. refreshAskedOn_ is still empty then, so
    // whatever page the web screen has loaded by itself counts as newer and is not loaded twice.
    isNeedRefresh = true;
    buildFrame(circleMainUrl());
    // The bar exists only after buildFrame. With a width of 320 the button runs from x 256 to 312,
    // leaving 8 points at the right edge.
    const double width = navigationView->bounds().size.width;
    createTeamBtn = ui::makeButton(platform::Rect::make(width - 64, 20, 56, 44));
    ui::addTarget(*createTeamBtn, weakAs<ZVCircleVC>(), &ZVCircleVC::createTeam);
    navigationView->addSubview(createTeamBtn);
    msLangInit();
}

void ZVCircleVC::msLangInit() {
    ZVBaseViewController::msLangInit();
    if (titleLabel) titleLabel->setText(MSLocalizedString("ZVCircleVC.title.text"));
    if (createTeamBtn) createTeamBtn->setTitle(MSLocalizedString("ZVCircleVC.createTeam.title"));
}

void ZVCircleVC::msBindHttpNotifycation() {
    auto& center = platform::NotificationCenter::defaultCenter();
    const void* owner = observerOwner();
    // Removing first keeps one handler per name if binding runs again; otherwise a single
    // notification would reload the page several times.
    center.removeObserver(owner, NTF_CIRCLR_MAIN_REFRESH);
    center.removeObserver(owner, NTF_WEB_APPEAR_REFRESH);
    auto weak = weakAs<ZVCircleVC>();
    center.addObserver(owner, NTF_CIRCLR_MAIN_REFRESH, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->refreshWeb();
    });
    center.addObserver(owner, NTF_WEB_APPEAR_REFRESH, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->appearNeedRefresh();
    });
}

void ZVCircleVC::viewWillAppear(bool animated) {
    // Before the first layout pass this returns early with isNeedRefresh still set, so the call
    // made from that layout pass picks it up.
    if (!frameAppearance(animated, circleMainUrl())) return;
    auto& center = platform::NotificationCenter::defaultCenter();
    if (!ZVAccountManager::judgeHxLoginStatus()) center.post(kLoginHxNotification);
    followPendingJump();
    if (isNeedRefresh) {
        // Cleared before the step is posted, so a request that arrives in between sets it again
        // and is served at the following appearance.
        isNeedRefresh = false;
        // After the web screen's own appearance, which may load the page itself.
        auto weak = weakAs<ZVCircleVC>();
        platform::RunLoop::main().post([weak] {
            if (auto self = weak.lock()) self->refreshAtAppearance();
        });
    }
}

void ZVCircleVC::refreshWeb() {
    if (!webVC || !webVC->isViewLoaded() || !webVC->myWebView) return;
    auto& web = *webVC->myWebView;
    // A load under way brings the fresh page already; no page yet: the web
    // screen loads it when it shows.
    if (web.isLoading() || !web.hasRequest()) return;
    // This reload is the one a page's refresh request asked of the web screen too.
    webVC->isNeedRefresh = false;
    web.reload();
}

void ZVCircleVC::refreshAtAppearance() {
    // The web screen's first load may have been answered before this step
    // runs: a page that came in since the reload was asked for is fresh.
    if (webVC && webVC->myWebView) {
        const auto shown = webVC->myWebView->page();
        // Neither side ordering before the other means both share one control block. This also
        // works when the remembered page has been destroyed, where lock() would give null and look
        // like "none remembered".
        const bool samePage = !refreshAskedOn_.owner_before(shown) && !shown.owner_before(refreshAskedOn_);
        if (shown && !samePage) return;
    }
    refreshWeb();
}

void ZVCircleVC::appearNeedRefresh() {
    isNeedRefresh = true;
    refreshAskedOn_ =
        webVC && webVC->myWebView ? webVC->myWebView->page() : std::shared_ptr<platform::webview::ScriptedPage>();
}

// Each tap builds a new screen, so the address carries the user id of that moment.
void ZVCircleVC::createTeam() {
    auto page = std::make_shared<ZVWebViewController>();
    page->setUrl(createCircleUrl());
    pushOnStack(page);
}
