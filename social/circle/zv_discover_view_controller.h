#pragma once
// The discover tab (second tab of the root tab bar): the discover page of the
// circle web host with the signed-in user's id, under the tab's own bar with
// two entries: the riders nearby (at the position the app took at launch)
// and the weekly challenge. Each entry's web screen is made at its first use
// and kept, its address fixed then. The tab never reloads the page itself.
// Main thread.
#include <string>

#include "social/circle/zv_circle_web.h"

class ZVDiscoverViewController : public ZVTabWebFrameController {
public:
    static constexpr const char* kClassName = "ZVDiscoverViewController";
    static constexpr const char* kNearbyUrlKey = "nearby_url";
    static constexpr const char* kActivityUrlKey = "activity_url";
    static constexpr const char* kLatitudeKey = "location_latitude";
    static constexpr const char* kLongitudeKey = "location_longitude";

    ZVDiscoverViewController();
    static void registerScreen();

    std::shared_ptr<ZVWebViewController> nearbyVC;
    std::shared_ptr<ZVWebViewController> activityVC;
    std::shared_ptr<platform::ui::Button> nearbyView;
    std::shared_ptr<platform::ui::Button> activityView;

    // The addresses, from the current user id, online values and position.
    static std::string discoverUrl();
    static std::string nearbyUrl();
    static std::string activityUrl();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void msLangInit() override;

    void nearbyRideFriend();
    void activityClick();
};
