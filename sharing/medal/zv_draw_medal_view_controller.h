#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "rewards/medal/zv_honor_model.h"
#include "sharing/medal/zv_medal_share_screen.h"

// The medal unlocked popup: a rounded window over the current screen with
// the medal just collected, a congratulation line, a close button and a
// share button (its title by the day's share red-packet rule). Presented by
// the hall and the detail after a collect, with `model`. Share results count
// only while it is up (from its load until it is closed).
class ZVDrawMedalViewController : public ZVMedalShareScreen {
public:
    static constexpr const char* kClassName = "ZVDrawMedalViewController";
    static constexpr double kWindowSize[2] = {280, 360};

    ZVDrawMedalViewController();
    static void registerScreen();

    std::shared_ptr<ZVHonorModel> model;
    std::map<std::string, std::string> honorColorDic;

    std::shared_ptr<platform::ui::View> windowView;
    std::shared_ptr<platform::ui::ImageView> medalImageView;
    std::shared_ptr<platform::ui::Label> congratulationsLabel;
    std::shared_ptr<platform::ui::Button> shareBtn, closeBtn;

    void loadView() override;
    void viewDidLoad() override;
    void msLangInit() override;
    void msBindHttpNotifycation() override;

    void closeWindow() { dismiss(); }
    void dismiss();
    void shareClick() { shareMedal(model); }
};

// Registers the medal screens by class name: the hall, the detail and the
// unlocked popup.
void ZVRegisterMedalScreens();
