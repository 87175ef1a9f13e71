// The photo editor as the record screen and a web page open it, against the
// stand-in app server on 127.0.0.1: the masks the server offers for each
// kind of record laid over the photo, looks, dragging, and the road through
// the watermark share screen; the fitness watermark's upload.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/runtime/application.h"
#include "platform/runtime/user_defaults.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/sample_photos.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "records/ridestats/tests/records_server_fixture.h"
#include "sharing/filter/zv_filter_view_controller.h"
#include "sharing/watermark/zv_watermark_share_view_controller.h"

namespace {

namespace ui = platform::ui;
namespace sh = platform::share;
using platform::Rect;

// A web page that asked for a fitness watermark.
class FitnessPage : public ZVFilterViewControllerDelegate {
public:
    void filterViewCompleteWithPhotoID(const std::string& id) override { photoIds.push_back(id); }
    // Ids in the order they were reported. The upload test waits until the list is no longer
    // empty.
    std::vector<std::string> photoIds;
};

// The tests call open() with a record, then act on the screen through driver_ and read the
// editor's public members. Time and queued work move on when a helper such as settle() runs them,
// so a check after a tap needs a settle first.
class FilterEditorTest : public recordstest::RecordsServerTest {
protected:
    void SetUp() override {
        RecordsServerTest::SetUp();
        // The share kit is one shared object, so what an earlier test sent is cleared here; WeChat
        // and QQ are then marked as installed before a screen can share to them.
        sh::SocialShareKit::shared().reset();
        ZVWireApp();
        platform::Application::shared().installApp("weixin");
        platform::Application::shared().installApp("mqq");
        uid_ = signUp("13800000722");
        // A real photograph: looks and masks are judged on one.
        photo_ = platform::testing::samplePhoto("coffee.png");
        ASSERT_TRUE(photo_);
    }
    void TearDown() override {
        // The screens go first and the queue is drained while the base fixture still stands, so
        // that work they left behind does not run after its teardown.
        driver_.reset();
        editor_.reset();
        nav_.reset();
        runUntilIdle();
        RecordsServerTest::TearDown();
    }

    // A landscape photo: sky, a green field and a path.
    static std::shared_ptr<platform::gfx::Image> photo(platform::Size size) {
        // The shapes are fractions of the size, so any proportions give the same scene: at 1000 by
        // 1000 the field starts at 550 and fills the lower 450.
        platform::gfx::Context ctx(size, 1, true);
        ctx.fillAll(platform::Color::rgb255(120, 170, 230));
        ctx.fillRect(Rect::make(0, size.height * 0.55, size.width, size.height * 0.45),
                     platform::Color::rgb255(70, 150, 70));
        ctx.setFillColor(platform::Color::rgb255(190, 160, 120));
        ctx.fillEllipse(Rect::make(size.width * 0.3, size.height * 0.6, size.width * 0.4, size.height * 0.3));
        return ctx.image();
    }
    // Distance is in metres and cost in seconds, as the expected texts show (10230 and 3007 read
    // 10.2KM and 50:07). For a walk, kind 4, the distance is the number of steps.
    std::shared_ptr<ZVRunModel> recordOfKind(double kind, double distance, double cost) {
        // Of two days ago: no share red packet is offered for it.
        auto r = std::make_shared<ZVRunModel>(record(uid_, -3, kind, distance, cost, platform::now() - 2 * 86400));
        // The walk test reads this back from its mask as 245.0千卡.
        r->caloric = 245;
        return r;
    }
    // Opens the editor by class name as other screens do, with `more` as further opener values,
    // and returns once the mask list has been handled. photo_ must be set before the call; a test
    // that wants another picture replaces it first.
    void open(std::shared_ptr<ZVRunModel> run, std::vector<std::pair<std::string, std::any>> more = {}) {
        run_ = std::move(run);
        driver_ = std::make_unique<ui::UiTestDriver>();
        more.emplace_back("watermarkImage", photo_);
        more.emplace_back("runnerModel", run_);
        editor_ = std::dynamic_pointer_cast<ZVFilterViewController>(
            ui::ScreenFactory::create(ZVFilterViewController::kClassName, more));
        ASSERT_TRUE(editor_);
        // Below it, the screen that opened it.
        nav_ = driver_->openInNavigation(std::make_shared<ui::ViewController>());
        // Pushed above another screen and not made the root, so that the editor can leave the
        // stack: the fitness test expects a different screen on top after its upload.
        nav_->pushViewController(editor_, false);
        // The condition settles before it looks, which keeps timed steps, queued work and the
        // server's answer going while it waits.
        const bool handled = runUntilTrue([&] {
            settle();
            return editor_->masks->isHandleWatermark;
        });
        // Printed before the ASSERT leaves the helper, so an opening that timed out tells how far
        // it came: pictures set up, screen appeared, masks asked for.
        if (!handled)
            std::cerr << "DEBUG init=" << editor_->isInitImageSV << " appeared=" << editor_->isViewAppear
                      << " asked=" << served("/shuiyin/get_shuiyin_mask") << "\n"
                      << platform::files::read(appServer().dataDir() + "/server.log").value_or("") << "\n";
        ASSERT_TRUE(handled);
        settle();
    }
    void settle() {
        // Three rounds, 1.2 seconds in all: work run at idle can start another timed step, which
        // the next round then carries out.
        for (int i = 0; i < 3; ++i) {
            advance(0.4);
            runUntilIdle();
        }
        driver_->settle();
    }
    // Counts the masks left for this record's kind, which can be fewer than the server's list
    // holds.
    std::size_t offered() const { return editor_->masks->watermarkCanUseArray.size(); }
    // `i` counts the offered masks, not the server's list, and must be below offered(), since the
    // tile is looked up by that number.
    void chooseMask(std::size_t i) {
        // The panel is shared with the looks, so its being visible is not enough: with the looks
        // open, isWatermark is false and the button has to be tapped to bring the masks in.
        if (editor_->duangBackView->alpha() == 0 || !editor_->isWatermark) {
            ASSERT_TRUE(driver_->tap(editor_->watermarkBtn));
            settle();
        }
        ASSERT_TRUE(driver_->tap(driver_->findViewByAccessibilityIdentifier("watermark-" + std::to_string(i))));
        // Mask pictures come from the server's storage.
        EXPECT_TRUE(runUntilAnswered());
        settle();
    }
    // The shown text of the mask and where it lies in the picture area.
    const ui::Label& shownText() const {
        // A text inside a group uses inValueLabel, a text lying directly on the picture
        // outValueLabel. Choosing another mask can switch between them, so the label is fetched
        // again after chooseMask().
        return editor_->masks->inValueLabel->isHidden() ? *editor_->masks->outValueLabel
                                                        : *editor_->masks->inValueLabel;
    }
    // Labels and pictures may sit inside the group's container, where their frames count from its
    // corner; converting the bounds makes them comparable with the area.
    Rect inArea(const ui::View& v) const { return v.convertRectToView(v.bounds(), editor_->resultBackView.get()); }
    // `r` has to be in the area's own coordinates, as it is measured from 0,0. Half a point of
    // slack on each side takes up rounding.
    bool inside(const Rect& r) const {
        const Rect area = editor_->resultBackView->bounds();
        return r.x() >= -0.5 && r.y() >= -0.5 && r.x() + r.width() <= area.width() + 0.5 &&
               r.y() + r.height() <= area.height() + 0.5;
    }
    // A null picture gives false, so the caller's ASSERT fails with a message and nothing is
    // dereferenced.
    bool writePicture(const std::shared_ptr<platform::gfx::Image>& image, const std::string& name) {
        return image && image->writePng(std::filesystem::path(platform::testing::testOutputDir()) / name);
    }

    std::int64_t uid_ = 0;
    std::shared_ptr<platform::gfx::Image> photo_;
    std::shared_ptr<ZVRunModel> run_;
    std::unique_ptr<ui::UiTestDriver> driver_;
    std::shared_ptr<ZVFilterViewController> editor_;
    std::shared_ptr<ui::NavigationController> nav_;
};

TEST_F(FilterEditorTest, EveryMaskOfARunIsLaidInsideThePictureAndSharedThroughTheWatermarkShareScreen) {
    open(recordOfKind(0, 10230, 3007));
    const Rect area = editor_->resultBackView->frame();
    EXPECT_NEAR(area.height() / area.width(), 4.0 / 3.0, 0.01);
    // Masks for every activity and for runs; none of rides or walks.
    ASSERT_EQ(offered(), 3u);
    // A mask without support_mask counts as 0 here, the value of the masks meant for runs as well
    // as other activities.
    for (const auto& m : editor_->masks->watermarkCanUseArray) EXPECT_NE(m.value("support_mask", 0), 2);
    // For 10230 m in 3007 s: the distance is 10.2KM, the time 50 * 60 + 7, and the pace 3007 /
    // 10.23 = 293.9 seconds a kilometre, cut to 293, which is 4'53".
    const std::vector<std::string> texts = {"10.2KM 50:07", "10.2KM 4'53\" 50:07", "10.2KM"};
    auto& kit = sh::SocialShareKit::shared();
    for (std::size_t i = 0; i < offered(); ++i) {
        chooseMask(i);
        const auto& text = shownText();
        EXPECT_EQ(text.text(), texts[i]) << i;
        EXPECT_TRUE(inside(inArea(text))) << i;
        // The whole text fits its label.
        EXPECT_LE(text.sizeThatFits({0, 0}).width, text.width() + 0.5) << i;
        EXPECT_TRUE(inside(inArea(*editor_->masks->logoImageView))) << i;
        // A mask need not have a picture of its own, and then there is no place to check.
        if (editor_->masks->watermarkIV->image) { EXPECT_TRUE(inside(inArea(*editor_->masks->watermarkIV))) << i; }

        // ✓: the area as one picture on the watermark share screen, shared
        // to WeChat moments as an image.
        ASSERT_TRUE(driver_->tap(editor_->completeBtn));
        settle();
        auto share = std::dynamic_pointer_cast<ZVWatermarkShareViewController>(nav_->topViewController());
        ASSERT_TRUE(share) << i;
        ASSERT_TRUE(share->shareImage);
        // The area is rendered at two pixels a point; one pixel of tolerance covers a width that
        // is not whole.
        EXPECT_NEAR(share->shareImage->pixelWidth(), area.width() * 2, 1);
        EXPECT_EQ(share->runnerModel, run_);
        // The kit keeps what earlier rounds sent, so the round checks that the count grew by one
        // and not that it is one.
        const auto before = kit.sent().size();
        ASSERT_TRUE(driver_->tap(share->shareBtn));
        // The share ends with a short message on the screen. Its label may not exist yet, so the
        // pointer is tested before the text.
        ASSERT_TRUE(runUntilTrue([&] {
            runUntilIdle();
            return share->shortMsgLabel() && !share->shortMsgLabel()->text().empty();
        }));
        ASSERT_EQ(kit.sent().size(), before + 1);
        const auto& sent = kit.sent().back();
        EXPECT_EQ(sent.target, sh::kWechatTimeline);
        EXPECT_EQ(sent.messageKind, "image");
        EXPECT_EQ(sent.url, "");
        // The kit was handed a file path, so the picture is read back from disk; its equal width
        // shows that it was not scaled down on the way.
        auto picture = platform::gfx::Image::fromFile(sent.picture);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelWidth(), share->shareImage->pixelWidth());
        ASSERT_TRUE(writePicture(picture, "watermark-run-" + std::to_string(i) + ".png"));
        if (i == 1) {
            auto shot = platform::render::renderWindow(driver_->window(), 1);
            ASSERT_TRUE(writePicture(shot, "watermark-share-screen.png"));
        }
        // The next round's chooseMask() taps the editor's own controls, so the editor has to be on
        // top again.
        driver_->tapBack();
        settle();
        ASSERT_EQ(nav_->topViewController().get(), editor_.get());
    }
}

TEST_F(FilterEditorTest, RidesAndWalksAreOfferedTheirOwnMasksWithTheirOwnValues) {
    open(recordOfKind(3, 42195, 5400));
    // No watermarkType was passed: the editor derived it from the record's kind.
    EXPECT_EQ(editor_->watermarkType, ZVFilterViewController::kWatermarkRide);
    ASSERT_EQ(offered(), 3u);
    chooseMask(1);
    // 5400 s over 42.195 km is 127.98 seconds a kilometre, cut to 127, or 2'07". From an hour on,
    // the time gains an hours part.
    EXPECT_EQ(shownText().text(), "42.2KM 2'07\" 1:30:00");
    EXPECT_TRUE(inside(inArea(shownText())));
    ASSERT_TRUE(writePicture(platform::render::renderView(*editor_->resultBackView, 2), "watermark-ride.png"));

    // A walk keeps its steps in its distance: at most three masks of its own kind.
    editor_.reset();
    Json masks = Json::array();
    for (int i = 0; i < 5; ++i)
        masks.push_back(
            {{"support_mask", 3},
             {"content",
              {{{"type", 3}, {"default_x_c", 0.5}, {"default_y_c", 0.5}, {"value", {"distance", "avg_pace"}}}}}});
    ASSERT_TRUE(appServer().setWatermarkMasks(masks, "1600000000"));
    // The first test record left a cached list and its time stamp behind, and a cached list is
    // shown before a new one. Both go, so that this opening has to take the five masks from the
    // server.
    platform::UserDefaults::standard().remove("watermark_masks");
    platform::UserDefaults::standard().remove("watermark_update_ts");
    open(recordOfKind(4, 8765, 4000), {{"watermarkType", ZVFilterViewController::kWatermarkWalk}});
    EXPECT_EQ(offered(), 3u);
    // For a walk the same value names read differently: "distance" gives the steps and "avg_pace"
    // the calories. No mask was tapped, so the first one is laid on the photo at opening.
    EXPECT_EQ(shownText().text(), "8765步 245.0千卡");
}

TEST_F(FilterEditorTest, MaskElementsArePlacedAsTheServerDescribesThem) {
    // u = the area's width; both axes count in it.
    const Json masks = Json::array({
        {{"support_mask", 0},
         {"content",
          {{{"type", 4},
            {"default_x", 0.1},
            {"default_y", 1.2},
            {"w", 0.8},
            {"h", 0.2},
            {"move_able", 1},
            {"sub",
             {{{"type", 3},
               {"default_x", 0.1},
               {"default_x_c", 0.4},
               {"default_y_c", 0.1},
               {"value", {"distance", "no_such_value", "duration"}},
               {"text_size", 16}}}}},
           {{"type", 2}, {"default_x", 0.05}, {"default_y", 0.02}, {"w", 0.3}, {"h", 0.1}}}}},
        nullptr,
        {{"support_mask", "1"},
         {"content", {{{"type", 3}, {"default_x", "0.05"}, {"default_y", "1.3"}, {"value", {"avg_pace"}}}}}},
    });
    // The second argument is the list's time stamp, which the app stores as watermark_update_ts
    // beside the cached list.
    ASSERT_TRUE(appServer().setWatermarkMasks(masks, "1700000000"));
    open(recordOfKind(0, 5000, 1500));
    ASSERT_EQ(offered(), 2u);  // the null element is dropped
    const double u = editor_->resultBackView->bounds().width(), H = editor_->resultBackView->frame().height();
    auto& m = *editor_->masks;
    // The group: too low for the area, lifted to end 10 points above its bottom.
    EXPECT_TRUE(m.isSub);
    // With an area of 300 by 400, the group asks for top 360 and height 60 and would end at 420.
    // It is lifted to 400 - 60 - 10 = 330.
    EXPECT_NEAR(m.watermarkBackView->frame().y(), H - 0.2 * u - 10, 0.5);
    EXPECT_NEAR(m.watermarkBackView->frame().x(), 0.1 * u, 0.5);
    // Its text: the centre wins over the left edge; a missing value is skipped.
    EXPECT_FALSE(m.inValueLabel->isHidden());
    EXPECT_TRUE(m.outValueLabel->isHidden());
    // Places inside a group are also counted in the area's width: 0.4 * u, not 0.4 of the group's
    // own 0.8 * u.
    EXPECT_NEAR(m.inValueLabel->center().x, 0.4 * u, 0.5);
    EXPECT_EQ(m.inValueLabel->textAlignment, ui::TextAlignment::Center);
    // The unknown name leaves no double space between its neighbours. 1500 seconds read 25:00.
    EXPECT_EQ(m.inValueLabel->text(), "5.0KM 25:00");
    // The picture after the group lies inside the container.
    EXPECT_NEAR(m.watermarkIV->frame().x(), 0.05 * u, 0.5);
    EXPECT_EQ(m.watermarkIV->superview(), m.watermarkBackView.get());

    // Dragged far to the right and down, the container stays inside.
    ASSERT_TRUE(driver_->drag(m.watermarkBackView.get(), {400, 300}, 6));
    settle();
    EXPECT_TRUE(inside(m.watermarkBackView->frame()));
    EXPECT_NEAR(m.watermarkBackView->frame().x() + m.watermarkBackView->width(), u, 0.5);

    // A text out of the area's bottom is lifted; numbers may be texts.
    chooseMask(1);
    EXPECT_FALSE(m.isSub);
    // 1500 seconds over 5 km are 300 a kilometre. The pace keeps both digits of its seconds.
    EXPECT_EQ(m.outValueLabel->text(), "5'00\"");
    EXPECT_NEAR(m.outValueLabel->x(), 0.05 * u, 0.5);
    // At 300 by 400 the text asks for top 390, which leaves 10 points for it, so it is moved up
    // until its bottom lies at 390.
    EXPECT_NEAR(m.outValueLabel->y() + m.outValueLabel->height(), H - 10, 0.5);
}

TEST_F(FilterEditorTest, TheCachedListIsShownFirstAndTheNewOneTheNextTime) {
    // This opening fills the cache, so the next one has a list to show before the server answers.
    open(recordOfKind(0, 5000, 1500));
    auto& defaults = platform::UserDefaults::standard();
    ASSERT_TRUE(defaults.stringForKey("watermark_masks"));
    EXPECT_EQ(defaults.stringForKey("watermark_update_ts").value_or(""), "1500000000");
    EXPECT_EQ(offered(), 3u);

    // The server's list changes: the next editor shows the cached one and
    // keeps the new answer for the time after.
    const Json one = Json::array({{{"support_mask", 1}, {"content", {{{"type", 1}, {"default_x", 0.2}}}}}});
    ASSERT_TRUE(appServer().setWatermarkMasks(one, "1600000002"));
    open(recordOfKind(0, 5000, 1500));
    // The new stamp proves that the changed list has arrived. Without this wait the count of three
    // below would also hold because the answer was still on its way.
    ASSERT_TRUE(
        runUntilTrue([&] { return defaults.stringForKey("watermark_update_ts").value_or("") == "1600000002"; }));
    settle();
    EXPECT_EQ(offered(), 3u);
    open(recordOfKind(0, 5000, 1500));
    EXPECT_EQ(offered(), 1u);

    // A cached text that is not JSON offers nothing.
    defaults.setString("watermark_masks", "[{\"support_mask\":");
    // Called directly and checked at once, with no settling between: the broken text clears both
    // the offered masks and the tiles already in the strip.
    editor_->masks->getWatermark();
    EXPECT_EQ(offered(), 0u);
    EXPECT_TRUE(editor_->masks->watermarkSV->subviews().empty());
}

TEST_F(FilterEditorTest, ALookChangesThePhotoAndTappingThePictureClosesThePanel) {
    open(recordOfKind(0, 5000, 1500));
    ASSERT_TRUE(driver_->tap(editor_->filterBtn));
    settle();
    EXPECT_EQ(editor_->duangBackView->alpha(), 1);
    EXPECT_TRUE(editor_->isFilter);
    ASSERT_TRUE(driver_->tap(driver_->findViewByAccessibilityIdentifier("filter-3")));  // 黑白
    settle();
    // A tile's number is its place in the strip, not the look's own number: tile 3 stands for look
    // 11. looks() holds that mapping.
    EXPECT_EQ(editor_->currentType, 11);
    auto shown = editor_->watermarkImageView->image;
    ASSERT_TRUE(shown);
    // A grey pixel has nearly equal channels. The sample lies in the middle of the upper half, and
    // 6 levels of difference are allowed.
    const auto px = shown->pixelAt(shown->pixelWidth() / 2, shown->pixelHeight() / 4);
    EXPECT_NEAR(px.r, px.g, 6);
    EXPECT_NEAR(px.g, px.b, 6);
    ASSERT_TRUE(writePicture(platform::render::renderWindow(driver_->window(), 1), "filter-editor-looks.png"));
    ASSERT_TRUE(driver_->tapAt({editor_->resultBackView->frame().midX(), editor_->resultBackView->frame().y() + 20}));
    settle();
    EXPECT_EQ(editor_->duangBackView->alpha(), 0);
    EXPECT_FALSE(editor_->isFilter);
}

// Luma correlation of two pictures of one size, over a grid of samples.
double lumaCorrelation(const platform::gfx::Image& a, const platform::gfx::Image& b) {
    // Takes each seventh pixel both ways and compares brightness, not colour. A look that merely
    // scales or shifts brightness, say y = 0.5x + 20, still gives 1, while an unrelated picture
    // comes out near 0. `b` is read at the places of `a`, so it must be at least as large.
    std::vector<double> x, y;
    for (int py = 0; py < a.pixelHeight(); py += 7)
        for (int px = 0; px < a.pixelWidth(); px += 7) {
            const auto p = a.pixelAt(px, py), q = b.pixelAt(px, py);
            x.push_back(0.299 * p.r + 0.587 * p.g + 0.114 * p.b);
            y.push_back(0.299 * q.r + 0.587 * q.g + 0.114 * q.b);
        }
    const double n = static_cast<double>(x.size());
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < x.size(); ++i) mx += x[i] / n, my += y[i] / n;
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    // A picture of one even brightness has no spread, and the division would be by zero; it counts
    // as not correlated.
    return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0;
}

TEST_F(FilterEditorTest, EveryLookChangesRealPhotographsAsItsNameSays) {
    for (const auto& name : platform::testing::samplePhotoNames()) {
        SCOPED_TRACE(name);
        // Replaced before open(), which hands photo_ to the editor.
        photo_ = platform::testing::samplePhoto(name);
        ASSERT_TRUE(photo_);
        open(recordOfKind(0, 10230, 3007));
        ASSERT_TRUE(driver_->tap(editor_->filterBtn));
        settle();
        const auto& original = *photo_;
        const int w = original.pixelWidth(), h = original.pixelHeight();
        // The ten looks of the photo in one picture to look at, each under its tile's name.
        platform::gfx::Context sheet({static_cast<double>(w) * 5 + 60, static_cast<double>(h) * 2 + 30}, 1, true);
        sheet.fillAll(platform::Color::white(0.1));
        for (int tile = 0; tile < 10; ++tile) {
            SCOPED_TRACE(tile);
            auto* tileView = driver_->findViewByAccessibilityIdentifier("filter-" + std::to_string(tile));
            ASSERT_TRUE(tileView);
            editor_->filterSV->scrollRectToVisible(tileView->frame(), false);  // the strip, swiped along
            ASSERT_TRUE(driver_->tap(tileView));
            settle();
            // The tile's place in the strip is its index in looks(), so this also checks that the
            // strip and the table agree in order.
            EXPECT_EQ(editor_->currentType, ZVFilterViewController::looks()[static_cast<std::size_t>(tile)]);
            auto shown = editor_->watermarkImageView->image;
            ASSERT_TRUE(shown);
            ASSERT_EQ(shown->pixelWidth(), w);
            ASSERT_EQ(shown->pixelHeight(), h);
            double moved = 0;
            for (int y = 0; y < h; y += 5)
                for (int x = 0; x < w; x += 5) {
                    const auto p = original.pixelAt(x, y), q = shown->pixelAt(x, y);
                    moved += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
                }
            // The mean change of a channel: a picture of 1000 by 500 gives 200 * 100 samples of
            // three channels, so the sum is divided by 60000.
            moved /= (w / 5.0) * (h / 5.0) * 3;
            if (tile == 0) {
                // Compares the pointers, so it demands the very picture that was passed in and not
                // an equal copy.
                EXPECT_EQ(shown, photo_);  // the photo as taken
            } else {
                // A look of its own, over the same picture.
                EXPECT_GT(moved, 4.0);
                // The two checks work as a pair: the first shows that the look changed the colours
                // by more than 4 levels on average, the second that the scene is still the same
                // one.
                EXPECT_GT(lumaCorrelation(original, *shown), 0.7);  // vignettes darken the corners
            }
            if (tile == 3) {  // 黑白: no colour left
                for (int y = 0; y < h; y += 9)
                    for (int x = 0; x < w; x += 9) {
                        // Exact equality on a grid of pixels, stricter than the 6 levels allowed
                        // in the test of a single tap.
                        const auto q = shown->pixelAt(x, y);
                        ASSERT_TRUE(q.r == q.g && q.g == q.b) << x << "," << y;
                    }
            }
            if (tile == 4) {  // 胶片 (Sutro): its corners darkened most
                const auto c0 = original.pixelAt(2, 2), c1 = shown->pixelAt(2, 2);
                EXPECT_LT(c1.r + c1.g + c1.b, c0.r + c0.g + c0.b);
            }
            // Five to a row with gaps of 10: tile 7 lies in column 2 of row 1, at x = 10 + 2 * (w
            // + 10) and y = 10 + (h + 10). Six gaps across and three down make up the sheet's
            // extra 60 and 30.
            sheet.drawImage(*shown,
                            platform::Rect::make(10 + (tile % 5) * (w + 10.0), 10 + (tile / 5) * (h + 10.0), w, h));
        }
        ASSERT_TRUE(writePicture(sheet.image(), "looks-" + name.substr(0, name.find('.')) + ".png"));
        // The last look under a mask: the area as it is shared.
        chooseMask(1);
        ASSERT_TRUE(writePicture(platform::render::renderView(*editor_->resultBackView, 2),
                                 "look-and-watermark-" + name.substr(0, name.find('.')) + ".png"));
        // TearDown runs once, after the last photo, so the round clears its own screens and the
        // next photo starts in a new window.
        editor_.reset();
        nav_.reset();
        driver_.reset();
    }
}

TEST_F(FilterEditorTest, AFitnessWatermarkUploadsThePictureAndTellsThePageItsId) {
    const Json masks = Json::array({
        {{"support_mask", 0},
         {"content", {{{"type", 3}, {"default_x_c", 0.5}, {"default_y_c", 0.5}, {"value", {"distance"}}}}}},
        {{"support_mask", 5}, {"content", {{{"type", 1}, {"default_x", 0.5}, {"default_y", 0.5}}}}},
    });
    ASSERT_TRUE(appServer().setWatermarkMasks(masks, "1700000001"));
    auto page = std::make_shared<FitnessPage>();
    auto fitness = std::make_shared<ZVRunModel>();
    fitness->kindID = ZVFilterViewController::kFitnessKind;
    // std::any keeps exactly the type it is given, so the string and the weak pointer are spelled
    // out; a bare literal would be stored as const char*. The delegate is passed weakly, so `page`
    // has to live until the upload has answered.
    open(fitness, {{"watermarkType", ZVFilterViewController::kWatermarkFitness},
                   {"pictureSource", std::string("fitness_page")},
                   {"delegate", std::weak_ptr<ZVFilterViewControllerDelegate>(page)}});
    // One of the two listed masks is left for a fitness watermark.
    ASSERT_EQ(offered(), 1u);
    EXPECT_TRUE(editor_->masks->logoImageView->isHidden());
    const Rect area = editor_->resultBackView->frame();
    // Lower than the record's 4:3 area: 300 points of width give a height of 210.
    EXPECT_NEAR(area.height() / area.width(), 0.7, 0.01);

    ASSERT_TRUE(driver_->tap(editor_->completeBtn));
    // The id comes with the server's answer, some time after the tap, so the test waits for the
    // page to be told.
    ASSERT_TRUE(runUntilTrue([&] {
        runUntilIdle();
        return !page->photoIds.empty();
    }));
    const Json photos = appServer().rows("photos");
    ASSERT_FALSE(photos.empty());
    // The server keeps the id as a number and the page gets it as text, so the row's number is
    // converted before comparing.
    EXPECT_EQ(page->photoIds.back(), std::to_string(photos.back()["photo_id"].get<std::int64_t>()));
    EXPECT_EQ(photos.back()["source"], "fitness_page");
    settle();
    // The editor has closed itself after the upload, with no tap on the back button.
    EXPECT_NE(nav_->topViewController().get(), editor_.get());
}

TEST_F(FilterEditorTest, APhotoShorterThanTheAreaCanBeSlidWithinIt) {
    photo_ = photo({1000, 1000});
    open(recordOfKind(0, 5000, 1500));
    // Traced for a view of 300 by 400: the square photo is 300 high and leaves 100 spare. The
    // content is 2 * 400 - 300 = 500 high, so the offset can run from 0 to 100, which is the spare
    // room.
    const double w = editor_->imageSV->width(), h = editor_->imageSV->height();
    EXPECT_NEAR(editor_->filterViewHeight, w, 0.01);
    EXPECT_NEAR(editor_->offSetY, h - w, 0.01);
    EXPECT_NEAR(editor_->imageSV->contentSize().height, 2 * h - w, 0.01);
    EXPECT_NEAR(editor_->imageSV->contentOffset().y, h - w, 0.01);
    // Shown at the top of the area first.
    const Rect shown =
        editor_->filterBackView->convertRectToView(editor_->filterBackView->bounds(), editor_->resultBackView.get());
    // At offset 100 the photo touches the top. Scrolling back to 0 would move it down by 100,
    // until it ends at the bottom edge.
    EXPECT_NEAR(shown.y(), 0, 0.01);
}

}  // namespace
