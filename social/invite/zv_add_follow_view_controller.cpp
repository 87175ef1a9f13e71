/*
 * Shows the app invitation with its share targets, a user search and the top of the inviters'
 * ranking on one scrolling page. The view is built once with its link and texts, and a single
 * layout step then stacks the blocks and runs again when ranking rows arrive. The search and the
 * ranking are requests whose results come back as notifications, and each handler first takes its
 * ticket to accept only an answer this screen asked for. The ranking rows and the optional total
 * from the last good answer feed the table and the button for the whole list.
 */
#include "social/invite/zv_add_follow_view_controller.h"

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_invite_mgr.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/scroll_view.h"
#include "platform/widgets/remote_image.h"
#include "profile/userinfo/zv_user_info_view_controller.h"
#include "shell/web/zv_web_view_controller.h"
#include "social/follow/zv_follow_model.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

const Color kInviteGreen = Color::rgb255(28, 192, 25);
const Color kInviteGrey = Color::rgb255(150, 150, 150);
const Color kInviteDark = Color::rgb255(51, 51, 51);
const Color kInviteBack = Color::rgb255(244, 246, 248);
// Ticket kinds. A request is issued under one of them and its result must be taken under the same
// one, so they have to differ.
constexpr int kInviteSearch = 1, kInviteTop = 2;

// A row of the inviters' ranking: place, portrait, nick, people invited.
class ZVInviteRankCell : public ui::TableViewCell {
public:
    // The same id registers the class and dequeues the cells, so both places use this constant.
    static constexpr const char* kReuseId = "ZVInviteRankCell";
    ZVInviteRankCell() : TableViewCell(ui::TableViewCellStyle::Default, kReuseId) {
        selectionStyle = ui::TableViewCellSelectionStyle::None;
        rankLB = ui::makeLabel(Rect::make(10, 26, 30, 20), Font::boldSystemFont(16), kInviteGreen,
                               ui::TextAlignment::Center);
        headIV = ui::make<ui::ImageView>(Rect::make(46, 11, 50, 50));
        // Half of the 50-point side, which makes the portrait a circle. The clipping is needed for
        // the picture itself to be cut to it.
        headIV->layer().cornerRadius = 25;
        headIV->setClipsToBounds(true);
        nickLB = ui::makeLabel(Rect::make(106, 16, 150, 20), Font::systemFont(15), kInviteDark);
        cntLB = ui::makeLabel(Rect::make(106, 40, 150, 18), Font::systemFont(13), kInviteGrey);
        // The element type is spelled out because labels and an image view share only the base
        // View, and a plain braced list could not deduce it.
        for (auto v : std::initializer_list<std::shared_ptr<ui::View>>{rankLB, headIV, nickLB, cntLB})
            contentView()->addSubview(v);
    }
    // Sets every visible part of the cell, since a reused cell still holds the values of the row
    // it showed before.
    void refreshWithModel(const ZVInviteRankRow& row) {
        rankLB->setText(std::to_string(row.rank));
        platform::widgets::setImageWithUrl(*headIV, ZVSocialHeadUrl(row.userId, 120),
                                           ZVSocialArt::named("default_avatar"));
        nickLB->setText(row.nick);
        cntLB->setText(MSFormatv(MSLocalizedString("ZVAddFollowViewController.rankPeople.format"), row.peopleCnt));
    }
    // Stops the old row's portrait from loading, so that it cannot arrive late and appear beside
    // another person.
    void prepareForReuse() override {
        TableViewCell::prepareForReuse();
        platform::widgets::cancelImageLoad(*headIV);
    }
    std::shared_ptr<ui::Label> rankLB, nickLB, cntLB;
    std::shared_ptr<ui::ImageView> headIV;
};

}  // namespace

// Reads one entry of the answer without failing: a non-object gives an empty row, and a missing or
// unreadable number becomes 0. The money value is kept as the raw Json and is null when absent.
ZVInviteRankRow ZVInviteRankRow::fromDic(const Json& dic) {
    ZVInviteRankRow row;
    if (!dic.is_object()) return row;
    row.userId = answer::integer(dic, "user_id", answer::Texts::Leading).value_or(0);
    row.peopleCnt = answer::integer(dic, "people_cnt", answer::Texts::Leading).value_or(0);
    row.rank = answer::integer(dic, "rank", answer::Texts::Leading).value_or(0);
    row.nick = answer::textOrNumber(dic, "nick").value_or("");
    row.money = dic.value("money", Json());
    return row;
}

ZVAddFollowViewController::ZVAddFollowViewController() { setClassName(kClassName); }

// Lets the factory create this screen by its class name. It has to run before anyone asks for the
// screen that way.
void ZVAddFollowViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVAddFollowViewController>(kClassName);
}

void ZVAddFollowViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    auto root = view();
    const double w = root->width(), h = root->height();
    root->setBackgroundColor(kInviteBack);
    // The buttons belong to this controller, so they get a weak pointer to it. A strong one would
    // form a cycle and keep the screen alive.
    auto weak = weakAs<ZVAddFollowViewController>();

    // Worked out once per loaded view. The online template under "invite_url" is used if it fills,
    // otherwise the built-in path on the web host: user 42 gets a link ending in
    // "invite_member_id=42". A later change of the online setting does not reach an open screen.
    inviteUrlStr = ZVInviteLink("invite_url", "/invite/inviteQQUser?invite_member_id={user_id}",
                                {{"user_id", answer::textOrNumber(UserModel::shareUserModel()->userID).value_or("")}});
    inviteTitle = MSLocalizedString("ZVAddFollowViewController.inviteTitle.text");
    inviteContent = MSLocalizedString("ZVAddFollowViewController.inviteContent.text");
    iconImage = ZVSocialArt::named("icon80x80");

    buildTitleBar();

    backSV = ui::make<ui::ScrollView>(Rect::make(0, kTitleBarHeight, w, h - kTitleBarHeight));
    backSV->scrollEnabled = true;
    root->addSubview(backSV);

    buildSearchRow(*backSV, 10, w, 4);

    inviteUserRewardTipLabel = ui::makeLabel(Rect::make(15, 78, w - 30, 30), Font::systemFont(13), kInviteGrey);
    backSV->addSubview(inviteUserRewardTipLabel);
    buildTargets(*backSV, 108, w);

    // The y of 0 here and for the blocks below is only a start value. Their real places depend on
    // the visible target rows and are set by placeBlocks.
    ruleBtn = ui::makeButton(Rect::make(0, 0, w, 40), kInviteGreen);
    ruleBtn->titleLabel()->font = Font::systemFont(14);
    ui::addTarget(*ruleBtn, weak, &ZVAddFollowViewController::lookInviteRule);
    backSV->addSubview(ruleBtn);

    rewardRankBackView = ui::make<ui::View>(Rect::make(0, 0, w, kRankBlockBase));
    rewardRankBackView->setBackgroundColor(Color::white());
    backSV->addSubview(rewardRankBackView);
    inviteRewardTopListTitleLabel =
        ui::makeLabel(Rect::make(15, 10, w - 30, 30), Font::boldSystemFont(16), kInviteDark);
    rewardRankBackView->addSubview(inviteRewardTopListTitleLabel);
    rankSinceTimeLabel = ui::makeLabel(Rect::make(15, 40, w - 30, 20), Font::systemFont(13), kInviteGrey);
    rewardRankBackView->addSubview(rankSinceTimeLabel);
    // The table starts with no height and grows to hold all its rows. It does not scroll itself,
    // so a drag moves the whole page in backSV.
    inviteRankTV = ui::make<ui::TableView>(Rect::make(0, 70, w, 0));
    inviteRankTV->separatorStyle = ui::TableViewCellSeparatorStyle::None;
    inviteRankTV->scrollEnabled = false;
    inviteRankTV->registerCellClass<ZVInviteRankCell>(ZVInviteRankCell::kReuseId);
    inviteRankTV->dataSource = weakAs<ui::TableViewDataSource>();
    inviteRankTV->setDelegate(sharedAs<ui::TableViewDelegate>());
    rewardRankBackView->addSubview(inviteRankTV);
    lookAllBtn = ui::makeButton(Rect::make(0, 0, w, 50), kInviteGreen);
    lookAllBtn->titleLabel()->font = Font::systemFont(14);
    ui::addTarget(*lookAllBtn, weak, &ZVAddFollowViewController::lookAllInviteRank);
    rewardRankBackView->addSubview(lookAllBtn);
    // Both calls come last, because they touch nearly every control made above and would meet null
    // pointers if they ran earlier.
    placeBlocks();
    msLangInit();
}

// The target rows of missing apps leave no gap; the ranking grows with its rows.
void ZVAddFollowViewController::placeBlocks() {
    // Everything is worked out afresh from the present rows, so this can be called again at any
    // time after the view is built.
    const double w = view()->width();
    // The total height of the rows still visible, so rows of missing apps add nothing to what
    // follows.
    const double rows = targets.relayout();
    inviteBackView->setFrame(Rect::make(0, 108, w, rows));
    ruleBtn->setFrame(Rect::make(0, 108 + rows, w, 40));
    const double table = static_cast<double>(inviteRankArray.size()) * kRankRowHeight;
    // With target rows 200 high, the rule button covers 308 to 348 and the ranking starts at 358,
    // 10 below it.
    const double top = 108 + rows + 50;
    rewardRankBackView->setFrame(Rect::make(0, top, w, table + kRankBlockBase));
    inviteRankTV->setFrame(Rect::make(0, 70, w, table));
    // Moves down with the table: with no ranking rows it stands at 105 inside the block.
    lookAllBtn->setFrame(Rect::make(0, 70 + table + 35, w, 50));
    // Ends exactly where the ranking block ends. Without this update, added rows could not be
    // scrolled to.
    backSV->setContentSize({w, top + table + kRankBlockBase});
}

void ZVAddFollowViewController::msLangInit() {
    // The texts may be asked for before the view has loaded. There are no controls to fill then,
    // and viewDidLoad calls this again once they exist.
    if (!mTitleLabel) return;
    mTitleLabel->setText(MSLocalizedString("ZVAddFollowViewController.mTitleLabel.text"));
    inviteUserRewardTipLabel->setText(MSLocalizedString("ZVAddFollowViewController.inviteUserRewardTipLabel.text"));
    const std::pair<const char*, const char*> titles[] = {
        {"wxsession", "ZVAddFollowViewController.inviteWxFriendTitleLabel.text"},
        {"wxtimeline", "ZVAddFollowViewController.inviteByPYQTitleLabel.text"},
        {"qq", "ZVAddFollowViewController.inviteQQFriendTitleLabel.text"},
        {"qzone", "ZVAddFollowViewController.inviteByQQSpaceTitleLabel.text"},
        {"", "ZVAddFollowViewController.addressLabel.text"},
    };
    // The row pointer is used unchecked, so buildTargets must have made all five rows, hidden ones
    // included. The empty key is the address-book row.
    for (const auto& [target, key] : titles) targets.row(target)->title->setText(MSLocalizedString(key));
    ruleBtn->setTitle(MSLocalizedString("ZVAddFollowViewController.checkRewardInviteRuleTitleLabel.text"));
    inviteRewardTopListTitleLabel->setText(
        MSLocalizedString("ZVAddFollowViewController.inviteRewardTopListTitleLabel.text"));
    lookAllBtn->setTitle(MSLocalizedString("ZVAddFollowViewController.lookupTheWholeListLabel.text"));
    searchBtn->setTitle(MSLocalizedString("ZVAddFollowViewController.searchBtn.title"));
    searchTF->placeholder = MSLocalizedString("ZelvoID");
}

void ZVAddFollowViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // Written on every appearance, before the first-time check, because the circle invitation
    // stores its own value under the same key.
    platform::UserDefaults::standard().setString("invite_Type", "invite_follow");
    // The ranking is asked for once per screen. Coming back from a pushed page keeps the rows
    // already shown.
    if (!isFirstAppear_) return;
    isFirstAppear_ = false;
    ZVUserInstance::inviteMgr()->getInviteTopOfMid(tickets_.issue(kInviteTop),
                                                   ZVDataSolver::getInviteTopWithOperType("hot", 0, 5));
    placeBlocks();
}

void ZVAddFollowViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    // Results are delivered by name, so the handler may also hear of searches it did not start.
    // The tickets tell them apart.
    observeResult("NTF_HTTP_SEARCH_USER", &ZVAddFollowViewController::msSearchUserFinished);
    observeResult("NTF_HTTP_GET_INVITE_TOP", &ZVAddFollowViewController::msGetInviteTopFinished);
}

void ZVAddFollowViewController::actionSearch() {
    const std::string text = searchTF->text();
    // An empty field ends here with a tip, so no request is sent and no ticket is issued.
    if (text.empty()) {
        popSingleBtnMsg(MSLocalizedString("ZVAddFollowViewController.idInputTip.text"), "",
                        MSLocalizedString("common.confirm"));
        return;
    }
    startLoadingAnimation();
    ZVUserInstance::sportMgr()->searchUserOfMid(tickets_.issue(kInviteSearch), ZVDataSolver::searchUser(text, 0, 1));
    searchTF->resignFirstResponder();
}

void ZVAddFollowViewController::msSearchUserFinished(const MSBaseResult& r) {
    // Stands before the checks so that a failed search also ends the animation started in
    // actionSearch.
    endLoadingAnimation();
    if (!tickets_.take(r, kInviteSearch) || !r.success) return;
    const Json ids = ZVDataSolver::parseSearchUserData(r.data);
    // A successful answer with no ids means nobody was found, and it gets an alert instead of a
    // page. This also guards the ids[0] below.
    if (!ids.is_array() || ids.empty()) {
        popSingleBtnMsg(MSLocalizedString("ZVAddFollowViewController.noSearchResult.msg"),
                        MSLocalizedString("ZVAddFollowViewController.noSearchResult.title"),
                        MSLocalizedString("common.ok"));
        return;
    }
    auto page = ZVUserInfoViewController::initWithUserId(answer::integer(ids[0], answer::Texts::Leading).value_or(0));
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void ZVAddFollowViewController::msGetInviteTopFinished(const MSBaseResult& r) {
    // A failed or unreadable answer leaves the ranking and the total as they were.
    if (!tickets_.take(r, kInviteTop) || !r.success || !r.data.is_object()) return;
    rankSinceTimeLabel->setText(answer::textOrNumber(r.data, "title").value_or(""));
    // The total stays unset when the answer has none. lookAllInviteRank relies on this difference
    // between "not known" and 0.
    if (r.data.contains("cnt")) rankTotalCnt = answer::integer(r.data, "cnt", answer::Texts::Leading).value_or(0);
    // The answer replaces the rows instead of adding to them. One without "infos" empties the
    // ranking.
    inviteRankArray.clear();
    for (const auto& dic : r.data.value("infos", Json::array()))
        inviteRankArray.push_back(ZVInviteRankRow::fromDic(dic));
    // The table gets its new height before it reloads, so it already has room for the rows it is
    // about to show.
    placeBlocks();
    inviteRankTV->reloadData();
    MSLog::logI("Function:%@ Line:%@ Des: msGetInviteTopFinished", __func__, __LINE__);
}

std::shared_ptr<ui::TableViewCell> ZVAddFollowViewController::cellForRow(ui::TableView& table,
                                                                         const ui::IndexPath& ip) {
    auto cell = std::static_pointer_cast<ZVInviteRankCell>(table.dequeueReusableCell(ZVInviteRankCell::kReuseId, ip));
    // The table may ask for a row that the array no longer has. Such a cell is returned unfilled,
    // and the index is never read past the end.
    if (cell && ip.row < static_cast<int>(inviteRankArray.size()))
        cell->refreshWithModel(inviteRankArray[static_cast<std::size_t>(ip.row)]);
    return cell;
}

void ZVAddFollowViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    table.deselectRow(ip, false);
    // The same bound for taps, so a tap on a row without data opens nothing.
    if (ip.row >= static_cast<int>(inviteRankArray.size())) return;
    auto page = ZVUserInfoViewController::initWithUserId(inviteRankArray[static_cast<std::size_t>(ip.row)].userId);
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void ZVAddFollowViewController::lookInviteRule() {
    // The rule page is made on the first tap and pushed again on later ones, so the host is read
    // only once per screen.
    if (!ruleVC_) {
        std::string host = platform::Settings::shared().text("web.circle_host", "");
        while (!host.empty() && host.back() == '/') host.pop_back();
        ruleVC_ = std::make_shared<ZVWebViewController>();
        ruleVC_->setUrl(host + "/inviteRule");
    }
    if (auto nav = navigationController()) nav->pushViewController(ruleVC_, true);
}

void ZVAddFollowViewController::lookAllInviteRank() {
    // Without a total the whole ranking asks for its own first rows.
    auto screen = rankTotalCnt
                      ? ui::ScreenFactory::create("ZVInviteRewardRankViewController", {{"rankTotalCnt", *rankTotalCnt}})
                      : ui::ScreenFactory::create("ZVInviteRewardRankViewController");
    // The factory gives null when it cannot make a screen of that name, and the tap then does
    // nothing.
    if (!screen) return;
    if (auto nav = navigationController()) nav->pushViewController(screen, true);
}
