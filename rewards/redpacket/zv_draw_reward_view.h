#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

class ZVDrawRewardViewDelegate {
public:
    virtual ~ZVDrawRewardViewDelegate() = default;
    // The draw button was pressed: the host draws the red packet itself.
    virtual void drawRewardViewDrawRewardClick() = 0;
    // Declared for hosts; the view does not send them.
    virtual void drawRewardViewDrawRewardCancel() {}
    virtual void drawRewardViewRewardGetClick() {}
    virtual void drawRewardViewRewardGetCancel() {}
};

// A red packet over a dimmed backdrop: closed (a draw button) or opened (the
// amount). The host draws and then shows the outcome (showOpened). Any close
// or get control fades the whole view out. Main thread.
class ZVDrawRewardView : public platform::ui::View {
public:
    static constexpr double kFadeSeconds = 0.3;

    explicit ZVDrawRewardView(const platform::Rect& frame);
    // Builds the controls and sets their texts (the layout's loading).
    static std::shared_ptr<ZVDrawRewardView> loadFromLayout(const platform::Rect& frame);
    void msLangInit();

    void drawRewardClick();
    void drawRewardCancel();
    void rewardGetClick();
    void rewardGetCancel();
    static constexpr double kOpenSeconds = 0.2;
    static constexpr double kOpenedShade = 0.3;
    // After a paid draw: the amount (fen, shown in yuan; "--" when it could
    // not be read), the closed red packet faded out, then the shade and the
    // opened one faded in.
    void showOpened(const std::optional<std::int64_t>& fen);

    std::shared_ptr<platform::ui::View> shadeBackView, drawRewardBackView, openRewardBackView;
    std::shared_ptr<platform::ui::Button> drawRewardBtn, rewarkGetBtn, drawCloseBtn, openCloseBtn;
    std::shared_ptr<platform::ui::Label> drawRewardTipLabel, rewardLabel, gotRewardLabel, gotRewardTipLabel;
    std::weak_ptr<ZVDrawRewardViewDelegate> delegate;

private:
    void build();
    void fadeOut(bool withOpened);
};
