#pragma once
#include <memory>
#include <string>
#include <vector>

#include "chat/contacts/chat_ui_base.h"
#include "chat/groups/em_choose_view_controller.h"
#include "chat/groups/group_request.h"
#include "platform/im/im_group.h"
#include "platform/ui/text_input.h"

namespace platform::ui {
class Button;
class Label;
class Switch;
}  // namespace platform::ui
class EMTextView;

// The form of a new IM group: a name, a description and two switches (public
// or private; who may invite, or who may join). The bar's button opens the
// member chooser; once the members are chosen the group is made with them
// and a welcome text. The screen shows the work going on, goes back to the
// list once the group exists, and stays with the form when it could not be
// made.
class CreateGroupViewController : public BaseViewController,
                                  public EMChooseViewDelegate,
                                  public platform::ui::TextFieldDelegate,
                                  public platform::ui::TextViewDelegate {
public:
    static constexpr const char* kClassName = "CreateGroupViewController";

    CreateGroupViewController();
    static void registerScreen();

    bool isPublic = false;
    bool isMemberOn = false;

    // The style the two switches give: 0 private, only the owner invites; 1
    // private, members invite; 2 public, joining needs approval; 3 open.
    static platform::im::ImGroupStyle groupStyle(bool isPublic, bool isMemberOn);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void addContacts();
    void groupTypeChange();
    void groupMemberChange();
    // EMChooseViewDelegate: the chooser's buddies become the new group's
    // members.
    bool viewController(EMChooseViewController&, const std::vector<std::any>& didFinishSelectedSources) override;
    // Makes the group with the chosen members' user names, in order.
    void createGroupWithInvitees(const std::vector<std::string>& invitees);
    bool isCreating() const { return create_.isBusy(); }

    const std::shared_ptr<platform::ui::TextField>& textField() const { return textField_; }
    const std::shared_ptr<EMTextView>& textView() const { return textView_; }
    const std::shared_ptr<platform::ui::View>& switchView() const { return switchView_; }
    const std::shared_ptr<platform::ui::Switch>& groupTypeSwitch() const { return groupTypeSwitch_; }
    const std::shared_ptr<platform::ui::Label>& groupTypeLabel() const { return groupTypeLabel_; }
    const std::shared_ptr<platform::ui::Label>& groupMemberTitleLabel() const { return groupMemberTitleLabel_; }
    const std::shared_ptr<platform::ui::Switch>& groupMemberSwitch() const { return groupMemberSwitch_; }
    const std::shared_ptr<platform::ui::Label>& groupMemberLabel() const { return groupMemberLabel_; }
    const std::shared_ptr<platform::ui::Button>& rightItem() const { return rightItem_; }

    // TextFieldDelegate
    bool textFieldShouldReturn(platform::ui::TextField&) override;
    // TextViewDelegate
    bool shouldChangeText(platform::ui::TextView&, platform::ui::TextRange, const std::string& replacement) override;

private:
    void makeForm();
    void leave();
    std::shared_ptr<platform::ui::View> formView_;
    std::shared_ptr<platform::ui::TextField> textField_;
    std::shared_ptr<EMTextView> textView_;
    std::shared_ptr<platform::ui::View> switchView_;
    std::shared_ptr<platform::ui::Switch> groupTypeSwitch_, groupMemberSwitch_;
    std::shared_ptr<platform::ui::Label> groupTypeLabel_, groupMemberTitleLabel_, groupMemberLabel_;
    std::shared_ptr<platform::ui::Button> rightItem_;
    GroupRequest create_;
};
