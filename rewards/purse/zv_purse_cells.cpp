/*
 * Draws the rows of a wallet's bill and the balance card. A ZVPurseCell holds one day: it drops
 * the deal rows of its last use and builds one ZVPurseDetailView per deal, which fills its own
 * labels from the model. The table's owner passes in the height, and it has to be the one
 * heightFor gives for the same day. The balance card builds its views once and leaves the amount
 * and the button's action to the screen. ZVPurseBillFooterFollow comes after a reload, when the
 * content has its new size.
 */
#include "rewards/purse/zv_purse_cells.h"

#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/util/time_conversion.h"
#include "foundation/util/zv_money.h"
#include "platform/ui/makers.h"
#include "platform/ui/window.h"
#include "platform/widgets/refresh.h"
#include "rewards/redpacket/zv_red_packet_look.h"
#include "shell/uikit/zv_bg_view.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {

const Color kPurseIncome = Color::rgb255(255, 121, 0);
const Color kPurseOutgo = Color::rgb255(28, 192, 25);

}  // namespace

// ---- one deal

ZVPurseDetailView::ZVPurseDetailView(const Rect& frame) : ui::View(frame) {
    const double W = frame.width();
    title = ui::makeLabel(Rect::make(15, 0, W - 135, kRowHeight), 14, Color::rgb255(51, 51, 51));
    reward = ui::makeLabel(Rect::make(W - 120, 0, 105, kRowHeight), 15, kPurseIncome, ui::TextAlignment::Right);
    addSubview(title);
    addSubview(reward);
}

void ZVPurseDetailView::refreshUIWithModel(const ZVPurseModel& model) {
    title->setText(model.title);
    // A missing amount counts as 0 for the colour alone, so it is green while the text shows the
    // unreadable mark. Only amounts above zero are orange: 500 fen, which is 5 yuan, is orange and
    // -500 is green.
    const std::int64_t fen = model.reward.value_or(0);
    // A deal whose amount could not be read shows no figure, not 0.00.
    reward->setText(model.reward ? MSFormatv(MSLocalizedString("common.money.format"), ZVRedPacketLook::yuan(fen))
                                 : std::string(ZVMoney::kUnreadable));
    reward->textColor = fen > 0 ? kPurseIncome : kPurseOutgo;
}

// ---- one day

ZVPurseCell::ZVPurseCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
    const double W = ui::Screen::bounds().width();
    setFrame(Rect::make(0, 0, W, 50));
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    setBackgroundColor(Color::white());
    dateLabel =
        ui::makeLabel(Rect::make(W - 115, 0, 100, 16), 11, Color::rgb255(153, 153, 153), ui::TextAlignment::Right);
    contentView()->addSubview(dateLabel);
}

void ZVPurseCell::refreshUIWithArray(const ZVPurseDay& day, double height) {
    const double W = frame().width();
    setFrame(Rect::make(0, 0, W, height));
    // A reused cell still carries the rows of the day it showed before, and they would stay under
    // the new ones. detailViews returns its own list, so taking views out does not disturb the
    // loop.
    for (const auto& v : detailViews()) v->removeFromSuperview();
    for (std::size_t i = 0; i < day.size(); ++i) {
        // Rows start 5 below the top and are 30 high: three deals lie at 5, 35 and 65 and end at
        // 95. heightFor gives 3 * 30 + 20 = 110 for them, which leaves 15 free below.
        auto row = std::make_shared<ZVPurseDetailView>(Rect::make(
            0, 5 + ZVPurseDetailView::kRowHeight * static_cast<double>(i), W, ZVPurseDetailView::kRowHeight));
        row->refreshUIWithModel(*day[i]);
        contentView()->addSubview(row);
        if (i == 0) dateLabel->setText(TimeConversion::getMonthDayWithSecond(day[i]->time.value_or(0)));
    }
    // The day's date heads its deals: at the cell's top right edge, over the
    // first deal's amount.
    dateLabel->setFrame(Rect::make(W - 115, 0, 100, 14));
    dateLabel->textAlignment = ui::TextAlignment::Right;
}

// Picks the deal rows by type from the content's subviews, so the date label is passed over and
// survives a refill.
std::vector<std::shared_ptr<ZVPurseDetailView>> ZVPurseCell::detailViews() const {
    std::vector<std::shared_ptr<ZVPurseDetailView>> out;
    for (const auto& v : contentView()->subviews())
        if (auto d = std::dynamic_pointer_cast<ZVPurseDetailView>(v)) out.push_back(d);
    return out;
}

void ZVPurseBillFooterFollow(ui::TableView& table, bool hasDeals, bool ended) {
    auto* footer = platform::widgets::LoadMoreFooter::of(table);
    if (!footer) return;
    footer->setHidden(!hasDeals);
    if (ended) {
        footer->endRefreshingWithNoMoreData();
    } else {
        // Takes back an earlier end mark, so that a bill that was cleared and starts again can be
        // pulled further.
        footer->resetNoMoreData();
    }
    footer->layoutSubviews();
}

// ---- the balance card

ZVBalanceCell::ZVBalanceCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
    setFrame(Rect::make(0, 0, ui::Screen::bounds().width(), kHeight));
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    msInit();
}

// Runs from the constructor and again when the wallet screen hands out the cell, hence the guard
// on each part. The frame must be set before, since the widths come from it, and bgView must exist
// before the parts placed in it.
void ZVBalanceCell::msInit() {
    const double W = frame().width();
    if (!bgView) {
        auto bg = std::make_shared<ZVBgView>(Rect::make(0, 0, W, kHeight));
        bg->setBackgroundColor(Color::rgb255(253, 134, 37));
        bg->setGradientColors(std::vector<Color>{Color::rgb255(253, 135, 37), Color::rgb255(252, 80, 32)});
        bgView = bg;
        addSubview(bgView);
    }
    if (!mTitleLabel) {
        mTitleLabel = ui::makeLabel(Rect::make(15, 18, W - 30, 16), 16, Color::white());
        mTitleLabel->setText(MSLocalizedString("ZVBlanceCell.titleLabel.text"));
        bgView->addSubview(mTitleLabel);
    }
    if (!balanceLabel) {
        balanceLabel = ui::makeLabel(Rect::make(15, 53, W - 30, 64), 65, Color::white());
        bgView->addSubview(balanceLabel);
    }
    if (!line) {
        line = ui::make<ui::View>(Rect::make(0, 138, W, 0.5));
        line->setBackgroundColor(Color::rgb255(253, 135, 73));
        bgView->addSubview(line);
    }
    if (!withdrawButton) {
        withdrawButton =
            ui::makeButton(Rect::make((W - 120) / 2, 149, 120, 40), Color::white(), Color::rgb255(255, 224, 53));
        withdrawButton->layer().cornerRadius = 5;
        withdrawButton->setClipsToBounds(true);
        withdrawButton->setTitle(MSLocalizedString("ZVBlanceCell.withdrawButton.title"));
        bgView->addSubview(withdrawButton);
    }
}
