/*
 * Lets the user edit a local copy of the IM client's push options and uploads it on save. Each
 * appearance runs refreshPushOptions, which fills the public fields, and then reloads the table,
 * whose cells are drawn from those fields. The switch and the row taps change the fields alone;
 * nothing reaches the client before savePushOptions compares them with the client's current
 * options. While an upload runs, saving_ blocks a second one, and its callback either leaves the
 * screen or reports the error.
 */
#include "chat/screen/push_notification_view_controller.h"

#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/im/im_client.h"
#include "platform/ui/alert.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "shell/base/zv_prompt.h"
#include "shell/base/zv_switch_row.h"
#include "shell/base/zv_title_bar.h"

namespace ui = platform::ui;
namespace im = platform::im;
using platform::Color;
using platform::Rect;

PushNotificationViewController::PushNotificationViewController() { setClassName(kClassName); }

// The style argument is ignored; tableView builds a plain table. The hours start at -1, which is
// no hour of the day, so they cannot match the night row's 22 and 7 until options are read or the
// row is tapped.
std::shared_ptr<PushNotificationViewController> PushNotificationViewController::initWithStyle(ui::TableViewStyle) {
    auto screen = std::make_shared<PushNotificationViewController>();
    screen->noDisturbingStart = -1;
    screen->noDisturbingEnd = -1;
    return screen;
}

void PushNotificationViewController::registerScreen() {
    // Registers the screen under the same name the constructor sets, so that the factory can look
    // it up by kClassName.
    ui::ScreenFactory::registerClass<PushNotificationViewController>(kClassName);
}

void PushNotificationViewController::viewDidLoad() {
    isNoBackImage = true;
    // The title bar: back, title, save.
    const double w = view()->width() > 0 ? view()->width() : 320;
    ZVTitleBar::Look look;
    look.color = Color::rgb255(28, 192, 25);
    look.width = w;
    look.titleFont = platform::Font::systemFont(17);
    look.backFont = platform::Font::systemFont(15);
    auto bar = ZVTitleBar::make(*view(), look);
    viewNavigation = bar.view;
    btnBack = bar.back;
    labelTitle = bar.title;
    btnSave = bar.addButton(Rect::make(w - 60, 20, 60, 44));
    ui::addTarget(*btnBack, weakAs<PushNotificationViewController>(), &PushNotificationViewController::onBtnBack);
    ui::addTarget(*btnSave, weakAs<PushNotificationViewController>(), &PushNotificationViewController::onBtnSave);
    // Called after the bar is built, so labelTitle and btnSave are set by the time the base class
    // does its part. msLangInit uses both without a null check and may not run earlier.
    ZVBaseViewController::viewDidLoad();
}

void PushNotificationViewController::viewWillAppear(bool) {
    ZVBaseViewController::viewWillAppear(true);
    setNavAndTabStatus(kShowNone);
}

void PushNotificationViewController::viewDidAppear(bool) {
    ZVBaseViewController::viewDidAppear(true);
    // The screen can appear several times, for example after another one on top of it is closed;
    // the flag keeps the table from being added again.
    if (!tableAdded_) {
        tableAdded_ = true;
        view()->addSubview(tableView());
    }
    // The fields must be refreshed before the reload, because cellForRow reads them. It also means
    // that choices not yet saved are replaced by the client's values when the screen appears
    // again.
    refreshPushOptions();
    tableView()->reloadData();
}

void PushNotificationViewController::msLangInit() {
    labelTitle->setText(MSLocalizedString("pushNotificationViewController.labelTitle.text"));
    btnSave->setTitle(MSLocalizedString("pushNotificationViewController.btnSave.title"));
}

const std::shared_ptr<ui::TableView>& PushNotificationViewController::tableView() {
    if (!tableView_) {
        // The table fills what the title bar leaves: below a 64-point bar in a 568-point view it
        // gets 504. The frame is computed once, on first use, and later size changes are left to
        // the resizing mask. A first call before viewDidLoad would use the constant height.
        const double top = viewNavigation ? viewNavigation->height() : kTitleBarHeight;
        MSLOG_INFO("%f", top);
        tableView_ = std::make_shared<ui::TableView>(Rect::make(0, top, view()->width(), view()->height() - top),
                                                     ui::TableViewStyle::Plain);
        tableView_->autoresizingMask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
        tableView_->dataSource = weakAs<ui::TableViewDataSource>();
        tableView_->setDelegate(sharedAs<ui::TableViewDelegate>());
        tableView_->setBackgroundColor(Color::white());
        tableView_->setTableFooterView(std::make_shared<ui::View>());
        tableView_->separatorStyle = ui::TableViewCellSeparatorStyle::SingleLine;
    }
    return tableView_;
}

// One switch is created on first use and kept by the screen, not by a cell, so its state outlives
// reloads and reused cells.
const std::shared_ptr<ui::Switch>& PushNotificationViewController::pushDisplaySwitch() {
    if (!pushDisplaySwitch_)
        pushDisplaySwitch_ = ZVSwitchRow::make(weakAs<PushNotificationViewController>(),
                                               &PushNotificationViewController::pushDisplayChanged)
                                 .toggle;
    return pushDisplaySwitch_;
}

void PushNotificationViewController::refreshPushOptions() {
    const auto options = im::ImClient::shared()->pushOptions();
    pushDisplayStyle = options.displayStyle;
    noDisturbStatus = options.noDisturbStatus;
    // The hours are taken over just for status 1, the one status for which the check mark and the
    // save look at them. Otherwise the fields keep their earlier values.
    if (noDisturbStatus == 1) {
        noDisturbingStart = options.noDisturbingStartH;
        noDisturbingEnd = options.noDisturbingEndH;
    }
    // A style other than 0 shows as on. The field keeps the value it was read with until the user
    // flips the switch, which writes 1 or 0.
    pushDisplaySwitch()->setOn(pushDisplayStyle != 0, true);
}

void PushNotificationViewController::pushDisplayChanged() { pushDisplayStyle = pushDisplaySwitch()->isOn() ? 1 : 0; }

std::shared_ptr<ui::TableViewCell> PushNotificationViewController::cellForRow(ui::TableView& table,
                                                                              const ui::IndexPath& ip) {
    auto cell = table.dequeueReusableCell("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
    // Both sections share the reuse name "Cell", so a cell may come back with an old check mark or
    // with the switch in it. The mark is cleared here for each row, and the rows of section 1 have
    // the switch leave before they set their text.
    cell->accessoryType = ui::TableViewCellAccessory::None;
    const ZVSwitchRow display{pushDisplaySwitch()};
    if (ip.section == 0) {
        display.showIn(*cell, MSLocalizedString("setting.showDetail"), table.width(), heightForRow(table, ip));
        return cell;
    }
    display.leave(*cell);
    // The order is fixed by use: row 0, 1 and 2 stand for noDisturbStatus 0, 1 and 2, here, in the
    // check below and in didSelectRow. A new row has to be added in these places and in
    // numberOfRows.
    static const char* const kRows[] = {"setting.open", "setting.nightOpen", "setting.close"};
    cell->textLabel()->setText(MSLocalizedString(kRows[ip.row]));
    // The night row is marked only for exactly 22 to 7. If the options hold status 1 with 23 to 7,
    // no row is marked.
    const bool checked =
        (ip.row == 0 && noDisturbStatus == 0) ||
        (ip.row == 1 && noDisturbStatus == 1 && noDisturbingStart == kNightStart && noDisturbingEnd == kNightEnd) ||
        (ip.row == 2 && noDisturbStatus == 2);
    if (checked) cell->accessoryType = ui::TableViewCellAccessory::Checkmark;
    return cell;
}

std::optional<std::string> PushNotificationViewController::titleForHeader(ui::TableView&, int section) {
    // No title for the switch's section, in line with its header height of 0.
    if (section == 0) return std::nullopt;
    return MSLocalizedString("setting.notDisturb");
}

void PushNotificationViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    table.deselectRow(ip, true);
    // Section 0 reacts through its switch, not through a tap on the row.
    if (ip.section != 1) return;
    std::weak_ptr<PushNotificationViewController> weak = weakAs<PushNotificationViewController>();
    switch (ip.row) {
        case 0: {
            // This row alone asks first. The status changes in the handler for yes; after a no the
            // fields are untouched and the earlier row keeps its mark. The handler holds the
            // screen weakly, since the screen may be gone when the answer comes.
            ZVPrompt::alert(MSLocalizedString("prompt"), MSLocalizedString("setting.sureNotDisturb"),
                            {MSLocalizedString("no"), nullptr}, {{MSLocalizedString("yes"), [weak] {
                                                                      auto self = weak.lock();
                                                                      if (!self) return;
                                                                      self->noDisturbStatus = 0;
                                                                      self->tableView()->reloadData();
                                                                  }}});
            break;
        }
        case 1:
            // Status and hours are set together: the check mark tests all three fields, and the
            // save uploads the hours with the status.
            noDisturbStatus = 1;
            noDisturbingStart = kNightStart;
            noDisturbingEnd = kNightEnd;
            table.reloadData();
            break;
        case 2:
            noDisturbStatus = 2;
            table.reloadData();
            break;
        default: break;
    }
}

void PushNotificationViewController::onBtnBack() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void PushNotificationViewController::onBtnSave() { savePushOptions(); }

void PushNotificationViewController::savePushOptions() {
    if (saving_) return;
    auto client = im::ImClient::shared();
    // Starts from a fresh copy of the client's options and overwrites what this screen edits, so
    // other settings in it go back unchanged.
    auto options = client->pushOptions();
    bool changed = false;
    if (pushDisplayStyle != options.displayStyle) {
        options.displayStyle = pushDisplayStyle;
        changed = true;
    }
    // The quiet hours saved are the ones the chosen row shows.
    const bool hoursDiffer = noDisturbStatus == 1 && (options.noDisturbingStartH != noDisturbingStart ||
                                                      options.noDisturbingEndH != noDisturbingEnd);
    if (noDisturbStatus != options.noDisturbStatus || hoursDiffer) {
        options.noDisturbStatus = noDisturbStatus;
        if (noDisturbStatus == 1) {
            options.noDisturbingStartH = noDisturbingStart;
            options.noDisturbingEndH = noDisturbingEnd;
        }
        changed = true;
    }
    // With nothing to upload, save acts like back and sends no request.
    if (!changed) return onBtnBack();
    saving_ = true;
    startLoadingAnimation();
    std::weak_ptr<PushNotificationViewController> weak = weakAs<PushNotificationViewController>();
    client->asyncUpdatePushOptions(options, [weak](im::ImPushOptions, std::optional<im::ImError> error) {
        // The user may leave while the request is under way. The weak reference lets the screen be
        // destroyed, and the answer is then dropped.
        auto self = weak.lock();
        if (!self) return;
        // Cleared before the error is looked at, so both outcomes allow another save. After an
        // error the fields still hold the user's choices, and tapping save again retries them.
        self->saving_ = false;
        self->endLoadingAnimation();
        if (error) {
            MSLOG_INFO("push options not saved: %@", error->description);
            self->showShortMsg(MSLocalizedString("pushNotificationViewController.saveFailed.text"));
            return;
        }
        self->onBtnBack();
    });
}
