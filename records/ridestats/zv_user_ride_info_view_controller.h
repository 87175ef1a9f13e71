#pragma once
// The signed-in user's cycling summary: the server's lifetime ride totals,
// the first ride kept on the device, a bar chart of the ride kilometres of
// the last eight days from the device's database, and the way into the
// sport calendar of rides. Main thread.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/json_fwd.h"
#include "platform/ui/scroll_view.h"
#include "shell/base/zv_base_view_controller.h"

class MSBaseResult;

// The server's ride totals of one kind, as answered.
struct ZVUserSportStatModel {
    std::int64_t totalTime = 0;  // s
    std::int64_t kindId = 0;
    double maxDistance = 0;  // m
    std::int64_t flag = 0;
    std::int64_t totalCnt = 0;
    double totalDistance = 0;  // m
    std::string msg;
    static ZVUserSportStatModel fromDic(const Json& dic);
};

class ZVUserRideInfoViewController : public ZVBaseViewController {
public:
    static constexpr const char* kClassName = "ZVUserRideInfoViewController";
    static constexpr std::int64_t kRideKind = 3;
    static constexpr double kChartBottom = 190;
    static constexpr double kChartBarSpan = 160;
    static void registerScreen();

    ZVUserRideInfoViewController();

    // ---- state
    std::string getUserSportStatUUID;
    std::optional<std::int64_t> totalCnt;
    std::vector<std::string> weekArray;                      // "MM.dd", oldest first
    std::map<std::string, std::string> weekDayIdDictionary;  // caption -> "yyyy-MM-dd"
    std::map<std::string, std::int64_t> dayMileDictionary;   // "yyyy-MM-dd" -> whole metres

    // ---- views
    std::shared_ptr<platform::ui::ScrollView> scrollView;
    std::shared_ptr<platform::ui::View> personInfoBackView, rideNearInfoView, recordDateView;
    std::shared_ptr<platform::ui::Label> totalDistanceLabel, totalTimeLabel, maxDistanceLabel, totalCntLabel,
        firstRecordLabel, bestDayLabel;
    std::shared_ptr<platform::ui::Button> allRideBtn;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    void msGetUserSportStatFinished(const std::shared_ptr<MSBaseResult>& result);
    void initDayCycleInfo(double now);
    void initWeekInfo(double now);
    void handleRideTable();
    void allRideRecord();

    // ---- texts
    static std::string totalTimeText(std::int64_t seconds);
    static std::string firstRideText(std::optional<std::int64_t> earliestStart);

private:
    std::vector<std::shared_ptr<platform::ui::Label>> captions_;
};
