// The launch's one coarse location fix: kept, placed, reported for a user.
#include "shell/app/tests/app_launch_test_support.h"

#include "platform/location/geocoder.h"
#include "platform/location/location_manager.h"
#include "platform/maps/baidu_offline_map.h"

namespace {

using platform::UserDefaults;
using platform::location::GeocodeAnswer;
using platform::location::Location;
using platform::location::Placemark;

// Runs the real launch, feeds it one coarse location and checks what comes of it: saved
// coordinates, a saved city, a report to the server and an offline map package. A canned geocoder
// answer stands in for the lookup, and answerPlace_ decides whether it holds a place. The tests
// prepare the stored state, then call launch(), then fix(), and read the results from the user
// defaults, the server's request list or the offline store.
class AppLocationFixTest : public AppLaunchTest {
protected:
    void SetUp() override {
        AppLaunchTest::SetUp();
        platform::location::GeocoderService::shared().reset();
        // The responder reads answerPlace_ when a lookup happens, so a test may still change it
        // after SetUp. It captures this, so the shared service must drop it before the fixture
        // goes.
        platform::location::GeocoderService::shared().setResponder([this](const Location&) {
            GeocodeAnswer a;
            if (answerPlace_) {
                Placemark p;
                p.administrativeArea = "广东省";
                p.locality = "深圳市";
                a.placemarks.push_back(p);
            }
            return a;
        });
    }
    void TearDown() override {
        platform::location::GeocoderService::shared().reset();
        AppLaunchTest::TearDown();
    }
    // Needs a launched delegate. The one second spent here counts towards the ten seconds that the
    // offline map test measures.
    void fix() {
        delegate_->locationManager()->injectLocations({Location::make(22.54, 114.06, platform::now())});
        runUntilIdle();
        advance(1);
        runUntilIdle();
    }
    bool answerPlace_ = true;
};

TEST_F(AppLocationFixTest, AGuestGetsTheCoordinateAndCityKeptButNoReport) {
    guideSeen();
    launch();
    fix();
    auto& d = UserDefaults::standard();
    EXPECT_DOUBLE_EQ(d.doubleForKey("location_latitude"), 22.54);
    EXPECT_DOUBLE_EQ(d.doubleForKey("location_longitude"), 114.06);
    EXPECT_EQ(d.stringForKey("location_city"), "深圳市");
    EXPECT_EQ(d.stringForKey("location_province"), "广东省");
    // The placemark names a province and a city but no district, so no district key may appear.
    EXPECT_FALSE(d.contains("LOCATION_DISTRICT"));
    EXPECT_FALSE(delegate_->locationManager()->isUpdatingLocation());
    // Outstanding requests are answered first, so the count of zero below is not taken too early.
    EXPECT_TRUE(runUntilAnswered());
    EXPECT_EQ(server().requestCount("/sport/report_location"), 0u);
}

TEST_F(AppLocationFixTest, ASignedInUserReportsTheFixAndAFailedLookupKeepsTheCity) {
    storeSignIn(false);
    guideSeen();
    // The earlier city differs from the responder's, so an overwrite or an erase by the empty
    // answer would show.
    UserDefaults::standard().setString("location_city", "北京市");
    answerPlace_ = false;
    launch();
    fix();
    ASSERT_TRUE(waitForPath("/sport/report_location"));
    auto sent = server().lastRequestTo("/sport/report_location");
    EXPECT_EQ(sent->field("user_id"), std::to_string(kUserId));
    EXPECT_EQ(UserDefaults::standard().stringForKey("location_city"), "北京市");
}

// 10 s after the fix the current city's offline package is fetched, on Wi-Fi
// only (a Baidu configuration here; mobile data leaves it alone).
class AppOfflineMapCheckTest : public AppLocationFixTest {
protected:
    bool fetchedAfterFix(platform::NetworkStatus network) {
        auto& store = platform::maps::BaiduOfflineStore::shared();
        store.reset();
        // The catalogue entry has the same name and coordinates as the injected fix, and 340 is
        // the id asked for below.
        store.setCatalog({{{340, "深圳市", 1 << 20, 2, {}}, {22.54, 114.06}, 1, false}});
        UserDefaults::standard().setDictionary("um_online_dic", Json{{"run_map_type_c", "bmk"}});
        platform::Application::shared().setNetworkStatus(network);
        guideSeen();
        launch();
        fix();
        auto service = platform::maps::BaiduOfflineMap::create();
        // fix() already used one second, so this makes nine and nothing may be fetched yet. The
        // next two seconds make eleven, past the ten-second mark.
        advance(8);
        EXPECT_FALSE(service->getUpdateInfo(340));
        advance(2);
        const bool fetched = service->getUpdateInfo(340).has_value();
        // The store is shared by the whole process, so the result is taken first and the store
        // emptied for the next test.
        store.reset();
        return fetched;
    }
};

TEST_F(AppOfflineMapCheckTest, WiFiFetchesTheCityPackage) {
    EXPECT_TRUE(fetchedAfterFix(platform::NetworkStatus::ViaWiFi));
}

TEST_F(AppOfflineMapCheckTest, MobileDataFetchesNothing) {
    EXPECT_FALSE(fetchedAfterFix(platform::NetworkStatus::ViaWWAN));
}

}  // namespace
