#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "shell/base/zv_base_view_controller.h"

class MSBaseResult;
class UserModel;
class ZVRunModel;

// A developer screen: "add outside run" makes a test outdoor-run record
// (3000-3999 m in 1000-1999 s, ending now), reports it to the server as a
// finished record, stores it once the server has taken it (with the server's
// id) and shows it on the record screen.
//
// Test records reach the server only in a developer build (the setting
// developer.build); elsewhere the button says so and sends nothing, so a
// user's account never gets made-up records.
class ZVDeveloperViewController : public ZVBaseViewController {
public:
    static constexpr const char* kClassName = "ZVDeveloperViewController";
    static constexpr const char* kDeveloperBuildSetting = "developer.build";

    ZVDeveloperViewController();
    static void registerScreen();
    static bool isDeveloperBuild();

    void viewDidLoad() override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;
    void goBack() override;
    void addOutsideRunData();
    void addNewActivity() {}

    std::shared_ptr<UserModel> userModel;
    std::shared_ptr<ZVRunModel> runnerModel;
    std::shared_ptr<platform::ui::Label> mTitleLabel;
    std::shared_ptr<platform::ui::Button> backBtn, addOutsideRunBtn, addNewActivityBtn;

private:
    void msReportRunnerInfoFinished(const MSBaseResult& result);
    std::optional<std::int64_t> awaitedMid_;
};
