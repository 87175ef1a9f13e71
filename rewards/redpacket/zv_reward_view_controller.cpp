/*
 * Runs one red-packet draw from announcement to follow-up. Each appearance reads rewardsDic and
 * fades in either the roulette panel or the draw panel. A tap sends the request under a ticket,
 * and the matching answer handler fills the opened panel before it is faded in. With the roulette,
 * a known prize is first handed to the turning grid, whose stop comes back through the delegate
 * and opens the panel after a short pause. What the draw decided stays in guideInfo, isBigReward
 * and isReAfterClick until viewDidDisappear reads them.
 */
#include "rewards/redpacket/zv_reward_view_controller.h"

#include <map>

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/hubs/zv_user_id.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "foundation/util/ms_app_kit.h"
#include "foundation/util/time_conversion.h"
#include "foundation/util/zv_money.h"
#include "platform/net/url.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/application.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/animation.h"
#include "platform/ui/makers.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/window.h"
#include "rewards/redpacket/zv_red_packet_look.h"
#include "shell/transitions/zv_controller_animation_mgr.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {

constexpr const char* kDrawRewardFinish = "NTF_MGR_DRAW_REWARD_FINISH";
constexpr const char* kDrawShareRewardFinish = "NTF_MGR_DRAW_SHARE_REWARD_FINISH";
constexpr const char* kRewardAfter = "NTF_ZV_REWARD_AFTER";
constexpr double kPanelFadeIn = 0.3, kPanelFadeOut = 0.3, kOpenedFadeIn = 0.2, kFailFadeIn = 0.2;
constexpr double kFailAlpha = 0.8;

// The follow-up button's title by the description's re_after.
std::string followUpTitleKey(const std::optional<std::int64_t>& after) {
    // Three outcomes: no re_after gives the general "complete" title, 21 to 24 give their own, and
    // another number, say 30, falls back to the footprint title.
    static const std::map<std::int64_t, const char*> titles = {
        {21, "common.toChallenge"}, {22, "common.toStepCount"}, {23, "common.toRun"}, {24, "common.toRide"}};
    if (!after) return "common.toComplete";
    auto it = titles.find(*after);
    return it == titles.end() ? "ZVFootprintViewController.checkTodaySport.title" : it->second;
}

// The daily goal's draw text by the goal's kind.
std::string dailyGoalText(const std::optional<std::int64_t>& kind) {
    // An empty optional equals neither 0 nor 3, so a missing kind ends at the step-count text like
    // an unknown one.
    if (kind == 0) return "完成了每日跑步目标\n获得红包一个";
    if (kind == 3) return "完成了每日骑行目标\n获得红包一个";
    return "完成了每日计步目标\n获得红包一个";
}

// Failures the shell reports itself (no network, transport, expired
// session) or that the user caused (cancelled): the panel's text only.
bool quietFailure(std::int64_t code) {
    return code == MSHttpCodeNetUnreachable || code == MSHttpCodeServerError || code == MSHttpCodeTokenTimeout ||
           code == MSHttpCodeCancelled;
}

void fade(const std::shared_ptr<ui::View>& view, double alpha, double seconds, ui::AnimationCompletion done = {}) {
    // The animation holds the view weakly, so a fade does not keep a closed popup's panel alive.
    std::weak_ptr<ui::View> weak = view;
    ui::animate(
        seconds,
        [weak, alpha] {
            if (auto v = weak.lock()) v->setAlpha(alpha);
        },
        std::move(done));
}

// Builds a settings key per user: id 42 turns "is_get_first_reward_%@" into
// "is_get_first_reward_42". Without a readable id the placeholder becomes empty.
std::string userKey(const char* format, const Json& userId) {
    const auto id = ZVUserIdFromJson(userId);
    return MSFormatv(format, id ? std::to_string(*id) : std::string());
}

}  // namespace

ZVRewardViewController::ZVRewardViewController() {
    setClassName(kClassName);
    // These strings are the names an opener uses to set the fields, so they must stay in step with
    // the openers even if a field is renamed.
    bindProperty("rewardType", rewardType);
    bindProperty("rewardsDic", rewardsDic);
    bindProperty("shareSouce", shareSouce);
}

void ZVRewardViewController::registerScreen() { ui::ScreenFactory::registerClass<ZVRewardViewController>(kClassName); }

// ---- the views

void ZVRewardViewController::loadView() {
    ViewController::loadView();
    buildInterface();
}

// Creates every view except the roulette, which handleRewardDicInfo adds when a packet needs it.
// Button targets hold the controller weakly, as the controller itself owns the buttons and a
// strong target would form a cycle.
void ZVRewardViewController::buildInterface() {
    auto root = view();
    root->setBackgroundColor(Color::clear());
    const Rect screen = ui::Screen::bounds();
    const double W = screen.width(), H = screen.height();
    auto weak = weakAs<ZVRewardViewController>();

    // The choice panel: the roulette in the middle, moved 30 points down.
    selectRewardBackView = ZVRedPacketLook::packetPanel(Rect::make((W - 300) / 2, (H - 480) / 2, 300, 480));
    mNewUserRewardCircleTitleLabel = ZVRedPacketLook::panelText(Rect::make(40, 22, 220, 48), 20);
    mNewUserRewardCircleTitleLabel->font = platform::Font::boldSystemFont(20);
    chooseRewardFailLabel = ZVRedPacketLook::panelText(Rect::make(20, 80, 260, 30), 14);
    chooseRewardBtn = ZVRedPacketLook::followUpButton(Rect::make(50, 428, 200, 40));
    ui::addTarget(*chooseRewardBtn, weak, &ZVRewardViewController::chooseReward);
    selectCloseBtn = ZVRedPacketLook::closeButton(300);
    ui::addTarget(*selectCloseBtn, weak, &ZVRewardViewController::selectRewardCancel);

    // The draw panel: a red packet to open.
    drawRewardBackView = ZVRedPacketLook::packetPanel(Rect::make((W - 280) / 2, (H - 380) / 2, 280, 380));
    drawRewardLabel = ZVRedPacketLook::panelText(Rect::make(20, 64, 240, 64), 19);
    drawRewardBtn = ZVRedPacketLook::openButton(Rect::make(90, 160, 100, 100));
    ui::addTarget(*drawRewardBtn, weak, &ZVRewardViewController::drawReward);
    drawRewardFailLabel = ZVRedPacketLook::panelText(Rect::make(20, 292, 240, 44), 14);
    drawCloseBtn = ZVRedPacketLook::closeButton(280);
    ui::addTarget(*drawCloseBtn, weak, &ZVRewardViewController::drawRewardCancel);

    // The opened panel: the amount (or the prize) and the follow-up.
    rewardOpenBackView = ZVRedPacketLook::packetPanel(Rect::make((W - 280) / 2, (H - 400) / 2, 280, 400));
    congratulationsLabel = ZVRedPacketLook::panelText(Rect::make(20, 34, 240, 30), 20);
    congratulationsLabel->font = platform::Font::boldSystemFont(20);
    // Its labels are placed relative to this container, so rewardGetLabel at y 76 appears at 156
    // on the panel. Hiding the container hides amount, unit and notes together.
    rewardMoneyView = ui::make<ui::View>(Rect::make(0, 80, 280, 130));
    rewardContentLabel = ui::makeLabel(Rect::make(10, 0, 190, 70), platform::Font::boldSystemFont(50),
                                       ZVRedPacketLook::gold(), ui::TextAlignment::Right);
    yuanLabel = ui::makeLabel(Rect::make(204, 30, 66, 30), 20, ZVRedPacketLook::gold());
    rewardGetLabel = ZVRedPacketLook::panelText(Rect::make(20, 76, 240, 24), 15);
    saveToAccountLabel = ZVRedPacketLook::panelText(Rect::make(20, 102, 240, 22), 13);
    saveToAccountLabel->textColor = Color::white().withAlpha(0.75);
    for (const auto& l : {rewardContentLabel, yuanLabel, rewardGetLabel, saveToAccountLabel})
        rewardMoneyView->addSubview(l);
    // Covers the same area as rewardMoneyView; showAmount and showPrize hide one whenever they
    // show the other.
    rewardOpenLabel = ZVRedPacketLook::panelText(Rect::make(20, 96, 240, 90), 34);
    rewardOpenLabel->font = platform::Font::boldSystemFont(34);
    rewardOpenLabel->textColor = ZVRedPacketLook::gold();
    rewardOpenLabel->setHidden(true);
    reAfterTitle = ZVRedPacketLook::panelText(Rect::make(20, 236, 240, 44), 14);
    // Shares its frame with reAfterTitle, so only one of the two may be visible at a time.
    reAfterPraiseLabel = ZVRedPacketLook::panelText(Rect::make(20, 236, 240, 44), 14);
    rewardOpenAfterBtn = ZVRedPacketLook::followUpButton(Rect::make(40, 300, 200, 44));
    ui::addTarget(*rewardOpenAfterBtn, weak, &ZVRewardViewController::rewardOpenAfterClick);
    openCloseBtn = ZVRedPacketLook::closeButton(280);
    ui::addTarget(*openCloseBtn, weak, &ZVRewardViewController::rewardAfterOpenCancel);

    using Views = std::initializer_list<std::shared_ptr<ui::View>>;
    for (const auto& v : Views{mNewUserRewardCircleTitleLabel, chooseRewardFailLabel, chooseRewardBtn, selectCloseBtn})
        selectRewardBackView->addSubview(v);
    for (const auto& v : Views{drawRewardLabel, drawRewardBtn, drawRewardFailLabel, drawCloseBtn})
        drawRewardBackView->addSubview(v);
    for (const auto& v : Views{congratulationsLabel, rewardMoneyView, rewardOpenLabel, reAfterTitle, reAfterPraiseLabel,
                               rewardOpenAfterBtn, openCloseBtn})
        rewardOpenBackView->addSubview(v);
    // The panels start transparent and lie over each other in the middle of the screen.
    // handleRewardDicInfo fades in the first one, openAfter the opened panel.
    for (const auto& panel : {selectRewardBackView, drawRewardBackView, rewardOpenBackView}) {
        panel->setAlpha(0);
        root->addSubview(panel);
    }
    chooseRewardFailLabel->setAlpha(0);
    drawRewardFailLabel->setAlpha(0);
}

// Sets only the texts that do not depend on the packet, and needs the views from buildInterface.
// The follow-up title and the draw text come from handleRewardDicInfo and the answers.
void ZVRewardViewController::msLangInit() {
    const std::string f = "ZVFootprintViewController.", r = "ZVRewardViewController.";
    mNewUserRewardCircleTitleLabel->setText(MSLocalizedString(f + "mNewUserRewardCircleTitleLabel.text"));
    chooseRewardBtn->setTitle(MSLocalizedString(f + "chooseRewardBtn.title"));
    drawRewardBtn->setTitle(MSLocalizedString(f + "drawRewardBtn.title"));
    reAfterPraiseLabel->setText(MSLocalizedString(f + "reAfterPraiseLabel.text"));
    chooseRewardFailLabel->setText(MSLocalizedString(f + "chooseRewardFailLabel.text"));
    drawRewardFailLabel->setText(MSLocalizedString(f + "drawRewardFailLabel.text"));
    rewardGetLabel->setText(MSLocalizedString(r + "rewardGetLabel.text"));
    congratulationsLabel->setText(MSLocalizedString(r + "congratulationsLabel.text"));
    yuanLabel->setText(MSLocalizedString(r + "yuanLabel.text"));
    saveToAccountLabel->setText(MSLocalizedString(r + "saveToAccountLabel.text"));
}

// ---- life cycle

void ZVRewardViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    MSLOG_INFO("reward popup loaded (kind %d)", rewardType);
    // The presenting screen's bars stay as they are.
    showModel = 5;
    userModel_ = UserModel::shareUserModel();
    auto& defaults = platform::UserDefaults::standard();
    // A stored "big_reward" replaces the default of 80 fen, which is 0.80 yuan; both are compared
    // with amounts in fen.
    if (defaults.contains("big_reward")) bigRewardMin = defaults.integerForKey("big_reward");
    praiseString = ZVOnlineConfig::text("footprint_praise").value_or(MSLocalizedString("common.praiseApp.msg"));
    rewardOpenAfterBtn->layer().cornerRadius = 4;
}

void ZVRewardViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // Cleared before the packet is read, so that a big win from an earlier appearance does not
    // trigger the rating request when this one ends.
    isBigReward = false;
    handleRewardDicInfo();
}

// Answers arrive as notifications, one name per kind of draw; each handler then checks its ticket
// before using the result.
void ZVRewardViewController::msBindHttpNotifycation() {
    observeResult("NTF_HTTP_DRAW_NEW_REWARD", &ZVRewardViewController::msDrawNewRewardFinished);
    observeResult("NTF_HTTP_DRAW_SHARE_REWARD", &ZVRewardViewController::msDrawShareRewardFinished);
}

// Resets the follow-up texts and picks the first panel from rewardsDic. It runs at every
// appearance, so it must also undo what an earlier draw left, such as the visible praise label.
void ZVRewardViewController::handleRewardDicInfo() {
    const Json& dic = rewardsDic;
    reType = answer::integer(dic, "re_type");
    reGroupRunId = answer::integer(dic, "re_group_run_id");
    reAfter = answer::integer(dic, "re_after");
    rewardOpenAfterBtn->setTitle(MSLocalizedString(followUpTitleKey(reAfter)));
    reAfterTitle->setText(answer::text(dic, "re_after_title").value_or(""));
    reAfterTitle->setHidden(false);
    reAfterPraiseLabel->setHidden(true);
    // The popup's kind goes before the packet's type: a packet from the list names its source in
    // shareSouce even when it is a daily-goal packet.
    if (rewardType == kNotDrawnReward) drawRewardLabel->setText(MSFormatv("完成了%@\n获得红包一个", shareSouce));
    else if (reType == kDailyGoalPacket) drawRewardLabel->setText(dailyGoalText(answer::integer(dic, "re_kind_id")));
    else drawRewardLabel->setText(answer::text(dic, "re_title").value_or(""));

    // A missing re_type also differs from kRoulettePacket, so such a packet gets the plain draw
    // panel.
    if (reType != kRoulettePacket) {
        fade(drawRewardBackView, 1, kPanelFadeIn);
        return;
    }
    // Built once and kept; later appearances only give it new prizes.
    if (!chooseRewardView) {
        // On the 300 by 480 panel the 280 by 300 roulette gets x = 10 and y = 90 + 30 = 120. It
        // ends at 420, just above the button at 428.
        const auto panel = selectRewardBackView->bounds().size;
        chooseRewardView = ZVNewUserRewardView::initWithFrame(Rect::make((panel.width - kRouletteSize[0]) / 2,
                                                                         (panel.height - kRouletteSize[1]) / 2 + 30,
                                                                         kRouletteSize[0], kRouletteSize[1]));
        selectRewardBackView->addSubview(chooseRewardView);
        chooseRewardView->delegate = weakAs<ZVRewardViewController>();
    }
    // Anything but an array becomes an empty one, so the loop below and the size check in
    // showPrize need no further type tests.
    reNews = dic.is_object() && dic.contains("re_news") && dic["re_news"].is_array() ? dic["re_news"] : Json::array();
    reNewsType = dic.is_object() && dic.contains("re_news_type") && dic["re_news_type"].is_array() ? dic["re_news_type"]
                                                                                                   : Json::array();
    std::vector<std::string> texts;
    // A prize that is not a string is shown as its JSON text, so the number 5 reads "5". No entry
    // is skipped, which keeps grid entries and reNews under the same index.
    for (const Json& t : reNews) texts.push_back(t.is_string() ? t.get<std::string>() : t.dump());
    chooseRewardView->showWithRewardArray(texts);
    fade(selectRewardBackView, 1, kPanelFadeIn);
}

void ZVRewardViewController::viewDidDisappear(bool animated) {
    ZVBaseViewController::viewDidDisappear(animated);
    auto& center = platform::NotificationCenter::defaultCenter();
    // The follow-up travels with the notification only if its button was tapped, the packet is not
    // from the list, and there is a guide. Otherwise the bare notification still tells observers
    // that the popup has gone.
    if (isReAfterClick && rewardType != kNotDrawnReward && !guideInfo.is_null()) center.post(kRewardAfter, guideInfo);
    else center.post(kRewardAfter);
    // A big red packet from the list asks for a rating however it is closed.
    if (rewardType == kNotDrawnReward && isBigReward)
        platform::Application::shared().openURL(MSAppKit::ownAppStoreURL());
}

// ---- drawing

void ZVRewardViewController::chooseReward() {
    // Reached from the panel's button and from the roulette's own start control. While the
    // highlight is turning a further tap is ignored, so it does not send a second draw.
    if (!chooseRewardView || chooseRewardView->isTurning()) return;
    // The turning starts before the answer is known; msDrawNewRewardFinished later tells the
    // roulette where or how to stop.
    chooseRewardView->selectStart();
    sendNewDraw();
}

void ZVRewardViewController::sendNewDraw() {
    // The ticket's kind must match the one msDrawNewRewardFinished takes, or the answer is
    // dropped. A missing type or group id is sent as JSON null rather than as 0.
    ZVUserInstance::sportMgr()->drawNewRewardOfMid(
        tickets_.issue(kNewDraw),
        ZVDataSolver::drawNewRewardWithUserId(userModel_ ? userModel_->userID : Json(), reType ? Json(*reType) : Json(),
                                              reGroupRunId ? Json(*reGroupRunId) : Json()));
}

void ZVRewardViewController::drawReward() {
    // Both answer handlers end this animation as their first step, before they look at the ticket.
    startLoadingAnimation();
    // Removes the failure text of an earlier attempt before trying again.
    chooseRewardFailLabel->setAlpha(0);
    drawRewardFailLabel->setAlpha(0);
    // New packets and packets from the list use the same request; only the day's share packet has
    // its own.
    if (rewardType != kShareReward) {
        sendNewDraw();
        return;
    }
    const auto id = ZVUserIdFromJson(UserModel::shareUserModel()->userID);
    ZVUserInstance::sportMgr()->drawShareRewardOfMid(
        tickets_.issue(kShareDraw), ZVDataSolver::drawShareRewardByUserID(id ? Json(std::to_string(*id)) : Json(), 2));
}

void ZVRewardViewController::applyGuide(const Json& guide) {
    // Without a guide object the previous guide is cleared too, so closing hands over no stale
    // follow-up. The title and button text then stay as handleRewardDicInfo set them.
    guideInfo = guide.is_object() ? guide : Json();
    if (guideInfo.is_null()) return;
    // Each text is replaced only by a string; with a "title" but no "but", the button keeps its
    // earlier title.
    if (guideInfo.contains("title") && guideInfo["title"].is_string())
        reAfterTitle->setText(guideInfo["title"].get<std::string>());
    if (guideInfo.contains("but") && guideInfo["but"].is_string())
        rewardOpenAfterBtn->setTitle(guideInfo["but"].get<std::string>());
}

// Takes the amount in fen. An empty one puts a placeholder on the panel and also tells the user in
// a short message.
void ZVRewardViewController::showAmount(const std::optional<std::int64_t>& fen) {
    rewardOpenLabel->setHidden(true);
    rewardMoneyView->setHidden(false);
    // An amount that could not be read is not shown as 0.00.
    rewardContentLabel->setText(fen ? ZVRedPacketLook::yuan(*fen) : std::string(ZVMoney::kUnreadable));
    if (!fen) showShortMsg(MSLocalizedString("common.money.unreadable.msg"));
}

std::optional<std::int64_t> ZVRewardViewController::drawnAmount(const Json& data) {
    return ZVMoney::field(data, "reward", ZVMoney::Form::Fen, "red-packet draw");
}

// Hands the drawn prize to the turning roulette and prepares its text on the still invisible
// opened panel. It returns false before changing anything, so the caller can fall back to showing
// an amount.
bool ZVRewardViewController::showPrize(const Json& data) {
    const auto pos = answer::integer(data, "reward_pos");
    // A prize the roulette has no cell for cannot be stopped on.
    if (!pos || !chooseRewardView || !chooseRewardView->hasCellForIndex(static_cast<int>(*pos)) ||
        *pos >= static_cast<std::int64_t>(reNews.size()))
        return false;
    // The same index selects both cell and text, which is why it is checked against both: with 8
    // entries in reNews, a reward_pos of 8 is refused.
    const Json& text = reNews[static_cast<std::size_t>(*pos)];
    // The index is set before the flag, so the roulette does not see a known prize while it still
    // holds the old position.
    chooseRewardView->selectIndex = static_cast<int>(*pos);
    chooseRewardView->isSelectFinish = true;
    rewardOpenLabel->setText(text.is_string() ? text.get<std::string>() : text.dump());
    rewardOpenLabel->setHidden(false);
    rewardMoneyView->setHidden(true);
    return true;
}

// Fades one panel out and starts the opened panel's fade only on completion, so the two do not
// overlap. The leaving view is held until then, the controller only weakly: if it has gone by that
// time, nothing opens.
void ZVRewardViewController::openAfter(const std::shared_ptr<ui::View>& leaving, double delay) {
    auto weak = weakAs<ZVRewardViewController>();
    ui::animate(
        kPanelFadeOut, delay, 0, [leaving] { leaving->setAlpha(0); },
        [weak](bool) {
            if (auto self = weak.lock()) fade(self->rewardOpenBackView, 1, kOpenedFadeIn);
        });
}

void ZVRewardViewController::msDrawNewRewardFinished(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    // An answer without a matching ticket is ignored entirely: no panel changes, nothing is stored
    // and no finish notification is posted.
    if (!tickets_.take(result, kNewDraw)) return;
    const Json& data = result->data;
    auto& defaults = platform::UserDefaults::standard();
    const bool roulette = reType == kRoulettePacket;
    if (result->success && roulette) {
        applyGuide(data.is_object() ? data.value("guide_info", Json()) : Json());
        // On true nothing is opened here; the roulette turns on to the prize and
        // chooseRewardViewFinish opens the panel.
        if (!showPrize(data)) {
            // No cell to stop on: the roulette stops and the amount is shown.
            chooseRewardView->selectFinish();
            showAmount(drawnAmount(data));
            // Uses the same pause as a regular stop, so the halted highlight can be seen before
            // the panel leaves.
            afterPause(&ZVRewardViewController::openFromChoice);
        }
        defaults.setBool(userKey("is_get_first_reward_%@", userModel_ ? userModel_->userID : Json()), true);
    } else if (result->success) {
        const auto fen = drawnAmount(data);
        showAmount(fen);
        // An unreadable amount is treated as small. With the default limit 79 fen follows the
        // server's guide, while 80 fen already counts as big.
        if (!fen || *fen < bigRewardMin) {
            applyGuide(data.is_object() ? data.value("guide_info", Json()) : Json());
        } else {
            // From here the rating request takes the place of the server's follow-up: praise
            // label, button title and guideInfo are all exchanged. viewDidDisappear also reads the
            // flag for packets from the list.
            isBigReward = true;
            reAfterTitle->setHidden(true);
            reAfterPraiseLabel->setHidden(false);
            rewardOpenAfterBtn->setTitle(praiseString);
            const std::string sender = platform::Settings::shared().text("rewards.rating_sender", "reward_popup");
            using Field = platform::net::QueryField;
            // Takes the same path as a server guide: if the user taps the follow-up button, the
            // link goes out with the closing notification.
            guideInfo = {{"param", platform::net::withQueryFields(
                                       "zelvo://openparam",
                                       {Field::set("app_key_open_from", sender), Field::set("app_key_open_to_tab", "0"),
                                        Field::set("app_key_open_to_tab_param", "appstore")})}};
        }
        openAfter(drawRewardBackView, 0);
        defaults.setBool(userKey("is_get_first_reward_%@", userModel_ ? userModel_->userID : Json()), true);
    } else {
        // Only a flag: the roulette does the stopping itself and reports back through
        // chooseRewardViewFail, which shows the choice panel's failure text.
        if (roulette && chooseRewardView) chooseRewardView->isSelectFail = true;
        const std::int64_t code = result->httpError();
        // Quiet failures only show the label, at 0.8 opacity; others open a message box with the
        // server's text, or an empty one if there is none.
        if (quietFailure(code)) fade(drawRewardFailLabel, kFailAlpha, kFailFadeIn);
        else popSingleBtnMsg(result->error && result->error->msg ? *result->error->msg : "", "");
    }
    // Runs after applyGuide on purpose of order: for packets from the list this title overrides
    // one taken from the guide.
    if (rewardType == kNotDrawnReward)
        rewardOpenAfterBtn->setTitle(isBigReward ? praiseString : MSLocalizedString("common.toComplete"));
    // Posted after failed draws as well, so observers must not take it as a sign of success.
    platform::NotificationCenter::defaultCenter().post(kDrawRewardFinish);
}

// The share draw's counterpart of msDrawNewRewardFinished. It reads no guide from the answer, so
// an ordinary amount keeps the follow-up texts set at appearance.
void ZVRewardViewController::msDrawShareRewardFinished(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    if (!tickets_.take(result, kShareDraw)) return;
    const Json& data = result->data;
    auto& defaults = platform::UserDefaults::standard();
    if (result->success && reType == kRoulettePacket) {
        if (!showPrize(data)) {
            chooseRewardView->selectFinish();
            showAmount(drawnAmount(data));
            afterPause(&ZVRewardViewController::openFromChoice);
        }
    } else if (result->success) {
        const auto fen = drawnAmount(data);
        // An unreadable amount fails this test and keeps the ordinary follow-up texts.
        if (fen && *fen >= bigRewardMin) {
            reAfterTitle->setHidden(true);
            reAfterPraiseLabel->setHidden(false);
            rewardOpenAfterBtn->setTitle(praiseString);
        }
        showAmount(fen);
        // The opened panel is filled before this call, so it fades in with its final content.
        openAfter(drawRewardBackView, 0);
        const Json uid = UserModel::shareUserModel()->userID;
        // A packet with a type marks the user's first reward. One without a type stores the
        // current day number instead, as text and per user.
        if (reType) defaults.setBool(userKey("is_get_first_reward_%@", uid), true);
        else
            defaults.setString(userKey("last_share_reward_time_%@", uid),
                               std::to_string(TimeConversion::getDayNumWithSecond(platform::now())));
    } else {
        // Every failure code gets the message box here, including those the other handler treats
        // as quiet.
        popSingleBtnMsg(result->error && result->error->msg ? *result->error->msg : "", "");
    }
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(kDrawShareRewardFinish);
    center.post(kDrawRewardFinish);
}

// ---- the roulette's stops

void ZVRewardViewController::afterPause(void (ZVRewardViewController::*step)()) {
    auto weak = weakAs<ZVRewardViewController>();
    // Only one step can be pending; a newer request cancels the older, so two stops in a row do
    // not both act.
    if (pauseTimer_) pauseTimer_->invalidate();
    // Waits half a second, once. The timer holds the controller weakly, so a popup closed during
    // the pause can be released and the step is then skipped.
    pauseTimer_ = platform::Timer::scheduled(
        kStopPauseSeconds, false,
        [weak, step](platform::Timer&) {
            if (auto self = weak.lock()) ((*self).*step)();
        },
        platform::RunLoopMode::Common);
}

void ZVRewardViewController::openFromChoice() { openAfter(selectRewardBackView, 0); }

// The choice panel stays up under the failure text instead of giving way to the opened panel.
void ZVRewardViewController::showChoiceFailure() { fade(chooseRewardFailLabel, kFailAlpha, kFailFadeIn); }

void ZVRewardViewController::chooseRewardViewFinish() { afterPause(&ZVRewardViewController::openFromChoice); }

void ZVRewardViewController::chooseRewardViewFail() { afterPause(&ZVRewardViewController::showChoiceFailure); }

// ---- leaving

void ZVRewardViewController::rewardOpenAfterClick() {
    // Must be set before the popup goes, because viewDidDisappear uses it to tell a follow-up from
    // a plain close.
    isReAfterClick = true;
    dismiss();
}

// The close buttons and the follow-up button all leave through here. The animation type is set on
// the shared manager first, so that it is in place when the dismissal starts.
void ZVRewardViewController::dismiss() {
    ZVControllerAnimationMgr::shareMgr()->setAnimationType(ZVControllerAnimationMgr::kAnimationDownSpring);
    dismissViewController(true);
}
