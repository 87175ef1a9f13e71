#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/json_fwd.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/base/zv_request_tickets.h"

class MSBaseResult;
class ZVWebViewController;

// One entry of the invite-reward ranking, values as found.
class ZVInviteRewardModel {
public:
    static std::shared_ptr<ZVInviteRewardModel> initWithDictionary(const Json& dic);

    std::optional<std::int64_t> userId, inviteFriendNumber, inviteRank, inviteReward;  // reward in fen
    std::string nickName;
};

// One row of the ranking: avatar, nick, invited count, reward and the rank
// in a badge whose right edge stays 16 points from the screen's.
class ZVInviteRewardCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "ZVInviteRewardCell";
    static constexpr double kRowHeight = 72;

    ZVInviteRewardCell();
    void refreshWithModel(const ZVInviteRewardModel& model);

    std::shared_ptr<platform::ui::ImageView> headerImageView;
    std::shared_ptr<platform::ui::Label> nicknameLabel, inviteNumberLabel, rewardLabel, rankLabel, thTitleLabel,
        rankTitleLabel;
    std::shared_ptr<platform::ui::View> rankView;

private:
    bool isViewInit_ = false;
    std::int64_t length_ = 0;
    double screenWidth_ = 0;
};

// The users who earned most by inviting friends, rows 0 to rankTotalCnt
// (100 unless the opener says), asked again at every appearance; a row opens
// that user's home page, the rule link the invitation rules. Main thread.
class ZVInviteRewardRankViewController : public ZVBaseViewController,
                                         public platform::ui::TableViewDataSource,
                                         public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ZVInviteRewardRankViewController";
    static constexpr std::int64_t kDefaultRows = 100;

    ZVInviteRewardRankViewController();
    static void registerScreen();

    std::optional<std::int64_t> rankTotalCnt;
    std::vector<std::shared_ptr<ZVInviteRewardModel>> inviteRankArray;
    std::shared_ptr<ZVWebViewController> ruleVC;

    std::shared_ptr<platform::ui::Label> mTitleLabel, rankSinceTimeLabel, lookupInviteRewardRuleLabel,
        inviteRewardTopListTitleLabel;
    std::shared_ptr<platform::ui::Button> backBtn, ruleBtn;
    std::shared_ptr<platform::ui::TableView> inviteRankTV;

    void getInviteTop();
    void lookRewardRule();
    void goBack() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    int numberOfRows(platform::ui::TableView&, int) override { return static_cast<int>(inviteRankArray.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath&) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override {
        return ZVInviteRewardCell::kRowHeight;
    }
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath&) override;

private:
    void msGetInviteTopFinished(const MSBaseResult& result);
    ZVRequestTickets tickets_;
};

// Registers the ranking by class name; called by the wiring only.
void ZVRegisterInviteScreens();
