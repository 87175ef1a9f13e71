// A whole screen to PNG (navigation bar over a list of pictures and texts),
// and a 10,000-row list scrolled from top to bottom, frame by frame.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/runtime/device.h"
#include "platform/runtime/run_loop.h"
#include "platform/testing/bench_main.h"
#include "platform/ui/navigation.h"
#include "platform/ui/table_view.h"
#include "platform/ui/window.h"

namespace {

using namespace platform;
using namespace platform::ui;

// A feed of runners: picture, name, distance and the disclosure mark.
class FeedScreen : public ViewController, public TableViewDataSource {
public:
    FeedScreen(int rows, double rowHeight) : rows_(rows), rowHeight_(rowHeight) {
        const double side = rowHeight - 6;
        for (int i = 0; i < 8; ++i)
            pictures_.push_back(gfx::Image::filled({side, side}, Color::rgb255(40 + i * 25, 120, 220 - i * 20), 2));
    }
    std::shared_ptr<TableView> table;
    size_t cellsMade = 0;
    void viewDidLoad() override {
        setTitle("跑友动态");
        navigationItem().setRightBarButtonItem(BarButtonItem::withTitle("发布", BarButtonItemStyle::Done, nullptr));
        table = make<TableView>(view()->bounds());
        table->rowHeight = rowHeight_;
        table->setContentInset({64, 0, 0, 0});
        table->registerCell("feed", [this](const std::string& id) {
            ++cellsMade;
            auto c = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, id);
            c->accessoryType = TableViewCellAccessory::DisclosureIndicator;
            return c;
        });
        table->dataSource = std::static_pointer_cast<FeedScreen>(sharedController());
        view()->addSubview(table);
    }
    void viewWillLayoutSubviews() override { table->setFrame(view()->bounds()); }
    int numberOfRows(TableView&, int) override { return rows_; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, const IndexPath& ip) override {
        auto c = t.dequeueReusableCell("feed", ip);
        c->imageView()->image = pictures_[ip.row % pictures_.size()];
        c->textLabel()->font = Font::systemFont(rowHeight_ * 0.42);
        c->detailTextLabel()->font = Font::systemFont(rowHeight_ * 0.3);
        c->textLabel()->setText("跑友 " + std::to_string(ip.row + 1) + " 完成了晨跑");
        c->detailTextLabel()->setText(std::to_string(3 + ip.row % 9) + ".6 公里 · 配速 5'2" +
                                      std::to_string(ip.row % 10));
        return c;
    }

private:
    int rows_;
    double rowHeight_;
    std::vector<ImagePtr> pictures_;
};

struct FeedWindow {
    std::unique_ptr<Window> window;
    std::shared_ptr<FeedScreen> screen;
    FeedWindow(int rows, double rowHeight) {
        Device::current().screenBounds = Rect::make(0, 0, 320, 568);
        Device::current().screenScale = 2;
        window = std::make_unique<Window>(Rect::make(0, 0, 320, 568));
        screen = std::make_shared<FeedScreen>(rows, rowHeight);
        window->setRootViewController(std::make_shared<NavigationController>(screen));
        window->makeKeyAndVisible();
        RunLoop::main().runUntilIdle();
        screen->table->setContentOffset({0, -64});
        window->layoutIfNeeded();
        // The first picture of a process loads the fonts and fills the glyph
        // caches; it is timed apart from the steady frames.
        auto t0 = std::chrono::steady_clock::now();
        render::renderWindow(*window);
        firstRenderMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        render::renderWindow(*window);
    }
    double firstRenderMs = 0;
};

// Navigation bar and 20 rows of 25 points, so every row shows.
void renderFeedScreenToPng(benchmark::State& state) {
    FeedWindow w(20, 25);
    const auto out = std::filesystem::temp_directory_path() / "zelvo-screen-bench.png";
    for (auto _ : state) {
        auto img = render::renderWindow(*w.window);
        auto png = img->pngData();
        benchmark::DoNotOptimize(png.data());
    }
    render::writeScreenPng(*w.window, out);
    state.counters["visible_rows"] = double(w.screen->table->visibleCells().size());
    state.counters["first_render_ms"] = w.firstRenderMs;
}
BENCHMARK(renderFeedScreenToPng)->Unit(benchmark::kMillisecond);

// The same screen drawn without the PNG step.
void renderFeedScreen(benchmark::State& state) {
    FeedWindow w(20, 25);
    for (auto _ : state) {
        auto img = render::renderWindow(*w.window);
        benchmark::DoNotOptimize(img->data());
    }
}
BENCHMARK(renderFeedScreen)->Unit(benchmark::kMillisecond);

// Scrolls 10,000 rows of 60 points top to bottom, `step` points a frame;
// every frame lays the list out, and with `draw` renders the screen too.
void scrollTenThousandRows(benchmark::State& state) {
    const double step = double(state.range(0));
    const bool draw = state.range(1) != 0;
    FeedWindow w(10000, 60);
    auto& table = *w.screen->table;
    const double bottom = table.maxContentOffset().y;
    size_t frames = 0, mostVisible = 0;
    for (auto _ : state) {
        for (double y = -64; y <= bottom; y += step) {
            table.setContentOffset({0, y});
            table.layoutIfNeeded();
            if (draw) {
                auto img = render::renderWindow(*w.window);
                benchmark::DoNotOptimize(img->data());
            }
            mostVisible = std::max(mostVisible, table.visibleCells().size());
            ++frames;
        }
        table.setContentOffset({0, -64});
        table.layoutIfNeeded();
    }
    // Only what fits on screen is ever built: 568 / 60 rows plus the partly shown ones.
    if (w.screen->cellsMade > 12 || mostVisible > 11) state.SkipWithError("cells were built beyond the visible rows");
    state.counters["frame_time"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["frames"] = double(frames) / double(state.iterations());
    state.counters["cells_built"] = double(w.screen->cellsMade);
    state.counters["cell_requests"] = double(table.cellRequests()) / double(state.iterations());
}
BENCHMARK(scrollTenThousandRows)->Args({30, 0})->Args({600, 1})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // Every frame allocates two screen-sized buffers (the drawing surface and
    // the image, 2.9 MB each at scale 2). Left to its defaults the allocator
    // maps them fresh and returns them after each frame, and on this virtual
    // machine faulting the pages in again costs up to ten times the drawing;
    // a device keeps its frame buffers, so they are kept here too.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    return zvRunBenchmarks(argc, argv);
}
