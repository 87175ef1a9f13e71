#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/location/location_manager.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"
#include "shell/base/zv_base_view_controller.h"

namespace platform::maps {
class BaiduMapView;
class MapHostView;
}  // namespace platform::maps

// The first-launch guide: three full-screen pictures chosen for the screen
// height, side by side in a paged scroll view, and a start button on the
// last one that leads to the root tab bar. The first time the pictures come
// to rest on page 0 or 1 it asks for the location and notification
// permissions (once per process) and keeps the first fix as the phone's
// last position. A device user id the server issues meanwhile (request
// number 2) also leads to the root tab bar.
class ZVGuideViewController : public ZVBaseViewController,
                              public platform::ui::ScrollViewDelegate,
                              public platform::location::LocationManagerDelegate {
public:
    static constexpr const char* kClassName = "ZVGuideViewController";
    static constexpr long long kDeviceUserMid = 2;
    static constexpr int kPageCount = 3;

    ZVGuideViewController();
    ~ZVGuideViewController() override;
    static void registerScreen();

    // Where the first fix goes (latitude, longitude): the app's last-location
    // holder, wired by the app. Unset: the fix is only logged.
    using LocationSink = std::function<void(double latitude, double longitude)>;
    static void setLocationSink(LocationSink sink);
    // The pictures for a screen height (points), in page order.
    static std::array<std::string, kPageCount> pictureNamesForScreenHeight(double height);
    // Tests: the permission prompts may start again.
    static void resetPromptsForTesting();
    static bool promptsStarted();

    // Outlets.
    std::weak_ptr<platform::ui::ImageView> firstIV, secondIV, thirdIV;
    std::weak_ptr<platform::ui::Button> startBtn;
    std::weak_ptr<platform::ui::ScrollView> scrollView;
    std::weak_ptr<platform::ui::PageControl> pageControl;
    std::unique_ptr<platform::location::LocationManager> locationManager;
    // The picture names put into the three image views.
    std::array<std::string, kPageCount> pictureNames;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    void scrollViewDidEndDecelerating(platform::ui::ScrollView& scroll) override;
    void didUpdateLocations(platform::location::LocationManager& manager,
                            const std::vector<platform::location::Location>& locations) override;
    void didFailWithError(platform::location::LocationManager& manager,
                          const platform::location::LocationError& error) override;
    void didChangeAuthorizationStatus(platform::location::LocationManager& manager,
                                      platform::location::AuthorizationStatus status) override;

    void startClick();
    void gotoMainView();
    void msGetUserIdByDeviceFinished(const Json& answer, bool success, long long mid);

    // The older request layer's device-user request, when one is started for
    // this screen (the guide starts none): its answer, fresh or cached, with
    // "code" 0 is taken like the result above.
    std::shared_ptr<platform::net::FormRequest> deviceUserIDRequest;
    void requestFinished(platform::net::FormRequest& request) override;

private:
    void takeDeviceUser(const Json& answer);
    void buildViews();
    bool awaitingFix_ = false;
};

// The how-to page opened from the home screen: one tall picture that
// scrolls vertically only, a title, and a back action.
class ZVOperateGuideViewController : public ZVBaseViewController {
public:
    static constexpr const char* kClassName = "ZVOperateGuideViewController";
    ZVOperateGuideViewController();
    static void registerScreen();

    std::weak_ptr<platform::ui::ScrollView> operateSV;
    std::weak_ptr<platform::ui::ImageView> operateIV;
    std::weak_ptr<platform::ui::Label> mTitleLabel;

    void viewDidLoad() override;
    void msLangInit() override;
    void goback();
};

// A Baidu map showing the user's position; reachable only from an
// interface description, never opened by the app's code.
class ZVGuidMapAuthenticationViewController : public ZVBaseViewController {
public:
    static constexpr const char* kClassName = "ZVGuidMapAuthenticationViewController";
    ZVGuidMapAuthenticationViewController();
    static void registerScreen();

    std::shared_ptr<platform::maps::BaiduMapView> baiduMapView;

    void viewDidLoad() override;
    void backGuidClick();

private:
    std::shared_ptr<platform::maps::MapHostView> mapHost_;
};
