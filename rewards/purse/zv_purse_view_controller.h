#pragma once
#include <memory>

#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "rewards/wallet/zv_purse_model.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/base/zv_request_tickets.h"

class MSBaseResult;
class UserModel;
class ZVDrawStyleViewController;

// The wallet as the Chinese Me page shows it: red-packet money and cash side
// by side, each with its withdraw button, the partner's finance panel when the
// online configuration shows it, and the bill by day, 20 deals a page. Every
// appearance (a return from a withdrawal too) loads totals and bill afresh;
// the totals go into the wallet manager, which the withdrawal form checks
// amounts against. Opened by the Me page by class name. Main thread.
class ZVPurseViewController : public ZVBaseViewController,
                              public platform::ui::TableViewDataSource,
                              public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ZVPurseViewController";
    static constexpr double kHeaderHeight = 146, kHeaderWithPartnerHeight = 210;

    ZVPurseViewController();
    static void registerScreen();

    // ---- controls
    std::shared_ptr<platform::ui::Label> mTitleLabel, rewardTitleLabel, totalReward, cashTitleLabel, totalCashLabel,
        jrqlcTitleLabel, jrqTipLabel, dealListTitleLabel, dealLIstTipLabel;
    std::shared_ptr<platform::ui::View> headerView, rewardBackView, cashBackView, jrqBackView, waitView;
    std::shared_ptr<platform::ui::Button> backBtn, applyDrawRewardBtn, applyDrawCashBtn;
    std::shared_ptr<platform::ui::TableView> rewardDetailTV;

    // ---- actions
    void applyDrawRewardClick();
    void applyDrawCash();
    void jrqClick();
    void goBack() override;
    void getReward();
    void getRewardDetail();

    const ZVPurseDealList& deals() const { return deals_; }
    const std::shared_ptr<ZVDrawStyleViewController>& drawRewardVC() const { return drawRewardVC_; }

    // ---- life cycle
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    // ---- table
    int numberOfRows(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath&) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override;

private:
    void getRewardFinished(const MSBaseResult& result);
    void getRewardDetailFinished(const MSBaseResult& result);
    void openDrawStyle(int moneyType);
    void layoutHeader();

    std::shared_ptr<UserModel> userModel_;
    std::shared_ptr<ZVDrawStyleViewController> drawRewardVC_;
    ZVPurseDealList deals_;
    std::optional<ZVPurseDealList::Page> pageAsked_;
    bool isGetDetail_ = false;
    ZVRequestTickets tickets_;
};
