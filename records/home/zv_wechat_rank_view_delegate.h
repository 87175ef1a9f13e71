#pragma once
// What the WeChat rank prompt reports: the user chose to open WeChat's sport
// rank, or closed the prompt. The prompt itself is a view of the social
// layer, loaded from its layout by the hook the wiring fills
// (ZVFootprintViewController::wechatRankViewLoader); it takes its delegate
// and hands out its picture area by name ("delegate", "imageBackView").
class ZVWechatRankViewDelegate {
public:
    static constexpr const char* kDelegateProperty = "delegate";
    static constexpr const char* kImageBackViewProperty = "imageBackView";

    virtual ~ZVWechatRankViewDelegate() = default;
    virtual void openWechatRank() = 0;
    virtual void closeWechatRank() = 0;
};
