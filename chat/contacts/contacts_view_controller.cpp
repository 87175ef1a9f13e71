/*
 * Shows the buddies by initial, with search, pull to refresh, deleting and blocking, below two
 * fixed rows for applications and groups. A refresh asks the IM client for the list, then
 * reloadDataSource fills the flat contactsSource, which the search reads, and sortDataArray turns
 * it into the buckets of dataSource, which the table shows. Table section 0 holds the fixed rows,
 * so bucket s is table section s + 1 throughout. Deleting and blocking wait for the server's
 * answer and then take the buddy out of both lists through removeListed.
 */
#include "chat/contacts/contacts_view_controller.h"

#include <algorithm>

#include "chat/contacts/add_friend_view_controller.h"
#include "chat/contacts/apply_view_controller.h"
#include "chat/im/zv_cache_manager.h"
#include "chat/list/chat_list_images.h"
#include "chat/list/chinese_to_pinyin.h"
#include "chat/list/em_search_display_controller.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "platform/graphics/text.h"
#include "platform/im/im_client.h"
#include "platform/runtime/json.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/alert.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/widgets/refresh.h"
#include "shell/base/zv_prompt.h"
#include "shell/base/zv_searchable_list.h"

namespace ui = platform::ui;
namespace im = platform::im;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

constexpr const char* kContactCell = "ContactListCell";
constexpr const char* kFriendCell = "FriendCell";

// Falls back to the user name when no user is found, or when the nick is not a string or is empty,
// so a row has a text as long as the user name has one.
std::string contactsNick(const std::string& username) {
    auto user = ZVCacheManager::shareCacheManager()->getUserInfo(Json(username));
    if (user && user->nick.is_string() && !user->nick.get<std::string>().empty()) return user->nick.get<std::string>();
    return username;
}

// The signed-in user's own name: the account's nick, else as others see it.
std::string contactsOwnNick(const std::string& username) {
    for (const auto& user : {ZVUserInstance::getAccount(), UserModel::shareUserModel()})
        if (user && user->nick.is_string() && !user->nick.get<std::string>().empty())
            return user->nick.get<std::string>();
    return contactsNick(username);
}

}  // namespace

ContactsViewController::ContactsViewController() { setClassName(kClassName); }

void ContactsViewController::registerScreen() { ui::ScreenFactory::registerClass<ContactsViewController>(kClassName); }

std::string ContactsViewController::loginUsername() { return ApplyViewController::loginUsername(); }

void ContactsViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle(MSLocalizedString("chatListViewController.contacts"));
    view()->setBackgroundColor(Color::white());
    view()->addSubview(searchBar());
    view()->addSubview(tableView());
    std::weak_ptr<ContactsViewController> weak = weakAs<ContactsViewController>();
    // The screen holds the bar item and the item holds this block, so a strong pointer here would
    // keep the screen alive for good.
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withImage(
        ZVChatListImage("back"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
            auto self = weak.lock();
            if (auto nav = self ? self->navigationController() : nullptr) nav->popViewController(true);
        }));
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withTitle(
        MSLocalizedString("friend.add"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
            if (auto self = weak.lock()) self->addFriendAction();
        }));
    auto& center = platform::NotificationCenter::defaultCenter();
    // The notification's content is not used: the badge is counted again from the shared
    // applications screen.
    applyCount_ = platform::Subscription(center, center.addObserver(this, ApplyViewController::kUntreatedApplyCount,
                                                                    [weak](const platform::Notification&) {
                                                                        if (auto self = weak.lock())
                                                                            self->reloadApplyView();
                                                                    }));
    // The first display shows the loading state until the first fetch ends.
    search().list->beginRefreshing();
}

void ContactsViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
    // Laid out again because showing the navigation bar just above can change coveredTop, which
    // sets where the search bar and the list start.
    viewDidLayoutSubviews();
    reloadApplyView();
}

void ContactsViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    // The search bar and the list start below the navigation bar.
    const double top = coveredTop(), w = view()->width(), h = view()->height();
    searchBar()->setFrame(Rect::make(0, top, w, 44));
    // With a covered top of 64 in a view 667 high, the search bar starts at 64 and the list at 108
    // with a height of 559. The lower bound keeps a very small view from giving a negative height.
    tableView()->setFrame(Rect::make(0, top + 44, w, std::max(0.0, h - top - 44)));
}

const std::shared_ptr<ui::TableView>& ContactsViewController::tableView() { return search().list->table(); }

const std::shared_ptr<EMSearchBar>& ContactsViewController::searchBar() { return search().bar; }

const std::shared_ptr<EMSearchDisplayController>& ContactsViewController::searchController() {
    return search().results;
}

platform::widgets::RefreshHeader* ContactsViewController::slimeView() { return search().list->refreshHeader(); }

// Builds the bar, list and results on first use; tableView, searchBar, searchController and
// slimeView all come through here, so whichever is asked first builds them. It needs weakAs, so
// the screen must already be owned and the constructor cannot call it.
EMSearch& ContactsViewController::search() {
    if (search_.list) return search_;
    const double w = view()->width(), h = view()->height(), bar = ZVSearchableList::kBarHeight;
    std::weak_ptr<ContactsViewController> weak = weakAs<ContactsViewController>();
    auto pull = [weak] {
        if (auto self = weak.lock()) self->refresh();
    };
    // A buddy is found by the name shown or the user name.
    search_ = EMSearch::make(
        this, w,
        {.source = ZVSearchableList::sourceOf(weak, &ContactsViewController::contactsSource,
                                              [](const Contact& c) { return c.name + "\n" + c.buddy.username; }),
         .barPlace = ZVSearchableList::BarPlace::Apart,
         .cancelTitle = MSLocalizedString("cancel"),
         .frame = Rect::make(0, bar, w, h - bar),
         .dataSource = weakAs<ui::TableViewDataSource>(),
         .delegate = weakAs<ui::TableViewDelegate>(),
         .onPull = std::move(pull),
         .pullEnds = ZVSearchableList::PullEnds::WhenDone});
    auto& results = *search_.results;
    std::weak_ptr<EMSearchDisplayController> weakSearch = search_.results;
    // The results controller stores this block, so the block holds the controller weakly; a strong
    // pointer would make it own itself.
    results.cellForRowAtIndexPathCompletion = [weakSearch](ui::TableView& table, const ui::IndexPath& ip) {
        auto cell = table.dequeueReusableCell(kContactCell);
        if (!cell) cell = BaseTableViewCell::initWithStyle(ui::TableViewCellStyle::Default, kContactCell);
        cell->imageView()->image = ZVChatListImage("chatListCellHead");
        auto search = weakSearch.lock();
        if (const auto* contact = search ? search->resultAt<Contact>(ip) : nullptr)
            cell->textLabel()->setText(contact->name);
        return cell;
    };
    results.heightForRowAtIndexPathCompletion = [](ui::TableView&, const ui::IndexPath&) { return 50.0; };
    results.didSelectRowAtIndexPathCompletion = [weak, weakSearch](ui::TableView& table, const ui::IndexPath& ip) {
        table.deselectRow(ip, true);
        auto self = weak.lock();
        auto search = weakSearch.lock();
        const auto* found = search ? search->resultAt<Contact>(ip) : nullptr;
        if (!self || !found) return;
        // Copied because the pointer leads into the search results, which may change while the
        // keyboard goes away or the chat opens.
        const Contact contact = *found;
        const std::string me = loginUsername();
        // An empty login name means that nobody is known to be signed in, so it never matches a
        // buddy as the user's own entry.
        if (!me.empty() && me == contact.buddy.username) return self->alertSelf("friend.notChatSelf");
        self->search_.bar->textField()->resignFirstResponder();
        self->openChat(contact);
    };
    return search_;
}

// There is one badge for the life of the screen, made on first use by either cellForRow or
// reloadApplyView. It starts hidden, so no empty red dot shows before the first count.
const std::shared_ptr<ui::Label>& ContactsViewController::unapplyCountLabel() {
    if (!unapplyCountLabel_) {
        unapplyCountLabel_ = ui::makeLabel(Rect::make(36, 5, 20, 20), 11, Color::white(), ui::TextAlignment::Center);
        unapplyCountLabel_->setBackgroundColor(Color::rgb(1, 0, 0));
        unapplyCountLabel_->layer().cornerRadius = 10;
        unapplyCountLabel_->setClipsToBounds(true);
        unapplyCountLabel_->setHidden(true);
    }
    return unapplyCountLabel_;
}

void ContactsViewController::refresh() {
    std::weak_ptr<ContactsViewController> weak = weakAs<ContactsViewController>();
    // The buddies passed to the block are ignored: reloadDataSource reads the client's own
    // buddyList. After an error the rows shown before stay as they are.
    im::ImClient::shared()->asyncFetchBuddyList([weak](std::vector<im::ImBuddy>, std::optional<im::ImError> e) {
        auto self = weak.lock();
        if (!self) return;
        if (!e) self->reloadDataSource();
        else MSLOG_INFO("the buddy list did not come: %s", e->description.c_str());
        // Reached after success and failure alike. The list was made with PullEnds::WhenDone, so
        // the loading state waits for this call.
        self->search().list->endRefreshing();
    });
}

void ContactsViewController::reloadDataSource() {
    dataSource.clear();
    contactsSource.clear();
    for (const auto& buddy : im::ImClient::shared()->buddyList()) {
        // A buddy without a follow relation is left out of the table and of the search, as both
        // are fed from contactsSource.
        if (buddy.followState == im::ImBuddyFollowState::None) continue;
        const std::string name = contactsNick(buddy.username);
        contactsSource.push_back({buddy, name, ChineseToPinyin::nameSortKey(name)});
    }
    const std::string me = loginUsername();
    // The signed-in user is listed too, although not taken from the buddy list. That is why the
    // chat, delete and long press code below checks for the user's own name.
    if (!me.empty()) {
        im::ImBuddy self;
        self.username = me;
        const std::string name = contactsOwnNick(me);
        contactsSource.push_back({self, name, ChineseToPinyin::nameSortKey(name)});
    }
    dataSource = sortDataArray(contactsSource);
    tableView()->reloadData();
}

// Besides returning the buckets it resets sectionTitles, and the two must keep the same order:
// sectionTitles[s] names bucket s. There are 27 of them, A to Z and then #, and empty ones are
// kept so that a letter's section number never moves.
std::vector<std::vector<ContactsViewController::Contact>> ContactsViewController::sortDataArray(
    const std::vector<Contact>& contacts) {
    sectionTitles.clear();
    for (char c = 'A'; c <= 'Z'; ++c) sectionTitles.emplace_back(1, c);
    sectionTitles.emplace_back("#");
    std::vector<std::vector<Contact>> buckets(sectionTitles.size());
    for (const auto& contact : contacts) {
        // The initial of the name's pinyin; anything else (digits, other
        // scripts, a name without pinyin) goes under #.
        const char first = contact.sortKey.empty() ? '#' : contact.sortKey[0];
        // A key starting with C goes to bucket 2, and one starting with 3 or with a lowercase
        // letter goes to the last bucket, 26.
        const std::size_t at =
            first >= 'A' && first <= 'Z' ? static_cast<std::size_t>(first - 'A') : buckets.size() - 1;
        buckets[at].push_back(contact);
    }
    // Within a letter by the whole pinyin, then the name itself.
    for (auto& bucket : buckets)
        std::stable_sort(bucket.begin(), bucket.end(), [](const Contact& a, const Contact& b) {
            // The name decides only between equal keys, such as two names with the same pinyin.
            // Contacts equal in both keep the order they came in.
            return a.sortKey != b.sortKey ? a.sortKey < b.sortKey : a.name < b.name;
        });
    return buckets;
}

// The group screen exists only after its row was first tapped. Until then there is nothing to
// reload, and only the badge is refreshed.
void ContactsViewController::reloadGroupView() {
    reloadApplyView();
    // The group list sits above this library: reached by its action name.
    if (groupController_) groupController_->performAction("reloadDataSource", nullptr);
}

void ContactsViewController::reloadApplyView() {
    const auto n = ApplyViewController::shareController()->dataSource().size();
    auto& badge = unapplyCountLabel();
    if (n == 0) {
        badge->setHidden(true);
        return;
    }
    const std::string text = std::to_string(n);
    badge->setText(text);
    platform::gfx::AttributedText measured(text, badge->font);
    const double width = std::min(50.0, platform::gfx::measure(measured, 50).width);
    const Rect f = badge->frame();
    // The width follows the text between 20 and 50 points: a text 12 wide gives 20, one 30 wide
    // gives 30 and one 80 wide gives 50. Position and height stay as they were.
    badge->setFrame(Rect::make(f.origin.x, f.origin.y, std::max(20.0, width), f.size.height));
    badge->setHidden(false);
}

void ContactsViewController::addFriendAction() {
    auto nav = navigationController();
    if (nav) nav->pushViewController(AddFriendViewController::initWithStyle(ui::TableViewStyle::Plain), true);
}

// Returns a table path, not a position in dataSource: the buddy at dataSource[0][3] gives section
// 1, row 3. Callers can hand it to the table as it is, but must take one off the section before
// indexing dataSource.
std::optional<ui::IndexPath> ContactsViewController::indexPathOf(const std::string& username) const {
    for (std::size_t s = 0; s < dataSource.size(); ++s)
        for (std::size_t r = 0; r < dataSource[s].size(); ++r)
            if (dataSource[s][r].buddy.username == username)
                return ui::IndexPath{static_cast<int>(s) + 1, static_cast<int>(r)};
    return std::nullopt;
}

int ContactsViewController::numberOfRows(ui::TableView&, int section) {
    if (section == 0) return 2;
    const auto at = static_cast<std::size_t>(section - 1);
    return at < dataSource.size() ? static_cast<int>(dataSource[at].size()) : 0;
}

std::shared_ptr<ui::TableViewCell> ContactsViewController::cellForRow(ui::TableView& table, const ui::IndexPath& ip) {
    if (ip.section == 0 && ip.row == 0) {
        // This row has its own reuse identifier because the badge is added to its cell. With a
        // shared one, a cell carrying the badge could come back as a buddy's row.
        auto cell = table.dequeueReusableCell(kFriendCell);
        if (!cell) cell = BaseTableViewCell::initWithStyle(ui::TableViewCellStyle::Default, kFriendCell);
        cell->imageView()->image = ZVChatListImage("newFriends");
        cell->textLabel()->setText(MSLocalizedString("title.apply"));
        cell->addSubview(unapplyCountLabel());
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<BaseTableViewCell>(table.dequeueReusableCell(kContactCell));
    if (!cell) cell = BaseTableViewCell::initWithStyle(ui::TableViewCellStyle::Default, kContactCell);
    cell->delegate = std::dynamic_pointer_cast<BaseTableCellDelegate>(sharedAs<ContactsViewController>());
    cell->indexPath = ip;
    if (ip.section == 0) {
        cell->imageView()->image = ZVChatListImage("groupPrivateHeader");
        cell->textLabel()->setText(MSLocalizedString("title.group"));
        return cell;
    }
    cell->imageView()->image = ZVChatListImage("chatListCellHead");
    const auto s = static_cast<std::size_t>(ip.section - 1);
    // The path is checked against the current lists before it is used, so a row the data no longer
    // has is not read out of range.
    if (s < dataSource.size() && ip.row < static_cast<int>(dataSource[s].size()))
        cell->textLabel()->setText(dataSource[s][ip.row].name);
    return cell;
}

double ContactsViewController::heightForHeader(ui::TableView&, int section) {
    if (section == 0) return 0;
    const auto s = static_cast<std::size_t>(section - 1);
    // A letter without buddies takes no header space. viewForHeader returns null for the same
    // sections, and the two conditions must stay alike.
    return s < dataSource.size() && !dataSource[s].empty() ? 22 : 0;
}

std::shared_ptr<ui::View> ContactsViewController::viewForHeader(ui::TableView& table, int section) {
    if (section == 0) return nullptr;
    const auto s = static_cast<std::size_t>(section - 1);
    if (s >= dataSource.size() || dataSource[s].empty()) return nullptr;
    auto header = std::make_shared<ui::View>(Rect::make(0, 0, table.width(), 22));
    header->setBackgroundColor(Color::rgb(0.88, 0.88, 0.88));
    auto label = ui::makeLabel(Rect::make(10, 0, 100, 22), 15, Color::black());
    label->setBackgroundColor(Color::clear());
    label->setText(sectionTitles[s]);
    header->addSubview(label);
    return header;
}

std::vector<std::string> ContactsViewController::sectionIndexTitles(ui::TableView&) {
    std::vector<std::string> titles;
    for (std::size_t s = 0; s < dataSource.size(); ++s)
        if (!dataSource[s].empty()) titles.push_back(sectionTitles[s]);
    return titles;
}

// With buddies only under B and M the index shows two titles. A tap on M arrives with index 1, but
// M is bucket 12 and so table section 13, which is why the title is looked up and the index serves
// only as a fallback.
int ContactsViewController::sectionForSectionIndexTitle(ui::TableView&, const std::string& title, int index) {
    // The index lists only letters with buddies: a title goes to its own section.
    for (std::size_t s = 0; s < sectionTitles.size() && s < dataSource.size(); ++s)
        if (sectionTitles[s] == title) return static_cast<int>(s) + 1;
    return index;
}

void ContactsViewController::alertSelf(const std::string& messageKey) {
    ui::AlertView::make(MSLocalizedString("prompt"), MSLocalizedString(messageKey), {}, MSLocalizedString("ok"))
        ->show();
}

void ContactsViewController::openChat(const Contact& contact) {
    // The chat screen is created by its class name, with its parameters passed by key. Nothing
    // opens if the factory gives no screen or this screen is in no navigation controller.
    auto screen = ui::ScreenFactory::create("ChatViewController", {{"chatter", std::any(contact.buddy.username)},
                                                                   {"isGroup", std::any(false)},
                                                                   {"viewTitle", std::any(contact.name)}});
    auto nav = navigationController();
    if (screen && nav) nav->pushViewController(screen, true);
}

void ContactsViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    table.deselectRow(ip, true);
    auto nav = navigationController();
    if (ip.section == 0) {
        if (!nav) return;
        if (ip.row == 0) {
            nav->pushViewController(ApplyViewController::shareController(), true);
            return;
        }
        // Created on the first tap and kept, so later taps show the same screen and
        // reloadGroupView can reach it. If the factory returns null, the next tap tries again.
        if (!groupController_) groupController_ = ui::ScreenFactory::create(kGroupListClass);
        if (groupController_) nav->pushViewController(groupController_, true);
        return;
    }
    const auto s = static_cast<std::size_t>(ip.section - 1);
    if (s >= dataSource.size() || ip.row >= static_cast<int>(dataSource[s].size())) return;
    const Contact contact = dataSource[s][ip.row];
    const std::string me = loginUsername();
    if (!me.empty() && me == contact.buddy.username) return alertSelf("friend.notChatSelf");
    openChat(contact);
}

// deleting_ holds the user names whose removal was sent but not yet answered.
bool ContactsViewController::isDeleting(const std::string& username) const {
    return std::find(deleting_.begin(), deleting_.end(), username) != deleting_.end();
}

// Works by user name because the list may have been rebuilt, and the rows moved, while the
// server's answer was on its way. A buddy no longer in a bucket is still dropped from the search
// source, and the table is left alone.
void ContactsViewController::removeListed(const std::string& username) {
    auto ip = indexPathOf(username);
    contactsSource.erase(std::remove_if(contactsSource.begin(), contactsSource.end(),
                                        [&](const Contact& c) { return c.buddy.username == username; }),
                         contactsSource.end());
    if (!ip) return;
    auto& bucket = dataSource[static_cast<std::size_t>(ip->section - 1)];
    // The bucket shrinks before the table is told, so that numberOfRows already gives the new
    // count when the table asks during the update. A bucket that becomes empty stays in place,
    // which keeps the sections after it at their numbers.
    bucket.erase(bucket.begin() + ip->row);
    tableView()->beginUpdates();
    tableView()->deleteRows({*ip}, ui::TableViewRowAnimation::Fade);
    tableView()->endUpdates();
}

void ContactsViewController::commitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style,
                                                const ui::IndexPath& ip) {
    if (style != ui::TableViewCellEditingStyle::Delete || ip.section == 0) return;
    const auto s = static_cast<std::size_t>(ip.section - 1);
    if (s >= dataSource.size() || ip.row >= static_cast<int>(dataSource[s].size())) return;
    const std::string username = dataSource[s][ip.row].buddy.username;
    if (username == loginUsername()) return alertSelf("friend.notDeleteSelf");
    // A second delete of the same buddy is ignored while the first one waits for its answer.
    if (isDeleting(username)) return;
    deleting_.push_back(username);
    std::weak_ptr<ContactsViewController> weak = weakAs<ContactsViewController>();
    // The row and the conversation go once the server removed the buddy.
    im::ImClient::shared()->asyncRemoveBuddy(username, [weak, username](std::optional<im::ImError> e) {
        auto self = weak.lock();
        if (!self) return;
        // The name is released before the error is looked at, so a failed removal can be tried
        // again.
        self->deleting_.erase(std::remove(self->deleting_.begin(), self->deleting_.end(), username),
                              self->deleting_.end());
        if (e) {
            ZVChatHud::showHint(MSLocalizedString("contacts.deleteFailed"));
            return;
        }
        self->removeListed(username);
        im::ImClient::shared()->removeConversation(username, im::ImConversationType::Chat, true);
    });
}

void ContactsViewController::cellImageViewLongPressAtIndexPath(const ui::IndexPath& ip) {
    if (ip.section == 0) return;
    const auto s = static_cast<std::size_t>(ip.section - 1);
    if (s >= dataSource.size() || ip.row >= static_cast<int>(dataSource[s].size())) return;
    const std::string username = dataSource[s][ip.row].buddy.username;
    if (username == loginUsername()) return;
    // The name is kept rather than the path, since a refresh may move the rows while the sheet is
    // open.
    currentLongPressBuddy = username;
    std::weak_ptr<ContactsViewController> weak = weakAs<ContactsViewController>();
    auto forget = [weak] {
        if (auto self = weak.lock()) self->currentLongPressBuddy.reset();
    };
    auto block = [weak] {
        auto self = weak.lock();
        if (!self) return;
        // Takes the name and empties the field in one step, so one long press sends at most one
        // block request.
        const auto buddy = std::exchange(self->currentLongPressBuddy, std::nullopt);
        if (!buddy) return;
        im::ImClient::shared()->asyncBlockBuddy(*buddy, [weak, buddy](std::optional<im::ImError> e) {
            auto me = weak.lock();
            if (!me) return;
            if (e) {
                ZVChatHud::showHint(MSLocalizedString("contacts.blockFailed"));
                return;
            }
            // The row goes only after the server accepted the block. Unlike a delete, this leaves
            // the conversation with the buddy in place.
            me->removeListed(*buddy);
        });
    };
    ZVPrompt::sheet(nullptr, "", {MSLocalizedString("cancel"), forget}, {}, {MSLocalizedString("friend.block"), block});
}
