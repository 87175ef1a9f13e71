#include <gtest/gtest.h>
#include <condition_variable>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/graphics/image.h"
#include "platform/net/image_downloader.h"
#include "platform/net/url_cache.h"
#include "platform/render/render.h"
#include "platform/testing/build_paths.h"
#include "platform/testserver/api_server_test.h"
#include "platform/ui/navigation.h"
#include "platform/ui/table_view.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/widgets/remote_image.h"

namespace platform::widgets {
namespace {

using platform::testing::Answer;

Color remoteRowColor(int row) { return Color::rgb255((row * 47) % 200 + 40, (row * 91) % 200 + 40, 180); }

std::string remotePng(Color c) {
    auto bytes = gfx::Image::filled({40, 40}, c)->pngData();
    return std::string(bytes.begin(), bytes.end());
}

bool remoteShowsColor(const ui::ImagePtr& img, Color c) {
    if (!img) return false;
    auto p = img->pixelAt(2, 2);
    auto near = [](std::uint8_t a, double b) { return std::abs(int(a) - int(std::lround(b * 255))) <= 2; };
    return near(p.r, c.r) && near(p.g, c.g) && near(p.b, c.b);
}

// A runner's row: picture, name and the disclosure mark. A reused cell
// drops the load of the row it showed before.
class RunnerCell : public ui::TableViewCell {
public:
    RunnerCell() : TableViewCell(ui::TableViewCellStyle::Subtitle, "runner") {
        accessoryType = ui::TableViewCellAccessory::DisclosureIndicator;
    }
    void prepareForReuse() override {
        ++reuses;
        cancelImageLoad(*imageView());
    }
    int reuses = 0;
};

class RunnersScreen : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    explicit RunnersScreen(std::function<std::string(int)> urlFor) : urlFor_(std::move(urlFor)) {}
    std::shared_ptr<ui::TableView> table;
    ui::ImagePtr placeholder = gfx::Image::filled({40, 40}, Color::white(0.85));
    std::map<int, int> cellsBuilt;
    int rows = 30;
    void viewDidLoad() override {
        setTitle("Runners");
        table = ui::make<ui::TableView>(view()->bounds());
        table->rowHeight = 60;
        // Rows start below the translucent bar.
        table->setContentInset({64, 0, 0, 0});
        table->registerCellClass<RunnerCell>("runner");
        auto self = std::static_pointer_cast<RunnersScreen>(sharedController());
        table->dataSource = self;
        table->setDelegate(self);
        view()->addSubview(table);
    }
    void viewWillLayoutSubviews() override { table->setFrame(view()->bounds()); }
    int numberOfRows(ui::TableView&, int) override { return rows; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& t, const ui::IndexPath& ip) override {
        auto cell = t.dequeueReusableCell("runner", ip);
        ++cellsBuilt[ip.row];
        cell->textLabel()->setText("Runner " + std::to_string(ip.row + 1));
        cell->detailTextLabel()->setText(std::to_string(5 + ip.row % 7) + ".2 km this week");
        setImageWithUrl(*cell->imageView(), urlFor_(ip.row), placeholder);
        return cell;
    }

private:
    std::function<std::string(int)> urlFor_;
};

class RemoteImageTest : public platform::testing::ApiServerTest {
protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        resetImageLoader();
        downloader_ = std::make_shared<net::ImageDownloader>(
            std::make_shared<net::UrlCache>(1 << 20, 10 << 20, (deviceRoot_ / "Library/Caches/pics").string()), 0);
        setImageLoaderDownloader(downloader_);
        for (int i = 0; i < 40; ++i) server().answer(path(i), Answer::text(remotePng(remoteRowColor(i)), "image/png"));
    }
    void TearDown() override {
        releaseHeld();
        resetImageLoader();
        downloader_.reset();
        ApiServerTest::TearDown();
    }
    static std::string path(int i) { return "/pics/" + std::to_string(i) + ".png"; }

    // The server keeps its answer for `p` until releaseHeld(), however slow
    // the machine is; heldAnswerSent() tells when it went out.
    void holdAnswer(const std::string& p, Answer a) {
        server().handle(p, [held = held_, a](const platform::testing::RecordedRequest&) {
            std::unique_lock lock(held->mutex);
            held->changed.wait(lock, [&] { return held->released; });
            held->sent = true;
            return a;
        });
    }
    void releaseHeld() {
        std::lock_guard lock(held_->mutex);
        held_->released = true;
        held_->changed.notify_all();
    }
    bool heldAnswerSent() {
        std::lock_guard lock(held_->mutex);
        return held_->sent;
    }

    struct Held {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false, sent = false;
    };
    std::shared_ptr<Held> held_ = std::make_shared<Held>();
    std::shared_ptr<net::ImageDownloader> downloader_;
};

TEST_F(RemoteImageTest, PictureArrivingAfterTheCellWasReusedStaysOffIt) {
    // Row 0's picture comes only once its row has scrolled away.
    holdAnswer(path(0), Answer::text(remotePng(remoteRowColor(0)), "image/png"));
    ui::UiTestDriver ui;
    auto screen = std::make_shared<RunnersScreen>([this](int i) { return url(path(i)); });
    ui.openInNavigation(screen);
    ui.settle();
    auto first = std::dynamic_pointer_cast<RunnerCell>(screen->table->cellForRow({0, 0}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->imageView()->image, screen->placeholder);
    EXPECT_EQ(imageLoadUrl(*first->imageView()), url(path(0)));
    ASSERT_TRUE(runUntilTrue([&] { return server().requestCount(path(0)) == 1; }));

    // The row scrolls away before its picture came; its cell now shows a later row.
    screen->table->setContentOffset({0, 60 * 15});
    ui.settle();
    auto rows = screen->table->indexPathsForVisibleRows();
    ASSERT_FALSE(rows.empty());
    std::optional<int> rowOfFirst;
    for (auto& ip : rows)
        if (screen->table->cellForRow(ip) == first) rowOfFirst = ip.row;
    ASSERT_TRUE(rowOfFirst) << "the first cell was not reused";
    EXPECT_GE(first->reuses, 1);
    // The reused cell loads its new row's picture (or has it already).
    EXPECT_TRUE(imageLoadUrl(*first->imageView()) == url(path(*rowOfFirst)) ||
                (imageLoadUrl(*first->imageView()).empty() &&
                 remoteShowsColor(first->imageView()->image, remoteRowColor(*rowOfFirst))))
        << "loading " << imageLoadUrl(*first->imageView());

    // Every visible row gets its own picture; the late one for row 0 lands nowhere.
    ASSERT_TRUE(runUntilTrue([&] { return imageLoadsInFlight() == 0; }));
    releaseHeld();
    ASSERT_TRUE(runUntilTrue([&] { return heldAnswerSent(); }));
    EXPECT_TRUE(runUntilAnswered());
    for (auto& ip : rows) {
        auto cell = screen->table->cellForRow(ip);
        EXPECT_TRUE(remoteShowsColor(cell->imageView()->image, remoteRowColor(ip.row))) << "row " << ip.row;
    }
    EXPECT_TRUE(remoteShowsColor(first->imageView()->image, remoteRowColor(*rowOfFirst)));

    // Back at the top, row 0 asks again and gets its own picture.
    screen->table->setContentOffset({0, 0});
    ui.settle();
    auto top = screen->table->cellForRow({0, 0});
    ASSERT_TRUE(runUntilTrue([&] { return remoteShowsColor(top->imageView()->image, remoteRowColor(0)); }, 5));
    // So do the top rows whose loads the first scroll dropped.
    ASSERT_TRUE(runUntilTrue([&] { return imageLoadsInFlight() == 0; }));
    // Pictures seen before come from the caches without a new transfer.
    const size_t before = server().requestCount();
    screen->table->setContentOffset({0, 60 * 15});
    ui.settle();
    EXPECT_EQ(imageLoadsInFlight(), 0u);
    EXPECT_EQ(server().requestCount(), before);

    // A screenshot of the list: bar, rows with pictures, separators and marks.
    screen->table->setContentOffset({0, -64});
    ui.settle();
    auto shot = std::filesystem::path(platform::testing::testOutputDir()) / "remote_image_list.png";
    ASSERT_TRUE(render::writeScreenPng(ui.window(), shot));
}

// A view holding a picture; counts its layout passes.
class PictureBox : public ui::View {
public:
    using View::View;
    void layoutSubviews() override { ++layouts; }
    int layouts = 0;
};

TEST_F(RemoteImageTest, APictureArrivingLaysOutItsHolderNotTheScreenAroundIt) {
    ui::UiTestDriver ui;
    auto screen = std::make_shared<ui::ViewController>();
    ui.openInNavigation(screen);
    auto box = ui::make<PictureBox>(Rect::make(20, 300, 80, 80));
    auto picture = ui::make<ui::ImageView>(Rect::make(0, 0, 40, 40));
    box->addSubview(picture);
    screen->view()->addSubview(box);
    ui.settle();
    // The screen has slid itself up, as it does over the keyboard.
    const Rect slid = screen->view()->frame().offsetBy(0, -216);
    screen->view()->setFrame(slid);
    const int layoutsBefore = box->layouts;

    bool arrived = false;
    setImageWithUrl(*picture, url(path(7)), nullptr, [&](const ImageLoadResult& r) { arrived = bool(r.image); });
    ASSERT_TRUE(runUntilTrue([&] { return arrived; }));
    ui.settle();
    EXPECT_TRUE(remoteShowsColor(picture->image, remoteRowColor(7)));
    EXPECT_GT(box->layouts, layoutsBefore);
    EXPECT_EQ(screen->view()->frame(), slid);
}

TEST_F(RemoteImageTest, ButtonsFailuresAndPlaceholders) {
    server().answer("/missing.png", Answer::text("no", "text/plain", 404));
    server().answer("/notapicture", Answer::text("hello", "text/plain"));
    auto placeholder = gfx::Image::filled({20, 20}, Color::white(0.5));
    struct Case {
        std::string path;
        bool arrives;
    };
    for (const Case& c : {Case{path(3), true}, Case{"/missing.png", false}, Case{"/notapicture", false}}) {
        SCOPED_TRACE(c.path);
        auto button = ui::make<ui::Button>(Rect::make(0, 0, 40, 40));
        bool done = false;
        ui::ImagePtr got;
        std::string error;
        setButtonImageWithUrl(*button, url(c.path), ui::ControlStateNormal, placeholder, [&](const ImageLoadResult& r) {
            done = true;
            got = r.image;
            error = r.error.description;
        });
        EXPECT_EQ(button->imageForState(ui::ControlStateNormal), placeholder);
        ASSERT_TRUE(runUntilTrue([&] { return done; }));
        EXPECT_EQ(bool(got), c.arrives);
        EXPECT_EQ(error.empty(), c.arrives) << error;
        EXPECT_EQ(button->imageForState(ui::ControlStateNormal), c.arrives ? got : placeholder);
    }
    // A background picture; the second view asking is served from the decoded cache at once.
    auto a = ui::make<ui::Button>(Rect::make(0, 0, 40, 40));
    setButtonBackgroundImageWithUrl(*a, url(path(4)));
    ASSERT_TRUE(runUntilTrue([&] { return a->backgroundImageForState(ui::ControlStateNormal) != nullptr; }));
    auto iv = ui::make<ui::ImageView>(Rect::make(0, 0, 40, 40));
    bool cached = false;
    setImageWithUrl(*iv, url(path(4)), nullptr, [&](const ImageLoadResult& r) { cached = r.fromCache; });
    EXPECT_TRUE(cached);
    EXPECT_EQ(iv->image, a->backgroundImageForState(ui::ControlStateNormal));
    // An address that failed is not asked again when the caller says so.
    const size_t missingAsks = server().requestCount("/missing.png");
    bool refused = false;
    setImageWithUrl(
        *iv, url("/missing.png"), nullptr, [&](const ImageLoadResult& r) { refused = !r.image; },
        ImageLoadOptions{false, nullptr});
    EXPECT_TRUE(refused);
    EXPECT_EQ(server().requestCount("/missing.png"), missingAsks);
    setImageWithUrl(*iv, url(path(4)));

    // Removed everywhere, it is fetched again.
    const size_t fetched = server().requestCount(path(4));
    removeCachedImage(url(path(4)));
    EXPECT_FALSE(downloader_->cachedBytes(url(path(4))));
    setImageWithUrl(*iv, url(path(4)));
    ASSERT_TRUE(runUntilTrue([&] { return imageLoadsInFlight() == 0; }));
    EXPECT_EQ(server().requestCount(path(4)), fetched + 1);

    // A view that goes away before its picture arrives is left alone (no crash, no load kept).
    server().answer(path(5), Answer::text(remotePng(remoteRowColor(5)), "image/png").withDelay(0.2));
    {
        auto gone = ui::make<ui::ImageView>(Rect::make(0, 0, 40, 40));
        setImageWithUrl(*gone, url(path(5)));
    }
    EXPECT_TRUE(runUntilAnswered());
    EXPECT_EQ(imageLoadsInFlight(), 0u);
}

}  // namespace
}  // namespace platform::widgets

// A view that outlives the loader at exit (held by a static, as a device
// object holds its screens) cancels its load without touching freed memory;
// the sanitizer build turns any such use into a failed exit.
TEST(ImageLoaderExitTest, AViewHeldByAStaticCancelsItsLoadCleanlyAtExit) {
    const auto cache = std::filesystem::temp_directory_path() / ("zelvo-exit-probe-" + std::to_string(::getpid()));
    const int status =
        std::system(("'" + std::string(platform::testing::exitProbe()) + "' '" + cache.string() + "'").c_str());
    std::filesystem::remove_all(cache);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
