/*
 * Shows a form for a new group and asks the IM service to create it. The invite button checks the
 * name and opens the buddy chooser; the chooser's done comes back through viewController, which
 * starts the request with the form's texts and the two switch values. create_ allows one request
 * at a time and decides whether an answer still counts. Success leaves the form together with any
 * screen above it, while failure shows a hint and lets the user try again.
 */
#include "chat/groups/create_group_view_controller.h"

#include <algorithm>

#include "chat/groups/chat_groups_text.h"
#include "chat/groups/contact_selection_view_controller.h"
#include "chat/toolbar/xh_message_text_view.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/im/im_client.h"
#include "platform/ui/alert.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"

namespace ui = platform::ui;
namespace im = platform::im;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

// key is looked up in the language tables; it is not the text itself.
std::shared_ptr<ui::Label> createGroupLabel(const Rect& frame, double size, const Color& color,
                                            const std::string& key) {
    auto label = ui::makeLabel(frame, size, color);
    label->setBackgroundColor(Color::clear());
    label->setText(MSLocalizedString(key));
    return label;
}

}  // namespace

CreateGroupViewController::CreateGroupViewController() { setClassName(kClassName); }

void CreateGroupViewController::registerScreen() {
    ui::ScreenFactory::registerClass<CreateGroupViewController>(kClassName);
}

// The second switch means something different for each type: for a public group whether joining is
// open, for a private one whether members may invite. Public with the switch off gives
// PublicJoinNeedApproval, private with it on gives PrivateMemberCanInvite.
im::ImGroupStyle CreateGroupViewController::groupStyle(bool isPublic, bool isMemberOn) {
    if (isPublic) return isMemberOn ? im::ImGroupStyle::PublicOpenJoin : im::ImGroupStyle::PublicJoinNeedApproval;
    return isMemberOn ? im::ImGroupStyle::PrivateMemberCanInvite : im::ImGroupStyle::PrivateOnlyOwnerInvite;
}

void CreateGroupViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle(MSLocalizedString("title.createGroup"));
    view()->setBackgroundColor(Color::rgb(0.88, 0.88, 0.88));

    rightItem_ = ui::makeButton(Rect::make(0, 0, 60, 44), Color::rgb255(32, 134, 158));
    rightItem_->titleLabel()->font = Font::systemFont(14);
    rightItem_->setTitle(MSLocalizedString("group.create.addOccupant"));
    rightItem_->setTitleColor(Color::white(), ui::ControlStateHighlighted);
    ui::addTarget(*rightItem_, weakAs<CreateGroupViewController>(), &CreateGroupViewController::addContacts);
    rightItem_->layoutIfNeeded();  // the bar draws it as laid out now
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(rightItem_));
    makeForm();
}

void CreateGroupViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
    // Showing the bar can change how much of the view is covered, so the form is placed again.
    viewDidLayoutSubviews();
}

void CreateGroupViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    // The form starts below a navigation bar that covers the view.
    const double top = coveredTop();
    // Layout may run before makeForm has made the form, hence the test. With a height of 667 and
    // 64 covered, the form starts at 64 and is 603 high; the height does not go below 0.
    if (formView_) formView_->setFrame(Rect::make(0, top, view()->width(), std::max(0.0, view()->height() - top)));
}

// Builds the fields and switches inside formView_, so their frames count from the form's top and
// move with it. The first label texts are those that groupTypeChange and groupMemberChange set
// when both switches are off.
void CreateGroupViewController::makeForm() {
    formView_ = std::make_shared<ui::View>(view()->bounds());
    formView_->setBackgroundColor(Color::clear());
    view()->addSubview(formView_);
    const Color lightGray = Color::white(2.0 / 3);

    textField_ = std::make_shared<ui::TextField>(Rect::make(10, 10, 300, 40));
    textField_->layer().borderColor = lightGray;
    textField_->layer().borderWidth = 0.5;
    textField_->layer().cornerRadius = 3;
    // An empty view 5 points wide keeps the text off the border.
    textField_->leftView = std::make_shared<ui::View>(Rect::make(0, 0, 5, 30));
    textField_->leftViewMode = ui::TextFieldViewMode::Always;
    textField_->contentVerticalAlignment = ui::ContentVerticalAlignment::Center;
    textField_->clearButtonMode = ui::TextFieldViewMode::WhileEditing;
    textField_->font = Font::systemFont(15);
    textField_->setBackgroundColor(Color::white());
    textField_->placeholder = MSLocalizedString("group.create.inputName");
    textField_->returnKeyType = ui::ReturnKeyType::Done;
    textField_->delegate = weakAs<ui::TextFieldDelegate>();
    formView_->addSubview(textField_);

    textView_ = std::make_shared<EMTextView>(Rect::make(10, 70, 300, 80));
    textView_->layer().borderColor = lightGray;
    textView_->layer().borderWidth = 0.5;
    textView_->layer().cornerRadius = 3;
    textView_->font = Font::systemFont(14);
    textView_->setBackgroundColor(Color::white());
    textView_->setPlaceholder(MSLocalizedString("group.create.inputDescribe"));
    textView_->returnKeyType = ui::ReturnKeyType::Done;
    textView_->setDelegate(sharedAs<ui::TextViewDelegate>());
    formView_->addSubview(textView_);

    switchView_ = std::make_shared<ui::View>(Rect::make(10, 160, 300, 90));
    switchView_->setBackgroundColor(Color::clear());
    switchView_->addSubview(
        createGroupLabel(Rect::make(0, 0, 100, 35), 14, Color::black(), "group.create.groupPermission"));
    groupTypeSwitch_ = std::make_shared<ui::Switch>(Rect::make(100, 2, 51, 31));
    ui::addTarget(*groupTypeSwitch_, weakAs<CreateGroupViewController>(), &CreateGroupViewController::groupTypeChange,
                  ui::ControlEventValueChanged);
    switchView_->addSubview(groupTypeSwitch_);
    // Starts 5 points right of the switch: 100 + 51 + 5 = 156.
    groupTypeLabel_ = createGroupLabel(Rect::make(groupTypeSwitch_->frame().maxX() + 5, 0, 100, 35), 12,
                                       Color::white(0.5), "group.create.private");
    switchView_->addSubview(groupTypeLabel_);

    groupMemberTitleLabel_ =
        createGroupLabel(Rect::make(0, 55, 100, 35), 14, Color::black(), "group.create.occupantPermissions");
    switchView_->addSubview(groupMemberTitleLabel_);
    groupMemberSwitch_ = std::make_shared<ui::Switch>(Rect::make(100, 57, 51, 31));
    ui::addTarget(*groupMemberSwitch_, weakAs<CreateGroupViewController>(),
                  &CreateGroupViewController::groupMemberChange, ui::ControlEventValueChanged);
    switchView_->addSubview(groupMemberSwitch_);
    groupMemberLabel_ = createGroupLabel(Rect::make(groupMemberSwitch_->frame().maxX() + 5, 55, 150, 35), 12,
                                         Color::white(0.5), "group.create.unallowedOccupantInvite");
    switchView_->addSubview(groupMemberLabel_);
    formView_->addSubview(switchView_);
}

void CreateGroupViewController::addContacts() {
    // While a request is running the chooser does not open, so no second group can be started from
    // it.
    if (create_.isBusy()) return;
    // Only an empty name is refused; one made of spaces passes.
    if (textField_->text().empty()) {
        ui::AlertView::make(MSLocalizedString("prompt"), MSLocalizedString("group.create.inputName"), {},
                            MSLocalizedString("ok"))
            ->show();
        return;
    }
    // Puts the keyboard away before the chooser slides in.
    view()->endEditing(true);
    auto nav = navigationController();
    if (!nav) return;
    // No locked names are set, as a new group has no members yet, so every buddy in the chooser
    // can be ticked.
    auto chooser = std::make_shared<ContactSelectionViewController>();
    chooser->delegate = weakAs<CreateGroupViewController>();
    nav->pushViewController(chooser, true);
}

bool CreateGroupViewController::viewController(EMChooseViewController&, const std::vector<std::any>& sources) {
    std::vector<std::string> invitees;
    for (const auto& buddy : ContactSelectionViewController::buddiesOf(sources)) invitees.push_back(buddy.username);
    createGroupWithInvitees(invitees);
    // Always accepts, so the chooser closes at once while the request goes on. With no buddy
    // chosen the list is empty and the group is still requested.
    return true;
}

void CreateGroupViewController::groupTypeChange() {
    // Set before groupMemberChange runs, which reads it to pick its texts.
    isPublic = groupTypeSwitch_->isOn();
    // The second switch changes its meaning with the type, so its old value must not carry over:
    // "members may invite" would otherwise turn into "open to join". The handler is then called
    // directly, so the texts and isMemberOn are right whether or not setOn reports the change.
    groupMemberSwitch_->setOn(false, false);
    groupMemberChange();
    groupTypeLabel_->setText(MSLocalizedString(isPublic ? "group.create.public" : "group.create.private"));
}

void CreateGroupViewController::groupMemberChange() {
    const bool on = groupMemberSwitch_->isOn();
    if (isPublic) {
        groupMemberTitleLabel_->setText(MSLocalizedString("group.create.occupantJoinPermissions"));
        groupMemberLabel_->setText(MSLocalizedString(on ? "group.create.open" : "group.create.needApply"));
    } else {
        groupMemberTitleLabel_->setText(MSLocalizedString("group.create.occupantPermissions"));
        groupMemberLabel_->setText(
            MSLocalizedString(on ? "group.create.allowedOccupantInvite" : "group.create.unallowedOccupantInvite"));
    }
    // Kept for createGroupWithInvitees, which reads this value and isPublic, not the switches.
    isMemberOn = on;
}

void CreateGroupViewController::createGroupWithInvitees(const std::vector<std::string>& invitees) {
    if (create_.isBusy()) return;
    auto client = im::ImClient::shared();
    const auto login = client->loginInfo();
    const std::string name = textField_->text();
    // Values go in by order: login "ann" and group "Tea" fill the first placeholder with ann and
    // the second with Tea. Without a login the first one is filled with nothing.
    const std::string welcome =
        ZVChatGroupsFormat(MSLocalizedString("group.somebodyInvite"), {login ? login->username : std::string(), name});
    im::ImGroupStyleSetting setting;
    setting.groupStyle = groupStyle(isPublic, isMemberOn);

    std::weak_ptr<CreateGroupViewController> weak = weakAs<CreateGroupViewController>();
    // Used in two places, given to create_ and called for an answer without a group, so it looks
    // up the screen itself and does nothing if that is gone. It undoes what the start of the
    // request did: the progress view goes and the button works again.
    auto failed = [weak] {
        auto self = weak.lock();
        if (!self) return;
        ZVChatHud::hideHud(*self);
        ZVChatHud::showHint(MSLocalizedString("group.create.fail"));
        self->rightItem_->setEnabled(true);
    };
    // begin comes before the request because the answer needs the ticket to prove that it belongs
    // to this attempt.
    const auto ticket = create_.begin(failed);
    rightItem_->setEnabled(false);
    ZVChatHud::showHudInView(*this, view().get(), MSLocalizedString("group.create.ongoing"));
    client->asyncCreateGroup(name, textView_->text(), invitees, welcome, setting,
                             [weak, ticket, failed](std::optional<im::ImGroup> group, std::optional<im::ImError> e) {
                                 auto self = weak.lock();
                                 // finish is asked before anything is touched: an answer whose
                                 // ticket it does not accept, or one for a screen that is gone,
                                 // changes neither the progress view nor the button.
                                 if (!self || !self->create_.finish(ticket)) return;
                                 // An answer with neither an error nor a group counts as a failure
                                 // too.
                                 if (e || !group) {
                                     MSLOG_INFO("the group was not made: %s", e ? e->description.c_str() : "no group");
                                     return failed();
                                 }
                                 ZVChatHud::hideHud(*self);
                                 self->rightItem_->setEnabled(true);
                                 self->leave();
                             });
}

// Finds this screen in the navigation stack and pops to the one below it, which also removes
// whatever lies above. With list, form and chooser on the stack the user ends at the list.
void CreateGroupViewController::leave() {
    auto nav = navigationController();
    if (!nav) return;
    // Back to the screen that opened the form, whatever came over it since.
    const auto& stack = nav->viewControllers();
    auto at = std::find_if(stack.begin(), stack.end(), [this](const auto& vc) { return vc.get() == this; });
    // The user may have gone back before the answer came; the form is then no longer on the stack
    // and nothing is popped.
    if (at == stack.end()) return;
    // As the first screen it has none below it, and std::prev of begin would be undefined.
    if (at == stack.begin()) return;
    nav->popToViewController(std::prev(at)->get(), true);
}

bool CreateGroupViewController::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

// The description's return key closes the keyboard, and false keeps the line break out of the
// text. Only a replacement that is exactly one line break is caught; pasted text with breaks
// inside goes in unchanged.
bool CreateGroupViewController::shouldChangeText(ui::TextView& textView, ui::TextRange,
                                                 const std::string& replacement) {
    if (replacement == "\n") {
        textView.resignFirstResponder();
        return false;
    }
    return true;
}
