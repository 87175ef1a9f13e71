/*
 * Shows a user's home page: name and picture, follow counts, ride figures and, for other users, a
 * bar to message or follow them. Each appearance requests the user's info, and a good answer
 * starts the requests for counts, follow state and ride statistics. Answers arrive as
 * notifications that other pages may also receive, so each handler compares the answer's id with
 * the one this page stored in ids_. The page works either on the shared user model or on a model
 * of its own for a given id, and ownPage_ tells which.
 */
#include "profile/userinfo/zv_user_info_view_controller.h"

#include <cmath>
#include <cstdio>

#include "api/kit/ms_af_http_kit.h"
#include "api/kit/ms_base_result.h"
#include "api/managers/zv_ride_mgr.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "api/url/zv_url.h"
#include "foundation/hooks/zv_hook.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/net/url.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/settings.h"
#include "platform/ui/controls.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/scroll_view.h"
#include "platform/widgets/remote_image.h"
#include "profile/imagebrowser/zv_image_browser_view_controller.h"
#include "profile/me/zv_me_pages.h"
#include "profile/metable/zv_me_cells.h"
#include "records/list/zv_foot_view_controller.h"
#include "records/ridestats/zv_user_ride_info_view_controller.h"
#include "shell/base/zv_title_bar.h"
#include "shell/statistics/zv_statistics_mgr.h"
#include "shell/web/zv_web_view_controller.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

// One hook shared by all pages: setSaveUserInfo replaces it, and msRequestFinished calls it with
// the updated model.
ZVHook<void(const std::shared_ptr<UserModel>&)> gUserInfoSaveHook{"ZVUserInfoViewController.saveUserInfo"};

const Color kUserInfoGreen = Color::rgb255(28, 192, 25);
const Color kUserInfoGrey = Color::rgb255(136, 136, 136);
const Color kUserInfoDark = Color::rgb255(51, 51, 51);
const Color kUserInfoBack = Color::rgb255(244, 246, 248);
constexpr double kUserInfoBarHeight = 64;
constexpr double kUserInfoBottomHeight = 50;
// The end of the last block in buildViews: the run and ride area starts at 224 and is 191 high,
// which makes 415. Change it together with those frames.
constexpr double kUserInfoContentHeight = 415;

std::shared_ptr<ui::Button> userInfoButton(const Rect& r, const Color& title, const Color& background) {
    auto b = ui::makeButton(r, title, background);
    b->titleLabel()->font = Font::systemFont(15);
    return b;
}

}  // namespace

// ---- the circle model and its row

ZVCircleModel ZVCircleModel::initWithDic(const Json& dic) {
    ZVCircleModel m;
    // A missing key, or a dic that isn't an object, yields a JSON null. Values keep the type they
    // arrived in, number or text, and are converted where they are used.
    auto take = [&](const char* key) { return dic.is_object() && dic.contains(key) ? dic[key] : Json(); };
    m.userID = take("user_id");
    m.title = take("title");
    m.memberCnt = take("member_cnt");
    m.circleUrl = take("circle_url");
    m.url = take("url");
    m.question = take("question");
    m.rank = take("rank");
    m.sex = take("sex");
    m.content = take("content");
    m.nick = take("nick");
    m.manager = take("manager");
    m.topicCnt = take("topic_cnt");
    m.circleID = take("circle_id");
    m.weekTopicCnt = take("week_topic_cnt");
    m.time = take("time");
    m.answer = take("answer");
    m.validType = take("valid_type");
    m.type = take("type");
    return m;
}

ZVUserCircleCell::ZVUserCircleCell() : TableViewCell(ui::TableViewCellStyle::Default, kReuseId) {
    headIV = ui::make<ui::ImageView>(Rect::make(15, 8, 34, 34));
    headIV->layer().cornerRadius = 5;
    headIV->setClipsToBounds(true);
    circleTitleLabel = ui::makeLabel(Rect::make(60, 15, 200, 20), Font::systemFont(15), kUserInfoDark);
    contentView()->addSubview(headIV);
    contentView()->addSubview(circleTitleLabel);
}

void ZVUserCircleCell::refreshUIWithTopModel(const ZVCircleModel& model) {
    // The address may be absent or not text; it then becomes an empty string, with the default
    // avatar as the placeholder.
    platform::widgets::setImageWithUrl(*headIV, answer::textOrNumber(model.url).value_or(""),
                                       ZVMeCellArt::named("default_avatar"));
    circleTitleLabel->setText(answer::textOrNumber(model.title).value_or(""));
}

void ZVUserCircleCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    // The title starts at 60 and leaves 15 free on the right, hence the 75: a cell 320 wide gives
    // it 245. The lower bound keeps a very narrow cell from producing a negative width.
    circleTitleLabel->setFrame(Rect::make(60, 15, std::max(0.0, bounds().width() - 75), 20));
}

// ---- the page

ZVUserInfoViewController::ZVUserInfoViewController() {
    setClassName(kClassName);
    // A page made without an id works on the shared model, so what it loads also reaches the other
    // holders of that model.
    user = UserModel::shareUserModel();
    bindProperty<std::int64_t>(
        "userId",
        [this](const std::int64_t& id) {
            // Setting the bound userId has the same effect as initWithUserId. The new model
            // matters: writing the id into the shared one would change the signed-in user's own
            // profile.
            ownPage_ = false;
            user = std::make_shared<UserModel>();
            user->userID = id;
        },
        [this] { return answer::integer(user->userID, answer::Texts::Leading).value_or(0); });
    bindProperty("isFromSendMessageView", isFromSendMessageView);
    bindProperty("bNotLuanchPushNotify", bNotLuanchPushNotify);
}

// Makes a page for a given id, with its own model. Passing the signed-in user's id still gives a
// page with ownPage_ false: it has no edit button, and pageUserIsSignedIn keeps the follow bar
// away.
std::shared_ptr<ZVUserInfoViewController> ZVUserInfoViewController::initWithUserId(std::int64_t userId) {
    auto page = std::make_shared<ZVUserInfoViewController>();
    page->ownPage_ = false;
    page->user = std::make_shared<UserModel>();
    page->user->userID = userId;
    return page;
}

void ZVUserInfoViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVUserInfoViewController>(kClassName);
}

void ZVUserInfoViewController::setSaveUserInfo(std::function<void(const std::shared_ptr<UserModel>&)> save) {
    gUserInfoSaveHook = std::move(save);
}

void ZVUserInfoViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    // The views have to exist before msLangInit, which puts texts on the labels made here.
    buildViews();
    msLangInit();
}

// Lays out the page with fixed frames from the root's current size. Everything that depends on the
// user starts hidden or at zero and is filled by appear() and the answer handlers.
void ZVUserInfoViewController::buildViews() {
    auto root = view();
    const double w = root->width(), h = root->height();
    root->setBackgroundColor(kUserInfoBack);
    // The targets and the tap handler hold the page weakly; the page owns these views, so a strong
    // reference would keep it alive for good.
    std::weak_ptr<ZVUserInfoViewController> weak = weakAs<ZVUserInfoViewController>();

    // The page's own bar (the navigation bar stays hidden).
    ZVTitleBar::Look look;
    look.color = kUserInfoGreen;
    look.backFont = Font::systemFont(15);
    auto bar = ZVTitleBar::make(*root, look);
    ui::addTarget(*bar.back, weak, &ZVUserInfoViewController::goBack);
    titleLabel = bar.title;

    // The scroll area lies between the title bar and the bottom bar: a root 568 high leaves 568 -
    // 64 - 50 = 454. The lower strip stays reserved when the bar is hidden.
    scrollView =
        ui::make<ui::ScrollView>(Rect::make(0, kUserInfoBarHeight, w, h - kUserInfoBarHeight - kUserInfoBottomHeight));
    scrollView->scrollEnabled = true;
    scrollView->setContentSize({w, kUserInfoContentHeight});
    root->addSubview(scrollView);

    personInfoBackView = ui::make<ui::View>(Rect::make(0, 0, w, 100));
    personInfoBackView->setBackgroundColor(Color::white());
    scrollView->addSubview(personInfoBackView);
    headerIV = ui::make<ui::ImageView>(Rect::make(20, 20, 60, 60));
    // Half of the picture's 60 points, which makes it a circle.
    headerIV->layer().cornerRadius = 30;
    headerIV->layer().borderWidth = 0.5;
    headerIV->layer().borderColor = Color::rgb255(200, 200, 200);
    headerIV->setClipsToBounds(true);
    // Interaction has to be on for the tap recognizer added below to receive touches.
    headerIV->userInteractionEnabled = true;
    headerIV->image = ZVMeCellArt::named("default_avatar");
    auto headTap = std::make_shared<ui::TapGestureRecognizer>();
    headTap->addTarget([weak](ui::GestureRecognizer&) {
        if (auto s = weak.lock()) s->headTap();
    });
    headerIV->addGestureRecognizer(headTap);
    personInfoBackView->addSubview(headerIV);
    nameLabel = ui::makeLabel(Rect::make(95, 26, w - 200, 24), Font::boldSystemFont(17), kUserInfoDark);
    rankLabel = ui::makeLabel(Rect::make(95, 54, w - 200, 18), Font::systemFont(13), kUserInfoGrey);
    personInfoBackView->addSubview(nameLabel);
    personInfoBackView->addSubview(rankLabel);
    editInfoBtn = userInfoButton(Rect::make(w - 100, 35, 85, 30), kUserInfoGreen, Color::white());
    editInfoBtn->titleLabel()->font = Font::systemFont(13);
    editInfoBtn->layer().cornerRadius = 15;
    editInfoBtn->layer().borderWidth = 1;
    editInfoBtn->layer().borderColor = kUserInfoGreen;
    // Hidden until appear() finds that this is the user's own page.
    editInfoBtn->setHidden(true);
    ui::addTarget(*editInfoBtn, weak, &ZVUserInfoViewController::editInfoClick);
    personInfoBackView->addSubview(editInfoBtn);

    // Follows and fans side by side, the dynamics under them.
    auto counts = ui::make<ui::View>(Rect::make(0, 101, w, 56));
    counts->setBackgroundColor(Color::white());
    scrollView->addSubview(counts);
    // Makes one tappable count, a number over its caption, and stores the three views in the
    // members passed by reference. The labels sit inside the button, so their frames are relative
    // to it.
    auto countButton = [&](std::shared_ptr<ui::Button>& button, std::shared_ptr<ui::Label>& number,
                           std::shared_ptr<ui::Label>& title, double x, double width, ui::View& parent,
                           void (ZVUserInfoViewController::*action)()) {
        button = ui::make<ui::Button>(Rect::make(x, 0, width, 56));
        ui::addTarget(*button, weak, action);
        number = ui::makeLabel(Rect::make(0, 8, width, 22), Font::boldSystemFont(17), kUserInfoDark,
                               ui::TextAlignment::Center);
        title =
            ui::makeLabel(Rect::make(0, 32, width, 16), Font::systemFont(12), kUserInfoGrey, ui::TextAlignment::Center);
        // Stands until msGetUserNumFinished brings the real count, and stays if that request
        // fails.
        number->setText("0");
        button->addSubview(number);
        button->addSubview(title);
        parent.addSubview(button);
    };
    countButton(userFollowBtn, followNumLabel, followTitleLabel, 0, w / 2, *counts,
                &ZVUserInfoViewController::followClick);
    countButton(userFollowedBtn, followedNumLabel, followedTitleLabel, w / 2, w / 2, *counts,
                &ZVUserInfoViewController::followedClick);
    auto dynamics = ui::make<ui::View>(Rect::make(0, 158, w, 56));
    dynamics->setBackgroundColor(Color::white());
    scrollView->addSubview(dynamics);
    countButton(userDynamicBtn, dynamicNumLabel, dynamicTitleLabel, 0, w, *dynamics,
                &ZVUserInfoViewController::feedClick);

    // The ride statistics, leading to the rides; the runs below.
    runInfoBackView = ui::make<ui::View>(Rect::make(0, 224, w, 191));
    runInfoBackView->setBackgroundColor(Color::white());
    scrollView->addSubview(runInfoBackView);
    rideRecordsRow = ui::make<ui::Button>(Rect::make(0, 0, w, 125));
    ui::addTarget(*rideRecordsRow, weak, &ZVUserInfoViewController::cycleInfoClick);
    runInfoBackView->addSubview(rideRecordsRow);
    rideTitleLabel = ui::makeLabel(Rect::make(15, 10, w - 30, 20), Font::boldSystemFont(15), kUserInfoDark);
    rideRecordsRow->addSubview(rideTitleLabel);
    // Pointers to the members let one loop create all the figures. The order counts: the loop
    // picks the starting text by index, with the time at 0 and the ride count at 2.
    struct Figure {
        std::shared_ptr<ui::Label>* value;
        std::shared_ptr<ui::Label>* title;
    } figures[] = {{&totalTimeLabel, &totalTimeTitleLabel},
                   {&totalDistanceLabel, &totalDistanceTitleLabel},
                   {&totalCntLabel, &totalCntTitleLabel},
                   {&maxDistanceLabel, &maxDistanceTitleLabel}};
    for (int i = 0; i < 4; ++i) {
        // Fills a grid of two columns, relying on integer division for the row: index 3 gives x =
        // w / 2 and y = 38 + 1 * 44 = 82. Its caption ends at 82 + 22 + 16 = 120, inside the row's
        // 125.
        const double x = (i % 2) * w / 2, y = 38 + (i / 2) * 44;
        *figures[i].value =
            ui::makeLabel(Rect::make(x + 15, y, w / 2 - 30, 22), Font::boldSystemFont(18), kUserInfoGreen);
        *figures[i].title =
            ui::makeLabel(Rect::make(x + 15, y + 22, w / 2 - 30, 16), Font::systemFont(11), kUserInfoGrey);
        (*figures[i].value)->setText(i == 0 ? durationText(0) : i == 2 ? "0" : kilometresText(0));
        rideRecordsRow->addSubview(*figures[i].value);
        rideRecordsRow->addSubview(*figures[i].title);
    }
    // Starts 10 points below the ride row, and 135 + 56 = 191 is exactly the height of the
    // surrounding view.
    runRecordsRow = ui::make<ui::Button>(Rect::make(0, 135, w, 56));
    ui::addTarget(*runRecordsRow, weak, &ZVUserInfoViewController::userRunInfoClick);
    runInfoBackView->addSubview(runRecordsRow);
    sumRunTitleLabel = ui::makeLabel(Rect::make(15, 18, w / 2, 20), Font::systemFont(15), kUserInfoDark);
    runDistanceLabel = ui::makeLabel(Rect::make(w / 2, 18, w / 2 - 30, 20), Font::systemFont(13), kUserInfoGrey,
                                     ui::TextAlignment::Right);
    auto chevron = ui::makeLabel(Rect::make(w - 25, 18, 12, 20), Font::systemFont(15), kUserInfoGrey);
    chevron->setText(">");
    runRecordsRow->addSubview(sumRunTitleLabel);
    runRecordsRow->addSubview(runDistanceLabel);
    runRecordsRow->addSubview(chevron);
    // Titles the layout carries for totals no request fills.
    for (auto* l : {&walkDistanceLabel, &dayBestGradeLabel, &weekRunDataLabel, &cycleDistanceLabel, &weekCycleDataLabel,
                    &sumWalkTitleLabel, &singleDayTopGradeTitleLabel, &recentWeekRunTitleLabel, &sumRideBikeTitleLabel,
                    &recentWeekRideBikeTitleLabel}) {
        *l = ui::makeLabel(Rect::make(0, 0, 0, 0), Font::systemFont(12), kUserInfoGrey);
        (*l)->setHidden(true);
        // msLangInit sets texts on five of these labels without checking them, so they must be
        // created even though they stay hidden.
        runInfoBackView->addSubview(*l);
    }

    // Has no height of its own at first and begins where the fixed content ends.
    circleTable = std::make_shared<ui::TableView>(Rect::make(0, kUserInfoContentHeight, w, 0));
    circleTable->registerCellClass<ZVUserCircleCell>(ZVUserCircleCell::kReuseId);
    circleTable->dataSource = weakAs<ui::TableViewDataSource>();
    circleTable->setDelegate(sharedAs<ui::TableViewDelegate>());
    scrollView->addSubview(circleTable);

    // Another user's bar: send a message, follow (or followed).
    bottomBackView = ui::make<ui::View>(Rect::make(0, h - kUserInfoBottomHeight, w, kUserInfoBottomHeight));
    bottomBackView->setBackgroundColor(Color::white());
    // Stays hidden until the follow state is known, or until appear() finds nobody signed in. The
    // page of the signed-in user therefore doesn't flash a follow button.
    bottomBackView->setHidden(true);
    root->addSubview(bottomBackView);
    sendMessageHalf = userInfoButton(Rect::make(0, 0, w / 2, kUserInfoBottomHeight), kUserInfoDark, Color::white());
    ui::addTarget(*sendMessageHalf, weak, &ZVUserInfoViewController::sendMessage);
    addFriendBtn = userInfoButton(Rect::make(w / 2, 0, w / 2, kUserInfoBottomHeight), Color::white(), kUserInfoGreen);
    ui::addTarget(*addFriendBtn, weak, &ZVUserInfoViewController::addFriend);
    // Takes the same place as addFriendBtn and is given no action: it shows that the user is
    // followed. Code that shows one of the two has to hide the other.
    followBtn =
        userInfoButton(Rect::make(w / 2, 0, w / 2, kUserInfoBottomHeight), kUserInfoGrey, Color::rgb255(235, 235, 235));
    followBtn->setHidden(true);
    addFriendBtn->setHidden(true);
    for (auto& b : {sendMessageHalf, addFriendBtn, followBtn}) bottomBackView->addSubview(b);
}

void ZVUserInfoViewController::msLangInit() {
    // The title label is made early in buildViews, so its absence means there are no views yet to
    // put texts on.
    if (!titleLabel) return;
    // A general title is set just while no nick is known; otherwise running this again would
    // replace the title that msRequestFinished built from the name.
    if (answer::textOrNumber(user->nick).value_or("").empty())
        titleLabel->setText(ownPage_ ? MSLocalizedString("common.user.me") : MSLocalizedString("His information"));
    dynamicTitleLabel->setText(MSLocalizedString("ZVUserInfoViewController.dynamicTitleLabel.text"));
    followTitleLabel->setText(MSLocalizedString("ZVUserInfoViewController.followTitleLabel.text"));
    followedTitleLabel->setText(MSLocalizedString("ZVUserInfoViewController.followedTitleLabel.text"));
    sumWalkTitleLabel->setText(MSLocalizedString("ZVUserInfoViewController.sumWalkTitleLabel.text"));
    singleDayTopGradeTitleLabel->setText(
        MSLocalizedString("ZVUserInfoViewController.singleDayTopGradeTitleLabel.text"));
    sumRunTitleLabel->setText(MSLocalizedString("ZVUserInfoViewController.sumRunTitleLabel.text"));
    recentWeekRunTitleLabel->setText(MSLocalizedString("ZVUserInfoViewController.recentWeekRunTitleLabel.text"));
    sumRideBikeTitleLabel->setText(MSLocalizedString("ZVUserInfoViewController.sumRideBikeTitleLabel.text"));
    recentWeekRideBikeTitleLabel->setText(
        MSLocalizedString("ZVUserInfoViewController.recentWeekRideBikeTitleLabel.text"));
    rideTitleLabel->setText(MSLocalizedString("ZVUserInfoViewController.rideTitleLabel.text"));
    totalTimeTitleLabel->setText(MSLocalizedString("ZVUserInfoViewController.totalTimeTitleLabel.text"));
    totalDistanceTitleLabel->setText(MSLocalizedString("ZVUserInfoViewController.totalDistanceTitleLabel.text"));
    totalCntTitleLabel->setText(MSLocalizedString("ZVUserInfoViewController.totalCntTitleLabel.text"));
    maxDistanceTitleLabel->setText(MSLocalizedString("ZVUserInfoViewController.maxDistanceTitleLabel.text"));
    sendMessageHalf->setTitle(MSLocalizedString("ZVUserInfoViewController.sendMessageHalf.title"));
    addFriendBtn->setTitle(MSLocalizedString("ZVUserInfoViewController.addFriendBtn.title"));
    followBtn->setTitle(MSLocalizedString("ZVUserInfoViewController.followBtn.title"));
    editInfoBtn->setTitle(MSLocalizedString("ZVUserInfoViewController.editInfoBtn.title"));
}

// ---- appearance

void ZVUserInfoViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // The first appearance waits for the views' first sizing.
    if (!sized_) {
        // Notes that an appearance is owed; viewDidLayoutSubviews then carries it out once the
        // frames are real.
        appearWaiting_ = true;
        return;
    }
    appear();
}

// Does its work at the first layout pass and ignores later ones. If no appearance is waiting, it
// just records the sizing, and the next viewWillAppear calls appear() directly.
void ZVUserInfoViewController::viewDidLayoutSubviews() {
    ZVBaseViewController::viewDidLayoutSubviews();
    if (sized_) return;
    sized_ = true;
    if (!appearWaiting_) return;
    appearWaiting_ = false;
    // The bar is fitted to the final width before appear(), which may show it at once.
    placeBar();
    appear();
}

// Refits the halves to the laid-out width, since buildViews may have used an earlier one. At a
// width of 320 each half is 160. barPlaced_ keeps this to a single run.
void ZVUserInfoViewController::placeBar() {
    if (barPlaced_) return;
    barPlaced_ = true;
    const double w = view()->width();
    sendMessageHalf->setFrame(Rect::make(0, 0, w / 2, sendMessageHalf->height()));
    // Follow and followed share the right half: a quarter in would cover
    // half of the send button.
    for (auto& b : {addFriendBtn, followBtn}) b->setFrame(Rect::make(w / 2, 0, w / 2, followBtn->height()));
    userFollowBtn->setFrame(Rect::make(0, userFollowBtn->y(), w / 2, userFollowBtn->height()));
    userFollowedBtn->setFrame(Rect::make(w / 2, userFollowedBtn->y(), w / 2, userFollowedBtn->height()));
}

// Runs at every appearance, so coming back from another screen asks the server again. The views
// keep their old contents until the new answer arrives.
void ZVUserInfoViewController::appear() {
    if (ownPage_) {
        // Fetched again each time, so the page follows whichever shared model is current.
        user = UserModel::shareUserModel();
        editInfoBtn->setHidden(false);
        if (!isLogin) {
            // Signed out there is no own user to ask for: the visit is counted, and the page
            // returns before it starts a loading animation that no answer would end.
            ZVAppInstance::statisticsMgr()->event("userInfo");
            return;
        }
    } else {
        editInfoBtn->setHidden(true);
        // Signed out, the bar offers what needs an account (each asks to sign in).
        if (!isLogin && !pageUserIsSignedIn()) {
            bottomBackView->setHidden(false);
            addFriendBtn->setHidden(false);
            followBtn->setHidden(true);
        }
    }
    // Each handler ends the animation when an answer with this page's id arrives, whether or not
    // the request succeeded.
    startLoadingAnimation();
    requestUserInfo();
    ZVAppInstance::statisticsMgr()->event("userInfo");
}

// Creates the id at first use and then keeps it, so repeated requests of one kind carry the same
// id and an answer to an earlier one is still accepted. Separate pages get separate ids, which
// keeps their answers apart.
const std::string& ZVUserInfoViewController::idFor(std::string& slot) {
    if (slot.empty()) slot = MSAFHttpKit::generateUUID();
    return slot;
}

void ZVUserInfoViewController::requestUserInfo() {
    // The request takes a list of ids; with a single one in it, msRequestFinished reads the first
    // entry of the answer.
    ZVUserInstance::sportMgr()->getUserInfoOfUUID(idFor(ids_.userInfo),
                                                  ZVDataSolver::getUserInfo(Json::array({user->userID})));
}

// Compares the ids as integers because the model's userID may hold a number or text. The login
// check comes first, so an id of 0 from an unreadable value can't match while nobody is signed in.
bool ZVUserInfoViewController::pageUserIsSignedIn() const {
    return ZVAppInstance::hasLogin() &&
           answer::integer(user->userID, answer::Texts::Leading).value_or(0) == ZVAppInstance::userId();
}

void ZVUserInfoViewController::requestFollowState() {
    // Only a signed-in user has a follow state towards anyone.
    if (!isLogin) return;
    // The check and the actual follow go through the same call and the same notification; separate
    // id slots let msUserFollowFinished tell them apart.
    ZVUserInstance::sportMgr()->userFollowOfUUID(
        idFor(ids_.followCheck), ZVDataSolver::checkFollowWithUserID(ZVAppInstance::userId(), user->userID));
}

// Used for both the header picture and the image browser, so the browser opens the same 160-size
// picture.
std::string ZVUserInfoViewController::headUrl() const {
    return ZVURL::HOST() +
           MSFormatv("/sport/get_head?user_id=%@&size=%d", answer::textOrNumber(user->userID).value_or(""), 160);
}

// ---- answers: each only with this page's own request ids

void ZVUserInfoViewController::msBindHttpNotifycation() {
    // Registers one handler per kind of answer. A handler is called for other pages' answers as
    // well, so it has to begin with its id check.
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult("NTF_HTTP_GET_USER_INFO", &ZVUserInfoViewController::msRequestFinished);
    observeResult("NTF_HTTP_GET_USER_NUM", &ZVUserInfoViewController::msGetUserNumFinished);
    observeResult("NTF_HTTP_USER_FOLLOW", &ZVUserInfoViewController::msUserFollowFinished);
    observeResult("NTF_HTTP_APPLY_ADD_FRIEND", &ZVUserInfoViewController::msApplyAddFriendFinished);
    observeResult(NTF_MGR_GET_USER_SPORT_STAT_DATA, &ZVUserInfoViewController::msGetUserSportStatFinished);
}

namespace {
// An empty id means this page hasn't sent that request, so it matches nothing, not even an answer
// whose own id is empty.
bool userInfoOwn(const MSBaseResult& r, const std::string& id) { return !id.empty() && r.uuid && *r.uuid == id; }
}  // namespace

// Fills the header and then starts the three follow-up requests. They wait for this answer, so a
// failed user request leaves the counts and figures as they were.
void ZVUserInfoViewController::msRequestFinished(const MSBaseResult& r) {
    if (!userInfoOwn(r, ids_.userInfo)) return;
    endLoadingAnimation();
    // A failed request, data that isn't an object or a missing info entry all become a null, and
    // the array check below turns them away.
    const Json info = r.success && r.data.is_object() ? r.data.value("info", Json()) : Json();
    if (!info.is_array() || info.empty()) return;
    // Updates the model in place; the nick, sex and id read below come from the updated model.
    user->customWithDic(info[0]);
    const std::string nick = answer::textOrNumber(user->nick).value_or("");
    titleLabel->setText(MSFormatv(MSLocalizedString("common.user.whoseInfo.format"), nick));
    platform::widgets::setImageWithUrl(*headerIV, headUrl(), ZVMeCellArt::named("default_avatar"));
    nameLabel->setText(nick);
    // The value 1 gives the female text; any other value, or none, gives the male one.
    rankLabel->setText(answer::integer(user->sex, answer::Texts::Leading).value_or(0) == 1
                           ? MSLocalizedString("common.user.sex.female2")
                           : MSLocalizedString("common.user.sex.male2"));
    gUserInfoSaveHook(user);
    ZVUserInstance::sportMgr()->getUserNumOfUUID(idFor(ids_.counts), ZVDataSolver::getUserNumWithUserID(user->userID));
    // Nobody follows themselves, so the signed-in user's page skips this request, and with it the
    // one answer that would show the bottom bar.
    if (!pageUserIsSignedIn()) requestFollowState();
    ZVRideInstance::rideMgr()->getUserSportStatOfUUID(
        idFor(ids_.sportStat), ZVRideDataSolver::getUserSportStatWithUserID(user->userID, kRideKind));
}

void ZVUserInfoViewController::msGetUserNumFinished(const MSBaseResult& r) {
    if (!userInfoOwn(r, ids_.counts)) return;
    endLoadingAnimation();
    if (!r.success || !r.data.is_object()) return;
    // The server may send a count as a number or as text, and both are shown. A missing field
    // gives an empty label, not a zero.
    auto field = [&](const char* key) {
        return r.data.contains(key) ? answer::textOrNumber(r.data[key]).value_or("") : std::string();
    };
    followNumLabel->setText(field("follow_num"));
    followedNumLabel->setText(field("followed_num"));
    dynamicNumLabel->setText(field("dynamic_num"));
}

// Serves two requests that share one notification. A successful follow switches the buttons
// without reading the data, while a check has to read the status from it.
void ZVUserInfoViewController::msUserFollowFinished(const MSBaseResult& r) {
    const bool check = userInfoOwn(r, ids_.followCheck), follow = userInfoOwn(r, ids_.follow);
    if (!check && !follow) return;
    endLoadingAnimation();
    // After a failed follow the bar stays as it was, so the follow button can be tapped again.
    if (!r.success) return;
    if (follow) {
        addFriendBtn->setHidden(true);
        followBtn->setHidden(false);
        return;
    }
    if (!r.data.is_object() || !r.data.contains("status") || pageUserIsSignedIn()) return;
    const std::int64_t status = answer::integer(r.data["status"], answer::Texts::Leading).value_or(0);
    // Status 1 and 3 count as followed. Any other value, including 0 for one that can't be read,
    // offers the follow button.
    const bool followed = status == 1 || status == 3;
    bottomBackView->setHidden(false);
    // Exactly one of the two buttons is visible afterwards, since they lie on top of each other.
    followBtn->setHidden(!followed);
    addFriendBtn->setHidden(followed);
}

// The friend request changes nothing on the page; the bar follows the answer to the follow request
// that addFriend sends with it.
void ZVUserInfoViewController::msApplyAddFriendFinished(const MSBaseResult& r) {
    if (userInfoOwn(r, ids_.friendRequest)) endLoadingAnimation();
}

void ZVUserInfoViewController::msGetUserSportStatFinished(const MSBaseResult& r) {
    if (!userInfoOwn(r, ids_.sportStat)) return;
    endLoadingAnimation();
    if (!r.success || !r.data.is_object()) return;
    // The totals come in seconds and metres and are turned into text by durationText and
    // kilometresText.
    const ZVUserSportStatModel stat = ZVUserSportStatModel::fromDic(r.data);
    totalTimeLabel->setText(durationText(stat.totalTime));
    maxDistanceLabel->setText(kilometresText(stat.maxDistance));
    totalDistanceLabel->setText(kilometresText(stat.totalDistance));
    totalCntLabel->setText(std::to_string(stat.totalCnt));
}

// Formats seconds as hours, minutes and seconds: 3725 gives 1 hour, 125 / 60 = 2 minutes and 5
// seconds, so 01:02:05. Hours don't wrap into days, and 360000 gives 100:00:00.
std::string ZVUserInfoViewController::durationText(std::int64_t seconds) {
    char out[32];
    std::snprintf(out, sizeof out, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>((seconds % 3600) / 60), static_cast<long long>(seconds % 60));
    return out;
}

// Divides metres by 1000 and rounds to two places, without a unit: 16350 gives 16.35.
std::string ZVUserInfoViewController::kilometresText(double metres) {
    char out[32];
    std::snprintf(out, sizeof out, "%.2f", metres / 1000);
    return out;
}

// ---- actions

bool ZVUserInfoViewController::signedInOrPrompt() {
    // Callers must stop when this returns false; the sign-in alert is then already showing, and
    // the action isn't resumed afterwards.
    if (isLogin) return true;
    if (loginAlertView) loginAlertView->show();
    return false;
}

void ZVUserInfoViewController::push(const std::shared_ptr<ui::ViewController>& screen) {
    // A screen that couldn't be created is ignored, so callers may pass a factory result on
    // unchecked.
    if (!screen) return;
    if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

void ZVUserInfoViewController::goBack() {
    // With this flag set the page leaves through the notification's own way back to the main view
    // instead of the usual one.
    if (bNotLuanchPushNotify) {
        ZVTools::pushNotifyBackMianView();
        return;
    }
    ZVBaseViewController::goBack();
}

void ZVUserInfoViewController::editInfoClick() { push(ui::ScreenFactory::create("ZVUserInfoModify")); }

// One tap sends two requests, a friend request and a follow, each with its own id. The buttons
// don't change here but in msUserFollowFinished, so they never show a follow the server has
// refused.
void ZVUserInfoViewController::addFriend() {
    if (!signedInOrPrompt()) return;
    startLoadingAnimation();
    auto sport = ZVUserInstance::sportMgr();
    sport->applyAddFriendOfUUID(
        idFor(ids_.friendRequest),
        ZVDataSolver::applyAddFriend(answer::integer(user->userID, answer::Texts::Leading).value_or(0)));
    sport->userFollowOfUUID(idFor(ids_.follow),
                            ZVDataSolver::userFollowWithUserID(ZVAppInstance::userId(), nullptr, "add_follow",
                                                               user->userID, nullptr, nullptr));
}

// The order of the checks decides the outcome: sign-in comes first, then the way back to an open
// conversation, then accounts that take no messages, and last the choice between two chat screens.
void ZVUserInfoViewController::sendMessage() {
    if (!signedInOrPrompt()) return;
    if (isFromSendMessageView) {
        // Returns to the conversation below instead of stacking a second one on it. The base
        // method is called directly, which passes by the notification branch of this class's
        // goBack.
        ZVBaseViewController::goBack();
        return;
    }
    // An account with a positive value here gets no conversation; the tap has no effect.
    if (answer::integer(user->zvOfficeNoresp, answer::Texts::Leading).value_or(0) > 0) return;
    const std::int64_t id = answer::integer(user->userID, answer::Texts::Leading).value_or(0);
    // A missing flag reads as 0 and leads to the plain message screen; 1 or more opens the chat
    // screen, which takes the id as text.
    if (answer::integer(user->hxFlag, answer::Texts::Leading).value_or(0) < 1) {
        push(ui::ScreenFactory::create("ZVSendMessageViewController", {{"friendUserID", Json(id)}}));
        return;
    }
    push(ui::ScreenFactory::create("ChatViewController", {{"chatter", std::to_string(id)}, {"isGroup", false}}));
}

// Opens the same screen as followedClick; showType 1 asks for the people this user follows, 2 for
// the fans.
void ZVUserInfoViewController::followClick() {
    push(ui::ScreenFactory::create(
        "ZVFollowViewController",
        {{"userId", answer::integer(user->userID, answer::Texts::Leading).value_or(0)}, {"showType", 1}}));
}

void ZVUserInfoViewController::followedClick() {
    push(ui::ScreenFactory::create(
        "ZVFollowViewController",
        {{"userId", answer::integer(user->userID, answer::Texts::Leading).value_or(0)}, {"showType", 2}}));
}

void ZVUserInfoViewController::userRunInfoClick() {
    auto list = ZVFootViewController::initWithUserId(user->userID);
    // The list gets the nick from here because it is otherwise created with the id alone.
    list->setNick(answer::textOrNumber(user->nick).value_or(""));
    push(list);
}

void ZVUserInfoViewController::cycleInfoClick() {
    auto list = ZVFootViewController::initWithUserId(user->userID);
    list->setNick(answer::textOrNumber(user->nick).value_or(""));
    // The one difference from userRunInfoClick: show type 3 opens the list on the rides, and it is
    // set before the list is pushed.
    list->setShowType(3);
    push(list);
}

void ZVUserInfoViewController::feedClick() {
    // The host comes from the settings. Trailing slashes are removed so that the path below joins
    // with a single one, and without a host the tap does nothing.
    std::string host = platform::Settings::shared().text("web.feed_host", "");
    while (!host.empty() && host.back() == '/') host.pop_back();
    if (host.empty()) return;
    auto web = std::make_shared<ZVWebViewController>();
    web->setUrl(host + "/feed/feedFlow?feed_type=my&user_id=" + answer::textOrNumber(user->userID).value_or(""));
    push(web);
}

void ZVUserInfoViewController::headTap() {
    // The browser takes a list of addresses and a starting index; here the list has one entry, so
    // the index is 0.
    auto browser = std::make_shared<ZVImageBrowserViewController>(std::vector<std::string>{headUrl()}, 0);
    browser->modalTransitionStyle = ui::TransitionStyle::CrossDissolve;
    // Presented over the page instead of pushed, so the navigation stack stays as it is.
    presentViewController(browser, true);
}

// ---- the circle list

std::shared_ptr<ui::TableViewCell> ZVUserInfoViewController::cellForRow(ui::TableView& table, const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<ZVUserCircleCell>(table.dequeueReusableCell(ZVUserCircleCell::kReuseId, ip));
    if (!cell) cell = std::make_shared<ZVUserCircleCell>();
    // The row is checked against circles before it is used as an index; a row beyond the list
    // returns the cell without filling it.
    if (ip.row >= 0 && ip.row < static_cast<int>(circles.size()))
        cell->refreshUIWithTopModel(circles[static_cast<std::size_t>(ip.row)]);
    return cell;
}

void ZVUserInfoViewController::didSelectRow(ui::TableView&, const ui::IndexPath& ip) {
    if (ip.row < 0 || ip.row >= static_cast<int>(circles.size())) return;
    auto web = std::make_shared<ZVWebViewController>();
    // The id added to the circle's address is the signed-in user's, not that of the user whose
    // page this is. Going through withQueryFields keeps the address well formed when it already
    // has a query.
    web->setUrl(platform::net::withQueryFields(
        answer::textOrNumber(circles[static_cast<std::size_t>(ip.row)].circleUrl).value_or(""),
        {platform::net::QueryField::set("user_id", std::to_string(ZVAppInstance::userId()))}));
    push(web);
}
