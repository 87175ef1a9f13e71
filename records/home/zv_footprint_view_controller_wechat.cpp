// The home tab's WeChat rank prompt: an overlay over the tab that leads to
// WeChat's sport rank. It comes at an appearance of the tab while nothing
// else asks for the user's attention, until the user has opened the rank
// (from here or the Me screens) or closed the prompt once.
#include <any>

#include "account/manager/zv_wechat_mgr.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_id.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation.h"
#include "records/health/zv_wechat_helper.h"
#include "records/home/zv_footprint_view_controller.h"
#include "shell/shortcut/zv_short_cut_mgr.h"

namespace ui = platform::ui;

namespace {

ZVHookFor<ZVFootprintViewController::WechatRankViewLoader> gHomeWechatRankViewHook{
    "ZVFootprintViewController.wechatRankViewLoader"};

std::optional<std::string> homeWechatRankUser() {
    auto uid = ZVUserIdFromJson(UserModel::shareUserModel()->userID);
    if (!uid) return std::nullopt;
    return std::to_string(*uid);
}

}  // namespace

ZVHookFor<ZVFootprintViewController::WechatRankViewLoader>& ZVFootprintViewController::wechatRankViewLoader() {
    return gHomeWechatRankViewHook;
}

bool ZVFootprintViewController::isWechatRankShown() const {
    return wechatRankView && !wechatRankView->isHidden() && wechatRankView->superview() == viewIfLoaded();
}

bool ZVFootprintViewController::shouldShowWechatRank() {
    if (!isViewAppear || !isLogin || !ZVAppInstance::hasUserId() || isWechatRankShown()) return false;
    // WeChat's rank belongs to the simplified-Chinese edition.
    if (!MSLocalizable::shared().isZhHans()) return false;
    // The crash alert, the red-packet popup, a pending quick action or any
    // screen over the tab come first.
    if (isModeShow || presentedViewController() || ui::AlertView::topAlert()) return false;
    if (ZVAppInstance::shortCutMgr()->goWhere != 0) return false;
    if (auto nav = navigationController(); nav && nav->topViewController().get() != this) return false;
    if (!ZVUserInstance::wechatMgr()->isWechatInstalled()) return false;
    const auto uid = homeWechatRankUser();
    if (!uid) return false;
    auto& defaults = platform::UserDefaults::standard();
    return !defaults.boolForKey(ZVWechatHelper::shownKeyForUser(*uid)) &&
           !defaults.boolForKey(kWechatRankClosedKeyPrefix + *uid);
}

void ZVFootprintViewController::showWechatRank() {
    if (!wechatRankView) {
        wechatRankView = wechatRankViewLoader()();
        if (!wechatRankView) {
            MSLOG_INFO("the WeChat rank prompt has no layout");
            return;
        }
        wechatRankView->setValue(kDelegateProperty,
                                 std::any(std::weak_ptr<ZVWechatRankViewDelegate>(weakAs<ZVWechatRankViewDelegate>())));
    }
    auto& root = *view();
    wechatRankView->setFrame(root.bounds());
    // The picture area sits in the middle of the tab.
    const std::any area = wechatRankView->value(kImageBackViewProperty);
    if (const auto* picture = std::any_cast<std::shared_ptr<ui::View>>(&area); picture && *picture)
        (*picture)->setCenter({root.bounds().size.width / 2, root.bounds().size.height / 2});
    wechatRankView->setHidden(false);
    if (wechatRankView->superview() != &root) root.addSubview(wechatRankView);
    root.bringSubviewToFront(wechatRankView.get());
}

void ZVFootprintViewController::hideWechatRank() {
    if (wechatRankView) wechatRankView->setHidden(true);
}

void ZVFootprintViewController::openWechatRank() {
    hideWechatRank();
    auto& helper = ZVWechatHelper::shareHelper();
    helper.setDelegate(weakAs<ui::ViewController>());
    helper.wechatRank();
}

void ZVFootprintViewController::closeWechatRank() {
    hideWechatRank();
    if (const auto uid = homeWechatRankUser()) {
        auto& defaults = platform::UserDefaults::standard();
        defaults.setBool(kWechatRankClosedKeyPrefix + *uid, true);
        defaults.synchronize();
    }
}
