#pragma once
#include <memory>
#include <string>

#include "platform/im/im_group.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view_controller.h"

// Changes a group's subject; only the owner can (for anyone else the field
// is read-only and there is no save). Save sends the text as typed and goes
// back once the IM server renamed the group; an empty (or blank) subject is
// refused at once, and a refused change is told while the screen stays with
// the text.
class GroupSubjectChangingViewController : public platform::ui::ViewController, public platform::ui::TextFieldDelegate {
public:
    static constexpr const char* kClassName = "GroupSubjectChangingViewController";

    GroupSubjectChangingViewController();
    static std::shared_ptr<GroupSubjectChangingViewController> initWithGroup(const platform::im::ImGroup& group);
    static void registerScreen();

    platform::im::ImGroup group;
    bool isOwner = false;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void save();
    void saveSubject();
    void back();
    bool isSaving() const { return saving_; }

    const std::shared_ptr<platform::ui::TextField>& subjectField() const { return subjectField_; }

    // TextFieldDelegate
    bool textFieldShouldReturn(platform::ui::TextField& field) override;

private:
    std::shared_ptr<platform::ui::TextField> subjectField_;
    bool saving_ = false;
};
