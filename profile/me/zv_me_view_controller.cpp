/*
 * Draws a scrolling profile screen in code and keeps it current from the shared user model and
 * three requests. viewDidLoad builds the views once; each appearance re-reads the model, paints
 * the header from what is stored and sends the requests, whose answers come back as notifications
 * and repaint the same labels. Row taps call the click methods, which check sign-in where an
 * account is needed and then push another screen. The QQ rows first start a bind, and
 * qqBindFinished picks the next step by the number sent with it. Pending deep links are handled
 * last, once the screen has appeared.
 */
#include "profile/me/zv_me_view_controller.h"

#include "profile/me/zv_me_pages.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "account/manager/zv_account_mgr.h"
#include "account/manager/zv_qq_mgr.h"
#include "api/kit/ms_base_result.h"
#include "api/kit/zv_in_http_kit.h"
#include "api/managers/zv_bind_mgr.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "api/url/zv_url.h"
#include "foundation/hooks/zv_hook.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/application.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/image_view.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/scroll_view.h"
#include "platform/widgets/hud.h"
#include "platform/widgets/remote_image.h"
#include "records/health/zv_wechat_helper.h"
#include "shell/inbox/zv_user_msg_mgr.h"
#include "shell/statistics/zv_statistics_mgr.h"
#include "shell/web/zv_service_web_view_controller.h"
#include "shell/web/zv_web_view_controller.h"
#include "shell/web/zv_web_view_helper.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

// Held at file level, so one setImSignIn call serves whichever instance exists later; messageClick
// hands it on as the sign-in step.
ZVHook<void(std::function<void(bool)>)> gMeImSignIn{"ZVMeViewController.imSignIn"};

// Only the presence of this key is tested; viewWillAppear never reads its value.
constexpr const char* kMeJumpKind = "jump_kind";
// Set to "YES" by checkBindings once QQ, WeChat and phone are all bound; from then on the check is
// skipped.
constexpr const char* kMeIsSetBind = "isSetBind";
constexpr const char* kMeQQOpenIdKey = "tencent_account_open_id";
constexpr const char* kMeInviteType = "invite_Type";
constexpr const char* kMeOpenToTab = "app_key_open_to_tab";
constexpr const char* kMeOpenToTabParam = "app_key_open_to_tab_param";
const Color kMeBackground = Color::rgb255(244, 246, 248);
const Color kMeHeaderColour = Color::rgb255(21, 28, 47);
const Color kMeBadgeColour = Color::rgb255(255, 57, 57);
const Color kMeTitleColour = Color::rgb255(51, 51, 51);
// Used both as the height of a row in addEntry and as the step between rows in buildViews, so the
// rows touch without gaps.
constexpr double kMeRowHeight = 44;

// The id may be stored as text or as a number, so it is compared as text: null, "" and 0 all count
// as no user, while 1024 or "1024" counts as one.
bool meHasUserId(const UserModel& u) {
    const std::string id = answer::textOrNumber(u.userID).value_or("");
    return !id.empty() && id != "0";
}

std::shared_ptr<ui::Label> meLabel(const Rect& r, double size, Color colour,
                                   ui::TextAlignment align = ui::TextAlignment::Left) {
    auto l = ui::make<ui::Label>(r);
    l->font = Font::systemFont(size);
    l->textColor = colour;
    l->textAlignment = align;
    return l;
}

// Badges start hidden; the code that learns a count must show them.
std::shared_ptr<ui::Label> meBadge(const Rect& r) {
    auto l = meLabel(r, 10, Color::white(), ui::TextAlignment::Center);
    l->setBackgroundColor(kMeBadgeColour);
    l->setClipsToBounds(true);
    l->setHidden(true);
    return l;
}

// Strips all trailing slashes so that callers can append a path starting with "/": "host//"
// becomes "host". An unset or slash-only setting gives "", which the callers take as not
// configured and open nothing.
std::string meHost(const char* setting) {
    std::string host = platform::Settings::shared().text(setting, "");
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host;
}

// An id that is neither text nor number leaves user_id blank in the address rather than failing.
std::string meHeadUrl(const Json& userId) {
    return ZVURL::HOST() +
           MSFormatv("/sport/get_head?user_id=%@&size=%d", answer::textOrNumber(userId).value_or(""), 160);
}

}  // namespace

// The class name set here is the one registerScreen registers, so both must keep using kClassName.
ZVMeViewController::ZVMeViewController() {
    setClassName(kClassName);
    bindProperty("bNotLuanchPushNotify", bNotLuanchPushNotify);
}

// The callbacks hold only weak references and do nothing once the screen is gone; removing them
// here drops their entries from the center.
ZVMeViewController::~ZVMeViewController() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(observerOwner());
    center.removeObserver(&mgrObserver_);
}

void ZVMeViewController::setImSignIn(ImSignIn signIn) { gMeImSignIn = std::move(signIn); }

void ZVMeViewController::registerScreen() { ui::ScreenFactory::registerClass<ZVMeViewController>(kClassName); }

// ---- load and layout

void ZVMeViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    // Set before the call below, which takes the mode from this field.
    showModel = kShowTabOnly;
    setNavAndTabStatus(showModel);
    bNotLuanchPushNotify = false;
    user = UserModel::shareUserModel();
    sportTool = ZVSportTool::shareSportTool();
    // The views must exist before the next three calls, which reach straight into the outlets. Row
    // titles are still blank at this point and get their text from msLangInit at the end.
    buildViews();
    setBadge->setHidden(true);
    applyInviteSwitch();
    msLangInit();
}

// Stacks three blocks in the scroll view: the header from 0 to 150, the counts from 150 to 206,
// and the column of rows from 216, which leaves a gap of 10. Must run once only, because addEntry
// appends to entries_ without clearing it.
void ZVMeViewController::buildViews() {
    auto root = view();
    const double w = root->width();
    root->setBackgroundColor(kMeBackground);
    backSV = ui::make<ui::ScrollView>(Rect::make(0, 0, w, root->height() - 50));
    backSV->scrollEnabled = true;
    root->addSubview(backSV);

    auto header = ui::make<ui::Control>(Rect::make(0, 0, w, 150));
    header->setBackgroundColor(kMeHeaderColour);
    // The controller owns the views and the views own these handlers, so a strong reference here
    // would form a cycle and keep the screen alive for good.
    std::weak_ptr<ZVMeViewController> weak = weakAs<ZVMeViewController>();
    header->addTarget(
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->meDetailInfoClick();
        },
        ui::ControlEventTouchUpInside);
    backSV->addSubview(header);
    headerIV = ui::make<ui::ImageView>(Rect::make(16, 40, 64, 64));
    header->addSubview(headerIV);
    nameLabel = meLabel(Rect::make(92, 46, w - 150, 22), 17, Color::white());
    header->addSubview(nameLabel);
    accountLabel = meLabel(Rect::make(92, 72, w - 110, 18), 12, Color::rgb255(180, 186, 199));
    header->addSubview(accountLabel);
    rankBackView = ui::make<ui::View>(Rect::make(w - 56, 48, 44, 18));
    rankBackView->setBackgroundColor(Color::rgb255(64, 187, 255));
    rankBackView->layer().cornerRadius = 9;
    rankLabel = meLabel(Rect::make(0, 0, 44, 18), 11, Color::white(), ui::TextAlignment::Center);
    rankBackView->addSubview(rankLabel);
    header->addSubview(rankBackView);

    // The three counts under the header.
    auto counts = ui::make<ui::View>(Rect::make(0, 150, w, 56));
    counts->setBackgroundColor(Color::white());
    backSV->addSubview(counts);
    const double third = w / 3;
    // Each line pairs the outlets to fill with the tap action, so the loop can assign the members
    // through pointers. The order here is the order on screen, from left to right.
    struct Count {
        std::shared_ptr<ui::Label>* number;
        std::shared_ptr<ui::Label>* title;
        void (ZVMeViewController::*action)();
    } countRows[] = {{&myTrendNumLabel, &dynamicTitleLabel, &ZVMeViewController::trendClick},
                     {&followNumLabel, &followTitleLabel, &ZVMeViewController::followClick},
                     {&followedNumLabel, &followedTitleLabel, &ZVMeViewController::followedClick}};
    // With a width of 360 each cell is 120 wide, starting at 0, 120 and 240.
    for (int i = 0; i < 3; ++i) {
        auto cell = ui::make<ui::Control>(Rect::make(third * i, 0, third, 56));
        auto action = countRows[i].action;
        cell->addTarget(
            [weak, action](ui::Control&) {
                if (auto s = weak.lock()) ((*s).*action)();
            },
            ui::ControlEventTouchUpInside);
        *countRows[i].number = meLabel(Rect::make(0, 8, third, 22), 17, kMeTitleColour, ui::TextAlignment::Center);
        *countRows[i].title =
            meLabel(Rect::make(0, 32, third, 16), 11, Color::rgb255(136, 136, 136), ui::TextAlignment::Center);
        cell->addSubview(*countRows[i].number);
        cell->addSubview(*countRows[i].title);
        counts->addSubview(cell);
    }
    // Added after the cells so that it lies above the last one, the fans count: at a width of 360
    // it starts at x 324.
    followedNewNumLabel = meBadge(Rect::make(third * 3 - 36, 6, 18, 18));
    counts->addSubview(followedNewNumLabel);

    // The entries, one column.
    auto column = ui::make<ui::View>(Rect::make(0, 216, w, 0));
    backSV->addSubview(column);
    double y = 0;
    // Adds a row at the current y and moves y down by one row height, so the order of these calls
    // is the order on screen.
    auto row = [&](const char* key, const char* fallback, void (ZVMeViewController::*action)(),
                   std::shared_ptr<ui::View>* outlet = nullptr, std::shared_ptr<ui::Label>* title = nullptr) {
        addEntry(column, y, key, fallback, action, outlet, title);
        y += kMeRowHeight;
    };
    row("ZVMeViewController.walletTitleLabel.text", nullptr, &ZVMeViewController::myPurseClick);
    row("ZVMeViewController.sportMallTitleLabel.text", nullptr, &ZVMeViewController::sportStoreClick);
    row("ZVMeViewController.healthWeekReportTitleLabel.text", nullptr, &ZVMeViewController::healthWeekClick);
    row("ZVMeViewController.acheiveHouseTitleLabel.text", nullptr, &ZVMeViewController::medalHallClick);
    row("common.me.rideRecord.text", nullptr, &ZVMeViewController::rideRecordClick);
    // No action is given, so this row shows the device state but does not react to taps.
    row("ZVMeViewController.smartDeviceTitleLabel.text", nullptr, nullptr);
    deviceConnectLabel =
        meLabel(Rect::make(w - 90, 12, 70, 20), 12, Color::rgb255(28, 192, 25), ui::TextAlignment::Right);
    deviceConnectLabel->setHidden(true);
    // This row has no outlet, so the label finds it as the last entry. Adding another row between
    // the two calls would put the label on the wrong one.
    entries_.back().row->addSubview(deviceConnectLabel);
    row("ZVMeViewController.syncToQQHealthTitleLabel.text", nullptr, &ZVMeViewController::syncToQQHealthClick,
        &syncToQQView);
    qqHealthSeprateLine = ui::make<ui::View>(Rect::make(0, y, w, 1));
    qqHealthSeprateLine->setBackgroundColor(Color::rgb255(230, 230, 230));
    column->addSubview(qqHealthSeprateLine);
    row("ZVMeViewController.qqFriendsTopListTitleLabel.text", nullptr, &ZVMeViewController::qqFriendRankClick,
        &qqRankBackView);
    row("ZVMeViewController.pkWithQQFriendTitleLabel.text", nullptr, &ZVMeViewController::pkWithQQFriendClick,
        &qqPkBackView);
    row("ZVMeViewController.wxTopListTitleLabel.text", nullptr, &ZVMeViewController::wechatRank, &weChatRankBackView);
    row("ZVMeViewController.normalQuestionTitleLabel.text", nullptr, &ZVMeViewController::qAaClick, &qaBackView);
    row("ZVMeViewController.mNewFriendTitleLabel.text", nullptr, &ZVMeViewController::inviteFriendClick,
        &inviteFriendView);
    inviteFriendGetRewardTipLabel =
        meLabel(Rect::make(w - 170, 12, 150, 20), 11, Color::rgb255(255, 120, 40), ui::TextAlignment::Right);
    // The row call above has just filled inviteFriendView; this line depends on that order, as do
    // the badges added to setBackView and systemMessageView below.
    inviteFriendView->addSubview(inviteFriendGetRewardTipLabel);
    row("ZVMeViewController.settingTitleLabel.text", nullptr, &ZVMeViewController::setClick, &setBackView);
    setBadge = ui::make<ui::View>(Rect::make(w - 30, 18, 8, 8));
    setBadge->setBackgroundColor(kMeBadgeColour);
    setBackView->addSubview(setBadge);
    row("common.me.uploadAbnormal.text", nullptr, &ZVMeViewController::uploadAbnormal, &uploadAbnormalView);
    row("common.me.systemMessage.text", nullptr, &ZVMeViewController::systemMessageClick, &systemMessageView);
    unReadMsgLabel = meBadge(Rect::make(w - 60, 12, 36, 20));
    systemMessageView->addSubview(unReadMsgLabel);
    row("common.me.chat.text", nullptr, &ZVMeViewController::messageClick);
    column->setFrame(Rect::make(0, 216, w, y));
    // Sixteen rows of 44 make y 704, so the content is 216 + 704 + 10 = 930 high, and the minimum
    // of 400 applies only to a much shorter column.
    backSV->setContentSize({w, std::max(kContentHeight, 216 + y + 10)});
}

// Builds one row, hands it to the outlet if one is given and records it in entries_ with its
// language key. The key must not be null because it is stored as a std::string; pass "" for a
// title that msLangInit should leave alone.
void ZVMeViewController::addEntry(const std::shared_ptr<ui::View>& parent, double y, const char* key, const char*,
                                  void (ZVMeViewController::*action)(), std::shared_ptr<ui::View>* outlet,
                                  std::shared_ptr<ui::Label>*) {
    const double w = parent->width();
    auto row = ui::make<ui::Control>(Rect::make(0, y, w, kMeRowHeight));
    row->setBackgroundColor(Color::white());
    std::weak_ptr<ZVMeViewController> weak = weakAs<ZVMeViewController>();
    if (action)
        row->addTarget(
            [weak, action](ui::Control&) {
                if (auto s = weak.lock()) ((*s).*action)();
            },
            ui::ControlEventTouchUpInside);
    auto title = meLabel(Rect::make(16, 12, w - 120, 20), 15, kMeTitleColour);
    row->addSubview(title);
    auto line = ui::make<ui::View>(Rect::make(16, kMeRowHeight - 0.5, w - 16, 0.5));
    line->setBackgroundColor(Color::rgb255(230, 230, 230));
    row->addSubview(line);
    parent->addSubview(row);
    if (outlet) *outlet = row;
    entries_.push_back({key, row, title});
}

// Compares with the text now on screen, so the answer depends on the current language and finds
// nothing before msLangInit has run. If two rows share a title, the upper one wins.
ui::Control* ZVMeViewController::entryTitled(const std::string& text) const {
    for (const auto& e : entries_)
        if (e.title->text() == text) return e.row.get();
    return nullptr;
}

void ZVMeViewController::msLangInit() {
    // Before buildViews there are no labels to fill, so an early call does nothing; viewDidLoad
    // calls again once they exist.
    if (!dynamicTitleLabel) return;
    dynamicTitleLabel->setText(MSLocalizedString("ZVMeViewController.dynamicTitleLabel.text"));
    followTitleLabel->setText(MSLocalizedString("ZVMeViewController.followTitleLabel.text"));
    followedTitleLabel->setText(MSLocalizedString("ZVMeViewController.followedTitleLabel.text"));
    inviteFriendGetRewardTipLabel->setText(MSLocalizedString("ZVMeViewController.inviteFriendGetRewardTipLabel.text"));
    deviceConnectLabel->setText(MSLocalizedString("common.me.deviceConnected.text"));
    for (auto& e : entries_)
        if (!e.key.empty()) e.title->setText(MSLocalizedString(e.key));
}

void ZVMeViewController::applyInviteSwitch() {
    // The comparison is exact: a missing parameter, "yes" or "1" all hide the row.
    inviteShown_ = ZVOnlineConfig::text(kInviteSwitchKey).value_or("") == "YES";
    inviteFriendView->setHidden(!inviteShown_);
    if (inviteShown_) return;
    // The shift is taken from each row's current frame, so this method must run once per built
    // view; a second run would move the rows up again.
    for (auto& v : {setBackView, uploadAbnormalView, systemMessageView}) {
        auto f = v->frame();
        v->setFrame(Rect::make(f.x(), f.y() - kInviteShift, f.width(), f.height()));
    }
}

// ---- appearance

void ZVMeViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // Fetched again on each appearance, so the code below works on the model that is current now,
    // not the one seen at load time.
    user = UserModel::shareUserModel();
    // Makes this screen the receiver of the upload's start, finish and fail calls, which drive the
    // loading animation and the alerts.
    ZVReportAbnormalDataMgr::shareMgr()->setDelegate(
        std::static_pointer_cast<ZVReportAbnormalDataMgrDelegate>(sharedAs<ZVMeViewController>()));
    ZVUserInstance::accountMgr()->getUserBind();
    // Runs before the header is filled and the counts are requested, since it hides the new-fans
    // badge until a fresh answer shows it again.
    styleHeader();
    auto& defaults = platform::UserDefaults::standard();
    if (isLogin) {
        // The header is painted from the stored model first, so something is visible at once; the
        // answer to the request repaints it through msRequestFinished.
        if (meHasUserId(*user)) {
            fillHeader();
            ZVUserInstance::sportMgr()->getUserInfoOfMid(kUserInfoMid,
                                                         ZVDataSolver::getUserInfo(Json::array({user->userID})));
        }
        // Tests the ids already in the model; msGetBindFinished repeats the test when newer ones
        // arrive.
        if (defaults.stringForKey(kMeIsSetBind).value_or("") != "YES") checkBindings();
        setBadge->setHidden(true);
    } else {
        clearHeader();
    }
    if (meHasUserId(*user))
        ZVUserInstance::sportMgr()->getUserNumOfMid(kCountsMid, ZVDataSolver::getUserNumWithUserID(user->userID));
    ZVUserInstance::bindMgr()->getBindOfMid(kBindMid, ZVDataSolver::getBindWithUserID(user->userID));
    ZVAppInstance::statisticsMgr()->event("personView");
    if (defaults.contains(kMeJumpKind)) platform::NotificationCenter::defaultCenter().post("ChooseIndex", 0);
    // The connection state is read only here, so a bracelet that connects while the screen is
    // showing appears at the next visit.
    deviceConnectLabel->setHidden(!sportTool->isBraceletConnect);
    showUnreadCount();
}

void ZVMeViewController::viewDidAppear(bool animated) {
    ZVBaseViewController::viewDidAppear(animated);
    handleDeepLink();
}

// Rounds the views by half their width: the 64-point picture gets 32, the 18-point badge 9 and the
// 8-point dot 4.
void ZVMeViewController::styleHeader() {
    headerIV->setClipsToBounds(true);
    headerIV->layer().cornerRadius = headerIV->width() / 2;
    headerIV->layer().borderWidth = 0.5;
    headerIV->layer().borderColor = Color::rgb255(200, 200, 200);
    for (ui::View* badge : {static_cast<ui::View*>(followedNewNumLabel.get()), setBadge.get()})
        badge->layer().cornerRadius = badge->width() / 2;
    setBadge->setClipsToBounds(true);
    followedNewNumLabel->setHidden(true);
    unReadMsgLabel->layer().cornerRadius = 10;
    // Keeps the larger of the minimum and the height buildViews worked out, so refreshing the
    // width does not shorten the scroll area.
    backSV->setContentSize({view()->width(), std::max(kContentHeight, backSV->contentSize().height)});
}

// Called with the stored model and again after the user info answer, so it must be able to repeat.
// A rank of 5 shows as "Lv5"; without a rank the text would be a bare "Lv", which is why the badge
// is hidden then.
void ZVMeViewController::fillHeader() {
    const std::string nick = answer::textOrNumber(user->nick).value_or("");
    setTitle(MSFormatv(MSLocalizedString("common.user.whoseInfo.format"), nick));
    platform::widgets::setImageWithUrl(*headerIV, meHeadUrl(user->userID), ui::imageNamed("default_avatar"));
    nameLabel->setText(nick);
    accountLabel->setText(
        MSFormatv(MSLocalizedString("common.user.id.format"), answer::textOrNumber(user->userID).value_or("")));
    const std::string rank = answer::textOrNumber(user->rank).value_or("");
    rankLabel->setText("Lv" + rank);
    // No level yet: no empty badge.
    rankBackView->setHidden(rank.empty());
}

// Resets what a previous account may have left behind, as the same labels are reused after signing
// out.
void ZVMeViewController::clearHeader() {
    headerIV->image = ui::imageNamed("default_avatar");
    nameLabel->setText(MSLocalizedString("common.user.loginAccount.text"));
    accountLabel->setText(MSLocalizedString("common.user.loginBenefit.text"));
    rankLabel->setText("");
    rankBackView->setHidden(true);
    for (auto& l : {myTrendNumLabel, followedNumLabel, followNumLabel}) l->setText("0");
    followedNewNumLabel->setHidden(true);
}

// All three must be present before the flag is stored; one missing or empty id leaves it
// untouched, so the next appearance tests again.
void ZVMeViewController::checkBindings() {
    if (!answer::textOrNumber(user->qqOpenID).value_or("").empty() &&
        !answer::textOrNumber(user->wxOpenID).value_or("").empty() &&
        !answer::textOrNumber(user->phone).value_or("").empty())
        platform::UserDefaults::standard().setString(kMeIsSetBind, "YES");
}

// Runs on each appearance and whenever the unread count notification arrives; zero or less hides
// the badge.
void ZVMeViewController::showUnreadCount() {
    const std::int64_t count = ZVUserInstance::userMsgMgr()->unReadCount();
    unReadMsgLabel->setText(std::to_string(count));
    unReadMsgLabel->setHidden(count <= 0);
}

// ---- subscriptions and answers

void ZVMeViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<ZVMeViewController> weak = weakAs<ZVMeViewController>();
    const void* owner = observerOwner();
    // Wraps a member function as an observer that runs only if the screen still exists and the
    // notification carries a result. The helper's reference to the center is used only during this
    // method; the stored callback copies just the weak pointer and the function.
    auto result = [&center, owner, weak](const char* name, void (ZVMeViewController::*fn)(const MSBaseResult&)) {
        center.addObserver(owner, name, [weak, fn](const platform::Notification& n) {
            auto s = weak.lock();
            auto r = n.objectAs<MSBaseResult>();
            if (s && r) ((*s).*fn)(*r);
        });
    };
    result("NTF_HTTP_GET_USER_INFO", &ZVMeViewController::msRequestFinished);
    result("NTF_HTTP_GET_USER_NUM", &ZVMeViewController::msGetUserNumFinished);
    result("NTF_HTTP_GET_BIND", &ZVMeViewController::msGetBindFinished);
}

void ZVMeViewController::msBindMgrNotification() {
    ZVBaseViewController::msBindMgrNotification();
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<ZVMeViewController> weak = weakAs<ZVMeViewController>();
    center.addObserver(observerOwner(), NTF_MGR_QQ_CONNECT_FINISHED, [weak](const platform::Notification& n) {
        if (auto s = weak.lock()) s->qqBindFinished(n);
    });
    // The payload is ignored: the count is read from the message manager, so appearance and
    // notification show the same source.
    center.addObserver(observerOwner(), ZVUserMsgMgr::kUnreadCountNotification, [weak](const platform::Notification&) {
        if (auto s = weak.lock()) s->showUnreadCount();
    });
}

void ZVMeViewController::msRequestFinished(const MSBaseResult& r) {
    endLoadingAnimation();
    // Other requests can share this notification name, so only an answer with this screen's number
    // may change the user.
    if (r.mid != kUserInfoMid || !r.success) return;
    const Json info = r.data.is_object() ? r.data.value("info", Json()) : Json();
    if (!info.is_array() || info.empty()) return;
    // The request asked for a single id, so the first element is the signed-in user. It is merged
    // into the shared model before the header is redrawn from it.
    user->customWithDic(info[0]);
    fillHeader();
}

void ZVMeViewController::msGetUserNumFinished(const MSBaseResult& r) {
    if (r.mid != kCountsMid) return;
    endLoadingAnimation();
    if (!r.success || !r.data.is_object()) return;
    // A count missing from the answer leaves its label blank, whereas signing out shows "0".
    followNumLabel->setText(answer::textOrNumber(r.data, "follow_num").value_or(""));
    followedNumLabel->setText(answer::textOrNumber(r.data, "followed_num").value_or(""));
    const std::string fresh = answer::textOrNumber(r.data, "new_followed_num").value_or("");
    followedNewNumLabel->setText(fresh);
    long long freshCount = 0;
    // std::stoll throws on text that does not start with a number or is out of range; the count
    // then stays 0 and the badge hidden. "3" shows the badge, "0" and "" do not.
    try {
        freshCount = fresh.empty() ? 0 : std::stoll(fresh);
    } catch (...) {}
    followedNewNumLabel->setHidden(freshCount <= 0);
    myTrendNumLabel->setText(answer::textOrNumber(r.data, "dynamic_num").value_or(""));
}

void ZVMeViewController::msGetBindFinished(const MSBaseResult& r) {
    endLoadingAnimation();
    if (r.mid != kBindMid || !r.success || !r.data.is_object()) return;
    // The contains test is required: reading a missing key from a const JSON object with [] is
    // undefined. A missing key gives null, so a binding absent from the answer also disappears
    // from the model.
    auto take = [&](const char* key) { return r.data.contains(key) ? r.data[key] : Json(); };
    user->phone = take("phone_num");
    user->qqOpenID = take("qq_openid");
    user->wxOpenID = take("weixin_openid");
    user->vezuName = take("vezu_name");
    // Stores a copy of the QQ id for use outside the model; it becomes "" when no QQ account is
    // bound.
    platform::UserDefaults::standard().setString(kMeQQOpenIdKey, answer::textOrNumber(user->qqOpenID).value_or(""));
    if (platform::UserDefaults::standard().stringForKey(kMeIsSetBind).value_or("") != "YES") checkBindings();
}

// ---- entries

bool ZVMeViewController::baseSignedIn() {
    if (isLogin) return true;
    if (loginAlertView) loginAlertView->show();
    return false;
}

bool ZVMeViewController::appSignedIn() {
    if (ZVAppInstance::hasLogin()) return true;
    if (loginAlertView) loginAlertView->show();
    return false;
}

// Does nothing for a null screen or without a navigation controller, so callers can pass on the
// result of ScreenFactory::create unchecked.
void ZVMeViewController::push(const std::shared_ptr<ui::ViewController>& screen) {
    if (!screen) return;
    if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

void ZVMeViewController::pushWeb(const std::string& url) {
    auto web = std::make_shared<ZVWebViewController>();
    web->setUrl(url);
    push(web);
}

// The one entry that goes straight to the login screen when signed out, instead of showing the
// prompt.
void ZVMeViewController::meDetailInfoClick() {
    if (isLogin) push(ui::ScreenFactory::create("ZVUserInfoModify"));
    else pushLoginScreen();
}

void ZVMeViewController::trendClick() {
    const std::string host = meHost("web.feed_host");
    if (host.empty()) return;
    pushWeb(host + "/feed/feedFlow?feed_type=my&is_coach=true");
}

// Shares its screen class with followedClick; showType 1 selects the follows and 2 the fans.
void ZVMeViewController::followClick() {
    if (!baseSignedIn()) return;
    push(ui::ScreenFactory::create("ZVFollowViewController", {{"showType", 1}}));
}

void ZVMeViewController::followedClick() {
    if (!baseSignedIn()) return;
    push(ui::ScreenFactory::create("ZVFollowViewController", {{"showType", 2}}));
}

// The wallet of the language: the Chinese purse (both totals, cash
// withdrawals), elsewhere the red-packet wallet, as the Me cell tables name them.
void ZVMeViewController::myPurseClick() { push(ui::ScreenFactory::create(MSLocalizedString("vc.wallet"))); }

void ZVMeViewController::sportStoreClick() {
    const std::string host = meHost("web.mall_base_url");
    if (host.empty()) return;
    pushWeb(host + "/exchange/index");
}

void ZVMeViewController::healthWeekClick() {
    if (!baseSignedIn()) return;
    ZVUserInstance::sportMgr()->reportOfMid(
        kUserInfoMid, ZVDataSolver::reportWithUserId(user->userID, "week_report", 0, "enter_week_report=onclick"));
    ZVAppInstance::statisticsMgr()->event("week_report", {{"enter_week_report", "onclick"}});
    // Created on the first tap and then kept, so later taps push the same object with whatever
    // state it holds. medalHallClick does the same.
    if (!weekPager_) weekPager_ = ui::ScreenFactory::create("ZVHealthWeekPagerController");
    push(weekPager_);
}

void ZVMeViewController::medalHallClick() {
    if (!medalHall_) medalHall_ = ui::ScreenFactory::create("ZVUserHonorViewController");
    push(medalHall_);
}

void ZVMeViewController::inviteFriendClick() {
    // Stored before the push so that the value is in place when the next screen is created.
    platform::UserDefaults::standard().setString(kMeInviteType, "invite_follow");
    push(ui::ScreenFactory::create("ZVAddFollowViewController"));
}

// The number states what the bind is for: 1 health sync, 2 friend ranking, 3 challenge. It matters
// again in qqBindFinished. That 2 and 3 are also request numbers does no harm, because those
// answers arrive under other notification names.
void ZVMeViewController::qqBind(std::int64_t mid) { ZVUserInstance::accountMgr()->QQBind(nullptr, mid); }

void ZVMeViewController::showInfoMessage(const std::string& text) {
    auto hud = platform::widgets::ProgressHUD::showText(view().get(), text);
    if (hud) hud->setBackgroundColor(Color::rgb255(210, 210, 210).withAlpha(0.8));
}

// Needs no check for an installed QQ, unlike the two methods below: after the bind it opens a
// screen of this app, while they go on to open QQ.
void ZVMeViewController::syncToQQHealthClick() {
    if (appSignedIn()) qqBind(1);
}

void ZVMeViewController::qqFriendRankClick() {
    if (!appSignedIn()) return;
    if (ZVUserInstance::qqMgr()->isQQInstalled()) qqBind(2);
    else showInfoMessage(MSLocalizedString("common.open.qqNotInstalled"));
}

void ZVMeViewController::pkWithQQFriendClick() {
    if (!appSignedIn()) return;
    if (ZVUserInstance::qqMgr()->isQQInstalled()) qqBind(3);
    else showInfoMessage(MSLocalizedString("common.open.qqNotInstalled"));
}

void ZVMeViewController::wechatRank() {
    if (!baseSignedIn()) return;
    // The delegate must be set before the call below, so that the helper already knows this screen
    // when it starts.
    ZVWechatHelper::shareHelper().setDelegate(weakAs<ui::ViewController>());
    ZVWechatHelper::shareHelper().wechatRank();
}

void ZVMeViewController::setClick() { push(ui::ScreenFactory::create("ZVSetViewController")); }

void ZVMeViewController::qAaClick() {
    auto page = std::make_shared<ZVServiceWebViewController>();
    page->setWebTitle(MSLocalizedString("common.faq"));
    page->setServiceUrl(ZVWebViewController::helpHost() + "faq.html?");
    push(page);
}

void ZVMeViewController::systemMessageClick() { push(ui::ScreenFactory::create("ZVMeMessageViewController")); }

void ZVMeViewController::messageClick() {
    if (!appSignedIn()) return;
    std::weak_ptr<ZVMeViewController> weak = weakAs<ZVMeViewController>();
    ZVMeWithChat(
        view(), [](std::function<void(bool)> done) { gMeImSignIn(std::move(done)); },
        [weak](bool ok) {
            // Sign-in may finish after the user has left, so the screen is looked up again and the
            // result dropped if it is gone.
            auto self = weak.lock();
            if (!self) return;
            if (ok) self->push(ui::ScreenFactory::create("MsgHomeViewController"));
            else self->showInfoMessage(MSLocalizedString("common.pleaseRetryLater.text"));
        });
}

void ZVMeViewController::rideRecordClick() { push(ui::ScreenFactory::create("ZVUserRideInfoViewController")); }

void ZVMeViewController::uploadAbnormal() { ZVReportAbnormalDataMgr::shareMgr()->report(); }

void ZVMeViewController::reportAbnormalStart() { startLoadingAnimation(); }

// The loading animation stops in any case, but the alert appears only while this screen is
// showing.
void ZVMeViewController::reportAbnormalFinish() {
    endLoadingAnimation();
    if (!isViewAppear) return;
    popSingleBtnMsg(MSLocalizedString("common.reportAbnormal.finish.alert.message"),
                    MSLocalizedString("common.reportAbnormal.finish.alert.title"), MSLocalizedString("common.ok"));
}

void ZVMeViewController::reportAbnormalFail() {
    endLoadingAnimation();
    popSingleBtnMsg(
        MSFormatv(MSLocalizedString("common.uploadAbnormal.success.format"), MSLocalizedString("setting.errorInfo")),
        "", MSLocalizedString("common.ok"));
}

// ---- QQ binding and the account merge

void ZVMeViewController::qqBindFinished(const platform::Notification& n) {
    // The notification is sent to all observers, so a bind that ends while another screen is in
    // front is ignored here.
    if (!isViewAppear) return;
    auto r = n.objectAs<MSBaseResult>();
    if (!r) return;
    // Order matters from here on: a failure ends first, then an event such as an expired login or
    // a merge check, and only a plain success reaches the switch. A bind sent with 2 that reports
    // an expired login therefore shows the alert and does not open the ranking.
    if (!r->success) {
        if (r->error && r->error->msg)
            popSingleBtnMsg(*r->error->msg, MSLocalizedString("common.prompt"), MSLocalizedString("common.cancel"));
        return;
    }
    if (r->event) {
        if (*r->event == NTF_MGR_QQ_LOGIN_EXPIRES)
            popSingleBtnMsg("您的QQ登陆已过期，请退出登录后重新使用QQ登陆。", "温馨提示", "OK");
        else if (*r->event == NTF_MGR_EVENT_CHECK_MERGE) mergeAccount();
        return;
    }
    switch (r->mid) {
        case 1: push(ui::ScreenFactory::create("ZVSyncQQHealthViewController")); break;
        case 2: ZVUserInstance::qqMgr()->openQQRank(); break;
        case 3: ZVUserInstance::qqMgr()->openQQPk(); break;
        // A number other than 1 to 3 did not come from the QQ rows and is ignored.
        default: break;
    }
}

// Passes the two ids held by the account manager to ZVMeMergePageFor and acts on two outcomes: no
// session shows the expiry alert, open pushes the merge page. Any other outcome does nothing.
void ZVMeViewController::mergeAccount() {
    auto mgr = ZVUserInstance::accountMgr();
    const ZVMeMergePage page = ZVMeMergePageFor(mgr->userIdA, mgr->userIdB);
    if (page.outcome == ZVMeMergePage::kNoSession && expiresAlert()) expiresAlert()->show();
    if (page.outcome == ZVMeMergePage::kOpen) pushWeb(page.url);
}

// ---- deep links

void ZVMeViewController::openPage(const std::string& url) {
    if (ZVMeLinkOpensInside(url)) pushWeb(url);
}

// Runs from viewDidAppear and acts on the pending link at most once. With "mall" as the parameter
// it opens the shop, as a tap on that row would.
void ZVMeViewController::handleDeepLink() {
    auto& tools = ZVTools::shareTool();
    const Json dic = tools.getOpenDic();
    if (dic.is_null()) return;
    if (dic.is_object() && dic.contains(kMeOpenToTab)) {
        const std::string param = answer::textOrNumber(dic, kMeOpenToTabParam).value_or("");
        // A dot marks the parameter as a page address, so this test comes before the fixed words,
        // none of which contains one. An unknown word opens nothing.
        if (param.find('.') != std::string::npos) openPage(param);
        else if (param == "wechat" && !weChatRankBackView->isHidden()) wechatRank();
        else if (param == "invite") inviteFriendClick();
        else if (param == "mall") sportStoreClick();
    }
    // Cleared even if nothing matched; otherwise the same link would be handled again each time
    // the user returns to this tab.
    tools.setOpenDic(nullptr);
}
