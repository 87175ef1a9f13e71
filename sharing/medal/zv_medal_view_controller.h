#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "rewards/medal/zv_honor_model.h"
#include "sharing/medal/zv_medal_share_screen.h"

// The medal detail: one medal of the hall large, with its name, its text,
// its progress while in progress, steps to the previous and next medal of
// the hall's order, and one action: collect an earned medal (then the medal
// unlocked popup, and the hall reloads) or share any other. Pushed by the
// hall with honorModel, honorArray (the hall's order, refilled in place by
// its reloads) and showIndex. After a reload the index follows the medal
// shown, found again by its key.
class ZVMedalViewController : public ZVMedalShareScreen {
public:
    static constexpr const char* kClassName = "ZVMedalViewController";
    static constexpr double kProgressHeight = 40;

    ZVMedalViewController();
    static void registerScreen();

    std::shared_ptr<ZVHonorModel> honorModel;
    std::shared_ptr<ZVHonorList> honorArray = std::make_shared<ZVHonorList>();
    int showIndex = 0;
    std::map<std::string, std::string> honorColorDic, honorBlackDic;

    std::shared_ptr<platform::ui::Label> medalTitle, medalName, medalContent, progressCurCnt, progressTotalCnt;
    std::shared_ptr<platform::ui::ImageView> medalImageView;
    std::shared_ptr<platform::ui::View> medalInfoBackView, progressBackView;
    std::shared_ptr<platform::ui::ProgressView> progressView;
    std::shared_ptr<platform::ui::Button> shareBtn, lastMedalBtn, nextMedalBtn, backBtn;
    double progressLayoutHeight = 0;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void msLangInit() override;
    void msBindHttpNotifycation() override;

    void showMedalWithHonorModel(const std::shared_ptr<ZVHonorModel>& model);
    void showMedalWithIndex(int index);
    void lastMedalClick() { showMedalWithIndex(followShownMedal() - 1); }
    void nextMedalClick() { showMedalWithIndex(followShownMedal() + 1); }
    void shareClick();
    void operateUserHonorFinish(const std::shared_ptr<MSBaseResult>& result);
    void goBack() override;

private:
    void layoutBelowText();
    // The shown medal's place in the list, found again by its key (the
    // hall's reloads put new medals in it); showIndex follows.
    int followShownMedal();
};
