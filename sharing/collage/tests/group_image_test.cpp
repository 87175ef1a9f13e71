// The collage editor as the record screen opens it, against the stand-in app
// server on 127.0.0.1: the record's map and real photographs in the collage,
// the feelings line or the place and day, the server's masks, and the road
// through the watermark share screen; poster and border templates.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/lang/ms_localizable.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/runtime/application.h"
#include "platform/runtime/files.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/user_defaults.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/sample_photos.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "records/ridestats/tests/records_server_fixture.h"
#include "sharing/collage/gl_meitu_layout.h"
#include "sharing/collage/zv_group_image_controller.h"
#include "sharing/watermark/zv_watermark_share_view_controller.h"

namespace {

namespace ui = platform::ui;
namespace sh = platform::share;
namespace gfx = platform::gfx;
using platform::Color;
using platform::Rect;

// Fixture that puts the editor on a navigation stack and drives it by taps. Most tests call
// open(), look at the editor's views, then call confirmAndShare() and look at the pixels that went
// out. Both helpers work on the members below, so one editor is in play at a time.
class GroupImageTest : public recordstest::RecordsServerTest {
protected:
    // The base SetUp comes first because signUp() needs the app server it brings up. The share kit
    // is a shared object, so it is reset before a test counts what it sent.
    void SetUp() override {
        RecordsServerTest::SetUp();
        sh::SocialShareKit::shared().reset();
        ZVWireApp();
        platform::Application::shared().installApp("weixin");
        uid_ = signUp("13800000731");
    }
    // Driver, editor and navigation are released before the base fixture goes down, and
    // runUntilIdle() lets work they left queued run while the server is still there.
    void TearDown() override {
        driver_.reset();
        editor_.reset();
        nav_.reset();
        runUntilIdle();
        RecordsServerTest::TearDown();
    }
    // The record screen's map snapshot: a route over a pale map.
    static std::shared_ptr<gfx::Image> mapSnapshot() {
        // The ground, 236, 232, 222, stays below the 245 that the four-to-nine test counts as
        // white. Only the 18-point road strip is pure white, so a map cell is not taken for blank
        // page.
        gfx::Context ctx({375, 300}, 1, true);
        ctx.fillAll(Color::rgb255(236, 232, 222));
        ctx.fillRect(Rect::make(0, 120, 375, 18), Color::rgb255(255, 255, 255));
        ctx.setStrokeColor(Color::rgb255(28, 192, 25));
        ctx.setLineWidth(6);
        ctx.beginPath();
        ctx.moveTo({40, 250});
        ctx.lineTo({120, 90});
        ctx.lineTo({250, 160});
        ctx.lineTo({330, 40});
        ctx.strokePath();
        return ctx.image();
    }
    // The start time, 1765843200 less two days of 86400 seconds, is 2025-12-14 00:00 UTC, the day
    // the three-picture test reads in the place box.
    std::shared_ptr<ZVRunModel> recordOfKind(double kind, double distance, double cost) {
        // Two days ago: no share red packet is offered for it.
        auto r = std::make_shared<ZVRunModel>(record(uid_, -3, kind, distance, cost, 1765843200 - 2 * 86400));
        // Set by hand beside the values record() takes; the walk test reads it back as 245.0KCal.
        r->caloric = 245;
        return r;
    }
    // Opens the editor over another screen; `layout` changes the result
    // area's frame as the layout resource would before it shows.
    void open(std::shared_ptr<ZVRunModel> run, std::vector<std::shared_ptr<gfx::Image>> pictures,
              std::optional<Rect> layout = std::nullopt) {
        // Kept so that confirmAndShare() can check that the share screen received this same record
        // object.
        run_ = std::move(run);
        driver_ = std::make_unique<ui::UiTestDriver>();
        // The keys are the property names the controller binds in its constructor, and the picture
        // list has to be of the exact vector type of `assets`. runType is left out, so the editor
        // has to work it out from the record.
        editor_ = std::dynamic_pointer_cast<ZVGroupImageController>(ui::ScreenFactory::create(
            ZVGroupImageController::kClassName,
            {{"runnerModel", run_}, {"locationName", std::string("上海·徐汇")}, {"assets", pictures}}));
        ASSERT_TRUE(editor_);
        // A plain screen lies at the bottom of the stack, so the editor is pushed over something,
        // as in the app.
        nav_ = driver_->openInNavigation(std::make_shared<ui::ViewController>());
        // Calling view() first makes the editor build its views; without it resultBackView would
        // still be null. The frame has to be set before the push, because prepare() reads it when
        // the screen first appears.
        if (layout) editor_->view(), editor_->resultBackView->setFrame(*layout);
        nav_->pushViewController(editor_, false);
        // The masks arrive from the server, so the wait goes round until they are handled. Each
        // round also moves the clock on, which lets the push and the fade of the cover finish.
        ASSERT_TRUE(runUntilTrue([&] {
            settle();
            return editor_->masks->isHandleWatermark;
        }));
        settle();
    }
    // Three steps of 0.4 seconds, each longer than the 0.3 seconds of the editor's panel and cover
    // animations. Work that one step sets off gets the next step to finish in.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            advance(0.4);
            runUntilIdle();
        }
        driver_->settle();
    }
    // False for a null picture as well as for a failed write, so one ASSERT_TRUE covers both. The
    // files are for looking at; no test compares them.
    bool write(const std::shared_ptr<gfx::Image>& image, const std::string& name) {
        return image && image->writePng(std::filesystem::path(platform::testing::testOutputDir()) / name);
    }
    // A mask's text is shown by one of two labels, inside the mask's own view or outside it. Tests
    // that care about the words ask here and need not know which. With both hidden this gives the
    // outer label, so call it after a mask is chosen.
    const ui::Label& shownText() const {
        return editor_->masks->inValueLabel->isHidden() ? *editor_->masks->outValueLabel
                                                        : *editor_->masks->inValueLabel;
    }
    // ✓ and the share to WeChat moments; the picture that went out.
    std::shared_ptr<gfx::Image> confirmAndShare() {
        // Each step that fails gives null, and the caller's ASSERT_TRUE on the picture then ends
        // the test.
        if (!driver_->tap(editor_->completeBtn)) return nullptr;
        settle();
        auto share = std::dynamic_pointer_cast<ZVWatermarkShareViewController>(nav_->topViewController());
        if (!share || !share->shareImage) return nullptr;
        EXPECT_EQ(share->runnerModel, run_);
        // getImageFromView() renders at 2 pixels a point on a screen up to 1000 points wide, so an
        // area 300 wide gives 600 pixels. The 1 allows for rounding of a fractional width.
        EXPECT_NEAR(share->shareImage->pixelWidth(), editor_->resultBackView->width() * 2, 1);
        auto& kit = sh::SocialShareKit::shared();
        // Compared as a difference, since the four-to-nine test shares six times with the same
        // kit.
        const auto before = kit.sent().size();
        if (!driver_->tap(share->shareBtn)) return nullptr;
        // The share finishes later than the tap; the screen's short message is the sign that an
        // answer came, whichever it was. The count after it tells whether something was really
        // sent.
        runUntilTrue([&] {
            runUntilIdle();
            return share->shortMsgLabel() && !share->shortMsgLabel()->text().empty();
        });
        if (kit.sent().size() != before + 1) return nullptr;
        EXPECT_EQ(kit.sent().back().target, sh::kWechatTimeline);
        EXPECT_EQ(kit.sent().back().messageKind, "image");
        // Read back from the file handed to the kit, so the tests judge the picture that left the
        // app and not the one the editor made.
        return gfx::Image::fromFile(kit.sent().back().picture);
    }

    std::int64_t uid_ = 0;
    // Set by open() alone. The walk test builds its editor itself and shares nothing, so there it
    // stays empty.
    std::shared_ptr<ZVRunModel> run_;
    std::unique_ptr<ui::UiTestDriver> driver_;
    std::shared_ptr<ZVGroupImageController> editor_;
    std::shared_ptr<ui::NavigationController> nav_;
};

TEST_F(GroupImageTest, TwoPicturesMakeASquareCollageWithAFeelingsLineSharedThroughTheWatermarkShareScreen) {
    open(recordOfKind(0, 10230, 3007), {mapSnapshot(), platform::testing::samplePhoto("coffee.png")});
    // Taken after open(), when prepare() has already cut the area to 3:4.
    const Rect area = editor_->resultBackView->frame();
    EXPECT_NEAR(area.height() / area.width(), 4.0 / 3.0, 0.01);
    const double W = area.width();
    auto& collage = *editor_->meituContentView;
    // Inset by 10 and as wide as it is high. On a 300 x 400 area that is 280 x 280, which leaves
    // the strip below for the feelings line.
    EXPECT_EQ(collage.frame(), Rect::make(10, 10, W - 20, W - 20));
    EXPECT_EQ(collage.layer().cornerRadius, 3);
    ASSERT_TRUE(collage.styleDict) << collage.styleError;
    EXPECT_EQ(collage.styleFileName.value_or(""), "number_two_style_0.plist");
    EXPECT_TRUE(driver_->isVisible(editor_->feelingTF.get()));
    EXPECT_FALSE(driver_->isVisible(editor_->locationBackView.get()));
    // The first tile is marked, but no mask shows before one is tapped.
    EXPECT_EQ(editor_->masks->watermarkCanUseArray.size(), 3u);
    // Both labels hidden means no mask text shows: the editor replaces the masks' listShown step
    // with an empty one, so filling the strip chooses nothing by itself.
    EXPECT_TRUE(editor_->masks->inValueLabel->isHidden());
    EXPECT_TRUE(editor_->masks->outValueLabel->isHidden());
    EXPECT_EQ(editor_->masks->watermarkSV->subviews().at(0)->backgroundColor(), Color::rgb255(28, 192, 25));

    // The feelings line, typed: the screen slides up over the keyboard and back.
    ASSERT_TRUE(driver_->tap(editor_->feelingTF));
    settle();
    // The whole root view moves, so its y is minus the keyboard's height while the field is
    // edited.
    EXPECT_NEAR(editor_->view()->frame().y(), -ui::Keyboard::shared().height, 0.5);
    driver_->type(editor_->feelingTF.get(), "雨后的江边，跑得很轻松");
    // Return goes through textFieldShouldReturn(), which gives up the focus; the keyboard's hide
    // notification then slides the view back to 0.
    ASSERT_TRUE(driver_->pressReturn(editor_->feelingTF.get()));
    settle();
    EXPECT_NEAR(editor_->view()->frame().y(), 0, 0.5);

    // A mask, from the panel.
    ASSERT_TRUE(driver_->tap(editor_->watermarkBtn));
    settle();
    EXPECT_EQ(editor_->duangBackView->alpha(), 1);
    ASSERT_TRUE(driver_->tap(driver_->findViewByAccessibilityIdentifier("watermark-1")));
    EXPECT_TRUE(runUntilAnswered());
    settle();
    // 10230 m read 10.2KM and 3007 s read 50:07. The pace is 3007 / 10.23 = 293.9 s a kilometre,
    // cut to 293 and not rounded, hence 4'53".
    EXPECT_EQ(shownText().text(), "10.2KM 4'53\" 50:07");
    // A tap on the result area, here 20 points in from its corner and so on the collage, closes
    // the panel through the area's own gesture recognizer.
    ASSERT_TRUE(driver_->tapAt({area.x() + 20, area.y() + 20}));
    settle();
    EXPECT_EQ(editor_->duangBackView->alpha(), 0);
    ASSERT_TRUE(write(platform::render::renderWindow(driver_->window(), 1), "collage-editor-two.png"));

    auto picture = confirmAndShare();
    ASSERT_TRUE(picture);
    ASSERT_TRUE(write(picture, "collage-two-shared.png"));
    // The feelings line is in the picture: dark text on white below the collage.
    int dark = 0;
    for (int x = 40; x < picture->pixelWidth() - 40; ++x) {
        // The feelings view is a direct child of the rendered area, so its middle in points, times
        // 2 pixels a point, is the row of the text in the picture.
        const auto px = picture->pixelAt(x, static_cast<int>(editor_->feelingBackView->frame().midY() * 2));
        // The text is Color::white(0.25), about 64 of 255, and the paper is white, so 120 parts
        // the two even with softened edges.
        if (px.r < 120) ++dark;
    }
    EXPECT_GT(dark, 10);
}

// The area is laid out at 300 x 400, so the numbers below can be worked out by hand: W = 300, H =
// 400, collage 280 x 350.
TEST_F(GroupImageTest, ThreePicturesShowThePlaceAndTheDayInTheirBox) {
    auto run = recordOfKind(3, 42195, 5400);
    open(run,
         {mapSnapshot(), platform::testing::samplePhoto("rocket.jpg"), platform::testing::samplePhoto("chelsea.png")},
         Rect::make(0, 64, 300, 400));
    // Not passed in by open(): the editor sets it from the record's kind 3.
    EXPECT_EQ(editor_->runType, 3);
    // 4:3 in single precision, as the layout is checked: 300 x 400 within a rounding.
    EXPECT_NEAR(editor_->resultBackView->width(), 300, 1e-3);
    EXPECT_NEAR(editor_->resultBackView->height(), 400, 1e-3);
    auto& collage = *editor_->meituContentView;
    EXPECT_NEAR(collage.x(), 10, 1e-9);
    // W - 20 = 280 and H - 50 = 350.
    EXPECT_NEAR(collage.width(), 280, 1e-3);
    EXPECT_NEAR(collage.height(), 350, 1e-3);
    ASSERT_TRUE(collage.styleDict) << collage.styleError;
    const Rect box = editor_->locationBackView->frame();
    // With a = 280 and b = 350: x = 140 + 10 + 280 * 5 / 360 = 153.9, y = 350 * 360 / 480 + 10 =
    // 272.5, width = 280 * 165 / 360 = 128.3, height = 350 * 110 / 480 = 80.2.
    EXPECT_NEAR(box.x(), 153.9, 0.05);
    EXPECT_NEAR(box.y(), 272.5, 0.05);
    EXPECT_NEAR(box.width(), 128.3, 0.05);
    EXPECT_NEAR(box.height(), 80.2, 0.05);
    EXPECT_TRUE(driver_->isVisible(editor_->locationBackView.get()));
    EXPECT_FALSE(driver_->isVisible(editor_->feelingTF.get()));
    EXPECT_EQ(editor_->locationNameLabel->text(), "上海·徐汇");
    EXPECT_EQ(editor_->timeLabel->text(), "2025-12-14");
    // The box lies in the collage's free corner: over no picture.
    for (const auto& cell : collage.contentViewArray)
        if (cell->realCellArea) { EXPECT_FALSE(cell->frame().offsetBy(10, 10).intersects(box)) << cell->tag; }
    // A ride: masks for every activity and for rides.
    ASSERT_EQ(editor_->masks->watermarkCanUseArray.size(), 3u);
    // 1 is the value the editor supports for runs; a ride supports 2. A mask without the key
    // counts as 0 and passes.
    for (const auto& m : editor_->masks->watermarkCanUseArray) EXPECT_NE(m.value("support_mask", 0), 1);
    ASSERT_TRUE(driver_->tap(editor_->watermarkBtn));
    settle();
    ASSERT_TRUE(driver_->tap(driver_->findViewByAccessibilityIdentifier("watermark-1")));
    EXPECT_TRUE(runUntilAnswered());
    settle();
    // 5400 s over 42.195 km is 127.98 s a kilometre, again cut and not rounded: 2'07".
    EXPECT_EQ(shownText().text(), "42.2KM 2'07\" 1:30:00");
    // The mask lies over the place box, never under it.
    const auto& layers = editor_->resultBackView->subviews();
    // Later subviews are drawn over earlier ones, so the index serves as the depth. A view that is
    // no direct child gives -1 and fails the comparison.
    auto depth = [&](const ui::View* v) {
        for (std::size_t i = 0; i < layers.size(); ++i)
            if (layers[i].get() == v) return static_cast<int>(i);
        return -1;
    };
    // The inner label lies inside watermarkBackView and shares its depth; the outer one is a
    // sibling and needs its own check.
    EXPECT_GT(depth(editor_->masks->watermarkBackView.get()), depth(editor_->locationBackView.get()));
    EXPECT_GT(depth(editor_->masks->outValueLabel.get()), depth(editor_->locationBackView.get()));
    ASSERT_TRUE(driver_->tap(editor_->arrowDownBtn));
    settle();
    ASSERT_TRUE(write(platform::render::renderWindow(driver_->window(), 1), "collage-editor-three.png"));
    auto picture = confirmAndShare();
    ASSERT_TRUE(picture);
    ASSERT_TRUE(write(picture, "collage-three-shared.png"));
}

// One case for each branch of prepare(). At 300 x 300 the area is too low for its width, so the
// height stays, the width becomes 300 / (4/3) = 225 and the area is centred on the screen. At 300
// x 500 the width stays, the height is cut to 400 and x does not move.
TEST_F(GroupImageTest, TheResultAreaIsThreeByFour) {
    struct Case {
        Rect laid;
        Rect made;
    };
    const double sw = ui::Screen::bounds().width();
    for (const Case& c : {Case{Rect::make(0, 64, 300, 300), Rect::make((sw - 225) / 2, 64, 225, 300)},
                          Case{Rect::make(0, 64, 300, 500), Rect::make(0, 64, 300, 400)}}) {
        open(recordOfKind(0, 5000, 1500), {mapSnapshot(), platform::testing::samplePhoto("astronaut.png")}, c.laid);
        const Rect f = editor_->resultBackView->frame();
        EXPECT_NEAR(f.x(), c.made.x(), 0.01);
        EXPECT_NEAR(f.width(), c.made.width(), 0.01);
        EXPECT_NEAR(f.height(), c.made.height(), 0.01);
    }
}

TEST_F(GroupImageTest, AWalkShowsItsStepsAndCalories) {
    // A single mask for walks, support value 3. It asks for distance and avg_pace, yet the text at
    // the end shows steps and calories: for a walk those two slots are filled with other values.
    const Json masks = Json::array(
        {{{"support_mask", 3},
          {"content",
           {{{"type", 3}, {"default_x_c", 0.5}, {"default_y_c", 0.5}, {"value", {"distance", "avg_pace"}}}}}}});
    // The stamp goes with the masks, and the wait below looks for it to know that these masks have
    // arrived.
    ASSERT_TRUE(appServer().setWatermarkMasks(masks, "1600000000"));
    // The 8765 is passed in the distance place and comes out as the step count.
    auto walk = recordOfKind(4, 8765, 4000);
    driver_ = std::make_unique<ui::UiTestDriver>();
    // Built here and not by open(), because runType 4 must be given as a property: the editor
    // derives only 3 from the record.
    editor_ = std::dynamic_pointer_cast<ZVGroupImageController>(ui::ScreenFactory::create(
        ZVGroupImageController::kClassName,
        {{"runnerModel", walk},
         {"locationName", std::string("上海")},
         {"runType", 4},
         {"assets",
          std::vector<std::shared_ptr<gfx::Image>>{mapSnapshot(), platform::testing::samplePhoto("chelsea.png")}}}));
    ASSERT_TRUE(editor_);
    nav_ = driver_->openInNavigation(std::make_shared<ui::ViewController>());
    nav_->pushViewController(editor_, false);
    // Handled masks alone would not do, since an earlier list could satisfy that. The stored stamp
    // shows that the set given above was taken in.
    ASSERT_TRUE(runUntilTrue([&] {
        settle();
        return editor_->masks->isHandleWatermark &&
               platform::UserDefaults::standard().stringForKey("watermark_update_ts").value_or("") == "1600000000";
    }));
    // Asked for again so that the strip is made from the masks just stored; the size check below
    // holds it to the one walk mask.
    editor_->masks->getWatermark();
    settle();
    ASSERT_EQ(editor_->masks->watermarkCanUseArray.size(), 1u);
    // Chosen by tag and not by a tap; with one mask in the list the base tag is that mask.
    editor_->masks->watermarkSelect(ZVWatermarkMasks::kTileTagBase);
    settle();
    EXPECT_EQ(shownText().text(), "8765步 245.0KCal");
}

TEST_F(GroupImageTest, PosterTemplatesColourTheCollageAndABadColourChangesNothing) {
    open(recordOfKind(0, 5000, 1500), {mapSnapshot(), platform::testing::samplePhoto("coffee.png")});
    auto& collage = *editor_->meituContentView;
    const std::string poster = platform::Sandbox::shared().tmpPath() + "poster.png";
    ASSERT_TRUE(gfx::Image::filled({100, 100}, Color::rgb255(255, 200, 0, 0.4))->writePng(poster));

    struct Case {
        const char* what;
        Json tpl;
        bool applied;
    };
    // Taken once for all the cases, so the ones that must change nothing come first and the one
    // that is applied comes last. A rejected case placed after it would be compared with the wrong
    // colour.
    const Color before = collage.backgroundColor();
    for (const Case& c :
         {Case{"no colour", {{"PosterImagePath", poster}}, false},
          Case{"a colour of five digits", {{"PosterImagePath", poster}, {"BoardColor", "#12345"}}, false},
          Case{"a colour that is no text", {{"PosterImagePath", poster}, {"BoardColor", 7}}, false},
          Case{"a colour", {{"PosterImagePath", poster}, {"BoardColor", "#1CC019"}}, true}}) {
        SCOPED_TRACE(c.what);
        editor_->didSelectedWithPoster(c.tpl, false);
        if (c.applied) {
            // #1CC019 is 1C = 28, C0 = 192, 19 = 25.
            EXPECT_EQ(collage.backgroundColor(), Color::rgb255(28, 192, 25));
            EXPECT_EQ(editor_->selectedBoardColor, Color::rgb255(28, 192, 25));
            ASSERT_TRUE(collage.boardImageView->image);
            // originImage() brings the 100 x 100 poster to the collage's size; half a point is
            // left for rounding to whole pixels.
            EXPECT_NEAR(collage.boardImageView->image->size().width, collage.width(), 0.5);
            EXPECT_NEAR(collage.boardImageView->image->size().height, collage.height(), 0.5);
        } else {
            EXPECT_EQ(collage.backgroundColor(), before);
            // The poster file is good in these cases too, but the colour is checked before
            // anything is set, so no overlay appears without its colour.
            EXPECT_FALSE(collage.boardImageView->image);
        }
    }
    // The empty template: white, no overlay.
    editor_->didSelectedWithPoster(Json::object(), true);
    EXPECT_EQ(collage.backgroundColor(), Color::white());
    EXPECT_FALSE(collage.boardImageView->image);

    // A border template tiles the long picture's background.
    editor_->spliceView = std::make_shared<GLMeituSpliceContentView>(Rect::make(0, 0, 320, 480));
    editor_->didSelectedWithBorder({{"BorderImagePath", poster}}, false);
    EXPECT_TRUE(editor_->spliceView->boardImageView->pattern);
    editor_->didSelectedWithBorder(Json::object(), true);
    EXPECT_FALSE(editor_->spliceView->boardImageView->pattern);
}

// Four to nine pictures: each count's layouts make a square collage with
// every picture in its cell, and the picture shared is the collage, not a
// blank page.
TEST_F(GroupImageTest, FourToNinePicturesFillTheirLayoutsCells) {
    const std::vector<std::shared_ptr<gfx::Image>> photos = {platform::testing::samplePhoto("coffee.png"),
                                                             platform::testing::samplePhoto("rocket.jpg"),
                                                             platform::testing::samplePhoto("chelsea.png")};
    // Six editors one after another in a single test, each opened, shared and released.
    for (int count = 4; count <= 9; ++count) {
        SCOPED_TRACE(count);
        std::vector<std::shared_ptr<gfx::Image>> pictures = {mapSnapshot()};
        // The map comes first and the photographs go round by i % 3: for four pictures that is
        // rocket, chelsea, coffee.
        for (int i = 1; i < count; ++i) pictures.push_back(photos[static_cast<std::size_t>(i) % photos.size()]);
        open(recordOfKind(0, 10230, 3007), pictures);
        const double W = editor_->resultBackView->width();
        auto& collage = *editor_->meituContentView;
        EXPECT_EQ(collage.frame(), Rect::make(10, 10, W - 20, W - 20));
        ASSERT_TRUE(collage.styleDict) << collage.styleError;
        EXPECT_EQ(collage.styleFileName.value_or(""), GLMeituLayout::fileName(count, 0));
        EXPECT_FALSE(driver_->isVisible(editor_->feelingBackView.get()));
        EXPECT_FALSE(driver_->isVisible(editor_->locationBackView.get()));
        // The first `count` cells hold the pictures; the rest stay empty.
        for (std::size_t i = 0; i < collage.contentViewArray.size(); ++i) {
            const auto& cell = collage.contentViewArray[i];
            if (i < static_cast<std::size_t>(count)) {
                EXPECT_GT(cell->frame().width(), 10) << i;
                EXPECT_GT(cell->frame().height(), 10) << i;
                EXPECT_TRUE(cell->imageview && cell->imageview->image) << i;
            } else {
                EXPECT_EQ(cell->frame().width(), 0) << i;
            }
        }
        auto picture = confirmAndShare();
        ASSERT_TRUE(picture);
        // The smallest and the largest count are enough to look at.
        if (count == 4 || count == 9) ASSERT_TRUE(write(picture, "collage-" + std::to_string(count) + "-shared.png"));
        // The collage's square is pictures, not the page's white.
        int white = 0, tried = 0;
        // The collage covers pixels 20 to (W - 10) * 2. Sampling starts at 30 to keep off its
        // edge, and takes every 13th pixel each way, which is plenty for a share of white.
        for (int y = 30; y < static_cast<int>((W - 10) * 2); y += 13)
            for (int x = 30; x < static_cast<int>((W - 10) * 2); x += 13, ++tried) {
                const auto px = picture->pixelAt(x, y);
                // All three channels must be near full, so a bright but coloured pixel is not
                // counted.
                if (px.r > 245 && px.g > 245 && px.b > 245) ++white;
            }
        // Less than a quarter may be white: of 400 samples at most 99. That leaves room for the
        // map's road and bright spots in the photographs, while a blank page would fail.
        EXPECT_LT(white * 4, tried) << white << " of " << tried << " white";
        // The same order as in TearDown, done here because that runs only once, after the last
        // count.
        driver_.reset();
        editor_.reset();
        nav_.reset();
        runUntilIdle();
    }
}

// A feelings line left empty is no part of the picture: its placeholder
// stays on the screen only.
TEST_F(GroupImageTest, AnEmptyFeelingsLineLeavesNoPlaceholderInThePicture) {
    open(recordOfKind(0, 10230, 3007), {mapSnapshot(), platform::testing::samplePhoto("coffee.png")});
    // The prompt is there on the screen, so its absence from the picture below is the editor's
    // doing and not a missing text.
    EXPECT_EQ(editor_->feelingTF->placeholder, MSLocalizedString("ZVGroupImageController.feelingTF.placeholder"));
    const int row = static_cast<int>(editor_->feelingBackView->frame().midY() * 2);
    auto picture = confirmAndShare();
    ASSERT_TRUE(picture);
    ASSERT_TRUE(write(picture, "collage-two-no-feelings.png"));
    int marked = 0;
    for (int x = 40; x < picture->pixelWidth() - 40; ++x) {
        const auto px = picture->pixelAt(x, row);
        // Stricter than the 120 used for typed text, because a placeholder may be drawn in a pale
        // grey that would slip past the lower limit.
        if (px.r < 230) ++marked;
    }
    EXPECT_EQ(marked, 0);
    // completeClick() hides the line only while it renders; afterwards the user can still come
    // back and write one.
    EXPECT_FALSE(editor_->feelingBackView->isHidden()) << "the line is still offered";
}

}  // namespace
