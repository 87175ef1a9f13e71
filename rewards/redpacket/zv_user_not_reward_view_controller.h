#pragma once
#include <memory>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "shell/base/zv_m_base_view_controller.h"

class MSBaseResult;
class ZVNotRewardModel;

// One red packet not drawn yet: what was achieved, its figure, and a draw
// button that posts "NTF_CELL_DRAW_NOT_REWARD" with the row's model.
class ZVUserNotRewardCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "notRewardCellID";
    static constexpr const char* kDrawNotification = "NTF_CELL_DRAW_NOT_REWARD";
    static constexpr double kRowHeight = 64;

    ZVUserNotRewardCell();
    void handleViewWithModel(const std::shared_ptr<ZVNotRewardModel>& model);
    void drawReward();

    std::shared_ptr<platform::ui::Label> rewardTitle, contentBeforeLabel, contentNumberLabel, contentAfterLabel;
    std::shared_ptr<platform::ui::Button> drawRewardBtn;
    std::shared_ptr<ZVNotRewardModel> model;

private:
    void layoutContent();
    bool drawWired_ = false;
};

// The red packets the user earned in challenges and has not drawn: one row
// each from the wallet manager's list, a draw button per row that opens the
// red-packet popup, the list asked again after every draw. Pushed by the
// home screen by class name. Main thread.
class ZVUserNotRewardViewController : public ZVMBaseViewController,
                                      public platform::ui::TableViewDataSource,
                                      public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ZVUserNotRewardViewController";
    static constexpr std::int64_t kListRequestMid = 2;

    ZVUserNotRewardViewController();
    static void registerScreen();

    void getUserNotReward();
    void getUserNotRewardFinished();
    void drawRewardWithModel(const std::shared_ptr<ZVNotRewardModel>& model);
    void goBack();
    // The challenge's name as the popup shows it.
    static std::string challengeName(unsigned type);

    std::shared_ptr<platform::ui::TableView> rewardTabelView;
    std::shared_ptr<platform::ui::Label> noNotRewardTitle;
    std::shared_ptr<platform::ui::Button> backBtn;

    // ---- set-up
    void loadView() override;
    void viewDidLoad() override;
    void msComInit() override;
    void msBind() override;
    void msStyleInit() override;
    void msLangInit() override;

    // ---- table
    int numberOfRows(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath&) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override {
        return ZVUserNotRewardCell::kRowHeight;
    }
};
