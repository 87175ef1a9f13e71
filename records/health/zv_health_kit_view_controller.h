#pragma once
#include <memory>

#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "shell/base/zv_base_view_controller.h"

// The Apple Health information screen (opened from the settings): what the
// export does and its switch. Turning the switch on switches the export on
// and asks for access; turning it off stops the export of later records.
// Showing the screen changes nothing. Main thread.
class ZVHealthKitViewController : public ZVBaseViewController {
public:
    static constexpr const char* kClassName = "ZVHealthKitViewController";
    static constexpr double kContentHeight = 772;

    ZVHealthKitViewController();
    static void registerScreen();

    std::shared_ptr<platform::ui::ScrollView> backSV;
    std::shared_ptr<platform::ui::Label> labelTitle, switchLabel, infoLabel;
    std::shared_ptr<platform::ui::Switch> exportSwitch;
    std::shared_ptr<platform::ui::Button> backBtn;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void msLangInit() override;

    void goback();
    // The user moved the switch.
    void exportSwitchChanged();
};
