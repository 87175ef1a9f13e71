/*
 * Edits a group's subject in one text field and has the IM client rename the group. initWithGroup
 * copies the group and decides ownership, viewDidLoad builds the field and, for the owner, the
 * save button, and save() leads to saveSubject, which sends one rename at a time. A success
 * replaces `group` with the server's answer and leaves through the same back() as the back button;
 * a failure leaves the screen ready for another try.
 */
#include "chat/groups/group_subject_changing_view_controller.h"

#include "chat/contacts/chat_ui_base.h"
#include "chat/groups/chat_groups_images.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/im/im_client.h"
#include "platform/ui/controls.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"

namespace ui = platform::ui;
namespace im = platform::im;
using platform::Color;
using platform::Rect;

namespace {

// True for an empty text as well, since the search finds nothing there: "" and "  " are blank, "
// a" is not.
bool subjectIsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

GroupSubjectChangingViewController::GroupSubjectChangingViewController() { setClassName(kClassName); }

std::shared_ptr<GroupSubjectChangingViewController> GroupSubjectChangingViewController::initWithGroup(
    const im::ImGroup& group) {
    auto screen = std::make_shared<GroupSubjectChangingViewController>();
    screen->group = group;
    auto info = im::ImClient::shared()->loginInfo();
    // `info` is tested first because it may be null; the test for an empty owner keeps a group
    // without an owner from matching an empty username.
    screen->isOwner = info && !group.owner.empty() && group.owner == info->username;
    return screen;
}

void GroupSubjectChangingViewController::registerScreen() {
    ui::ScreenFactory::registerClass<GroupSubjectChangingViewController>(kClassName);
}

void GroupSubjectChangingViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    setTitle(MSLocalizedString("title.groupSubjectChanging"));
    std::weak_ptr<GroupSubjectChangingViewController> weak = weakAs<GroupSubjectChangingViewController>();

    auto backButton = ui::makeButton(Rect::make(0, 0, 44, 44));
    backButton->setImage(ZVChatGroupsImage("back.png"));
    ui::addTarget(*backButton, weak, &GroupSubjectChangingViewController::back);
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(backButton));
    // The layout reads isOwner here and for the field below, so it must be set before the view
    // loads.
    if (isOwner) {
        auto saveItem = ui::BarButtonItem::withTitle(MSLocalizedString("save"), ui::BarButtonItemStyle::Plain,
                                                     [weak](ui::BarButtonItem&) {
                                                         if (auto self = weak.lock()) self->save();
                                                     });
        saveItem->tintColor = Color::rgb255(32, 134, 158);
        navigationItem().setRightBarButtonItem(saveItem);
    }

    const double w = view()->width();
    subjectField_ = std::make_shared<ui::TextField>();
    subjectField_->setFrame(Rect::make(20, 80, w - 40, 40));
    subjectField_->layer().cornerRadius = 5;
    subjectField_->layer().borderWidth = 1;
    subjectField_->placeholder = MSLocalizedString("GroupSubjectChangingViewController.subjectField.placeholder");
    subjectField_->setText(group.groupSubject);
    subjectField_->setEnabled(isOwner);
    subjectField_->leftView = std::make_shared<ui::View>(Rect::make(0, 0, 5, 40));
    subjectField_->leftViewMode = ui::TextFieldViewMode::Always;
    // The field is w - 40 wide, so a 5-wide spacer at its right edge starts at w - 45: 275 of 280
    // in a 320-wide view.
    subjectField_->rightView = std::make_shared<ui::View>(Rect::make(w - 45, 0, 5, 40));
    subjectField_->rightViewMode = ui::TextFieldViewMode::Always;
    subjectField_->delegate = weakAs<ui::TextFieldDelegate>();
    view()->addSubview(subjectField_);
}

void GroupSubjectChangingViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, animated);
}

bool GroupSubjectChangingViewController::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

void GroupSubjectChangingViewController::save() { saveSubject(); }

// The screen goes back once the IM server renamed the group.
void GroupSubjectChangingViewController::saveSubject() {
    // Ownership is checked here too, as save() is public and can be called without the button.
    // saving_ keeps a second press from sending another rename before the first is answered.
    if (!isOwner || saving_) return;
    const std::string subject = subjectField_->text();
    if (subjectIsBlank(subject)) {
        ZVChatHud::showHint(MSLocalizedString("group.subject.empty"));
        return;
    }
    saving_ = true;
    std::weak_ptr<GroupSubjectChangingViewController> weak = weakAs<GroupSubjectChangingViewController>();
    im::ImClient::shared()->asyncChangeGroupSubject(
        group.groupId, subject, [weak](std::optional<im::ImGroup> renamed, std::optional<im::ImError> error) {
            auto self = weak.lock();
            if (!self) return;
            // Cleared before the outcome is looked at, so that a refused change can be sent again.
            self->saving_ = false;
            if (error || !renamed) {
                ZVChatHud::showHint(MSLocalizedString("group.subject.fail"));
                return;
            }
            self->group = *renamed;
            self->back();
        });
}

void GroupSubjectChangingViewController::back() {
    // The field is null until viewDidLoad has run, and back() may be called earlier.
    if (subjectField_ && subjectField_->isFirstResponder()) subjectField_->resignFirstResponder();
    if (auto* nav = navigationController()) nav->popViewController(true);
}
