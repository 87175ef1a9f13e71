// A share-picture sized render: a long route in speed colours plus a text block.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/graphics/context.h"
#include "platform/testing/bench_main.h"

namespace {

using namespace platform;
using namespace platform::gfx;

// Gives segments + 1 points of a weaving line sized for a 1080 x 1920 page: x stays within 420 of
// the centre at 540, y runs down from 300. segments must be at least 1, since t divides by it.
std::vector<Point> route(int segments) {
    std::vector<Point> pts;
    pts.reserve(static_cast<size_t>(segments) + 1);
    for (int i = 0; i <= segments; ++i) {
        double t = static_cast<double>(i) / segments;
        pts.push_back(
            {540 + 420 * std::sin(t * 6.283 * 3) * std::cos(t * 2.1), 300 + 1300 * t + 80 * std::sin(t * 40)});
    }
    return pts;
}

Color speedColor(double v) {  // slow red -> yellow -> fast green
    v = std::clamp(v, 0.0, 1.0);
    // Red stays full while green rises, then green stays full while red falls: 0.25 gives (1, 0.5,
    // 0), 0.75 gives (0.5, 1, 0).
    return v < 0.5 ? Color::rgb(1, v * 2, 0) : Color::rgb(1 - (v - 0.5) * 2, 1, 0);
}

void renderSharePicture(benchmark::State& state) {
    // Route and text are built once, outside the loop, so their cost is not timed.
    auto pts = route(5000);
    AttributedText text;
    text.append("10.52 公里\n", Font::boldSystemFont(64), Color::white())
        .append("配速 5'12\"  用时 54:38  消耗 712 千卡\n", Font::systemFont(36), Color::white())
        .append("Morning run along the river, light wind, 18°C. 清晨沿河慢跑。", Font::systemFont(30),
                Color::white(0.9));
    text.alignment = TextAlignment::Center;
    for (auto _ : state) {
        // A new page for each pass, so creating the surface counts towards the time.
        Context ctx({1080, 1920}, 1, true);
        ctx.drawLinearGradient(Gradient::evenly({Color::hex(0x1c2b3a), Color::hex(0x0b1016)}), {0, 0}, {0, 1920}, true,
                               true);
        ctx.setLineWidth(8);
        ctx.setLineCap(LineCap::Round);
        ctx.setLineJoin(LineJoin::Round);
        for (size_t i = 1; i < pts.size(); ++i) {
            // The sine is mapped from -1..1 to 0..1. A colour per segment means a path and a
            // stroke per segment, 5000 a pass.
            ctx.setStrokeColor(speedColor(0.5 + 0.5 * std::sin(static_cast<double>(i) / 150)));
            ctx.beginPath();
            ctx.moveTo(pts[i - 1]);
            ctx.lineTo(pts[i]);
            ctx.strokePath();
        }
        ctx.drawText(text, Rect::make(60, 1640, 960, 260));
        auto img = ctx.image();
        benchmark::DoNotOptimize(img->data());
    }
}
BENCHMARK(renderSharePicture)->Unit(benchmark::kMillisecond);

void encodeSharePicture(benchmark::State& state) {
    // The page is drawn once before the loop; only the encoding is timed.
    Context ctx({1080, 1920}, 1, true);
    ctx.drawLinearGradient(Gradient::evenly({Color::hex(0x1c2b3a), Color::hex(0x0b1016)}), {0, 0}, {0, 1920});
    auto img = ctx.image();
    for (auto _ : state) {
        // Argument 0 times PNG, 1 times JPEG at quality 0.9.
        auto bytes = state.range(0) ? img->jpegData(0.9) : img->pngData();
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(encodeSharePicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

ZV_BENCHMARK_MAIN()
