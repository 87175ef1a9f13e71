// Group runs and rewards from pages: joining a group run, drawing its
// reward or the share reward, the claim pages, the rate-the-app prompt;
// also the panels, texts and result subscriptions of the page features.
#include <cstdlib>

#include "api/kit/ms_af_http_kit.h"
#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "api/url/zv_url.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/util/ms_app_kit.h"
#include "foundation/util/time_conversion.h"
#include "platform/net/url.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/application.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/animation.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "shell/pay/zv_wx_pay_client.h"
#include "shell/web/zv_web_view_controller.h"

namespace answer = platform::answer;

namespace ui = platform::ui;

namespace {

// These names tie a request to its handler: bindFeatureNotifications subscribes to each one, and
// the handler then checks the result's uuid to see whether the answer belongs to this screen.
constexpr const char* kGroupRunJoinNotification = "NTF_HTTP_JOIN_GROUP_RUN";
constexpr const char* kGroupRunDrawNotification = "NTF_HTTP_DRAW_GROUP_RUN_REWARD";
constexpr const char* kGroupRunShareDrawNotification = "NTF_HTTP_DRAW_SHARE_REWARD";

// An empty id goes to the server as JSON null, not as an empty string. Joining and the group run
// draw both build their parameter here, so they treat a page without a run id alike.
Json groupRunParam(const std::string& groupRunID) { return groupRunID.empty() ? Json(nullptr) : Json(groupRunID); }

// The rate-the-app prompt's texts: the online value when it reads as a
// dictionary, the localised texts otherwise.
Json groupRunPraiseTexts() {
    // The localised set comes first, so all four keys exist as the base for the online values.
    Json texts = {{"title", MSLocalizedString("common.praise.title")},
                  {"content", MSLocalizedString("common.praise.content")},
                  {"cancel", MSLocalizedString("common.praise.cancel")},
                  {"ensure", MSLocalizedString("common.praise.ensure")}};
    // The merge is key by key: an online {"title": "Hi", "cancel": 3} replaces the title only,
    // because 3 is not a string, and the other three texts stay localised.
    if (auto praise = ZVOnlineConfig::text("app_store_praise")) {
        Json dic = platform::parseJson(*praise);
        if (dic.is_object())
            for (const char* key : {"title", "content", "cancel", "ensure"})
                if (dic.contains(key) && dic[key].is_string()) texts[key] = dic[key];
    }
    return texts;
}

}  // namespace

// Builds the three panels and their children but neither sets the translated texts, which come
// from featureTexts, nor adds the panels to a parent view. Child frames are relative to their
// panel, so a change to a panel's margins has to be carried into the widths below it.
void ZVWebViewController::makeFeatureViews(double width, double height) {
    // Centred by taking half the panel's own height from the middle: on a 375 by 667 page the
    // panel starts at 30, 243.5 and measures 315 by 180.
    attendMessageView = std::make_shared<ui::View>(platform::Rect::make(30, height / 2 - 90, width - 60, 180));
    attendMessageView->setBackgroundColor(platform::Color::white());
    // Starts fully transparent; attendMessageShow fades it in.
    attendMessageView->setAlpha(0);
    attendMessageView->layer().cornerRadius = 3;
    attendMessageView->layer().borderWidth = 1;
    attendMessageView->layer().borderColor = platform::Color::white(0.85);
    attendMessageView->setClipsToBounds(true);
    // The panel is width - 60 wide, so width - 80 leaves a margin of 10 on both sides.
    successJoinGameTipLabel = std::make_shared<ui::Label>(platform::Rect::make(10, 20, width - 80, 30));
    successJoinGameTipLabel->textAlignment = ui::TextAlignment::Center;
    gameTipLabel = std::make_shared<ui::Label>(platform::Rect::make(10, 55, width - 80, 60));
    gameTipLabel->textAlignment = ui::TextAlignment::Center;
    gameTipLabel->numberOfLines = 0;
    // Half the panel width less half the button width centres the button: for a width of 375,
    // 157.5 - 60 = 97.5.
    joinGameOkBtn = std::make_shared<ui::Button>(platform::Rect::make((width - 60) / 2 - 60, 130, 120, 36));
    joinGameOkBtn->setBackgroundColor(platform::Color::hex(0x2FB96B));
    joinGameOkBtn->setTitleColor(platform::Color::white());
    // The target is passed weakly because the controller holds the button in a field; a strong
    // reference back would keep both alive.
    ui::addTarget(*joinGameOkBtn, weakAs<ZVWebViewController>(), &ZVWebViewController::attendMessageOK);
    // The x of width - 100 is the panel width less the button's 40, which puts the button flush in
    // the top right corner.
    attendCloseBtn = std::make_shared<ui::Button>(platform::Rect::make(width - 100, 0, 40, 40));
    attendCloseBtn->setTitle("×");
    attendCloseBtn->setTitleColor(platform::Color::white(0.6));
    ui::addTarget(*attendCloseBtn, weakAs<ZVWebViewController>(), &ZVWebViewController::attendMessageClose);
    for (auto v :
         std::vector<std::shared_ptr<ui::View>>{successJoinGameTipLabel, gameTipLabel, joinGameOkBtn, attendCloseBtn})
        attendMessageView->addSubview(v);

    guideRewardView = std::make_shared<ui::View>(platform::Rect::make(40, height / 2 - 60, width - 80, 120));
    guideRewardView->layer().cornerRadius = 3;
    guideRewardView->setClipsToBounds(true);
    shareGetRewardTipLabel = std::make_shared<ui::Label>(platform::Rect::make(10, 10, width - 100, 100));
    shareGetRewardTipLabel->numberOfLines = 0;
    guideRewardView->addSubview(shareGetRewardTipLabel);

    // Covers the whole page and is the parent of the pay-fail panel, so fading this one view in
    // payToolPayFailed and payFailBtnClick shows or hides the dimming and the panel together.
    payFailBackView = std::make_shared<ui::View>(platform::Rect::make(0, 0, width, height));
    payFailBackView->setBackgroundColor(platform::Color::white(0, 0.4));
    payFailBackView->setAlpha(0);
    payFailView = std::make_shared<ui::View>(platform::Rect::make(40, height / 2 - 80, width - 80, 160));
    payFailView->setBackgroundColor(platform::Color::white());
    payFailTitleLabel = std::make_shared<ui::Label>(platform::Rect::make(10, 15, width - 100, 30));
    payFailTitleLabel->textAlignment = ui::TextAlignment::Center;
    payFailTipLabel = std::make_shared<ui::Label>(platform::Rect::make(10, 50, width - 100, 50));
    payFailTipLabel->textAlignment = ui::TextAlignment::Center;
    payFailTipLabel->numberOfLines = 0;
    // Centred as the join button is, but in a panel of width - 80: for 375 that is 147.5 - 60 =
    // 87.5.
    payFailBtn = std::make_shared<ui::Button>(platform::Rect::make((width - 80) / 2 - 60, 110, 120, 36));
    payFailBtn->setBackgroundColor(platform::Color::hex(0x2FB96B));
    payFailBtn->setTitleColor(platform::Color::white());
    ui::addTarget(*payFailBtn, weakAs<ZVWebViewController>(), &ZVWebViewController::payFailBtnClick);
    for (auto v : std::vector<std::shared_ptr<ui::View>>{payFailTitleLabel, payFailTipLabel, payFailBtn})
        payFailView->addSubview(v);
    payFailBackView->addSubview(payFailView);
}

// Each view is checked for null, so this can run before makeFeatureViews, when it does nothing,
// and can run again later to replace the texts. The close button is absent because its sign needs
// no translation.
void ZVWebViewController::featureTexts() {
    if (successJoinGameTipLabel)
        successJoinGameTipLabel->setText(MSLocalizedString("ZVWebViewController.successJoinGameTipLabel.text"));
    if (gameTipLabel) gameTipLabel->setText(MSLocalizedString("ZVWebViewController.gameTipLabel.text"));
    if (shareGetRewardTipLabel)
        shareGetRewardTipLabel->setText(MSLocalizedString("ZVWebViewController.shareGetRewardTipLabel.text"));
    if (payFailTitleLabel) payFailTitleLabel->setText(MSLocalizedString("ZVWebViewController.payFailTitleLabel.text"));
    if (payFailTipLabel) payFailTipLabel->setText(MSLocalizedString("ZVWebViewController.payFailTipLabel.text"));
    if (joinGameOkBtn) joinGameOkBtn->setTitle(MSLocalizedString("ZVWebViewController.joinGameOkBtn.title"));
    if (payFailBtn) payFailBtn->setTitle(MSLocalizedString("ZVWebViewController.payFailBtn.title"));
}

// Can be called repeatedly: each name is first removed for this owner and then added again, so one
// subscription per name remains. Without the removal, a second call would make a handler run twice
// for one result.
void ZVWebViewController::bindFeatureNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    const void* owner = observerOwner();
    auto on = [&](const char* name, void (ZVWebViewController::*handler)(const MSBaseResult&)) {
        center.removeObserver(owner, name);
        observeResult(name, handler);
    };
    on(kGroupRunJoinNotification, &ZVWebViewController::joinGroupRunFinished);
    on(kGroupRunDrawNotification, &ZVWebViewController::drawGroupRunRewardFinished);
    on(kGroupRunShareDrawNotification, &ZVWebViewController::drawShareRewardFinished);
    on("NTF_HTTP_CHECK_PAY_INFO", &ZVWebViewController::checkPayInfoFinished);
    center.removeObserver(owner, kWeixinPayBackNotification);
    // The handler holds a bare this, so the subscription must be removed under the same owner
    // before the controller is destroyed. checkPayInfo itself decides whether a payment is waiting
    // to be checked.
    center.addObserver(owner, kWeixinPayBackNotification, [this](const platform::Notification&) { checkPayInfo(); });
    center.removeObserver(owner, kPaySuccessCbNotification);
    // checkPayInfoFinished posts this after a confirmed payment. The post can reach other web
    // screens that are bound as well; paySuccessCb returns at once on a screen whose bPayCb is not
    // set.
    center.addObserver(owner, kPaySuccessCbNotification, [this](const platform::Notification&) { paySuccessCb(); });
}

// ---------------------------------------------------------------- requests

void ZVWebViewController::joinGroupRun() {
    // The id is made on the first call and reused by later ones. joinGroupRunFinished compares it
    // with the result's uuid, so it has to be stored before the request goes out.
    if (joinGroupRunUUID.empty()) joinGroupRunUUID = MSAFHttpKit::generateUUID();
    startLoadingAnimation();
    ZVUserInstance::sportMgr()->joinGroupRunOfUUID(
        joinGroupRunUUID,
        ZVDataSolver::joinGroupRunWithUserID(ZVWebViewHelper::pageUserId(), groupRunParam(groupRunID)));
}

void ZVWebViewController::drawReward() {
    startLoadingAnimation();
    // isShareIn picks the reward: rewardPromptTapped sets it on the screen it opens. The two draws
    // keep separate ids, so that each finish handler accepts only the answer to its own request.
    if (isShareIn) {
        if (drawShareRewardUUID.empty()) drawShareRewardUUID = MSAFHttpKit::generateUUID();
        ZVUserInstance::sportMgr()->drawShareRewardOfUUID(
            drawShareRewardUUID,
            ZVDataSolver::drawShareRewardByUserID(ZVWebViewHelper::pageUserId(), kShareRewardOperation));
    } else {
        if (drawGroupRunRewardUUID.empty()) drawGroupRunRewardUUID = MSAFHttpKit::generateUUID();
        ZVUserInstance::sportMgr()->drawGroupRunRewardOfUUID(
            drawGroupRunRewardUUID,
            ZVDataSolver::drawGroupRunRewardWithUserID(ZVWebViewHelper::pageUserId(), groupRunParam(groupRunID)));
    }
}

void ZVWebViewController::joinGroupRunFinished(const MSBaseResult& result) {
    // The empty check matters: a screen that never asked to join has an empty id, and a result
    // with an empty uuid would otherwise match it.
    if (joinGroupRunUUID.empty() || result.uuid != joinGroupRunUUID) return;
    endLoadingAnimation();
    // A failed join only stops the loading animation; nothing is stored and the page stays as it
    // is.
    if (!result.success) return;
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString("isgrouprun", "yes");
    defaults.setString("lastgrouprunid", groupRunID);
    // Stored as a day number, not as a time, so two joins on one day leave the same value.
    defaults.setInteger("lastgrouprundate", TimeConversion::getDayNumWithSecond(platform::now()));
    attendMessageShow();
    myWebView->loadRequest(baseRequest);
}

void ZVWebViewController::drawGroupRunRewardFinished(const MSBaseResult& result) {
    if (drawGroupRunRewardUUID.empty() || result.uuid != drawGroupRunRewardUUID) return;
    endLoadingAnimation();
    if (!result.success) return;
    // A reward that is missing or can't be read as an integer counts as 0 and still goes through
    // the page choice below.
    reWard = answer::integer(result.data, "reward", answer::Texts::Leading).value_or(0);
    // Amounts below bigRewardMin open the first page; an amount equal to it or above opens the
    // second. The page name goes into the address exactly as spelled here.
    reWardRequestStr = getClaimUrl(reWard < bigRewardMin ? "claimed" : "superise");
    // Set before the load starts, so the flag is already true for whatever the load triggers.
    isInternalOpenUrl = true;
    loadPlain(reWardRequestStr);
    // The key is the day number itself, in the app group's defaults rather than the standard ones.
    // Each day with a drawn reward gets its own key, and another draw on that day writes the same
    // entry again.
    platform::UserDefaults::appGroup().setString(std::to_string(TimeConversion::getDayNumWithSecond(platform::now())),
                                                 "yes");
}

void ZVWebViewController::drawShareRewardFinished(const MSBaseResult& result) {
    if (drawShareRewardUUID.empty() || result.uuid != drawShareRewardUUID) return;
    endLoadingAnimation();
    if (!result.success) return;
    // The amount is not read from the answer here; the page receives only the user id and the
    // share mark.
    loadPlain(platform::net::withQueryFields(
        ZVURL::groupRunHost() + "/shareclaimed",
        {platform::net::QueryField::set("user_id", std::to_string(ZVWebViewHelper::pageUserId())),
         platform::net::QueryField::set("shareReward", "true")}));
}

// Builds the address of a claim page. With run id "57", user 12 and page "claimed", the path ends
// in /claimed and the query carries group_run_id=57, member_id=12 and user_id=12.
std::string ZVWebViewController::getClaimUrl(const std::string& pageName) const {
    // strtoll reads leading digits only: "57a" gives 57, and an empty or non-numeric id gives 0,
    // so the field is present in the address either way.
    const auto run = static_cast<std::int32_t>(std::strtoll(groupRunID.c_str(), nullptr, 10));
    const auto user = static_cast<std::int32_t>(ZVWebViewHelper::pageUserId());
    using Field = platform::net::QueryField;
    return platform::net::withQueryFields(
        ZVURL::groupRunHost() + "/" + pageName,
        {Field::set("group_run_id", std::to_string(run)), Field::set("member_id", std::to_string(user)),
         Field::set("user_id", std::to_string(user))});
}

// ---------------------------------------------------------------- panel and prompts

void ZVWebViewController::attendMessageShow() {
    // The block captures the view, not the controller, so a running fade keeps just the view
    // alive.
    ui::animate(kAttendFadeSeconds, [v = attendMessageView] { v->setAlpha(1); });
}
// The panel is only made transparent and stays in place, ready for the next attendMessageShow.
void ZVWebViewController::attendMessageClose() {
    ui::animate(kAttendFadeSeconds, [v = attendMessageView] { v->setAlpha(0); });
}
void ZVWebViewController::attendMessageOK() { attendMessageClose(); }

// Creates both prompts without showing them. They have to stay in their fields, because
// rewardPromptTapped tells them apart by comparing addresses.
void ZVWebViewController::makeRewardPrompts() {
    std::weak_ptr<ui::AlertViewDelegate> me = sharedAs<ZVWebViewController>();
    // The lookups below rely on all four keys being present as strings, which groupRunPraiseTexts
    // ensures by starting from the localised set.
    const Json texts = groupRunPraiseTexts();
    praiseAlert = ui::AlertView::make(texts["title"], texts["content"], me, texts["cancel"],
                                      {texts["ensure"].get<std::string>()});
    rewardAlert = ui::AlertView::make("", MSLocalizedString("common.share.successGetReward.msg"), me,
                                      MSLocalizedString("common.cancel"),
                                      {MSLocalizedString("common.reward.randomReward.title")});
}

void ZVWebViewController::showPraise() {
    if (praiseAlert) praiseAlert->show();
}

// Returns true when the alert is one of the two prompts, whichever button was tapped, and false
// when it is some other alert that the caller still has to handle.
bool ZVWebViewController::rewardPromptTapped(ui::AlertView& alert, int index) {
    if (praiseAlert && &alert == praiseAlert.get()) {
        if (index != 1) return true;
        // A missing online address and an empty one are treated alike: the app's own store address
        // takes over, and if that is empty too, nothing opens.
        std::string store = ZVOnlineConfig::text("appstore_url").value_or("");
        if (store.empty()) store = MSAppKit::ownAppStoreURL();
        if (!store.empty()) platform::Application::shared().openURL(store);
        return true;
    }
    if (rewardAlert && &alert == rewardAlert.get()) {
        if (index != 1) return true;
        isShareReward = false;
        isInternalOpenUrl = true;
        // The reward is drawn on a new screen. isShareIn and url are set before the push, so the
        // screen has both when it appears, and its drawReward takes the share branch.
        auto next = std::make_shared<ZVWebViewController>();
        next->isShareIn = true;
        next->url = ZVURL::groupRunHost() + "/unshareclaimed?shareReward=true";
        if (auto nav = navigationController()) nav->pushViewController(next, true);
        return true;
    }
    return false;
}
