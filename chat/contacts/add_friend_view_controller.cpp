/*
 * Lets the user ask another person to become a contact by typing a username. The search does not
 * query a server: it rejects the user's own name and a name that already has a friend request
 * waiting, then shows the typed name as the table's single row. Selecting that row checks the
 * buddy list, asks for an optional message and sends the request through the IM client. The row
 * position kept in selectedIndexPath carries the choice across the prompt, and sending_ holds back
 * a second request until the first one is answered. Callbacks capture the screen weakly, so a late
 * answer does nothing once it is gone.
 */
#include "chat/contacts/add_friend_view_controller.h"

#include <algorithm>

#include "chat/contacts/apply_view_controller.h"
#include "chat/list/chat_list_images.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/im/im_client.h"
#include "platform/ui/alert.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "shell/base/zv_prompt.h"

namespace ui = platform::ui;
namespace im = platform::im;
using platform::Color;
using platform::Rect;

namespace {

constexpr const char* kAddFriendCell = "AddFriendCell";

// A localised text with one "%@" filled.
std::string addFriendFormat(const std::string& key, const std::string& value) {
    std::string text = MSLocalizedString(key);
    const auto at = text.find("%@");
    // Only the first "%@" is filled, so "Add %@?" with "Bo" gives "Add Bo?". A text without the
    // placeholder comes back unchanged.
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

// Shows an alert whose only button is the localised "ok"; nothing is reported back to the caller.
void addFriendAlert(const std::string& title, const std::string& message) {
    ui::AlertView::make(title, message, {}, MSLocalizedString("ok"))->show();
}

}  // namespace

AddFriendCell::AddFriendCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : BaseTableViewCell(style, reuseIdentifier) {
    // A cell that has no width yet is laid out as 320 wide, putting the label at x = 260.
    // layoutSubviews later replaces this frame with one based on the real size.
    const double w = width() > 0 ? width() : 320;
    addLabel = ui::makeLabel(Rect::make(w - 60, 0, 50, 30), 14, Color::white(), ui::TextAlignment::Center);
    addLabel->setBackgroundColor(Color::rgb255(10, 82, 104));
    addLabel->setText(MSLocalizedString("add"));
    // The label only looks like a button. It takes no touches itself, and adding starts from
    // selecting the row in didSelectRow.
    addLabel->userInteractionEnabled = false;
    contentView()->addSubview(addLabel);
}

void AddFriendCell::layoutSubviews() {
    BaseTableViewCell::layoutSubviews();
    const Rect t = textLabel()->frame();
    // The 70 points taken off are the label's 50, its 10 margin on the right and a 10 gap. This
    // relies on the base layout setting the text frame afresh, since otherwise each pass would
    // shrink it by another 70.
    textLabel()->setFrame(Rect::make(t.origin.x, t.origin.y, t.size.width - 70, t.size.height));
    const double w = contentView()->width(), h = contentView()->height();
    // Centred vertically: a content height of 50 gives y = 10.
    addLabel->setFrame(Rect::make(w - 60, (h - 30) / 2, 50, 30));
}

AddFriendViewController::AddFriendViewController() { setClassName(kClassName); }

std::shared_ptr<AddFriendViewController> AddFriendViewController::initWithStyle(ui::TableViewStyle) {
    return std::make_shared<AddFriendViewController>();
}

void AddFriendViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle(MSLocalizedString("friend.add"));
    view()->setBackgroundColor(Color::white());
    view()->addSubview(tableView());
    std::weak_ptr<AddFriendViewController> weak = weakAs<AddFriendViewController>();
    auto search = ui::makeButton(Rect::make(0, 0, 60, 44), Color::rgb255(32, 134, 158));
    search->setTitle(MSLocalizedString("search"));
    search->setTitleColor(Color::white(), ui::ControlStateHighlighted);
    ui::addTarget(*search, weak, &AddFriendViewController::searchAction);
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(search));
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withImage(
        ZVChatListImage("back"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
            auto self = weak.lock();
            // A screen that is already gone yields a null navigation controller, so the tap is
            // then ignored.
            if (auto nav = self ? self->navigationController() : nullptr) nav->popViewController(true);
        }));
    headerView()->addSubview(textField());
}

void AddFriendViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    const double top = coveredTop();
    // The table starts below the covered area. The clamp keeps the height from going negative: a
    // view 40 high with 64 covered gives 0, not -24.
    tableView()->setFrame(Rect::make(0, top, view()->width(), std::max(0.0, view()->height() - top)));
}

void AddFriendViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
    // Computes the table frame again now that the navigation bar has been asked to show, because
    // coveredTop() feeds into it.
    viewDidLayoutSubviews();
}

// Builds the table on first use and returns the same one afterwards. Its header comes from
// headerView(), to which viewDidLoad adds the search field.
const std::shared_ptr<ui::TableView>& AddFriendViewController::tableView() {
    if (!tableView_) {
        tableView_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
        tableView_->autoresizingMask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
        tableView_->separatorStyle = ui::TableViewCellSeparatorStyle::None;
        tableView_->setBackgroundColor(Color::white());
        tableView_->dataSource = weakAs<ui::TableViewDataSource>();
        tableView_->setDelegate(sharedAs<ui::TableViewDelegate>());
        tableView_->setTableHeaderView(headerView());
        auto footer = std::make_shared<ui::View>();
        footer->setBackgroundColor(Color::rgb(0.88, 0.88, 0.88));
        tableView_->setTableFooterView(footer);
    }
    return tableView_;
}

const std::shared_ptr<ui::View>& AddFriendViewController::headerView() {
    if (!headerView_) {
        headerView_ = std::make_shared<ui::View>(Rect::make(0, 0, view()->width(), 60));
        headerView_->setBackgroundColor(Color::rgb(0.88, 0.88, 0.88));
    }
    return headerView_;
}

const std::shared_ptr<ui::TextField>& AddFriendViewController::textField() {
    if (!textField_) {
        textField_ = std::make_shared<ui::TextField>(Rect::make(10, 10, view()->width() - 20, 40));
        textField_->layer().borderColor = Color::rgb(0.83, 0.83, 0.83);
        textField_->layer().borderWidth = 0.5;
        textField_->layer().cornerRadius = 3;
        // An empty view 5 points wide that keeps the text off the field's left border.
        textField_->leftView = std::make_shared<ui::View>(Rect::make(0, 0, 5, 30));
        textField_->leftViewMode = ui::TextFieldViewMode::Always;
        textField_->clearButtonMode = ui::TextFieldViewMode::WhileEditing;
        textField_->font = platform::Font::systemFont(15);
        textField_->setBackgroundColor(Color::white());
        textField_->placeholder = MSLocalizedString("friend.inputNameToSearch");
        textField_->returnKeyType = ui::ReturnKeyType::Done;
        textField_->delegate = weakAs<ui::TextFieldDelegate>();
    }
    return textField_;
}

bool AddFriendViewController::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

// Turns the typed name into the table's content. An empty name or a rejected one returns early,
// leaving the rows of an earlier search in place. Names are compared exactly, without trimming or
// case folding.
void AddFriendViewController::searchAction() {
    textField()->resignFirstResponder();
    const std::string name = textField()->text();
    if (name.empty()) return;
    if (name == ApplyViewController::loginUsername())
        return addFriendAlert(MSLocalizedString("prompt"), MSLocalizedString("friend.notAddSelf"));
    for (const auto& apply : ApplyViewController::shareController()->dataSource())
        if (apply.style == ApplyEntity::kFriendRequest && apply.applicantUsername == name)
            return addFriendAlert(MSLocalizedString("prompt"), addFriendFormat("friend.repeatInvite", name));
    // The new result replaces the old one, so the table never holds more than one name from a
    // search.
    dataSource = {name};
    tableView()->reloadData();
}

// True when the buddy list holds the user as pending approval with no follow state yet. An entry
// with any other follow state is matched by didBuddyExist instead.
bool AddFriendViewController::hasSendBuddyRequest(const std::string& username) {
    for (const auto& b : im::ImClient::shared()->buddyList())
        if (b.username == username && b.followState == im::ImBuddyFollowState::None && b.isPendingApproval) return true;
    return false;
}

bool AddFriendViewController::didBuddyExist(const std::string& username) {
    for (const auto& b : im::ImClient::shared()->buddyList())
        if (b.username == username && b.followState != im::ImBuddyFollowState::None) return true;
    return false;
}

std::shared_ptr<ui::TableViewCell> AddFriendViewController::cellForRow(ui::TableView& table, const ui::IndexPath& ip) {
    auto cell = table.dequeueReusableCell(kAddFriendCell);
    if (!cell) cell = std::make_shared<AddFriendCell>(ui::TableViewCellStyle::Default, kAddFriendCell);
    cell->imageView()->image = ZVChatListImage("chatListCellHead");
    if (ip.row < static_cast<int>(dataSource.size())) cell->textLabel()->setText(dataSource[ip.row]);
    return cell;
}

void AddFriendViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    table.deselectRow(ip, true);
    // The row is checked against the current data before it is used as an index.
    if (ip.row < 0 || ip.row >= static_cast<int>(dataSource.size())) return;
    selectedIndexPath = ip;
    const std::string name = dataSource[ip.row];
    // An existing contact or a request still pending ends here with an alert. Only a name that
    // passes both checks reaches the message prompt.
    if (didBuddyExist(name)) return addFriendAlert(addFriendFormat("friend.repeat", name), "");
    if (hasSendBuddyRequest(name)) return addFriendAlert(addFriendFormat("friend.repeatApply", name), "");
    showMessageAlertView();
}

void AddFriendViewController::showMessageAlertView() {
    std::weak_ptr<AddFriendViewController> weak = weakAs<AddFriendViewController>();
    ZVPrompt::input("", MSLocalizedString("saySomething"), MSLocalizedString("cancel"), MSLocalizedString("ok"),
                    [weak](const std::string& text) {
                        auto self = weak.lock();
                        if (!self || !self->selectedIndexPath) return;
                        const std::string me = ApplyViewController::loginUsername();
                        // Typed text is sent with the login name in front of it; an empty answer
                        // falls back to a localised invitation naming the user.
                        const std::string message =
                            !text.empty() ? me + "\xEF\xBC\x9A" + text : addFriendFormat("friend.somebodyInvite", me);
                        self->sendFriendApplyAtIndexPath(*self->selectedIndexPath, message);
                    });
}

// Sends the request for the name at the given row. The row is checked again because the prompt was
// answered later, and the name is read from the data as it is now.
void AddFriendViewController::sendFriendApplyAtIndexPath(const ui::IndexPath& ip, const std::string& message) {
    if (sending_ || ip.row < 0 || ip.row >= static_cast<int>(dataSource.size())) return;
    const std::string name = dataSource[ip.row];
    if (name.empty()) return;
    sending_ = true;
    ZVChatHud::showHudInView(*this, view().get(), MSLocalizedString("friend.sendApply"));
    std::weak_ptr<AddFriendViewController> weak = weakAs<AddFriendViewController>();
    im::ImClient::shared()->asyncAddBuddy(name, message, [weak](std::optional<im::ImError> e) {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before the result is looked at, so that after a failure the user can try again
        // from the same screen.
        self->sending_ = false;
        ZVChatHud::hideHud(*self);
        if (e) {
            ZVChatHud::showHint(MSLocalizedString("friend.sendApplyFail"));
            return;
        }
        ZVChatHud::showHint(MSLocalizedString("friend.sendApplySuccess"));
        // Only success leaves the screen.
        if (auto nav = self->navigationController()) nav->popViewController(true);
    });
}
