#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/scroll_view.h"
#include "rewards/medal/zv_honor_model.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/base/zv_request_tickets.h"

class MSBaseResult;

// The medal hall: the signed-in user's medals on two pages of shelves, the
// owned ones and the others (earned ones to collect, then those in
// progress). A collect button collects an earned medal and shows the medal
// unlocked popup; a tap on a medal opens the medal detail, which browses the
// hall's order. Each Me screen keeps one hall and pushes it again; it loads
// on its first appearance and for a user other than the one it shows, and
// again on a pull, on "NTF_ACTION_GET_USER_HONER" and after a collect.
// Main thread.
class ZVUserHonorViewController : public ZVBaseViewController, public platform::ui::ScrollViewDelegate {
public:
    static constexpr const char* kClassName = "ZVUserHonorViewController";
    static constexpr const char* kReloadNotification = "NTF_ACTION_GET_USER_HONER";
    static constexpr double kRowPitch = 120;
    static constexpr double kBarHeight = 64;

    ZVUserHonorViewController();
    static void registerScreen();

    // ---- the medals
    ZVHonorList honorArray, honorHasGetArray, honorCanGetArray, honorInGetArray;
    std::shared_ptr<ZVHonorList> honorOrderArray = std::make_shared<ZVHonorList>();
    std::map<std::string, std::string> honorColorSmallDic, honorBlackSmallDic;
    std::shared_ptr<ZVHonorModel> drawModel;
    bool isFirstLoad = false;

    // ---- views
    std::shared_ptr<platform::ui::ScrollView> backSV, hasGetSV, noGetSV;
    std::shared_ptr<platform::ui::SegmentedControl> honorSC;
    std::shared_ptr<platform::ui::View> hasGetContentView, noGetContentView;
    std::shared_ptr<platform::ui::Button> backBtn;
    double hasGetHonorBackViewLayoutHeight = 0, noGetHonorBackViewLayoutHeight = 0;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void msBindHttpNotifycation() override;

    void getUserHonor();
    void getUserHonorFinish(const std::shared_ptr<MSBaseResult>& result);
    void operateUserHonorFinish(const std::shared_ptr<MSBaseResult>& result);
    void handleHonorInfo();
    ZVHonorList honorArrayWithStatus(std::int64_t status) const;
    void honorChange();
    void getMedalClick(int index);
    // Opens the detail on the medal at that place of the hall's order.
    void openMedal(std::size_t orderIndex);
    void scrollViewDidEndDecelerating(platform::ui::ScrollView& scroll) override;
    void goBack() override;

    // Columns for a screen that wide: its width in hundreds of points.
    static int columnsFor(double width) { return static_cast<int>(width) / 100; }

private:
    enum Request : int { kLoad = 1, kCollect = 2 };
    void drawPage(platform::ui::View& page, std::size_t medals, double& height);
    std::shared_ptr<platform::ui::ImageView> medalPicture(const ZVHonorModel& m, bool owned,
                                                          const platform::Rect& frame);
    void addMedalTap(platform::ui::View& view, std::size_t orderIndex);

    ZVRequestTickets tickets_;
    // The user the shown medals are of.
    Json shownUser_;
};
