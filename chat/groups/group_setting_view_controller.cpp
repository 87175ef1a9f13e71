/*
 * Shows a group's message switches and sends their changes to the IM client. The switches hold
 * what the user wants, while the flags in `group` hold what the server last accepted; saving
 * compares the two and sends just the differences. The owner's immediate push change and the one
 * in a member's save both go through isIgnoreGroup, which updates the flag on success. viewDidLoad
 * must run before msLangInit and viewWillAppear, since it builds the title bar they read.
 */
#include "chat/groups/group_setting_view_controller.h"

#include "chat/contacts/chat_ui_base.h"
#include "chat/groups/chat_groups_images.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/im/im_client.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "shell/base/zv_switch_row.h"
#include "shell/base/zv_title_bar.h"

namespace ui = platform::ui;
namespace im = platform::im;
using platform::Color;
using platform::Rect;

namespace {

std::string settingLoginUsername() {
    auto info = im::ImClient::shared()->loginInfo();
    return info ? info->username : std::string();
}

}  // namespace

GroupSettingViewController::GroupSettingViewController() { setClassName(kClassName); }

std::shared_ptr<GroupSettingViewController> GroupSettingViewController::initWithGroup(const im::ImGroup& group) {
    auto screen = std::make_shared<GroupSettingViewController>();
    screen->group = group;
    // Without the test for an empty owner, a group with no owner and a client with no login would
    // compare as "" == "" and make this user the owner.
    screen->isOwner = !group.owner.empty() && group.owner == settingLoginUsername();
    return screen;
}

void GroupSettingViewController::registerScreen() {
    ui::ScreenFactory::registerClass<GroupSettingViewController>(kClassName);
}

void GroupSettingViewController::viewDidLoad() {
    isNoBackImage = true;
    // The title bar: back, title, save.
    const double w = view()->width() > 0 ? view()->width() : 320;
    auto bar = ZVTitleBar::make(*view(), ZVChatGroupsBarLook(w));
    viewNavigation = bar.view;
    viewNavigation->autoresizingMask = ui::AutoresizingFlexibleWidth;
    btnBack = bar.back;
    labelTitle = bar.title;
    btnSave = bar.addButton(Rect::make(w - 60, 20, 60, 44));
    ui::addTarget(*btnBack, weakAs<GroupSettingViewController>(), &GroupSettingViewController::onBtnBack);
    ui::addTarget(*btnSave, weakAs<GroupSettingViewController>(), &GroupSettingViewController::onBtnSave);
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    view()->setBackgroundColor(Color::white());
    btnSave->setHidden(isOwner);
    // Both switches start from the saved flags, even the one whose row is not shown; saveAction
    // compares them with the same flags, so an untouched switch counts as unchanged.
    pushSwitch()->setOn(group.isPushNotificationEnabled, true);
    blockSwitch()->setOn(group.isBlocked, true);
}

void GroupSettingViewController::msLangInit() {
    labelTitle->setText(MSLocalizedString("groupSettingViewController.labelTitle.text"));
    btnSave->setTitle(MSLocalizedString("groupSettingViewController.btnSave.title"));
}

void GroupSettingViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // The table is built once, at the first appearance, and takes its top from the height of the
    // bar made in viewDidLoad; later appearances just reload it.
    if (!tableView_) {
        const double top = viewNavigation->height();
        tableView_ = std::make_shared<ui::TableView>(Rect::make(0, top, view()->width(), view()->height() - top),
                                                     ui::TableViewStyle::Plain);
        tableView_->setBackgroundColor(Color::white());
        tableView_->autoresizingMask = ui::AutoresizingFlexibleHeight;
        tableView_->separatorStyle = ui::TableViewCellSeparatorStyle::SingleLine;
        tableView_->setTableFooterView(std::make_shared<ui::View>());
        tableView_->dataSource = weakAs<ui::TableViewDataSource>();
        tableView_->setDelegate(sharedAs<ui::TableViewDelegate>());
        view()->addSubview(tableView_);
    }
    tableView_->reloadData();
}

void GroupSettingViewController::onBtnBack() {
    if (auto* nav = navigationController()) nav->popViewController(true);
}

void GroupSettingViewController::onBtnSave() { saveAction(); }

const std::shared_ptr<ui::Switch>& GroupSettingViewController::pushSwitch() {
    // Built on first use and then kept, so its state survives reloads; the cells just borrow it.
    if (!pushSwitch_)
        pushSwitch_ =
            ZVSwitchRow::make(weakAs<GroupSettingViewController>(), &GroupSettingViewController::pushSwitchChanged)
                .toggle;
    return pushSwitch_;
}

const std::shared_ptr<ui::Switch>& GroupSettingViewController::blockSwitch() {
    if (!blockSwitch_)
        blockSwitch_ =
            ZVSwitchRow::make(weakAs<GroupSettingViewController>(), &GroupSettingViewController::blockSwitchChanged)
                .toggle;
    return blockSwitch_;
}

// ---------------------------------------------------------------- table

GroupSettingViewController::Row GroupSettingViewController::rowAt(int row) const {
    // The owner's single row 0 is Push; for a member row 0 is Block and row 1 is Push.
    if (isOwner) return Row::Push;
    return row == 0 ? Row::Block : Row::Push;
}

int GroupSettingViewController::numberOfRows(ui::TableView&, int) {
    if (isOwner) return 1;
    // While blocking is on, a member's push row disappears and row 0, the block row, remains; this
    // relies on rowAt putting Push last.
    return blockSwitch_ && blockSwitch_->isOn() ? 1 : 2;
}

std::shared_ptr<ui::TableViewCell> GroupSettingViewController::cellForRow(ui::TableView& table,
                                                                          const ui::IndexPath& ip) {
    auto cell = table.dequeueReusableCell("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
    // Cells of either kind share the identifier "Cell", so a reused one may hold the other row's
    // switch. Both leave before the right one is shown.
    const ZVSwitchRow push{pushSwitch()}, block{blockSwitch()};
    // A reused cell gives up the switch it held.
    push.leave(*cell);
    block.leave(*cell);
    const double height = heightForRow(table, ip);
    // The push text follows the switch, not the saved flag, so each toggle has to reload the
    // table.
    if (rowAt(ip.row) == Row::Push)
        push.showIn(*cell,
                    MSLocalizedString(push.isOn() ? MSLocalizedKey("group.setting.receiveAndPrompt")
                                                  : MSLocalizedKey("group.setting.receiveAndUnprompt")),
                    table.width(), height);
    else block.showIn(*cell, MSLocalizedString("group.setting.blockMessage"), table.width(), height);
    return cell;
}

// ---------------------------------------------------------------- changes

void GroupSettingViewController::pushSwitchChanged() {
    if (isOwner) {
        // The switch position is the wish, and ignoring is its opposite: a switch turned on asks
        // for ignore = false.
        const bool wanted = pushSwitch()->isOn();
        std::weak_ptr<GroupSettingViewController> weak = weakAs<GroupSettingViewController>();
        isIgnoreGroup(!wanted, [weak, wanted](bool ok) {
            auto self = weak.lock();
            if (!self || ok) return;
            // Refused: the switch shows what the server keeps.
            self->pushSwitch()->setOn(!wanted, true);
            if (self->tableView_) self->tableView_->reloadData();
            ZVChatHud::showHint(MSLocalizedString("group.setting.fail"));
        });
    }
    if (tableView_) tableView_->reloadData();
}

void GroupSettingViewController::blockSwitchChanged() {
    // Blocking hides or brings back the push row, so the row count must be read again.
    if (tableView_) tableView_->reloadData();
}

void GroupSettingViewController::isIgnoreGroup(bool ignore, std::function<void(bool)> done) {
    std::weak_ptr<GroupSettingViewController> weak = weakAs<GroupSettingViewController>();
    im::ImClient::shared()->asyncIgnoreGroupPush(
        group.groupId, ignore, [weak, ignore, done](std::vector<std::string>, std::optional<im::ImError> error) {
            // Once the screen is gone `done` is not called either, so a caller must not rely on it
            // for cleanup.
            auto self = weak.lock();
            if (!self) return;
            // The flag has the opposite sense of `ignore`: true stores false. It changes before
            // `done` runs, so `done` sees the new state.
            if (!error) self->group.isPushNotificationEnabled = !ignore;
            if (done) done(!error);
        });
}

void GroupSettingViewController::saveAction() {
    if (isSaving()) return;
    saveFailed_ = false;
    std::weak_ptr<GroupSettingViewController> weak = weakAs<GroupSettingViewController>();
    const bool block = blockSwitch()->isOn();
    const bool push = pushSwitch()->isOn();
    const bool blockChanged = block != group.isBlocked;
    const bool pushChanged = push != group.isPushNotificationEnabled;
    // The count is complete before any request goes out: with both changed it is 2, so the first
    // answer, however early, cannot end the save.
    saving_ = (blockChanged ? 1 : 0) + (pushChanged ? 1 : 0);
    if (blockChanged) {
        ZVChatHud::showHudInView(*this, view().get(), MSLocalizedString("group.setting.save"));
        auto answered = [weak, block](std::optional<im::ImGroup> answer, std::optional<im::ImError> error) {
            auto self = weak.lock();
            if (!self) return;
            const bool ok = !error && answer;
            if (ok) self->group.isBlocked = block;
            self->saveFinished(ok);
        };
        auto client = im::ImClient::shared();
        if (block) client->asyncBlockGroup(group.groupId, answered);
        else client->asyncUnblockGroup(group.groupId, answered);
    }
    if (pushChanged)
        isIgnoreGroup(!push, [weak](bool ok) {
            if (auto self = weak.lock()) self->saveFinished(ok);
        });
    // With no request there is no answer to call saveFinished, so success is told here.
    if (!blockChanged && !pushChanged) ZVChatHud::showHint(MSLocalizedString("group.setting.success"));
}

// Each answer of a save; the last one tells how it went.
void GroupSettingViewController::saveFinished(bool ok) {
    if (!ok) saveFailed_ = true;
    // With two requests the first answer takes the count from 2 to 1 and returns; saveFailed_
    // remembers a refusal, so one failure among two reports the whole save as failed.
    if (--saving_ > 0) return;
    saving_ = 0;
    ZVChatHud::hideHud(*this);
    ZVChatHud::showHint(MSLocalizedString(saveFailed_ ? MSLocalizedKey("group.setting.fail")
                                                      : MSLocalizedKey("group.setting.success")));
}
