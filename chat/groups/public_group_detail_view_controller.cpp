/*
 * Shows one public group's name, owner and description, and lets the user join it or apply to
 * join. viewDidLoad builds the table with its header and footer and starts fetchGroupInfo, whose
 * answer fills `group`; reloadSubviewsInfo then puts that into the views. A press on the button
 * reaches joinAction, which picks joinGroup or the message prompt and applyJoinGroup by the
 * group's style. Fetching and joining are guarded by fetch_ and join_: begin gives a ticket, and
 * an answer counts only if finish accepts that ticket. groupId must be set before the view loads.
 */
#include "chat/groups/public_group_detail_view_controller.h"

#include <algorithm>

#include "chat/groups/group_list_images.h"
#include "chat/groups/public_group_list_view_controller.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/graphics/text.h"
#include "platform/im/im_client.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "shell/base/zv_prompt.h"

namespace ui = platform::ui;
namespace im = platform::im;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {
const Color kPublicDetailLine = Color::white(2.0 / 3);
}  // namespace

PublicGroupDetailViewController::PublicGroupDetailViewController() {
    setClassName(kClassName);
    bindProperty("groupId", groupId);
}

std::shared_ptr<PublicGroupDetailViewController> PublicGroupDetailViewController::initWithGroupId(
    const std::string& groupId) {
    auto screen = std::make_shared<PublicGroupDetailViewController>();
    screen->groupId = groupId;
    return screen;
}

void PublicGroupDetailViewController::registerScreen() {
    ui::ScreenFactory::registerClass<PublicGroupDetailViewController>(kClassName);
}

void PublicGroupDetailViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    view()->addSubview(tableView());
    tableView()->setBackgroundColor(Color::white());
    tableView()->setTableHeaderView(headerView());
    tableView()->setTableFooterView(footerView());
    std::weak_ptr<PublicGroupDetailViewController> weak = weakAs<PublicGroupDetailViewController>();
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withImage(
        ZVGroupListImage("back"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
            auto self = weak.lock();
            if (auto nav = self ? self->navigationController() : nullptr) nav->popViewController(true);
        }));
    fetchGroupInfo();
}

void PublicGroupDetailViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
    // Showing the bar can change how much of the view is covered, so the table is placed again now
    // rather than at the next layout.
    viewDidLayoutSubviews();
}

void PublicGroupDetailViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    const double top = coveredTop();
    // With a height of 480 and 64 covered the table gets 416; the max keeps the height from going
    // negative when more is covered than the view has.
    tableView()->setFrame(Rect::make(0, top, view()->width(), std::max(0.0, view()->height() - top)));
}

const std::shared_ptr<ui::TableView>& PublicGroupDetailViewController::tableView() {
    // Built on first use, like the other views below, so a layout that comes before viewDidLoad
    // has asked for the table still gets one and not null.
    if (!tableView_) {
        tableView_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
        tableView_->autoresizingMask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
        tableView_->dataSource = weakAs<ui::TableViewDataSource>();
        tableView_->setDelegate(sharedAs<ui::TableViewDelegate>());
    }
    return tableView_;
}

const std::shared_ptr<ui::View>& PublicGroupDetailViewController::headerView() {
    if (!headerView_) {
        const double w = view()->width();
        headerView_ = std::make_shared<ui::View>(Rect::make(0, 0, w, 90));
        headerView_->setBackgroundColor(Color::white());
        auto picture = std::make_shared<ui::ImageView>(Rect::make(20, 20, 50, 50));
        picture->image = ZVGroupListImage("groupPublicHeader");
        headerView_->addSubview(picture);
        headerView_->addSubview(nameLabel());
        auto line = std::make_shared<ui::View>(Rect::make(0, 89.5, w, 0.5));
        line->setBackgroundColor(kPublicDetailLine);
        headerView_->addSubview(line);
    }
    return headerView_;
}

const std::shared_ptr<ui::Label>& PublicGroupDetailViewController::nameLabel() {
    if (!nameLabel_) {
        // x = 80 leaves 10 after the picture, which ends at 70; w - 100 leaves 20 free on the
        // right.
        nameLabel_ = ui::makeLabel(Rect::make(80, 20, view()->width() - 100, 30), 17, Color::black());
        nameLabel_->setBackgroundColor(Color::clear());
    }
    return nameLabel_;
}

const std::shared_ptr<ui::View>& PublicGroupDetailViewController::footerView() {
    if (!footerView_) {
        const double w = view()->width();
        footerView_ = std::make_shared<ui::View>(Rect::make(0, 0, w, 80));
        footerView_->setBackgroundColor(Color::white());
        auto line = std::make_shared<ui::View>(Rect::make(0, 0, w, 0.5));
        line->setBackgroundColor(kPublicDetailLine);
        footerView_->addSubview(line);
        footerView_->addSubview(footerButton());
    }
    return footerView_;
}

const std::shared_ptr<ui::Button>& PublicGroupDetailViewController::footerButton() {
    if (!footerButton_) {
        footerButton_ =
            ui::makeButton(Rect::make(40, 20, view()->width() - 80, 40), Color::white(), Color::rgb255(87, 186, 205));
        footerButton_->setTitle(MSLocalizedString("group.join"));
        // The button starts disabled; updateJoinButton decides from then on, first when the fetch
        // has ended.
        footerButton_->setEnabled(false);
        ui::addTarget(*footerButton_, weakAs<PublicGroupDetailViewController>(),
                      &PublicGroupDetailViewController::joinAction);
    }
    return footerButton_;
}

void PublicGroupDetailViewController::fetchGroupInfo() {
    std::weak_ptr<PublicGroupDetailViewController> weak = weakAs<PublicGroupDetailViewController>();
    // The callback handed to begin tells of a failed fetch but leaves `group` alone, so data
    // fetched earlier stays on show.
    const auto ticket = fetch_.begin([weak] {
        ZVChatHud::showHint(MSLocalizedString("group.fetchInfoFailed"));
        if (auto self = weak.lock()) self->reloadSubviewsInfo();
    });
    im::ImClient::shared()->asyncFetchGroupInfo(groupId, [weak, ticket](std::optional<im::ImGroup> g,
                                                                        std::optional<im::ImError> e) {
        auto self = weak.lock();
        // An answer whose ticket is not accepted is dropped whole, so it can neither overwrite
        // `group` nor show another hint.
        if (!self || !self->fetch_.finish(ticket)) return;
        // Stored even when empty: an answer without a group clears the old one, and the reload
        // then shows empty texts.
        self->group = g;
        if (e || !g) {
            MSLOG_INFO("no information of group %s: %s", self->groupId.c_str(), e ? e->description.c_str() : "none");
            ZVChatHud::showHint(MSLocalizedString("group.fetchInfoFailed"));
        }
        self->reloadSubviewsInfo();
    });
}

void PublicGroupDetailViewController::reloadSubviewsInfo() {
    std::weak_ptr<PublicGroupDetailViewController> weak = weakAs<PublicGroupDetailViewController>();
    // The update runs later on the main loop, so the views are not touched from the caller's
    // thread, and `group` is read when the task runs, giving its latest value.
    platform::RunLoop::main().post([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->nameLabel()->setText(self->group ? ZVGroupDisplayName(*self->group) : std::string());
        self->updateJoinButton();
        self->tableView()->reloadData();
    });
}

void PublicGroupDetailViewController::updateJoinButton() {
    const bool joined = isJoined(group);
    auto& button = footerButton();
    // The busy test keeps a second request from starting, so callers begin or finish their ticket
    // before they come here.
    button->setEnabled(!joined && !join_.isBusy());
    if (joined) button->setTitle(MSLocalizedString("group.joined"), ui::ControlStateDisabled);
    else button->setTitle(MSLocalizedString("group.join"), ui::ControlStateNormal);
}

bool PublicGroupDetailViewController::isJoined(const std::optional<im::ImGroup>& group) {
    if (!group) return false;
    // Membership comes from the client's group list, matched by id, and not from the fetched group
    // itself, so the button follows that list each time it is updated.
    const auto joined = im::ImClient::shared()->groupList();
    return std::any_of(joined.begin(), joined.end(), [&](const im::ImGroup& g) { return g.groupId == group->groupId; });
}

void PublicGroupDetailViewController::joinAction() {
    // The button can be enabled with no group fetched, as isJoined is false then; such a press
    // ends here, before the style is read from an empty optional.
    if (!group || join_.isBusy()) return;
    switch (group->groupSetting.groupStyle) {
        case im::ImGroupStyle::PublicJoinNeedApproval: showMessageAlertView(); break;
        case im::ImGroupStyle::PublicOpenJoin: joinGroup(groupId); break;
        // Other styles offer no way in from here, so the press has no effect.
        default: break;
    }
}

void PublicGroupDetailViewController::showMessageAlertView() {
    std::weak_ptr<PublicGroupDetailViewController> weak = weakAs<PublicGroupDetailViewController>();
    ZVPrompt::input("", MSLocalizedString("saySomething"), MSLocalizedString("cancel"), MSLocalizedString("ok"),
                    [weak](const std::string& message) {
                        // The group is read when the user confirms, not when the prompt opens, so
                        // a fetch that ended in between is used; with no group the subject sent is
                        // empty.
                        if (auto self = weak.lock())
                            self->applyJoinGroup(self->groupId, self->group ? self->group->groupSubject : std::string(),
                                                 message);
                    });
}

void PublicGroupDetailViewController::joinGroup(const std::string& id) {
    std::weak_ptr<PublicGroupDetailViewController> weak = weakAs<PublicGroupDetailViewController>();
    auto failed = [weak] {
        auto self = weak.lock();
        if (!self) return;
        ZVChatHud::hideHud(*self);
        ZVChatHud::showHint(MSLocalizedString("group.joinFailed"));
        self->updateJoinButton();
    };
    // `failed` serves both begin and an error answer, so either way the HUD goes and the button is
    // set anew.
    const auto ticket = join_.begin(failed);
    ZVChatHud::showHudInView(*this, view().get(), MSLocalizedString("group.joining"));
    updateJoinButton();
    im::ImClient::shared()->asyncJoinPublicGroup(
        id, [weak, ticket, failed](std::optional<im::ImGroup>, std::optional<im::ImError> e) {
            auto self = weak.lock();
            // finish must come before failed(), because updateJoinButton reads join_.isBusy() to
            // decide whether another try is allowed.
            if (!self || !self->join_.finish(ticket)) return;
            if (e) {
                MSLOG_INFO("the group was not joined: %s", e->description.c_str());
                return failed();
            }
            ZVChatHud::hideHud(*self);
            if (auto nav = self->navigationController()) nav->popViewController(true);
        });
}

void PublicGroupDetailViewController::applyJoinGroup(const std::string& id, const std::string& groupName,
                                                     const std::string& message) {
    std::weak_ptr<PublicGroupDetailViewController> weak = weakAs<PublicGroupDetailViewController>();
    auto answered = [weak](bool sent) {
        auto self = weak.lock();
        if (!self) return;
        ZVChatHud::hideHud(*self);
        ZVChatHud::showHint(MSLocalizedString(sent ? "group.applySent" : "group.applyFailed"));
        // Unlike a join, an application that was sent leaves the screen open, so the button must
        // be set anew after success too.
        self->updateJoinButton();
    };
    const auto ticket = join_.begin([answered] { answered(false); });
    ZVChatHud::showHudInView(*this, view().get(), MSLocalizedString("group.sendingApply"));
    updateJoinButton();
    im::ImClient::shared()->asyncApplyJoinPublicGroup(
        id, groupName, message, [weak, ticket, answered](std::optional<im::ImError> e) {
            auto self = weak.lock();
            if (!self || !self->join_.finish(ticket)) return;
            if (e) MSLOG_INFO("the application was not sent: %s", e->description.c_str());
            answered(!e);
        });
}

double PublicGroupDetailViewController::descriptionRowHeight(const std::string& description) {
    platform::gfx::AttributedText text(description, Font::systemFont(15));
    text.lineBreak = platform::gfx::LineBreak::CharWrap;
    // The measurement wraps by character, as the label in cellForRow does; another mode could give
    // a different number of lines and a row too low for the text.
    const double height = platform::gfx::measure(text, 220).height;
    // Up to 30 the row keeps the standard 50; above that 20 is added. A height of 30 gives 50 and
    // 54 gives 74, so there is no jump at the limit.
    return height > 30 ? height + 20 : 50;
}

double PublicGroupDetailViewController::heightForRow(ui::TableView&, const ui::IndexPath& ip) {
    if (ip.row == 1) return descriptionRowHeight(group ? group->groupDescription : std::string());
    return 50;
}

std::shared_ptr<ui::TableViewCell> PublicGroupDetailViewController::cellForRow(ui::TableView& table,
                                                                               const ui::IndexPath& ip) {
    auto cell = table.dequeueReusableCell(kDetailCell);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kDetailCell);
    if (ip.row == 0) {
        cell->textLabel()->setText(MSLocalizedString("group.owner"));
        cell->detailTextLabel()->setText(group ? group->owner : std::string());
        // Set in both branches, since a cell reused from the other row keeps its line count: 1 for
        // the owner, 0 (no limit) for the description.
        cell->detailTextLabel()->numberOfLines = 1;
    } else {
        cell->textLabel()->setText(MSLocalizedString("group.describe"));
        cell->detailTextLabel()->setText(group ? group->groupDescription : std::string());
        cell->detailTextLabel()->numberOfLines = 0;
        cell->detailTextLabel()->lineBreakMode = ui::LineBreakMode::CharWrap;
    }
    return cell;
}
