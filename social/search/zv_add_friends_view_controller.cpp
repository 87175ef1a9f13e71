/*
 * Shows two fixed entrance rows, to the address book and to the exact search, above a section of
 * suggested people. Each appearance asks for suggested ids; their answer leads to a second request
 * for the profiles, and only that answer replaces the listed models. Both requests carry a ticket
 * from tickets_, and a handler drops any result whose ticket it cannot take. An answer that cannot
 * be used is told to the user and leaves the models alone, while an empty one clears them and
 * shows a note under the table.
 */
#include "social/search/zv_add_friends_view_controller.h"

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/user/user_model.h"
#include "platform/ui/controls.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "social/addressbook/zv_address_book_view_controller.h"
#include "social/follow/zv_list_answer.h"
#include "social/friends/zv_friend_look.h"
#include "social/search/zv_user_search_view_controller.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

// Labels for the tickets of the two requests. The handler has to take a ticket with the same label
// it was issued under, which keeps the steps apart.
enum AddFriendsLabel { kAddFriendsSuggested = 1, kAddFriendsProfiles = 4 };

// The two entrance rows: the address book, the exact search.
struct AddFriendsEntrance {
    const char* title;
    const char* subtitle;
};
// The position is the meaning: didSelectRow opens the address book for row 0 and the search for
// row 1. A third entry would be shown at once, as the row count comes from this array, but would
// open nothing until didSelectRow knew it.
const AddFriendsEntrance kAddFriendsEntrances[] = {
    {"通讯录", "从通讯录中寻找好友"},
    {"精确查找", "通过Zelvo号或手机号查找好友"},
};

}  // namespace

ZVAddFriendsViewController::ZVAddFriendsViewController() { setClassName(kClassName); }

void ZVAddFriendsViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVAddFriendsViewController>(kClassName);
}

void ZVAddFriendsViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    // Has to be set before the first appearance, because viewWillAppear reads the phone from it.
    user = UserModel::shareUserModel();
    auto root = view();
    const double w = root->width(), h = root->height();
    root->setBackgroundColor(ZVFriendLook::background());
    auto bar = ZVTitleBar::make(*root, ZVFriendLook::bar());
    ui::addTarget(*bar.back, weakAs<ZVAddFriendsViewController>(), &ZVAddFriendsViewController::goBack);
    mTitleLabel = bar.title;

    tableView = ui::make<ui::TableView>(Rect::make(0, ZVFriendLook::kBarHeight, w, h - ZVFriendLook::kBarHeight));
    tableView->setBackgroundColor(Color::clear());
    tableView->separatorColor = ZVFriendLook::separator();
    tableView->rowHeight = kRowHeight;
    tableView->registerCellClass<ZVContactsEntranceViewCell>(ZVContactsEntranceViewCell::kReuseId);
    tableView->registerCellClass<ZVNewFriendCell>(ZVNewFriendCell::kReuseId);
    // The table belongs to this screen's view, so a weak pointer back avoids a cycle that would
    // keep both alive.
    tableView->dataSource = weakAs<ui::TableViewDataSource>();
    tableView->setDelegate(sharedAs<ui::TableViewDelegate>());
    root->addSubview(tableView);
    // Not added to the view here. showEmpty hangs it under the table as the footer when there is
    // nobody to suggest.
    emptyLabel =
        ui::makeLabel(Rect::make(0, 0, w, 60), Font::systemFont(14), ZVFriendLook::faint(), ui::TextAlignment::Center);
    emptyLabel->setHidden(true);
    // Comes last because it fills the two labels made above and skips those that do not exist yet.
    msLangInit();
}

void ZVAddFriendsViewController::msLangInit() {
    if (mTitleLabel) mTitleLabel->setText(MSLocalizedString("ZVAddFriendsViewController.mTitleLabel.text"));
    if (emptyLabel) emptyLabel->setText(MSLocalizedString("ZVAddFriendsViewController.noSuggestion.text"));
}

void ZVAddFriendsViewController::msBindHttpNotifycation() {
    // The base class binds its own results first. Results are matched by notification name alone,
    // so a profile answer that another screen asked for could arrive here too; the ticket check in
    // the handler sorts it out.
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult("NTF_HTTP_GET_USER_INFO", &ZVAddFriendsViewController::msRequestFinished);
    observeResult("NTF_HTTP_GET_MAYBE_FRIENDS", &ZVAddFriendsViewController::msGetMayFriendsFinished);
}

void ZVAddFriendsViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // Asked at every appearance and not once at loading, so coming back from a pushed screen
    // brings the list up to date. The old rows stay until an answer replaces them.
    ZVUserInstance::sportMgr()->getMaybeFriendsOfMid(tickets_.issue(kAddFriendsSuggested),
                                                     ZVDataSolver::getMaybeFriends(user->phone));
}

// The suggested ids, then their profiles. No suggestion left empties the
// section at once: people who became friends meanwhile do not stay listed;
// a refused or unreadable answer is said and keeps the rows.
void ZVAddFriendsViewController::msGetMayFriendsFinished(const MSBaseResult& r) {
    endLoadingAnimation();
    // Results that do not belong to this screen's own request end here, before anything is read
    // from them or told to the user.
    if (!tickets_.take(r, kAddFriendsSuggested)) return;
    const ZVListAnswer got = ZVListAnswer::read(r, "user_ids");
    if (!got.ok) {
        got.tell(*view());
        return;
    }
    const Json& ids = got.list;
    if (ids.empty()) {
        // The models go before the reload, since the table takes its row count from them. No
        // profiles are asked for, as there are no ids to ask about.
        maybeFriendModels.clear();
        tableView->reloadData();
        showEmpty(true);
        return;
    }
    // The rows are still the old ones at this point. They change only when the profiles arrive, so
    // a failure of this second step loses nothing.
    ZVUserInstance::sportMgr()->getUserInfoOfMid(tickets_.issue(kAddFriendsProfiles), ZVDataSolver::getUserInfo(ids));
}

void ZVAddFriendsViewController::msRequestFinished(const MSBaseResult& r) {
    endLoadingAnimation();
    if (!tickets_.take(r, kAddFriendsProfiles)) return;
    const ZVListAnswer got = ZVListAnswer::read(r, "info");
    if (!got.ok) {
        got.tell(*view());
        return;
    }
    // Reached only once the "info" list has proved readable. The new models replace the old ones
    // as a whole, so people no longer suggested drop out.
    maybeFriendModels = ZVDataSolver::parseGetUserInfoData(r.data);
    tableView->reloadData();
    // Ids may have come without any profile being returned for them, so the note depends on the
    // models and not on the number of ids.
    showEmpty(maybeFriendModels.empty());
}

void ZVAddFriendsViewController::showEmpty(bool empty) {
    emptyLabel->setHidden(!empty);
    // Passing null takes the footer away again, so the note leaves no gap under a filled list.
    tableView->setTableFooterView(empty ? emptyLabel : nullptr);
}

int ZVAddFriendsViewController::numberOfRows(ui::TableView&, int section) {
    return section == kSectionEntrances ? static_cast<int>(std::size(kAddFriendsEntrances))
                                        : static_cast<int>(maybeFriendModels.size());
}

std::shared_ptr<ui::TableViewCell> ZVAddFriendsViewController::cellForRow(ui::TableView& table,
                                                                          const ui::IndexPath& ip) {
    if (ip.section == kSectionEntrances) {
        auto cell = std::dynamic_pointer_cast<ZVContactsEntranceViewCell>(
            table.dequeueReusableCell(ZVContactsEntranceViewCell::kReuseId, ip));
        // Guards the array access below: a missing cell or a row past the two entrances goes back
        // as it is, without texts.
        if (!cell || ip.row >= static_cast<int>(std::size(kAddFriendsEntrances))) return cell;
        const auto& entrance = kAddFriendsEntrances[ip.row];
        cell->setBackgroundColor(Color::clear());
        cell->contentView()->setBackgroundColor(Color::clear());
        cell->titileLB->setText(entrance.title);
        cell->titileLB->textColor = Color::white();
        cell->subTitileLB->setText(entrance.subtitle);
        cell->subTitileLB->textColor = ZVFriendLook::faint();
        cell->accessoryType = ui::TableViewCellAccessory::DisclosureIndicator;
        ZVFriendLook::setSelectedBackground(*cell);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<ZVNewFriendCell>(table.dequeueReusableCell(ZVNewFriendCell::kReuseId));
    // Nothing may be waiting for reuse, in which case a cell is made by hand.
    if (!cell) cell = std::make_shared<ZVNewFriendCell>();
    // With 3 models, row 3 gets a blank cell instead of reading past the end.
    if (ip.row >= static_cast<int>(maybeFriendModels.size())) return cell;
    cell->refreshWithModel(*maybeFriendModels[static_cast<std::size_t>(ip.row)], kSuggestedTip,
                           sharedAs<ui::ViewController>());
    // Set on each use, because a reused cell may come from elsewhere. Through it the cell's chat
    // button reaches newFriendCellChatClickedWithfriendUserID below.
    cell->cellDelegate = weakAs<ZVNewFriendCellDelegate>();
    return cell;
}

void ZVAddFriendsViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    table.deselectRow(ip, true);
    // Tapping a suggested person only clears the highlight; what can be done with them is done by
    // the cell itself.
    if (ip.section != kSectionEntrances) return;
    auto nav = navigationController();
    if (!nav) return;
    if (ip.row == 0) {
        // Made at the first tap and kept, so later taps push the same screen again with the state
        // it had. The search screen below is kept likewise.
        if (!addressBookController) addressBookController = std::make_shared<ZVAddressBookViewController>();
        nav->pushViewController(addressBookController, true);
    } else if (ip.row == 1) {
        if (!userSearchController) userSearchController = std::make_shared<ZVUserSearchViewController>();
        nav->pushViewController(userSearchController, true);
    }
}

void ZVAddFriendsViewController::newFriendCellChatClickedWithfriendUserID(const Json& friendUserID, bool andIsRead) {
    // The conversation screen is made by its name, with its properties passed as Json, so this
    // file needs no header of it. The flag is passed as 1 or 0, and if the factory gives no screen
    // nothing is pushed.
    auto screen = ui::ScreenFactory::create("ZVSendMessageViewController",
                                            {{"friendUserID", friendUserID}, {"isRead", Json(andIsRead ? 1 : 0)}});
    if (!screen) return;
    if (auto nav = navigationController()) nav->pushViewController(screen, true);
}
