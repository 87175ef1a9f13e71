#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/alert.h"
#include "platform/ui/table_view.h"
#include "profile/settings/zv_me_setting_cell.h"
#include "shell/base/zv_m_base_view_controller.h"

class ZVUserSetting;

namespace platform::ui {
class Button;
class Label;
}  // namespace platform::ui

namespace platform::widgets {
class ProgressHUD;
}

// The settings screen of the international edition: a grouped table of the
// app hub's settings model (spoken prompts and automatic counting as
// switches, the prompt voice as a text row), rebuilt from the stored values
// at every appearance, and below it one button that signs in or out. Its
// title follows the signed-in state at every appearance.
//
// Every switch row stores what it shows when tapped. Signing out goes
// through ZVSignOut (the international settings cause) and ends on a fresh
// root tab bar; only a refusal by the server keeps the user signed in.
class ZVSettingForeViewController : public ZVMBaseViewController,
                                    public platform::ui::TableViewDataSource,
                                    public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ZVSettingForeViewController";
    static constexpr const char* kVoiceKey = "VOICE_BROADCAST_IS_ON_KEY";
    static constexpr const char* kAutoPedometerKey = "autopedometeropen";
    static constexpr const char* kVoiceTypeKey = "BROADCAST_VOICE_TYPE_KEY";

    ZVSettingForeViewController();
    ~ZVSettingForeViewController() override;
    static void registerScreen();

    void msComInit() override;
    void msDataInit() override;
    void msBind() override;
    void msStyleInit() override;
    void msLangInit() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // ---- table
    int numberOfSections(platform::ui::TableView&) override;
    int numberOfRows(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath&) override;
    std::optional<std::string> titleForHeader(platform::ui::TableView&, int section) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 50; }
    double heightForHeader(platform::ui::TableView&, int) override { return 10; }
    double heightForFooter(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::View> viewForFooter(platform::ui::TableView&, int section) override;
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath&) override;

    // ---- actions
    void clickToGoBack();
    void clickToChangeLoginStatus();
    void chooseVoiceLanguageType(const std::string& type);
    void loadPrefrenceData();

    // ---- views and state
    std::shared_ptr<platform::ui::View> topView;
    std::shared_ptr<platform::ui::Label> titleLabel;
    std::shared_ptr<platform::ui::Button> backBtn;
    std::shared_ptr<platform::ui::TableView> tableView;
    std::shared_ptr<platform::ui::View> footView;
    std::shared_ptr<platform::ui::Button> logoutBtn;
    std::shared_ptr<ZVUserSetting> setting;
    std::vector<std::vector<ZVMeSettingCellModel>> settingsModelAry;
    std::shared_ptr<platform::widgets::ProgressHUD> hud;

private:
    void makeFootView();
    void showSignInState();
    void signOut();
    void signOutEnded(bool signedOut);
    bool signingOut_ = false;
};
