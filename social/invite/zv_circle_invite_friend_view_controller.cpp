/*
 * Shows the screen for inviting people into one circle: a table header holds the invite targets,
 * two links to other screens and the search row, and the candidates fill the rows below. Each
 * request carries a ticket for a page, a search or an invitation, and an answer is acted on once
 * its ticket is taken for that kind; this is how page and search answers, which reach the same
 * handler, are told apart. Page answers extend the array behind the table, while a search answer
 * fills one cell inside the header. Both may change the header's height, so both lead to
 * placeHeader, which works out all positions anew.
 */
#include "social/invite/zv_circle_invite_friend_view_controller.h"

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_invite_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/controls.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/widgets/refresh.h"
#include "platform/widgets/remote_image.h"
#include "profile/userinfo/zv_user_info_view_controller.h"
#include "social/follow/zv_follow_model.h"
#include "social/follow/zv_list_answer.h"
#include "social/invite/zv_add_follow_view_controller.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

const Color kCircleGreen = Color::rgb255(28, 192, 25);
const Color kCircleGrey = Color::rgb255(150, 150, 150);
const Color kCircleDark = Color::rgb255(51, 51, 51);
const Color kCircleBorder = Color::rgb(208 / 255.0, 208 / 255.0, 208 / 255.0);
// loadMore stops the footer's spinner after this fixed time, whether or not the page has been
// answered by then.
constexpr double kCircleFooterSeconds = 1.2;
// The description line under the reward tip.
constexpr double kDescriptionHeight = 20;
// The search area stays above the keyboard when the table's content is
// offset by this height less the screen's.
constexpr double kKeyboardLiftBase = 768;
// Ticket kinds. They must differ from one another, because the shared page and search handler
// tries them in turn to learn which request an answer belongs to.
constexpr int kCirclePage = 1, kCircleSearch = 2, kCircleInvite = 3;

}  // namespace

// Anything but an object gives the default candidate, with id 0 and an empty nick. A missing field
// falls back in the same way, and only an incircle value of exactly 1 counts as being in the
// circle.
ZVCircleInviteModel ZVCircleInviteModel::initWithDictionary(const Json& dic) {
    ZVCircleInviteModel m;
    if (!dic.is_object()) return m;
    m.userId = answer::integer(dic, "user_id", answer::Texts::Leading).value_or(0);
    m.nick = answer::textOrNumber(dic, "nick").value_or("");
    m.followStatus = answer::integer(dic, "follow_status", answer::Texts::Leading).value_or(0);
    m.isInCircle = answer::integer(dic, "incircle", answer::Texts::Leading).value_or(0) == 1;
    return m;
}

// ---- the candidate row

ZVCircleInviteCell::ZVCircleInviteCell() : TableViewCell(ui::TableViewCellStyle::Default, kReuseId) {
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    headerImageView = ui::make<ui::ImageView>(Rect::make(15, 9, 40, 40));
    // Half of the 40 point side, which makes the picture a circle; the clipping on the next line
    // is what cuts the image to it.
    headerImageView->layer().cornerRadius = 20;
    headerImageView->setClipsToBounds(true);
    nicknameLabel = ui::makeLabel(Rect::make(66, 10, 150, 20), Font::systemFont(15), kCircleDark);
    followStatusLabel = ui::makeLabel(Rect::make(66, 32, 150, 16), Font::systemFont(12), kCircleGrey);
    // This label and the button start at x 0 because their place depends on the row's width, which
    // layoutSubviews knows.
    inCircleLabel =
        ui::makeLabel(Rect::make(0, 19, 70, 20), Font::systemFont(13), kCircleGrey, ui::TextAlignment::Center);
    inviteBtn = ui::makeButton(Rect::make(0, 15, 60, 28), kCircleGreen);
    inviteBtn->titleLabel()->font = Font::systemFont(13);
    inviteBtn->layer().cornerRadius = 3;
    inviteBtn->layer().borderWidth = 1;
    inviteBtn->layer().borderColor = kCircleBorder;
    separateLine = ui::make<ui::View>(Rect::make(66, 57.5, 200, 0.5));
    separateLine->setBackgroundColor(Color::rgb255(226, 226, 226));
    for (auto v : std::initializer_list<std::shared_ptr<ui::View>>{headerImageView, nicknameLabel, followStatusLabel,
                                                                   inCircleLabel, inviteBtn, separateLine})
        contentView()->addSubview(v);
    inCircleLabel->setText(MSLocalizedString("ZVCircleInviteCell.inCircleLabel.text"));
    inviteBtn->setTitle(MSLocalizedString("ZVCircleInviteCell.inviteBtn.title"));
}

void ZVCircleInviteCell::refreshWithModel(const ZVCircleInviteModel& model) {
    // The button's target is added on the first fill and not in the constructor, where no shared
    // pointer owns the cell yet and a weak one to it can't be had. The flag keeps a reused cell
    // from adding the target again, which would send one tap several times.
    if (!wired_) {
        wired_ = true;
        ui::addTarget(*inviteBtn, weakAs<ZVCircleInviteCell>(), &ZVCircleInviteCell::inviteClick);
    }
    userId = model.userId;
    platform::widgets::setImageWithUrl(*headerImageView, ZVSocialHeadUrl(model.userId, 160),
                                       ZVSocialArt::named("default_avatar"));
    nicknameLabel->setText(model.nick);
    // A status outside 1 to 3, such as the 0 of a missing field, leaves the key null and writes an
    // empty text, so the relation of the row's former candidate is cleared.
    const char* key = model.followStatus == 1   ? "common.fans.concern.text"
                      : model.followStatus == 2 ? "common.fans.text"
                      : model.followStatus == 3 ? "common.fans.concernEachOther.text"
                                                : nullptr;
    followStatusLabel->setText(key ? MSLocalizedString(key) : "");
    // The button and the label share the right end of the row, so exactly one of them is visible.
    // Both are set on each fill because a reused cell may come from the opposite state.
    inviteBtn->setHidden(model.isInCircle);
    inCircleLabel->setHidden(!model.isInCircle);
}

void ZVCircleInviteCell::inviteClick() {
    // Sends the id of the latest fill. The delegate is held weakly, so a tap after the screen has
    // gone does nothing.
    if (auto d = delegate.lock()) d->inviteToCircleWithFriendUserId(userId);
}

void ZVCircleInviteCell::prepareForReuse() {
    TableViewCell::prepareForReuse();
    // Without this, a picture still loading for the former candidate could arrive late and appear
    // beside the next one's name.
    platform::widgets::cancelImageLoad(*headerImageView);
}

void ZVCircleInviteCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    // The button and the label both end 15 points from the right edge. With a width of 375 the
    // button spans 300 to 360, the label 290 to 360 and the nick 66 to 281, so a long nick stays
    // clear of both. The lower bound of 0 keeps a row narrower than 160 from getting a negative
    // width.
    const double w = bounds().width();
    inviteBtn->setFrame(Rect::make(w - 75, 15, 60, 28));
    inCircleLabel->setFrame(Rect::make(w - 85, 19, 70, 20));
    nicknameLabel->setFrame(Rect::make(66, 10, std::max(0.0, w - 160), 20));
    separateLine->setFrame(Rect::make(66, 57.5, std::max(0.0, w - 66), 0.5));
}

// ---- the screen

ZVCircleInviteFriendViewController::ZVCircleInviteFriendViewController() {
    setClassName(kClassName);
    // Makes circleID settable by name for whoever opens the screen. It has to be set before the
    // view loads, since viewDidLoad builds the invite link from it.
    bindProperty("circleID", circleID);
}

void ZVCircleInviteFriendViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVCircleInviteFriendViewController>(kClassName);
}

void ZVCircleInviteFriendViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    auto root = view();
    const double w = root->width(), h = root->height();
    root->setBackgroundColor(Color::rgb255(244, 246, 248));
    auto weak = weakAs<ZVCircleInviteFriendViewController>();

    // Built once per loaded view; changing circleID later doesn't change the link. A missing user
    // id goes in as an empty string.
    inviteUrlStr = ZVInviteLink(
        "invite_circle_url",
        "/circleIntroInfo?circle_id={circle_id}&tab=2&is_share=true&member_id={user_id}&is_invite=true",
        {{"circle_id", circleID}, {"user_id", answer::textOrNumber(UserModel::shareUserModel()->userID).value_or("")}});
    inviteTitle = MSLocalizedString("ZVCircleInviteFriendViewController.invite.title");
    inviteContent = MSLocalizedString("ZVCircleInviteFriendViewController.invite.content");
    iconImage = ZVSocialArt::named("icon80x80");

    buildTitleBar();

    // The header and several of its blocks are made with provisional positions and heights;
    // placeHeader sets the real ones at the end of this method and after later changes.
    headerView = ui::make<ui::View>(Rect::make(0, 0, w, 0));
    inviteFriendGetRewardTipLabel = ui::makeLabel(Rect::make(15, 0, w - 30, 34), Font::systemFont(13), kCircleGrey);
    headerView->addSubview(inviteFriendGetRewardTipLabel);
    inviteRewardDesTipLabel =
        ui::makeLabel(Rect::make(15, 34, w - 30, kDescriptionHeight), Font::systemFont(12), kCircleGrey);
    headerView->addSubview(inviteRewardDesTipLabel);
    buildTargets(*headerView, 34 + kDescriptionHeight, w);
    toZelvoBtn = ui::makeButton(Rect::make(0, 0, w, 44), kCircleGreen, Color::white());
    toZelvoBtn->titleLabel()->font = Font::systemFont(15);
    ui::addTarget(*toZelvoBtn, weak, &ZVCircleInviteFriendViewController::inviteFriendToZelvo);
    headerView->addSubview(toZelvoBtn);
    rewardRankBtn = ui::makeButton(Rect::make(0, 0, w, 44), kCircleGreen, Color::white());
    rewardRankBtn->titleLabel()->font = Font::systemFont(15);
    ui::addTarget(*rewardRankBtn, weak, &ZVCircleInviteFriendViewController::rewardRankClick);
    headerView->addSubview(rewardRankBtn);

    buildSearchRow(*headerView, 0, w, 3);
    // The result view starts at y 58, just where the plain search row ends. Clipping cuts it off
    // while the area is 58 high, and it comes into view when placeHeader makes the area 158 high.
    searchBackView->setClipsToBounds(true);
    searchResultView = ui::make<ui::View>(Rect::make(0, 58, w, 100));
    searchBackView->addSubview(searchResultView);
    searchResultTitleLabel = ui::makeLabel(Rect::make(15, 5, w - 30, 30), Font::systemFont(13), kCircleGrey);
    searchResultView->addSubview(searchResultTitleLabel);
    myZVFriendTitleLabel = ui::makeLabel(Rect::make(15, 0, w - 30, 34), Font::systemFont(13), kCircleGrey);
    headerView->addSubview(myZVFriendTitleLabel);
    emptyLabel =
        ui::makeLabel(Rect::make(15, 0, w - 30, 44), Font::systemFont(14), kCircleGrey, ui::TextAlignment::Center);
    emptyLabel->numberOfLines = 2;
    emptyLabel->setHidden(true);
    headerView->addSubview(emptyLabel);

    zelvoFriendTV = ui::make<ui::TableView>(Rect::make(0, kTitleBarHeight, w, h - kTitleBarHeight));
    zelvoFriendTV->separatorStyle = ui::TableViewCellSeparatorStyle::None;
    zelvoFriendTV->rowHeight = 58;
    zelvoFriendTV->registerCellClass<ZVCircleInviteCell>(ZVCircleInviteCell::kReuseId);
    zelvoFriendTV->dataSource = weakAs<ui::TableViewDataSource>();
    zelvoFriendTV->setDelegate(sharedAs<ui::TableViewDelegate>());
    root->addSubview(zelvoFriendTV);
    // The screen owns the table and with it the footer, so a strong capture here would form a
    // cycle and keep the screen alive.
    platform::widgets::LoadMoreFooter::attach(*zelvoFriendTV, [weak] {
        if (auto s = weak.lock()) s->loadMore();
    });
    placeHeader(false);
    // Comes last because it writes into the labels, buttons and target rows made above.
    msLangInit();
}

// The header's blocks one under the other: the missing apps' rows leave no
// gap, and the search area grows by the result row when there is one.
void ZVCircleInviteFriendViewController::placeHeader(bool withResult) {
    const double w = view()->width();
    // Gives the height the visible target rows take. If it is 220, the rows span 54 to 274, the
    // two buttons start at 284 and 329, and the search area starts at 383. The friends' title then
    // ends at 475 without a result and at 575 with one, and that is the header's height unless the
    // empty line adds 44.
    const double rows = targets.relayout();
    inviteBackView->setFrame(Rect::make(0, 34 + kDescriptionHeight, w, rows));
    double y = 34 + kDescriptionHeight + rows + 10;
    toZelvoBtn->setFrame(Rect::make(0, y, w, 44));
    rewardRankBtn->setFrame(Rect::make(0, y + 45, w, 44));
    // Two buttons of 44, the 1 point line between them and a gap of 10.
    y += 99;
    searchBackView->setFrame(Rect::make(0, y, w, withResult ? 158 : 58));
    searchResultView->setHidden(!withResult);
    y += searchBackView->height();
    myZVFriendTitleLabel->setFrame(Rect::make(15, y, w - 30, 34));
    y += 34;
    // Remembered so that a page answer arriving later can place the header again without closing
    // an open search result.
    showsResult_ = withResult;
    // An empty array alone isn't enough: before the first readable page it only means that nothing
    // has been answered yet.
    const bool empty = pageAnswered_ && inviteFriendCircleArray.empty();
    emptyLabel->setHidden(!empty);
    if (empty) {
        emptyLabel->setFrame(Rect::make(15, y, w - 30, 44));
        y += 44;
    }
    headerView->setFrame(Rect::make(0, 0, w, y));
    // The header is assigned again after its frame has changed so that the table takes over the
    // new height and moves the rows below it.
    zelvoFriendTV->beginUpdates();
    zelvoFriendTV->setTableHeaderView(headerView);
    zelvoFriendTV->endUpdates();
}

void ZVCircleInviteFriendViewController::msLangInit() {
    // The title label is null until viewDidLoad has built the title bar, so a language change
    // before that is ignored. The texts aren't lost, as viewDidLoad calls this method itself.
    if (!mTitleLabel) return;
    mTitleLabel->setText(MSLocalizedString("ZVCircleInviteFriendViewController.mTitleLabel.text"));
    inviteFriendGetRewardTipLabel->setText(
        MSLocalizedString("ZVCircleInviteFriendViewController.inviteFriendGetRewardTipLabel.text"));
    inviteRewardDesTipLabel->setText(
        MSLocalizedString("ZVCircleInviteFriendViewController.inviteRewardDesTipLabel.text"));
    // The keys are those buildTargets ties its actions to; the empty one is the address book's
    // row.
    const std::pair<const char*, const char*> titles[] = {
        {"wxsession", "ZVCircleInviteFriendViewController.inviteWxFriendTitleLabel.text"},
        {"wxtimeline", "ZVCircleInviteFriendViewController.inviteByPYQTitleLabel.text"},
        {"qq", "ZVCircleInviteFriendViewController.inviteQQFriendTitleLabel.text"},
        {"qzone", "ZVCircleInviteFriendViewController.inviteByQQSpaceTitleLabel.text"},
        {"", "ZVCircleInviteFriendViewController.inviteContactFriendTitleLabel.text"},
    };
    for (const auto& [target, key] : titles) targets.row(target)->title->setText(MSLocalizedString(key));
    toZelvoBtn->setTitle(MSLocalizedString("ZVCircleInviteFriendViewController.inviteToZelvo.title"));
    rewardRankBtn->setTitle(MSLocalizedString("ZVCircleInviteFriendViewController.rewardTopUserListLabel.text"));
    searchBtn->setTitle(MSLocalizedString("ZVCircleInviteFriendViewController.searchBtn.title"));
    searchResultTitleLabel->setText(
        MSLocalizedString("ZVCircleInviteFriendViewController.searchResultTitleLabel.text"));
    myZVFriendTitleLabel->setText(MSLocalizedString("ZVCircleInviteFriendViewController.myZVFriendTitleLabel.text"));
    emptyLabel->setText(MSLocalizedString("ZVCircleInviteFriendViewController.noCandidates.text"));
    searchTF->placeholder = MSLocalizedString("ZVCircleInviteFriendViewController.searchTF.placeholder");
}

void ZVCircleInviteFriendViewController::textFieldDidBeginEditing(ui::TextField& field) {
    if (&field != searchTF.get()) return;
    // A screen 568 high scrolls the table to 200 and one 667 high to 101, so the shorter the
    // screen, the further the search area is lifted.
    zelvoFriendTV->setContentOffset({0, kKeyboardLiftBase - screenHeight}, true);
}

void ZVCircleInviteFriendViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    if (searchTF && searchTF->isEditing()) searchTF->resignFirstResponder();
}

void ZVCircleInviteFriendViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // Written on each appearance, ahead of the early return below, so that coming back from a
    // pushed screen names this circle again.
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString("invite_Type", "invite_circle");
    defaults.setString("invite_circle_id", circleID);
    // The first page is requested once. Later appearances keep the rows already loaded, and
    // further pages come through loadMore.
    if (!isFirstAppear_) return;
    isFirstAppear_ = false;
    requestPage();
    placeHeader(false);
}

void ZVCircleInviteFriendViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult("NTF_HTTP_GET_INVITE_FRIEND_CIRCLE",
                  &ZVCircleInviteFriendViewController::msGetInviteFriendCicleFinished);
    observeResult("NTF_HTTP_INVITE_FRIEND_TO_CIRCLE",
                  &ZVCircleInviteFriendViewController::msInviteFriendToCircleFinished);
}

void ZVCircleInviteFriendViewController::requestPage() {
    // One page is awaited at a time, as a second scroll to the end before the answer would ask for
    // the same range again. Nothing more is requested once the server has said there is no more.
    if (!isHasMore || pageAwaited_) return;
    pageAwaited_ = true;
    ZVUserInstance::inviteMgr()->getInviteFriendCirlceOfMid(
        tickets_.issue(kCirclePage),
        ZVDataSolver::getInviteFriendCircleListWithUserId(UserModel::shareUserModel()->userID, circleID, nextBeginCnt,
                                                          nextBeginCnt + kPageSize));
}

void ZVCircleInviteFriendViewController::loadMore() {
    requestPage();
    auto weak = weakAs<ZVCircleInviteFriendViewController>();
    // Runs even when requestPage returned at once, so the footer can't stay spinning after the
    // last page. The screen may be gone by then, hence the weak pointer.
    platform::RunLoop::main().postAfter(kCircleFooterSeconds, [weak] {
        auto s = weak.lock();
        if (!s) return;
        if (auto footer = platform::widgets::LoadMoreFooter::of(*s->zelvoFriendTV)) footer->endRefreshing();
    });
}

void ZVCircleInviteFriendViewController::actionSearch() {
    const std::string text = searchTF->text();
    // Checked before the loading animation starts: with no request sent, no answer would come to
    // end it.
    if (text.empty()) {
        popSingleBtnMsg(MSLocalizedString("ZVAddFollowViewController.idInputTip.text"), "",
                        MSLocalizedString("common.confirm"));
        return;
    }
    startLoadingAnimation();
    ZVUserInstance::inviteMgr()->getInviteFriendCirlceOfMid(
        tickets_.issue(kCircleSearch),
        ZVDataSolver::getInviteFriendCircleSearchWithUserId(UserModel::shareUserModel()->userID, circleID, text));
    searchTF->resignFirstResponder();
}

void ZVCircleInviteFriendViewController::msGetInviteFriendCicleFinished(const MSBaseResult& r) {
    // A search answer fails this test and goes on to the second take below; an answer that matches
    // neither kind is dropped there.
    if (tickets_.take(r, kCirclePage)) {
        // Cleared before the answer is judged, so that after a refused page the same range can be
        // requested again.
        pageAwaited_ = false;
        // A refused or unreadable page is said; the candidates shown stay.
        const ZVListAnswer page = ZVListAnswer::read(r, "infos");
        if (!page.ok) {
            page.tell(*view());
            return;
        }
        pageAnswered_ = true;
        // The empty state follows the rows (the header grows by its line).
        auto placed = [this] {
            // The label should be hidden exactly when there are candidates. Hidden with an empty
            // array, or visible with a filled one, makes the two values equal, and only then is
            // the header placed anew.
            if (emptyLabel->isHidden() != inviteFriendCircleArray.empty()) return;  // already right
            placeHeader(showsResult_);
            if (auto* footer = platform::widgets::LoadMoreFooter::of(*zelvoFriendTV)) footer->setNeedsLayout();
        };
        const std::int64_t next = answer::integer(r.data, "next_begin_cnt", answer::Texts::Leading).value_or(0);
        // The counter has to grow for the rows to be taken. With 10 held, an answer saying 10 is
        // dropped so that its rows don't appear twice, and one saying 20 is added. A missing
        // counter reads as 0 and is dropped too; on a first page without candidates this path
        // brings up the empty line.
        if (next <= nextBeginCnt) {  // a page already taken
            placed();
            return;
        }
        nextBeginCnt = next;
        isHasMore = answer::integer(r.data, "has_more", answer::Texts::Leading).value_or(0) == 1;
        for (const auto& dic : page.list)
            inviteFriendCircleArray.push_back(ZVCircleInviteModel::initWithDictionary(dic));
        // The table learns the new row count before placed() may open an update block on it.
        zelvoFriendTV->reloadData();
        placed();
        // Needed even when placed() returned early, since the added rows have moved the end of the
        // content where the footer sits.
        if (auto* footer = platform::widgets::LoadMoreFooter::of(*zelvoFriendTV)) footer->setNeedsLayout();
        MSLog::logI("Function:%@ Line:%@ Des: msInviteFriendToCircleFinished", __func__, __LINE__);
        return;
    }
    if (!tickets_.take(r, kCircleSearch)) return;
    // Ended before the answer is judged, so a refused search doesn't leave the animation running.
    endLoadingAnimation();
    const ZVListAnswer found = ZVListAnswer::read(r, "infos");
    if (!found.ok) {
        found.tell(*view());
        return;
    }
    const Json& infos = found.list;
    if (infos.empty()) {
        // Closes the result of an earlier search, which would otherwise stay on show under an id
        // that found nobody.
        placeHeader(false);
        showShortMsg(MSLocalizedString("ZVAddFollowViewController.userNotExist.msg"));
        return;
    }
    // Only the first match is shown, as the result area has room for one row.
    const auto model = ZVCircleInviteModel::initWithDictionary(infos[0]);
    // Made on the first hit and refilled by later ones, so the subview and its tap are added once.
    // At y 35 it sits right under the 30 point title and ends at 93, inside the 100 point result
    // view.
    if (!searchResultCell) {
        searchResultCell = std::make_shared<ZVCircleInviteCell>();
        searchResultCell->setFrame(Rect::make(0, 35, view()->width(), 58));
        searchResultCell->separateLine->setHidden(true);
        searchResultView->addSubview(searchResultCell);
        // This cell isn't one of the table's rows, so didSelectRow isn't called for it and it
        // needs a tap of its own.
        cellTap_ = std::make_shared<ui::TapGestureRecognizer>();
        auto weak = weakAs<ZVCircleInviteFriendViewController>();
        cellTap_->addTarget([weak](ui::GestureRecognizer&) {
            if (auto s = weak.lock()) s->searchCellTap();
        });
        searchResultCell->addGestureRecognizer(cellTap_);
    }
    searchResultCell->refreshWithModel(model);
    searchResultCell->delegate = weakAs<ZVCircleInviteDelegate>();
    searchResultUserId_ = model.userId;
    placeHeader(true);
    MSLog::logI("Function:%@ Line:%@ Des: msInviteFriendToCircleFinished", __func__, __LINE__);
}

void ZVCircleInviteFriendViewController::inviteToCircleWithFriendUserId(std::int64_t userId) {
    // Reached from the list's rows and from the search result alike, through the cell's delegate.
    // Neither this nor the answer changes isInCircle, so the candidate keeps the invite button.
    ZVUserInstance::inviteMgr()->inviteFriendToCircleOfMid(
        tickets_.issue(kCircleInvite),
        ZVDataSolver::inviteFriendToCircleWithUserId(UserModel::shareUserModel()->userID, userId, circleID));
}

void ZVCircleInviteFriendViewController::msInviteFriendToCircleFinished(const MSBaseResult& r) {
    // The ticket is taken before success is looked at, so a refused invitation's ticket is taken
    // as well; such an answer ends here without a message.
    if (!tickets_.take(r, kCircleInvite) || !r.success) return;
    showShortMsg(MSLocalizedString("ZVAddFollowViewController.hasSendInvite.msg"));
    MSLog::logI("Function:%@ Line:%@ Des: msInviteFriendToCircleFinished", __func__, __LINE__);
}

std::shared_ptr<ui::TableViewCell> ZVCircleInviteFriendViewController::cellForRow(ui::TableView& table,
                                                                                  const ui::IndexPath& ip) {
    // The cast holds because ZVCircleInviteCell is the class registered under this id.
    auto cell =
        std::static_pointer_cast<ZVCircleInviteCell>(table.dequeueReusableCell(ZVCircleInviteCell::kReuseId, ip));
    // A row past the end of the array gets its cell back unfilled instead of reading outside the
    // array.
    if (!cell || ip.row >= static_cast<int>(inviteFriendCircleArray.size())) return cell;
    cell->refreshWithModel(inviteFriendCircleArray[static_cast<std::size_t>(ip.row)]);
    cell->delegate = weakAs<ZVCircleInviteDelegate>();
    return cell;
}

void ZVCircleInviteFriendViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    table.deselectRow(ip, false);
    if (ip.row >= static_cast<int>(inviteFriendCircleArray.size())) return;
    auto page =
        ZVUserInfoViewController::initWithUserId(inviteFriendCircleArray[static_cast<std::size_t>(ip.row)].userId);
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void ZVCircleInviteFriendViewController::searchCellTap() {
    // The id is 0 before the first hit, and also when the found entry had no readable user id;
    // there is no profile to open then.
    if (searchResultUserId_ <= 0) return;
    auto page = ZVUserInfoViewController::initWithUserId(searchResultUserId_);
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

// The whole inviters' ranking, its first 100 rows.
void ZVCircleInviteFriendViewController::rewardRankClick() {
    // The screen is created by its class name, so no header of it is needed here; if the factory
    // gives none, nothing is pushed.
    auto screen = ui::ScreenFactory::create("ZVInviteRewardRankViewController", {{"rankTotalCnt", std::int64_t{100}}});
    if (!screen) return;
    if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

void ZVCircleInviteFriendViewController::inviteFriendToZelvo() {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<ZVAddFollowViewController>(), true);
}
