/*
 * Runs the screen of one conversation: a table of time and message rows above an input bar. Stored
 * messages are read a page at a time and formatted on a serial queue, then posted to the main
 * loop, where applyPage joins them to the top of the row list; new messages go on at the bottom. A
 * running time mark decides where time rows stand, and a generation number lets a late page be
 * dropped. The conversation has to be resolved from its id and kind before a page can load, and
 * the table and bar are added on the first sized appearance.
 */
#include "chat/chatview/chat_view_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_notify_mgr.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "chat/bubbles/em_chat_base_bubble_view.h"
#include "chat/cells/em_chat_view_cell.h"
#include "chat/contacts/chat_ui_base.h"
#include "chat/messages/chat_send_helper.h"
#include "chat/messages/message_model.h"
#include "chat/messages/message_read_manager.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "foundation/util/date_category.h"
#include "platform/runtime/application.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/json.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/animation.h"
#include "platform/ui/controls.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/widgets/refresh.h"
#include "shell/base/zv_title_bar.h"

namespace ui = platform::ui;
using ZVChatHud::hideHud;
using ZVChatHud::showHint;
using ZVChatHud::showHudInView;
namespace im = platform::im;
using platform::Color;
using platform::Rect;

namespace {

double chatMessageDate(const im::ImMessage& m) {
    return NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(static_cast<double>(m.timestamp));
}

// Gives 0 for a time row and for a record without a message.
double chatRowDate(const ChatViewController::Row& row) {
    const auto* model = std::get_if<std::shared_ptr<MessageModel>>(&row);
    return model && *model && (*model)->message ? chatMessageDate(*(*model)->message) : 0;
}

bool chatIsTimeRow(const ChatViewController::Row& row) { return std::holds_alternative<std::string>(row); }

// The id may be held as a number or as text. Text that does not start with a number reads as 0,
// and a value of another type gives -99.
std::int64_t chatUserId() {
    const Json& id = UserModel::shareUserModel()->userID;
    if (id.is_number_integer()) return id.get<std::int64_t>();
    if (id.is_string()) return std::atoll(id.get<std::string>().c_str());
    return -99;
}

}  // namespace

ChatViewController::ChatViewController() {
    setClassName(kClassName);
    bindProperty<std::string>(
        "chatter", [this](const std::string& c) { setChatter(c); }, [this] { return chatter_; });
    bindProperty<bool>(
        "isGroup",
        [this](const bool& g) {
            // Id and kind together pick the conversation, so one resolved under the old kind is
            // dropped and openConversation looks it up again.
            isChatGroup_ = g;
            conversation_.reset();
        },
        [this] { return isChatGroup_; });
    bindProperty("viewTitle", strTitle_);
    bindProperty("bNotLuanchPushNotify", bNotLuanchPushNotify);
    // Being serial, the queue runs read-marking and page loads in the order they were asked for.
    messageQueue_ = std::make_shared<platform::SerialQueue>("chat.screen.messages");
}

// The table and tool bar are handed out as shared pointers and can outlive the screen, so their
// ways back to it are cut here. The audio manager and the IM client are shared by the app and are
// released from this screen as well.
ChatViewController::~ChatViewController() {
    if (tableView_) {
        tableView_->dataSource.reset();
        tableView_->tableDelegate.reset();
    }
    if (chatToolBar_) chatToolBar_->delegate.reset();
    auto& audio = EMCDDeviceManager::sharedInstance();
    audio.stopPlaying();
    audio.delegate.reset();
    if (auto client = im::ImClient::shared()) client->removeDelegate(this);
}

std::shared_ptr<ChatViewController> ChatViewController::initWithChatter(const std::string& chatter, bool isGroup) {
    auto screen = std::make_shared<ChatViewController>();
    // The kind is set before the conversation is opened, because the lookup takes both kind and
    // id.
    screen->isChatGroup_ = isGroup;
    screen->setChatter(chatter);
    screen->openConversation();
    return screen;
}

void ChatViewController::registerScreen() { ui::ScreenFactory::registerClass<ChatViewController>(kClassName); }

void ChatViewController::setChatter(const std::string& chatter) {
    chatter_ = chatter;
    conversation_.reset();
}

// Resolved once the screen is made: the properties may come in any order.
void ChatViewController::openConversation() {
    // Returns at once when already resolved, so viewDidLoad can call it again after
    // initWithChatter; without an id there is nothing to look up yet.
    if (conversation_ || chatter_.empty()) return;
    auto client = im::ImClient::shared();
    conversation_ = client->conversationForChatter(
        chatter_, isChatGroup_ ? im::ImConversationType::GroupChat : im::ImConversationType::Chat, true);
    markConversationRead();
}

void ChatViewController::markConversationRead() {
    if (!conversation_) return;
    auto client = im::ImClient::shared();
    // The task holds the conversation and the client itself, not the screen, so it can still
    // finish after the screen has gone. The unread count is announced only if marking reports
    // true.
    messageQueue_->async([conversation = conversation_, client] {
        if (conversation->markAllMessagesAsRead(true) && client) client->postUnreadMessagesCountChanged();
    });
}

// Follows the order of the rows and skips time rows. The pointers are those the rows hold, not
// copies, so a change through them shows in the rows' models too.
std::vector<std::shared_ptr<im::ImMessage>> ChatViewController::messages() const {
    std::vector<std::shared_ptr<im::ImMessage>> out;
    for (const auto& row : rows_)
        if (const auto* m = std::get_if<std::shared_ptr<MessageModel>>(&row)) out.push_back((*m)->message);
    return out;
}

// ---------------------------------------------------------------- views

void ChatViewController::viewDidLoad() {
    isNoBackImage = true;
    openConversation();
    // A view that has no width yet is laid out as 320 wide; the bar's flexible width takes up the
    // difference later.
    const double w = view()->width() > 0 ? view()->width() : 320;
    view()->setBackgroundColor(Color::rgb255(235, 236, 240));
    ZVTitleBar::Look look;
    look.color = Color::rgb255(28, 192, 25);
    look.width = w;
    look.titleFont = platform::Font::systemFont(17);
    look.backFont = platform::Font::systemFont(22);
    auto bar = ZVTitleBar::make(*view(), look);
    viewNavigation = bar.view;
    viewNavigation->autoresizingMask = ui::AutoresizingFlexibleWidth;
    btnBack = bar.back;
    labelTitle = bar.title;
    btnGroupMember = bar.addButton(Rect::make(w - 60, 20, 60, 44));
    btnGroupMember->setTitle(MSLocalizedString("group.detail"));
    ui::addTarget(*btnBack, weakAs<ChatViewController>(), &ChatViewController::back);
    ui::addTarget(*btnGroupMember, weakAs<ChatViewController>(), &ChatViewController::showRoomContact);
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    EMCDDeviceManager::sharedInstance().delegate = weakAs<EMCDDeviceManagerDelegate>();
    auto client = im::ImClient::shared();
    // Removed before it is added, so that a registration made earlier is not doubled.
    client->removeDelegate(this);
    client->addDelegate(sharedAs<im::ImChatDelegate>());
    isScrollToBottom = true;
    // Tells viewWillAppear to ask for the first page, which it does once and then clears the flag.
    isFirst_ = true;
}

// Made on first use, filling the height between the title bar and the tool bar. Before the title
// bar exists, kNavigationHeight takes the place of its height.
const std::shared_ptr<ui::TableView>& ChatViewController::tableView() {
    if (!tableView_) {
        const double top = viewNavigation ? viewNavigation->height() : kNavigationHeight;
        tableView_ = std::make_shared<ui::TableView>(
            Rect::make(0, top, view()->width(), view()->height() - DXMessageToolBar::defaultHeight() - top),
            ui::TableViewStyle::Plain);
        tableView_->autoresizingMask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
        tableView_->dataSource = weakAs<ui::TableViewDataSource>();
        tableView_->setDelegate(sharedAs<ui::TableViewDelegate>());
        tableView_->setBackgroundColor(Color::rgb255(235, 236, 240));
        tableView_->setTableFooterView(std::make_shared<ui::View>());
        tableView_->separatorStyle = ui::TableViewCellSeparatorStyle::None;
        auto press = std::make_shared<ui::LongPressGestureRecognizer>();
        press->minimumPressDuration = 0.5;
        // The screen owns the table, which holds the recogniser and its target; a strong reference
        // in the target would close that ring and keep the screen alive.
        std::weak_ptr<ChatViewController> weak = weakAs<ChatViewController>();
        press->addTarget([weak](ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->handleLongPress(g);
        });
        tableView_->addGestureRecognizer(press);
    }
    return tableView_;
}

const std::shared_ptr<DXMessageToolBar>& ChatViewController::chatToolBar() {
    if (!chatToolBar_) {
        const double h = DXMessageToolBar::defaultHeight();
        chatToolBar_ = DXMessageToolBar::initWithFrame(Rect::make(0, view()->height() - h, view()->width(), h));
        chatToolBar_->autoresizingMask = ui::AutoresizingFlexibleRightMargin | ui::AutoresizingFlexibleTopMargin;
        chatToolBar_->delegate = weakAs<DXMessageToolBarDelegate>();
        // The group flag is read once, when the bar is made, so changing it afterwards does not
        // alter this panel.
        auto more =
            DXChatBarMoreView::initWithFrame(Rect::make(0, 46, chatToolBar_->width(), 80), isChatGroup_ ? 1 : 0);
        more->setBackgroundColor(Color::rgb255(240, 242, 247));
        more->autoresizingMask = ui::AutoresizingFlexibleTopMargin;
        more->delegate = weakAs<DXChatBarMoreViewDelegate>();
        chatToolBar_->moreView = more;
    }
    return chatToolBar_;
}

void ChatViewController::viewWillLayoutSubviews() {
    ZVBaseViewController::viewWillLayoutSubviews();
    // The first viewWillAppear may come before the view has its size and returns without doing
    // anything. The first layout pass opens the gate and runs it again, so the table and bar are
    // built from real bounds.
    if (!sizingReady) {
        sizingReady = true;
        viewWillAppear(true);
    }
}

void ChatViewController::viewWillAppear(bool animated) {
    if (!sizingReady) return;
    ZVBaseViewController::viewWillAppear(animated);
    setNavAndTabStatus(kShowNone);
    setupBarButtonItem();
    // The screen can appear many times, for instance after a pushed screen is popped; the
    // subviews, the pull header and the tap are added on the first pass alone.
    if (!built_) {
        built_ = true;
        view()->addSubview(tableView());
        view()->addSubview(chatToolBar());
        std::weak_ptr<ChatViewController> weak = weakAs<ChatViewController>();
        slimeView_ = platform::widgets::RefreshHeader::attach(*tableView_, [weak] {
            auto self = weak.lock();
            if (!self) return;
            // This call merely queues the read, so the header is let go straight away and the
            // older rows arrive later through applyPage.
            self->loadMoreMessages();
            self->slimeView_->endRefreshing();
        });
        // One recogniser for the life of the screen: a tap on the list ends editing.
        dismissTap_ = std::make_shared<ui::TapGestureRecognizer>();
        // The touch still reaches the cells, so a tap on a bubble both ends editing and does what
        // the bubble does.
        dismissTap_->cancelsTouchesInView = false;
        dismissTap_->addTarget([weak](ui::GestureRecognizer&) {
            if (auto self = weak.lock()) self->keyBoardHidden();
        });
        tableView_->addGestureRecognizer(dismissTap_);
    }
    if (isFirst_) {
        isFirst_ = false;
        loadMoreMessages();
    }
    labelTitle->setText(strTitle_);
    // Clearing isScrollToBottom holds for one appearance: that one keeps its place and sets the
    // flag again for the next.
    if (isScrollToBottom) scrollViewToBottom(true);
    else isScrollToBottom = true;
}

void ChatViewController::viewDidAppear(bool animated) {
    ZVBaseViewController::viewDidAppear(animated);
    // Set before the receipts are sent. While it is false, willDisplayCell and applyPage send
    // none, so rows laid out before the screen showed are caught up by the call below.
    visible_ = true;
    ackVisibleRows();
    const std::string key = "user_status_" + std::to_string(chatUserId());
    // The last status stored by handleNotifyInfoWithDic is checked first, so a user whose stored
    // status is 1 leaves without a new request being made.
    if (platform::UserDefaults::standard().integerForKey(key) == 1) {
        leave();
        return;
    }
    // The ticket goes out with the request, and msGetUserNotifyFinished drops an answer that does
    // not match it.
    ZVUserInstance::notifyMgr()->getUserNotifyOfMid(tickets_.issue(kNotifyRequest),
                                                    ZVDataSolver::getUserNotifyWithUserId(chatUserId(), "all"));
}

void ChatViewController::viewWillDisappear(bool animated) {
    ZVBaseViewController::viewWillDisappear(animated);
    visible_ = false;
    // Marks once more on the way out, which takes in messages that arrived while the screen was
    // open.
    markConversationRead();
    // Leaving the screen ends the voice that plays.
    stopAudioPlaying();
    EMCDDeviceManager::sharedInstance().disableProximitySensor();
}

void ChatViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult("NTF_HTTP_GET_USER_NOTIFY", &ChatViewController::msGetUserNotifyFinished);
    observeResult("NTF_HTTP_USER_REPORT", &ChatViewController::msUserReportFinished);
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<ChatViewController> weak = weakAs<ChatViewController>();
    if (!activeSubscription_)
        activeSubscription_ =
            platform::Subscription(center, center.addObserver(this, platform::kApplicationDidBecomeActiveNotification,
                                                              [weak](const platform::Notification&) {
                                                                  if (auto self = weak.lock()) self->didBecomeActive();
                                                              }));
    if (!backgroundSubscription_)
        backgroundSubscription_ = platform::Subscription(
            center, center.addObserver(this, platform::kApplicationDidEnterBackgroundNotification,
                                       [weak](const platform::Notification&) {
                                           if (auto self = weak.lock()) self->applicationDidEnterBackground();
                                       }));
    // The call screen's note of how a call ended, shown as a received
    // message. Under an owner of its own, so that the base screen's renewals
    // (which drop what `this` observes) leave it.
    if (!callMessageSubscription_)
        callMessageSubscription_ = platform::Subscription(
            center,
            center.addObserver(&callMessageSubscription_, kInsertCallMessage, [weak](const platform::Notification& n) {
                auto self = weak.lock();
                // The pointer form of the cast gives null when the note carries something other
                // than a message, and such a note is passed over.
                const auto* message = std::any_cast<im::ImMessage>(&n.object);
                if (self && message) self->didReceiveMessage(*message);
            }));
    // The group detail left the group: its chat closes (under an owner of its
    // own too).
    if (!exitGroupSubscription_)
        exitGroupSubscription_ = platform::Subscription(
            center, center.addObserver(&exitGroupSubscription_, "ExitGroup", [weak](const platform::Notification&) {
                if (auto self = weak.lock()) self->exitGroup();
            }));
}

void ChatViewController::setupBarButtonItem() { btnGroupMember->setHidden(!isChatGroup_); }

// ---------------------------------------------------------------- the list

std::vector<ChatViewController::Row> ChatViewController::formatMessages(const std::vector<im::ImMessage>& messages,
                                                                        double& timeMark) {
    // timeMark comes in as the date of the last time row and goes out as that of the last one
    // placed. It moves only when a time row is placed, so gaps are measured from the last time
    // shown, not from the message before. With a gap of 5 and messages at 10, 14 and 16, the rows
    // are time, 10, 14, time, 16: 16 is 6 past the mark although only 2 past its neighbour.
    std::vector<Row> rows;
    // Room for one time row to four messages and one more: 20 messages reserve 26 places.
    rows.reserve(messages.size() + messages.size() / 4 + 1);
    for (const auto& m : messages) {
        const double date = chatMessageDate(m);
        // Tested both ways, so a message dated well before the mark gets a time row too.
        if (date - timeMark > kTimeRowGap || date - timeMark < -kTimeRowGap) {
            rows.emplace_back(NSDateCategory::formattedTime(date));
            timeMark = date;
        }
        // A private copy: the main thread joins the client's live object.
        rows.emplace_back(MessageModelManager::modelWithMessage(std::make_shared<im::ImMessage>(m)));
    }
    return rows;
}

void ChatViewController::loadMoreMessages() {
    // One page at a time: a second pull during a read would ask for the same messages again, since
    // the oldest loaded row has not changed yet.
    if (pageInFlight_ || reachedOldest_ || !conversation_) return;
    pageInFlight_ = true;
    // Right before the oldest loaded message (by time, then arrival: others of its
    // millisecond come too), or the newest of all the first time, whatever
    // their times say.
    std::int64_t before = 0;
    std::string beforeId;
    for (const auto& row : rows_)
        if (const auto* m = std::get_if<std::shared_ptr<MessageModel>>(&row)) {
            before = (*m)->message->timestamp;
            beforeId = (*m)->message->messageId;
            break;
        }
    // Noted now, on the main thread, because messages may be appended before the page comes back.
    const bool first = rows_.empty();
    const std::uint64_t generation = generation_;
    auto conversation = conversation_;
    std::weak_ptr<ChatViewController> weak = weakAs<ChatViewController>();
    messageQueue_->async([weak, conversation, before, beforeId, first, generation] {
        auto page = conversation->loadNumbersOfMessages(kPageSize, before, beforeId);
        // Starting from 0 gives the page's first message a time row of its own, as if nothing
        // stood above it.
        double mark = 0;
        auto rows = formatMessages(page, mark);
        const std::size_t loaded = page.size();
        platform::RunLoop::main().post([weak, rows = std::move(rows), mark, loaded, first, generation]() mutable {
            if (auto self = weak.lock()) self->applyPage(generation, std::move(rows), mark, loaded, first);
        });
    });
}

void ChatViewController::applyPage(std::uint64_t generation, std::vector<Row> page, double mark, std::size_t loaded,
                                   bool first) {
    if (generation != generation_) return;  // emptied or reloaded meanwhile
    // Reached only by a page of the current generation; for a dropped one, removeAllMessages has
    // already cleared the flag.
    pageInFlight_ = false;
    // A short page proves the start was reached. If the total is an exact multiple of the page
    // size, the last full page does not tell, and one more read that returns nothing sets the
    // flag.
    if (loaded < static_cast<std::size_t>(kPageSize)) reachedOldest_ = true;
    if (loaded == 0) return;
    auto client = im::ImClient::shared();
    std::vector<std::shared_ptr<MessageModel>> newModels;
    for (auto& row : page)
        if (auto* m = std::get_if<std::shared_ptr<MessageModel>>(&row)) {
            (*m)->message = client->liveMessage(*(*m)->message);
            // Gathered before rows already on the table are copied into the page below, so that
            // attachments are asked for the newly read messages alone.
            newModels.push_back(*m);
        }
    // The rows below keep their time rows as a full rebuild would give them:
    // walk them with the page's mark until both marks agree again; the rows
    // walked give way to the page and their new form, the rest stay.
    double oldMark = 0;
    std::size_t i = 0;
    bool aligned = rows_.empty();
    // Say the gap is 5, the page ends with mark 7, and the old rows are time, 10, 14, time, 20. 10
    // is 3 past the mark, so its time row goes. 14 is 7 past it and gains one, making the mark 14
    // while the old mark is 10. 20 is 6 past and keeps its row; both marks are now 20 and the walk
    // stops.
    for (; i < rows_.size() && !aligned; ++i) {
        if (chatIsTimeRow(rows_[i])) continue;
        const double date = chatRowDate(rows_[i]);
        const bool had = i > 0 && chatIsTimeRow(rows_[i - 1]);
        const bool needs = date - mark > kTimeRowGap || date - mark < -kTimeRowGap;
        if (had) oldMark = date;
        if (needs) {
            // A time row that was there is used again with its text; a new one is formatted only
            // where none stood.
            page.emplace_back(had ? rows_[i - 1] : Row(NSDateCategory::formattedTime(date)));
            mark = date;
        }
        page.push_back(rows_[i]);
        // Exact comparison of doubles works here, as both marks are copied from the same row's
        // date. Once they are equal, each later row would get the same answer as before.
        aligned = mark == oldMark;
    }
    // The loop has already stepped past the last row it handled, so this is the number of old rows
    // to replace, not an index.
    const std::size_t walked = i;
    const std::size_t previousCount = rows_.size();
    // Read before the rows change; the scroll position is worked out from these at the end.
    const double previousOffset = tableView_ ? tableView_->contentOffset().y : 0;
    const double previousHeight = tableView_ ? tableView_->contentSize().height : 0;
    rows_.erase(rows_.begin(), rows_.begin() + static_cast<long>(walked));
    // Moving the elements out leaves the page's length as it was, so page.size() still counts the
    // inserted rows below.
    rows_.insert(rows_.begin(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    // A later page meets the rows below where both marks agree, so the mark
    // new messages compare with changes only with the first page.
    if (first) chatTagDate_ = mark;
    if (tableView_) {
        if (first || previousCount == 0) {
            tableView_->reloadData();
            scrollViewToBottom(false);
        } else {
            // Only the rows that changed are measured; the row that was at
            // the top stays where the user saw it.
            std::vector<ui::IndexPath> gone, put;
            for (std::size_t k = 0; k < walked; ++k) gone.push_back({0, static_cast<int>(k)});
            for (std::size_t k = 0; k < page.size(); ++k) put.push_back({0, static_cast<int>(k)});
            // Deleted paths count in the old list and inserted ones in the new. The row list must
            // already be in its final form here, because the table checks its row count against it
            // when the updates end.
            tableView_->beginUpdates();
            tableView_->deleteRows(gone, ui::TableViewRowAnimation::None);
            tableView_->insertRows(put, ui::TableViewRowAnimation::None);
            tableView_->endUpdates();
            // Adds the growth in height to the old offset: at offset 0, with content going from
            // 1000 to 1600, the new offset is 600, and the row that was at the top is there again.
            tableView_->setContentOffset({0, previousOffset + tableView_->contentSize().height - previousHeight});
        }
    }
    for (const auto& model : newModels) downloadMessageAttachments(model);
    if (visible_) ackVisibleRows();
}

// A new message is measured against chatTagDate_, the date kept for the last time row, by the same
// two-way gap rule as formatMessages. The mark moves on only when a time row is added.
void ChatViewController::addMessage(const im::ImMessage& message) {
    auto client = im::ImClient::shared();
    auto model = MessageModelManager::modelWithMessage(client->liveMessage(message));
    std::vector<Row> rows;
    const double date = chatMessageDate(message);
    if (date - chatTagDate_ > kTimeRowGap || date - chatTagDate_ < -kTimeRowGap) {
        rows.emplace_back(NSDateCategory::formattedTime(date));
        chatTagDate_ = date;
    }
    rows.emplace_back(model);
    appendRows(std::move(rows));
    // A received picture or voice note is fetched at once, as a loaded page's are.
    if (!message.isSender) downloadMessageAttachments(model);
}

void ChatViewController::appendRows(std::vector<Row> rows) {
    const int first = static_cast<int>(rows_.size());
    std::vector<ui::IndexPath> paths;
    // The paths are counted from the size before the insert, and the list grows before the table
    // is told, since the table asks the list for its count and cells. Callers pass at least one
    // row, as the scroll aims at the last.
    for (std::size_t k = 0; k < rows.size(); ++k) paths.push_back({0, first + static_cast<int>(k)});
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    if (!tableView_) return;
    tableView_->insertRows(paths, ui::TableViewRowAnimation::None);
    tableView_->scrollToRow({0, static_cast<int>(rows_.size()) - 1}, ui::TableViewScrollPosition::Bottom, true);
}

// Formats the loaded messages afresh from mark 0, so each time row is decided and worded again; no
// page is read from the store. The models are new, but they are joined to the client's live
// messages as in applyPage.
void ChatViewController::reloadData() {
    std::vector<im::ImMessage> loaded;
    for (const auto& m : messages()) loaded.push_back(*m);
    double mark = 0;
    auto rows = formatMessages(loaded, mark);
    auto client = im::ImClient::shared();
    for (auto& row : rows)
        if (auto* m = std::get_if<std::shared_ptr<MessageModel>>(&row))
            (*m)->message = client->liveMessage(*(*m)->message);
    rows_.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    chatTagDate_ = mark;
    if (tableView_) tableView_->reloadData();
}

void ChatViewController::didBecomeActive() { reloadData(); }

void ChatViewController::scrollViewToBottom(bool animated) {
    if (!tableView_) return;
    const double content = tableView_->contentSize().height;
    // Content 900 high in a table of 400 goes to offset 500, which puts the last row on the bottom
    // edge. Content that fits has no such offset.
    if (content > tableView_->height()) tableView_->setContentOffset({0, content - tableView_->height()}, animated);
    else if (tableView_->contentOffset().y > 0)  // grown taller than its rows: they show from the top
        tableView_->setContentOffset({0, 0}, animated);
}

void ChatViewController::keyBoardHidden() {
    if (chatToolBar_) chatToolBar_->endEditing(true);
}

// Gives -1 when no message row has the id, which callers must test before using it as an index.
int ChatViewController::rowOfMessage(const std::string& messageId) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (const auto* m = std::get_if<std::shared_ptr<MessageModel>>(&rows_[i]); m && (*m)->messageId() == messageId)
            return static_cast<int>(i);
    return -1;
}

void ChatViewController::recomputeTimeMark() {
    chatTagDate_ = 0;
    // Walks up from the end to the last time row; the mark is the date of the message right under
    // it, as when the row was placed. With no time row the mark stays 0, so the next message gets
    // one.
    for (std::size_t i = rows_.size(); i-- > 0;)
        if (chatIsTimeRow(rows_[i])) {
            if (i + 1 < rows_.size()) chatTagDate_ = chatRowDate(rows_[i + 1]);
            return;
        }
}

void ChatViewController::reloadRow(int row) {
    if (tableView_ && row >= 0) tableView_->reloadRows({{0, row}}, ui::TableViewRowAnimation::None);
}

void ChatViewController::reloadTableViewDataWithMessage(const im::ImMessage& message) {
    const int row = rowOfMessage(message.messageId);  // only this conversation's rows are found
    if (row < 0) return;
    // The live message follows delivery and receipts, not fetched files.
    auto live = im::ImClient::shared()->liveMessage(message);
    live->bodies = message.bodies;
    // A new model is built because the old one was made from the earlier bodies; it takes the same
    // place in the list, so the other rows keep their numbers.
    rows_[static_cast<std::size_t>(row)] = MessageModelManager::modelWithMessage(live);
    reloadRow(row);
}

// ---------------------------------------------------------------- leaving

void ChatViewController::back() {
    // A conversation that was opened but holds no message is removed on the way out, so that it
    // does not linger empty.
    if (conversation_ && !conversation_->latestMessage())
        im::ImClient::shared()->removeConversation(chatter_, conversation_->conversationType(), false);
    leave();
}

void ChatViewController::leave() {
    // With this flag set the way back goes through ZVTools rather than a pop of this screen.
    if (bNotLuanchPushNotify) {
        ZVTools::pushNotifyBackMianView();
        return;
    }
    if (auto* nav = navigationController()) nav->popViewController(true);
}

void ChatViewController::showRoomContact() {
    view()->endEditing(true);
    if (!isChatGroup_) return;
    auto detail =
        ui::ScreenFactory::create("ChatGroupDetailViewController",
                                  {{"groupId", std::any(chatter_)}, {"viewTitle", std::any(labelTitle->text())}});
    if (detail && navigationController()) navigationController()->pushViewController(detail, true);
}

void ChatViewController::exitGroup() {
    if (bNotLuanchPushNotify) {
        ZVTools::pushNotifyBackMianView();
        return;
    }
    if (auto* nav = navigationController()) {
        // Screens above this one, such as the group detail, go first. A single pop would take away
        // just the topmost and could leave the closed chat showing.
        nav->popToViewController(this, false);
        nav->popViewController(true);
    }
}

void ChatViewController::didLeaveGroup(const std::string& groupId, im::ImGroupLeaveReason,
                                       const std::optional<im::ImError>&) {
    // The client reports on other groups too, so an event for a different group, or one reaching a
    // one-to-one chat, is passed over.
    if (!isChatGroup_ || groupId != chatter_) return;
    if (bNotLuanchPushNotify) {
        ZVTools::pushNotifyBackMianView();
        return;
    }
    if (auto* nav = navigationController()) {
        nav->popToViewController(this, false);
        nav->popViewController(false);
    }
}

void ChatViewController::groupDidUpdateInfo(const im::ImGroup& group, const std::optional<im::ImError>& error) {
    if (error || !isChatGroup_ || group.groupId != chatter_) return;
    // As the conversation list names a group: its description, else its subject.
    strTitle_ = !group.groupDescription.empty() ? group.groupDescription : group.groupSubject;
    // Before the view loads there is no label; the kept title is then set by viewWillAppear.
    if (labelTitle) labelTitle->setText(strTitle_);
}

void ChatViewController::applicationDidEnterBackground() {
    // A recording in progress is dropped, not sent: first the bar's touch state, then the recorder
    // itself.
    if (chatToolBar_) chatToolBar_->cancelTouchRecord();
    EMCDDeviceManager::sharedInstance().cancelCurrentRecording();
    markConversationRead();
}

void ChatViewController::removeAllMessages() {
    if (rows_.empty()) {
        showHint(MSLocalizedString("message.noMessage"));
        return;
    }
    if (conversation_) conversation_->removeAllMessages();
    // A page read before the clearing may still be on its way; the new number makes applyPage drop
    // it instead of bringing old messages back.
    ++generation_;
    rows_.clear();
    chatTagDate_ = 0;
    // The dropped page returns before it would clear this flag, so it is cleared here.
    pageInFlight_ = false;
    // Nothing older is left to read, so further pulls do not start a load.
    reachedOldest_ = true;
    if (tableView_) tableView_->reloadData();
}

// ---------------------------------------------------------------- own status

void ChatViewController::msGetUserNotifyFinished(const MSBaseResult& r) {
    endLoadingAnimation();
    if (!tickets_.take(r, kNotifyRequest)) return;
    if (r.success) {
        handleNotifyInfoWithDic(r.data);
        return;
    }
    const std::int64_t code = r.httpError();
    // These codes mean that no usable answer came, so the stored status stays as it was. Other
    // failures may still carry a status in their data, which is handled like a success.
    if (code == MSHttpCodeNetUnreachable || code == MSHttpCodeServerError || code == MSHttpCodeTokenTimeout ||
        code == MSHttpCodeCancelled)
        return;
    if (r.error && r.error->data.is_object()) handleNotifyInfoWithDic(r.error->data);
}

void ChatViewController::handleNotifyInfoWithDic(const Json& dic) {
    if (!dic.is_object() || !dic.contains("user_status")) return;
    const Json& status = dic["user_status"];
    // The status may come as a number or as text; another type counts as 0, which is then stored
    // too.
    std::int64_t value = 0;
    if (status.is_number()) value = status.get<std::int64_t>();
    else if (status.is_string()) value = std::atoll(status.get<std::string>().c_str());
    // Stored before leaving, so that viewDidAppear finds the value the next time a chat is opened,
    // ahead of the server's answer.
    platform::UserDefaults::standard().setInteger("user_status_" + std::to_string(chatUserId()), value);
    if (value == 1) leave();
}

// ---------------------------------------------------------------- table

std::shared_ptr<ui::TableViewCell> ChatViewController::cellForRow(ui::TableView& table, const ui::IndexPath& ip) {
    const Row& row = rows_[static_cast<std::size_t>(ip.row)];
    if (const auto* time = std::get_if<std::string>(&row)) {
        auto cell = table.dequeueReusableCell(EMChatTimeCell::kIdentifier);
        if (!cell) cell = std::make_shared<EMChatTimeCell>();
        cell->textLabel()->setText(*time);
        return cell;
    }
    const auto& model = std::get<std::shared_ptr<MessageModel>>(row);
    const std::string id = EMChatViewCell::cellIdentifierForMessageModel(*model);
    // The identifier is worked out from the model, so a reused cell was built for a model with the
    // same identifier; if none fits, a new one is made.
    auto cell = std::dynamic_pointer_cast<EMChatViewCell>(table.dequeueReusableCell(id));
    if (!cell) cell = EMChatViewCell::initWithMessageModel(model, id);
    cell->setMessageModel(model);
    return cell;
}

void ChatViewController::willDisplayCell(ui::TableView&, ui::TableViewCell&, const ui::IndexPath& ip) {
    // Laying out a cell on a hidden screen does not mean the message was seen, so no receipt goes
    // out until viewDidAppear.
    if (!visible_) return;
    std::vector<im::ImMessage> due;
    ackRow(ip.row, due);
    sendHasReadResponseForMessages(due);
}

double ChatViewController::heightForRow(ui::TableView&, const ui::IndexPath& ip) {
    const Row& row = rows_[static_cast<std::size_t>(ip.row)];
    if (chatIsTimeRow(row)) return kTimeRowHeight;
    // Measured from the model alone, with no cell made, so what affects the height must be on the
    // model before the row is inserted or reloaded.
    return EMChatViewCell::tableViewHeightForRow(*std::get<std::shared_ptr<MessageModel>>(row));
}
