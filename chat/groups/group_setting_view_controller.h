#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/im/im_group.h"
#include "platform/ui/table_view.h"
#include "shell/base/zv_base_view_controller.h"

namespace platform::ui {
class Button;
class Label;
class Switch;
class View;
}  // namespace platform::ui

// A group's message settings, opened from the group detail: whether the
// group's messages come with a prompt (its pushes), and for a member who is
// not the owner whether they are blocked altogether. The owner's push switch
// takes effect at once; a member's changes when they press save. Every
// change is reported once the IM server answered: a refused one shows
// "group.setting.fail" (the owner's switch goes back), an accepted one
// "group.setting.success" and becomes the screen's saved state.
class GroupSettingViewController : public ZVBaseViewController,
                                   public platform::ui::TableViewDataSource,
                                   public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "GroupSettingViewController";
    static constexpr double kNavigationHeight = 64;

    GroupSettingViewController();
    static std::shared_ptr<GroupSettingViewController> initWithGroup(const platform::im::ImGroup& group);
    static void registerScreen();

    platform::im::ImGroup group;  // its push and blocked flags are the saved state
    bool isOwner = false;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void msLangInit() override;

    void onBtnSave();
    void onBtnBack();
    void back() { onBtnBack(); }
    void pushSwitchChanged();
    void blockSwitchChanged();
    void saveAction();
    // Asks the IM server to ignore (or stop ignoring) the group's pushes;
    // `done` hears whether it did.
    void isIgnoreGroup(bool ignore, std::function<void(bool ok)> done = {});
    // Waiting for the IM server's answers to a save.
    bool isSaving() const { return saving_ > 0; }

    const std::shared_ptr<platform::ui::Switch>& pushSwitch();
    const std::shared_ptr<platform::ui::Switch>& blockSwitch();
    const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
    std::shared_ptr<platform::ui::View> viewNavigation;
    std::shared_ptr<platform::ui::Button> btnBack, btnSave;
    std::shared_ptr<platform::ui::Label> labelTitle;

    // TableViewDataSource / TableViewDelegate
    int numberOfRows(platform::ui::TableView&, int) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath&) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 50; }
    void didSelectRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override {
        table.deselectRow(ip, true);
    }

private:
    enum class Row { Push, Block };
    Row rowAt(int row) const;
    void saveFinished(bool ok);
    std::shared_ptr<platform::ui::Switch> pushSwitch_, blockSwitch_;
    std::shared_ptr<platform::ui::TableView> tableView_;
    int saving_ = 0;
    bool saveFailed_ = false;
};
