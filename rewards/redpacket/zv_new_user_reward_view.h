#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/view.h"

namespace platform {
class Timer;
}

// What a roulette tells its host; every operation is optional.
class ZVNewUserRewardViewDelegate {
public:
    virtual ~ZVNewUserRewardViewDelegate() = default;
    // The user pressed start: the host starts the turning and sends the draw.
    virtual void chooseRewardStart() {}
    // Stopped on the prize the host named.
    virtual void chooseRewardViewFinish() {}
    // Stopped after the host reported a failed draw.
    virtual void chooseRewardViewFail() {}
};

class ZVChooseRewardViewDelegate {
public:
    virtual ~ZVChooseRewardViewDelegate() = default;
    virtual void chooseRewardStart() {}
    virtual void chooseRewardViewFinish() {}
    virtual void chooseRewardViewFail() {}
};

// A red board with a 3 x 3 grid of prize cells whose highlight steps from
// cell to cell on a timer until the host knows the prize, then lands on it a
// set number of times more and stops there. The two kinds differ only in the
// rows of their Style. Main thread.
class ZVRewardGridView : public platform::ui::View {
public:
    struct Style {
        bool ring;               // entries around the centre (start control inside) or row by row
        double stepSeconds;      // one highlight step
        int landingsBeforeStop;  // landings on the known prize that pass before it stops
        bool startControl;
    };
    static const platform::Color& boardColor();
    static const platform::Color& cellColor(bool highlighted);
    static const platform::Color& cellTextColor(bool highlighted);
    // Where grid position g (0..8, row by row) lies on a board of that size.
    static platform::Rect gridFrame(platform::Size board, int g);

    // Rebuilds the grid from the prize texts and returns to idle.
    void showWithRewardArray(const std::vector<std::string>& rewards);
    // Starts the turning; the first step comes at once.
    void selectStart();
    // One step of the highlight (the timer's work).
    void selectReward();
    // Stops the turning; the highlight stays where it is.
    void selectFinish();
    // Stops the turning like selectFinish (hosts set isSelectFail instead).
    void selectFail() { selectFinish(); }
    // Whether the prize of an entry has a cell the highlight can stop on.
    bool hasCellForIndex(int index) const { return index >= 0 && index < static_cast<int>(rewardViewArray.size()); }
    bool isTurning() const { return selectTimer_ != nullptr; }
    // The cell the highlight is on.
    int highlightedIndex() const { return showIndex_; }

    std::vector<std::shared_ptr<platform::ui::View>> rewardViewArray;
    int selectIndex = 0;
    bool isSelectFinish = false;
    bool isSelectFail = false;

protected:
    ZVRewardGridView(const platform::Rect& frame, Style style);
    virtual void tellFinish() = 0;
    virtual void tellFail() = 0;
    virtual void afterFail() {}
    // Builds the start control at the centre (ring kinds).
    virtual void makeStartControl(const platform::Rect&) {}

private:
    std::shared_ptr<platform::ui::View> makeCell(const std::string& text, int entry, int position);
    void setCellLook(int element, bool highlighted);

    Style style_;
    int showIndex_ = 0, nextIndex_ = 0, repeatNumber_ = 0;
    std::shared_ptr<platform::Timer> selectTimer_;
};

// The new user's prize roulette: prizes around the ring clockwise from the
// top-left corner, the start control in the centre.
class ZVNewUserRewardView : public ZVRewardGridView {
public:
    explicit ZVNewUserRewardView(const platform::Rect& frame);
    static std::shared_ptr<ZVNewUserRewardView> initWithFrame(const platform::Rect& frame);

    // The start button's action: asks the host and disables itself.
    void startSelectReward();

    std::weak_ptr<ZVNewUserRewardViewDelegate> delegate;
    std::shared_ptr<platform::ui::Button> startBtn;

protected:
    void tellFinish() override;
    void tellFail() override;
    void afterFail() override;
    void makeStartControl(const platform::Rect& frame) override;
};

// The plain grid of the same family, slower and quicker to stop; no start
// control, the host starts it.
class ZVChooseRewardView : public ZVRewardGridView {
public:
    explicit ZVChooseRewardView(const platform::Rect& frame);
    static std::shared_ptr<ZVChooseRewardView> initWithFrame(const platform::Rect& frame);

    std::weak_ptr<ZVChooseRewardViewDelegate> delegate;

protected:
    void tellFinish() override;
    void tellFail() override;
};
