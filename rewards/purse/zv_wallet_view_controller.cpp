/*
 * Shows the balance card and the bill as two sections of one table, with the data kept in the
 * shared wallet manager and not in the screen. Each appearance clears the manager, empties the
 * table and asks for the wallet again; the manager's two notifications then make the table reload,
 * and its callbacks read the manager directly. msComInit has to run before msBind, msStyleInit and
 * msLangInit, which use the views it makes. A pull at the footer repeats the request, and the
 * card's button opens the withdrawal.
 */
#include "rewards/purse/zv_wallet_view_controller.h"

#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/window.h"
#include "platform/widgets/refresh.h"
#include "rewards/purse/zv_draw_style_view_controller.h"
#include "rewards/purse/zv_purse_cells.h"
#include "rewards/redpacket/zv_red_packet_look.h"
#include "rewards/wallet/zv_wallet_mgr.h"
#include "shell/base/zv_title_bar.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {

constexpr double kWalletBarHeight = 64, kWalletBillHeader = 47, kWalletEmptyFooter = 80;

}  // namespace

ZVWalletViewController::ZVWalletViewController() { setClassName(kClassName); }

void ZVWalletViewController::registerScreen() { ui::ScreenFactory::registerClass<ZVWalletViewController>(kClassName); }

void ZVWalletViewController::loadView() {
    ViewController::loadView();
    // msComInit takes its width and height from this frame, so it has to be set before.
    view()->setFrame(ui::Screen::bounds());
}

void ZVWalletViewController::msComInit() {
    ZVMBaseViewController::msComInit();
    const double W = view()->frame().width(), H = view()->frame().height();
    // Bar and table are each made only if missing, so a second run adds no second set of views.
    if (!topView) {
        ZVTitleBar::Look look;
        look.width = W;
        look.titleFont = platform::Font::boldSystemFont(18);
        look.titleInset = 0;
        look.backText = "‹";
        look.backImage = ui::imageNamed("arrow_left_white");
        look.backFont = platform::Font::systemFont(34);
        look.backFrame = Rect::make(0, 20, 44, 44);
        auto bar = ZVTitleBar::make(*view(), look);
        topView = bar.view;
        titleLabel = bar.title;
        backBtn = bar.back;
    }
    if (!tableView) {
        tableView = std::make_shared<ui::TableView>(Rect::make(0, kWalletBarHeight, W, H - kWalletBarHeight));
        // Goes in at the very back so that the bar, which was added before, stays in front of it.
        view()->insertSubview(tableView, 0);
    }
    tableView->registerCellClass<ZVBalanceCell>(ZVBalanceCell::kReuseIdentifier);
    // cellForRow asks for bill cells under this same identifier and not under the cell's own
    // kReuseIdentifier, so the two places must change together.
    tableView->registerCellClass<ZVPurseCell>(kPurseCellId);
    // Weak references, since the footer keeps its action and the delayed block can outlast the
    // screen.
    std::weak_ptr<ui::TableView> table = tableView;
    auto weak = weakAs<ZVWalletViewController>();
    platform::widgets::LoadMoreFooter::attach(*tableView, [weak, table] {
        if (auto self = weak.lock()) self->getRewardDetail();
        // The pull ends after 1.2 seconds whether or not an answer has come; the new rows arrive
        // separately through the manager's notification.
        platform::RunLoop::main().postAfter(1.2, [table] {
            if (auto t = table.lock())
                if (auto* footer = platform::widgets::LoadMoreFooter::of(*t)) footer->endRefreshing();
        });
    });
}

void ZVWalletViewController::msBind() {
    ZVMBaseViewController::msBind();
    tableView->dataSource = weakAs<ui::TableViewDataSource>();
    tableView->setDelegate(sharedAs<ui::TableViewDelegate>());
    auto& center = platform::NotificationCenter::defaultCenter();
    auto weak = weakAs<ZVWalletViewController>();
    // Rebuilt days change the number and height of the rows as well as the end of the bill, so
    // this handler reloads the table and updates the footer. Stored totals concern the card's
    // figure, and their handler only reloads.
    center.addObserver(observerOwner(), ZVWalletMgr::kDaysRebuilt, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->msGetUserRewardWithUserIdFinished();
    });
    center.addObserver(observerOwner(), ZVWalletMgr::kTotalsStored, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->msGetUserRewardDetailWithUserIdFinished();
    });
}

void ZVWalletViewController::msStyleInit() {
    ZVMBaseViewController::msStyleInit();
    view()->setBackgroundColor(Color::rgb255(21, 28, 47));
    showMode = kShowNone;
    tableView->separatorStyle = ui::TableViewCellSeparatorStyle::None;
    tableView->setBackgroundColor(Color::clear());
    tableView->setContentOffset({0, 0});
    tableView->allowsSelection = false;
    ui::addTarget(*backBtn, weakAs<ZVWalletViewController>(), &ZVWalletViewController::clickToGoBack);
}

void ZVWalletViewController::msLangInit() {
    titleLabel->setText(MSLocalizedString("ZVWalletViewController.titlelabel.text"));
}

void ZVWalletViewController::viewWillAppear(bool animated) {
    ZVMBaseViewController::viewWillAppear(animated);
    auto wallet = ZVUserInstance::walletMgr();
    // The order matters: the manager is cleared first, the table then drops the rows that read
    // from it, and the request goes out last so that its answer fills an emptied wallet.
    wallet->clearWalletInfo();
    tableView->reloadData();
    ZVPurseBillFooterFollow(*tableView, false, false);
    wallet->getWalletInfo();
}

// A pull makes the same call as the first load. The screen keeps no page number of its own.
void ZVWalletViewController::getRewardDetail() { ZVUserInstance::walletMgr()->getWalletInfo(); }

void ZVWalletViewController::msGetUserRewardWithUserIdFinished() {
    tableView->reloadData();
    const auto wallet = ZVUserInstance::walletMgr();
    // The end is judged by deals, not by days: with a total of 45, 20 held deals leave the footer
    // open and 45 close it. While the total is unknown the bill counts as unfinished.
    ZVPurseBillFooterFollow(*tableView, !wallet->rewardDetailArray().empty(),
                            wallet->totalDetailCnt() && static_cast<std::int64_t>(wallet->rewardDetailArray().size()) >=
                                                            *wallet->totalDetailCnt());
}

// The card reads its amount while the cell is being filled, so a new total shows only after a
// reload.
void ZVWalletViewController::msGetUserRewardDetailWithUserIdFinished() { tableView->reloadData(); }

void ZVWalletViewController::withdraw() {
    // A new style screen for every withdrawal. Its money type stays at the initial 0, the
    // red-packet money, which is also the amount on this card. The way back is handed over weakly
    // and does not keep this screen alive.
    auto style = std::make_shared<ZVDrawStyleViewController>();
    style->originScreen = weakAs<ui::ViewController>();
    if (auto* nav = navigationController()) nav->pushViewController(style, true);
}

void ZVWalletViewController::clickToGoBack() {
    if (auto* nav = navigationController()) nav->popViewController(true);
}

// Section 0 is the balance card with its single row; the bill's section has one row per day, not
// per deal.
int ZVWalletViewController::numberOfRows(ui::TableView&, int section) {
    if (section == 0) return 1;
    return static_cast<int>(ZVUserInstance::walletMgr()->rewardDetailDayArray().size());
}

double ZVWalletViewController::heightForRow(ui::TableView&, const ui::IndexPath& ip) {
    if (ip.section == 0) return ZVBalanceCell::kHeight;
    const auto& days = ZVUserInstance::walletMgr()->rewardDetailDayArray();
    // The day list belongs to the manager and can shrink when it is cleared, so the row is checked
    // before it is used. One deal gives 30 + 20 = 50.
    if (ip.row < 0 || static_cast<std::size_t>(ip.row) >= days.size()) return 0;
    return ZVPurseCell::heightFor(days[static_cast<std::size_t>(ip.row)]);
}

std::shared_ptr<ui::TableViewCell> ZVWalletViewController::cellForRow(ui::TableView& table, const ui::IndexPath& ip) {
    auto wallet = ZVUserInstance::walletMgr();
    if (ip.section == 0) {
        auto cell =
            std::dynamic_pointer_cast<ZVBalanceCell>(table.dequeueReusableCell(ZVBalanceCell::kReuseIdentifier, ip));
        if (!cell) return cell;
        // Makes sure the button and the amount label exist before they are used below.
        cell->msInit();
        // One withdraw action for this screen, however often the cell is reused.
        cell->withdrawButton->removeTarget(this);
        // The old target is taken off just before. If targets piled up with each reload, one tap
        // could push several withdrawal screens.
        ui::addTarget(*cell->withdrawButton, weakAs<ZVWalletViewController>(), &ZVWalletViewController::withdraw);
        // An unknown total leaves the amount blank, so it cannot be taken for a balance of zero.
        cell->balanceLabel->setText(wallet->totalRewardNum ? ZVRedPacketLook::yuan(*wallet->totalRewardNum) : "");
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<ZVPurseCell>(table.dequeueReusableCell(kPurseCellId, ip));
    const auto& days = wallet->rewardDetailDayArray();
    if (cell && ip.row >= 0 && static_cast<std::size_t>(ip.row) < days.size()) {
        const auto& day = days[static_cast<std::size_t>(ip.row)];
        // The height comes from the same function as in heightForRow, so the cell's frame matches
        // the space the table gives it.
        cell->refreshUIWithArray(day, ZVPurseCell::heightFor(day));
    }
    return cell;
}

double ZVWalletViewController::heightForHeader(ui::TableView&, int section) {
    return section == 0 ? 0 : kWalletBillHeader;
}

double ZVWalletViewController::heightForFooter(ui::TableView&, int section) {
    if (section == 0) return 0;
    // The footer takes 80 only while there are no days. viewForFooter makes the same test, and the
    // two must agree, or the table would get a gap without text or a text without room.
    return ZVUserInstance::walletMgr()->rewardDetailDayArray().empty() ? kWalletEmptyFooter : 0;
}

std::shared_ptr<ui::View> ZVWalletViewController::viewForHeader(ui::TableView& table, int section) {
    if (section == 0) return nullptr;
    // Built anew at each call from the table's current width, with nothing kept in the screen.
    auto header = ui::make<ui::View>(Rect::make(0, 0, table.frame().width(), kWalletBillHeader));
    header->setBackgroundColor(Color::rgb255(230, 230, 230));
    auto title = ui::makeLabel(Rect::make(15, 0, table.frame().width() - 30, kWalletBillHeader),
                               platform::Font::systemFont(18), Color::rgb255(255, 121, 0));
    title->setText(MSLocalizedString("ZVWalletViewController.bill"));
    header->addSubview(title);
    return header;
}

std::shared_ptr<ui::View> ZVWalletViewController::viewForFooter(ui::TableView& table, int section) {
    // The notice stands in for the missing rows, so it appears only in the bill's section and goes
    // away at the reload that brings the first day.
    if (section == 0 || !ZVUserInstance::walletMgr()->rewardDetailDayArray().empty()) return nullptr;
    auto footer = ui::make<ui::View>(Rect::make(0, 0, table.frame().width(), kWalletEmptyFooter));
    footer->setBackgroundColor(Color::white());
    auto text =
        ui::makeLabel(Rect::make(0, 0, table.frame().width(), kWalletEmptyFooter), platform::Font::systemFont(14),
                      Color::rgb255(210, 210, 210, 0.8), ui::TextAlignment::Center);
    text->setText(MSLocalizedString("ZVWalletViewController.noRewardDetail"));
    footer->addSubview(text);
    return footer;
}
