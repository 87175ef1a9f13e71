#pragma once
// The app invitation: a search for a user by id, the invitation message with
// the user's own invite link posted to WeChat friends, moments, QQ friends or
// QQ zone, the address book's SMS invitations and the head of the inviters'
// ranking.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/json.h"
#include "platform/ui/table_view.h"
#include "shell/base/zv_request_tickets.h"
#include "social/invite/zv_invite_screen.h"

class MSBaseResult;
class ZVWebViewController;

namespace platform::gfx {
class Image;
}
namespace platform::ui {
class Button;
class ScrollView;
}  // namespace platform::ui

// One row of the inviters' ranking as the answer gives it.
struct ZVInviteRankRow {
    std::int64_t userId = 0, peopleCnt = 0, rank = 0;
    std::string nick;
    Json money;
    static ZVInviteRankRow fromDic(const Json& dic);
};

class ZVAddFollowViewController : public ZVInviteScreen,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ZVAddFollowViewController";
    static constexpr double kRankRowHeight = 72;
    static constexpr double kRankBlockBase = 165;

    ZVAddFollowViewController();
    static void registerScreen();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    // ---- actions
    void actionSearch() override;
    void lookInviteRule();
    void lookAllInviteRank();

    // ---- the ranking table and the search field
    int numberOfRows(platform::ui::TableView&, int) override { return static_cast<int>(inviteRankArray.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath& ip) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return kRankRowHeight; }
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath& ip) override;

    std::vector<ZVInviteRankRow> inviteRankArray;
    std::optional<std::int64_t> rankTotalCnt;

    // ---- outlets
    std::shared_ptr<platform::ui::ScrollView> backSV;
    std::shared_ptr<platform::ui::Label> inviteUserRewardTipLabel, rankSinceTimeLabel, checkRewardInviteRuleTitleLabel,
        inviteRewardTopListTitleLabel, lookupTheWholeListLabel;
    std::shared_ptr<platform::ui::Button> ruleBtn, lookAllBtn;
    std::shared_ptr<platform::ui::View> rewardRankBackView;
    std::shared_ptr<platform::ui::TableView> inviteRankTV;

private:
    void placeBlocks();
    void msSearchUserFinished(const MSBaseResult& r);
    void msGetInviteTopFinished(const MSBaseResult& r);

    bool isFirstAppear_ = true;
    ZVRequestTickets tickets_;
    std::shared_ptr<ZVWebViewController> ruleVC_;
};
