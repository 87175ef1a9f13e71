#pragma once
// The invitation into one circle (opened by the circle pages' bridge with
// `circleID`): the circle's invitation message posted to WeChat friends,
// moments, QQ friends or QQ zone, SMS invitations through the address book,
// a search among the user's candidates and their paged list, each with the
// follow relation and either an in-circle mark or an invite button.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/table_view.h"
#include "shell/base/zv_request_tickets.h"
#include "social/invite/zv_invite_screen.h"

class MSBaseResult;

namespace platform::gfx {
class Image;
}
namespace platform::ui {
class Button;
class ImageView;
class TapGestureRecognizer;
}  // namespace platform::ui

// One candidate as the answer gives it.
struct ZVCircleInviteModel {
    std::int64_t userId = 0;
    std::string nick;
    std::int64_t followStatus = 0;  // 1 the user follows, 2 follows the user, 3 both
    bool isInCircle = false;
    static ZVCircleInviteModel initWithDictionary(const Json& dic);
};

class ZVCircleInviteDelegate {
public:
    virtual ~ZVCircleInviteDelegate() = default;
    virtual void inviteToCircleWithFriendUserId(std::int64_t userId) = 0;
};

class ZVCircleInviteCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseId = "ZVCircleInviteCell";
    ZVCircleInviteCell();
    // Fills every field from the candidate: nothing of an earlier one stays.
    void refreshWithModel(const ZVCircleInviteModel& model);
    void inviteClick();
    void layoutSubviews() override;
    void prepareForReuse() override;

    std::int64_t userId = 0;
    std::weak_ptr<ZVCircleInviteDelegate> delegate;
    std::shared_ptr<platform::ui::ImageView> headerImageView;
    std::shared_ptr<platform::ui::Label> nicknameLabel, followStatusLabel, inCircleLabel;
    std::shared_ptr<platform::ui::Button> inviteBtn;
    std::shared_ptr<platform::ui::View> separateLine;

private:
    bool wired_ = false;
};

class ZVCircleInviteFriendViewController : public ZVInviteScreen,
                                           public platform::ui::TableViewDataSource,
                                           public platform::ui::TableViewDelegate,
                                           public ZVCircleInviteDelegate {
public:
    static constexpr const char* kClassName = "ZVCircleInviteFriendViewController";
    static constexpr int kPageSize = 10;

    ZVCircleInviteFriendViewController();
    static void registerScreen();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    // ---- actions
    void actionSearch() override;
    void inviteFriendToZelvo();
    void rewardRankClick();
    void searchCellTap();
    void loadMore();
    void inviteToCircleWithFriendUserId(std::int64_t userId) override;

    // ---- the candidate table and the search field
    int numberOfRows(platform::ui::TableView&, int) override {
        return static_cast<int>(inviteFriendCircleArray.size());
    }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath& ip) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 58; }
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath& ip) override;
    // The keyboard: the table lifts the search area above it while the field
    // is edited; a drag of the table ends the editing.
    void textFieldDidBeginEditing(platform::ui::TextField& field) override;
    void scrollViewWillBeginDragging(platform::ui::ScrollView&) override;

    std::string circleID;
    std::vector<ZVCircleInviteModel> inviteFriendCircleArray;
    std::int64_t nextBeginCnt = 0;
    bool isHasMore = true;

    // ---- outlets
    std::shared_ptr<platform::ui::Label> inviteFriendGetRewardTipLabel, inviteRewardDesTipLabel, myZVFriendTitleLabel,
        searchResultTitleLabel;
    // Under the friends' title once the server told of nobody to invite.
    std::shared_ptr<platform::ui::Label> emptyLabel;
    std::shared_ptr<platform::ui::TableView> zelvoFriendTV;
    std::shared_ptr<platform::ui::View> headerView, searchResultView;
    std::shared_ptr<platform::ui::Button> toZelvoBtn, rewardRankBtn;
    std::shared_ptr<ZVCircleInviteCell> searchResultCell;

private:
    void requestPage();
    void placeHeader(bool withResult);
    void msGetInviteFriendCicleFinished(const MSBaseResult& r);
    void msInviteFriendToCircleFinished(const MSBaseResult& r);

    bool isFirstAppear_ = true;
    bool pageAwaited_ = false;
    bool pageAnswered_ = false;
    bool showsResult_ = false;
    ZVRequestTickets tickets_;
    std::shared_ptr<platform::ui::TapGestureRecognizer> cellTap_;
    std::int64_t searchResultUserId_ = 0;
};
