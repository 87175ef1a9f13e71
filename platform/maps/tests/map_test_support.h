/*
 * Gives the map tests a fixture that clears the shared location and geocoding services around each
 * test, and helpers that compare the colours of a drawn picture with expected ones.
 */
#pragma once
#include <cmath>
#include <memory>

#include "platform/graphics/image.h"
#include "platform/location/geocoder.h"
#include "platform/location/location_manager.h"
#include "platform/maps/map_types.h"
#include "platform/testing/device_test.h"

namespace platform::maps::testing {

class MapTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        location::LocationServices::shared().reset();
        location::GeocoderService::shared().reset();
    }
    void TearDown() override {
        location::LocationServices::shared().reset();
        location::GeocoderService::shared().reset();
        DeviceTest::TearDown();
    }
};

// The colour of the picture at a view point (mean of a 3 x 3 pixel patch).
inline gfx::Pixel colourAt(const gfx::Image& img, Point p) {
    // Points become pixels through the image's scale. Stepping back one pixel makes the point's
    // own pixel the middle of the patch.
    const int x = static_cast<int>(std::lround(p.x * img.scale())) - 1;
    const int y = static_cast<int>(std::lround(p.y * img.scale())) - 1;
    return img.averageColor(x, y, 3, 3);
}

// Pixel channels run from 0 to 255 and Color's from 0 to 1. Each channel must be within the
// tolerance on its own.
inline bool near(const gfx::Pixel& p, const Color& c, int tolerance = 40) {
    return std::abs(p.r - static_cast<int>(c.r * 255)) <= tolerance &&
           std::abs(p.g - static_cast<int>(c.g * 255)) <= tolerance &&
           std::abs(p.b - static_cast<int>(c.b * 255)) <= tolerance;
}

}  // namespace platform::maps::testing
