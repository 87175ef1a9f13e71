#pragma once
// The screen both photo editors end in: the edited picture (a photo with its
// look and watermark, or a collage) shared as a picture message to one of
// the five Chinese targets, in every language. After a share the kit reports
// as gone out, the server is asked whether today's share red packet still
// waits; a record of today then opens the red packet, any other answer says
// the share succeeded. Opened by class name with `shareImage` and
// `runnerModel`. Main thread.
#include <memory>
#include <string>

#include "foundation/sport/zv_run_model.h"
#include "platform/cloudupload/simple_uploader.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"
#include "rewards/redpacket/zv_draw_reward_view.h"
#include "sharing/share/zv_share_targets.h"
#include "shell/base/zv_base_view_controller.h"

class MSBaseResult;
class QiniuSimpleUploaderWrapper;
class ZVFormDataRequest;
namespace platform::gfx {
class Image;
}

class ZVWatermarkShareViewController : public ZVBaseViewController,
                                       public platform::cloudupload::UploaderDelegate,
                                       public ZVDrawRewardViewDelegate {
public:
    static constexpr const char* kClassName = "ZVWatermarkShareViewController";
    // Request numbers.
    static constexpr long kTopicMid = 1, kDrawMid = 7, kCheckMid = 8;

    ZVWatermarkShareViewController();
    static void registerScreen();

    // ---- set by the opener
    std::shared_ptr<platform::gfx::Image> shareImage;
    std::shared_ptr<ZVRunModel> runnerModel;

    // ---- controls
    std::shared_ptr<platform::ui::ScrollView> backSV;
    std::shared_ptr<platform::ui::ImageView> watermarkImageView;
    std::shared_ptr<platform::ui::View> shareBackView, shareStyleBackView, shareStyleNameView, waitView;
    std::shared_ptr<platform::ui::Label> mTitleLabel, alseShareToLabel;
    std::shared_ptr<platform::ui::Button> shareBtn, backBtn;

    // ---- state
    ZVShareTargetTable targets;
    int chooseShareIndex = 0;
    bool isShareOK = false;
    bool isAdaptView = false;
    bool isTodayRecord = false;
    int shareReward = 0;
    std::string shareContent;
    std::string shareUrl;  // a circle topic's link, when one was made
    std::shared_ptr<QiniuSimpleUploaderWrapper> uploader;
    std::string photoId;
    // A red-packet draw view a host put on the screen with this screen as its
    // delegate: its draw button draws the share red packet (the screen makes
    // none itself).
    std::shared_ptr<ZVDrawRewardView> drawRewardView;

    // ---- life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;
    void goBack() override;

    // ---- controls and steps
    void shareKindTapOn(int tag);
    void shareClick();
    void shareWithThirdparty();
    void checkShareReward();
    void shareOK();
    void drawShareRewardShow();
    void uploadDynamicTopicWithPicId(const std::string& picId);
    void drawRewardViewDrawRewardClick() override;
    void uploadSucceeded(const std::string& filePath, const Json& ret) override;
    void uploadFailed(const std::string& filePath, const platform::cloudupload::UploadError& error) override;

    // ---- answers
    void msDrawShareRewardFinished(const MSBaseResult& result);
    void msAddDynamicTopicFinished(const MSBaseResult& result);
    // The older form-request road of the topic (nothing on the screen starts
    // it): the answer of `topicRequest` keeps its "share_url" when its code is
    // "0" and starts the share; a failure ends the loading overlay.
    std::shared_ptr<ZVFormDataRequest> topicRequest;
    void requestFinished(platform::net::FormRequest& request) override;
    void requestFailed(platform::net::FormRequest& request) override;

    // The record ended today (start plus cost time, local days).
    static bool endedToday(const ZVRunModel& record);
    // "last_share_reward_time_<user id>".
    static std::string rewardDayKey();

private:
    void buildViews();
    void adaptView();
    int kind() const;
};
