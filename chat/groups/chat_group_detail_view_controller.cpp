/*
 * Shows one group's members as a grid of avatars in the second row of a two-row table and offers
 * operations on those members. Data moves one way: setGroup() or a finished fetch stores
 * chatGroup, reloadDataSource() copies its occupants into dataSource, and refreshScrollView()
 * rebuilds the avatars from that list. A fetched group is then saved to the cache, and
 * tryLoadUserInfo() reads the saved record to request missing profiles, whose arrival redraws the
 * grid with names. Avatar indexes refer to positions in dataSource, so a change to the list has to
 * be followed by a rebuild. Asynchronous callbacks that touch the screen hold it weakly and do
 * nothing once it is gone.
 */
#include "chat/groups/chat_group_detail_view_controller.h"

#include <algorithm>

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "chat/groups/chat_groups_images.h"
#include "chat/groups/chat_groups_text.h"
#include "chat/groups/contact_selection_view_controller.h"
#include "chat/groups/em_remark_image_view.h"
#include "chat/groups/group_setting_view_controller.h"
#include "chat/im/zv_cache_manager.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/models/zv_chat_group.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/json.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/object_model.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/controls.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/scroll_view.h"
#include "shell/base/zv_prompt.h"
#include "shell/base/zv_title_bar.h"

namespace ui = platform::ui;
namespace im = platform::im;
using platform::Color;
using platform::Rect;
using platform::Size;

namespace {

// Width and height of one grid cell in points; it is also the height of a grid row.
constexpr double kDetailAvatarSize = 60;
constexpr int kDetailColumns = 5;

// The signed-in app user's id as the members' ids write it.
std::string detailOwnUserId() {
    // The id is a loosely typed JSON value: the number 42 and the string "42" both come out as
    // "42", so it can be compared directly with a member id.
    const Json& id = UserModel::shareUserModel()->userID;
    if (id.is_number_integer()) return std::to_string(id.get<std::int64_t>());
    if (id.is_string()) return id.get<std::string>();
    return "";
}

}  // namespace

ChatGroupDetailViewController::ChatGroupDetailViewController() {
    setClassName(kClassName);
    // Setting "groupId" looks the id up in the client's group list and falls back to a group that
    // carries just the id. That is enough for fetchGroupInfo() to ask for the rest, so a group the
    // client does not list yet can still be opened. Reading the property gives the id of the group
    // currently held.
    bindProperty<std::string>(
        "groupId",
        [this](const std::string& id) {
            im::ImGroup group;
            group.groupId = id;
            for (const auto& known : im::ImClient::shared()->groupList())
                if (known.groupId == id) group = known;
            setGroup(group);
        },
        [this] { return chatGroup.groupId; });
    bindProperty("viewTitle", title_);
}

ChatGroupDetailViewController::~ChatGroupDetailViewController() {
    // The client is held weakly, so it may already be gone here; if it is alive it must not keep a
    // raw registration of a destroyed screen.
    if (auto client = listening_.lock()) client->removeDelegate(this);
    if (tableView_) {
        // The table is shared and can outlive the screen, so its links back are cut first.
        tableView_->dataSource.reset();
        tableView_->tableDelegate.reset();
    }
}

std::shared_ptr<ChatGroupDetailViewController> ChatGroupDetailViewController::initWithGroupId(
    const std::string& groupId) {
    auto screen = std::make_shared<ChatGroupDetailViewController>();
    // Goes through the bound property rather than setting the field, so the group list lookup and
    // setGroup() run just as they do when the screen is opened by name.
    screen->setValue("groupId", std::any(groupId));
    return screen;
}

std::shared_ptr<ChatGroupDetailViewController> ChatGroupDetailViewController::initWithGroup(const im::ImGroup& group) {
    auto screen = std::make_shared<ChatGroupDetailViewController>();
    // The group is set after make_shared and not in a constructor, because setGroup() reaches
    // listen(), which hands the client a shared reference to this screen.
    screen->setGroup(group);
    return screen;
}

void ChatGroupDetailViewController::registerScreen() {
    // Lets ScreenFactory build the screen from its class name; this has to run before anything
    // asks for the screen by that name.
    ui::ScreenFactory::registerClass<ChatGroupDetailViewController>(kClassName);
}

// Starts over for another group. The request flag is cleared before tryLoadUserInfo(), which would
// otherwise refuse to send. The member list stays empty, with the user treated as a non-owner,
// until reloadDataSource() runs after a fetch.
void ChatGroupDetailViewController::setGroup(const im::ImGroup& group) {
    chatGroup = group;
    isLoadUserInfo = false;
    dataSource.clear();
    occupantType = 1;
    listen();
    tryLoadUserInfo();
}

void ChatGroupDetailViewController::listen() {
    auto client = im::ImClient::shared();
    // Setting a group again on the same client must not register the screen twice. If the shared
    // client has been replaced, the old one is left before the new one is joined.
    if (listening_.lock() == client) return;
    if (auto old = listening_.lock()) old->removeDelegate(this);
    client->addDelegate(sharedAs<im::ImChatDelegate>());
    listening_ = client;
}

std::string ChatGroupDetailViewController::loginUsername() {
    auto info = im::ImClient::shared()->loginInfo();
    // Empty while no login information exists; callers comparing it with ids have to allow for
    // that.
    return info ? info->username : std::string();
}

std::string ChatGroupDetailViewController::memberName(const std::string& memberId) {
    auto user = ZVCacheManager::shareCacheManager()->getUserInfo(Json(memberId));
    // A cached profile with an empty nick counts as having no name, so the avatar falls back to
    // the id instead of showing a blank label.
    const auto nick = user ? platform::stringValue(user->nick) : std::string();
    return nick.empty() ? memberId : nick;
}

// ---------------------------------------------------------------- appearing

void ChatGroupDetailViewController::viewDidLoad() {
    isNoBackImage = true;
    // The title bar: back and title.
    const double w = view()->width() > 0 ? view()->width() : 320;
    auto bar = ZVTitleBar::make(*view(), ZVChatGroupsBarLook(w));
    viewNavigation = bar.view;
    viewNavigation->autoresizingMask = ui::AutoresizingFlexibleWidth;
    btnBack = bar.back;
    labelTitle = bar.title;
    labelTitle->autoresizingMask = ui::AutoresizingFlexibleWidth;
    ui::addTarget(*btnBack, weakAs<ChatGroupDetailViewController>(), &ChatGroupDetailViewController::onBtnBack);
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    view()->setBackgroundColor(Color::white());

    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    // Lets touches through to the table rows and avatars; the recognizer covers the whole view and
    // would otherwise swallow their taps.
    tap->cancelsTouchesInView = false;
    // The screen owns the view, which owns the recognizer, so a strong capture would form a cycle
    // and the screen would not be released.
    std::weak_ptr<ChatGroupDetailViewController> weak = weakAs<ChatGroupDetailViewController>();
    tap->addTarget([weak](ui::GestureRecognizer& recognizer) {
        if (auto self = weak.lock()) self->tapView(recognizer);
    });
    view()->addGestureRecognizer(tap);
}

void ChatGroupDetailViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // Set on each appearance because the title can be assigned after the view has loaded.
    labelTitle->setText(title_);
    // The table is built once, on the first appearance, when the title bar's height is known; it
    // fills what is left below the bar. Later appearances keep it and just fetch again.
    if (!tableView_) {
        const double top = viewNavigation->height();
        tableView_ = std::make_shared<ui::TableView>(Rect::make(0, top, view()->width(), view()->height() - top),
                                                     ui::TableViewStyle::Plain);
        tableView_->setBackgroundColor(Color::white());
        tableView_->autoresizingMask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
        tableView_->setTableFooterView(std::make_shared<ui::View>());
        tableView_->separatorStyle = ui::TableViewCellSeparatorStyle::SingleLine;
        tableView_->dataSource = weakAs<ui::TableViewDataSource>();
        tableView_->setDelegate(sharedAs<ui::TableViewDelegate>());
        view()->addSubview(tableView_);
    }
    fetchGroupInfo();
}

void ChatGroupDetailViewController::onBtnBack() {
    if (auto* nav = navigationController()) nav->popViewController(true);
}

void ChatGroupDetailViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    // The handler is told of profile results by notification name, so userInfoFinished() uses its
    // ticket to tell whether a result answers this screen's own request.
    observeResult<ChatGroupDetailViewController>(
        "NTF_HTTP_GET_USER_INFO",
        [](ChatGroupDetailViewController& self, const MSBaseResult& result) { self.userInfoFinished(result); });
    auto& center = platform::NotificationCenter::defaultCenter();
    // The check keeps a second call of this method from adding a second observer, which would
    // rebuild the grid twice for each ban notification.
    if (!center.hasObserver(observerOwner(), kGroupBansChangedNotification)) {
        std::weak_ptr<ChatGroupDetailViewController> weak = weakAs<ChatGroupDetailViewController>();
        center.addObserver(observerOwner(), kGroupBansChangedNotification, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->groupBansChanged();
        });
    }
}

// ---------------------------------------------------------------- the group

void ChatGroupDetailViewController::fetchGroupInfo() {
    // Runs in three stages: the reply updates the screen, a background task writes the group to
    // the cache, and a final step back on the main loop looks for missing profiles.
    startLoadingAnimation();
    std::weak_ptr<ChatGroupDetailViewController> weak = weakAs<ChatGroupDetailViewController>();
    im::ImClient::shared()->asyncFetchGroupInfo(
        chatGroup.groupId, [weak](std::optional<im::ImGroup> group, std::optional<im::ImError> error) {
            auto self = weak.lock();
            if (!self) return;
            // Ended before the error check so that the loading animation also stops after a
            // failure.
            self->endLoadingAnimation();
            // On failure the group and grid already shown stay as they are.
            if (error || !group) return;
            self->chatGroup = *group;
            self->reloadDataSource();
            // The cache keeps the group; its members' profiles are looked up after.
            const im::ImGroup fetched = *group;
            // The write to the cache is kept off the main thread. It works on its own copy of the
            // group, since chatGroup may be replaced on the screen meanwhile.
            platform::GlobalQueue::defaultPriority().async([weak, fetched] {
                ZVCacheManager::shareCacheManager()->saveChatGroupInfo(*ZVChatGroup::customWithEMGroup(fetched));
                // Posted after the save because tryLoadUserInfo() takes the member list from the
                // cached record, not from chatGroup; run earlier, it could find no record or an
                // outdated one.
                platform::RunLoop::main().post([weak] {
                    if (auto screen = weak.lock()) screen->tryLoadUserInfo();
                });
            });
        });
}

void ChatGroupDetailViewController::reloadDataSource() {
    dataSource.clear();
    occupantType = 1;
    // The empty check matters: without it, a group with no known owner would match the empty name
    // returned when nobody is signed in, and the user would count as its owner.
    if (!chatGroup.owner.empty() && chatGroup.owner == loginUsername()) occupantType = 0;
    dataSource = chatGroup.occupants;
    refreshScrollView();
    // Comes after occupantType is settled, since that value picks the footer's button.
    refreshFooterView();
}

void ChatGroupDetailViewController::groupBansChanged() {
    // Works from the group already held and sends no request; the grid goes back to whatever
    // chatGroup lists as occupants.
    dataSource = chatGroup.occupants;
    refreshScrollView();
}

const std::shared_ptr<ui::ScrollView>& ChatGroupDetailViewController::scrollView() {
    if (!scrollView_) {
        const double w = tableView_ ? tableView_->width() : view()->width();
        // A provisional frame, one cell high; refreshScrollView() replaces it. Until then the grid
        // row measures 60 + 40 = 100 points.
        scrollView_ = std::make_shared<ui::ScrollView>(Rect::make(0, kNavigationHeight + 10, w, kDetailAvatarSize));
        scrollView_->tag = 0;
        scrollView_->setBackgroundColor(Color::clear());
        // Made with the grid; nothing attaches them.
        addButton();
        longPress();
    }
    return scrollView_;
}

const std::shared_ptr<ui::Button>& ChatGroupDetailViewController::addButton() {
    if (!addButton_) {
        addButton_ = ui::makeButton(Rect::make(0, 0, 50, 50));
        addButton_->setImage(ZVChatGroupsImage("group_participant_add"));
        addButton_->setImage(ZVChatGroupsImage("group_participant_addHL"), ui::ControlStateHighlighted);
        ui::addTarget(*addButton_, weakAs<ChatGroupDetailViewController>(), &ChatGroupDetailViewController::addContact);
    }
    return addButton_;
}

const std::shared_ptr<ui::LongPressGestureRecognizer>& ChatGroupDetailViewController::longPress() {
    if (!longPress_) {
        longPress_ = std::make_shared<ui::LongPressGestureRecognizer>();
        longPress_->minimumPressDuration = 0.5;
        std::weak_ptr<ChatGroupDetailViewController> weak = weakAs<ChatGroupDetailViewController>();
        longPress_->addTarget([weak](ui::GestureRecognizer& recognizer) {
            if (auto self = weak.lock()) self->deleteContactBegin(recognizer);
        });
    }
    return longPress_;
}

std::vector<ContactView*> ChatGroupDetailViewController::avatars() const {
    std::vector<ContactView*> out;
    // Checks the field instead of calling scrollView(), so asking for avatars does not create a
    // grid. The returned pointers belong to the grid and must not be kept across
    // refreshScrollView(), which removes the avatars.
    if (!scrollView_) return out;
    for (const auto& v : scrollView_->subviews())
        if (auto* avatar = dynamic_cast<ContactView*>(v.get())) out.push_back(avatar);
    return out;
}

// Rebuilds the whole grid from dataSource instead of patching it, so indexes, names and callbacks
// agree with the list again after any change.
void ChatGroupDetailViewController::refreshScrollView() {
    auto& grid = *scrollView();
    grid.removeAllSubviews();
    grid.removeGestureRecognizer(longPress().get());
    addButton()->removeFromSuperview();

    const std::size_t n = dataSource.size();
    // Rounds up with one cell counted beyond the members: 4 members give 5 cells and one row, 5
    // members give 6 cells and two rows, and an empty list still gives one row.
    const std::size_t rows = (n + 1) / kDetailColumns + ((n + 1) % kDetailColumns ? 1 : 0);
    // The tag carries the row count of the current layout.
    grid.tag = static_cast<int>(rows);
    const double w = tableView_ ? tableView_->width() : view()->width();
    const double h = static_cast<double>(rows) * kDetailAvatarSize;
    grid.setFrame(Rect::make(10, 20, w, h));
    grid.setContentSize(Size{w, h});
    // Five cells and a 20 point allowance are taken from the width, and the rest is shared by the
    // six gaps around the columns. At width 380 that is (380 - 300 - 20) / 6 = 10; at 320 the gap
    // is 0 and the cells touch.
    const double gap = (w - kDetailAvatarSize * kDetailColumns - 20) / (kDetailColumns + 1);

    const std::string own = detailOwnUserId();
    std::weak_ptr<ChatGroupDetailViewController> weak = weakAs<ChatGroupDetailViewController>();
    for (std::size_t i = 0; i < n; ++i) {
        // Row and column follow from the position by integer division and remainder. With a gap of
        // 10, member 7 is in row 1, column 2, and so sits at x = 60 * 2 + 10 * 3 = 150, y = 60.
        const double r = static_cast<double>(i / kDetailColumns), c = static_cast<double>(i % kDetailColumns);
        auto avatar = ContactView::initWithFrame(Rect::make(
            kDetailAvatarSize * c + gap * (c + 1), kDetailAvatarSize * r, kDetailAvatarSize, kDetailAvatarSize));
        const std::string& member = dataSource[i];
        avatar->index = static_cast<std::int64_t>(i);
        // Ids are read as decimal numbers; one that does not start with a number becomes 0.
        avatar->setImageInfo(ZVTools::getUserSmallHeadImg(std::atoi(member.c_str())));
        avatar->setRemark(memberName(member));
        avatar->setEditing(false);
        // The id is captured by value, so the tap opens the user this avatar was built for even if
        // dataSource has changed since. The index passed in is ignored.
        avatar->setViewContact([weak, member, own](std::int64_t) {
            auto self = weak.lock();
            if (!self || member == own) return;
            // The page is created by name, so this code needs no header for it. The id travels in
            // a std::any as a 64-bit integer, and whoever reads it must ask for exactly that type.
            auto page = ui::ScreenFactory::create(
                "ZVUserInfoViewController",
                {{"userId", std::any(static_cast<std::int64_t>(std::atoll(member.c_str())))}});
            if (page && self->navigationController()) self->navigationController()->pushViewController(page, true);
        });
        // The member the avatar shows goes, whatever the grid shows by then.
        avatar->setDeleteContact([weak, member](std::int64_t) {
            if (auto self = weak.lock()) self->removeMember(member);
        });
        grid.addSubview(avatar);
    }
    // The grid's height may have changed, and the table learns the new row height by asking
    // heightForRow() again.
    if (tableView_) tableView_->reloadData();
}

// ---------------------------------------------------------------- profiles

void ChatGroupDetailViewController::tryLoadUserInfo() {
    if (chatGroup.groupId.empty()) return;
    // Members come from the cached record, so a group that was never saved, or was saved without a
    // member list, ends the attempt quietly.
    auto record = ZVCacheManager::shareCacheManager()->getEMGroupInfo(chatGroup.groupId);
    if (!record || !record->members) return;
    auto cache = ZVCacheManager::shareCacheManager();
    std::vector<std::string> missing;
    for (const auto& member : *record->members) {
        // Members past the limit wait for a later call. With 250 unknown members, successive
        // appearances ask for 100, 100 and 50, provided each reply brings the profiles asked for.
        if (missing.size() >= kMaxProfilesPerRequest) break;
        if (!cache->getUserInfo(Json(member))) missing.push_back(member);
    }
    // While a request is out, a new one is dropped and not queued; the next appearance tries
    // again.
    if (missing.empty() || isLoadUserInfo) return;
    loadUserInfo(missing);
}

void ChatGroupDetailViewController::loadUserInfo(const std::vector<std::string>& userIds) {
    // Stays set until userInfoFinished() takes the matching ticket or setGroup() starts over;
    // tryLoadUserInfo() checks it, this method does not.
    isLoadUserInfo = true;
    ZVUserInstance::sportMgr()->getUserInfoOfMid(tickets_.issue(kUserInfoLabel),
                                                 ZVDataSolver::getUserInfo(Json(userIds)));
}

void ChatGroupDetailViewController::userInfoFinished(const MSBaseResult& result) {
    // The ticket issued in loadUserInfo() singles out this screen's reply; other results leave the
    // cache and the flag alone.
    if (tickets_.take(result, kUserInfoLabel)) {
        if (result.success) {
            const auto users = ZVDataSolver::parseGetUserInfoData(result.data);
            if (!users.empty()) {
                // Copied into the entry type the cache's batch call takes, so all profiles are
                // saved in one go.
                std::vector<ZVCacheManager::UserEntry> batch(users.begin(), users.end());
                ZVCacheManager::shareCacheManager()->saveUserInfoBatch(batch);
                // The names read after the batch see it (one write queue).
                if (!dataSource.empty()) refreshScrollView();
            }
        }
        // Cleared after a failed request too; otherwise no further profiles could be asked for
        // until the group was set again.
        isLoadUserInfo = false;
    }
    endLoadingAnimation();
}

// ---------------------------------------------------------------- table

std::shared_ptr<ui::TableViewCell> ChatGroupDetailViewController::cellForRow(ui::TableView& table,
                                                                             const ui::IndexPath& ip) {
    // Both rows share one reuse identifier, so a cell may come back from the other row. Each
    // branch therefore sets text, accessory and selection style in full.
    auto cell = table.dequeueReusableCell("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "Cell");
    if (ip.row == 0) {
        // A recycled cell may still hold the grid from its time as row 1. The parent check limits
        // removal to this cell, so a grid already moved to another cell stays there.
        if (scrollView_ && scrollView_->superview() == cell->contentView()) scrollView_->removeFromSuperview();
        cell->textLabel()->setText(MSLocalizedString("title.groupSetting"));
        cell->accessoryType = ui::TableViewCellAccessory::DisclosureIndicator;
        cell->selectionStyle = ui::TableViewCellSelectionStyle::Default;
    } else {
        cell->textLabel()->setText("");
        cell->accessoryType = ui::TableViewCellAccessory::None;
        cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
        // There is a single grid view; adding it here moves it out of whichever cell held it
        // before.
        cell->contentView()->addSubview(scrollView());
    }
    return cell;
}

double ChatGroupDetailViewController::heightForRow(ui::TableView&, const ui::IndexPath& ip) {
    // The grid starts 20 points down in its cell, and the 40 leaves another 20 below it: two
    // avatar rows give 120 + 40 = 160.
    return ip.row == 0 ? 50 : scrollView()->height() + 40;
}

void ChatGroupDetailViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    table.deselectRow(ip, true);
    // Taps on the grid row belong to the avatars; the settings row alone opens a page.
    if (ip.row != 0) return;
    auto settings = GroupSettingViewController::initWithGroup(chatGroup);
    if (auto* nav = navigationController()) nav->pushViewController(settings, true);
}

// ---------------------------------------------------------------- member management

void ChatGroupDetailViewController::addContact() {
    // The chooser is given the current occupants and reports back through viewController() below,
    // which sends the actual request.
    auto chooser = ContactSelectionViewController::initWithBlockSelectedUsernames(chatGroup.occupants);
    chooser->delegate = std::static_pointer_cast<EMChooseViewDelegate>(sharedAs<ChatGroupDetailViewController>());
    if (auto* nav = navigationController()) nav->pushViewController(chooser, true);
}

bool ChatGroupDetailViewController::viewController(EMChooseViewController&, const std::vector<std::any>& sources) {
    std::vector<std::string> names;
    for (const auto& buddy : ContactSelectionViewController::buddiesOf(sources)) names.push_back(buddy.username);
    // An empty choice sends no request. The return value is true here as well as after a request,
    // so it says nothing about whether anyone was added.
    if (names.empty()) return true;
    // The invitation text is filled with the signed-in name first and the group's subject second;
    // a translated format has to expect them in that order.
    const std::string welcome =
        ZVChatGroupsFormat(MSLocalizedString("group.somebodyInvite"), {loginUsername(), chatGroup.groupSubject});
    std::weak_ptr<ChatGroupDetailViewController> weak = weakAs<ChatGroupDetailViewController>();
    im::ImClient::shared()->asyncAddOccupants(
        chatGroup.groupId, names, welcome, [weak](std::optional<im::ImGroup> group, std::optional<im::ImError> error) {
            auto self = weak.lock();
            if (!self || error || !group) return;
            self->chatGroup = *group;
            // The reply carries the whole group, so the list, ownership and grid are all renewed
            // from it.
            self->reloadDataSource();
        });
    return true;
}

void ChatGroupDetailViewController::deleteContactBegin(ui::GestureRecognizer& recognizer) {
    // A long press reports several states as it goes on; acting on the first alone opens one sheet
    // per press.
    if (recognizer.state() != ui::GestureState::Began) return;
    // Measured in the grid's coordinates, the same ones the avatars' frames use.
    deleteContactBeganAt(recognizer.locationInView(scrollView().get()));
}

void ChatGroupDetailViewController::deleteContactBeganAt(platform::Point point) {
    const std::string me = loginUsername();
    for (auto* avatar : avatars()) {
        if (!avatar->frame().contains(point)) continue;
        const auto i = static_cast<std::size_t>(avatar->index);
        // The index is checked because the list can be shorter than the grid, for instance after
        // setGroup() cleared it. A press on one's own avatar opens nothing.
        if (i >= dataSource.size() || dataSource[i] == me) return;
        // Held as a shared pointer so the avatar stays alive while the sheet is open, even if the
        // grid is rebuilt underneath it.
        selectedContact = std::static_pointer_cast<ContactView>(avatar->sharedView());
        std::weak_ptr<ChatGroupDetailViewController> weak = weakAs<ChatGroupDetailViewController>();
        auto forget = [weak] {
            if (auto self = weak.lock()) self->selectedContact.reset();
        };
        auto remove = [weak] {
            auto self = weak.lock();
            // The exchange empties selectedContact before the action runs, so one choice acts at
            // most once and no old avatar is kept.
            if (auto chosen = self ? std::exchange(self->selectedContact, nullptr) : nullptr) chosen->deleteAction();
        };
        auto block = [weak] {
            auto self = weak.lock();
            auto chosen = self ? std::exchange(self->selectedContact, nullptr) : nullptr;
            if (!chosen) return;
            const auto at = static_cast<std::size_t>(chosen->index);
            if (at < self->dataSource.size()) self->blockMember(self->dataSource[at]);
        };
        ZVPrompt::sheet(view().get(), "", {MSLocalizedString("cancel"), forget},
                        {{MSLocalizedString("delete"), remove}, {MSLocalizedString("friend.block"), block}});
        return;
    }
}

void ChatGroupDetailViewController::dropMember(const std::string& memberId) {
    // Needed besides the new chatGroup because dataSource is a separate copy. Every entry equal to
    // the id goes; an id not in the list leaves it unchanged.
    dataSource.erase(std::remove(dataSource.begin(), dataSource.end(), memberId), dataSource.end());
    refreshScrollView();
}

void ChatGroupDetailViewController::removeMember(const std::string& memberId) {
    std::weak_ptr<ChatGroupDetailViewController> weak = weakAs<ChatGroupDetailViewController>();
    im::ImClient::shared()->asyncRemoveOccupants(
        chatGroup.groupId, {memberId},
        [weak, memberId](std::optional<im::ImGroup> group, std::optional<im::ImError> error) {
            auto self = weak.lock();
            if (!self || error || !group) return;
            // Stored as well as dropping the id: a later groupBansChanged() refills the grid from
            // chatGroup, and with the old group the member would come back.
            self->chatGroup = *group;
            self->dropMember(memberId);
        });
}

void ChatGroupDetailViewController::blockMember(const std::string& memberId) {
    std::weak_ptr<ChatGroupDetailViewController> weak = weakAs<ChatGroupDetailViewController>();
    // Follows the same steps as removeMember() and differs in the request sent; a blocked member
    // leaves the grid the same way.
    im::ImClient::shared()->asyncBlockOccupants(
        chatGroup.groupId, {memberId},
        [weak, memberId](std::optional<im::ImGroup> group, std::optional<im::ImError> error) {
            auto self = weak.lock();
            if (!self || error || !group) return;
            self->chatGroup = *group;
            self->dropMember(memberId);
        });
}

void ChatGroupDetailViewController::setScrollViewEditing(bool editing) {
    const std::string me = loginUsername();
    for (auto* avatar : avatars()) {
        const auto i = static_cast<std::size_t>(avatar->index);
        // The signed-in user's own avatar is passed over, so it never gets the editing look.
        if (i < dataSource.size() && dataSource[i] == me) continue;
        avatar->setEditing(editing);
    }
    // The hidden add button doubles as the sign that edit mode is on; tapView() reads it, so
    // hiding the button for another reason would confuse the two.
    addButton()->setHidden(editing);
}

void ChatGroupDetailViewController::tapView(ui::GestureRecognizer& recognizer) {
    // A finished tap anywhere ends edit mode; outside that mode it does nothing here.
    if (recognizer.state() == ui::GestureState::Ended && addButton()->isHidden()) setScrollViewEditing(false);
}

// ---------------------------------------------------------------- footer

const std::shared_ptr<ui::View>& ChatGroupDetailViewController::footerView() {
    if (!footerView_) {
        const double w = tableView_ ? tableView_->width() : view()->width();
        footerView_ = std::make_shared<ui::View>(Rect::make(0, 0, w, 160));
        footerView_->setBackgroundColor(Color::clear());
        footerView_->addSubview(clearButton());
        // The lower button sits 30 points under the clear button: 40 + 35 + 30 = 105. At width 320
        // it is 280 wide, which matches the starting frames in dissolveButton() and exitButton().
        // Both get the same place because refreshFooterView() attaches one of them at a time;
        // until it runs, a new footer shows neither.
        const Rect below = Rect::make(20, clearButton()->frame().maxY() + 30, w - 40, 35);
        dissolveButton()->setFrame(below);
        exitButton()->setFrame(below);
    }
    return footerView_;
}

const std::shared_ptr<ui::Button>& ChatGroupDetailViewController::clearButton() {
    if (!clearButton_) {
        const double w = tableView_ ? tableView_->width() : view()->width();
        clearButton_ = ui::makeButton(Rect::make(20, 40, w - 40, 35), Color::white(), Color::rgb255(87, 186, 205));
        clearButton_->setTitle(MSLocalizedString("group.removeAllMessages"));
        ui::addTarget(*clearButton_, weakAs<ChatGroupDetailViewController>(),
                      &ChatGroupDetailViewController::clearAction);
    }
    return clearButton_;
}

const std::shared_ptr<ui::Button>& ChatGroupDetailViewController::dissolveButton() {
    if (!dissolveButton_) {
        dissolveButton_ = ui::makeButton(Rect::make(20, 105, 280, 35), Color::white(), Color::rgb255(191, 48, 49));
        dissolveButton_->setTitle(MSLocalizedString("group.destroy"));
        ui::addTarget(*dissolveButton_, weakAs<ChatGroupDetailViewController>(),
                      &ChatGroupDetailViewController::dissolveAction);
    }
    return dissolveButton_;
}

const std::shared_ptr<ui::Button>& ChatGroupDetailViewController::exitButton() {
    if (!exitButton_) {
        exitButton_ = ui::makeButton(Rect::make(20, 105, 280, 35), Color::white(), Color::rgb255(191, 48, 49));
        exitButton_->setTitle(MSLocalizedString("group.leave"));
        ui::addTarget(*exitButton_, weakAs<ChatGroupDetailViewController>(),
                      &ChatGroupDetailViewController::exitAction);
    }
    return exitButton_;
}

void ChatGroupDetailViewController::refreshFooterView() {
    // Tests the field so that a refresh does not build a footer nobody asked for.
    if (!footerView_) return;
    if (occupantType == 0) {
        // The other button is taken off first because ownership can change between fetches and the
        // two occupy the same spot.
        exitButton()->removeFromSuperview();
        footerView_->addSubview(dissolveButton());
    } else {
        dissolveButton()->removeFromSuperview();
        footerView_->addSubview(exitButton());
    }
}

// Leaving, and the owner's ending of the group (the owner's leaving ends it
// for everyone), close the chat with "ExitGroup".
void ChatGroupDetailViewController::exitAction() {
    // The callback captures nothing of the screen, so the notification is posted even if the
    // screen has closed by the time the server answers. An error posts nothing.
    im::ImClient::shared()->asyncLeaveGroup(
        chatGroup.groupId, [](std::optional<im::ImGroup>, im::ImGroupLeaveReason, std::optional<im::ImError> error) {
            if (error) return;
            platform::NotificationCenter::defaultCenter().post(kExitGroupNotification);
        });
}

void ChatGroupDetailViewController::dissolveAction() {
    // occupantType starts as 1 and becomes 0 once a fetch confirms ownership, so before that the
    // call has no effect.
    if (occupantType != 0) return;
    exitAction();
}

// The group's messages leave this phone's store.
void ChatGroupDetailViewController::clearAction() {
    auto conversation =
        im::ImClient::shared()->conversationForChatter(chatGroup.groupId, im::ImConversationType::GroupChat, false);
    // There may be no conversation for this group, in which case nothing needs clearing.
    if (conversation) conversation->removeAllMessages();
}

void ChatGroupDetailViewController::configureAction() {
    // Passes the current push setting as the ignore flag, so a group with push enabled gets
    // ignored and the reverse. chatGroup itself is not changed here; a second call sends the same
    // value until the group is fetched again.
    im::ImClient::shared()->asyncIgnoreGroupPush(chatGroup.groupId, chatGroup.isPushNotificationEnabled, nullptr);
}

void ChatGroupDetailViewController::didIgnoreGroupPushNotification(const std::vector<std::string>& ignoredGroupIds,
                                                                   const std::optional<im::ImError>&) {
    std::string list;
    // A comma goes before each id once the list has content: "7" and "9" become "7,9".
    for (const auto& id : ignoredGroupIds) list += (list.empty() ? "" : ",") + id;
    MSLOG_INFO("ignored group list:%s.", list.c_str());
}
