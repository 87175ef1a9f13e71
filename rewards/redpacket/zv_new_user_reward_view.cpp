/*
 * Lays reward texts out as cells on a three-column board and moves a highlight through them on a
 * repeating timer until it stops on the chosen cell. showWithRewardArray resets the state and
 * builds the cells, selectStart sets the timer going, and selectReward makes one step per tick.
 * Each step reads selectIndex, isSelectFinish and isSelectFail to decide whether to go on, or to
 * stop and tell the delegate. One subclass runs round a ring with a start button in the centre,
 * the other through a plain grid.
 */
#include "rewards/redpacket/zv_new_user_reward_view.h"

#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {

// A cell's tag follows its entry, not its place: ring entry 5 has tag 105 but sits at grid
// position 7.
constexpr int kRewardCellTagBase = 100;
// Entry i of the ring takes this grid position: clockwise from the top-left.
constexpr int kRingPositions[8] = {0, 1, 2, 5, 8, 7, 6, 3};
constexpr int kCentrePosition = 4;

// Steps every 0.1 seconds and passes the chosen cell three times before stopping; the plain grid
// below steps every 0.15 seconds and passes it once.
const ZVRewardGridView::Style kNewUserStyle{true, 0.1, 3, true};
const ZVRewardGridView::Style kChooseStyle{false, 0.15, 1, false};

}  // namespace

// ---- the family

const Color& ZVRewardGridView::boardColor() {
    static const Color c = Color::rgb255(255, 74, 36);
    return c;
}

const Color& ZVRewardGridView::cellColor(bool highlighted) {
    static const Color normal = Color::rgb255(255, 228, 93), lit = Color::rgb255(249, 242, 207);
    return highlighted ? lit : normal;
}

const Color& ZVRewardGridView::cellTextColor(bool highlighted) {
    static const Color normal = Color::rgb255(255, 74, 36), lit = Color::rgb255(131, 84, 2);
    return highlighted ? lit : normal;
}

// The 28 is two side margins of 10 plus two gaps of 4; the 40 is two margins and two gaps of 10.
// On a 298 by 310 board cells are 90 by 90, and position 5 (column 2, row 1) starts at x 198, y
// 110.
Rect ZVRewardGridView::gridFrame(platform::Size board, int g) {
    const double a = (board.width - 28) / 3, b = (board.height - 40) / 3;
    return Rect::make((a + 4) * (g % 3) + 10, (b + 10) * (g / 3) + 10, a, b);
}

ZVRewardGridView::ZVRewardGridView(const Rect& frame, Style style) : ui::View(frame), style_(style) {
    setBackgroundColor(boardColor());
    layer().cornerRadius = 16;
}

void ZVRewardGridView::showWithRewardArray(const std::vector<std::string>& rewards) {
    // Ends a running spin first, so that the old timer does not step through the new cells.
    selectFinish();
    selectIndex = showIndex_ = nextIndex_ = repeatNumber_ = 0;
    isSelectFinish = isSelectFail = false;
    // Loops over a copy of the list, since removing a view changes the original.
    for (auto& v : std::vector<std::shared_ptr<ui::View>>(subviews())) v->removeFromSuperview();
    rewardViewArray.clear();
    const int count = static_cast<int>(rewards.size());
    const platform::Size board = bounds().size;
    for (int i = 0; i < count; ++i) {
        if (!style_.ring) {
            rewardViewArray.push_back(makeCell(rewards[static_cast<std::size_t>(i)], i, i));
            continue;
        }
        // With 6 rewards, all six get cells and the start control is added too. With 8, the last
        // gets no cell, leaving seven. With 9, eight get cells and the ninth is dropped for the
        // control. An empty list builds neither cells nor control.
        const bool last = i == count - 1;
        if (last && style_.startControl) makeStartControl(gridFrame(board, kCentrePosition));
        // The ring holds eight; a last entry that would be the eighth gives
        // its place to the start control.
        if (i <= 7 && !(last && i == 7))
            rewardViewArray.push_back(makeCell(rewards[static_cast<std::size_t>(i)], i, kRingPositions[i]));
    }
}

std::shared_ptr<ui::View> ZVRewardGridView::makeCell(const std::string& text, int entry, int position) {
    auto cell = ui::make<ui::View>(gridFrame(bounds().size, position));
    cell->layer().cornerRadius = 5;
    cell->tag = kRewardCellTagBase + entry;
    auto label = ui::makeLabel(cell->bounds(), 17, cellTextColor(false), ui::TextAlignment::Center);
    label->numberOfLines = 0;
    label->setText(text);
    cell->addSubview(label);
    addSubview(cell);
    // selectIndex was just reset to 0, and position 0 holds entry 0 in both layouts, so the first
    // cell starts lit, matching showIndex_.
    const bool lit = position == selectIndex;
    cell->setBackgroundColor(cellColor(lit));
    label->textColor = cellTextColor(lit);
    return cell;
}

void ZVRewardGridView::setCellLook(int element, bool highlighted) {
    if (element < 0 || element >= static_cast<int>(rewardViewArray.size())) return;
    auto& cell = rewardViewArray[static_cast<std::size_t>(element)];
    cell->setBackgroundColor(cellColor(highlighted));
    for (auto& sub : cell->subviews())
        if (auto* label = dynamic_cast<ui::Label*>(sub.get())) {
            label->textColor = cellTextColor(highlighted);
            label->setNeedsDisplay();
        }
}

// Clears only the fail flag; the finish flag and the landing count keep their values until
// showWithRewardArray resets them. Calling this during a spin reuses the timer and just brings the
// next step forward.
void ZVRewardGridView::selectStart() {
    isSelectFail = false;
    if (!selectTimer_) {
        auto weak = weakAs<ZVRewardGridView>();
        selectTimer_ = platform::Timer::scheduled(
            style_.stepSeconds, true,
            [weak](platform::Timer&) {
                if (auto self = weak.lock()) self->selectReward();
            },
            platform::RunLoopMode::Common);
        // Parked first, then moved to the present below, so the first step does not wait a full
        // interval.
        selectTimer_->setFireDate(platform::Timer::distantFuture());
    }
    selectTimer_->setFireDate(platform::now());
}

// Landings count only once isSelectFinish is set. With a limit of 3, the first three raise
// repeatNumber_ to 3 and the fourth stops; eight cells at 0.1 seconds make that 2.4 seconds after
// the first landing. selectIndex is an index into rewardViewArray, and a value without a cell is
// never landed on, so the spin would go on.
void ZVRewardGridView::selectReward() {
    if (rewardViewArray.empty()) {
        selectFinish();
        return;
    }
    nextIndex_ = (nextIndex_ + 1) % static_cast<int>(rewardViewArray.size());
    // The old cell is cleared before the new one is lit; with a single cell both are the same, and
    // the reverse order would leave it dark.
    setCellLook(showIndex_, false);
    if (isSelectFail) {
        // The start button is enabled and the timer stopped before the host hears of the failure.
        // No cell stays lit.
        afterFail();
        selectFinish();
        tellFail();
    } else {
        setCellLook(nextIndex_, true);
        if (isSelectFinish && nextIndex_ == selectIndex) {
            if (repeatNumber_ >= style_.landingsBeforeStop) {
                selectFinish();
                tellFinish();
            }
            ++repeatNumber_;
        }
    }
    showIndex_ = nextIndex_;
}

// Does nothing when no timer exists, so repeated calls are harmless. Dropping the pointer makes
// the next selectStart create a fresh timer.
void ZVRewardGridView::selectFinish() {
    if (!selectTimer_) return;
    selectTimer_->setFireDate(platform::Timer::distantFuture());
    selectTimer_->invalidate();
    selectTimer_.reset();
}

// ---- the new user's roulette

ZVNewUserRewardView::ZVNewUserRewardView(const Rect& frame) : ZVRewardGridView(frame, kNewUserStyle) {}

std::shared_ptr<ZVNewUserRewardView> ZVNewUserRewardView::initWithFrame(const Rect& frame) {
    return ui::make<ZVNewUserRewardView>(frame);
}

void ZVNewUserRewardView::makeStartControl(const Rect& frame) {
    // The bundle's picture when it has one; else a drawn gold disc.
    auto picture = std::make_shared<ui::ImageView>(ui::imageNamed("select_reward"));
    picture->setFrame(frame);
    picture->contentMode = ui::ContentMode::ScaleToFill;
    if (!picture->image) {
        const double side = std::min(frame.size.width, frame.size.height);
        auto disc =
            ui::make<ui::View>(Rect::make((frame.size.width - side) / 2, (frame.size.height - side) / 2, side, side));
        disc->setBackgroundColor(Color::rgb255(255, 200, 40));
        disc->layer().cornerRadius = side / 2;
        disc->layer().borderWidth = 3;
        disc->layer().borderColor = Color::rgb255(249, 242, 207);
        auto text =
            ui::makeLabel(disc->bounds(), platform::Font::boldSystemFont(22), boardColor(), ui::TextAlignment::Center);
        text->setText("抽奖");
        disc->addSubview(text);
        picture->addSubview(disc);
    }
    addSubview(picture);
    // A separate button over the same frame, added after the picture, takes the press whether the
    // image or the drawn disc is showing.
    startBtn = ui::makeButton(frame);
    startBtn->setEnabled(true);
    ui::addTarget(*startBtn, weakAs<ZVNewUserRewardView>(), &ZVNewUserRewardView::startSelectReward);
    addSubview(startBtn);
}

void ZVNewUserRewardView::startSelectReward() {
    auto host = delegate.lock();
    if (!host) return;
    // The press only informs the host; the highlight moves once selectStart is called. Without a
    // host the button stays enabled. After a finish it remains disabled, while a failure enables
    // it again and a rebuilt board gets a new one.
    host->chooseRewardStart();
    if (startBtn) startBtn->setEnabled(false);
}

void ZVNewUserRewardView::tellFinish() {
    if (auto host = delegate.lock()) host->chooseRewardViewFinish();
}

void ZVNewUserRewardView::tellFail() {
    if (auto host = delegate.lock()) host->chooseRewardViewFail();
}

void ZVNewUserRewardView::afterFail() {
    if (startBtn) startBtn->setEnabled(true);
}

// ---- the plain grid

ZVChooseRewardView::ZVChooseRewardView(const Rect& frame) : ZVRewardGridView(frame, kChooseStyle) {}

std::shared_ptr<ZVChooseRewardView> ZVChooseRewardView::initWithFrame(const Rect& frame) {
    return ui::make<ZVChooseRewardView>(frame);
}

void ZVChooseRewardView::tellFinish() {
    if (auto host = delegate.lock()) host->chooseRewardViewFinish();
}

void ZVChooseRewardView::tellFail() {
    if (auto host = delegate.lock()) host->chooseRewardViewFail();
}
