#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/table_view.h"
#include "shell/base/zv_base_view_controller.h"

namespace platform::ui {
class Button;
class Label;
class Switch;
class View;
}  // namespace platform::ui

// The chat push settings, opened from the settings screen: whether a push
// shows the message's text, and when pushes may disturb (all day quiet, quiet
// at night from 22 to 7, never quiet). The values are the IM client's push
// options, read each time the screen has appeared; save uploads what changed
// to the IM server and goes back once the server took it (a refused upload
// is shown and the screen stays); back discards the choices.
class PushNotificationViewController : public ZVBaseViewController,
                                       public platform::ui::TableViewDataSource,
                                       public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "PushNotificationViewController";
    static constexpr double kTitleBarHeight = 64;
    static constexpr int kNightStart = 22;
    static constexpr int kNightEnd = 7;

    PushNotificationViewController();
    static std::shared_ptr<PushNotificationViewController> initWithStyle(platform::ui::TableViewStyle style);
    static void registerScreen();

    int pushDisplayStyle = 0;
    int noDisturbStatus = 0;
    int noDisturbingStart = 0;
    int noDisturbingEnd = 0;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void msLangInit() override;

    void refreshPushOptions();
    void pushDisplayChanged();
    void onBtnBack();
    void onBtnSave();
    void savePushOptions();
    // Waiting for the server's answer to a save.
    bool isSaving() const { return saving_; }

    const std::shared_ptr<platform::ui::Switch>& pushDisplaySwitch();
    const std::shared_ptr<platform::ui::TableView>& tableView();
    std::shared_ptr<platform::ui::View> viewNavigation;
    std::shared_ptr<platform::ui::Button> btnBack, btnSave;
    std::shared_ptr<platform::ui::Label> labelTitle;

    // TableViewDataSource / TableViewDelegate
    int numberOfSections(platform::ui::TableView&) override { return 2; }
    int numberOfRows(platform::ui::TableView&, int section) override { return section == 0 ? 1 : 3; }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath&) override;
    std::optional<std::string> titleForHeader(platform::ui::TableView&, int section) override;
    bool canEditRow(platform::ui::TableView&, const platform::ui::IndexPath& ip) override { return ip.section == 1; }
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 50; }
    double heightForHeader(platform::ui::TableView&, int section) override { return section == 0 ? 0 : 30; }
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath&) override;

private:
    std::shared_ptr<platform::ui::Switch> pushDisplaySwitch_;
    std::shared_ptr<platform::ui::TableView> tableView_;
    bool tableAdded_ = false;
    bool saving_ = false;
};
