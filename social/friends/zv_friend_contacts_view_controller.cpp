/*
 * Fills the friends screen by two chained requests: each appearance asks for the friends' ids, and
 * that answer starts one request for all their profiles, which become the rows. friendIds_ carries
 * the server's order from the first answer to the second, and tickets_ ties each answer to the
 * request it belongs to. Rows change only when profiles arrive or the id list turns out empty, so
 * a failure at either step leaves the last good rows. viewDidLoad has to run first, as it sets the
 * user and builds the views the handlers use.
 */
#include "social/friends/zv_friend_contacts_view_controller.h"

#include <algorithm>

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
#include "social/follow/zv_list_answer.h"
#include "social/friends/zv_friend_look.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

// A request is issued under one of these labels and its handler must take it under the same one,
// which keeps the two steps apart.
enum FriendListLabel { kFriendListFriends = 1, kFriendListProfiles = 5 };

}  // namespace

// Binding the flag by name lets whoever creates the screen through the factory set it without
// knowing this class.
ZVFriendContactsViewController::ZVFriendContactsViewController() {
    setClassName(kClassName);
    bindProperty("bNotLuanchPushNotify", bNotLuanchPushNotify);
}

void ZVFriendContactsViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVFriendContactsViewController>(kClassName);
}

void ZVFriendContactsViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    user = UserModel::shareUserModel();
    auto root = view();
    const double w = root->width(), h = root->height();
    root->setBackgroundColor(ZVFriendLook::background());
    // The buttons get a weak handle: the screen owns them, and a strong one would keep both alive
    // in a circle.
    auto weak = weakAs<ZVFriendContactsViewController>();

    auto bar = ZVTitleBar::make(*root, ZVFriendLook::bar());
    ui::addTarget(*bar.back, weak, &ZVFriendContactsViewController::goBack);
    mTitleLabel = bar.title;
    // Sixty wide and flush with the right edge: on a width of 320 it spans 260 to 320.
    addFriendBtn = ui::makeButton(Rect::make(w - 60, 20, 60, 44), Color::white());
    addFriendBtn->setTitle("+");
    addFriendBtn->titleLabel()->font = Font::systemFont(26);
    ui::addTarget(*addFriendBtn, weak, &ZVFriendContactsViewController::addFriend);
    bar.view->addSubview(addFriendBtn);

    // Starts at the bar's lower edge and is shorter by the same amount, so it ends at the bottom
    // of the screen.
    tableView = ui::make<ui::TableView>(Rect::make(0, ZVFriendLook::kBarHeight, w, h - ZVFriendLook::kBarHeight));
    tableView->setBackgroundColor(Color::clear());
    tableView->separatorColor = ZVFriendLook::separator();
    tableView->rowHeight = kRowHeight;
    tableView->registerCellClass<ZVNewFriendCell>(ZVNewFriendCell::kReuseId);
    tableView->dataSource = weakAs<ui::TableViewDataSource>();
    tableView->setDelegate(sharedAs<ui::TableViewDelegate>());
    root->addSubview(tableView);
    emptyLabel = ui::makeLabel(Rect::make(15, ZVFriendLook::kBarHeight + 80, w - 30, 44), Font::systemFont(15),
                               ZVFriendLook::faint(), ui::TextAlignment::Center);
    emptyLabel->numberOfLines = 2;
    // Hidden until an answer shows there are no friends; otherwise the text would appear while the
    // first request is still running.
    emptyLabel->setHidden(true);
    root->addSubview(emptyLabel);
    // Comes last because it sets texts only on labels that already exist.
    msLangInit();
}

void ZVFriendContactsViewController::msLangInit() {
    if (mTitleLabel) mTitleLabel->setText(MSLocalizedString("ZVFriendContactsViewController.mTitleLabel.text"));
    if (emptyLabel) emptyLabel->setText(MSLocalizedString("ZVFriendContactsViewController.noFriends.text"));
}

// Results are observed by the kind of request, not by the single request, which is why both
// handlers begin with a ticket check.
void ZVFriendContactsViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult("NTF_HTTP_GET_FRIEND_LIST", &ZVFriendContactsViewController::msGetFriendListFinished);
    observeResult("NTF_HTTP_GET_USER_INFO", &ZVFriendContactsViewController::msRequestFinished);
}

// Asks again on every appearance, also on the way back from a pushed screen, so changes made there
// show. The old rows stay until the answer comes.
void ZVFriendContactsViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    startLoadingAnimation();
    ZVUserInstance::sportMgr()->getFriendListOfMid(
        tickets_.issue(kFriendListFriends),
        ZVDataSolver::getFriendList(answer::textOrNumber(user->userID).value_or("")));
}

// The friends' ids, then their profiles in one request. A list without
// friends empties the screen at once: a friendship ended on the server shows;
// a refused or unreadable answer is said and keeps the rows.
void ZVFriendContactsViewController::msGetFriendListFinished(const MSBaseResult& r) {
    if (!tickets_.take(r, kFriendListFriends)) return;
    // Before the check for success, so that a failed request stops the loading sign too.
    endLoadingAnimation();
    const ZVListAnswer got = ZVListAnswer::read(r, "friends");
    if (!got.ok) {
        got.tell(*view());
        return;
    }
    // The three lists grow together, so one index means the same friend in each. Answer rows with
    // the ids 7, 0 and 9 leave 7 and 9 in both id lists and two statuses; a missing status is
    // stored as null to hold its place.
    std::vector<std::int64_t> ids;
    Json statuses = Json::array();
    Json userIds = Json::array();
    for (const auto& row : got.list) {
        if (!row.is_object()) continue;
        const std::int64_t id = answer::integer(row, "friend_user_id", answer::Texts::Leading).value_or(0);
        if (id <= 0) continue;
        ids.push_back(id);
        userIds.push_back(id);
        statuses.push_back(row.value("status", Json()));
    }
    // Stored before the profiles are asked for, since their handler sorts by friendIds_. Until
    // that answer arrives friendList still has the old rows, so neither list should be indexed by
    // a row number.
    friendIds_ = ids;
    friendStatus = statuses;
    // Ends here without a profile request, as there is nobody to ask about.
    if (ids.empty()) {
        friendList.clear();
        tableView->reloadData();
        emptyLabel->setHidden(false);
        return;
    }
    ZVUserInstance::sportMgr()->getUserInfoOfMid(tickets_.issue(kFriendListProfiles),
                                                 ZVDataSolver::getUserInfo(userIds));
}

// The profiles replace the rows, in the list's order; none left (the
// friends' accounts gone) empties the screen as well.
void ZVFriendContactsViewController::msRequestFinished(const MSBaseResult& r) {
    if (!tickets_.take(r, kFriendListProfiles)) return;
    endLoadingAnimation();
    const ZVListAnswer got = ZVListAnswer::read(r, "info");
    if (!got.ok) {
        got.tell(*view());
        return;
    }
    auto users = ZVDataSolver::parseGetUserInfoData(r.data);
    // A profile's place in the friend list, or the list's size when its id isn't there, which puts
    // it last. With friendIds_ 9, 4 the user 4 ranks 1 and a user 7 ranks 2.
    auto rank = [this](const std::shared_ptr<UserModel>& u) {
        const auto at = std::find(friendIds_.begin(), friendIds_.end(),
                                  answer::integer(u->userID, answer::Texts::Leading).value_or(0));
        return at - friendIds_.begin();
    };
    // Profiles arriving as 4, 7, 9 become 9, 4, 7. Being stable, the sort keeps profiles of equal
    // rank in the order they came.
    std::stable_sort(users.begin(), users.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    friendList = std::move(users);
    tableView->reloadData();
    emptyLabel->setHidden(!friendList.empty());
}

std::shared_ptr<ui::TableViewCell> ZVFriendContactsViewController::cellForRow(ui::TableView& table,
                                                                              const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<ZVNewFriendCell>(table.dequeueReusableCell(ZVNewFriendCell::kReuseId));
    if (!cell) cell = std::make_shared<ZVNewFriendCell>();
    // A row beyond the list gets an unfilled cell instead of a read past the end.
    if (ip.row >= static_cast<int>(friendList.size())) return cell;
    cell->refreshWithModel(*friendList[static_cast<std::size_t>(ip.row)], sharedAs<ui::ViewController>());
    // These people are friends already, so the cell, which also serves friend requests, shows no
    // button here.
    cell->setOperation(ZVNewFriendCell::kOperationNone);
    cell->cellDelegate = weakAs<ZVNewFriendCellDelegate>();
    return cell;
}

void ZVFriendContactsViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    // Done before the bounds check, so the row loses its highlight whether or not a page opens.
    table.deselectRow(ip, true);
    if (ip.row >= static_cast<int>(friendList.size())) return;
    const std::int64_t id =
        answer::integer(friendList[static_cast<std::size_t>(ip.row)]->userID, answer::Texts::Leading).value_or(0);
    if (auto nav = navigationController()) nav->pushViewController(ZVUserInfoViewController::initWithUserId(id), true);
}

// The screen is created by name, so its class isn't needed here; when none can be made the tap
// does nothing.
void ZVFriendContactsViewController::addFriend() {
    auto screen = ui::ScreenFactory::create("ZVAddFriendsViewController");
    if (!screen) return;
    if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

void ZVFriendContactsViewController::newFriendCellChatClickedWithfriendUserID(const Json& friendUserID,
                                                                              bool andIsRead) {
    // Both values travel as named properties, the read flag as the number 1 or 0 rather than a
    // bool.
    auto screen = ui::ScreenFactory::create("ZVSendMessageViewController",
                                            {{"friendUserID", friendUserID}, {"isRead", Json(andIsRead ? 1 : 0)}});
    if (!screen) return;
    if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

// With the flag set the screen is the window's root and has nothing beneath it, so the main view
// is put back; otherwise the base class goes back in the usual way.
void ZVFriendContactsViewController::goBack() {
    if (bNotLuanchPushNotify) {
        ZVTools::pushNotifyBackMianView();
        return;
    }
    ZVBaseViewController::goBack();
}
