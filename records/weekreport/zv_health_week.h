#pragma once
// The weekly health report: a pager of one page per week the server keeps a
// report for (the newest on the right), each page with the week's score,
// running and step bars, calories with a food equivalent and two day-by-day
// bar tables; a page's picture is shared with a link to it posted in the
// social circle. Main thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/hooks/zv_hook.h"
#include "platform/cloudupload/simple_uploader.h"
#include "platform/runtime/json.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/pager/view_pager_controller.h"

class MSBaseResult;
class QiniuSimpleUploaderWrapper;
namespace platform::gfx {
class Image;
}

inline constexpr const char* HEALTH_WEEK_CONTENT_SHARE = "HEALTH_WEEK_CONTENT_SHARE";

// One week's answer, each field as the server sent it (null when missing).
struct ZVHealthWeekModel {
    Json status, distances, daysDistances, steps, daysSteps, rank, flag, beginTime, endTime, caloric, weekCnt, score;
    static ZVHealthWeekModel initWithDic(const Json& dic);
};

// The object of HEALTH_WEEK_CONTENT_SHARE.
struct ZVHealthWeekShare {
    std::shared_ptr<platform::gfx::Image> shareImage;
    std::size_t shareIndex = 0;
};

// Texts and pictures of a page that do not depend on its views.
struct ZVHealthWeekTexts {
    struct Grade {
        std::string grade, text;
    };
    static Grade gradeFor(std::int64_t score, std::size_t index);
    struct Food {
        double divisor;
        const char* unit;
        const char* image;
    };
    static Food foodFor(const Json& sex, std::size_t index);
    static double calorieFontSize(std::int64_t caloric);
    // The ratio text and its font size.
    static std::pair<std::string, double> ratioText(double ratio);
    // The best day (1..7) of a day dictionary: the first with the largest value above 0.
    static std::optional<int> bestDay(const Json& days, bool integerValues);
    // The reward day stored for the signed-in user is today or later.
    static bool rewardTakenToday();
    static std::string rewardDayKey();
};

// Pictures drawn in code: the best-day markers, the food pictures, the QR card.
struct ZVHealthWeekArt {
    static std::shared_ptr<platform::gfx::Image> named(const std::string& name);
};

class ZVHealthWeekContentViewController : public ZVBaseViewController {
public:
    static constexpr const char* kClassName = "ZVHealthWeekContentViewController";
    static constexpr double kTableBarSpan = 115;
    static constexpr double kTableBottom = 165;

    void setIndex(std::size_t i) { index = i; }
    std::size_t index = 0;
    std::shared_ptr<ZVHealthWeekModel> model;
    bool isHandleTable = false;

    std::shared_ptr<platform::ui::ScrollView> contentSV;
    std::shared_ptr<platform::ui::View> contentView, runDistanceProgress, walkStepProgress, weekDayView,
        runTableBackView, walkTableBackView, progressBackView, runProgressBackView, walkProgressBackView, noDataView,
        calorieBackView;
    std::shared_ptr<platform::ui::ImageView> headerIV, calorieFoodImageView;
    std::shared_ptr<platform::ui::Label> gradeLabel, gradeTextLabel, weekLabel, runDistanceLabel, walkStepLabel,
        calorieLabel, calorieRankLabel, calorieRatioLabel, unitLabel;
    std::shared_ptr<platform::ui::Button> shareBtn;
    double runProgressViewLayoutHeight = 90, walkProgressViewLayoutHeight = 90, runTableLayoutHeight = 170,
           walkTableLayoutHeight = 170, runProgressLayoutWidth = 0, walkProgressLayoutWidth = 0,
           runDistanceLabelLayoutWidth = 0, walkStepLabelLayoutWidth = 0;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void msBindHttpNotifycation() override;

    void getUserWeekWithCnt(std::size_t cnt);
    void msGetUserWeekFinished(const std::shared_ptr<MSBaseResult>& result);
    void refreshViewWithHealthWeekModel(std::shared_ptr<ZVHealthWeekModel> m);
    void hangleTable();
    void handleRunTable();
    void handleWalkTable();
    void shareClick();
    static std::shared_ptr<platform::gfx::Image> mergerImage(const platform::gfx::Image& photo,
                                                             const platform::gfx::Image& qr, double screenWidth);
    void updateShareTitle();
    // Lays the sections out from the heights above.
    void layoutReport();

private:
    void drawDayTable(platform::ui::View& box, const Json& days, bool steps);
};

class ZVHealthWeekPagerController : public ViewPagerController,
                                    public ViewPagerDataSource,
                                    public ViewPagerDelegate,
                                    public platform::cloudupload::UploaderDelegate {
public:
    static constexpr const char* kClassName = "ZVHealthWeekPagerController";
    static constexpr const char* kRewardScreenClass = "ZVRewardViewController";
    static constexpr std::int64_t kCountMid = 1;
    static constexpr std::int64_t kShareReportMid = 9;
    static constexpr std::int64_t kCirclePostMid = 2;
    static constexpr std::int64_t kRewardCheckMid = 9;
    static constexpr const char* kShareFile = "zelvo_health.png";

    // Where a share goes: screen, picture, title, text, link (empty: none),
    // share type. Filled by the wiring with the share service.
    using Share =
        std::function<void(const std::shared_ptr<platform::ui::ViewController>&, std::shared_ptr<platform::gfx::Image>,
                           const std::string& title, const std::string& text, const std::string& url, int shareType)>;
    static ZVHookFor<Share>& socialShare();
    static void setSocialShare(Share share) { socialShare() = std::move(share); }

    // ---- pages
    bool isGetUserWeek = false;
    std::size_t numberOfTabs = 0;
    std::shared_ptr<platform::ui::View> waitView;
    std::shared_ptr<platform::ui::Label> noDataLabel, mTitleLabel;
    std::shared_ptr<platform::ui::Button> backBtn;
    std::shared_ptr<platform::ui::View> titleBarView;  // the title and back, kept in front of the pages

    // ---- share
    std::shared_ptr<platform::gfx::Image> shareImage;
    std::size_t shareIndex = 0;
    std::optional<std::string> shareUrl;
    std::map<std::string, std::string> shareUrlDic;
    std::shared_ptr<QiniuSimpleUploaderWrapper> uploader;
    std::string photoId;
    int shareReward = 0;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void didRotate(int fromOrientation) override;
    void msBindHttpNotifycation() override;

    void msGetUserWeekFinished(const std::shared_ptr<MSBaseResult>& result);
    void loadContentWithCnt(std::size_t cnt);
    void jumpToLastIndex();
    void hiddenWaitView();

    void contentShare(const std::shared_ptr<ZVHealthWeekShare>& share);
    void askToPostToCircle();
    void shareToDynamic();
    void uploadDynamicTopicWithPicId(const std::string& picId);
    void msAddDynamicTopicFinished(const std::shared_ptr<MSBaseResult>& result);
    void shareWithThirdparty();
    void shareFinish();
    void checkShareReward();
    void msDrawShareRewardFinished(const std::shared_ptr<MSBaseResult>& result);
    void shareOK();
    void drawShareRewardShow();

    // ---- data source and delegate of the pager
    std::size_t numberOfTabsForViewPager(ViewPagerController&) override { return numberOfTabs; }
    std::shared_ptr<platform::ui::View> viewForTabAtIndex(ViewPagerController&, std::size_t index) override;
    std::optional<std::shared_ptr<platform::ui::ViewController>> contentViewControllerForTabAtIndex(
        ViewPagerController&, std::size_t index) override;
    bool didChangeTabToIndex(ViewPagerController&, std::size_t index) override;
    std::optional<double> valueForOption(ViewPagerController&, int option, double defaultValue) override;
    std::optional<platform::Color> colorForComponent(ViewPagerController&, int component,
                                                     const platform::Color& defaultColor) override;

    // ---- uploader
    void uploadSucceeded(const std::string& filePath, const Json& ret) override;
    void uploadFailed(const std::string& filePath, const platform::cloudupload::UploadError& error) override;

private:
    std::shared_ptr<platform::Timer> jumpTimer_;
};

// The week report's screens (the pager and its pages), opened by class name.
void ZVRegisterWeekReportScreens();
