/*
 * Checks the progress ring by drawing it off screen and reading pixels, and checks the figures for
 * the ring and its labels by value. The ring tests go through sliderPicture and tell filled from
 * unfilled by colour at four points. The aim tests need no view, as ZVHomeAim consists of plain
 * functions.
 */
#include <gtest/gtest.h>

#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "records/home/zv_aim_model.h"
#include "records/home/zv_run_slider.h"

namespace {

using platform::Color;
using platform::Rect;

// The ring drawn on white, one point a pixel.
std::shared_ptr<platform::gfx::Image> sliderPicture(ZVRunSlider& s) {
    // A new context for each picture keeps the arc of an earlier angle from showing through.
    platform::gfx::Context ctx(s.bounds().size, 1, true);
    ctx.setFillColor(Color::white());
    ctx.fillRect(s.bounds());
    s.drawRect(ctx, s.bounds());
    return ctx.image();
}

// The limits leave room for smoothed edges, while white fails both tests because all its channels
// are high. A probe that misses the ring therefore fails whichever colour is wanted.
bool sliderIsRed(const platform::gfx::Pixel& p) { return p.r > 200 && p.g < 60 && p.b < 60; }
bool sliderIsBlue(const platform::gfx::Pixel& p) { return p.b > 200 && p.r < 60 && p.g < 60; }

TEST(RunSlider, TheRadiusIsFixedWhenTheRingIsMade) {
    ZVRunSlider s(Rect::make(0, 0, 180, 180));
    EXPECT_EQ(s.radius(), 78);
    s.setLineWidth(6);
    EXPECT_EQ(s.radius(), 78);
    EXPECT_EQ(s.angle(), 0);
    EXPECT_EQ(s.lineWidth(), 6);
}

TEST(RunSlider, TheArcRunsClockwiseFromTheTop) {
    ZVRunSlider s(Rect::make(0, 0, 180, 180));
    s.setLineWidth(6);
    s.setUnfilledColor(Color::rgb(0, 0, 1));
    s.setFilledColor(Color::rgb(1, 0, 0));
    const double c = 90, r = 78;
    // Points on the ring: 1:30 (upper right), 4:30, 7:30, 10:30.
    const double d = r * 0.7071;
    struct Probe {
        int x, y;
    } upperRight{int(c + d), int(c - d)}, lowerRight{int(c + d), int(c + d)}, lowerLeft{int(c - d), int(c + d)},
        upperLeft{int(c - d), int(c - d)};
    struct Case {
        int angle;
        bool ur, lr, ll, ul;  // filled?
    } cases[] = {
        {0, false, false, false, false}, {-90, true, false, false, false}, {-180, true, true, false, false},
        {-360, true, true, true, true},  {90, true, true, true, false},  // a positive angle fills 360 - a
    };
    // One slider serves all cases, so they also show that a new angle replaces the last one: 90
    // follows the full ring and must leave the upper left unfilled.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.angle);
        s.setAngle(k.angle);
        auto img = sliderPicture(s);
        const Probe probes[] = {upperRight, lowerRight, lowerLeft, upperLeft};
        const bool want[] = {k.ur, k.lr, k.ll, k.ul};
        for (int i = 0; i < 4; ++i) {
            auto p = img->pixelAt(probes[i].x, probes[i].y);
            EXPECT_TRUE(want[i] ? sliderIsRed(p) : sliderIsBlue(p)) << "probe " << i;
        }
    }
}

TEST(HomeAim, EndAngleAndFigures) {
    // The rows cover a plain share, the cap (12000 of 10000 would be -432), a zero aim, and a
    // share too small to show: 1 of 10000 is -0.036 degrees and truncates to 0.
    struct Case {
        double today, aim;
        int angle;
    } cases[] = {
        {0, 2000, 0}, {5000, 10000, -180}, {12000, 10000, -360}, {10000, 10000, -360},
        {0, 0, 0},    {3000, 0, 0},        {1, 10000, 0},        {2500, 10000, -90},
    };
    for (const auto& c : cases) EXPECT_EQ(ZVHomeAim::endAngleFor(c.today, c.aim), c.angle) << c.today << "/" << c.aim;
    // One decimal shows the tenth below; zero stays zero.
    EXPECT_EQ(ZVHomeAim::kilometreFigure(0) < 0.05, true);
    char buf[16];
    // 2.0 - 0.04999 is 1.95001, which the format rounds back up to 2.0. 1.99 becomes 1.94001 and
    // prints 1.9, where the plain value would print 2.0.
    std::snprintf(buf, sizeof buf, "%.1f", ZVHomeAim::kilometreFigure(2000));
    EXPECT_STREQ(buf, "2.0");
    std::snprintf(buf, sizeof buf, "%.1f", ZVHomeAim::kilometreFigure(1990));
    EXPECT_STREQ(buf, "1.9");
    EXPECT_EQ(ZVHomeAim::changePercentText(-5), "-5%");
    EXPECT_EQ(ZVHomeAim::changePercentText(5), "+5%");
    EXPECT_EQ(ZVHomeAim::changePercentText(std::nullopt), "+0%");
}

}  // namespace
