#pragma once
// The record screen: one finished or stored outdoor run or ride, its header,
// its speed-coloured track on the map, the figures, curve and replay of
// ZVRecordReview, the more-options panel, and its traffic with the server
// and the database (track loading, upload, deletion, group run, share
// reward).
//
// How a caller opens it:
//   ZVRunModel::shareRunModelWithModel(record);   // read once, at view set-up
//   auto screen = std::make_shared<ZVRideRunRecordViewController>();
//   screen->setBNotLuanchPushNotify(flag);        // recording screen only
//   screen->pausedTime = recorder->pauseDuration(); // when known (see below)
//   nav->pushViewController(screen, true);
//
// The track comes from the first source that has one: the record's detail
// text, the points stored under its local id (cut to the record's window:
// from its start to start + cost time + paused time, or to its last point
// when the paused time is not known, so a paused record keeps the end of its
// track), or the server's copy, which is then stored. A record the server
// does not have is uploaded with that track. Main thread; the database
// reading runs on the database's queue.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "api/kit/ms_af_http_kit.h"
#include "foundation/sport/zv_run_model.h"
#include "foundation/sport/zv_run_point.h"
#include "recording/heartbeat/zv_record_upload_flight.h"
#include "shell/base/zv_base_view_controller.h"

class MapManager;
class MSBaseResult;
class UserModel;
class ZVRecordReview;
class ZVRecordShare;
namespace platform::ui {
class ImageView;
}

class ZVRideRunRecordViewController : public ZVBaseViewController {
public:
    using ViewPtr = std::shared_ptr<platform::ui::View>;
    using LabelPtr = std::shared_ptr<platform::ui::Label>;
    using ButtonPtr = std::shared_ptr<platform::ui::Button>;

    static constexpr const char* kClassName = "ZVRideRunRecordViewController";
    static constexpr const char* kRecordingScreenClass = "ZVRideRecordingViewController";
    static constexpr const char* kRootTabBarClass = "ZVRootTabBarController";
    static constexpr const char* kPaceScreenClass = "ZVPaceViewController";
    static constexpr const char* kRewardScreenClass = "ZVRewardViewController";
    // Request numbers.
    static constexpr std::int64_t kUploadMid = 6;
    static constexpr std::int64_t kRequestMid = 3;
    // Layout of the screen's own views (points).
    static constexpr double kBarHeight = 64;
    static constexpr double kHeaderHeight = 100;
    static constexpr double kFigureHeight = 40;

    ZVRideRunRecordViewController();
    ~ZVRideRunRecordViewController() override;
    // The recording screen, the sport calendar and the developer screen open
    // the screen by class name; `bNotLuanchPushNotify` and `pausedTime` are
    // its properties by name.
    static void registerScreen();

    // ---- entry
    bool bNotLuanchPushNotify() const { return bNotLuanchPushNotify_; }
    void setBNotLuanchPushNotify(bool value) { bNotLuanchPushNotify_ = value; }
    // Seconds the recording stood paused, when the caller knows them (the
    // recording screen does); the stored points' window ends at start + cost
    // time + this. Unknown: the window ends at the record's last point.
    std::optional<double> pausedTime;
    // The share side: its overlay is the share panel; it looks up the place
    // name of the record's start once the track is drawn.
    std::shared_ptr<ZVRecordShare> share;

    // ---- fields
    std::shared_ptr<ZVRunModel> runnerModel;
    std::shared_ptr<UserModel> userModel;
    std::shared_ptr<MapManager> mapMgr;
    ViewPtr runMapView;
    std::shared_ptr<ZVRecordReview> review;  // figures, curve, replay
    std::int64_t currentDayNum = 0;
    bool isViewLayout = false;
    bool isFirstAppear = false;
    bool isTodayRecord = false;
    bool isPushViewController = false;
    bool isShareReward = false;
    const MSHttpOperation& uploadRequest() const { return uploadRequest_; }
    // Idle, then uploading; uploaded (row rewritten), failed (retry by hand)
    // or refused (the server will never take this record as it stands).
    enum class UploadState { Idle, Uploading, Uploaded, Failed, Refused };
    UploadState uploadState() const { return uploadState_; }
    // How many times the track was handed to the review (0 or 1 per screen).
    int trackHandOvers() const { return trackHandOvers_; }

    // ---- outlets
    LabelPtr titleLabel, distanceLabel, paceLabel, costTimeLabel, costTimeLabelS, calorieLabel;
    std::shared_ptr<platform::ui::ImageView> kindLogo;
    std::string kindLogoName;  // the logo's image name
    ViewPtr totalRunDataView, pointRunDataView;
    ViewPtr paceDataBackView, costTimeBackView, altitudeRegionBackView, calorieBackView;
    ViewPtr currentPaceView, milePaceView, currentTimeView, currentAltitudeView;
    ViewPtr mapBackView;
    ViewPtr moreOptionView, moreOptionShadeView, shareShadeView, shareBackView;
    ViewPtr recordAlertBackView;
    std::shared_ptr<platform::ui::ImageView> alertIV;
    ViewPtr groupRunBackView, groupRunView;
    ViewPtr deleteAlertView, deleteAlertSubView;
    ViewPtr runDataUploadView, runDataUploadFinishView, runDataUploadFailView;
    LabelPtr runDataUploadLabel;
    ButtonPtr shareBtn, backBtn, completeBtn, moreBtn, retryBtn, closeGroupRunBtn;
    ButtonPtr deleteEnsureBtn, deleteCancelBtn;
    // Controls named by the language keys.
    LabelPtr uploadSuccessTipLabel, uploadFailTipLabel, recordNotNormalTipLabel, chartStartTimaLabel, avgPaceTitleLabel,
        durationTitleLabel, altitudeChangeTitleLabel, calorieTitleLabel, currentPaceTitleLabel, currentTimeTitleLabel,
        currentAltitudeTitleLabel, congratulationCmpltChallengeTipLabel, deleteAlertTipLabel;
    ButtonPtr getRewardNowBtn, deleteRecordBtn, sendToFriendBtn, showPaceListBtn, moreCancelBtn;
    // The share panel's (made by the share side, texts set here).
    LabelPtr sportLineTitleLabel, shuiyinTitleLabel, puzzleTitleLabel, addPicTipLabel;
    ButtonPtr startMakeGrouoImageBtn;

    // ---- life cycle
    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    // ---- the screen
    void initMapView();
    void clearMapView();
    void addMapShade();
    void adaptView();
    void drawRunInfoView();
    void checkRunnerInfo() { showRunnerInfo(); }
    void showRunnerInfo();
    void initRunnerInfoView();
    static std::string getAvgSpeedWithDistance(const std::optional<double>& distance,
                                               const std::optional<double>& costTime);
    static std::string getPaceWithPaceTime(double secondsPerKm);
    static std::string durationText(double seconds);
    // Kilocalories of a record that has none: the run formula for the run
    // kinds and the walk, the ride formula for rides, cut to a whole number.
    static double calorieOfKind(const ZVRunModel& record);

    // ---- actions
    void goBack() override;
    void completeClick();
    void moreOptionClick();
    void moreOptionCancel() { hiddenMoreOptionView(); }
    void hiddenMoreOptionView();
    void shadeViewTapOn() { hiddenMoreOptionView(); }
    void shareBackViewTapOn();
    // The share button and "发送给好友": the share side's overlay.
    void openShare();
    void shareToFriend();
    void showPaceList();
    void alertClick();
    void gotoMainView();
    // The texts the record data page shows.
    Json paceDetailDic() const;

    // ---- track loading
    void getRunnerPathData();
    void msGetRunnerPathDataFinished(const std::shared_ptr<MSBaseResult>& result);
    // The stored points that belong to the record: from its start (a single
    // earlier point stays when all are earlier) to its end (see pausedTime).
    static ZvRunPointList pointsInRecordWindow(ZvRunPointList points, const ZVRunModel& record,
                                               const std::optional<double>& pausedTime);

    // ---- upload, deletion, group run, share reward
    void updateRunnerModel(const std::optional<ZvRunPointList>& points);
    void retryUploadRunData() { updateRunnerModel(std::nullopt); }
    // The upload's `detail`: the JSON text of the points' upload forms, in
    // order. Any thread.
    static std::string uploadDetailOf(const ZvRunPointList& points);
    void msReportRunnerInfoFinished(const std::shared_ptr<MSBaseResult>& result);
    void deleteClick();
    void deleteCancel();
    void deleteEnsure();
    void deleteRunnerInfo();
    void msDeleteRunnerInfoFinished(const std::shared_ptr<MSBaseResult>& result);
    void deleteLocalRunnerData();
    void getUserGroupRunStatus();
    void msGetUserGroupRunStatusFinished(const std::shared_ptr<MSBaseResult>& result);
    void groupRunViewclose();
    void getrRewardClick();
    void drawShareReward();
    void msDrawShareRewardFinished(const std::shared_ptr<MSBaseResult>& result);
    void drawShareRewardShow();
    void drawShareRewardFinish();

private:
    void buildInterface();
    void rehomeReviewLabels();
    void leaveAfterDeletion();
    void handOverDetailList(const Json& list);
    void afterTrackLoaded(bool uploadedAlready, const std::optional<ZvRunPointList>& uploadPoints, bool upload);

    bool bNotLuanchPushNotify_ = false;
    bool pathLoadingStarted_ = false;
    int trackHandOvers_ = 0;
    MSHttpOperation uploadRequest_;
    // This record's upload in flight, app-wide (the heartbeat's may be).
    std::shared_ptr<ZVRecordUploadFlight::Ticket> uploadTicket_;
    UploadState uploadState_ = UploadState::Idle;
    // An upload went out and its answer never came back (lost, cut, or
    // cancelled in flight): the server may hold the record all the same.
    bool uploadUnsettled_ = false;
    // The deletion waits for such an upload to be settled first.
    bool deleteAfterUpload_ = false;
};
