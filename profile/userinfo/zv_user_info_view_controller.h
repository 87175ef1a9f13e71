#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/json.h"
#include "platform/ui/table_view.h"
#include "shell/base/zv_base_view_controller.h"

class MSBaseResult;
class UserModel;

namespace platform::ui {
class Button;
class ImageView;
class ScrollView;
}  // namespace platform::ui

// One circle of a user, as the server describes it.
struct ZVCircleModel {
    Json userID, title, memberCnt, circleUrl, url, question, rank, sex, content, nick, manager, topicCnt, circleID,
        weekTopicCnt, time, answer, validType, type;
    static ZVCircleModel initWithDic(const Json& dic);
};

// A row of a user's circle list: the circle's picture and title.
class ZVUserCircleCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseId = "ZVUserCircleCell";
    ZVUserCircleCell();
    std::shared_ptr<platform::ui::ImageView> headIV;
    std::shared_ptr<platform::ui::Label> circleTitleLabel;
    void refreshUIWithTopModel(const ZVCircleModel& model);
    void layoutSubviews() override;
};

// A user's home page: head picture, nick and sex, the counts of dynamics,
// follows and fans and the user's ride statistics, leading to the user's
// records, follow lists and feed. On another user's page a bottom bar offers
// to send a message and to follow; the own page (made plainly) offers the
// profile editing instead.
//
// Several pages can be on one stack: each kind of request carries a request
// id made once per page, and the page takes only answers carrying its own.
class ZVUserInfoViewController : public ZVBaseViewController,
                                 public platform::ui::TableViewDataSource,
                                 public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ZVUserInfoViewController";
    static constexpr std::int64_t kRideKind = 3;

    // The signed-in user's own page.
    ZVUserInfoViewController();
    // Another user's page (also made by name with the property "userId").
    static std::shared_ptr<ZVUserInfoViewController> initWithUserId(std::int64_t userId);
    static void registerScreen();
    // Keeps the shown user in the chat's display cache (set by the wiring).
    static void setSaveUserInfo(std::function<void(const std::shared_ptr<UserModel>&)> save);

    void setIsFromSendMessageView(bool v) { isFromSendMessageView = v; }
    void setBNotLuanchPushNotify(bool v) { bNotLuanchPushNotify = v; }
    bool isOwnPage() const { return ownPage_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;
    void goBack() override;

    // ---- actions
    void editInfoClick();
    void sendMessage();
    void addFriend();
    void followClick();
    void followedClick();
    void userRunInfoClick();
    void cycleInfoClick();
    void feedClick();
    void stepInfoClick() {}
    void headTap();

    // ---- the circle list
    int numberOfRows(platform::ui::TableView&, int) override { return static_cast<int>(circles.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath& ip) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 50; }
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath& ip) override;

    std::shared_ptr<UserModel> user;
    bool isFromSendMessageView = false;
    bool bNotLuanchPushNotify = false;
    std::vector<ZVCircleModel> circles;

    // The page's request ids, made at the first request of each kind.
    struct RequestIds {
        std::string userInfo, counts, followCheck, friendRequest, follow, sportStat;
    };
    const RequestIds& requestIds() const { return ids_; }

    // ---- outlets
    std::shared_ptr<platform::ui::ScrollView> scrollView;
    std::shared_ptr<platform::ui::Label> titleLabel;
    std::shared_ptr<platform::ui::ImageView> headerIV;
    std::shared_ptr<platform::ui::Label> nameLabel, rankLabel;
    std::shared_ptr<platform::ui::Label> dynamicNumLabel, followNumLabel, followedNumLabel;
    std::shared_ptr<platform::ui::Label> dynamicTitleLabel, followTitleLabel, followedTitleLabel;
    std::shared_ptr<platform::ui::Button> userDynamicBtn, userFollowBtn, userFollowedBtn;
    std::shared_ptr<platform::ui::Label> totalTimeLabel, maxDistanceLabel, totalCntLabel, totalDistanceLabel;
    std::shared_ptr<platform::ui::Label> rideTitleLabel, totalTimeTitleLabel, maxDistanceTitleLabel, totalCntTitleLabel,
        totalDistanceTitleLabel;
    std::shared_ptr<platform::ui::View> bottomBackView, personInfoBackView, runInfoBackView;
    std::shared_ptr<platform::ui::Button> sendMessageHalf, addFriendBtn, followBtn, editInfoBtn;
    std::shared_ptr<platform::ui::Label> walkDistanceLabel, dayBestGradeLabel, runDistanceLabel, weekRunDataLabel,
        cycleDistanceLabel, weekCycleDataLabel;
    std::shared_ptr<platform::ui::Label> sumWalkTitleLabel, singleDayTopGradeTitleLabel, sumRunTitleLabel,
        recentWeekRunTitleLabel, sumRideBikeTitleLabel, recentWeekRideBikeTitleLabel;
    std::shared_ptr<platform::ui::Button> runRecordsRow, rideRecordsRow;
    std::shared_ptr<platform::ui::TableView> circleTable;

    // The texts of the ride figures, as the page writes them.
    static std::string durationText(std::int64_t seconds);
    static std::string kilometresText(double metres);

private:
    void buildViews();
    void placeBar();
    void appear();
    void requestUserInfo();
    void requestFollowState();
    bool signedInOrPrompt();
    bool pageUserIsSignedIn() const;
    std::string headUrl() const;
    const std::string& idFor(std::string& slot);
    void push(const std::shared_ptr<platform::ui::ViewController>& screen);

    void msRequestFinished(const MSBaseResult& r);
    void msGetUserNumFinished(const MSBaseResult& r);
    void msUserFollowFinished(const MSBaseResult& r);
    void msApplyAddFriendFinished(const MSBaseResult& r);
    void msGetUserSportStatFinished(const MSBaseResult& r);

    bool ownPage_ = true;
    bool sized_ = false;
    bool barPlaced_ = false;
    bool appearWaiting_ = false;
    RequestIds ids_;
};
