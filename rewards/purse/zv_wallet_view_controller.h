#pragma once
#include <memory>

#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "shell/base/zv_m_base_view_controller.h"

// The wallet outside Chinese: a dark screen with the red-packet money on an
// orange card with its withdraw button, and the bill by day below, drawn
// straight from the wallet manager, which it empties and reloads at every
// appearance. Opened by the Me tab by class name. Main thread.
class ZVWalletViewController : public ZVMBaseViewController,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ZVWalletViewController";
    static constexpr const char* kPurseCellId = "purseCellId";

    ZVWalletViewController();
    static void registerScreen();

    std::shared_ptr<platform::ui::View> topView;
    std::shared_ptr<platform::ui::Label> titleLabel;
    std::shared_ptr<platform::ui::Button> backBtn;
    std::shared_ptr<platform::ui::TableView> tableView;

    void withdraw();
    void clickToGoBack();
    void getRewardDetail();
    void msGetUserRewardWithUserIdFinished();
    void msGetUserRewardDetailWithUserIdFinished();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void msComInit() override;
    void msBind() override;
    void msStyleInit() override;
    void msLangInit() override;

    int numberOfSections(platform::ui::TableView&) override { return 2; }
    int numberOfRows(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath&) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override;
    double heightForHeader(platform::ui::TableView&, int section) override;
    double heightForFooter(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::View> viewForHeader(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::View> viewForFooter(platform::ui::TableView&, int section) override;
};
