/*
 * Lists the red packets that the wallet manager holds as not drawn, and opens a popup to draw one.
 * The table reads the manager's array each time it asks for rows, so the screen keeps no copy of
 * the list. getUserNotReward sends the request, and its answer comes back as a notification that
 * reloads the table. A tap on a row's button also travels as a notification, carrying the row's
 * model, which drawRewardWithModel turns into the popup's parameters. A finished draw starts the
 * request again.
 */
#include "rewards/redpacket/zv_user_not_reward_view_controller.h"

#include <cstdio>

#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/util/time_conversion.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/window.h"
#include "rewards/redpacket/zv_red_packet_look.h"
#include "rewards/redpacket/zv_reward_view_controller.h"
#include "rewards/wallet/zv_not_reward_model.h"
#include "rewards/wallet/zv_wallet_mgr.h"
#include "shell/base/zv_title_bar.h"
#include "shell/transitions/zv_controller_animation_mgr.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {

// Equals the back button's top of 20 plus its height of 44 in loadView; the table starts right
// below.
constexpr double kNotRewardBarHeight = 64;

// Gives one decimal, so 5000 metres read "5.0"; an absent distance reads "0.0".
std::string notRewardKilometres(const std::optional<double>& metres) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", metres.value_or(0) / 1000);
    return buf;
}

}  // namespace

// ---- the cell

ZVUserNotRewardCell::ZVUserNotRewardCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
    const double W = ui::Screen::bounds().width();
    setFrame(Rect::make(0, 0, W, kRowHeight));
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    const Color grey = Color::rgb255(102, 102, 102);
    rewardTitle = ui::makeLabel(Rect::make(15, 10, W - 110, 22), 15, Color::rgb255(51, 51, 51));
    // The title may shrink from 15 to 10.5 points, which leaves a long team name more room beside
    // the button.
    rewardTitle->adjustsFontSizeToFitWidth = true;
    rewardTitle->minimumScaleFactor = 0.7;
    // The three frames of the figure line are provisional: layoutContent replaces them once the
    // texts are known.
    contentBeforeLabel = ui::makeLabel(Rect::make(15, 36, 40, 20), 13, grey);
    contentNumberLabel =
        ui::makeLabel(Rect::make(55, 33, 60, 24), platform::Font::boldSystemFont(17), ZVRedPacketLook::red());
    contentAfterLabel = ui::makeLabel(Rect::make(115, 36, 60, 20), 13, grey);
    drawRewardBtn = ui::makeButton(Rect::make(W - 85, 16, 70, 32), Color::rgb255(51, 51, 51));
    drawRewardBtn->layer().borderWidth = 1;
    drawRewardBtn->layer().borderColor = Color::rgb255(51, 51, 51);
    drawRewardBtn->layer().cornerRadius = 4;
    drawRewardBtn->setTitle(MSLocalizedString("ZVUserNotRewardCell.drawRewardBtn.title"));
    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
             rewardTitle, contentBeforeLabel, contentNumberLabel, contentAfterLabel, drawRewardBtn})
        contentView()->addSubview(v);
}

void ZVUserNotRewardCell::handleViewWithModel(const std::shared_ptr<ZVNotRewardModel>& m) {
    // Wired once the cell is owned (the table makes it, then fills it).
    if (!drawWired_) {
        // A reused cell is filled many times; the flag keeps the target from being added again
        // with each fill.
        ui::addTarget(*drawRewardBtn, weakAs<ZVUserNotRewardCell>(), &ZVUserNotRewardCell::drawReward);
        drawWired_ = true;
    }
    // Stored even when null, so the button can't post the model of the row shown before;
    // drawRewardWithModel ignores a null one.
    model = m;
    if (!m) return;
    const std::string day = TimeConversion::getMonthDayWithSecond(m->ts);
    // The type decides which optional figure is read: the stamp count for a stamp contest, the
    // distance otherwise.
    switch (m->type) {
        case ZVNotRewardModel::kStampContest:
            rewardTitle->setText(MSFormatv("%@ 团队印花赛成功", day));
            contentBeforeLabel->setText("获得");
            contentNumberLabel->setText(std::to_string(m->yinhuaCnt.value_or(0)));
            contentAfterLabel->setText("个印花");
            break;
        case ZVNotRewardModel::kTeamChallenge:
            rewardTitle->setText(MSFormatv("%@ 完成%@团队挑战赛", day, m->teamName));
            contentBeforeLabel->setText("骑行");
            contentNumberLabel->setText(notRewardKilometres(m->distance));
            contentAfterLabel->setText("公里");
            break;
        // Also takes entries whose type text was not recognised; these carry no distance and show
        // "0.0".
        default:
            rewardTitle->setText(MSFormatv("%@ 每日挑战成功", day));
            contentBeforeLabel->setText("骑行");
            contentNumberLabel->setText(notRewardKilometres(m->distance));
            contentAfterLabel->setText("公里");
    }
    // Has to follow the texts, because the labels are measured by their content.
    layoutContent();
}

// The figure line reads as one text: each part right after the one before.
void ZVUserNotRewardCell::layoutContent() {
    // Starts at the title's left edge and leaves 4 between parts: with widths 26 and 30, the
    // labels start at 15, 45 and 79.
    double x = 15;
    for (const auto& label : {contentBeforeLabel, contentNumberLabel, contentAfterLabel}) {
        label->sizeToFit();
        Rect f = label->frame();
        // Centres each label on y = 46, so the different font sizes share a middle line; a height
        // of 20 gives a top of 36.
        f.origin = {x, 46 - f.size.height / 2};
        label->setFrame(f);
        x += f.size.width + 4;
    }
}

// The cell holds no reference to the controller; the observer added in msBind picks the model out
// of the notification.
void ZVUserNotRewardCell::drawReward() { platform::NotificationCenter::defaultCenter().post(kDrawNotification, model); }

// ---- the list

ZVUserNotRewardViewController::ZVUserNotRewardViewController() { setClassName(kClassName); }

// Has to run before the factory is asked for this screen by kClassName.
void ZVUserNotRewardViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVUserNotRewardViewController>(kClassName);
}

// Creates the table, the message label and the back button; msComInit, msBind, msStyleInit and
// msLangInit use the first two without a null check, so they must come later.
void ZVUserNotRewardViewController::loadView() {
    ViewController::loadView();
    auto root = view();
    const Rect screen = ui::Screen::bounds();
    const double W = screen.width(), H = screen.height();
    root->setBackgroundColor(Color::rgb255(242, 242, 242));
    auto look = ZVTitleBar::Look::chevron(ZVRedPacketLook::red());
    look.width = W;
    look.backFrame = Rect::make(0, 20, 60, 44);
    auto titleBar = ZVTitleBar::make(*root, look);
    auto bar = titleBar.view;
    titleBar.title->setText(MSLocalizedString("ZVUserNotRewardViewController.title.text"));
    backBtn = titleBar.back;
    ui::addTarget(*backBtn, weakAs<ZVUserNotRewardViewController>(), &ZVUserNotRewardViewController::goBack);
    rewardTabelView = std::make_shared<ui::TableView>(Rect::make(0, kNotRewardBarHeight, W, H - kNotRewardBarHeight));
    noNotRewardTitle = ui::makeLabel(Rect::make(20, H / 2 - 40, W - 40, 60), 16, Color::rgb255(153, 153, 153),
                                     ui::TextAlignment::Center);
    noNotRewardTitle->numberOfLines = 0;
    // Hidden at first; from then on numberOfRows decides whether it shows.
    noNotRewardTitle->setHidden(true);
    // Later subviews lie on top: the message covers the table, and the bar covers both.
    root->addSubview(rewardTabelView);
    root->addSubview(noNotRewardTitle);
    root->addSubview(bar);
}

void ZVUserNotRewardViewController::viewDidLoad() {
    ZVMBaseViewController::viewDidLoad();
    getUserNotReward();
}

void ZVUserNotRewardViewController::msComInit() {
    ZVMBaseViewController::msComInit();
    // Must use the same identifier that cellForRow dequeues with.
    rewardTabelView->registerCellClass<ZVUserNotRewardCell>(ZVUserNotRewardCell::kReuseIdentifier);
    // Passed as a weak pointer, since the controller owns the table and a strong one back would
    // form a cycle.
    rewardTabelView->dataSource = weakAs<ui::TableViewDataSource>();
    rewardTabelView->setDelegate(sharedAs<ui::TableViewDelegate>());
}

void ZVUserNotRewardViewController::msBind() {
    ZVMBaseViewController::msBind();
    rewardTabelView->userInteractionEnabled = true;
    auto& center = platform::NotificationCenter::defaultCenter();
    // The observers capture only this weak pointer, so they don't keep the controller alive, and a
    // post after its end does nothing.
    auto weak = weakAs<ZVUserNotRewardViewController>();
    center.addObserver(observerOwner(), ZVUserNotRewardCell::kDrawNotification,
                       [weak](const platform::Notification& n) {
                           if (auto self = weak.lock()) self->drawRewardWithModel(n.objectAs<ZVNotRewardModel>());
                       });
    // No row is removed locally after a draw; the list changes through a new request.
    center.addObserver(observerOwner(), "NTF_MGR_DRAW_REWARD_FINISH", [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->getUserNotReward();
    });
    // Every answer reloads: with or without a result, whoever asked.
    center.addObserver(observerOwner(), "NTF_HTTP_GET_USER_NOT_REWARD", [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->getUserNotRewardFinished();
    });
}

void ZVUserNotRewardViewController::msStyleInit() {
    ZVMBaseViewController::msStyleInit();
    // Lets the root view's grey show through behind the rows.
    rewardTabelView->setBackgroundColor(Color::clear());
}

// The text has two lines, which the label accepts because loadView sets numberOfLines to 0.
void ZVUserNotRewardViewController::msLangInit() { noNotRewardTitle->setText("红包已领取完毕\n请到钱包中查看"); }

// Returns no result: the entries land in the manager's notRewardArray, and
// getUserNotRewardFinished then shows them.
void ZVUserNotRewardViewController::getUserNotReward() {
    ZVUserInstance::walletMgr()->getUserNotRewardWithType("get", nullptr, kListRequestMid);
}

void ZVUserNotRewardViewController::getUserNotRewardFinished() { rewardTabelView->reloadData(); }

// Counting the rows also switches the empty message, so each reload keeps the two in step: 0 rows
// show it, 1 or more hide it.
int ZVUserNotRewardViewController::numberOfRows(ui::TableView&, int) {
    const int n = static_cast<int>(ZVUserInstance::walletMgr()->notRewardArray().size());
    noNotRewardTitle->setHidden(n > 0);
    return n;
}

std::shared_ptr<ui::TableViewCell> ZVUserNotRewardViewController::cellForRow(ui::TableView& table,
                                                                             const ui::IndexPath& ip) {
    // The cast gives null for a cell of another class, and that null is then returned.
    auto cell = std::dynamic_pointer_cast<ZVUserNotRewardCell>(
        table.dequeueReusableCell(ZVUserNotRewardCell::kReuseIdentifier, ip));
    const auto& list = ZVUserInstance::walletMgr()->notRewardArray();
    // The array belongs to the manager and may have changed since the rows were counted, so the
    // index is checked again; a row past the end leaves the cell unfilled.
    if (cell && ip.row >= 0 && static_cast<std::size_t>(ip.row) < list.size())
        cell->handleViewWithModel(list[static_cast<std::size_t>(ip.row)]);
    return cell;
}

// Falls back to the daily challenge for other values, just as the cell's switch does.
std::string ZVUserNotRewardViewController::challengeName(unsigned type) {
    if (type == ZVNotRewardModel::kStampContest) return "印花挑战赛";
    if (type == ZVNotRewardModel::kTeamChallenge) return "团队挑战赛";
    return "每日挑战赛";
}

void ZVUserNotRewardViewController::drawRewardWithModel(const std::shared_ptr<ZVNotRewardModel>& model) {
    if (!model) return;
    const std::string name = challengeName(model->type);
    // For a team challenge the title reads "参加团队挑战赛", then "获得红包一个" on a second line.
    Json rewards = {{"re_title", MSFormatv("参加%@\n获得红包一个", name)}, {"re_after_title", ""}};
    // Both keys are left out when the entry lacked them, so the popup can tell a missing value
    // from 0.
    if (model->reType) rewards["re_type"] = *model->reType;
    if (model->groupRunID) rewards["re_group_run_id"] = *model->groupRunID;
    // std::any keeps the exact type put in, so the enum is cast to int and the name stays a
    // std::string; the receiver must read back these same types.
    auto popup =
        ui::ScreenFactory::create(ZVRewardViewController::kClassName,
                                  {{"rewardsDic", std::any(rewards)},
                                   {"rewardType", std::any(static_cast<int>(ZVRewardViewController::kNotDrawnReward))},
                                   {"shareSouce", std::any(name)}});
    ZVControllerAnimationMgr::presentWithDownSpring(*this, std::move(popup));
}

void ZVUserNotRewardViewController::goBack() {
    // Does nothing when the screen is not inside a navigation controller.
    if (auto* nav = navigationController()) nav->popViewController(true);
}
