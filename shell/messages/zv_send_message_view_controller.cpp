/*
 * Shows one private conversation and keeps it current: it fetches pages, sends, marks as read and
 * follows pushes. Each request takes a ticket from ZVRequestTickets, kept in fetches_, reads_,
 * sends_ or profiles_; answers arrive as notifications, and a handler drops those whose ticket is
 * not there. Messages from the answers pass through mergeMessages, which uses shownKeys_ to skip
 * repeats and keeps allMessagesFrame sorted, and the table draws from that list. viewDidLoad
 * builds the views and sets sport_ and user, so it has to run before the first request in
 * viewWillAppear.
 */
#include "shell/messages/zv_send_message_view_controller.h"

#include <algorithm>

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/models/zv_message.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/object_model.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/animation.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/widgets/refresh.h"
#include "shell/app/zv_push_service_handler.h"
#include "shell/base/zv_request_tickets.h"
#include "shell/base/zv_title_bar.h"
#include "shell/messages/zv_message_frame.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

constexpr const char* kThreadGetMessage = "NTF_HTTP_GET_MESSAGE";
constexpr const char* kThreadReadMessage = "NTF_HTTP_READ_MESSAGE";
constexpr const char* kThreadSendMessage = "NTF_HTTP_SEND_MESSAGE";
constexpr const char* kThreadGetUserInfo = "NTF_HTTP_GET_USER_INFO";
constexpr double kThreadBarHeight = 50;
constexpr double kThreadTopHeight = 64;

bool threadIsBlank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// Which message a server dictionary is: its id when it has one, else who,
// when and what.
std::string threadMessageKey(const Json& m) {
    if (!m.is_object()) return {};
    // The prefixes "id:" and "m:" keep the two kinds of key apart, so an id can never equal a
    // composed key.
    if (auto it = m.find("message_id"); it != m.end() && (it->is_number() || it->is_string()))
        return "id:" + platform::stringValue(*it);
    auto text = [&](const char* key) {
        auto it = m.find(key);
        return it == m.end() ? std::string() : platform::stringValue(*it);
    };
    // For example sender 7, time 100 and text hi give "m:7|100|hi"; the same text from the same
    // sender at the same time value counts as one message.
    return "m:" + text("from_user_id") + "|" + text("time") + "|" + text("content");
}

// A missing message or field counts as 0 and so sorts to the front.
double threadMessageNumber(const std::shared_ptr<ZVMessageFrame>& f, const char* key) {
    if (!f->message()) return 0;
    const Json& d = f->message()->dict;
    return d.is_object() && d.contains(key) ? platform::numberValue(d[key]) : 0;
}

// By time, then by the server's id (two messages of one second).
bool threadEarlier(const std::shared_ptr<ZVMessageFrame>& a, const std::shared_ptr<ZVMessageFrame>& b) {
    const double ta = threadMessageNumber(a, "time"), tb = threadMessageNumber(b, "time");
    // Equal times fall through to the id: at time 100, message 8 comes before message 9. Two equal
    // rows give false both ways, as stable_sort requires.
    if (ta != tb) return ta < tb;
    return threadMessageNumber(a, "message_id") < threadMessageNumber(b, "message_id");
}

}  // namespace

ZVSendMessageViewController::ZVSendMessageViewController() {
    setClassName(kClassName);
    // Fields are bound under string names, so the spelling of each string is what an opener has to
    // use.
    bindProperty("friendUserID", friendUserID);
    bindProperty("friendName", friendName);
    bindProperty("isRead", isRead);
    bindProperty("bNotLuanchPushNotify", bNotLuanchPushNotify);
}

ZVSendMessageViewController::~ZVSendMessageViewController() {
    if (refreshTimer) refreshTimer->invalidate();
    platform::NotificationCenter::defaultCenter().removeObserver(observerOwner());
}

std::int64_t ZVSendMessageViewController::ownUserId() const { return user ? platform::longLongValue(user->userID) : 0; }

// ---- load

void ZVSendMessageViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    isNoBackImage = true;
    showModel = kShowNone;
    sport_ = ZVUserInstance::sportMgr();
    user = UserModel::shareUserModel();

    auto root = view();
    const double w = root->width(), h = root->height();
    root->setBackgroundColor(Color::rgb255(238, 240, 243));
    ZVTitleBar::Look look;
    look.color = Color::rgb255(42, 42, 59);
    look.backFont = Font::systemFont(15);
    auto top = ZVTitleBar::make(*root, look);
    backBtn = top.back;
    messageTitle = top.title;
    contactBtn = top.addButton(Rect::make(w - 60, 20, 60, 44));

    // The table fills what the title bar and the input strip leave: on a screen 568 high it runs
    // from 64 to 518.
    tableView = ui::make<ui::TableView>(Rect::make(0, kThreadTopHeight, w, h - kThreadTopHeight - kThreadBarHeight));
    tableView->setBackgroundColor(Color::clear());
    bottomToolView = ui::make<ui::View>(Rect::make(0, h - kThreadBarHeight, w, kThreadBarHeight));
    bottomToolView->setBackgroundColor(Color::rgb255(248, 248, 248));
    messageField = ui::make<ui::TextView>(Rect::make(8, 8, w - 84, kThreadBarHeight - 16));
    messageField->font = Font::systemFont(15);
    messageField->layer().cornerRadius = 4;
    messageField->layer().borderWidth = 0.5;
    messageField->layer().borderColor = Color::rgb255(200, 200, 200);
    messageField->returnKeyType = ui::ReturnKeyType::Send;
    sendBtn = ui::make<ui::Button>(Rect::make(w - 68, 8, 60, kThreadBarHeight - 16));
    sendBtn->setBackgroundColor(Color::rgb255(38, 160, 242));
    sendBtn->setTitleColor(Color::white());
    sendBtn->layer().cornerRadius = 4;
    bottomToolView->addSubview(messageField);
    bottomToolView->addSubview(sendBtn);
    root->addSubview(tableView);
    root->addSubview(bottomToolView);
    // Added last so that it lies over the table, which updateInputViewHeight moves up as the text
    // box grows.
    root->addSubview(top.view);

    // The button targets and the refresh callback get a weak pointer, so none of them keeps a
    // closed screen alive.
    auto weak = weakAs<ZVSendMessageViewController>();
    ui::addTarget(*sendBtn, weak, &ZVSendMessageViewController::sendClick);
    ui::addTarget(*backBtn, weak, &ZVSendMessageViewController::backLastViewClick);
    ui::addTarget(*contactBtn, weak, &ZVSendMessageViewController::contactUserClick);

    adjustView();
    auto self = weak.lock();
    tableView->dataSource = self;
    tableView->setDelegate(self);
    platform::widgets::RefreshHeader::attach(*tableView, [weak] {
        auto me = weak.lock();
        if (!me) return;
        // getMessageData reads this flag at once and clears it. Until the first page has come,
        // isFirst wins and the pull asks for the first page again.
        me->isHeader = true;
        me->getMessageData();
        // The header closes on its own time, whatever the answer.
        platform::RunLoop::main().postAfter(kHeaderEndSeconds, [weak] {
            auto later = weak.lock();
            if (!later || !later->tableView) return;
            if (auto* header = platform::widgets::RefreshHeader::of(*later->tableView)) header->endRefreshing();
        });
    });
    isFirst = true;
    beginCnt = 0;
    endCnt = kPageSize;
    allMessagesFrame.clear();
    inputTextOriginRect = messageField->frame();
    inputTextHeight = inputTextOriginRect.height();
    // Negative means not measured yet: textViewDidChange takes the first height it sees as the
    // minimum, and resetView does nothing until then.
    inputTextMinHeight = -1;
    inputTextMaxHeight = kInputTextMaxHeight;
    messageField->setDelegate(self);
    // msLangInit returns early while sendBtn is missing, so it has to run here, after the views
    // exist.
    msLangInit();
}

void ZVSendMessageViewController::adjustView() {
    if (!tableView) return;
    tableView->separatorStyle = ui::TableViewCellSeparatorStyle::None;
    tableView->allowsSelection = false;
}

void ZVSendMessageViewController::msLangInit() {
    ZVBaseViewController::msLangInit();
    if (!sendBtn) return;
    sendBtn->setTitle(MSLocalizedString("ZVSendMessageViewController.sendBtn.title"));
    contactBtn->setTitle(MSLocalizedString("ZVSendMessageViewController.contactBtn.title"));
    if (!threadIsBlank(friendName)) viewMessageTitle();
}

void ZVSendMessageViewController::viewMessageTitle() {
    if (messageTitle)
        messageTitle->setText(
            MSFormatv(MSLocalizedString("ZVSendMessageViewController.talkWithWho.format"), friendName));
}

// ---- appearance

void ZVSendMessageViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // Despite its name the flag is true from the first appearance on: returning from another
    // screen neither reloads the page nor asks for the name again.
    if (isFirstAppear) return;
    isFirstAppear = true;
    getMessageData();
    if (threadIsBlank(friendName)) {
        const std::int64_t mid = ZVRequestTickets::unique();
        // The ticket is stored before the request goes out, so even an answer that comes at once
        // is recognised. The other requests keep the same order.
        profiles_.insert(mid);
        sport_->getUserInfoOfMid(mid, ZVDataSolver::getUserInfo(Json::array({friendUserID})));
    } else {
        viewMessageTitle();
    }
}

void ZVSendMessageViewController::viewDidAppear(bool animated) {
    ZVBaseViewController::viewDidAppear(animated);
    readMessage();
    // Pushes are taken while the screen is shown; viewWillDisappear clears the delegate again.
    ZVScreenHooks::setPushServiceDelegate(sharedAs<ZVSendMessageViewController>());
}

void ZVSendMessageViewController::viewWillDisappear(bool animated) {
    ZVBaseViewController::viewWillDisappear(animated);
    ZVScreenHooks::setPushServiceDelegate({});
    if (refreshTimer) refreshTimer->invalidate();
    refreshTimer.reset();
}

void ZVSendMessageViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    auto& center = platform::NotificationCenter::defaultCenter();
    auto weak = weakAs<ZVSendMessageViewController>();
    using Handler = void (ZVSendMessageViewController::*)(const std::shared_ptr<MSBaseResult>&);
    // Ties a notification name to a handler method. Results under a name reach this screen whoever
    // asked for them, so each handler checks the ticket itself.
    auto bind = [this](const char* name, Handler handler) {
        observeResult<ZVSendMessageViewController>(
            name, [handler](ZVSendMessageViewController& self, const std::shared_ptr<MSBaseResult>& r) {
                self.endLoadingAnimation();  // every answer closes the overlay, ours or not
                (self.*handler)(r);
            });
    };
    bind(kThreadGetMessage, &ZVSendMessageViewController::fetchFinished);
    bind(kThreadReadMessage, &ZVSendMessageViewController::readFinished);
    bind(kThreadSendMessage, &ZVSendMessageViewController::sendFinished);
    bind(kThreadGetUserInfo, &ZVSendMessageViewController::userInfoFinished);
    center.addObserver(observerOwner(), ui::kKeyboardWillShowNotification, [weak](const platform::Notification& n) {
        if (auto self = weak.lock()) self->keyboardWillShow(n.userInfo);
    });
    center.addObserver(observerOwner(), ui::kKeyboardWillHideNotification, [weak](const platform::Notification& n) {
        if (auto self = weak.lock()) self->keyboardWillHide(n.userInfo);
    });
}

// ---- requests

void ZVSendMessageViewController::getMessageData() {
    // Turns the flags into one mode and range, the first page before a pull, a pull before the
    // rest. isFirst is not cleared here but when a first page has arrived, so after a failure the
    // next fetch of any kind asks for the first page again.
    FetchMode mode;
    if (isFirst) {
        mode = FetchMode::First;
        beginCnt = 0;
        endCnt = kPageSize;
    } else if (isHeader) {
        mode = FetchMode::Older;
        // The number of rows held serves as the offset from the newest message: with 30 rows the
        // next page starts at 30.
        beginCnt = static_cast<std::int64_t>(allMessagesFrame.size());
        endCnt = beginCnt + kPageSize;
    } else {
        mode = isRefresh ? FetchMode::Refresh : FetchMode::AfterSend;
        beginCnt = 0;
        endCnt = 1;
        MSLOG_INFO("fetching the newest message");
    }
    // The request carries its mode: the flags are free for the next one.
    isHeader = false;
    isRefresh = false;
    const std::int64_t mid = ZVRequestTickets::unique();
    fetches_[mid] = mode;
    sport_->getMessageOfMid(mid, ZVDataSolver::getMessage(ownUserId(), Json(platform::stringValue(friendUserID)),
                                                          Json(""), beginCnt, endCnt));
}

void ZVSendMessageViewController::getResults() {
    // A refresh differs from the fetch after a send: the user's own messages are left out, and the
    // list scrolls only when something was added.
    isRefresh = true;
    getMessageData();
}

void ZVSendMessageViewController::readMessage() {
    if (platform::longLongValue(isRead) != 0) return;
    const std::int64_t mid = ZVRequestTickets::unique();
    reads_.insert(mid);
    sport_->readMessageOfMid(mid, ZVDataSolver::readMessage(friendUserID, user->userID));
}

void ZVSendMessageViewController::refreshData() {
    // An earlier timer is stopped first, or two would poll side by side. viewWillDisappear ends
    // the polling.
    if (refreshTimer) refreshTimer->invalidate();
    auto weak = weakAs<ZVSendMessageViewController>();
    refreshTimer = platform::Timer::scheduled(kRefreshPollSeconds, true, [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->getResults();
    });
}

// Both the send button and the Return key end here. The text stays in the box until sendFinished
// confirms it; resetView brings the box back to its lowest height even when nothing was sent.
bool ZVSendMessageViewController::textViewShouldReturn(ui::TextView& textView) {
    const std::string text = textView.text();
    // Send again while that text is on its way: the one send stands.
    const bool awaited = std::any_of(sends_.begin(), sends_.end(), [&](const auto& s) { return s.second == text; });
    if (!text.empty() && !awaited) {
        startLoadingAnimation();
        const std::int64_t mid = ZVRequestTickets::unique();
        sends_[mid] = text;
        sport_->sendMessageOfMid(mid, ZVDataSolver::sendMessage(user->userID, friendUserID, Json(text)));
    }
    resetView();
    return true;
}

void ZVSendMessageViewController::sendClick() {
    if (messageField) textViewShouldReturn(*messageField);
}

// ---- answers

void ZVSendMessageViewController::fetchFinished(const std::shared_ptr<MSBaseResult>& r) {
    auto it = fetches_.find(r->mid);
    if (it == fetches_.end()) return;
    const FetchMode mode = it->second;
    fetches_.erase(it);
    if (!r->success) {
        MSLOG_INFO("a fetch of the conversation failed");
        return;
    }
    getMessageHandle(r->data, mode);
}

void ZVSendMessageViewController::readFinished(const std::shared_ptr<MSBaseResult>& r) {
    if (!reads_.erase(r->mid) || !r->success) return;
    // A read answer that carries messages adds those not shown yet.
    const Json* messages = r->data.is_object() && r->data.contains("messages") ? &r->data["messages"] : nullptr;
    if (messages && mergeMessages(*messages, false) > 0 && tableView) tableView->reloadData();
}

void ZVSendMessageViewController::sendFinished(const std::shared_ptr<MSBaseResult>& r) {
    auto it = sends_.find(r->mid);
    if (it == sends_.end()) return;
    const std::string sent = it->second;
    sends_.erase(it);
    if (!r->success) {
        // The text stays in the box for another try.
        MSLOG_INFO("a message could not be sent");
        return;
    }
    // Cleared only when the box still holds what was sent (not what was typed since).
    if (messageField && messageField->text() == sent) {
        messageField->setText("");
        resetView();
    }
    // The row for the sent message comes from the server: this fetch runs in AfterSend mode, or as
    // a first page if none has come yet, and scrolls to the bottom.
    getMessageData();
}

void ZVSendMessageViewController::userInfoFinished(const std::shared_ptr<MSBaseResult>& r) {
    if (!profiles_.erase(r->mid) || !r->success) return;
    auto users = ZVDataSolver::parseGetUserInfoData(r->data);
    if (users.empty() || !users.front()) return;
    friendName = platform::stringValue(users.front()->nick);
    viewMessageTitle();
}

// Adds the messages not shown yet and returns how many, so callers can tell whether anything
// changed. Entries that are not objects are passed over, and partnerOnly leaves out the user's
// own.
std::size_t ZVSendMessageViewController::mergeMessages(const Json& messages, bool partnerOnly) {
    if (!messages.is_array()) return 0;
    const std::int64_t me = ownUserId();
    std::vector<std::shared_ptr<ZVMessageFrame>> added;
    std::string previousTime;
    // The answer is newest first: walk it from its end, oldest first.
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        const Json& dict = *it;
        if (!dict.is_object()) continue;
        // Skipped before the key is recorded, so a later fetch without partnerOnly can still add
        // this message.
        if (partnerOnly && platform::longLongValue(dict.value("from_user_id", Json())) == me) continue;
        const std::string key = threadMessageKey(dict);
        // insert reports false for a key already in the set, so a page that overlaps the rows
        // shown adds just the rest.
        if (!shownKeys_.insert(key).second) continue;
        auto message = std::make_shared<ZVMessage>();
        message->setDict(dict);
        auto frame = std::make_shared<ZVMessageFrame>();
        // The first row of each answer shows its time; the others when it differs from the row before.
        frame->showTime = added.empty() || message->time != previousTime;
        previousTime = message->time;
        // Runs after setDict and showTime, because setMessage computes the geometry at once from
        // both.
        frame->setMessage(message);
        added.push_back(frame);
    }
    if (added.empty()) return 0;
    // Rows at 100 and 200 joined by an older page of 50 and 60 become 50, 60, 100, 200 after the
    // sort.
    allMessagesFrame.insert(allMessagesFrame.end(), added.begin(), added.end());
    // Answers of older pages and of the newest message may come in any order.
    std::stable_sort(allMessagesFrame.begin(), allMessagesFrame.end(), threadEarlier);
    return added.size();
}

void ZVSendMessageViewController::getMessageHandle(const Json& answer, FetchMode mode) {
    // An answer without a messages array counts as an empty page: the table reloads, and a first
    // page is still taken as done.
    const Json messages = answer.is_object() && answer.contains("messages") && answer["messages"].is_array()
                              ? answer["messages"]
                              : Json::array();
    const std::size_t added = mergeMessages(messages, mode == FetchMode::Refresh);
    if (mode == FetchMode::Refresh && added > 0) isNewData = true;
    // The reload comes before the scroll, so the table knows the new last row.
    if (tableView) tableView->reloadData();
    // Older pages never scroll; the first page and a sent message show the bottom.
    const bool scroll = mode == FetchMode::First || mode == FetchMode::AfterSend || isNewData;
    if (!allMessagesFrame.empty() && scroll && tableView) {
        tableView->scrollToRow(ui::IndexPath::forRow(static_cast<int>(allMessagesFrame.size()) - 1, 0),
                               ui::TableViewScrollPosition::Bottom, true);
        isNewData = false;
    }
    if (mode == FetchMode::First) isFirst = false;
}

void ZVSendMessageViewController::addMessageWithContent(const std::string& content, const std::string& time) {
    auto message = std::make_shared<ZVMessage>();
    message->content = content;
    message->time = time;
    message->icon = "icon01.png";
    message->type = 0;
    auto frame = std::make_shared<ZVMessageFrame>();
    frame->showTime = true;
    frame->setMessage(message);
    allMessagesFrame.push_back(frame);
    if (tableView) tableView->reloadData();
}

// ---- push

bool ZVSendMessageViewController::didReceivePushInfo(const Json& payload) {
    // The push is not checked for its sender: the fetch concerns this friend alone, and shownKeys_
    // drops what it repeats. False means the payload was not used.
    if (ZVPushServiceHandler::getPushServiceType(payload) != "new_message") return false;
    getResults();
    return true;
}

// ---- navigation

void ZVSendMessageViewController::backLastViewClick() {
    if (bNotLuanchPushNotify) {
        ZVTools::pushNotifyBackMianView();
        return;
    }
    if (auto* nav = navigationController()) nav->popViewController(true);
}

void ZVSendMessageViewController::contactUserClick() {
    // std::any keeps the exact type, so whoever reads these values must ask for Json and bool; a
    // plain integer for userId would be another type.
    auto screen = ui::ScreenFactory::create(
        "ZVUserInfoViewController",
        {{"userId", std::any(Json(platform::longLongValue(friendUserID)))}, {"isFromSendMessageView", std::any(true)}});
    if (!screen) return;
    if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

// ---- table

int ZVSendMessageViewController::numberOfRows(ui::TableView&, int) { return static_cast<int>(allMessagesFrame.size()); }

std::shared_ptr<ui::TableViewCell> ZVSendMessageViewController::cellForRow(ui::TableView& table,
                                                                           const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<ZVMessageCell>(table.dequeueReusableCell(ZVMessageCell::kReuseIdentifier));
    if (!cell) cell = ui::make<ZVMessageCell>();
    cell->setFrame(Rect::make(0, 0, table.width(), heightForRow(table, ip)));
    if (ip.row >= 0 && ip.row < static_cast<int>(allMessagesFrame.size()))
        cell->setMessageFrame(allMessagesFrame[ip.row]);
    return cell;
}

double ZVSendMessageViewController::heightForRow(ui::TableView&, const ui::IndexPath& ip) {
    // Heights were computed when each message was set, so this is a plain lookup, with 0 for a row
    // outside the list.
    if (ip.row < 0 || ip.row >= static_cast<int>(allMessagesFrame.size())) return 0;
    return allMessagesFrame[ip.row]->cellHeight();
}

void ZVSendMessageViewController::scrollViewWillBeginDragging(ui::ScrollView& scrollView) {
    if (&scrollView == tableView.get()) view()->endEditing(true);
}

// ---- text box

bool ZVSendMessageViewController::shouldChangeText(ui::TextView& textView, ui::TextRange,
                                                   const std::string& replacement) {
    // A lone line break is the Return key and sends; false keeps it out of the text. A pasted text
    // that merely contains line breaks goes in unchanged.
    if (replacement != "\n") return true;
    textViewShouldReturn(textView);
    return false;
}

void ZVSendMessageViewController::textViewDidChange(ui::TextView& textView) {
    const double h = textView.contentSize().height;
    // Above the maximum the box keeps its last height. While the minimum is still -1, the first
    // test lets even the smallest height pass.
    if (h < inputTextMinHeight || h > inputTextMaxHeight) return;
    if (inputTextMinHeight < 0) {
        updateInputViewHeight(0, h);
        inputTextMinHeight = h;
    } else if (h != inputTextHeight) {
        // Going from 34 to 51 gives a growth of 17; shrinking gives a negative one.
        updateInputViewHeight(h - inputTextHeight, h);
    }
}

// Positive growth moves the top of the box up by that much, so its lower edge stays put when the
// height rises by the same amount. The table shifts up whole and keeps its height, so the last
// rows stay clear of the box.
void ZVSendMessageViewController::updateInputViewHeight(double growth, double height) {
    if (!messageField || !tableView) return;
    Rect box = messageField->frame();
    messageField->setFrame(Rect::make(box.minX(), box.minY() - growth, box.width(), height));
    inputTextHeight = height;
    Rect table = tableView->frame();
    tableView->setFrame(Rect::make(table.minX(), table.minY() - growth, table.width(), table.height()));
}

void ZVSendMessageViewController::resetView() {
    if (inputTextMinHeight < 0 || !messageField) return;
    // From 51 back to 34 the growth is -17, which moves box and table down again; at the lowest
    // height it is 0 and nothing moves.
    updateInputViewHeight(inputTextMinHeight - messageField->frame().height(), inputTextMinHeight);
}

// ---- keyboard

namespace {
Json threadKeyboardValue(const Json& info, const char* key, Json fallback) {
    return info.is_object() && info.contains(key) ? info[key] : fallback;
}
}  // namespace

void ZVSendMessageViewController::keyboardWillShow(const Json& info) {
    const Rect end = ui::Keyboard::rectFromJson(threadKeyboardValue(info, ui::kKeyboardFrameEndKey, Json()));
    const double duration =
        platform::numberValue(threadKeyboardValue(info, ui::kKeyboardAnimationDurationKey, Json(0.25)));
    auto root = view();
    // A keyboard of 260 points lifts the whole view by 260. The transform is replaced, not added
    // to, so a second notice with another height does not pile up.
    ui::animate(duration,
                [root, end] { root->setTransform(platform::AffineTransform::translation(0, -end.height())); });
}

void ZVSendMessageViewController::keyboardWillHide(const Json& info) {
    const double duration =
        platform::numberValue(threadKeyboardValue(info, ui::kKeyboardAnimationDurationKey, Json(0.25)));
    auto root = view();
    // The identity undoes the lift whatever its height was, so the keyboard's size is not needed.
    ui::animate(duration, [root] { root->setTransform(platform::AffineTransform::identity()); });
}
