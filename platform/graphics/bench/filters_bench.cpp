// The photo editor's looks on a 12-megapixel photograph (4000 x 3000, a
// real sample photograph scaled up): the time for the full photo once the
// user picks a look. Aim: under a second for every look.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/graphics/filters.h"
#include "platform/graphics/image.h"
#include "platform/testing/bench_main.h"
#include "platform/testing/build_paths.h"

namespace {

using namespace platform;
using namespace platform::gfx;

const std::shared_ptr<Image>& twelveMegapixels() {
    static const std::shared_ptr<Image> photo = [] {
        auto sample = Image::fromFile(std::string(testing::projectSourceDir()) + "/platform/testing/photos/coffee.png");
        return sample ? sample->resized({4000, 3000}) : nullptr;
    }();
    return photo;
}

void applyLookToPhoto(benchmark::State& state) {
    const auto& photo = twelveMegapixels();
    if (!photo || photo->pixelWidth() != 4000 || photo->pixelHeight() != 3000) {
        state.SkipWithError("the sample photograph did not load");
        return;
    }
    const int look = static_cast<int>(state.range(0));
    state.SetLabel(lookName(look));
    for (auto _ : state) {
        auto out = applyLook(*photo, look);
        benchmark::DoNotOptimize(out->data());
        if (out->pixelWidth() != 4000) state.SkipWithError("the look changed the size");
    }
    state.SetItemsProcessed(state.iterations() * 12'000'000);
}

// The ten looks the editor offers: none, Brannan, Valencia, Inkwell, Sutro,
// Nashville, Hudson, Amaro, Walden, Hefe.
BENCHMARK(applyLookToPhoto)
    ->Arg(10)
    ->Arg(14)
    ->Arg(11)
    ->Arg(8)
    ->Arg(15)
    ->Arg(3)
    ->Arg(1)
    ->Arg(12)
    ->Arg(13)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

ZV_BENCHMARK_MAIN();
