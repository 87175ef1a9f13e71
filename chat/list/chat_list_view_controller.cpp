/*
 * Shows the IM store's conversations, newest first, and lets the user search, open or delete them.
 * refreshDataSource carries data from the store to the table: it replaces dataSource, drops the
 * cached search texts and reloads. It runs when the screen is about to appear, on a pull and after
 * offline messages have come in. The table, search bar and results controller are built together
 * by search() on first use, and their accessors all go through it. The screen listens to the IM
 * client from viewWillAppear until viewWillDisappear.
 */
#include "chat/list/chat_list_view_controller.h"

#include <algorithm>

#include "chat/im/zv_cache_manager.h"
#include "chat/input/convert_to_common_emoticons_helper.h"
#include "chat/list/chat_list_cell.h"
#include "chat/list/chat_list_images.h"
#include "chat/list/em_search_display_controller.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/models/zv_chat_group.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "foundation/util/date_category.h"
#include "platform/runtime/json.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/widgets/refresh.h"
#include "shell/base/zv_searchable_list.h"
#include "shell/base/zv_title_bar.h"

namespace ui = platform::ui;
namespace im = platform::im;
using platform::Color;
using platform::Rect;

namespace {

// Screens are created by class name through the factory, so this list does not depend on their
// headers.
constexpr const char* kChatScreenClass = "ChatViewController";
constexpr const char* kContactsScreenClass = "ContactsViewController";

// Gives an empty string when the id is empty, the cache has no such user or the nick is not a
// string. Callers then fall back to something else, mostly the id.
std::string chatListNick(const std::string& userId) {
    if (userId.empty()) return {};
    auto user = ZVCacheManager::shareCacheManager()->getUserInfo(Json(userId));
    if (user && user->nick.is_string()) return user->nick.get<std::string>();
    return {};
}

// The group's record: the display cache's, else the IM client's group list.
std::shared_ptr<ZVChatGroup> chatListGroup(const std::string& groupId, bool askClient) {
    if (auto cached = ZVCacheManager::shareCacheManager()->getEMGroupInfo(groupId)) return cached;
    // With askClient false the answer comes from the cache alone, and a miss gives null. With
    // true, a miss costs a walk through the client's whole group list.
    if (!askClient) return nullptr;
    for (const auto& g : im::ImClient::shared()->groupList())
        if (g.groupId == groupId) return ZVChatGroup::customWithEMGroup(g);
    return nullptr;
}

// The description comes before the subject as the name to show. An empty result tells the caller
// to show the group id.
std::string chatListGroupName(const ZVChatGroup& group) {
    if (group.groupDescription && !group.groupDescription->empty()) return *group.groupDescription;
    if (group.groupSubject && !group.groupSubject->empty()) return *group.groupSubject;
    return {};
}

}  // namespace

ChatListViewController::ChatListViewController() { setClassName(kClassName); }

// Covers a screen destroyed without a viewWillDisappear; the client would otherwise keep a
// delegate that is gone.
ChatListViewController::~ChatListViewController() { unregisterNotifications(); }

void ChatListViewController::viewDidLoad() {
    // The width falls back to 320 when the view has no size yet, since the contacts button is
    // placed from the right edge.
    const double w = view()->width() > 0 ? view()->width() : 320;
    ZVTitleBar::Look look;
    look.color = Color::rgb255(28, 192, 25);
    look.width = w;
    look.titleFont = platform::Font::systemFont(17);
    look.titleInset = 70;
    look.backImage = ZVChatListImage("back");
    look.backFont = platform::Font::systemFont(15);
    auto bar = ZVTitleBar::make(*view(), look);
    viewNavigation = bar.view;
    btnBack = bar.back;
    labelTitle = bar.title;
    btnContacts = bar.addButton(Rect::make(w - 70, 20, 70, 44));
    // The buttons get weak references, so they do not keep the screen alive that owns them.
    ui::addTarget(*btnBack, weakAs<ChatListViewController>(), &ChatListViewController::onBackBtn);
    ui::addTarget(*btnContacts, weakAs<ChatListViewController>(), &ChatListViewController::onContactsBtn);
    // The bar is complete before the base class runs, because msLangInit writes to the title and
    // the contacts button without checking that they exist.
    ZVBaseViewController::viewDidLoad();
    // Done before the first refresh in viewWillAppear, so conversations without a message are gone
    // when the list is first shown.
    removeEmptyConversationsFromDB();
    showModel = kShowNone;
}

void ChatListViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // The screen appears again each time a chat is closed, but the table is added once.
    if (!tableAdded_) {
        tableAdded_ = true;
        view()->addSubview(tableView());
    }
    // Called for its side effect: isConnect does nothing until the banner exists.
    networkStateView();
    searchController();
    refreshDataSource();
    registerNotifications();
}

// A covered screen no longer follows the client; the refresh in viewWillAppear makes up for what
// it missed.
void ChatListViewController::viewWillDisappear(bool animated) {
    ZVBaseViewController::viewWillDisappear(animated);
    unregisterNotifications();
}

void ChatListViewController::msLangInit() {
    labelTitle->setText(MSLocalizedString("chatListViewController.labelTitle.text"));
    btnContacts->setTitle(MSLocalizedString("chatListViewController.contacts"));
}

const std::shared_ptr<ui::TableView>& ChatListViewController::tableView() { return search().list->table(); }

const std::shared_ptr<EMSearchBar>& ChatListViewController::searchBar() { return search().bar; }

const std::shared_ptr<EMSearchDisplayController>& ChatListViewController::searchController() {
    return search().results;
}

platform::widgets::RefreshHeader* ChatListViewController::slimeView() { return search().list->refreshHeader(); }

// Builds the list and the search on the first call and returns the same set afterwards. The first
// call should come after viewDidLoad has made the title bar; before that, top would be 0 and the
// table would start under the bar.
EMSearch& ChatListViewController::search() {
    if (search_.list) return search_;
    // The closures below are kept by objects that this screen owns, so a strong reference would
    // form a cycle and neither would be freed.
    std::weak_ptr<ChatListViewController> weak = weakAs<ChatListViewController>();
    const double top = viewNavigation ? viewNavigation->height() : 0;
    // A conversation is found by the name it shows or by its id; the names
    // are looked up once per refresh, not at every keystroke.
    auto source = [weak] {
        auto self = weak.lock();
        if (!self) return std::vector<ZVSearchableList::Entry>{};
        auto& texts = self->searchTexts_;
        // A difference in size is the sign to rebuild. refreshDataSource empties the texts, and a
        // deletion leaves, say, 12 texts for 11 rows, so both lead to a rebuild. Code that changes
        // a row in place has to clear searchTexts_ itself.
        if (texts.size() != self->dataSource.size()) {
            texts.clear();
            // The line break separates name and id, so the end of one and the start of the other
            // do not read as one word.
            for (const auto& r : self->dataSource) texts.push_back(displayNameOf(r) + "\n" + r.chatter);
        }
        std::vector<ZVSearchableList::Entry> entries;
        entries.reserve(texts.size());
        // The row itself travels in the entry, and resultAt<Row> takes it out again below, so the
        // two types have to stay the same.
        for (std::size_t i = 0; i < texts.size(); ++i) entries.push_back({self->dataSource[i], texts[i]});
        return entries;
    };
    auto pull = [weak] {
        if (auto self = weak.lock()) self->refreshDataSource();
    };
    search_ = EMSearch::make(this, view()->width(),
                             {.source = std::move(source),
                              .cancelTitle = MSLocalizedString("cancel"),
                              .frame = Rect::make(0, top, view()->width(), view()->height() - top),
                              .dataSource = weakAs<ui::TableViewDataSource>(),
                              .delegate = weakAs<ui::TableViewDelegate>(),
                              .onPull = std::move(pull)});
    auto& results = *search_.results;
    // Weak for the same reason: results stores these completions, and a strong pointer in them
    // would make it own itself.
    std::weak_ptr<EMSearchDisplayController> weakSearch = search_.results;
    results.cellForRowAtIndexPathCompletion = [weakSearch](ui::TableView& table, const ui::IndexPath& ip) {
        auto cell = std::dynamic_pointer_cast<ChatListCell>(table.dequeueReusableCell(ChatListCell::kReuseIdentifier));
        if (!cell) cell = ChatListCell::initWithFrame(Rect::make(0, 0, table.width(), ChatListCell::kHeight));
        auto search = weakSearch.lock();
        const auto* row = search ? search->resultAt<Row>(ip) : nullptr;
        // A path with no result behind it still has to return a cell, so the bare one is handed
        // back.
        if (!row) return std::shared_ptr<ui::TableViewCell>(cell);
        fillCell(*cell, *row);
        if (row->type == im::ImConversationType::GroupChat) {
            // A group missing from the client's list counts as public.
            bool isPublic = true;
            for (const auto& g : im::ImClient::shared()->groupList())
                if (g.groupId == row->chatter) isPublic = g.isPublic;
            // It is enough to set this after fillCell, because the cell reads the placeholder
            // during layout, and fillCell only asks for one.
            cell->placeholderImage = ZVChatListImage(isPublic ? "groupPublicHeader" : "groupPrivateHeader");
        }
        cell->contentView()->setBackgroundColor(ip.row % 2 == 1 ? Color::rgb255(246, 246, 246) : Color::white());
        return std::shared_ptr<ui::TableViewCell>(cell);
    };
    results.heightForRowAtIndexPathCompletion = [](ui::TableView&, const ui::IndexPath&) {
        return ChatListCell::kHeight;
    };
    results.didSelectRowAtIndexPathCompletion = [weak, weakSearch](ui::TableView& table, const ui::IndexPath& ip) {
        auto self = weak.lock();
        auto search = weakSearch.lock();
        table.deselectRow(ip, true);
        const auto* row = search ? search->resultAt<Row>(ip) : nullptr;
        if (!self || !row) return;
        // row points into the results. The copy keeps the conversation valid even if they change
        // while the keyboard goes away or the chat opens.
        const Row chosen = *row;
        self->search_.bar->textField()->resignFirstResponder();
        // No title is passed from the search; the main list does pass one.
        self->openConversation(chosen, false);
    };
    return search_;
}

const std::shared_ptr<ui::View>& ChatListViewController::networkStateView() {
    if (!networkStateView_) {
        // Asking for the table's width builds the list if it is not there yet, so this has the
        // same need for viewDidLoad as search().
        const double w = tableView()->width();
        networkStateView_ = std::make_shared<ui::View>(Rect::make(0, 0, w, 44));
        networkStateView_->setBackgroundColor(Color::rgb255(255, 199, 199, 0.5));
        auto icon = std::make_shared<ui::ImageView>(Rect::make(10, 12, 20, 20));
        icon->image = ZVChatListImage("messageSendFail");
        networkStateView_->addSubview(icon);
        auto label = ui::makeLabel(Rect::make(35, 0, w - 45, 44), 15, Color::rgb(0.5, 0.5, 0.5));
        label->setBackgroundColor(Color::clear());
        label->setText(MSLocalizedString("network.disconnection"));
        networkStateView_->addSubview(label);
    }
    return networkStateView_;
}

void ChatListViewController::refreshDataSource() {
    // dataSource and searchTexts_ are matched by index, so the texts must not outlive the rows
    // they were made from.
    dataSource = loadDataSource();
    searchTexts_.clear();
    // Does not build the list: a refresh before the table exists just updates the rows, which the
    // table reads later.
    if (search_.list) search_.list->table()->reloadData();
}

void ChatListViewController::networkChanged(im::ImConnectionState state) {
    // Only Disconnected brings up the banner; the other states count as connected.
    isConnect(state != im::ImConnectionState::Disconnected);
}

void ChatListViewController::isConnect(bool connected) {
    if (!search_.list || !networkStateView_) return;
    auto& table = *search_.list->table();
    // The search bar stays on top; the banner goes under it.
    if (connected) {
        networkStateView_->removeFromSuperview();
        table.setTableHeaderView(searchBar());
        return;
    }
    // 88 is the search bar's 44 plus the banner's 44. Both views are moved into the new header,
    // and on reconnecting the bar becomes the header by itself again.
    auto header = std::make_shared<ui::View>(Rect::make(0, 0, table.width(), 88));
    searchBar()->setFrame(Rect::make(0, 0, table.width(), 44));
    header->addSubview(searchBar());
    networkStateView_->setFrame(Rect::make(0, 44, table.width(), 44));
    header->addSubview(networkStateView_);
    table.setTableHeaderView(header);
}

std::vector<ChatListViewController::Row> ChatListViewController::loadDataSource() const {
    auto store = im::ImClient::shared()->store();
    // A client without a store gives an empty list, not an error.
    if (!store) return {};
    auto rows = store->conversationsWithLatest();
    auto stamp = [](const Row& r) -> std::int64_t { return r.latest ? r.latest->timestamp : 0; };
    // A conversation without a message counts as time 0 and goes last: 300, none, 500 becomes 500,
    // 300, none. The sort is stable, so equal times keep the store's order and rows do not swap
    // places between refreshes.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return stamp(a) > stamp(b); });
    return rows;
}

std::string ChatListViewController::lastMessageTimeByConversation(const Row& conversation) {
    if (!conversation.latest) return "";
    return NSDateCategory::formattedTimeFromTimeInterval(conversation.latest->timestamp);
}

// The digest line of a row: empty when there is no message or it has no body. Otherwise it is the
// last body, with the sender's name in front in groups.
std::string ChatListViewController::subTitleMessageByConversation(const Row& conversation) {
    if (!conversation.latest || conversation.latest->bodies.empty()) return "";
    const auto& message = *conversation.latest;
    std::string prefix;
    // The user's own messages and single chats get no name. groupSenderName is looked up as a user
    // id, with from in its place when it is empty.
    if (message.isGroup && !message.isSender) {
        // The sender's name as the server knows it; the name the message
        // claims only when the display cache has none.
        std::string nick = chatListNick(message.groupSenderName.empty() ? message.from : message.groupSenderName);
        if (nick.empty()) {
            // The attribute comes with the message, so it may be missing or of another type;
            // anything but a string is ignored.
            auto claimed = message.ext.find("chat_attr_user_nick");
            if (claimed != message.ext.end() && claimed->is_string()) nick = claimed->get<std::string>();
        }
        if (!nick.empty()) prefix = nick + ":";
    }
    // The check at the top guarantees at least one body, which back() needs.
    const auto& body = message.bodies.back();
    switch (body.kind) {
        // Bracket codes become emoji here: nick "Li" and text "ok [):]" give "Li:ok " and the
        // smiling face. The prefix goes through the conversion too, so a code within a nick also
        // turns into an emoji.
        case im::ImBodyKind::Text: return ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(prefix + body.text);
        case im::ImBodyKind::Image: return prefix + MSLocalizedString("message.image1");
        case im::ImBodyKind::Video: return prefix + MSLocalizedString("message.vidio1");
        case im::ImBodyKind::Location: return prefix + MSLocalizedString("message.location1");
        case im::ImBodyKind::Voice: return prefix + MSLocalizedString("message.voice1");
        case im::ImBodyKind::File: return prefix + MSLocalizedString("message.file1");
        // A kind not listed shows nothing, not even the sender's name.
        default: return "";
    }
}

// The text that the search matches. It follows the same order as fillCell, so a row is found by
// the name it shows: the group's name or the user's nick, else the id.
std::string ChatListViewController::displayNameOf(const Row& conversation) {
    std::string name;
    if (conversation.type == im::ImConversationType::GroupChat) {
        if (auto group = chatListGroup(conversation.chatter, true)) name = chatListGroupName(*group);
    } else {
        name = chatListNick(conversation.chatter);
    }
    return name.empty() ? conversation.chatter : name;
}

// Expects a new cell or one that went through prepareForReuse: it writes just the addresses it
// has, so those of a previous row would otherwise remain. Both lists use it, which keeps their
// rows alike.
void ChatListViewController::fillCell(ChatListCell& cell, const Row& conversation) {
    // The id stands in as the name until a better one is found below.
    cell.setName(conversation.chatter);
    if (conversation.type == im::ImConversationType::GroupChat) {
        cell.isGroup = true;
        if (auto group = chatListGroup(conversation.chatter, true)) {
            const std::string name = chatListGroupName(*group);
            if (!name.empty()) cell.setName(name);
            std::string* urls[] = {&cell.memberHeadOneImageURL, &cell.memberHeadTwoImageURL,
                                   &cell.memberHeadThreeImageURL, &cell.memberHeadFourImageURL};
            const auto members = group->members.value_or(std::vector<std::string>{});
            // The cell has four member pictures, so further members are left out, and with fewer
            // the remaining addresses stay empty and their pictures hidden.
            for (std::size_t i = 0; i < members.size() && i < 4; ++i)
                *urls[i] = ZVTools::getUserSmallHeadImg(std::atoi(members[i].c_str()));
        }
    } else {
        cell.isGroup = false;
        const std::string nick = chatListNick(conversation.chatter);
        if (!nick.empty()) cell.setName(nick);
        // The picture is looked up by number: "200123" gives 200123, and an id that does not start
        // with a number gives 0.
        cell.imageURL = ZVTools::getUserSmallHeadImg(std::atoi(conversation.chatter.c_str()));
    }
    cell.detailMsg = subTitleMessageByConversation(conversation);
    cell.time = lastMessageTimeByConversation(conversation);
    cell.unreadCount = unreadMessageCountByConversation(conversation);
    // Needed because the cell copies its fields to the labels only during layout.
    cell.setNeedsLayout();
}

std::shared_ptr<ui::TableViewCell> ChatListViewController::cellForRow(ui::TableView& table, const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<ChatListCell>(table.dequeueReusableCell(ChatListCell::kReuseIdentifier));
    if (!cell) cell = ChatListCell::initWithFrame(Rect::make(0, 0, table.width(), ChatListCell::kHeight));
    // The table may ask for a row that a refresh has just removed; such a cell stays blank instead
    // of reading past the end.
    if (ip.row < static_cast<int>(dataSource.size())) fillCell(*cell, dataSource[ip.row]);
    cell->contentView()->setBackgroundColor(Color::white());
    return cell;
}

double ChatListViewController::heightForRow(ui::TableView&, const ui::IndexPath&) {
    return ChatListCell::tableViewHeightForRowAtIndexPath();
}

void ChatListViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    table.deselectRow(ip, true);
    if (ip.row < 0 || ip.row >= static_cast<int>(dataSource.size())) return;
    openConversation(dataSource[ip.row], true);
}

// Hands the conversation to the chat screen as named properties. The names and the types inside
// std::any have to match what that screen reads: a string for chatter and viewTitle, a bool for
// isGroup.
void ChatListViewController::openConversation(const Row& conversation, bool withTitle) {
    const bool group = conversation.type == im::ImConversationType::GroupChat;
    std::vector<std::pair<std::string, std::any>> properties = {{"chatter", std::any(conversation.chatter)},
                                                                {"isGroup", std::any(group)}};
    if (withTitle) {
        std::string title;
        if (group) {
            // Opening looks in the cache alone, so a group known just to the client gets its id as
            // the title.
            if (auto cached = chatListGroup(conversation.chatter, false)) title = chatListGroupName(*cached);
        } else {
            title = chatListNick(conversation.chatter);
        }
        properties.emplace_back("viewTitle", std::any(title.empty() ? conversation.chatter : title));
    }
    auto screen = ui::ScreenFactory::create(kChatScreenClass, properties);
    auto nav = navigationController();
    // Without a screen from the factory or a navigation controller the tap has no effect.
    if (screen && nav) nav->pushViewController(screen, true);
}

void ChatListViewController::commitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
                                                const ui::IndexPath& ip) {
    if (style != ui::TableViewCellEditingStyle::Delete) return;
    if (ip.row < 0 || ip.row >= static_cast<int>(dataSource.size())) return;
    // Copied because removing the conversation can lead to a refresh, which replaces dataSource
    // and would leave a reference dangling.
    const std::string chatter = dataSource[ip.row].chatter;
    const im::ImConversationType type = dataSource[ip.row].type;
    // The row goes only when the store removed the conversation.
    if (!im::ImClient::shared()->removeConversation(chatter, type, true)) {
        showShortMsg(MSLocalizedString("chatList.deleteFailed"));
        return;
    }
    // The row is looked up again by id and type, since its index may have changed: a conversation
    // tapped at row 3 may now be at row 5, and row 5 is then the one to delete.
    auto at = std::find_if(dataSource.begin(), dataSource.end(),
                           [&](const Row& r) { return r.chatter == chatter && r.type == type; });
    if (at == dataSource.end()) return table.reloadData();  // the list was refreshed meanwhile
    const int row = static_cast<int>(at - dataSource.begin());
    // The data shrinks before the table is told, because the table compares its row count with the
    // data source when rows are deleted.
    dataSource.erase(at);
    table.deleteRows({ui::IndexPath{0, row}}, ui::TableViewRowAnimation::Fade);
}

void ChatListViewController::removeEmptyConversationsFromDB() {
    auto client = im::ImClient::shared();
    auto store = client->store();
    if (!store) return;
    // Collected first and removed in one call, so the store is not changed while its rows are
    // being read.
    std::vector<std::pair<std::string, im::ImConversationType>> empty;
    for (const auto& row : store->conversationsWithLatest())
        if (!row.latest) empty.emplace_back(row.chatter, row.type);
    if (!empty.empty()) client->removeConversations(empty, true);
}

void ChatListViewController::registerNotifications() {
    // Makes a repeated call harmless: the screen is taken off before it is added, so it is not
    // registered twice.
    unregisterNotifications();
    auto client = im::ImClient::shared();
    client->addDelegate(sharedAs<im::ImChatDelegate>());
    // Remembers which client was joined. The shared client can be replaced, and the screen has to
    // leave the one it registered with.
    listening_ = client;
}

void ChatListViewController::unregisterNotifications() {
    // If that client no longer exists, there is nothing to leave. The plain this also works in the
    // destructor, where a shared pointer to the screen can no longer be made.
    if (auto client = listening_.lock()) client->removeDelegate(this);
    listening_.reset();
}

void ChatListViewController::willReceiveOfflineMessages() {
    MSLOG_INFO("%s", MSLocalizedString("message.beginReceiveOffine").c_str());
}

// The messages passed in are not used; the list is read again from the store, which also gives the
// new order and unread counts.
void ChatListViewController::didFinishedReceiveOfflineMessages(const std::vector<im::ImMessage>&) {
    MSLOG_INFO("%s", MSLocalizedString("message.endReceiveOffine").c_str());
    refreshDataSource();
}

void ChatListViewController::onBackBtn() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void ChatListViewController::onContactsBtn() {
    auto screen = ui::ScreenFactory::create(kContactsScreenClass);
    auto nav = navigationController();
    if (screen && nav) nav->pushViewController(screen, true);
}
