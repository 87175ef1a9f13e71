#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "foundation/lang/ms_localizable.h"
#include "foundation/sport/zv_path_point_model.h"
#include "foundation/sport/zv_run_speed_model.h"
#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"
#include "records/curves/zv_run_curve_view.h"
#include "records/stats/tests/record_track_fixture.h"
#include "records/stats/zv_pace_list.h"
#include "records/stats/zv_record_statistics.h"

namespace {

using namespace recordfixture;
using platform::Rect;

constexpr double kCurveStart = 1'700'000'000;

class RunCurveViewTest : public platform::testing::DeviceTest {
protected:
    // A record through the statistics and the pace list, as the screen makes it.
    static std::shared_ptr<ZVRunModel> figured(double distance, const std::vector<TrackPoint>& track, double costTime,
                                               double kind = 0) {
        auto r = recordOf(distance, kCurveStart, costTime, kind);
        ZVRecordStatistics::customPathArrayWithArray(*r, detailOf(track));
        ZVRecordStatistics::customMapView(*r, 1);
        ZVPaceList::paceList(*r);
        return r;
    }
    static std::shared_ptr<ZVRunCurveView> drawn(const std::shared_ptr<ZVRunModel>& r, double w = 288, double h = 105,
                                                 double maxSpeed = 5) {
        auto v = std::make_shared<ZVRunCurveView>(Rect::make(0, 0, w, h));
        v->setRunnerModel(r);
        v->setMaxSpeed(maxSpeed);
        v->display();
        return v;
    }
    // A record with a hand-made kilometre list: `kms` whole kilometres of
    // `paces[k]` seconds (cycled), and a tail when asked.
    static std::shared_ptr<ZVRunModel> withKilometres(size_t kms, const std::vector<double>& paces, bool tail = false) {
        auto track = straightTrack(100, 100, 10, kCurveStart);
        auto r = figured(1, track, 0);
        r->milePaceArray->clear();
        double t = 0;
        auto entry = [](double d, double c, double p) {
            auto e = std::make_shared<ZVRunSpeedModel>();
            e->distance = d;
            e->costTime = c;
            e->pace = p;
            return e;
        };
        r->milePaceArray->push_back(entry(0, 0, 0));
        for (size_t k = 1; k <= kms; ++k) {
            const double p = paces[(k - 1) % paces.size()];
            t += p;
            r->milePaceArray->push_back(entry(1000.0 * k, t, p));
        }
        if (tail) r->milePaceArray->push_back(entry(1000.0 * kms + 500, t + 200, 400));
        r->isAddPace = tail;
        r->costTime = tail ? t + 200 : t;
        // Point times spread over the same span.
        auto& pts = *r->runPointArray;
        for (size_t i = 0; i < pts.size(); ++i)
            pts[i]->time = kCurveStart + *r->costTime * static_cast<double>(i) / static_cast<double>(pts.size() - 1);
        return r;
    }
    static std::string writePicture(ZVRunCurveView& v, const std::string& name) {
        auto backdrop = std::make_shared<platform::ui::View>(v.frame());
        backdrop->setBackgroundColor(platform::Color::rgb255(36, 40, 48));
        backdrop->addSubview(v.sharedView());
        auto image = platform::render::renderView(*backdrop, 2);
        const auto out = (std::filesystem::path(platform::testing::testOutputDir()) / name).string();
        EXPECT_TRUE(image && image->writePng(out));
        return out;
    }
};

std::vector<TrackPoint> hillTrack(size_t steps, double secondsPerStep, double base = 100, double rise = 40) {
    return straightTrack(steps, 100, secondsPerStep, kCurveStart, [&](size_t i) {
        return base + rise * std::sin(static_cast<double>(i) / static_cast<double>(steps) * M_PI);
    });
}

TEST_F(RunCurveViewTest, PaceTexts) {
    struct Case {
        double pace;
        const char* text;
    } cases[] = {{-3, "00'00\""},   {0, "00'00\""},      {0.9, "00'00\""},   {307, "5'07\""},
                 {3600, "60'00\""}, {3600.5, "60'00\""}, {3601, ">60'00\""}, {NAN, "00'00\""}};
    for (const auto& c : cases) EXPECT_EQ(ZVRunCurveView::getPaceWithPaceTime(c.pace), c.text) << c.pace;
}

TEST_F(RunCurveViewTest, AltitudeAreaAndLabels) {
    auto r = figured(3000, hillTrack(270, 4), 270 * 4);
    auto v = drawn(r);
    ASSERT_FALSE(v->altitudeArea().isEmpty());
    const auto box = v->altitudeArea().bounds();
    EXPECT_NEAR(box.x(), 0, 1e-9);
    EXPECT_NEAR(box.x() + box.width(), 288, 1e-9);
    EXPECT_NEAR(box.y() + box.height(), 105, 1e-9);
    ASSERT_TRUE(v->lowestAltitudeLabel() && v->highestAltitudeLabel());
    EXPECT_EQ(v->highestAltitudeLabel()->text(), "140.0m");
    EXPECT_EQ(v->lowestAltitudeLabel()->text(), "100.0m");
    // The lowest point is the first one: left-aligned, anchored 20 points in.
    EXPECT_EQ(r->altitudeMinIndex, 0);
    EXPECT_EQ(v->lowestAltitudeLabel()->textAlignment, platform::ui::TextAlignment::Left);
    EXPECT_NEAR(v->lowestAltitudeLabel()->frame().x(), 20 - 19, 1e-9);
    EXPECT_EQ(v->highestAltitudeLabel()->textAlignment, platform::ui::TextAlignment::Center);
    EXPECT_NEAR(v->highestAltitudeLabel()->frame().x() + 19, 144, 1.5);

    // Falling ground: the lowest point is the last one, right-aligned.
    r = figured(3000, straightTrack(270, 100, 4, kCurveStart, [](size_t i) { return 300.0 - i; }), 270 * 4);
    v = drawn(r);
    EXPECT_EQ(v->lowestAltitudeLabel()->textAlignment, platform::ui::TextAlignment::Right);
    EXPECT_NEAR(v->lowestAltitudeLabel()->frame().x() + 19, 288 - 20, 1e-9);
}

TEST_F(RunCurveViewTest, AltitudeLabelFormats) {
    struct Case {
        double top;
        const char* text;
    } cases[] = {{999.5, "999.5m"}, {999.94, "999.9m"}, {1000, "1000m"}, {1234.56, "1235m"}};
    for (const auto& c : cases) {
        auto r = figured(
            1000, straightTrack(30, 100, 4, kCurveStart, [&](size_t i) { return i == 15 ? c.top : 500.0; }), 120);
        auto v = drawn(r);
        EXPECT_EQ(v->highestAltitudeLabel()->text(), c.text) << c.top;
    }
}

TEST_F(RunCurveViewTest, NoAltitudeOnTheFirstPointMeansNoAltitudeLayer) {
    auto track = hillTrack(270, 4);
    track[0].altitude.reset();
    auto r = figured(3000, track, 270 * 4);
    auto v = drawn(r);
    EXPECT_TRUE(v->altitudeArea().isEmpty());
    EXPECT_FALSE(v->lowestAltitudeLabel());
    EXPECT_FALSE(v->highestAltitudeLabel());
    EXPECT_FALSE(v->speedLine().isEmpty());
    EXPECT_EQ(v->mileBars().size(), 3u);
}

TEST_F(RunCurveViewTest, FewerThanFivePointsGetLabelsButNoArea) {
    auto r = figured(40, straightTrack(3, 100, 4, kCurveStart, [](size_t i) { return 10.0 + i; }), 12);
    auto v = drawn(r);
    EXPECT_TRUE(v->altitudeArea().isEmpty());
    EXPECT_TRUE(v->lowestAltitudeLabel());
    EXPECT_TRUE(v->highestAltitudeLabel());
    // Five points are enough.
    r = figured(50, straightTrack(4, 100, 4, kCurveStart, [](size_t i) { return 10.0 + i; }), 16);
    EXPECT_FALSE(drawn(r)->altitudeArea().isEmpty());
}

TEST_F(RunCurveViewTest, FlatRecordLiesAtHalfHeight) {
    auto r = figured(2000, straightTrack(200, 100, 4, kCurveStart, [](size_t) { return 57.0; }), 800);
    auto v = drawn(r, 288, 100);
    size_t checked = 0;
    for (const auto& e : v->altitudeArea().elements()) {
        if (e.op == platform::gfx::Path::Op::Close) continue;
        if (e.p[0].y == 100) continue;  // the closing bottom corners
        EXPECT_NEAR(e.p[0].y, 50, 1e-9);
        ++checked;
    }
    EXPECT_GT(checked, 100u);
}

TEST_F(RunCurveViewTest, SlideArrayCoversEveryColumn) {
    auto r = figured(3000, hillTrack(300, 4), 300 * 4);
    auto v = drawn(r, 320.5, 105);
    const auto& slides = v->slideArray();
    ASSERT_EQ(slides.size(), 321u);
    // Columns run forward through the track, from its first point.
    EXPECT_EQ(slides.front(), r->runPointArray->front());
    double last = -1;
    for (const auto& p : slides) {
        ASSERT_TRUE(p);
        EXPECT_GE(*p->time, last);
        last = *p->time;
    }
    // The last column holds the last point, with its elapsed time.
    EXPECT_EQ(slides.back(), r->runPointArray->back());
    EXPECT_EQ(slides.back()->costTime, 300 * 4);
    // Sampled points carry their elapsed time.
    EXPECT_EQ(slides[160]->costTime, *slides[160]->time - kCurveStart);

    // A short track: the columns after the last stroke hold the last point.
    r = figured(100, straightTrack(6, 100, 4, kCurveStart), 100);
    v = drawn(r, 288, 105);
    ASSERT_EQ(v->slideArray().size(), 289u);
    EXPECT_EQ(v->slideArray()[288], r->runPointArray->back());
    EXPECT_EQ(v->slideArray()[287], r->runPointArray->back());
}

TEST_F(RunCurveViewTest, PausedRecordStaysInsideThePanel) {
    // 600 s of recording over 900 s of wall-clock time (five minutes paused).
    auto track = hillTrack(300, 2);
    for (size_t i = 151; i < track.size(); ++i) track[i].time += 300;
    auto r = figured(3340, track, 600);
    ASSERT_EQ(r->milePaceArray->size(), 1 + 3 + 1u);
    EXPECT_EQ(ZVRunCurveView::timeSpan(*r), 900);
    auto v = drawn(r, 288, 105);
    const auto speed = v->speedLine().bounds();
    EXPECT_GE(speed.x(), 0);
    EXPECT_LE(speed.x() + speed.width(), 288 + 1e-9);
    // The last stroke reaches the right edge, so the last column is the end.
    EXPECT_GT(speed.x() + speed.width(), 280);
    for (const auto& bar : v->mileBars()) EXPECT_LE(bar->frame.x() + bar->frame.width(), 288 + 1);
    // The pause is a gap in time: the column at its middle shows the point before it.
    EXPECT_LE(*v->slideArray()[static_cast<size_t>(288 * 450 / 900)]->time, track[150].time);
    const auto box = v->altitudeArea().bounds();
    EXPECT_LE(box.x() + box.width(), 288 + 1e-9);
}

TEST_F(RunCurveViewTest, ZeroTimesAndPacesDrawWithoutNaN) {
    // Every point at the same moment, no cost time, kilometres of pace 0.
    auto track = hillTrack(120, 0);
    auto r = figured(1300, track, 0);
    r->time = track[0].time;
    EXPECT_EQ(ZVRunCurveView::timeSpan(*r), 0);
    for (auto& e : *r->milePaceArray) e->pace = 0;
    auto v = drawn(r);
    ASSERT_EQ(v->slideArray().size(), 289u);
    for (const auto& bar : v->mileBars()) {
        EXPECT_TRUE(std::isfinite(bar->frame.x()) && std::isfinite(bar->frame.y()) &&
                    std::isfinite(bar->frame.width()));
        EXPECT_EQ(bar->frame.y(), 0);  // an instant kilometre is off the top
    }
    for (const auto& e : v->altitudeArea().elements()) EXPECT_TRUE(std::isfinite(e.p[0].x) && std::isfinite(e.p[0].y));
    // No speed scale either.
    v = drawn(r, 288, 105, 0);
    for (const auto& e : v->speedLine().elements()) EXPECT_TRUE(std::isfinite(e.p[0].y));
}

TEST_F(RunCurveViewTest, OneKilometreHasBothLabelsOnOneBar) {
    auto r = withKilometres(1, {330});
    auto v = drawn(r, 300, 100, 5);
    ASSERT_EQ(v->mileBars().size(), 1u);
    // 1000/330 m/s of 5 m/s: y = 100 - 60.6.
    EXPECT_NEAR(v->mileBars()[0]->frame.y(), 100 - 1000.0 / 330 / 5 * 100, 1e-3);
    EXPECT_NEAR(v->mileBars()[0]->frame.x(), 1, 1e-3);
    EXPECT_NEAR(v->mileBars()[0]->frame.width(), 300, 1e-3);
    ASSERT_TRUE(v->slowestLabel() && v->fastestLabel());
    EXPECT_NEAR(v->slowestLabel()->frame().y() - v->fastestLabel()->frame().y(), 10, 1e-9);
    const std::string lowest = MSLocalizable::shared().localizedStringForKey("common.lowest");
    const std::string highest = MSLocalizable::shared().localizedStringForKey("common.highest");
    EXPECT_NE(lowest, "common.lowest");
    EXPECT_EQ(v->slowestLabel()->text(), lowest + "5'30\"");
    EXPECT_EQ(v->fastestLabel()->text(), highest + "5'30\"");
    EXPECT_EQ(r->maxPaceStr, "5'30\"");
}

TEST_F(RunCurveViewTest, ManyKilometresDrawEverySecondBar) {
    struct Case {
        size_t kms;
        bool tail;
        std::vector<size_t> bars;
    };
    auto odd = [](size_t last, bool withLast) {
        std::vector<size_t> v;
        for (size_t k = 1; k <= last; k += 2) v.push_back(k);
        if (withLast && v.back() != last) v.push_back(last);
        return v;
    };
    const Case cases[] = {
        {24, false, odd(24, true)},  // 1, 3, ... 23 and 24
        {25, false, odd(25, true)},  // 1, 3, ... 25
        {24, true, odd(24, true)},   // the tail is never drawn
        {18, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
        {19, false, odd(19, true)},  // with the leading entry, 20 entries
        {3, true, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        auto r = withKilometres(c.kms, {300, 310, 290, 305}, c.tail);
        auto v = drawn(r);
        EXPECT_EQ(v->mileBarKilometres(), c.bars) << c.kms << (c.tail ? " + tail" : "");
    }
    // Only drawn kilometres are candidates: the fastest (kilometre 3, 290 s)
    // and slowest (kilometre 2, 310 s) are skipped with a step of 2, so the
    // labels go to drawn ones.
    auto r = withKilometres(24, {300, 310, 290, 305});
    auto v = drawn(r);
    EXPECT_EQ(r->maxPaceStr, "4'50\"");  // kilometre 3 is drawn (odd)
    r = withKilometres(24, {300, 290, 310, 305});
    v = drawn(r);
    EXPECT_EQ(r->maxPaceStr, "5'00\"");  // kilometre 2 (290 s) is not drawn
    EXPECT_NE(v->slowestLabel()->text().find("5'10\""), std::string::npos);
}

TEST_F(RunCurveViewTest, BarColoursFollowTheirHeight) {
    // 2.5 m/s of 5 is half height: yellow; 5 m/s: green at the top; 1 m/s: red.
    auto r = withKilometres(3, {400, 200, 1000});
    auto v = drawn(r, 300, 100, 5);
    ASSERT_EQ(v->mileBars().size(), 3u);
    EXPECT_EQ(v->mileBars()[0]->backgroundColor, platform::Color::rgb(1, 1, 0, 0.5));
    EXPECT_EQ(v->mileBars()[1]->backgroundColor, platform::Color::rgb(0, 1, 0, 0.5));
    EXPECT_EQ(v->mileBars()[2]->backgroundColor, platform::Color::rgb(1, 0.4, 0, 0.5));
    EXPECT_EQ(r->maxPaceStr, "3'20\"");
}

TEST_F(RunCurveViewTest, RendersTheCurvesAsAPicture) {
    // 8.9 km with a climb: altitude area, speed colours, nine bars.
    auto track = straightTrack(800, 100, 5, kCurveStart, [](size_t i) {
        return 40 + 35 * std::sin(static_cast<double>(i) / 160) + static_cast<double>(i) / 20;
    });
    for (size_t i = 0; i < track.size(); ++i) {
        // Slow up the hills, fast down: times vary around 5 s a step.
        track[i].time = kCurveStart + static_cast<double>(i) * 3.2 + 320 * (std::cos(static_cast<double>(i) / 160) - 1);
    }
    auto r = figured(8905, track, track.back().time - kCurveStart, 0);
    auto v = drawn(r, 288, 105, 5);
    EXPECT_GE(v->mileBars().size(), 8u);
    const auto out = writePicture(*v, "records_curve_run.png");
    auto back = platform::gfx::Image::fromFile(out);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 576);
    EXPECT_EQ(back->pixelHeight(), 210);
}

}  // namespace
