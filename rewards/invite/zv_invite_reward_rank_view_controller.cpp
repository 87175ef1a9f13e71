/*
 * Shows who earned most by inviting, as a table of reused cells filled from a request made at each
 * appearance. viewWillAppear asks through getInviteTop; the answer comes back as the notification
 * bound in msBindHttpNotifycation, where a ticket check decides whether it belongs to this screen
 * before the array is rebuilt and the table reloaded. loadView has to create the views before
 * viewDidLoad sets up the table and msLangInit fills in the fixed texts. Both drawing a row and
 * tapping it read inviteRankArray by row number, so the array and the table have to change
 * together.
 */
#include "rewards/invite/zv_invite_reward_rank_view_controller.h"

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_invite_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "api/url/zv_url.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/util/zv_money.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/json.h"
#include "platform/runtime/settings.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/window.h"
#include "platform/widgets/remote_image.h"
#include "shell/base/zv_title_bar.h"
#include "shell/web/zv_web_view_controller.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {

// The kind under which getInviteTop issues its ticket and msGetInviteTopFinished takes it back;
// both have to name the same one.
constexpr int kInviteTop = 2;
constexpr double kInviteBarHeight = 64, kInviteHeadHeight = 90;
const Color kInviteOrange = Color::rgb255(255, 121, 0);

}  // namespace

// Never returns null: an entry that is no object becomes an empty model, so it still takes a row
// and the entries after it keep their places.
std::shared_ptr<ZVInviteRewardModel> ZVInviteRewardModel::initWithDictionary(const Json& dic) {
    auto m = std::make_shared<ZVInviteRewardModel>();
    if (!dic.is_object()) return m;
    m->userId = answer::wholeNumber(dic, "user_id");
    m->inviteFriendNumber = answer::wholeNumber(dic, "people_cnt");
    m->inviteRank = answer::wholeNumber(dic, "rank");
    // Kept in fen. When no amount could be read the value stays empty, and the cell then shows
    // ZVMoney::kUnreadable instead of a false zero.
    m->inviteReward = ZVMoney::field(dic, "money", ZVMoney::Form::Fen, "invite ranking");
    // The type is checked before the conversion, so a nick that is null or a number leaves the
    // name empty.
    if (dic.contains("nick") && dic["nick"].is_string()) m->nickName = dic["nick"].get<std::string>();
    return m;
}

// ---- the row

ZVInviteRewardCell::ZVInviteRewardCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
    const double W = ui::Screen::bounds().width();
    setFrame(Rect::make(0, 0, W, kRowHeight));
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    headerImageView = std::make_shared<ui::ImageView>(Rect::make(15, 12, 48, 48));
    headerImageView->setBackgroundColor(Color::rgb255(230, 230, 230));
    // Ends at W - 95, short of the caption that starts at W - 86.
    nicknameLabel = ui::makeLabel(Rect::make(75, 12, W - 170, 22), 15, Color::rgb255(51, 51, 51));
    inviteNumberLabel = ui::makeLabel(Rect::make(75, 38, 75, 20), 12, Color::rgb255(102, 102, 102));
    // Starts where the invited count ends (75 + 75) and stops at W - 80. That clears a badge of up
    // to three digits, which is 60 wide and starts at W - 76.
    rewardLabel = ui::makeLabel(Rect::make(150, 38, W - 230, 20), 12, kInviteOrange);
    // The caption over the badge names the column; the badge reads the rank
    // alone, so the unit caption stays hidden.
    thTitleLabel =
        ui::makeLabel(Rect::make(W - 86, 10, 70, 16), 11, Color::rgb255(153, 153, 153), ui::TextAlignment::Right);
    rankTitleLabel =
        ui::makeLabel(Rect::make(W - 86, 56, 70, 14), 10, Color::rgb255(153, 153, 153), ui::TextAlignment::Right);
    rankTitleLabel->setHidden(true);
    rankView = ui::make<ui::View>(Rect::make(W - 52, 30, 36, 24));
    rankView->setBackgroundColor(kInviteOrange);
    // Half the badge's height of 24, so the ends are round at whatever width the rank gives it.
    rankView->layer().cornerRadius = 12;
    // Placed relative to the badge: 12 points of margin on either side of one 12-point digit make
    // up the 36 points.
    rankLabel = ui::makeLabel(Rect::make(12, 0, 12, 24), platform::Font::boldSystemFont(14), Color::white(),
                              ui::TextAlignment::Center);
    rankView->addSubview(rankLabel);
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             headerImageView, nicknameLabel, inviteNumberLabel, rewardLabel, thTitleLabel, rankTitleLabel, rankView})
        contentView()->addSubview(v);
    thTitleLabel->setText(MSLocalizedString("ZVInviteRewardCell.thTitleLabel.text"));
    rankTitleLabel->setText(MSLocalizedString("ZVInviteRewardCell.rankTitleLabel.text"));
}

// A cell may have shown another user before, so every text that depends on the model is set again,
// even when its value is missing. The badge alone is resized only when the number of characters
// changes.
void ZVInviteRewardCell::refreshWithModel(const ZVInviteRewardModel& model) {
    // Moves only x, working from the current width, so it has to run after the new width is set.
    // On a screen 375 wide a 48-point badge goes to 375 - 16 - 48 = 311.
    auto placeBadge = [this] {
        Rect f = rankView->frame();
        f.origin.x = screenWidth_ - 16 - f.size.width;
        rankView->setFrame(f);
    };
    // Done once, at the first model. screenWidth_ is 0 until then, so it has to be read before
    // placeBadge runs; length_ = 1 matches the 36-point frame set here, so a one-digit rank needs
    // no resizing below.
    if (!isViewInit_) {
        isViewInit_ = true;
        headerImageView->setClipsToBounds(true);
        headerImageView->layer().cornerRadius = headerImageView->frame().width() / 2;
        screenWidth_ = ui::Screen::bounds().width();
        length_ = 1;
        rankLabel->setFrame(Rect::make(12, 0, 12, 24));
        rankView->setFrame(Rect::make(0, rankView->frame().y(), 36, 24));
        placeBadge();
    }
    // The user id goes into the address as a plain decimal.
    const std::string head =
        ZVURL::HOST() + MSFormatv("/sport/get_head?user_id=%@&size=%d", std::to_string(model.userId.value_or(0)), 160);
    platform::widgets::setImageWithUrl(*headerImageView, head, ui::imageNamed("default_avatar"));
    nicknameLabel->setText(model.nickName);
    inviteNumberLabel->setText(MSFormatv(MSLocalizedString("ZVInviteRewardCell.invte.format"),
                                         std::to_string(model.inviteFriendNumber.value_or(0))));
    // Dividing by 100.0 keeps the fen: 1375 becomes 13.75, where whole-number division would give
    // 13.
    rewardLabel->setText(model.inviteReward ? MSFormatv(MSLocalizedString("ZVInviteRewardCell.getReward.format"),
                                                        static_cast<double>(*model.inviteReward) / 100.0)
                                            : std::string(ZVMoney::kUnreadable));
    const std::string rank = model.inviteRank ? std::to_string(*model.inviteRank) : "";
    // A missing rank is an empty text of length 0; counting it as 1 keeps the badge at its
    // smallest size, blank, instead of shrinking it to its margins.
    const auto chars = static_cast<std::int64_t>(std::max<std::size_t>(1, ui::utf16Length(rank)));
    // Works both ways for a reused cell: going from rank 9 to 10 widens the badge from 36 to 48,
    // and going back narrows it again.
    if (chars != length_) {
        length_ = chars;
        rankLabel->setFrame(Rect::make(12, 0, 12.0 * static_cast<double>(length_), 24));
        rankView->setFrame(Rect::make(0, rankView->frame().y(), 12.0 * static_cast<double>(length_) + 24, 24));
        placeBadge();
    }
    rankLabel->setText(rank);
}

// ---- the screen

ZVInviteRewardRankViewController::ZVInviteRewardRankViewController() {
    setClassName(kClassName);
    showModel = kShowNone;
    // Lets the opener set the count by name when the screen is created. Reading the property gives
    // 100 while nothing is set, though the field itself stays empty until the first request.
    bindProperty<std::int64_t>(
        "rankTotalCnt", [this](const std::int64_t& n) { rankTotalCnt = n; },
        [this] { return rankTotalCnt.value_or(kDefaultRows); });
}

void ZVInviteRewardRankViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVInviteRewardRankViewController>(kClassName);
}

void ZVRegisterInviteScreens() { ZVInviteRewardRankViewController::registerScreen(); }

void ZVInviteRewardRankViewController::loadView() {
    ViewController::loadView();
    auto root = view();
    const Rect screen = ui::Screen::bounds();
    const double W = screen.width(), H = screen.height();
    root->setBackgroundColor(Color::white());
    auto look = ZVTitleBar::Look::chevron(kInviteOrange);
    look.width = W;
    auto titleBar = ZVTitleBar::make(*root, look);
    auto bar = titleBar.view;
    mTitleLabel = titleBar.title;
    backBtn = titleBar.back;
    auto head = ui::make<ui::View>(Rect::make(0, kInviteBarHeight, W, kInviteHeadHeight));
    head->setBackgroundColor(Color::rgb255(255, 243, 230));
    rankSinceTimeLabel = ui::makeLabel(Rect::make(15, 10, W - 30, 20), 13, Color::rgb255(102, 102, 102));
    lookupInviteRewardRuleLabel = ui::makeLabel(Rect::make(15, 34, W - 30, 20), 13, kInviteOrange);
    // Lies over the rule label and reaches the full width, from 30 to 58 against the label's 34 to
    // 54, so a tap beside the words counts too.
    ruleBtn = ui::makeButton(Rect::make(0, 30, W, 28));
    inviteRewardTopListTitleLabel =
        ui::makeLabel(Rect::make(15, 62, W - 30, 24), platform::Font::boldSystemFont(15), Color::rgb255(51, 51, 51));
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             rankSinceTimeLabel, lookupInviteRewardRuleLabel, ruleBtn, inviteRewardTopListTitleLabel})
        head->addSubview(v);
    // 64 + 90 = 154; the table takes the remaining height.
    const double top = kInviteBarHeight + kInviteHeadHeight;
    inviteRankTV = std::make_shared<ui::TableView>(Rect::make(0, top, W, H - top));
    // Later subviews lie in front, so the table goes in first and its rows pass beneath the header
    // and the title bar.
    root->addSubview(inviteRankTV);
    root->addSubview(head);
    root->addSubview(bar);
    // The screen owns the buttons, so they get a weak reference back; a strong one would make a
    // cycle and keep both alive.
    auto weak = weakAs<ZVInviteRewardRankViewController>();
    ui::addTarget(*backBtn, weak, &ZVInviteRewardRankViewController::goBack);
    ui::addTarget(*ruleBtn, weak, &ZVInviteRewardRankViewController::lookRewardRule);
}

void ZVInviteRewardRankViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    // The class has to be registered before the table first asks for a cell, since cellForRow gets
    // its cells by this identifier.
    inviteRankTV->registerCellClass<ZVInviteRewardCell>(ZVInviteRewardCell::kReuseIdentifier);
    inviteRankTV->separatorStyle = ui::TableViewCellSeparatorStyle::None;
    inviteRankTV->dataSource = weakAs<ui::TableViewDataSource>();
    inviteRankTV->setDelegate(sharedAs<ui::TableViewDelegate>());
}

// Needs the labels made in loadView. rankSinceTimeLabel is left out because its text comes with
// the answer.
void ZVInviteRewardRankViewController::msLangInit() {
    mTitleLabel->setText(MSLocalizedString("ZVInviteRewardRankViewController.mTitleLabel.text"));
    lookupInviteRewardRuleLabel->setText(
        MSLocalizedString("ZVInviteRewardRankViewController.lookupInviteRewardRuleLabel.text"));
    inviteRewardTopListTitleLabel->setText(
        MSLocalizedString("ZVInviteRewardRankViewController.inviteRewardTopListTitleLabel.text"));
}

void ZVInviteRewardRankViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // Also runs on the way back from a user's page or the rules. The rows of the last answer stay
    // in place until a new one succeeds.
    getInviteTop();
}

void ZVInviteRewardRankViewController::msBindHttpNotifycation() {
    // Results are matched by name alone, so the handler can't assume that one answers its own
    // request; the ticket settles that.
    observeResult("NTF_HTTP_GET_INVITE_TOP", &ZVInviteRewardRankViewController::msGetInviteTopFinished);
}

void ZVInviteRewardRankViewController::getInviteTop() {
    startLoadingAnimation();
    // The default is stored, not just passed on, so the dereference below has a value and later
    // requests use the same count.
    if (!rankTotalCnt) rankTotalCnt = kDefaultRows;
    ZVUserInstance::inviteMgr()->getInviteTopOfMid(tickets_.issue(kInviteTop),
                                                   ZVDataSolver::getInviteTopWithOperType("hot", 0, *rankTotalCnt));
}

void ZVInviteRewardRankViewController::msGetInviteTopFinished(const MSBaseResult& result) {
    // Comes before any check, so a failed answer also ends the animation.
    endLoadingAnimation();
    // The ticket is taken before success is looked at, so a failed answer passes through take() as
    // well. Returning here leaves the old title and rows untouched.
    if (!tickets_.take(result, kInviteTop) || !result.success) return;
    const Json& data = result.data;
    if (data.is_object() && data.contains("title") && data["title"].is_string())
        rankSinceTimeLabel->setText(data["title"].get<std::string>());
    // A successful answer without an "infos" array empties the table, whereas a missing title
    // above keeps the previous one.
    inviteRankArray.clear();
    if (data.is_object() && data.contains("infos") && data["infos"].is_array())
        for (const Json& info : data["infos"]) inviteRankArray.push_back(ZVInviteRewardModel::initWithDictionary(info));
    // Follows the refill directly, so the table does not go on with a row count from the old
    // array.
    inviteRankTV->reloadData();
    MSLOG_INFO("msGetInviteTopFinished");
}

std::shared_ptr<ui::TableViewCell> ZVInviteRewardRankViewController::cellForRow(ui::TableView& table,
                                                                                const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<ZVInviteRewardCell>(
        table.dequeueReusableCell(ZVInviteRewardCell::kReuseIdentifier, ip));
    // A row outside the array returns its cell without new contents instead of reading past the
    // end.
    if (cell && ip.row >= 0 && static_cast<std::size_t>(ip.row) < inviteRankArray.size())
        cell->refreshWithModel(*inviteRankArray[static_cast<std::size_t>(ip.row)]);
    return cell;
}

void ZVInviteRewardRankViewController::didSelectRow(ui::TableView&, const ui::IndexPath& ip) {
    if (ip.row < 0 || static_cast<std::size_t>(ip.row) >= inviteRankArray.size()) return;
    // Held as std::int64_t on purpose: std::any remembers the exact type, and an int would not
    // match a property bound as 64 bits. An entry without an id opens the page with user 0.
    const std::int64_t user = inviteRankArray[static_cast<std::size_t>(ip.row)]->userId.value_or(0);
    auto page = ui::ScreenFactory::create("ZVUserInfoViewController", {{"userId", std::any(user)}});
    if (auto* nav = navigationController(); nav && page) nav->pushViewController(page, true);
}

void ZVInviteRewardRankViewController::lookRewardRule() {
    // Built at the first tap and kept, so later taps push the same page and a host changed in the
    // settings meanwhile is not picked up.
    if (!ruleVC) {
        std::string host = platform::Settings::shared().text("web.circle_host", "");
        while (!host.empty() && host.back() == '/') host.pop_back();
        ruleVC = std::make_shared<ZVWebViewController>();
        ruleVC->setUrl(host + "/inviteRule");
    }
    if (auto* nav = navigationController()) nav->pushViewController(ruleVC, true);
}

void ZVInviteRewardRankViewController::goBack() {
    if (auto* nav = navigationController()) nav->popViewController(true);
}
