/*
 * Collects friend requests, group invitations and join requests from the IM client and lists them
 * to be accepted or refused. ApplyInbox turns each client callback into a dictionary for the
 * shared controller's addNewApply, which puts the record in front of dataSource_ and at the end of
 * the store. A tap goes from the cell through its delegate to the controller, which notes the
 * record in answering_ and calls the client. The client's reply ends in answered, which drops the
 * record or shows a failure hint. startListening has to run before requests can arrive, and again
 * whenever the shared client is replaced.
 */
#include "chat/contacts/apply_view_controller.h"

#include <algorithm>

#include "chat/im/zv_cache_manager.h"
#include "chat/im/zv_huanxin_mgr.h"
#include "chat/list/chat_list_images.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "platform/graphics/text.h"
#include "platform/im/im_client.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/json.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
namespace im = platform::im;
using platform::Color;
using platform::Font;
using platform::Rect;

// ---- the cell -------------------------------------------------------------------------------

ApplyFriendCell::ApplyFriendCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    // The width only places the buttons until layoutSubviews sets the real frames; with 320 they
    // start at 260 and 200.
    const double w = width() > 0 ? width() : 320;
    headerImageView = std::make_shared<ui::ImageView>(Rect::make(10, 10, 40, 40));
    headerImageView->setBackgroundColor(Color::clear());
    headerImageView->setClipsToBounds(true);
    headerImageView->layer().cornerRadius = 5;
    titleLabel = ui::makeLabel({}, Font::boldSystemFont(15), Color::black());
    titleLabel->setBackgroundColor(Color::clear());
    contentLabel = ui::makeLabel({}, 14, Color::rgb(0.5, 0.5, 0.5));
    // Zero means no line limit, so a long message can fill the height that heightWithContent
    // reserved for it.
    contentLabel->numberOfLines = 0;
    contentLabel->setBackgroundColor(Color::clear());
    addButton = ui::makeButton(Rect::make(w - 60, 0, 50, 30), Color::white(), Color::rgb255(10, 82, 104));
    addButton->setTitle(MSLocalizedString("accept"));
    addButton->titleLabel()->font = Font::systemFont(14);
    addButton->setClipsToBounds(true);
    refuseButton = ui::makeButton(Rect::make(w - 120, 0, 50, 30), Color::white(), Color::rgb255(87, 186, 205));
    refuseButton->setTitle(MSLocalizedString("reject"));
    refuseButton->titleLabel()->font = Font::systemFont(14);
    refuseButton->setClipsToBounds(true);
    bottomLineView = std::make_shared<ui::View>();
    bottomLineView->setBackgroundColor(Color::rgb255(207, 210, 213, 0.7));
    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
             headerImageView, titleLabel, contentLabel, addButton, refuseButton, bottomLineView})
        contentView()->addSubview(v);
}

// The targets need a weak pointer to the cell, which a constructor cannot give because no shared
// pointer owns the cell yet. A cell can change superview many times, so wired_ keeps the
// registration to one.
void ApplyFriendCell::didMoveToSuperview() {
    ui::TableViewCell::didMoveToSuperview();
    if (wired_) return;
    wired_ = true;
    ui::addTarget(*addButton, weakAs<ApplyFriendCell>(), &ApplyFriendCell::addFriend);
    ui::addTarget(*refuseButton, weakAs<ApplyFriendCell>(), &ApplyFriendCell::refuseFriend);
}

// Measures the message at 140 points, the text width layoutSubviews leaves in a 320 wide cell. The
// extra 40 is the 30 above the message and 10 below it: a measured 34 gives a row of 74, while 20
// or less gives the minimum of 60.
double ApplyFriendCell::heightWithContent(const std::optional<std::string>& content) {
    if (!content || content->empty()) return 60;
    platform::gfx::AttributedText text(*content, Font::systemFont(14));
    text.lineBreak = platform::gfx::LineBreak::CharWrap;
    const double h = platform::gfx::measure(text, 140).height;
    return h > 20 ? h + 40 : 60;
}

// Does nothing once the controller is gone or while the cell has no row, as after prepareForReuse.
void ApplyFriendCell::addFriend() {
    auto d = delegate.lock();
    if (d && indexPath) d->applyCellAddFriendAtIndexPath(*indexPath);
}

void ApplyFriendCell::refuseFriend() {
    auto d = delegate.lock();
    if (d && indexPath) d->applyCellRefuseFriendAtIndexPath(*indexPath);
}

// Forgets the row as well as the looks, so a tap on a cell not filled again reaches no record. The
// buttons are enabled because the previous record may have been waiting for its answer.
void ApplyFriendCell::prepareForReuse() {
    ui::TableViewCell::prepareForReuse();
    indexPath.reset();
    titleLabel->setText("");
    contentLabel->setText("");
    headerImageView->image = nullptr;
    addButton->setEnabled(true);
    refuseButton->setEnabled(true);
}

void ApplyFriendCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double w = contentView()->width(), h = contentView()->height();
    addButton->setFrame(Rect::make(w - 60, (h - 30) / 2, 50, 30));
    refuseButton->setFrame(Rect::make(w - 120, (h - 30) / 2, 50, 30));
    bottomLineView->setFrame(Rect::make(0, h - 1, w, 1));
    const double x = headerImageView->frame().maxX() + 10;
    // The picture ends at 50, so x is 60; in a 320 wide cell 320 - 120 - 60 leaves 140, clear of
    // the refuse button.
    const double textWidth = w - 120 - x;
    // With a message the title keeps a 20 point line and the message gets the rest: a row of 74
    // leaves it 34, just what was measured. Without one the title takes the whole height between
    // the margins.
    if (!contentLabel->text().empty()) {
        titleLabel->setFrame(Rect::make(x, 10, textWidth, 20));
        contentLabel->setFrame(Rect::make(x, 30, textWidth, h - 40));
    } else {
        titleLabel->setFrame(Rect::make(x, 10, textWidth, h - 20));
        contentLabel->setFrame({});
    }
}

// ---- what the IM client hears ------------------------------------------------------------------

namespace {

// Requests and invitations become records as they arrive, whatever screen
// shows; the shared client of the moment is heard.
class ApplyInbox : public im::ImChatDelegate {
public:
    // The record carries no nick. applicantTitle looks it up whenever the row is filled, so a nick
    // cached later shows at the next reload.
    void didReceiveBuddyRequest(const std::string& username, const std::string& message) override {
        // The applicant's nick for the record's title, from the app's server.
        if (!ZVCacheManager::shareCacheManager()->getUserInfo(Json(username)))
            ZVUserInstance::huanxinMgr()->getGroupUserInfo({username});
        ApplyViewController::shareController()->addNewApply(
            Json{{"username", username}, {"applyStyle", ApplyEntity::kFriendRequest}, {"applyMessage", message}});
    }
    void didReceiveGroupInvitationFrom(const std::string& groupId, const std::string& inviter,
                                       const std::string& message) override {
        // Stays empty when the client's list does not hold the group, which is possible for a
        // group the user has yet to join.
        std::string subject;
        for (const auto& g : im::ImClient::shared()->groupList())
            if (g.groupId == groupId) subject = g.groupSubject;
        ApplyViewController::shareController()->addNewApply(Json{{"username", inviter},
                                                                 {"applyStyle", ApplyEntity::kGroupInvitation},
                                                                 {"applyMessage", message},
                                                                 {"groupId", groupId},
                                                                 {"groupname", subject}});
    }
    void didReceiveApplyToJoinGroup(const std::string& groupId, const std::string& groupName,
                                    const std::string& applicant, const std::string& reason) override {
        // The group's name as the owner's client knows it; the applicant's
        // only for a group not fetched yet.
        std::string subject = groupName;
        for (const auto& g : im::ImClient::shared()->groupList())
            if (g.groupId == groupId && !g.groupSubject.empty()) subject = g.groupSubject;
        ApplyViewController::shareController()->addNewApply(Json{{"username", applicant},
                                                                 {"applyStyle", ApplyEntity::kJoinRequest},
                                                                 {"applyMessage", reason},
                                                                 {"groupId", groupId},
                                                                 {"groupname", subject}});
    }
    // The client this inbox is registered with, so that startListening and resetForTesting can
    // take it off the right one even after the shared client has changed.
    std::weak_ptr<im::ImClient> client;
};

// Returns the holder by reference, so callers can both fill it and empty it.
std::shared_ptr<ApplyInbox>& applyInbox() {
    static std::shared_ptr<ApplyInbox> inbox;
    return inbox;
}

std::shared_ptr<ApplyViewController>& applyShared() {
    static std::shared_ptr<ApplyViewController> screen;
    return screen;
}

// A friend request's title: the applicant's cached nick, else their IM name.
std::string applicantTitle(const std::string& username) {
    auto user = ZVCacheManager::shareCacheManager()->getUserInfo(Json(username));
    // The nick is a JSON value and may be of another kind; get<std::string> would throw on it,
    // hence the check first.
    if (user && user->nick.is_string() && !user->nick.get<std::string>().empty()) return user->nick.get<std::string>();
    return username;
}

}  // namespace

// ---- the screen ---------------------------------------------------------------------------------

ApplyViewController::ApplyViewController() { setClassName(kClassName); }

// Built at the first call and held from then on, so records can come in before the screen is shown
// and the list outlives a pop from the navigation stack.
std::shared_ptr<ApplyViewController> ApplyViewController::shareController() {
    auto& screen = applyShared();
    if (!screen) screen = std::make_shared<ApplyViewController>();
    return screen;
}

// May be called repeatedly: the one inbox is reused and moved to the current shared client.
void ApplyViewController::startListening() {
    auto& inbox = applyInbox();
    if (!inbox) inbox = std::make_shared<ApplyInbox>();
    auto client = im::ImClient::shared();
    // Removal comes before adding. If the client is still the same one, the other order would add
    // the inbox and then take it off again.
    if (auto was = inbox->client.lock()) was->removeDelegate(inbox.get());
    client->addDelegate(inbox);
    inbox->client = client;
}

// The inbox leaves its client while it still exists; the next shareController and startListening
// build new objects.
void ApplyViewController::resetForTesting() {
    applyShared().reset();
    if (auto& inbox = applyInbox())
        if (auto client = inbox->client.lock()) client->removeDelegate(inbox.get());
    applyInbox().reset();
}

// Empty when nobody is signed in; InvitationManager then stores nothing and
// loadDataSourceFromLocalDB leaves the list empty.
std::string ApplyViewController::loginUsername() {
    auto info = im::ImClient::shared()->loginInfo();
    return info ? info->username : std::string();
}

void ApplyViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle(MSLocalizedString("title.apply"));
    view()->setBackgroundColor(Color::white());
    view()->addSubview(tableView());
    // The controller owns the navigation item and through it this handler; a strong capture would
    // make a cycle that keeps the screen alive.
    std::weak_ptr<ApplyViewController> weak = weakAs<ApplyViewController>();
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withImage(
        ZVChatListImage("back"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
            if (auto self = weak.lock()) self->back();
        }));
    loadDataSourceFromLocalDB();
}

void ApplyViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
    viewDidLayoutSubviews();
}

void ApplyViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    const double top = coveredTop();
    // The lower bound keeps the height from going negative while the view is shorter than its
    // covered top.
    tableView()->setFrame(Rect::make(0, top, view()->width(), std::max(0.0, view()->height() - top)));
}

// Built on first use. The data source and delegate need the controller to be owned by a shared
// pointer already, so this must not be called from the constructor.
const std::shared_ptr<ui::TableView>& ApplyViewController::tableView() {
    if (!tableView_) {
        tableView_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
        tableView_->autoresizingMask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
        tableView_->setTableFooterView(std::make_shared<ui::View>());
        // The cells draw their own line with bottomLineView.
        tableView_->separatorStyle = ui::TableViewCellSeparatorStyle::None;
        tableView_->dataSource = weakAs<ui::TableViewDataSource>();
        tableView_->setDelegate(sharedAs<ui::TableViewDelegate>());
    }
    return tableView_;
}

// Uses the member and not tableView(), so a record arriving before the screen was ever opened does
// not build the table.
void ApplyViewController::reload() {
    if (tableView_) tableView_->reloadData();
}

// Replaces the list with the store's, reversed: stored A, B, C shows as C, B, A.
void ApplyViewController::loadDataSourceFromLocalDB() {
    dataSource_.clear();
    const std::string me = loginUsername();
    if (!me.empty()) {
        auto stored = InvitationManager::sharedInstance().applyEmtitiesWithloginUser(me);
        // Newest first, as the records came in.
        if (stored) dataSource_.assign(stored->rbegin(), stored->rend());
        reload();
    }
}

// Takes the keys username, applyStyle, applyMessage, groupId and groupname. Without a user name or
// an integer style the dictionary is dropped silently; the other texts default to "".
void ApplyViewController::addNewApply(const Json& dictionary) {
    if (!dictionary.is_object() || dictionary.empty()) return;
    const std::string username = answer::text(dictionary, "username").value_or("");
    if (username.empty()) return;
    auto style = dictionary.find("applyStyle");
    if (style == dictionary.end() || !style->is_number_integer()) return;
    ApplyEntity entity;
    entity.applicantUsername = username;
    entity.style = style->get<int>();
    entity.reason = answer::text(dictionary, "applyMessage").value_or("");
    // This and groupSubject are always set here, which is what makes dereferencing them further
    // down valid.
    entity.receiverUsername = loginUsername();
    entity.groupId = answer::text(dictionary, "groupId").value_or("");
    entity.groupSubject = answer::text(dictionary, "groupname").value_or("");
    // A repeat (same style, applicant and group) brings its new message.
    for (auto it = dataSource_.begin(); it != dataSource_.end(); ++it) {
        if (!it->sameApplication(entity)) continue;
        // A copy, because the erase below destroys the element. It keeps the record's other fields
        // and takes just the new message, plus the group name if one came.
        ApplyEntity updated = *it;
        updated.reason = entity.reason;
        if (!entity.groupSubject->empty()) updated.groupSubject = entity.groupSubject;
        // The repeat moves to the top: with C, B, A shown, a new message from A gives A, C, B.
        // Both calls invalidate the iterator, so the loop must not go on, and the return below
        // sees to that.
        dataSource_.erase(it);
        dataSource_.insert(dataSource_.begin(), updated);
        // The store keeps the oldest first: the repeat goes to its end.
        InvitationManager::sharedInstance().removeInvitation(updated, *entity.receiverUsername);
        InvitationManager::sharedInstance().addInvitation(updated, *entity.receiverUsername);
        reload();
        return;
    }
    // The two orders are opposite: the store appends, the screen inserts at the front.
    InvitationManager::sharedInstance().addInvitation(entity, *entity.receiverUsername);
    dataSource_.insert(dataSource_.begin(), entity);
    reload();
}

// Empties the screen's memory and leaves the store alone. An answer still on its way can arrive
// later; answered then finds nothing to erase here but still removes the stored record.
void ApplyViewController::clear() {
    dataSource_.clear();
    answering_.clear();
    reload();
}

void ApplyViewController::back() {
    // Posted before the pop and on each way back through this button, whether or not an
    // application was answered.
    platform::NotificationCenter::defaultCenter().post(kUntreatedApplyCount);
    if (auto nav = navigationController()) nav->popViewController(true);
}

// Compares by application and not by row, since rows shift when a new record is put on top during
// a call.
bool ApplyViewController::isAnswering(const ApplyEntity& entity) const {
    return std::any_of(answering_.begin(), answering_.end(),
                       [&](const ApplyEntity& e) { return e.sameApplication(entity); });
}

std::shared_ptr<ui::TableViewCell> ApplyViewController::cellForRow(ui::TableView& table, const ui::IndexPath& ip) {
    auto cell =
        std::dynamic_pointer_cast<ApplyFriendCell>(table.dequeueReusableCell(ApplyFriendCell::kReuseIdentifier));
    if (!cell) {
        cell = std::make_shared<ApplyFriendCell>(ui::TableViewCellStyle::Default, ApplyFriendCell::kReuseIdentifier);
        // Set once per cell, as reuse keeps the delegate; the row is set anew below.
        cell->delegate = std::dynamic_pointer_cast<ApplyFriendCellDelegate>(sharedAs<ApplyViewController>());
        cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    }
    // The cell goes back without an index path, so its buttons do nothing.
    if (ip.row < 0 || ip.row >= static_cast<int>(dataSource_.size())) return cell;
    const auto& entity = dataSource_[ip.row];
    cell->indexPath = ip;
    // An unset style becomes -1 and falls to the default, where the row shows the message without
    // a title or picture.
    switch (entity.style.value_or(-1)) {
        case ApplyEntity::kFriendRequest:
            cell->titleLabel->setText(applicantTitle(entity.applicantUsername.value_or("")));
            cell->headerImageView->image = ZVChatListImage("chatListCellHead");
            break;
        case ApplyEntity::kGroupInvitation:
            cell->titleLabel->setText(MSLocalizedString("title.groupApply"));
            cell->headerImageView->image = ZVChatListImage("groupPrivateHeader");
            break;
        case ApplyEntity::kJoinRequest:
            cell->titleLabel->setText(MSLocalizedString("title.groupJoinApply"));
            cell->headerImageView->image = ZVChatListImage("groupPrivateHeader");
            break;
        default: break;
    }
    cell->contentLabel->setText(entity.reason.value_or(""));
    // Asked on each fill, so the buttons stay disabled through any reload until the answer comes
    // in.
    const bool busy = isAnswering(entity);
    cell->addButton->setEnabled(!busy);
    cell->refuseButton->setEnabled(!busy);
    // layoutSubviews chooses its arrangement by whether there is a message, so a reused cell has
    // to be laid out again.
    cell->setNeedsLayout();
    return cell;
}

double ApplyViewController::heightForRow(ui::TableView&, const ui::IndexPath& ip) {
    if (ip.row < 0 || ip.row >= static_cast<int>(dataSource_.size())) return 60;
    return ApplyFriendCell::heightWithContent(dataSource_[ip.row].reason);
}

// Both accepting and refusing end here. The mark goes first in either case, so after a failure the
// reload enables the buttons for another try. The record is found by sameApplication because its
// row may have changed since the tap.
void ApplyViewController::answered(const ApplyEntity& entity, bool ok) {
    answering_.erase(std::remove_if(answering_.begin(), answering_.end(),
                                    [&](const ApplyEntity& e) { return e.sameApplication(entity); }),
                     answering_.end());
    if (ok) {
        dataSource_.erase(std::remove_if(dataSource_.begin(), dataSource_.end(),
                                         [&](const ApplyEntity& e) { return e.sameApplication(entity); }),
                          dataSource_.end());
        // The receiver noted in the record names the store, so a late answer changes the right
        // user's list even if someone else has signed in since.
        InvitationManager::sharedInstance().removeInvitation(entity, entity.receiverUsername.value_or(loginUsername()));
    } else {
        ZVChatHud::showHint(MSLocalizedString("apply.failed"));
    }
    reload();
}

void ApplyViewController::applyCellAddFriendAtIndexPath(const ui::IndexPath& ip) {
    if (ip.row < 0 || ip.row >= static_cast<int>(dataSource_.size())) return;
    // A copy, since the list can change before the client replies and a reference into it would
    // dangle.
    const ApplyEntity entity = dataSource_[ip.row];
    if (isAnswering(entity)) return;
    std::weak_ptr<ApplyViewController> weak = weakAs<ApplyViewController>();
    // An empty error means success, hence !e. The weak pointer lets a late reply pass harmlessly
    // when the controller is gone.
    auto done = [weak, entity](std::optional<im::ImError> e) {
        if (e) MSLOG_INFO("accepting failed: %s", e->description.c_str());
        if (auto self = weak.lock()) self->answered(entity, !e);
    };
    auto client = im::ImClient::shared();
    const std::string applicant = entity.applicantUsername.value_or("");
    const std::string groupId = entity.groupId.value_or("");
    // Marked before the client is called: if the reply came at once, answered would have to find
    // the mark, or it would stay and block the row.
    answering_.push_back(entity);
    reload();
    switch (entity.style.value_or(-1)) {
        case ApplyEntity::kFriendRequest: client->asyncAcceptBuddyRequest(applicant, done); break;
        case ApplyEntity::kGroupInvitation:
            client->asyncAcceptGroupInvitation(groupId, [done](auto, std::optional<im::ImError> e) { done(e); });
            break;
        case ApplyEntity::kJoinRequest:
            // Accepting a join request means adding the applicant to the group.
            client->asyncAddOccupants(groupId, {applicant}, "",
                                      [done](auto, std::optional<im::ImError> e) { done(e); });
            break;
        // There is nothing to ask the client for an unknown or unset style, so the record is just
        // dropped as answered.
        default: answered(entity, true); break;
    }
}

// Runs the same course as accepting: copy, mark, reload, call, then answered. Since both check
// answering_, a record cannot be accepted and refused at the same time.
void ApplyViewController::applyCellRefuseFriendAtIndexPath(const ui::IndexPath& ip) {
    if (ip.row < 0 || ip.row >= static_cast<int>(dataSource_.size())) return;
    const ApplyEntity entity = dataSource_[ip.row];
    if (isAnswering(entity)) return;
    std::weak_ptr<ApplyViewController> weak = weakAs<ApplyViewController>();
    auto done = [weak, entity](std::optional<im::ImError> e) {
        if (e) MSLOG_INFO("declining failed: %s", e->description.c_str());
        if (auto self = weak.lock()) self->answered(entity, !e);
    };
    auto client = im::ImClient::shared();
    const std::string applicant = entity.applicantUsername.value_or("");
    const std::string groupId = entity.groupId.value_or("");
    answering_.push_back(entity);
    reload();
    switch (entity.style.value_or(-1)) {
        case ApplyEntity::kFriendRequest: client->asyncRejectBuddyRequest(applicant, "", done); break;
        case ApplyEntity::kGroupInvitation: client->asyncDeclineGroupInvitation(groupId, applicant, "", done); break;
        // The refusal is a command message to the applicant, and its sending counts as the answer:
        // if it fails, the application stays in the list.
        case ApplyEntity::kJoinRequest: {
            // The applicant is told why, as a notice of the group.
            std::string reason = MSLocalizedString("group.beRefusedToJoin");
            // The marker is two characters long, so "%@ said no" with the subject Chess becomes
            // "Chess said no". A text without it goes out unchanged; replace would throw if given
            // npos.
            const auto at = reason.find("%@");
            if (at != std::string::npos) reason.replace(at, 2, entity.groupSubject.value_or(groupId));
            auto notice = client->makeMessage(applicant, {im::ImMessageBody::makeCommand("group.refuseApply")}, false);
            // The command body holds just the action name; the group and the finished text travel
            // in the extension.
            notice.ext = Json{{"groupId", groupId}, {"reason", reason}};
            client->asyncSendMessage(notice, [done](im::ImMessage, std::optional<im::ImError> e) { done(e); });
            break;
        }
        // As in accepting, an unknown style is removed without a call to the client.
        default: answered(entity, true); break;
    }
}
