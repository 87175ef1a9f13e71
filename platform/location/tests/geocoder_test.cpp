/*
 * Drives reverse geocoding with a clock the tests move by hand: a request is started with a
 * callback, time is advanced, and what the callback received is checked. The first test uses a new
 * geocoder for each coordinate; the second keeps one geocoder through a place without a result, a
 * cancel and a scripted failure. Both rely on the shared GeocoderService, which the fixture resets
 * around each test.
 */
#include <gtest/gtest.h>

#include "location_fixture.h"
#include "platform/location/datum.h"

namespace platform::location {
namespace {

using GeocoderTest = testing::LocationTest;

TEST_F(GeocoderTest, AnswersFromThePlaceTableOnMain) {
    struct Case {
        Coordinate at;
        const char* area;
        const char* city;
        const char* district;
    } cases[] = {
        {{22.5105, 113.9370}, "广东省", "深圳市", "南山区"},  // the sample run
        {{30.2590, 120.1440}, "浙江省", "杭州市", "西湖区"},  // the sample ride
        {{39.9219, 116.4436}, "北京市", "北京市", "朝阳区"},
        {{40.2, 116.6}, "北京市", "北京市", "东城区"},  // outer Beijing: the city row
        {{51.5080, -0.1281}, "England", "London", "Westminster"},
        {{37.78, -122.41}, "CA", "San Francisco", "SoMa"},
    };
    for (const auto& c : cases) {
        Geocoder g;
        std::vector<Placemark> got;
        std::optional<LocationError> err;
        bool called = false;
        g.reverseGeocodeLocation(Location::make(c.at.latitude, c.at.longitude), [&](auto& p, auto& e) {
            got = p;
            err = e;
            called = true;
        });
        runUntilIdle();
        EXPECT_FALSE(called) << "answers later, not at once";
        EXPECT_TRUE(g.isGeocoding());
        // The wait is read from the service, so the test does not depend on a particular delay.
        advance(GeocoderService::shared().delay());
        // Has to stop the test on failure, since got is still empty until the callback has run.
        ASSERT_TRUE(called);
        ASSERT_FALSE(err) << c.city;
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].administrativeArea, c.area);
        EXPECT_EQ(got[0].locality, c.city);
        EXPECT_EQ(got[0].subLocality, c.district);
        EXPECT_DOUBLE_EQ(got[0].location.latitude(), c.at.latitude);
        EXPECT_FALSE(g.isGeocoding());
    }
}

TEST_F(GeocoderTest, NoPlaceCancelAndScriptedAnswers) {
    Geocoder g;
    std::vector<std::optional<LocationError>> errors;
    auto keep = [&](const std::vector<Placemark>& p, const std::optional<LocationError>& e) {
        // An answer brings places or an error, not both at once.
        EXPECT_TRUE(p.empty() || !e);
        errors.push_back(e);
    };
    g.reverseGeocodeLocation(Location::make(0, -30), keep);  // mid-Atlantic
    advance(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->code, LocationErrorCode::GeocodeFoundNoResult);

    g.reverseGeocodeLocation(Location::make(22.51, 113.94), keep);
    g.cancelGeocode();
    // The cancel answers before it returns: the second error is there although the clock has not
    // moved.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1]->code, LocationErrorCode::GeocodeCanceled);
    advance(1);
    EXPECT_EQ(errors.size(), 2u);  // the cancelled request does not answer again

    GeocoderService::shared().setResponder([](const Location&) {
        GeocodeAnswer a;
        a.error = LocationError{LocationErrorCode::Network, "offline"};
        a.delaySeconds = 5;
        return a;
    });
    g.reverseGeocodeLocation(Location::make(22.51, 113.94), keep);
    // The scripted delay is 5 s, so after 4.9 s nothing may have come, and the next 0.1 s brings
    // the answer.
    advance(4.9);
    EXPECT_EQ(errors.size(), 2u);
    advance(0.1);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[2]->code, LocationErrorCode::Network);
    // The cancelled request counts too: mid-Atlantic, cancelled, offline.
    EXPECT_EQ(GeocoderService::shared().requests().size(), 3u);

    {
        // Destroyed while its answer, still scripted to take 5 s, is pending; the 10 s below go
        // well past that.
        Geocoder gone;
        gone.reverseGeocodeLocation(Location::make(22.51, 113.94), keep);
    }
    advance(10);
    EXPECT_EQ(errors.size(), 3u);  // a geocoder let go of drops its answers
}

}  // namespace
}  // namespace platform::location
