/*
 * Shows a settings table whose rows come from the app hub's settings model, with a sign-in or
 * sign-out button as the footer of its last section. loadPrefrenceData copies the model into row
 * lists that the table callbacks read, and it runs again at every appearance and after a new voice
 * is chosen. Taps write to the user defaults, and the hub's model is dropped when it has to be
 * rebuilt from them. Signing out passes through a sheet and an alert before the request starts,
 * and signingOut_ covers the time until its answer.
 */
#include "profile/settings/zv_setting_fore_view_controller.h"

#include <nlohmann/json.hpp>

#include "account/session/zv_sign_out.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/models/zv_user_setting.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/widgets/hud.h"
#include "profile/settings/zv_settings_screens.h"
#include "shell/base/zv_prompt.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {

const Color kForeGreen = Color::rgb255(28, 192, 25);
const Color kForeGreenPressed = Color::rgb255(36, 168, 34);
constexpr double kForeFootHeight = 75;

}  // namespace

ZVSettingForeViewController::ZVSettingForeViewController() { setClassName(kClassName); }

ZVSettingForeViewController::~ZVSettingForeViewController() = default;

void ZVSettingForeViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVSettingForeViewController>(kClassName);
}

// ---- the build steps

void ZVSettingForeViewController::msComInit() {
    ZVMBaseViewController::msComInit();
    auto& root = *view();
    tableView = ZVMakeSettingsTable(root);
    auto bar = ZVMakeSettingsTitleBar(root);
    topView = bar.view;
    titleLabel = bar.title;
    backBtn = bar.back;
}

void ZVSettingForeViewController::msDataInit() { loadPrefrenceData(); }

void ZVSettingForeViewController::msBind() {
    ZVMBaseViewController::msBind();
    // This controller owns the table, so the table gets its data source as a weak pointer; a
    // strong one would keep both alive in a cycle.
    tableView->dataSource = weakAs<ui::TableViewDataSource>();
    tableView->setDelegate(sharedAs<ui::TableViewDelegate>());
    ui::addTarget(*backBtn, weakAs<ZVSettingForeViewController>(), &ZVSettingForeViewController::clickToGoBack);
}

void ZVSettingForeViewController::msStyleInit() {
    ZVMBaseViewController::msStyleInit();
    showMode = kShowNone;
    topView->setBackgroundColor(kForeGreen);
}

// Before the footer exists, showSignInState finds no button and does nothing, so this step may run
// ahead of the table's first footer request.
void ZVSettingForeViewController::msLangInit() {
    if (titleLabel) titleLabel->setText(MSLocalizedString("ZVSettingForeViewController.navTitleLabel.text"));
    showSignInState();
}

// Turns the model's items into one row list per section. The table isn't told, so a caller that
// changes the data after the table is showing must call reloadData itself.
void ZVSettingForeViewController::loadPrefrenceData() {
    setting = ZVAppInstance::meSettingsModel();
    // Cleared ahead of the check, so a missing or malformed model leaves no rows instead of the
    // previous ones.
    settingsModelAry.clear();
    if (!setting || !setting->settingItems.is_array()) return;
    for (const auto& section : setting->settingItems) {
        std::vector<ZVMeSettingCellModel> rows;
        if (section.is_array())
            for (const auto& item : section) rows.push_back(ZVMeSettingCellModel::fromItem(item));
        // A section that isn't an array still adds an empty list; skipping it would shift the
        // later sections away from their names.
        settingsModelAry.push_back(std::move(rows));
    }
}

void ZVSettingForeViewController::viewWillAppear(bool animated) {
    ZVMBaseViewController::viewWillAppear(animated);
    // The data has to be loaded before reloadData, which makes the table ask for counts and cells
    // from settingsModelAry.
    loadPrefrenceData();
    tableView->reloadData();
    showSignInState();
}

void ZVSettingForeViewController::viewDidDisappear(bool animated) {
    ZVMBaseViewController::viewDidDisappear(animated);
    // The next appearance reads the stored values again.
    ZVAppInstance::resetMeSettingModel();
}

// ---- table

int ZVSettingForeViewController::numberOfSections(ui::TableView&) {
    // The section count comes from the names, while the rows come from the items, so the two lists
    // have to run in the same order.
    return setting && setting->sectionNames.is_array() ? static_cast<int>(setting->sectionNames.size()) : 0;
}

// A named section without a matching item list counts zero rows, so the table has no reason to ask
// cellForRow for it, where at() would throw.
int ZVSettingForeViewController::numberOfRows(ui::TableView&, int section) {
    return section >= 0 && section < static_cast<int>(settingsModelAry.size())
               ? static_cast<int>(settingsModelAry[section].size())
               : 0;
}

std::shared_ptr<ui::TableViewCell> ZVSettingForeViewController::cellForRow(ui::TableView& table,
                                                                           const ui::IndexPath& ip) {
    return ZVMeSettingCell::cellWithModel(table, settingsModelAry.at(ip.section).at(ip.row));
}

// An index past the names, or a name that isn't a string, gives a section without a title.
std::optional<std::string> ZVSettingForeViewController::titleForHeader(ui::TableView&, int section) {
    const Json& names = setting->sectionNames;
    if (section < 0 || section >= static_cast<int>(names.size()) || !names[section].is_string()) return std::nullopt;
    return names[section].get<std::string>();
}

// With two sections, section 0 gets a height of 0 and section 1 gets 75. The test must match the
// one in viewForFooter, or the button would have a view without room or room without a view.
double ZVSettingForeViewController::heightForFooter(ui::TableView& table, int section) {
    return section == numberOfSections(table) - 1 ? kForeFootHeight : 0;
}

std::shared_ptr<ui::View> ZVSettingForeViewController::viewForFooter(ui::TableView& table, int section) {
    if (section != numberOfSections(table) - 1) return nullptr;
    // Built at the first request and then reused, so the button and its target survive each
    // reloadData.
    if (!footView) makeFootView();
    return footView;
}

void ZVSettingForeViewController::makeFootView() {
    const double w = tableView->width();
    footView = ui::make<ui::View>(Rect::make(0, 0, w, kForeFootHeight));
    footView->setBackgroundColor(Color::clear());
    footView->userInteractionEnabled = true;
    // Margins of 20 on every side leave a button 75 - 40 = 35 points high.
    logoutBtn = ui::makeButton(Rect::make(20, 20, w - 40, kForeFootHeight - 40), Color::white(), kForeGreen);
    logoutBtn->setBackgroundColor(kForeGreenPressed, ui::ControlStateHighlighted);
    logoutBtn->layer().cornerRadius = 5;
    logoutBtn->setClipsToBounds(true);
    logoutBtn->titleLabel()->font = platform::Font::named("Heiti SC", 14);
    ui::addTarget(*logoutBtn, weakAs<ZVSettingForeViewController>(),
                  &ZVSettingForeViewController::clickToChangeLoginStatus);
    footView->addSubview(logoutBtn);
    // Earlier calls found no button to label, so the new one gets its title here.
    showSignInState();
}

void ZVSettingForeViewController::showSignInState() {
    // Chosen at every appearance: a sign-in or sign-out elsewhere while the
    // screen lived is shown as it is now.
    if (logoutBtn)
        logoutBtn->setTitle(ZVAppInstance::hasLogin() ? MSLocalizedString("common.logout3")
                                                      : MSLocalizedString("login"));
}

// Flips the row's switch first and then stores the flipped state: a voice switch that is off turns
// on and is stored as 1. What a row means depends on its position in section 0, so reordering the
// model's items means changing the cases here too.
void ZVSettingForeViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<ZVMeSettingCell>(table.cellForRow(ip));
    if (cell && cell->switchView) cell->switchView->setOn(!cell->switchView->isOn(), true);
    if (ip.section != 0) return;
    auto& defaults = platform::UserDefaults::standard();
    switch (ip.row) {
        case 0:
            // This value is stored as an integer, the one in the next case as the text yes or no;
            // readers of each key depend on that form.
            if (cell && cell->switchView) defaults.setInteger(kVoiceKey, cell->switchView->isOn() ? 1 : 0);
            break;
        case 1:
            // Stored as shown, in the form the launch and the other edition read.
            if (cell && cell->switchView)
                defaults.setString(kAutoPedometerKey, cell->switchView->isOn() ? "yes" : "no");
            break;
        case 2: {
            std::weak_ptr<ZVSettingForeViewController> weak = weakAs<ZVSettingForeViewController>();
            // Builds one handler per language. The captured pointer stays valid after this method
            // returns because both arguments are string literals, and the weak reference lets the
            // sheet outlast the screen.
            auto voice = [weak](const char* type) {
                return [weak, type] {
                    if (auto self = weak.lock()) self->chooseVoiceLanguageType(type);
                };
            };
            ZVPrompt::sheet(view().get(), "", {MSLocalizedString("common.cancel"), nullptr},
                            {{"中文", voice("中文")}, {"English", voice("English")}});
            break;
        }
        default: break;
    }
}

// ---- actions

void ZVSettingForeViewController::clickToGoBack() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

// The order matters: store the choice, drop the hub's model, then load and redraw. Loading before
// the reset could bring back a model built from the old voice.
void ZVSettingForeViewController::chooseVoiceLanguageType(const std::string& type) {
    platform::UserDefaults::standard().setString(kVoiceTypeKey, type);
    ZVAppInstance::resetMeSettingModel();
    loadPrefrenceData();
    tableView->reloadData();
}

// Signed out, this opens the sign-in screen. Signed in, it asks twice, first with a sheet and then
// with an alert, and the alert's confirm button alone leads to signOut.
void ZVSettingForeViewController::clickToChangeLoginStatus() {
    if (!ZVAppInstance::hasLogin()) {
        // The screen's class name is looked up in the localized strings, so each language's table
        // needs a valid entry; with no screen created, nothing is pushed.
        auto screen = ui::ScreenFactory::create(MSLocalizedString("vc.login"));
        if (auto nav = navigationController(); nav && screen) nav->pushViewController(screen, true);
        return;
    }
    std::weak_ptr<ZVSettingForeViewController> weak = weakAs<ZVSettingForeViewController>();
    auto confirm = [weak] {
        if (!weak.lock()) return;
        ZVPrompt::alert(
            "", MSLocalizedString("common.sureAboutLogout.text"), {MSLocalizedString("common.cancel"), nullptr},
            {{MSLocalizedString("common.confirm"), ZVPrompt::call(weak, &ZVSettingForeViewController::signOut)}});
    };
    ZVPrompt::sheet(view().get(), "", {MSLocalizedString("common.cancel"), nullptr},
                    {{MSLocalizedString("common.logout2"), confirm}});
}

void ZVSettingForeViewController::signOut() {
    // A second confirmation while a request is running is ignored; signOutEnded clears the flag
    // for either outcome, so a refused sign-out can be tried again.
    if (signingOut_) return;
    signingOut_ = true;
    hud = platform::widgets::ProgressHUD::showHUDAddedTo(view().get(), true);
    std::weak_ptr<ZVSettingForeViewController> weak = weakAs<ZVSettingForeViewController>();
    // The weak reference lets the screen go away during the request; its answer then finds no
    // screen to update.
    ZVSignOutFromSettings(ZVSignOut::Cause::InternationalSettings, [weak](bool signedOut) {
        if (auto self = weak.lock()) self->signOutEnded(signedOut);
    });
}

// The outcome isn't needed here: after a refusal the screen is usable again, and after a success
// ZVSignOutFromSettings replaces the whole root.
void ZVSettingForeViewController::signOutEnded(bool) {
    signingOut_ = false;
    if (hud) hud->hide(true);
    hud.reset();
}
