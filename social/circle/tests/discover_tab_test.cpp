// The discover tab as the user reaches it: the second item of the root tab
// bar, its page served by the stand-in app server, and its two entries, the
// riders nearby at the launch position and the weekly challenge.
#include "social/circle/tests/social_test_support.h"

#include "foundation/hubs/zv_online_config.h"
#include "foundation/user/user_model.h"
#include "social/circle/zv_discover_view_controller.h"

namespace {

namespace ui = platform::ui;

// Checks the discover tab in two ways: one walk through the running app, from the root bar into
// both entries and back, and one table of cases that calls the address builders directly without
// opening a screen. Both tests feed the code through the standard user defaults, where the helpers
// put the position and the online values, so these are stored before the step that reads them. The
// walk counts page fetches as well as comparing addresses, because an address can change without a
// load.
class DiscoverTabTest : public SocialTest {
protected:
    void storePosition(double latitude, double longitude) {
        auto& d = platform::UserDefaults::standard();
        d.setDouble(ZVDiscoverViewController::kLatitudeKey, latitude);
        d.setDouble(ZVDiscoverViewController::kLongitudeKey, longitude);
    }
    // The dictionary is stored whole under one key, so a value missing from this call does not
    // linger from the call before.
    void setOnline(const Json& dic) {
        platform::UserDefaults::standard().setDictionary(ZVOnlineConfig::kDefaultsKey, dic);
    }
};

TEST_F(DiscoverTabTest, TheDiscoverPageAndItsEntriesKeepTheirFirstAddresses) {
    const std::int64_t uid = signUpAndIn("13800005911");
    const std::int64_t rider = appServer().addUser("Mei");
    ASSERT_GT(appServer().addPost(rider, "Lake ride"), 0);
    storePosition(31.2304, 121.4737);
    setOnline({{"activity_url", pagesUrl("notice?from=challenge")}});

    openRoot();
    auto discover = tapTab<ZVDiscoverViewController>(1);
    ASSERT_TRUE(discover);
    auto& page = *discover->webVC->myWebView;
    ASSERT_TRUE(settleWeb(page));
    EXPECT_EQ(fetched("/h5/discoverMain"), 1u);
    EXPECT_EQ(discover->webVC->url, pagesUrl("discoverMain?user_id=" + std::to_string(uid)));
    EXPECT_EQ(page.page()->title, "Discover");
    EXPECT_NE(page.page()->text.find("Lake ride by Mei"), std::string::npos) << page.page()->text;
    // The page starts at 64 and is 568 - 114 = 454 high, so it ends at 518 and leaves 50 points at
    // the bottom for the app's tab bar.
    EXPECT_EQ(page.frame(), platform::Rect::make(0, 64, 320, 568 - 114));
    // The last subview is drawn in front, so this keeps the bar above the page.
    EXPECT_EQ(discover->view()->subviews().back(), discover->navigationView);
    for (const char* title : {"发现", "附近", "挑战"})
        EXPECT_TRUE(ui::UiTestDriver::isVisible(driver_->findViewByText(title))) << title;
    screenshot("discover-tab");

    // The riders nearby, at the stored position.
    ASSERT_TRUE(driver_->tap(discover->nearbyView));
    settle();
    ASSERT_EQ(topScreen(), discover->nearbyVC.get());
    const std::string nearby = pagesUrl("findNearbyUserForZelvo7?longitude=121.4737&latitude=31.2304");
    EXPECT_EQ(discover->nearbyVC->url, nearby);
    ASSERT_TRUE(settleWeb(*discover->nearbyVC->myWebView));
    // The page names the latitude first, while the address carries the longitude first; checking
    // both would reveal swapped coordinates.
    EXPECT_NE(discover->nearbyVC->myWebView->page()->text.find("Near 31.2304, 121.4737:"), std::string::npos);

    // Back, moved on, opened again: the same page with the first position.
    ASSERT_TRUE(driver_->tapBack(false));
    settle();
    storePosition(39.9042, 116.4074);
    // Holding the screen here keeps it alive, so a newly made one could not pass the comparison by
    // reusing its memory address.
    auto first = discover->nearbyVC;
    ASSERT_TRUE(driver_->tap(discover->nearbyView));
    settle();
    EXPECT_EQ(discover->nearbyVC, first);
    EXPECT_EQ(topScreen(), first.get());
    // The address still has 121.4737 and 31.2304 although 116.4074 and 39.9042 are stored by now.
    EXPECT_EQ(first->url, nearby);
    ASSERT_TRUE(driver_->tapBack(false));
    settle();

    // The weekly challenge from its online address.
    ASSERT_TRUE(driver_->tap(discover->activityView));
    settle();
    ASSERT_EQ(topScreen(), discover->activityVC.get());
    EXPECT_EQ(discover->activityVC->url, pagesUrl("notice?from=challenge"));
    ASSERT_TRUE(driver_->tapBack(false));
    settle();

    // Signed in as someone else, the next show names them; the tab never reloads its page itself.
    const std::int64_t other = appServer().addUser("other");
    // The login state and the shared user model each hold the user, so both are switched to the
    // same id.
    ZVAppInstance::setLoginState(other);
    UserModel::shareUserModel()->userID = other;
    // Leaving for the third tab and returning makes the discover tab appear again, which is when
    // it takes up the new user.
    ASSERT_TRUE(driver_->tap(root_->item(2)));
    settle();
    ASSERT_TRUE(driver_->tap(root_->item(1)));
    settle();
    EXPECT_EQ(discover->webVC->url, pagesUrl("discoverMain?user_id=" + std::to_string(other)));
    EXPECT_EQ(discover->webVC->originalUrl, discover->webVC->url);
    // Still the one fetch from the first show: the address fields changed, the loaded page did
    // not.
    EXPECT_EQ(fetched("/h5/discoverMain"), 1u);
}

TEST_F(DiscoverTabTest, EntryAddressesFromOnlineValuesAndTheStoredPosition) {
    platform::Settings::shared().set("api.group_run_china_host", "https://gr.zelvo.cn");
    const std::string host = appServer().circlePagesUrl();
    struct Case {
        Json online;
        // An empty optional leaves the key unset, which differs from storing a coordinate of 0.
        std::optional<double> latitude, longitude;
        std::string nearby, activity;
    };
    const Case cases[] = {
        {Json::object(), 31.5, 121.25, host + "findNearbyUserForZelvo7?longitude=121.25&latitude=31.5",
         "https://gr.zelvo.cn/weekChallengeIndex"},
        // Empty online values count as absent.
        {{{"nearby_url", ""}, {"activity_url", ""}},
         std::nullopt,
         std::nullopt,
         host + "findNearbyUserForZelvo7",
         "https://gr.zelvo.cn/weekChallengeIndex"},
        // One coordinate alone is no position.
        {{{"nearby_url", "https://h5.zelvo.cn/near"}, {"activity_url", "https://h5.zelvo.cn/week"}},
         30.0,
         std::nullopt,
         "https://h5.zelvo.cn/near",
         "https://h5.zelvo.cn/week"},
        {{{"nearby_url", "https://h5.zelvo.cn/near"}},
         std::nullopt,
         -0.5,
         "https://h5.zelvo.cn/near",
         "https://gr.zelvo.cn/weekChallengeIndex"},
    };
    for (const auto& c : cases) {
        auto& d = platform::UserDefaults::standard();
        // Both keys are cleared for each case; otherwise the longitude 121.25 of the first case
        // would still be there in the third, and its lone latitude 30.0 would become a full
        // position.
        d.remove(ZVDiscoverViewController::kLatitudeKey);
        d.remove(ZVDiscoverViewController::kLongitudeKey);
        if (c.latitude) d.setDouble(ZVDiscoverViewController::kLatitudeKey, *c.latitude);
        if (c.longitude) d.setDouble(ZVDiscoverViewController::kLongitudeKey, *c.longitude);
        setOnline(c.online);
        EXPECT_EQ(ZVDiscoverViewController::nearbyUrl(), c.nearby) << c.online.dump();
        EXPECT_EQ(ZVDiscoverViewController::activityUrl(), c.activity) << c.online.dump();
    }
}

}  // namespace
