#pragma once
// The record data page (ZVPaceViewController): the record's average pace and
// total time above two pages switched by a two-segment control or a swipe:
// the ten figures the record screen hands over (detailDic) and the
// per-kilometre table (paceArray, entry 0 the zero entry). The share button
// shares a picture of the page with the distance text once the record is
// uploaded (ZVRecordShareEntry).
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/sport/zv_run_model.h"
#include "foundation/sport/zv_run_speed_model.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"
#include "shell/base/zv_base_view_controller.h"

namespace platform::gfx {
class Image;
}

class ZVRunSpeedCell : public platform::ui::TableViewCell {
public:
    explicit ZVRunSpeedCell(const std::string& reuseId);
    std::shared_ptr<platform::ui::Label> distanceLabel, costTimeLabel, paceLabel;
    void refreshUIWithModel(const ZVRunSpeedModel& model);
};

class ZVRideRecordDetailCell : public platform::ui::TableViewCell {
public:
    explicit ZVRideRecordDetailCell(const std::string& reuseId);
    std::shared_ptr<platform::ui::Label> nameLabel, dataLabel;
};

class ZVPaceViewController : public ZVBaseViewController,
                             public platform::ui::TableViewDataSource,
                             public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ZVPaceViewController";
    // The record screen opens the page by class name with `runnerModel`,
    // `paceArray` (the record's kilometre list) and `detailDic` (the figure
    // texts) as its properties by name.
    ZVPaceViewController();
    static void registerScreen();

    // ---- entry fields
    void setRunnerModel(std::shared_ptr<ZVRunModel> m) { runnerModel = std::move(m); }
    void setPaceArray(std::vector<ZVRunSpeedModel> a) { paceArray = std::move(a); }
    void setDetailDic(Json d) { detailDic = std::move(d); }
    std::shared_ptr<ZVRunModel> runnerModel;
    std::vector<ZVRunSpeedModel> paceArray;
    Json detailDic = Json::object();

    std::vector<std::string> detailKeyArray;
    Json dataNameDic = Json::object();
    const std::string paceCellID = "paceCellID", dataCellID = "dataCellID";
    bool isLayoutSubviews = false;

    // ---- views
    std::shared_ptr<platform::ui::SegmentedControl> sc;
    std::shared_ptr<platform::ui::ScrollView> backSV;
    std::shared_ptr<platform::ui::TableView> detailDataTV, paceTV;
    std::shared_ptr<platform::ui::View> paceBackView;
    std::shared_ptr<platform::ui::Label> avergePaceLabel, totalCostTimeLabel, avgPaceTitleLabel, durationTitleLabel;
    std::shared_ptr<platform::ui::Label> tblDistanceUnitTitleLabel, tblDurationTitleLabel, tblPaceTitleLabel;
    std::shared_ptr<platform::ui::Button> backBtn, shareBtn;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void msLangInit() override;

    void goback();
    void shareClick();
    void scChange();
    void mjViewLayoutInit();
    static std::string getAvgSpeedWithDistance(double distance, double costTime);
    static std::string totalTimeText(double costTime);
    static std::shared_ptr<platform::gfx::Image> getImageFromView(platform::ui::View& view);

    // tables
    int numberOfRows(platform::ui::TableView& table, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            const platform::ui::IndexPath& ip) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 34; }
    void scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView) override;
};
