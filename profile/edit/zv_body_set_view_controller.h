#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/picker.h"
#include "shell/base/zv_base_view_controller.h"

// Body height (whole centimetres) and weight (whole kilograms), kept on the
// device only, in the standard user defaults ("person_height",
// "person_weight") where the sport formulas read them: the next recording's
// calories use the weight stored here. While nothing is stored the screen
// shows the values the formulas use then. Each value is set on a wheel in
// its own panel; completing stores both. Main thread.
class ZVBodySetViewController : public ZVBaseViewController,
                                public platform::ui::PickerViewDataSource,
                                public platform::ui::PickerViewDelegate {
public:
    static constexpr const char* kClassName = "ZVBodySetViewController";
    static constexpr int kMinHeight = 120, kMaxHeight = 240, kMinWeight = 30, kMaxWeight = 130;

    ZVBodySetViewController();
    static void registerScreen();

    void viewDidLoad() override;
    void msLangInit() override;

    void heightClick();
    void weightClick();
    void heightEnsureClick();
    void weightEnsureClick();
    void completeClick();
    void goback();

    // The text shown for a stored value (a number as stored: "172", "65.5"),
    // or none when the key holds no number.
    static std::optional<std::string> storedText(const char* key);

    int numberOfRows(platform::ui::PickerView& picker, int component) override;
    std::optional<std::string> titleForRow(platform::ui::PickerView& picker, int row, int component) override;
    std::shared_ptr<platform::ui::View> viewForRow(platform::ui::PickerView& picker, int row, int component,
                                                   std::shared_ptr<platform::ui::View> reusing) override;
    double rowHeight(platform::ui::PickerView&, int) override { return 40; }

    const std::vector<std::string>& heights() const { return heights_; }
    const std::vector<std::string>& weights() const { return weights_; }

    std::weak_ptr<platform::ui::Label> heightLabel, weightLabel, mTitleLabel, heightTitleLabel, heightUnitLabel,
        weightTitleLabel, weightUnitLabel, heightWeightUseTipLabel, setHeightTitleLabel, setHeightUnitLabel,
        setWeightTitleLabel, setWeightUnitLabel;
    std::weak_ptr<platform::ui::View> heightSetBackView, weightSetBackView, shadeView;
    std::weak_ptr<platform::ui::PickerView> heightPV, weightPV;
    std::weak_ptr<platform::ui::Button> completeBtn, setHeightConfirmBtn, setWeightConfirmBtn;

private:
    const std::vector<std::string>& listOf(platform::ui::PickerView& picker) const;
    void showPanel(const std::weak_ptr<platform::ui::View>& panel, bool shown);
    void confirm(const std::weak_ptr<platform::ui::PickerView>& wheel, const std::weak_ptr<platform::ui::Label>& label,
                 const std::weak_ptr<platform::ui::View>& panel);

    std::vector<std::string> heights_, weights_;
};
