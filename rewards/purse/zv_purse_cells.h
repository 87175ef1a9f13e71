#pragma once
#include <memory>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "rewards/wallet/zv_purse_model.h"

// One deal of a wallet's bill: its text on the left, the amount in yuan on
// the right, orange for money in and green for money out.
class ZVPurseDetailView : public platform::ui::View {
public:
    static constexpr double kRowHeight = 30;
    explicit ZVPurseDetailView(const platform::Rect& frame);
    void refreshUIWithModel(const ZVPurseModel& model);

    std::shared_ptr<platform::ui::Label> title, reward;
};

// One day of the bill: the date, then one deal row per deal.
class ZVPurseCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "purseCell";
    ZVPurseCell();
    static double heightFor(const ZVPurseDay& day) { return ZVPurseDetailView::kRowHeight * day.size() + 20; }
    void refreshUIWithArray(const ZVPurseDay& day, double height);
    std::vector<std::shared_ptr<ZVPurseDetailView>> detailViews() const;

    std::shared_ptr<platform::ui::Label> dateLabel;
};

// After the bill reloads: its pull-up footer moves under the new content,
// shows only under deals, and says so once every deal is held.
void ZVPurseBillFooterFollow(platform::ui::TableView& table, bool hasDeals, bool ended);

// The wallet screen's balance card: the red-packet money over an orange
// gradient and the withdraw button. msInit makes only what is missing.
class ZVBalanceCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "balanceCellId";
    static constexpr double kHeight = 200;
    ZVBalanceCell();
    void msInit();

    std::shared_ptr<platform::ui::View> bgView, line;
    std::shared_ptr<platform::ui::Label> mTitleLabel, balanceLabel;
    std::shared_ptr<platform::ui::Button> withdrawButton;
};
