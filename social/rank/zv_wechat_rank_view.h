#pragma once
// The prompt the home tab shows to lead the user to WeChat's sport rank: a
// dimmed overlay with a picture card, an open and a close control, both
// reported to the delegate (the home tab). Opening records the analytics
// event "wechatRank" first, delegate or not. Loaded from the layout named
// after the class. Main thread.
#include <memory>

#include "platform/ui/controls.h"
#include "platform/ui/view.h"
#include "records/home/zv_wechat_rank_view_delegate.h"

class ZVWechatRankView : public platform::ui::View {
public:
    static constexpr const char* kClassName = "ZVWechatRankView";
    static constexpr const char* kEventName = "wechatRank";

    ZVWechatRankView();
    // Registers the layout; run by the wiring.
    static void registerNib();
    // A new prompt built from its layout; null when the layout is unknown.
    static std::shared_ptr<platform::ui::View> loadFromNib();

    // The picture card, which the host positions.
    std::shared_ptr<platform::ui::View> imageBackView;
    std::weak_ptr<ZVWechatRankViewDelegate> delegate;
    std::shared_ptr<platform::ui::Label> titleLabel, contentLabel;
    std::shared_ptr<platform::ui::Button> openBtn, closeBtn;

    // Layout actions of the open ("wechatRank:") and close
    // ("wechatRankClose:") controls.
    void wechatRank();
    void wechatRankClose();
};
