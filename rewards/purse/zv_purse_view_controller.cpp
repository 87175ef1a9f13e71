/*
 * Shows the two wallet totals and a bill that grows page by page. Each appearance empties the bill
 * in viewWillAppear, then viewDidAppear asks for the totals; their successful answer starts the
 * first page, and pulls at the footer ask for the later ones. Both kinds of answer arrive as
 * notifications and count only if tickets_ recognises them. deals_ holds the bill and pageAsked_
 * the page under way, and the table callbacks read one row per day from deals_. The withdraw
 * buttons share one style screen, which gets its money type before every push.
 */
#include "rewards/purse/zv_purse_view_controller.h"

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/user/user_model.h"
#include "foundation/util/zv_money.h"
#include "platform/net/url.h"
#include "platform/runtime/json.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/settings.h"
#include "platform/ui/animation.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/window.h"
#include "platform/widgets/refresh.h"
#include "rewards/purse/zv_draw_style_view_controller.h"
#include "rewards/purse/zv_purse_cells.h"
#include "rewards/redpacket/zv_red_packet_look.h"
#include "rewards/wallet/zv_wallet_mgr.h"
#include "shell/base/zv_screen_services.h"
#include "shell/base/zv_title_bar.h"
#include "shell/web/zv_web_view_controller.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {

// The two kinds of request this screen makes. tickets_ tracks them apart, so totals and a page of
// the bill can be under way at the same time.
constexpr int kPurseTotals = 1, kPursePage = 2;
// The strip with the bill's title is not kept in a member; layoutHeader finds it among the root's
// subviews by this tag.
constexpr int kPurseListTitleTag = 701;
constexpr double kPurseBarHeight = 64, kPurseListTitleHeight = 40;
const Color kPurseGreen = Color::rgb255(28, 192, 25);

std::shared_ptr<ui::Button> purseWithdrawButton(const Rect& frame) {
    auto b = ui::makeButton(frame, kPurseGreen, Color::white());
    b->layer().cornerRadius = 4;
    b->layer().borderWidth = 1;
    b->layer().borderColor = kPurseGreen;
    return b;
}

// The partner's registration page, leading back to its investment page.
std::string pursePartnerPage() {
    // Slashes at the end of the setting are cut off, because the paths below bring their own: a
    // host ending in two slashes would otherwise give three before "my".
    std::string host = platform::Settings::shared().text("purse.partner_host", "");
    while (!host.empty() && host.back() == '/') host.pop_back();
    // Without a configured host there is no page, and jrqClick takes the empty text as the sign to
    // open nothing.
    if (host.empty()) return "";
    using Field = platform::net::QueryField;
    // The return address is a complete address with its own query field. It is built first because
    // it then travels as the value of redirect_uri.
    const std::string back =
        platform::net::withQueryFields(host + "/my/investment/", {Field::set("use_jumpkey", "true")});
    return platform::net::withQueryFields(
        host + "/us/register",
        {Field::set("redirect_uri", back), Field::set("use_jumpkey", "true"), Field::set("from", "wechat"),
         Field::set("refid", platform::Settings::shared().text("purse.partner_refid", ""))});
}

}  // namespace

ZVPurseViewController::ZVPurseViewController() {
    setClassName(kClassName);
    showModel = kShowNone;
}

void ZVPurseViewController::registerScreen() { ui::ScreenFactory::registerClass<ZVPurseViewController>(kClassName); }

// Builds the views without any texts, which msLangInit fills in. The frames of the bill's title
// strip and of the table are only provisional here: layoutHeader places them once it knows how
// tall the header is.
void ZVPurseViewController::loadView() {
    ViewController::loadView();
    auto root = view();
    const Rect screen = ui::Screen::bounds();
    const double W = screen.width(), H = screen.height();
    root->setBackgroundColor(Color::rgb255(242, 242, 242));

    auto look = ZVTitleBar::Look::chevron(kPurseGreen);
    look.width = W;
    auto titleBar = ZVTitleBar::make(*root, look);
    auto bar = titleBar.view;
    mTitleLabel = titleBar.title;
    backBtn = titleBar.back;
    ui::addTarget(*backBtn, weakAs<ZVPurseViewController>(), &ZVPurseViewController::goBack);

    headerView = ui::make<ui::View>(Rect::make(0, kPurseBarHeight, W, kHeaderHeight));
    headerView->setBackgroundColor(Color::white());
    // Each total has half the width, and its labels and button are placed relative to that half.
    // On a screen 320 wide a half is 160, so the 90 wide button starts at (160 - 90) / 2 = 35 in
    // it.
    const double half = W / 2;
    rewardBackView = ui::make<ui::View>(Rect::make(0, 0, half, kHeaderHeight));
    cashBackView = ui::make<ui::View>(Rect::make(half, 0, half, kHeaderHeight));
    const Color grey = Color::rgb255(102, 102, 102);
    rewardTitleLabel = ui::makeLabel(Rect::make(0, 18, half, 18), 14, grey, ui::TextAlignment::Center);
    totalReward = ui::makeLabel(Rect::make(0, 44, half, 40), platform::Font::boldSystemFont(30), ZVRedPacketLook::red(),
                                ui::TextAlignment::Center);
    applyDrawRewardBtn = purseWithdrawButton(Rect::make((half - 90) / 2, 96, 90, 32));
    cashTitleLabel = ui::makeLabel(Rect::make(0, 18, half, 18), 14, grey, ui::TextAlignment::Center);
    totalCashLabel = ui::makeLabel(Rect::make(0, 44, half, 40), platform::Font::boldSystemFont(30),
                                   Color::rgb255(255, 121, 0), ui::TextAlignment::Center);
    applyDrawCashBtn = purseWithdrawButton(Rect::make((half - 90) / 2, 96, 90, 32));
    rewardBackView->addSubview(rewardTitleLabel);
    rewardBackView->addSubview(totalReward);
    rewardBackView->addSubview(applyDrawRewardBtn);
    cashBackView->addSubview(cashTitleLabel);
    cashBackView->addSubview(totalCashLabel);
    cashBackView->addSubview(applyDrawCashBtn);
    // A hairline between the halves, 20 short of the header's top and bottom: 146 - 40 = 106 high.
    // It is added after the halves so that they do not cover it.
    auto split = ui::make<ui::View>(Rect::make(half, 20, 0.5, kHeaderHeight - 40));
    split->setBackgroundColor(Color::rgb255(220, 220, 220));
    ui::addTarget(*applyDrawRewardBtn, weakAs<ZVPurseViewController>(), &ZVPurseViewController::applyDrawRewardClick);
    ui::addTarget(*applyDrawCashBtn, weakAs<ZVPurseViewController>(), &ZVPurseViewController::applyDrawCash);

    // The partner panel hangs below the two totals and takes the 210 - 146 = 64 by which the
    // header grows when it is shown.
    jrqBackView = ui::make<ui::View>(Rect::make(0, kHeaderHeight, W, kHeaderWithPartnerHeight - kHeaderHeight));
    jrqBackView->setBackgroundColor(Color::rgb255(250, 246, 236));
    jrqlcTitleLabel = ui::makeLabel(Rect::make(15, 10, W - 30, 20), 15, Color::rgb255(51, 51, 51));
    jrqTipLabel = ui::makeLabel(Rect::make(15, 34, W - 30, 18), 12, grey);
    jrqBackView->addSubview(jrqlcTitleLabel);
    jrqBackView->addSubview(jrqTipLabel);
    // Covers the whole panel and is added after the labels, so a tap anywhere on it reaches
    // jrqClick.
    auto partnerTap = ui::makeButton(Rect::make(0, 0, W, kHeaderWithPartnerHeight - kHeaderHeight));
    ui::addTarget(*partnerTap, weakAs<ZVPurseViewController>(), &ZVPurseViewController::jrqClick);
    jrqBackView->addSubview(partnerTap);
    headerView->addSubview(rewardBackView);
    headerView->addSubview(cashBackView);
    headerView->addSubview(split);
    headerView->addSubview(jrqBackView);

    dealListTitleLabel = ui::makeLabel(Rect::make(15, 0, 120, kPurseListTitleHeight), 16, Color::rgb255(255, 121, 0));
    // Begins where the 120 wide title ends, at 15 + 120 = 135, and its width of W - 150 leaves a
    // margin of 15 on the right.
    dealLIstTipLabel = ui::makeLabel(Rect::make(135, 0, W - 150, kPurseListTitleHeight), 11,
                                     Color::rgb255(153, 153, 153), ui::TextAlignment::Right);
    rewardDetailTV = std::make_shared<ui::TableView>(Rect::make(0, 0, W, H));
    rewardDetailTV->setBackgroundColor(Color::clear());
    waitView = ui::make<ui::View>(Rect::make(0, kPurseBarHeight, W, H - kPurseBarHeight));
    waitView->setBackgroundColor(Color::rgb255(242, 242, 242));
    // The cover lies over header and bill until it has faded; it takes no touches, so they pass to
    // the controls below it.
    waitView->userInteractionEnabled = false;

    root->addSubview(headerView);
    auto listTitle = ui::make<ui::View>(Rect::make(0, 0, W, kPurseListTitleHeight));
    listTitle->tag = kPurseListTitleTag;
    listTitle->addSubview(dealListTitleLabel);
    listTitle->addSubview(dealLIstTipLabel);
    root->addSubview(listTitle);
    root->addSubview(rewardDetailTV);
    root->addSubview(waitView);
    // The bar goes in last to stay above the cover and the table, which is as high as the screen
    // until layoutHeader runs.
    root->addSubview(bar);
}

void ZVPurseViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    // Both requests take the user ID from here, so it must be set before the first appearance
    // sends one.
    userModel_ = UserModel::shareUserModel();
    rewardDetailTV->registerCellClass<ZVPurseCell>(ZVPurseCell::kReuseIdentifier);
    rewardDetailTV->dataSource = weakAs<ui::TableViewDataSource>();
    rewardDetailTV->setDelegate(sharedAs<ui::TableViewDelegate>());
    rewardDetailTV->separatorStyle = ui::TableViewCellSeparatorStyle::None;
    waitView->setAlpha(1);
    // The footer's action is kept for as long as the footer is, and the delayed block may run
    // after the screen has closed. Weak references keep neither the table nor the screen alive
    // through them.
    std::weak_ptr<ui::TableView> table = rewardDetailTV;
    auto weak = weakAs<ZVPurseViewController>();
    platform::widgets::LoadMoreFooter::attach(*rewardDetailTV, [weak, table] {
        // This may send nothing, when a page is already under way or the bill is complete. No
        // answer would then come to end the pull, which is why the timer below does it.
        if (auto self = weak.lock()) self->getRewardDetail();
        // The pull ends by itself, whatever the answer.
        platform::RunLoop::main().postAfter(1.2, [table] {
            if (auto t = table.lock())
                if (auto* footer = platform::widgets::LoadMoreFooter::of(*t)) footer->endRefreshing();
        });
    });
    layoutHeader();
}

void ZVPurseViewController::msLangInit() {
    mTitleLabel->setText(MSLocalizedString("ZVPurseViewController.mTitleLabel.text"));
    rewardTitleLabel->setText(MSLocalizedString("ZVPurseViewController.rewardTitleLabel.text"));
    applyDrawRewardBtn->setTitle(MSLocalizedString("ZVPurseViewController.applyDrawRewardBtn.title"));
    cashTitleLabel->setText(MSLocalizedString("ZVPurseViewController.cashTitleLabel.text"));
    applyDrawCashBtn->setTitle(MSLocalizedString("ZVPurseViewController.applyDrawCashBtn.title"));
    jrqlcTitleLabel->setText(MSLocalizedString("ZVPurseViewController.jrqlcTitleLabel.text"));
    jrqTipLabel->setText(MSLocalizedString("ZVPurseViewController.jrqTipLabel.text"));
    dealListTitleLabel->setText(MSLocalizedString("ZVPurseViewController.dealListTitleLabel.text"));
    dealLIstTipLabel->setText(MSLocalizedString("ZVPurseViewController.dealLIstTipLabel.text"));
}

// The header's height follows the partner panel; the bill starts below it.
void ZVPurseViewController::layoutHeader() {
    // The flag is read again at each appearance, so a change in the online configuration shows at
    // the next visit without rebuilding the views.
    const bool partner = ZVOnlineConfig::flag("is_jrq_show");
    jrqBackView->setHidden(!partner);
    Rect f = headerView->frame();
    f.size.height = partner ? kHeaderWithPartnerHeight : kHeaderHeight;
    headerView->setFrame(f);
    const double W = view()->frame().width(), H = view()->frame().height();
    // With the partner panel the header ends at 64 + 210 = 274, the title strip follows there and
    // the table starts at 314. Without it these are 210 and 250. The table takes the rest of the
    // height.
    const double listTop = f.maxY();
    for (const auto& v : view()->subviews())
        if (v->tag == kPurseListTitleTag) v->setFrame(Rect::make(0, listTop, W, kPurseListTitleHeight));
    rewardDetailTV->setFrame(Rect::make(0, listTop + kPurseListTitleHeight, W, H - listTop - kPurseListTitleHeight));
}

void ZVPurseViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // Each visit shows the wallet as the server has it now (a withdrawal
    // just made included): the bill starts again from its newest deal.
    isGetDetail_ = false;
    deals_.clear();
    // Forgets the page under way. If its answer still comes, getRewardDetailFinished finds no page
    // to file it under and drops it, so old deals do not get into the emptied bill.
    pageAsked_.reset();
    // The table must learn at once that its rows are gone, since cellForRow and heightForRow read
    // the cleared list.
    rewardDetailTV->reloadData();
    // Hides the footer until deals arrive and removes the end mark a complete bill may have left
    // on it.
    ZVPurseBillFooterFollow(*rewardDetailTV, false, false);
    startLoadingAnimation();
    layoutHeader();
}

void ZVPurseViewController::viewDidAppear(bool animated) {
    ZVBaseViewController::viewDidAppear(animated);
    // The halves were sized from the screen in loadView; here they are fitted to the width the
    // view really has.
    const double half = view()->frame().width() / 2;
    Rect r = rewardBackView->frame();
    r.size.width = half;
    rewardBackView->setFrame(r);
    cashBackView->setFrame(Rect::make(half, 0, half, cashBackView->frame().height()));
    getReward();
    // The animation gets its own reference to the cover and needs nothing else of the screen. The
    // alpha is set to 1 in viewDidLoad only, so later visits start without the cover.
    auto wait = waitView;
    ui::animate(0.3, [wait] { wait->setAlpha(0); });
}

void ZVPurseViewController::msBindHttpNotifycation() {
    observeResult("NTF_HTTP_GET_USER_REWARD", &ZVPurseViewController::getRewardFinished);
    observeResult("NTF_HTTP_GET_USER_REWARD_DETAIL", &ZVPurseViewController::getRewardDetailFinished);
}

void ZVPurseViewController::getReward() {
    // The issued ticket goes out with the request, and getRewardFinished uses it to tell this
    // screen's answer from others under the same notification name.
    ZVUserInstance::sportMgr()->getUserRewardOfMid(tickets_.issue(kPurseTotals),
                                                   ZVDataSolver::getUserRewardWithUserID(userModel_->userID));
}

void ZVPurseViewController::getRewardFinished(const MSBaseResult& result) {
    if (!tickets_.take(result, kPurseTotals)) return;
    // The loading animation ends before success is checked, so a failed request does not leave it
    // running.
    endLoadingAnimation();
    if (!result.success) return;
    const auto red = ZVMoney::field(result.data, "total_reward", ZVMoney::Form::Fen, "purse totals");
    const auto cash = ZVMoney::field(result.data, "total_cash", ZVMoney::Form::Fen, "purse totals");
    // A total that could not be read is not shown as 0.00.
    totalReward->setText(red ? ZVRedPacketLook::yuan(*red) : std::string(ZVMoney::kUnreadable));
    totalCashLabel->setText(cash ? ZVRedPacketLook::yuan(*cash) : std::string(ZVMoney::kUnreadable));
    if (!red || !cash) showShortMsg(MSLocalizedString("common.money.unreadable.msg"));
    auto wallet = ZVUserInstance::walletMgr();
    // The totals are stored as read, empty when unreadable, so that whoever checks an amount
    // against them can tell an unknown total from a balance of zero.
    wallet->totalRewardNum = red;
    wallet->totalCash = cash;
    // Only the first successful totals of a visit start the bill; a later answer just updates the
    // figures. After a failed one the flag is still false, and the next success can start it.
    if (!isGetDetail_) {
        isGetDetail_ = true;
        getRewardDetail();
    }
}

// Asks for one page at a time, for the totals answer as well as for a pull. The page is remembered
// in pageAsked_ because appendPage needs it when the answer comes. No next page means the bill is
// complete, and no ticket is issued then, as it would wait for an answer that cannot come.
void ZVPurseViewController::getRewardDetail() {
    if (tickets_.awaiting(kPursePage)) return;
    pageAsked_ = deals_.nextPage();
    if (!pageAsked_) return;
    ZVUserInstance::sportMgr()->getUserRewardDetailOfMid(tickets_.issue(kPursePage),
                                                         ZVPurseDealList::pageParams(userModel_->userID, *pageAsked_));
}

void ZVPurseViewController::getRewardDetailFinished(const MSBaseResult& result) {
    if (!tickets_.take(result, kPursePage)) return;
    endLoadingAnimation();
    if (!result.success || !pageAsked_) return;
    // The rows are rebuilt when appendPage reports true or the bill is empty; otherwise the table
    // stays as it is. The footer is brought up to date in either case, and it takes the end of the
    // bill from nextPage, the same test that stops getRewardDetail.
    if (deals_.appendPage(result.data, *pageAsked_) || deals_.deals().empty()) rewardDetailTV->reloadData();
    ZVPurseBillFooterFollow(*rewardDetailTV, !deals_.deals().empty(), !deals_.nextPage());
}

// Makes the style screen at the first use and keeps it for both buttons, so the money type has to
// be set before each push or the last choice would still hold. This screen owns the style screen,
// and the way back is weak so that the two do not keep each other alive.
void ZVPurseViewController::openDrawStyle(int moneyType) {
    if (!drawRewardVC_) drawRewardVC_ = std::make_shared<ZVDrawStyleViewController>();
    drawRewardVC_->setMoneyType(moneyType);
    drawRewardVC_->originScreen = weakAs<ui::ViewController>();
    if (auto* nav = navigationController()) nav->pushViewController(drawRewardVC_, true);
}

// Money type 0 is the red-packet money and 1 the cash, matching the two halves of the header.
void ZVPurseViewController::applyDrawRewardClick() { openDrawStyle(0); }
void ZVPurseViewController::applyDrawCash() { openDrawStyle(1); }

void ZVPurseViewController::jrqClick() {
    // The event is sent for every tap, even when no partner page is configured and nothing opens.
    ZVScreenHooks::sendEvent("jinrongquan");
    const std::string page = pursePartnerPage();
    if (page.empty()) return;
    auto web = std::make_shared<ZVWebViewController>();
    web->setUrl(page);
    if (auto* nav = navigationController()) nav->pushViewController(web, true);
}

void ZVPurseViewController::goBack() {
    if (auto* nav = navigationController()) nav->popViewController(true);
}

int ZVPurseViewController::numberOfRows(ui::TableView&, int) { return static_cast<int>(deals_.days().size()); }

// Must agree with the height cellForRow passes to the cell, so both use heightFor: a day with two
// deals is 2 * 30 + 20 = 80 high. A row outside the list gets 0.
double ZVPurseViewController::heightForRow(ui::TableView&, const ui::IndexPath& ip) {
    const auto& days = deals_.days();
    if (ip.row < 0 || static_cast<std::size_t>(ip.row) >= days.size()) return 0;
    return ZVPurseCell::heightFor(days[static_cast<std::size_t>(ip.row)]);
}

std::shared_ptr<ui::TableViewCell> ZVPurseViewController::cellForRow(ui::TableView& table, const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<ZVPurseCell>(table.dequeueReusableCell(ZVPurseCell::kReuseIdentifier, ip));
    const auto& days = deals_.days();
    // The row is checked against the current list before the day is read; a cell for a row outside
    // it goes back unfilled.
    if (cell && ip.row >= 0 && static_cast<std::size_t>(ip.row) < days.size()) {
        const auto& day = days[static_cast<std::size_t>(ip.row)];
        cell->refreshUIWithArray(day, ZVPurseCell::heightFor(day));
    }
    return cell;
}
