/*
 * Lists the users with a pending friend request and lets each be accepted. User ids come in
 * through setUserIds, which requests the profiles at once; the answer fills userModels, and the
 * table builds its rows from that list. Request and view are independent: the answer may come
 * before or after viewDidLoad, so the handlers check what exists. A tap on a row opens the user's
 * page, while a tap on its button sends the acceptance and closes the screen.
 */
#include "social/friends/zv_new_friends_view_controller.h"

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/answer_fields.h"
#include "platform/ui/controls.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "profile/userinfo/zv_user_info_view_controller.h"
#include "social/follow/zv_follow_model.h"
#include "social/friends/zv_friend_look.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {

// The kind under which the profile request is issued, awaited and taken; all three places must use
// the same one.
constexpr int kNewFriendsProfiles = 8;

}  // namespace

ZVNewFriendsViewController::ZVNewFriendsViewController() {
    setClassName(kClassName);
    bindProperty("bNotLuanchPushNotify", bNotLuanchPushNotify);
    // The setter goes through setUserIds, so setting the property by name also sends the profile
    // request.
    bindProperty<Json>(
        "userIds", [this](const Json& ids) { setUserIds(ids); }, [this] { return userIds_; });
}

std::shared_ptr<ZVNewFriendsViewController> ZVNewFriendsViewController::initWithUserIds(const Json& userIds) {
    auto screen = std::make_shared<ZVNewFriendsViewController>();
    screen->setUserIds(userIds);
    return screen;
}

void ZVNewFriendsViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVNewFriendsViewController>(kClassName);
}

// The profiles are asked at once; the answer is taken even when it comes
// before the screen is shown.
void ZVNewFriendsViewController::setUserIds(const Json& userIds) {
    // Anything but an array counts as an empty list.
    userIds_ = userIds.is_array() ? userIds : Json::array();
    // The observer has to be in place before the request goes out, and viewDidLoad may not have
    // run yet.
    msBindHttpNotifycation();
    ZVUserInstance::sportMgr()->getUserInfoOfMid(tickets_.issue(kNewFriendsProfiles),
                                                 ZVDataSolver::getUserInfo(userIds_));
}

void ZVNewFriendsViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    auto root = view();
    const double w = root->width(), h = root->height();
    root->setBackgroundColor(ZVFriendLook::background());
    auto bar = ZVTitleBar::make(*root, ZVFriendLook::bar());
    ui::addTarget(*bar.back, weakAs<ZVNewFriendsViewController>(), &ZVNewFriendsViewController::goBack);
    mTitleLabel = bar.title;

    tableView = ui::make<ui::TableView>(Rect::make(0, ZVFriendLook::kBarHeight, w, h - ZVFriendLook::kBarHeight));
    tableView->setBackgroundColor(Color::clear());
    tableView->separatorStyle = ui::TableViewCellSeparatorStyle::SingleLineEtched;
    tableView->separatorColor = ZVFriendLook::separator();
    tableView->rowHeight = kRowHeight;
    tableView->registerCellClass<ZVNewFriendCell>(ZVNewFriendCell::kReuseId);
    tableView->dataSource = weakAs<ui::TableViewDataSource>();
    // The table is created and configured before it joins the view; its first rows come from
    // whatever userModels already holds.
    tableView->setDelegate(sharedAs<ui::TableViewDelegate>());
    root->addSubview(tableView);
    // If the answer came before the view loaded, no ticket is open and no animation is started
    // that nothing would end.
    if (tickets_.awaiting(kNewFriendsProfiles)) startLoadingAnimation();
    // Comes after the title bar is built, because msLangInit skips a title label that does not
    // exist yet.
    msLangInit();
}

void ZVNewFriendsViewController::msLangInit() {
    if (mTitleLabel) mTitleLabel->setText(MSLocalizedString("ZVNewFriendsViewController.mTitleLabel.text"));
}

void ZVNewFriendsViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult("NTF_HTTP_GET_USER_INFO", &ZVNewFriendsViewController::msRequestFinished);
}

// The notification carries user-info results in general, so the ticket decides whether this one
// answers this screen's request. The loading animation ends on failure too, but a failed answer
// leaves the present rows as they are.
void ZVNewFriendsViewController::msRequestFinished(const MSBaseResult& r) {
    if (!tickets_.take(r, kNewFriendsProfiles)) return;
    if (isViewLoaded()) endLoadingAnimation();
    if (!r.success) return;
    userModels = ZVDataSolver::parseGetUserInfoData(r.data);
    // Before viewDidLoad there is no table to reload; the one made later reads userModels itself.
    if (tableView) tableView->reloadData();
}

std::shared_ptr<ui::TableViewCell> ZVNewFriendsViewController::cellForRow(ui::TableView& table,
                                                                          const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<ZVNewFriendCell>(table.dequeueReusableCell(ZVNewFriendCell::kReuseId));
    if (!cell) cell = std::make_shared<ZVNewFriendCell>();
    if (ip.row >= static_cast<int>(userModels.size())) return cell;
    // Refresh comes first, because setOperation then replaces the empty tip with the text for a
    // pending request.
    cell->refreshWithModel(*userModels[static_cast<std::size_t>(ip.row)], "", sharedAs<ui::ViewController>());
    cell->setOperation(ZVNewFriendCell::kOperationAccept);
    // Set at each fill, since a reused or newly made row may not have it yet; being weak, it does
    // not let a row keep the screen alive.
    cell->cellDelegate = weakAs<ZVNewFriendCellDelegate>();
    return cell;
}

void ZVNewFriendsViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    // Deselecting first lets the highlight fade even when the row has no user behind it.
    table.deselectRow(ip, true);
    if (ip.row >= static_cast<int>(userModels.size())) return;
    const std::int64_t id =
        answer::integer(userModels[static_cast<std::size_t>(ip.row)]->userID, answer::Texts::Leading).value_or(0);
    if (auto nav = navigationController()) nav->pushViewController(ZVUserInfoViewController::initWithUserId(id), true);
}

// The acceptance is under way: the screen closes, as its back button does
// (a screen a push made the window's root gives way to the tab bar).
void ZVNewFriendsViewController::didClickOperator() { goBack(); }

// The conversation screen is made by its registered name, with the read flag passed as 1 or 0. If
// the factory gives nothing, the tap has no effect.
void ZVNewFriendsViewController::newFriendCellChatClickedWithfriendUserID(const Json& friendUserID, bool andIsRead) {
    auto screen = ui::ScreenFactory::create("ZVSendMessageViewController",
                                            {{"friendUserID", friendUserID}, {"isRead", Json(andIsRead ? 1 : 0)}});
    if (!screen) return;
    if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

// With the flag set, the way out is the tab bar and the base class is skipped; otherwise the
// ordinary back step applies. didClickOperator ends here too, so accepting and going back leave
// the same way.
void ZVNewFriendsViewController::goBack() {
    if (bNotLuanchPushNotify) {
        ZVTools::pushNotifyBackMianView();
        return;
    }
    ZVBaseViewController::goBack();
}
