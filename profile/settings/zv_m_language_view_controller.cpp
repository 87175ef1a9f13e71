/*
 * Offers the supported languages as a table with a checkmark and switches the app only when the
 * choice is confirmed. Tapping a row merely changes lang and redraws the table;
 * confirmToChangeLanguage passes lang to the language manager, while the back button drops the
 * choice. Setup is split into steps that build on each other: msComInit creates the views that
 * msBind, msStyleInit and msLangInit use without checking.
 */
#include "profile/settings/zv_m_language_view_controller.h"

#include <algorithm>

#include "foundation/hubs/zv_app_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "profile/settings/zv_settings_screens.h"
#include "shell/lang/zv_lang_mgr.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

ZVMLanguageViewController::ZVMLanguageViewController() { setClassName(kClassName); }

void ZVMLanguageViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVMLanguageViewController>(kClassName);
}

const std::vector<std::string>& ZVMLanguageViewController::supportLangCodes() {
    // The order matters: a row number indexes both this list and the names in supportLangAry. A
    // new language has to go in at the same position in both.
    static const std::vector<std::string> codes = {ZVLangMgr::kChinese, ZVLangMgr::kEnglish};
    return codes;
}

void ZVMLanguageViewController::msComInit() {
    ZVMBaseViewController::msComInit();
    auto& root = *view();
    tableView = ZVMakeSettingsTable(root);
    auto bar = ZVMakeSettingsTitleBar(root);
    topView = bar.view;
    titleLabel = bar.title;
    backBtn = bar.back;
    // The width of 80 is provisional; msLangInit fits the button to its title.
    confirmBtn = ui::makeButton(Rect::make(topView->width() - 80, 20, 80, 44), Color::white());
    topView->addSubview(confirmBtn);
}

void ZVMLanguageViewController::msDataInit() {
    // Starts from the language in use, so its row is checked at first and confirming without a tap
    // passes on the same code. If that code is not in supportLangCodes, no row is checked.
    lang = MSLocalizable::shared().language();
    supportLangAry = {"简体中文", "English"};
}

void ZVMLanguageViewController::msBind() {
    ZVMBaseViewController::msBind();
    tableView->dataSource = weakAs<ui::TableViewDataSource>();
    tableView->setDelegate(sharedAs<ui::TableViewDelegate>());
    ui::addTarget(*backBtn, weakAs<ZVMLanguageViewController>(), &ZVMLanguageViewController::clickToGoBack);
    ui::addTarget(*confirmBtn, weakAs<ZVMLanguageViewController>(),
                  &ZVMLanguageViewController::confirmToChangeLanguage);
}

void ZVMLanguageViewController::msStyleInit() {
    ZVMBaseViewController::msStyleInit();
    showMode = kShowNone;
    topView->setBackgroundColor(Color::rgb255(28, 192, 25));
    backBtn->tintColor = Color::white().withAlpha(0.9);
    confirmBtn->setTitleColor(Color::white().withAlpha(0.6), ui::ControlStateHighlighted);
    confirmBtn->tintColor = Color::white().withAlpha(0.9);
}

void ZVMLanguageViewController::msLangInit() {
    // The title must be set before the button is measured below. A title 40 wide gives a button of
    // 56, placed at x = 264 in a bar of 320; one 20 wide would give 36 and is raised to 44, which
    // keeps it easy to tap.
    confirmBtn->setTitle(MSLocalizedString("ZVMLanguageViewController.confirmBtn.text"));
    titleLabel->setText(MSLocalizedString("ZVMLanguageViewController.titleLabel.text"));
    // As wide as its title, at the bar's right edge.
    const double width = std::max(44.0, confirmBtn->sizeThatFits({}).width + 16);
    confirmBtn->setFrame(Rect::make(topView->width() - width, 20, width, 44));
}

// The rows are counted from the names, while cellForRow also reads the codes with at(), which
// throws if that list is shorter.
int ZVMLanguageViewController::numberOfRows(ui::TableView&, int) { return static_cast<int>(supportLangAry.size()); }

std::shared_ptr<ui::TableViewCell> ZVMLanguageViewController::cellForRow(ui::TableView& table,
                                                                         const ui::IndexPath& ip) {
    auto cell = table.dequeueReusableCell("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    cell->textLabel()->setText(supportLangAry.at(ip.row));
    // Set for both cases, because a reused cell may still carry the checkmark of the row it showed
    // before.
    cell->accessoryType = supportLangCodes().at(ip.row) == lang ? ui::TableViewCellAccessory::Checkmark
                                                                : ui::TableViewCellAccessory::None;
    return cell;
}

void ZVMLanguageViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    if (ip.row < 0 || ip.row >= static_cast<int>(supportLangCodes().size())) return;
    lang = supportLangCodes()[ip.row];
    // The whole table is redrawn so that the old row loses its checkmark as the new one gains it.
    table.reloadData();
}

void ZVMLanguageViewController::clickToGoBack() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void ZVMLanguageViewController::confirmToChangeLanguage() {
    // The language manager logs the change, switches the texts and the web
    // hosts of the edition, lets the home tab offer the sign-in again and
    // puts a new root tab bar, built in the new language, on the window.
    if (ZVAppInstance::langMgr()->chooseLanguage(lang)) return;
    // Reached only when chooseLanguage returns false; the screen then just closes. After true
    // there is nothing to pop, since the window already has its new root.
    clickToGoBack();
}
