/*
 * Shows the follows or fans of a user page by page and lets the signed-in user follow or unfollow
 * from a row. Page requests are noted by id, and their answers are merged into received_, the rows
 * in server order; rows_ is the shown list rebuilt from it. A tap on a row's button starts a
 * ZVFollowChange kept in changes_, which marks the row busy until the outcome updates received_.
 * The user and showType have to be set before the view loads, as the titles and the first request
 * depend on them.
 */
#include "social/follow/zv_follow_view_controller.h"

#include <algorithm>

#include "api/kit/ms_af_http_kit.h"
#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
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
#include "shell/base/zv_title_bar.h"
#include "social/follow/zv_list_answer.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

const Color kFollowGreen = Color::rgb255(28, 192, 25);
const Color kFollowGrey = Color::rgb255(150, 150, 150);
const Color kFollowDark = Color::rgb255(51, 51, 51);
constexpr double kFollowBar = 64;
constexpr double kFollowStrip = 36;
constexpr double kFollowFooterSeconds = 1.2;

// Made at the origin with only its size settled; layoutSubviews() puts all three buttons of a row
// on the same spot.
std::shared_ptr<ui::Button> followButton(const Color& title, const Color& back, const Color& border) {
    auto b = ui::makeButton(Rect::make(0, 0, 76, 28), title, back);
    b->titleLabel()->font = Font::systemFont(13);
    b->layer().cornerRadius = 4;
    b->layer().borderWidth = 1;
    b->layer().borderColor = border;
    return b;
}

}  // namespace

// ---- the row

ZVFollowCell::ZVFollowCell() : TableViewCell(ui::TableViewCellStyle::Default, kReuseId) {
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    headIV = ui::make<ui::ImageView>(Rect::make(15, 10, 60, 60));
    headIV->layer().cornerRadius = 30;
    headIV->setClipsToBounds(true);
    nicknameLabel = ui::makeLabel(Rect::make(88, 18, 150, 22), Font::systemFont(16), kFollowDark);
    signLabel = ui::makeLabel(Rect::make(88, 44, 150, 18), Font::systemFont(13), kFollowGrey);
    addFollowBtn = followButton(Color::white(), kFollowGreen, kFollowGreen);
    followBtn = followButton(kFollowGrey, Color::white(), kFollowGrey);
    togetherFollowBtn = followButton(kFollowGreen, Color::white(), kFollowGreen);
    followEditAV = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::Gray);
    followEditAV->setHidesWhenStopped(true);
    // The activity indicator is added last so that it lies over the button it shares its place
    // with.
    for (auto v : std::initializer_list<std::shared_ptr<ui::View>>{headIV, nicknameLabel, signLabel, addFollowBtn,
                                                                   followBtn, togetherFollowBtn, followEditAV})
        contentView()->addSubview(v);
    msLangInit();
}

void ZVFollowCell::msLangInit() {
    addFollowBtn->setTitle(MSLocalizedString("ZVFollowCell.addSymbolLabel.text") + " " +
                           MSLocalizedString("ZVFollowCell.addFollowTitleLabel.text"));
    followBtn->setTitle(MSLocalizedString("ZVFollowCell.hasFollowedTitleLabel.text"));
    togetherFollowBtn->setTitle(MSLocalizedString("ZVFollowCell.followEachOtherTitleLabel.text"));
}

void ZVFollowCell::prepareForReuse() {
    TableViewCell::prepareForReuse();
    // Stops the former row's picture from arriving late in a cell that now shows someone else.
    platform::widgets::cancelImageLoad(*headIV);
    // The callback carries the former user's id, so a tap before the next fill must find none.
    onFollowTapped = nullptr;
}

void ZVFollowCell::followTapped() {
    if (onFollowTapped) onFollowTapped(true);
}

// Serves both the plain and the mutual state: either button asks to stop following.
void ZVFollowCell::cancelFollowClick() {
    if (onFollowTapped) onFollowTapped(false);
}

void ZVFollowCell::refreshUIWithTopModel(const ZVFollowModel& model, bool busy) {
    // Wired at the first fill and not in the constructor, where no shared pointer owns the cell
    // yet and a weak one to it cannot be had. The flag keeps a reused cell from being wired again
    // at each refresh.
    if (!wired_) {
        wired_ = true;
        ui::addTarget(*addFollowBtn, weakAs<ZVFollowCell>(), &ZVFollowCell::followTapped);
        ui::addTarget(*followBtn, weakAs<ZVFollowCell>(), &ZVFollowCell::cancelFollowClick);
        ui::addTarget(*togetherFollowBtn, weakAs<ZVFollowCell>(), &ZVFollowCell::cancelFollowClick);
    }
    followModel = model;
    platform::widgets::setImageWithUrl(*headIV, ZVSocialHeadUrl(model.userId(), 160),
                                       ZVSocialArt::named("default_avatar"));
    nicknameLabel->setText(model.nickText());
    signLabel->setText(model.signText());
    // All three start hidden, as a reused cell may still show the former user's button; at most
    // one is shown again below.
    addFollowBtn->setHidden(true);
    followBtn->setHidden(true);
    togetherFollowBtn->setHidden(true);
    if (busy) followEditAV->startAnimating();
    else followEditAV->stopAnimating();
    // A busy row keeps its button under the indicator. Further taps are dropped by changeFollow(),
    // not here.
    followEditAV->setHidden(!busy);
    if (model.userId() == ZVAppInstance::userId()) return;  // nobody follows himself
    // Status 1 shows the following button and 3 the mutual one; any other value, or none, offers
    // to follow.
    const auto status = answer::integer(model.status, answer::Texts::Leading).value_or(0);
    (status == 1 ? followBtn : status == 3 ? togetherFollowBtn : addFollowBtn)->setHidden(false);
}

void ZVFollowCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const double w = bounds().width();
    // The buttons end 15 before the right edge (w - 91 + 76) and their centre is w - 53 and 26 +
    // 14 = 40, where the indicator goes. The labels stop at 88 + w - 190 = w - 102, which leaves
    // 11 before the button; below a width of 190 they shrink to nothing instead of turning
    // negative.
    for (auto* b : {addFollowBtn.get(), followBtn.get(), togetherFollowBtn.get()})
        b->setFrame(Rect::make(w - 91, 26, 76, 28));
    followEditAV->setCenter({w - 53, 40});
    nicknameLabel->setFrame(Rect::make(88, 18, std::max(0.0, w - 190), 22));
    signLabel->setFrame(Rect::make(88, 44, std::max(0.0, w - 190), 18));
}

// ---- the screen

ZVFollowViewController::ZVFollowViewController() {
    setClassName(kClassName);
    // Lets the user be set by property name. A fresh model is made each time, because the present
    // one may be the shared user model taken in viewDidLoad(), which must not be given another id.
    bindProperty<std::int64_t>(
        "userId",
        [this](const std::int64_t& id) {
            userModel = std::make_shared<UserModel>();
            userModel->userID = id;
        },
        [this] { return shownUserId(); });
    bindProperty("showType", showType);
}

std::shared_ptr<ZVFollowViewController> ZVFollowViewController::initWithUserId(std::int64_t userId) {
    auto screen = std::make_shared<ZVFollowViewController>();
    screen->userModel = std::make_shared<UserModel>();
    screen->userModel->userID = userId;
    return screen;
}

void ZVFollowViewController::registerScreen() { ui::ScreenFactory::registerClass<ZVFollowViewController>(kClassName); }

// Gives 0 when there is no model or its id gives no integer.
std::int64_t ZVFollowViewController::shownUserId() const {
    return userModel ? answer::integer(userModel->userID, answer::Texts::Leading).value_or(0) : 0;
}

bool ZVFollowViewController::showsOwnLists() const {
    // The test for 0 keeps a screen without a user from passing as the own list if the signed-in
    // id were 0 too.
    return shownUserId() != 0 && shownUserId() == ZVAppInstance::userId();
}

void ZVFollowViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    // Without a given user the screen falls back to the shared model. This has to come before
    // msLangInit() and the first request, which both need to know whose list it is.
    if (!userModel) userModel = UserModel::shareUserModel();
    setTitle(MSLocalizedString("ZVFollowViewController.title"));
    auto root = view();
    const double w = root->width(), h = root->height();
    root->setBackgroundColor(Color::rgb255(244, 246, 248));
    // The views and the footer get a weak pointer: the screen holds them, so a strong one would
    // keep it alive in a circle.
    auto weak = weakAs<ZVFollowViewController>();

    auto bar = ZVTitleBar::make(*root, kFollowGreen);
    ui::addTarget(*bar.back, weak, &ZVFollowViewController::goBack);
    mTitleLabel = bar.title;

    titleLabel = ui::makeLabel(Rect::make(15, kFollowBar, w - 30, kFollowStrip), Font::systemFont(14), kFollowGrey);
    titleLabel->setText(MSLocalizedString(showType == kFans ? "common.fans.text" : "common.fans.concern.text"));
    root->addSubview(titleLabel);

    // The table starts at 64 + 36 = 100 and takes the rest of the height.
    followTV = ui::make<ui::TableView>(Rect::make(0, kFollowBar + kFollowStrip, w, h - kFollowBar - kFollowStrip));
    followTV->separatorStyle = ui::TableViewCellSeparatorStyle::None;
    followTV->rowHeight = 80;
    followTV->registerCellClass<ZVFollowCell>(ZVFollowCell::kReuseId);
    followTV->dataSource = weakAs<ui::TableViewDataSource>();
    followTV->setDelegate(sharedAs<ui::TableViewDelegate>());
    root->addSubview(followTV);
    emptyLabel = ui::makeLabel(Rect::make(15, kFollowBar + kFollowStrip + 60, w - 30, 24), Font::systemFont(15),
                               kFollowGrey, ui::TextAlignment::Center);
    emptyLabel->setHidden(true);
    root->addSubview(emptyLabel);
    platform::widgets::LoadMoreFooter::attach(*followTV, [weak] {
        if (auto s = weak.lock()) s->loadMore();
    });

    addFollowView = ui::make<ui::View>(Rect::make(0, 0, w, 56));
    addFollowView->setBackgroundColor(Color::white());
    addFollowTitleLabel = ui::makeLabel(Rect::make(15, 0, w - 30, 56), Font::systemFont(16), kFollowGreen);
    addFollowView->addSubview(addFollowTitleLabel);
    // An untitled button laid over the whole header, above its label, so that a tap anywhere on it
    // opens the invite screen.
    auto invite = ui::makeButton(Rect::make(0, 0, w, 56));
    ui::addTarget(*invite, weak, &ZVFollowViewController::addFollow);
    addFollowView->addSubview(invite);
    addFollowView->setHidden(true);
    // Runs last because it fills labels made above; its null checks allow a call before they
    // exist.
    msLangInit();
}

// The bar names the list and whose it is.
void ZVFollowViewController::msLangInit() {
    const bool fans = showType == kFans, own = showsOwnLists();
    if (mTitleLabel)
        mTitleLabel->setText(MSLocalizedString(fans ? (own ? "ZVFollowViewController.mTitleLabel.fans.text"
                                                           : "ZVFollowViewController.mTitleLabel.otherFans.text")
                                                    : (own ? "ZVFollowViewController.mTitleLabel.text"
                                                           : "ZVFollowViewController.mTitleLabel.other.text")));
    if (emptyLabel)
        emptyLabel->setText(
            MSLocalizedString(fans ? "ZVFollowViewController.noFans.text" : "ZVFollowViewController.noFollows.text"));
    if (addFollowTitleLabel)
        addFollowTitleLabel->setText(MSLocalizedString("ZVFollowViewController.addFollowTitleLabel.text"));
}

void ZVFollowViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // The first page is asked for once, at the first appearance with a known list type. With
    // another type the flag stays set, so a later appearance can still load.
    if (isFirstAppear_ && (showType == kFollows || showType == kFans)) {
        isFirstAppear_ = false;
        requestPage(Place::Head, 0, {});
    }
    // Decided anew at each appearance, since the online flag may have changed. The empty label is
    // placed afterwards because its position depends on the header.
    const bool header = showType == kFollows && ZVOnlineConfig::flag("mevc.inviteFriend.show");
    addFollowView->setHidden(!header);
    followTV->setTableHeaderView(header ? addFollowView : nullptr);
    placeEmptyLabel();
}

void ZVFollowViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    // ZVFollowChange listens to the same notification, so answers to follow changes arrive here as
    // well; msUserFollowFinished() sorts them out by request id.
    observeResult("NTF_HTTP_USER_FOLLOW", &ZVFollowViewController::msUserFollowFinished);
}

void ZVFollowViewController::requestPage(Place place, std::int64_t begin, const std::string& key) {
    const std::string uuid = MSAFHttpKit::generateUUID();
    // Noted before sending, so the answer finds its entry. The place tells where the rows go, and
    // begin is needed to work out the next offset.
    pageRequests_[uuid] = {place, begin};
    Json params = ZVDataSolver::userFollowWithUserID(ZVAppInstance::userId(), userModel->userID,
                                                     showType == kFans ? "get_followed" : "get_follow", nullptr, begin,
                                                     begin + kPageSize);
    if (false) params["cursor"] = key;
    if (false) params["since"] = key;
    ZVUserInstance::sportMgr()->userFollowOfUUID(uuid, params);
}

// Someone who follows or leaves between two pages shifts the server's
// offsets: the next page is asked after the last row's key, and the rows
// above the first one are asked along, so nobody comes twice or is missed.
void ZVFollowViewController::loadMore() {
    if (showType == kFollows || showType == kFans) {
        // The keys come from received_ and not from rows_, since the signed-in user's own row may
        // be the first or last and is missing from what is shown.
        const std::string last =
            received_.empty() ? std::string() : answer::textOrNumber(received_.back().listKey).value_or("");
        const std::string first =
            received_.empty() ? std::string() : answer::textOrNumber(received_.front().listKey).value_or("");
        // No key on the last row means paging by offset alone. If nothing has been received yet,
        // as after a failed first page, the pull asks for the head again.
        if (last.empty()) {
            requestPage(received_.empty() ? Place::Head : Place::After, serverOffset_, {});
        } else {
            requestPage(Place::After, serverOffset_, last);
            requestPage(Place::Before, 0, first);
        }
    }
    auto weak = weakAs<ZVFollowViewController>();
    // The footer is closed by time, whether or not the answers are in, and a failed request
    // therefore cannot leave it spinning. The screen may be gone by then, hence the weak pointer.
    platform::RunLoop::main().postAfter(kFollowFooterSeconds, [weak] {
        auto s = weak.lock();
        if (!s) return;
        if (auto footer = platform::widgets::LoadMoreFooter::of(*s->followTV)) footer->endRefreshing();
    });
}

// Each user is shown once, where the server placed him first: an answer
// asked twice, or a server paging by offset while the list moves, adds no
// row twice. The next offset counts the server's rows received (own rows
// are left out only from what is shown).
void ZVFollowViewController::msUserFollowFinished(const MSBaseResult& r) {
    if (!r.uuid) return;
    // An id not found here belongs to a follow change or to another screen. The entry is removed
    // at once, so a second answer with the same id is ignored.
    auto it = pageRequests_.find(*r.uuid);
    if (it == pageRequests_.end()) return;
    const PageAsk ask = it->second;
    pageRequests_.erase(it);
    // A refused or unreadable page is said (once for a pull: the newcomers'
    // request goes along with the page); the rows shown stay.
    const ZVListAnswer got = ZVListAnswer::read(r, "infos");
    // A failed page leaves serverOffset_ and answered_ as they were: the next pull asks for the
    // same offset, and an empty list is not yet called empty.
    if (!got.ok) {
        if (ask.place != Place::Before) got.tell(*view());
        return;
    }
    const Json& infos = got.list;
    answered_ = true;
    std::vector<ZVFollowModel> fresh;
    for (const auto& dic : infos) {
        ZVFollowModel row = ZVFollowModel::initWithDic(dic);
        const auto has = [&](const std::vector<ZVFollowModel>& rows) {
            return std::any_of(rows.begin(), rows.end(),
                               [&](const ZVFollowModel& m) { return m.userId() == row.userId(); });
        };
        // Compared with the rows held and with those already taken from this answer, as one answer
        // may name a user twice. The first one stays, and a later one does not refresh its fields.
        if (!has(received_) && !has(fresh)) fresh.push_back(std::move(row));
    }
    // Newcomers go to the front in the order of their answer, the rest to the end.
    if (ask.place == Place::Before) received_.insert(received_.begin(), fresh.begin(), fresh.end());
    else received_.insert(received_.end(), fresh.begin(), fresh.end());
    // Dropped duplicates still count towards the offset: a page of 20 from 20 with one known user
    // makes 39 rows but an offset of 40. Rows put in front push it on through the maximum: with 40
    // rows and an offset of 40, 3 newcomers give 43.
    serverOffset_ = std::max<std::int64_t>(static_cast<std::int64_t>(received_.size()),
                                           ask.place == Place::Before ? serverOffset_ : ask.begin + infos.size());
    rebuildRows();
}

void ZVFollowViewController::placeEmptyLabel() {
    emptyLabel->setHidden(!(answered_ && rows_.empty()));
    const auto header = followTV->tableHeaderView();
    // With the table at 100 the label sits at 160, or at 216 under the 56 high invite header.
    const double top = followTV->frame().origin.y + (header ? header->height() : 0) + 60;
    emptyLabel->setFrame(Rect::make(15, top, view()->width() - 30, 24));
}

void ZVFollowViewController::rebuildRows() {
    rows_.clear();
    // The own row is left out only in one's own list of follows. It stays in received_, so that
    // the offset and the paging keys remain right.
    const bool own = showType == kFollows && showsOwnLists();
    for (const auto& row : received_)
        if (!own || row.userId() != ZVAppInstance::userId()) rows_.push_back(row);
    followTV->reloadData();
    // Once the server has answered, an empty list says so (under the invite
    // header when there is one).
    placeEmptyLabel();
    // The footer stays right under the rows.
    if (auto* footer = platform::widgets::LoadMoreFooter::of(*followTV)) footer->setNeedsLayout();
}

std::shared_ptr<ui::TableViewCell> ZVFollowViewController::cellForRow(ui::TableView& table, const ui::IndexPath& ip) {
    auto cell = std::static_pointer_cast<ZVFollowCell>(table.dequeueReusableCell(ZVFollowCell::kReuseId, ip));
    // A row past the end of rows_ gets its cell back unfilled instead of reading outside the
    // vector.
    if (!cell || ip.row >= static_cast<int>(rows_.size())) return cell;
    const ZVFollowModel& row = rows_[static_cast<std::size_t>(ip.row)];
    cell->refreshUIWithTopModel(row, changes_.count(row.userId()) > 0);
    // The tap carries the user id, not the row number or a reference: rows_ is rebuilt while cells
    // are on screen, and newcomers shift the positions.
    const std::int64_t id = row.userId();
    auto weak = weakAs<ZVFollowViewController>();
    cell->onFollowTapped = [weak, id](bool follow) {
        if (auto s = weak.lock()) s->changeFollow(id, follow);
    };
    return cell;
}

// The row keeps its state until the server confirms the change; a refused
// or unanswered change is reported and changes nothing.
void ZVFollowViewController::changeFollow(std::int64_t userId, bool follow) {
    // One change per user at a time; taps while it is under way are dropped. Changes for different
    // users may overlap.
    if (changes_.count(userId)) return;
    auto weak = weakAs<ZVFollowViewController>();
    changes_[userId] = ZVFollowChange::send(userId, follow, [weak, userId, follow](const ZVFollowChange::Outcome& out) {
        auto s = weak.lock();
        if (!s) return;
        // Removed before either rebuild below, as the entry is what makes cellForRow() show the
        // row busy.
        s->changes_.erase(userId);
        if (!out.success) {
            s->showShortMsg(out.message);
            s->rebuildRows();
            return;
        }
        // The server's status is used only where it fits the confirmed change. A follow answered
        // with 3 stays 3, but with 2 or none it becomes 1; an unfollow answered with 1 or 3
        // becomes 0.
        std::int64_t status = out.status.value_or(follow ? 1 : 0);
        if (!follow && (status == 1 || status == 3)) status = 0;
        if (follow && status != 1 && status != 3) status = 1;
        // Written to received_ because rows_ is remade from it. Someone no longer followed stays
        // in the list, now with the follow button, and can be followed again.
        for (auto& row : s->received_)
            if (row.userId() == userId) row.status = status;
        s->rebuildRows();
    });
    // Redraws at once so that the row shows its indicator while the request runs.
    rebuildRows();
}

void ZVFollowViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    table.deselectRow(ip, false);
    // Guards against a tap on a row that is no longer in rows_.
    if (ip.row >= static_cast<int>(rows_.size())) return;
    auto page = ZVUserInfoViewController::initWithUserId(rows_[static_cast<std::size_t>(ip.row)].userId());
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void ZVFollowViewController::addFollow() {
    // Stored before the screen is created, so that it is already set while that screen is being
    // built.
    platform::UserDefaults::standard().setString("invite_Type", "invite_follow");
    // Created by its registered name, which may give nothing; the tap then opens no screen, though
    // the stored value remains.
    auto screen = ui::ScreenFactory::create("ZVAddFollowViewController");
    if (!screen) return;
    if (auto nav = navigationController()) nav->pushViewController(screen, true);
}
