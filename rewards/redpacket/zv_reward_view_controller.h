#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/json.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "rewards/redpacket/zv_new_user_reward_view.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/base/zv_request_tickets.h"

namespace platform {
class Timer;
}
class MSBaseResult;
class UserModel;

// The red-packet popup: laid over the current screen, it draws one red
// packet (a new one the server announced, the day's share red packet, or one
// from the list not drawn yet), shows what was won and, on closing, hands
// the home screen the follow-up the user chose. Opened by class name with
// the properties rewardsDic, rewardType and shareSouce (read at every
// appearance). Main thread.
//
// Panels: choice (the new user's roulette), draw (a red packet to open) and
// opened (the amount or the prize). Every draw's answer posts
// "NTF_MGR_DRAW_REWARD_FINISH" (a share draw "NTF_MGR_DRAW_SHARE_REWARD_FINISH"
// first); every disappearance posts "NTF_ZV_REWARD_AFTER".
class ZVRewardViewController : public ZVBaseViewController, public ZVNewUserRewardViewDelegate {
public:
    static constexpr const char* kClassName = "ZVRewardViewController";
    enum RewardType : int { kNewReward = 0, kShareReward = 2, kNotDrawnReward = 4 };
    // The server's red-packet types read here.
    static constexpr std::int64_t kDailyGoalPacket = 1;
    static constexpr std::int64_t kRoulettePacket = 11;
    static constexpr std::int64_t kDefaultBigRewardFen = 80;
    static constexpr double kRouletteSize[2] = {280, 300};
    static constexpr double kStopPauseSeconds = 0.5;

    ZVRewardViewController();
    static void registerScreen();

    int rewardType = kNewReward;
    Json rewardsDic = Json::object();
    std::string shareSouce;

    // ---- panels and controls
    std::shared_ptr<platform::ui::View> selectRewardBackView, drawRewardBackView, rewardOpenBackView, rewardMoneyView;
    std::shared_ptr<platform::ui::Label> mNewUserRewardCircleTitleLabel, chooseRewardFailLabel;
    std::shared_ptr<platform::ui::Label> drawRewardLabel, drawRewardFailLabel;
    std::shared_ptr<platform::ui::Label> congratulationsLabel, rewardContentLabel, yuanLabel, rewardGetLabel,
        saveToAccountLabel, rewardOpenLabel, reAfterTitle, reAfterPraiseLabel;
    std::shared_ptr<platform::ui::Button> chooseRewardBtn, drawRewardBtn, rewardOpenAfterBtn;
    std::shared_ptr<platform::ui::Button> selectCloseBtn, drawCloseBtn, openCloseBtn;
    std::shared_ptr<ZVNewUserRewardView> chooseRewardView;

    // ---- what it has read and decided
    std::int64_t bigRewardMin = kDefaultBigRewardFen;
    std::string praiseString;
    bool isBigReward = false;
    bool isReAfterClick = false;
    Json guideInfo;  // null: no follow-up to hand over
    std::optional<std::int64_t> reType, reGroupRunId, reAfter;
    Json reNews = Json::array(), reNewsType = Json::array();

    // ---- actions
    void drawReward();
    void chooseReward();
    void rewardOpenAfterClick();
    void selectRewardCancel() { dismiss(); }
    void drawRewardCancel() { dismiss(); }
    void rewardAfterOpenCancel() { dismiss(); }
    void dismiss();
    void handleRewardDicInfo();

    // ---- the roulette's delegate
    void chooseRewardStart() override { chooseReward(); }
    void chooseRewardViewFinish() override;
    void chooseRewardViewFail() override;

    // ---- life cycle
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    void msDrawNewRewardFinished(const std::shared_ptr<MSBaseResult>& result);
    void msDrawShareRewardFinished(const std::shared_ptr<MSBaseResult>& result);

private:
    enum Request : int { kNewDraw = 1, kShareDraw = 2 };
    void buildInterface();
    void sendNewDraw();
    void applyGuide(const Json& guide);
    void showAmount(const std::optional<std::int64_t>& fen);
    static std::optional<std::int64_t> drawnAmount(const Json& data);
    // The roulette's prize; false when the answer names none it can show.
    bool showPrize(const Json& data);
    void openAfter(const std::shared_ptr<platform::ui::View>& leaving, double delay);
    void afterPause(void (ZVRewardViewController::*step)());
    void openFromChoice();
    void showChoiceFailure();

    std::shared_ptr<UserModel> userModel_;
    ZVRequestTickets tickets_;
    std::shared_ptr<platform::Timer> pauseTimer_;
};
