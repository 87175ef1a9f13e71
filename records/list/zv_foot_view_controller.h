#pragma once
// The record list: a user's runs or rides, newest first, grouped by month,
// with the user's total distance and average pace above. For the signed-in
// user it shows the stored records, then brings the record table up to date
// from the server; another user's list shows the server's records only.
#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <vector>

#include "foundation/sport/zv_run_model.h"
#include "platform/ui/table_view.h"
#include "records/list/zv_foot_records.h"
#include "shell/base/zv_base_view_controller.h"

class UserModel;
class ZVSportMgr;

class ZVRunnerCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "runnerCell";
    ZVRunnerCell();
    void refreshUIWithRunnerModel(const ZVRunModel& model);

    std::shared_ptr<platform::ui::Label> monthDayLabel, distanceLabel, distanceUnitLabel, typeLabel, speedLabel,
        costTimeLabel;
    std::shared_ptr<platform::ui::ImageView> alertIV;
    std::shared_ptr<platform::ui::Button> detailBtn;
};

class ZVFootViewController : public ZVBaseViewController,
                             public platform::ui::TableViewDataSource,
                             public platform::ui::TableViewDelegate {
public:
    // Request numbers of the newest record and of the follow-up page.
    static constexpr std::int64_t kNewestMid = 3;
    static constexpr std::int64_t kPageMid = 4;

    ZVFootViewController();
    // The signed-in user's list when the id is the signed-in user's.
    static std::shared_ptr<ZVFootViewController> initWithUserId(const Json& userId);

    void setShowType(int type) { showType = type; }
    void setNick(const std::string& n) { nick = n; }

    bool isMyInfo = true;
    std::shared_ptr<UserModel> userModel;
    int showType = 0;
    std::string nick;
    std::vector<ZVRunModelList> runArray;
    std::vector<std::int64_t> monthRunMileArray;
    bool isFirstWillAppear = true;

    std::shared_ptr<platform::ui::TableView> myFootDataTV;
    std::shared_ptr<platform::ui::Label> titleLabel, mileageLabel, averageSpeedLabel, avgPaceTitleLabel;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    void msGetRunnerInfoFinished(const Json& data, bool success, std::int64_t mid);
    void initRunnerArrayWithArray(const ZVRunModelList& records);

    // Table.
    int numberOfSections(platform::ui::TableView&) override;
    int numberOfRows(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath&) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 80; }
    double heightForHeader(platform::ui::TableView&, int) override { return 20; }
    std::shared_ptr<platform::ui::View> viewForHeader(platform::ui::TableView&, int section) override;

private:
    void loadList();
    void sendNewest();
    void handleRunnerInfoWithDictionary(const Json& data, std::int64_t mid);
    void getRunInfoWithTotalCnt(std::int64_t totalCnt, double lastRunnerId);
    void sendPage(ZVFootRecords::FollowUpPage page);
    std::shared_ptr<ZVSportMgr> sport_;
    // The follow-up in progress: the server's count and the page asked last.
    std::int64_t serverTotal_ = 0;
    ZVFootRecords::FollowUpPage page_;
};
