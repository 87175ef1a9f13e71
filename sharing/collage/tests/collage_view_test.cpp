// The collage view, the layout chooser and the long picture over real
// photographs and the layouts the app ships: every layout of 2 to 9
// pictures laid out and drawn, the cells' shapes, drag and swap, zoom, and
// the layouts a reader must refuse.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/hubs/zv_hub_wiring.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json.h"
#include "platform/runtime/sandbox.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"
#include "platform/testing/sample_photos.h"
#include "platform/ui/gesture.h"
#include "platform/ui/ui_test_driver.h"
#include "sharing/collage/gl_meitu_content_view.h"
#include "sharing/collage/gl_storyboard_views.h"

namespace {

namespace ui = platform::ui;
namespace gfx = platform::gfx;
using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;

// Gives each test a wired app and the sample photos. Tests that only measure or draw use
// collage(); those that send touches use shown(), which also opens a window.
class CollageViewTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ZVWireApp();
        for (const auto& name : platform::testing::samplePhotoNames()) {
            auto p = platform::testing::samplePhoto(name);
            ASSERT_TRUE(p) << name;
            photos.push_back(p);
        }
    }
    void TearDown() override {
        // The driver holds the open screen, so it goes before the app and the device beneath it
        // are reset.
        driver.reset();
        ZVResetAppForTesting();
        DeviceTest::TearDown();
    }
    // n pictures from the samples, in turn.
    std::vector<std::shared_ptr<gfx::Image>> pictures(std::size_t n) const {
        std::vector<std::shared_ptr<gfx::Image>> out;
        // Wraps round when more pictures are asked for than there are samples; at least one sample
        // must have been loaded.
        for (std::size_t i = 0; i < n; ++i) out.push_back(photos[i % photos.size()]);
        return out;
    }
    std::shared_ptr<GLMeituContentView> collage(std::size_t n, int style, Rect frame = Rect::make(0, 0, 300, 300)) {
        auto view = std::make_shared<GLMeituContentView>(frame);
        // The pictures come before the style, because the layout file is chosen by their number as
        // well as by the style.
        view->setAssets(pictures(n));
        view->setStyleIndex(style);
        return view;
    }
    // A collage shown in a window, for touches.
    std::shared_ptr<GLMeituContentView> shown(std::size_t n, int style) {
        // The driver is kept in the fixture so that the window outlives this call; the collage
        // sits at (10, 80), so collage and window coordinates differ and touches must be
        // converted.
        driver = std::make_unique<ui::UiTestDriver>();
        auto screen = std::make_shared<ui::ViewController>();
        driver->open(screen);
        auto view = collage(n, style, Rect::make(10, 80, 300, 300));
        screen->view()->addSubview(view);
        driver->settle();
        return view;
    }
    static bool write(const std::shared_ptr<gfx::Image>& image, const std::string& name) {
        // A null image counts as a failed write, so one assertion covers both drawing and saving.
        return image && image->writePng(std::filesystem::path(platform::testing::testOutputDir()) / name);
    }
    // A point inside the cell's shape, in collage coordinates: the average
    // of its corners (every shipped shape is convex).
    static Point inside(const MeituImageEditView& cell) {
        // The corners are relative to the cell, so its origin is added at the end. The cell needs
        // a shape with corners, since the sums are divided by their number.
        Point sum;
        int n = 0;
        for (const auto& poly : cell.realCellArea->polygons())
            for (const auto& p : poly) {
                sum.x += p.x;
                sum.y += p.y;
                ++n;
            }
        return {cell.oldRect.x() + sum.x / n, cell.oldRect.y() + sum.y / n};
    }
    // A null target view stands for the window, whose coordinates the sent gestures use.
    static Point windowPoint(const ui::View& v, Point p) { return v.convertPointToView(p, nullptr); }
    // The cell keeps ownership of the recognizer; null means it has none, so callers test the
    // result before they send to it.
    ui::LongPressGestureRecognizer* pressOf(MeituImageEditView& cell) {
        for (const auto& g : cell.gestureRecognizers())
            if (auto* p = dynamic_cast<ui::LongPressGestureRecognizer*>(g.get())) return p;
        return nullptr;
    }

    std::vector<std::shared_ptr<gfx::Image>> photos;
    std::unique_ptr<ui::UiTestDriver> driver;
};

// Goes through 8 counts with 7 styles each, 56 layouts in all, and checks for every cell its
// place, its picture, its drawn pixels and its touches.
TEST_F(CollageViewTest, EveryShippedLayoutOfTwoToNinePicturesShowsEachPictureInItsOwnCell) {
    const Size sheetCell{300, 300};
    for (int count = 2; count <= 9; ++count) {
        SCOPED_TRACE(count);
        // The seven styles of a count side by side, in one picture to look at.
        gfx::Context sheet({sheetCell.width * 7 + 80, sheetCell.height + 20}, 1, true);
        sheet.fillAll(Color::white(0.15));
        for (int style = 0; style <= 6; ++style) {
            SCOPED_TRACE(style);
            auto view = collage(static_cast<std::size_t>(count), style);
            // Fatal, because the lines below read the layout; the view's own reason is printed on
            // failure.
            ASSERT_TRUE(view->styleDict) << view->styleError;
            EXPECT_EQ(view->styleFileName.value_or(""), GLMeituLayout::fileName(count, style));
            ASSERT_EQ(view->styleDict->cells.size(), static_cast<std::size_t>(count));
            // Drawn at one pixel per point, so a point in the collage can be used directly as a
            // pixel position below.
            auto image = platform::render::renderView(*view, 1, true);
            ASSERT_TRUE(image);
            for (int i = 0; i < count; ++i) {
                SCOPED_TRACE(i);
                const auto& cell = *view->contentViewArray[static_cast<std::size_t>(i)];
                EXPECT_EQ(cell.tag, i + 1);
                EXPECT_EQ(cell.imageview->image->size(), view->assets[static_cast<std::size_t>(i)]->size());
                // The cell lies within the collage and has a shape.
                EXPECT_FALSE(cell.oldRect.isEmpty());
                // Scaling a layout to the view leaves small rounding errors, so the edges get a
                // hundredth of a point of slack.
                EXPECT_GE(cell.oldRect.x(), -0.01);
                EXPECT_LE(cell.oldRect.maxX(), 300.01);
                EXPECT_LE(cell.oldRect.maxY(), 300.01);
                ASSERT_TRUE(cell.realCellArea);
                // The picture covers the cell, anchored at its top left.
                const Rect shown = cell.imageview->frame();
                EXPECT_NEAR(shown.x(), 0, 0.01);
                EXPECT_NEAR(shown.y(), 0, 0.01);
                // Covering means at least as large as the cell in both directions; half a point is
                // allowed for rounding.
                EXPECT_GE(shown.width(), cell.width() - 0.5);
                EXPECT_GE(shown.height(), cell.height() - 0.5);
                // The drawn collage shows the photo there, neither the cell's
                // grey nor the white between cells.
                const Point at = inside(cell);
                const auto px = image->pixelAt(static_cast<int>(at.x), static_cast<int>(at.y));
                // Only an exact match in all three channels counts as background, so a photo pixel
                // that is merely greyish or bright passes.
                EXPECT_FALSE(px.r == 128 && px.g == 128 && px.b == 128);
                EXPECT_FALSE(px.r == 255 && px.g == 255 && px.b == 255);
                // The cell's own point goes to it, not to one beneath.
                EXPECT_EQ(view->hitTest(at), cell.imageview.get());
            }
            // Style k is placed at 10 + 310k: the last starts at 1870 and ends at 2170, which
            // leaves a margin of 10 in the 2180 wide sheet.
            sheet.drawImage(*image,
                            Rect::make(10 + style * (sheetCell.width + 10), 10, sheetCell.width, sheetCell.height));
        }
        ASSERT_TRUE(write(sheet.image(), "collage-" + GLMeituLayout::countWord(count) + "-styles.png"));
    }
}

TEST_F(CollageViewTest, APolygonCellTakesOnlyTouchesInsideItsShape) {
    // Three pictures in style 5: a full-width top cell over two slanted ones.
    auto view = collage(3, 5);
    // The cells are reached by index next, so a layout that failed to load has to stop the test
    // here.
    ASSERT_TRUE(view->styleDict);
    auto& left = *view->contentViewArray[1];
    auto& right = *view->contentViewArray[2];
    // Two points would make a plain rectangle; the test says something about shapes only while
    // this cell has three or more.
    ASSERT_GE(view->styleDict->cells[1].points.size(), 3u);
    // Their bounding boxes overlap at the slant; the touch goes by the shape.
    const Rect both = left.oldRect.intersection(right.oldRect);
    ASSERT_FALSE(both.isEmpty());
    // Each probe lies one point in from a side of the shared band and two from its top or bottom,
    // so both bounding boxes contain it and only the shape can decide.
    const Point upper{both.maxX() - 1, both.y() + 2}, lower{both.x() + 1, both.maxY() - 2};
    // The boundary leans left going down: the left cell owns the top of
    // the shared band, the right one its bottom.
    EXPECT_EQ(view->hitTest(upper), left.imageview.get());
    EXPECT_EQ(view->hitTest(lower), right.imageview.get());
    // Two points make a rectangle equal to their bounding box.
    auto& top = *view->contentViewArray[0];
    // Only width and height are compared, as the shape is measured from the cell's own corner and
    // not from the collage's.
    const Rect r = top.realCellArea->bounds();
    EXPECT_NEAR(r.width(), top.oldRect.width(), 0.01);
    EXPECT_NEAR(r.height(), top.oldRect.height(), 0.01);
}

// The width doubles while the height stays, so x and width must double and y and height must not
// change: the two directions are scaled independently.
TEST_F(CollageViewTest, ASquareLayoutStretchesWithTheView) {
    auto square = collage(2, 0, Rect::make(0, 0, 300, 300));
    auto wide = collage(2, 0, Rect::make(0, 0, 600, 300));
    for (std::size_t i = 0; i < 2; ++i) {
        const Rect a = square->contentViewArray[i]->oldRect, b = wide->contentViewArray[i]->oldRect;
        EXPECT_NEAR(b.x(), 2 * a.x(), 0.01);
        EXPECT_NEAR(b.width(), 2 * a.width(), 0.01);
        EXPECT_NEAR(b.y(), a.y(), 0.01);
        EXPECT_NEAR(b.height(), a.height(), 0.01);
    }
    // A scale of zero or less leaves the value as it is, instead of collapsing or mirroring it.
    for (double s : {0.0, -2.0}) {
        EXPECT_EQ(GLMeituContentView::rectScaleWithRect(Rect::make(2, 4, 6, 8), s), Rect::make(2, 4, 6, 8));
        EXPECT_EQ(GLMeituContentView::pointScaleWithPoint({3, 5}, s), (Point{3, 5}));
        EXPECT_EQ(GLMeituContentView::sizeScaleWithSize({3, 5}, s), (Size{3, 5}));
    }
}

// Follows one press through lift, drag and drop on another cell, then a second one that is dropped
// where no cell lies.
TEST_F(CollageViewTest, DroppingACellOnAnotherSwapsTheirPlacesAndShapesAndElsewhereBringsItHome) {
    auto view = shown(3, 0);
    auto first = view->contentViewArray[0], third = view->contentViewArray[2];
    // Copied before the drag, since the drop rewrites oldRect in both cells.
    const Rect homeFirst = first->oldRect, homeThird = third->oldRect;
    const auto pictureFirst = view->assets[0], pictureThird = view->assets[2];

    // Lifted, dragged over the third cell's home and let go.
    auto* press = pressOf(*first);
    ASSERT_TRUE(press);
    const Point start = windowPoint(*view, homeFirst.center());
    ASSERT_TRUE(press->sendForTesting(ui::GestureState::Began, start));
    // Lets the lift animation finish before its end values are read: scale 1.1 and alpha 0.7.
    advance(0.3);
    EXPECT_NEAR(first->transform().a, 1.1, 1e-9);
    EXPECT_NEAR(first->alpha(), 0.7, 1e-9);
    // The lifted cell is the last subview and so is drawn above the other cells and the overlay
    // while it moves.
    EXPECT_EQ(view->subviews()[view->subviews().size() - 1].get(), first.get());
    const Point over = windowPoint(*view, homeThird.center());
    ASSERT_TRUE(press->sendForTesting(ui::GestureState::Changed, over));
    // The press began at the cell's centre, so the centre follows the finger to the middle of the
    // third home.
    EXPECT_NEAR(first->center().x, homeThird.center().x, 0.5);
    EXPECT_NEAR(first->center().y, homeThird.center().y, 0.5);
    // tempView names the cell that a drop at this point would trade with.
    EXPECT_EQ(view->tempView, third.get());
    ASSERT_TRUE(press->sendForTesting(ui::GestureState::Ended, over));
    advance(0.3);

    // The cells traded homes and shapes; each kept its picture; slots and tags follow.
    EXPECT_EQ(first->oldRect, homeThird);
    EXPECT_EQ(first->frame(), homeThird);
    EXPECT_EQ(third->oldRect, homeFirst);
    EXPECT_EQ(view->contentViewArray[2], first);
    EXPECT_EQ(view->contentViewArray[0], third);
    EXPECT_EQ(first->tag, 3);
    EXPECT_EQ(third->tag, 1);
    // The pictures change slots along with their cells, so index i still means the same cell in
    // both lists.
    EXPECT_EQ(view->assets[2], pictureFirst);
    EXPECT_EQ(view->assets[0], pictureThird);
    EXPECT_EQ(first->imageview->image->size(), pictureFirst->size());
    // The shape belongs to the place, not to the picture: the moved cell now has the outline of
    // the third home.
    EXPECT_NEAR(first->realCellArea->bounds().width(), homeThird.width(), 0.01);
    EXPECT_NEAR(first->transform().a, 1, 1e-9);
    EXPECT_EQ(first->alpha(), 1);
    // The overlay is on top again once the drop is over.
    EXPECT_EQ(view->subviews().back().get(), view->boardImageView.get());
    ASSERT_TRUE(write(platform::render::renderView(*view, 2), "collage-swapped.png"));

    // Zoomed in, dragged to the collage's white edge: home again, the zoom kept.
    auto& moved = *view->contentViewArray[1];
    // The middle cell took no part in the swap. It is zoomed away from its minimum so that a new
    // fitting on the way home would show as a changed scale.
    moved.contentView->simulateZoom(moved.contentView->minimumZoomScale * 1.5);
    const double zoom = moved.contentView->zoomScale();
    auto* press2 = pressOf(moved);
    ASSERT_TRUE(press2->sendForTesting(ui::GestureState::Began, windowPoint(*view, moved.oldRect.center())));
    ASSERT_TRUE(press2->sendForTesting(ui::GestureState::Changed, windowPoint(*view, {299, 299})));
    // No cell lies under this point, so there is nothing to trade with and letting go sends the
    // cell back.
    EXPECT_EQ(view->tempView, nullptr);
    ASSERT_TRUE(press2->sendForTesting(ui::GestureState::Ended, windowPoint(*view, {299, 299})));
    advance(0.3);
    EXPECT_EQ(moved.frame(), moved.oldRect);
    EXPECT_EQ(moved.contentView->zoomScale(), zoom);
    EXPECT_EQ(moved.tag, 2);
}

TEST_F(CollageViewTest, ADoubleTapZoomsByAFifthAndNeverBeyondOne) {
    auto view = shown(2, 0);
    auto& cell = *view->contentViewArray[0];
    auto& area = *cell.contentView;
    // The smallest zoom is the cell's width over the base side, so it changes with the cell and
    // isn't a fixed number.
    EXPECT_NEAR(area.minimumZoomScale, static_cast<float>(cell.width() / MeituImageEditView::baseSide()), 1e-6);
    EXPECT_EQ(area.maximumZoomScale, 1);
    // Starts from a round scale instead of the fitted one, so the step can be checked: 0.5 * 1.2 =
    // 0.6.
    area.setZoomScale(0.5);
    const Point center = windowPoint(cell, {cell.width() / 2, cell.height() / 2});
    ASSERT_TRUE(cell.doubleTap->sendForTesting(ui::GestureState::Ended, center));
    EXPECT_NEAR(area.zoomScale(), 0.6, 1e-6);
    // Eight more steps of a fifth would give about 2.58, so ending at exactly 1 shows that the
    // maximum holds.
    for (int i = 0; i < 8; ++i) cell.doubleTap->sendForTesting(ui::GestureState::Ended, center);
    EXPECT_EQ(area.zoomScale(), 1);
}

TEST_F(CollageViewTest, APictureIsFittedToCoverItsCell) {
    // A 2:1 picture in a square-ish cell: scaled to the cell's height, it
    // runs over to the right; a 1:2 one runs over downward.
    struct Case {
        Size picture;
        bool wider;
    };
    // The larger of the two ratios decides. For 400 x 200 they are 150 / 400 = 0.375 and 120 / 200
    // = 0.6, which gives 240 x 120; for 200 x 400 they are 0.75 and 0.3, which gives 150 x 300.
    for (const Case& c : {Case{{400, 200}, true}, Case{{200, 400}, false}}) {
        MeituImageEditView cell(Rect::make(0, 0, 150, 120));
        cell.setImageViewData(gfx::Image::filled(c.picture, Color::rgb255(200, 50, 50)));
        const Size cover = cell.coverSize();
        if (c.wider) {
            EXPECT_NEAR(cover.height, 120, 0.01);
            EXPECT_NEAR(cover.width, 240, 0.01);
        } else {
            EXPECT_NEAR(cover.width, 150, 0.01);
            EXPECT_NEAR(cover.height, 300, 0.01);
        }
    }
}

// Each damaged or missing file must leave the view without a layout, with a reason that fits, and
// with its cells where the last good layout put them.
TEST_F(CollageViewTest, LayoutsThatDoNotFitThePicturesAreRefusedAndLeaveTheCellsAsTheyWere) {
    auto view = collage(2, 0);
    ASSERT_TRUE(view->styleDict);
    // The cell's place under a good layout; every refusal below is measured against it.
    const Rect before = view->contentViewArray[0]->oldRect;

    // A bundle of our own with damaged layouts.
    const std::string bundle = platform::Sandbox::shared().tmpPath() + "bundle/";
    ASSERT_TRUE(platform::files::makeDirectories(bundle));
    // Both shipped files are read before the bundle path is switched, while the main bundle still
    // holds them. A missing file becomes an empty text and stops at the assertion.
    const std::string two =
        platform::files::read(platform::Bundle::main().path() + "number_two_style_0.plist").value_or("");
    ASSERT_FALSE(two.empty());
    // Three pictures, but the file holds two cells; two pictures, but three cells.
    ASSERT_TRUE(platform::files::write(bundle + "number_three_style_0.plist", two));
    const std::string three =
        platform::files::read(platform::Bundle::main().path() + "number_three_style_0.plist").value_or("");
    ASSERT_FALSE(three.empty());
    ASSERT_TRUE(platform::files::write(bundle + "number_two_style_5.plist", three));
    // A canvas of no size, and a point that is no point.
    std::string flat = two, broken = two;
    // Only one side is zero, which shows that each side is tested. If the shipped file no longer
    // held this text, replace would throw instead of writing an undamaged copy.
    flat.replace(flat.find("{600, 600}"), 10, "{0, 600}");
    // Without a comma the point is a single part, "8;8", which isn't a number to its end.
    broken.replace(broken.find("<string>{8, 8}</string>"), 24, "<string>{8; 8}</string>");
    ASSERT_TRUE(platform::files::write(bundle + "number_two_style_1.plist", flat));
    ASSERT_TRUE(platform::files::write(bundle + "number_two_style_2.plist", broken));
    // The tags are never closed, so this one fails in the property list reader, before any layout
    // check.
    ASSERT_TRUE(platform::files::write(bundle + "number_two_style_3.plist", "<plist><dict>"));
    // The path is set before the main bundle is reset, so that the next lookup opens the new
    // folder.
    platform::Sandbox::shared().setBundlePath(bundle);
    platform::Bundle::resetMain();

    struct Case {
        std::size_t pictures;
        int style;
        const char* why;
    };
    // Style 4 has no file in this folder, and counts of 10 and 1 are refused before the bundle is
    // asked.
    for (const Case& c : {Case{3, 0, "has 2 cells for 3 pictures"}, Case{2, 5, "has 3 cells for 2 pictures"},
                          Case{2, 1, "canvas size is unreadable"}, Case{2, 2, "point is unreadable"},
                          Case{2, 3, "unreadable"}, Case{2, 4, "not in the bundle"},
                          Case{10, 0, "no layouts for 10 pictures"}, Case{1, 0, "no layouts for 1 pictures"}}) {
        SCOPED_TRACE(c.why);
        view->setAssets(pictures(c.pictures));
        view->setStyleIndex(c.style);
        EXPECT_FALSE(view->styleDict);
        // Searched for as a part of the text, because the file name stands in front of most
        // reasons.
        EXPECT_NE(view->styleError.find(c.why), std::string::npos) << view->styleError;
        // The cells aren't cleared or moved by a refused layout, even when the number of pictures
        // changed.
        EXPECT_EQ(view->contentViewArray[0]->oldRect, before);
    }
}

TEST_F(CollageViewTest, PicturesOfNoSizeAreLeftOut) {
    auto view = std::make_shared<GLMeituContentView>(Rect::make(0, 0, 300, 300));
    auto none = std::make_shared<gfx::Image>(0, 0);
    // Covers both kinds of unusable picture, one of zero size and a null pointer, mixed with good
    // ones.
    view->setAssets({photos[0], none, photos[1], nullptr});
    ASSERT_EQ(view->assets.size(), 2u);
    view->setStyleIndex(0);
    ASSERT_TRUE(view->styleDict);
    // Four pictures were passed but two remain, and the layout is chosen by those that remain.
    EXPECT_EQ(view->styleFileName.value_or(""), "number_two_style_0.plist");

    GLMeituSpliceContentView longPicture(Rect::make(0, 0, 320, 480));
    longPicture.setAssets({none, photos[2]});
    longPicture.initData();
    EXPECT_EQ(longPicture.assets.size(), 1u);
    // The photo is 600 x 400, so it is 200 high at a width of 300: 10 + 200 + 5 + 5 = 220. The
    // dropped picture leaves no gap behind.
    EXPECT_NEAR(longPicture.contentSize().height, 10 + 300 * 400.0 / 600 + 5 + 5, 0.01);
}

TEST_F(CollageViewTest, PointStringsReadOnlyTheirOwnForm) {
    EXPECT_EQ(ZVPointFromString("{12.5, -3}"), (Point{12.5, -3}));
    EXPECT_EQ(ZVSizeFromString("{600,600}"), (Size{600, 600}));
    EXPECT_EQ(ZVRectFromString("{{1, 2}, {3.5, 4}}"), Rect::make(1, 2, 3.5, 4));
    // Each text breaks one rule: missing braces, too few or too many numbers, a part that is empty
    // or no number, or the rectangle's form, whose first part would be "{1".
    for (const char* bad : {"", "{}", "{1}", "{1, 2, 3}", "{a, 2}", "1, 2", "{1, 2", "{{1, 2}, {3, 4}}", "{1,,2}"})
        EXPECT_FALSE(ZVPointFromString(bad)) << bad;
    // A rectangle needs the double braces; a point's text isn't filled up with zeros.
    EXPECT_FALSE(ZVRectFromString("{1, 2}"));
}

TEST_F(CollageViewTest, ThePosterOverlayLiesAboveTheCells) {
    auto view = collage(2, 0);
    auto poster = gfx::Image::filled({300, 300}, Color::rgb255(255, 0, 0, 0.5));
    view->setBackgroundColor(Color::rgb255(0, 0, 255), poster);
    // The poster goes to the overlay and not into the background, which keeps the plain colour.
    EXPECT_EQ(view->boardImageView->image, poster);
    EXPECT_EQ(view->backgroundColor(), Color::rgb255(0, 0, 255));
    EXPECT_EQ(view->subviews().back().get(), view->boardImageView.get());
    view->setBackgroundColor(Color::rgb255(0, 0, 255), nullptr);
    EXPECT_FALSE(view->boardImageView->image);
    // Without a poster the background turns white, although blue was passed again.
    EXPECT_EQ(view->backgroundColor(), Color::white());
}

// ---- the chooser and the long picture

class ChooserProbe : public GLStoryboardSelectViewDelegate {
public:
    void didSelectedStoryboardPicCount(int count, int style) override { reports.emplace_back(count, style); }
    // Holds one entry for each call, so a repeated report shows as a second entry.
    std::vector<std::pair<int, int>> reports;
};

TEST_F(CollageViewTest, TheChooserReportsTheTappedStyleOnce) {
    driver = std::make_unique<ui::UiTestDriver>();
    auto screen = std::make_shared<ui::ViewController>();
    driver->open(screen);
    auto chooser = GLStoryboardSelectView::create(Rect::make(0, 400, 375, 50), 3);
    auto probe = std::make_shared<ChooserProbe>();
    // The chooser holds its delegate weakly, so the local pointer has to keep the probe alive for
    // the whole test.
    chooser->delegateSelect = probe;
    screen->view()->addSubview(chooser);
    driver->settle();
    ASSERT_EQ(chooser->buttons.size(), 6u);
    EXPECT_EQ(chooser->storyboardView->contentSize().width, 6 * 58);
    // The second button starts one step to the right: 58 + 10.5 = 68.5.
    EXPECT_EQ(chooser->buttons[1]->frame(), Rect::make(68.5, 2.5, 37, 45));
    for (const auto& b : chooser->buttons) EXPECT_TRUE(b->imageForState(ui::ControlStateNormal)) << b->tag;
    EXPECT_TRUE(chooser->buttons[0]->selected());
    EXPECT_TRUE(driver->tap(chooser->buttons[0]));  // already chosen: no report
    EXPECT_TRUE(probe->reports.empty());
    // The first style is marked from the start, yet the index stays 0 until a different style is
    // tapped.
    EXPECT_EQ(chooser->selectStyleIndex, 0);
    ASSERT_TRUE(driver->tap(chooser->buttons[1]));
    // The second tap meets the style that is already chosen, so the two taps make one report.
    ASSERT_TRUE(driver->tap(chooser->buttons[1]));
    ASSERT_EQ(probe->reports.size(), 1u);
    EXPECT_EQ(probe->reports[0], std::make_pair(3, 2));
    EXPECT_TRUE(chooser->buttons[1]->selected());
    EXPECT_FALSE(chooser->buttons[0]->selected());
    ASSERT_TRUE(write(platform::render::renderView(*chooser, 2), "collage-chooser.png"));

    // Two pictures use the names without a digit; six get no icons.
    EXPECT_EQ(GLStoryboardSelectView::iconNames(2).front(), "makecards_puzzle_storyboard1_icon");
    // A count without icons still builds a strip, only an empty one with no content width.
    auto six = GLStoryboardSelectView::create(Rect::make(0, 0, 375, 50), 6);
    EXPECT_TRUE(six->buttons.empty());
    EXPECT_EQ(six->storyboardView->contentSize().width, 0);
}

TEST_F(CollageViewTest, TheLongPictureStacksThePicturesOverItsBorder) {
    GLMeituSpliceContentView empty(Rect::make(0, 0, 320, 480));
    empty.initData();
    // No picture was set: the top margin of 10, no picture height, and the closing gap of 5.
    EXPECT_EQ(empty.contentSize().height, 15);

    auto view = std::make_shared<GLMeituSpliceContentView>(Rect::make(0, 0, 320, 480));
    auto square = gfx::Image::filled({100, 100}, Color::rgb255(0, 128, 0));
    view->setAssets({square, square});
    view->initData();
    // At a width of 320 a square picture is 300 high. The second starts at 10 + 300 + 5 = 315, and
    // the content ends at 315 + 300 + 5 + 5 = 625.
    EXPECT_EQ(view->contentViewArray[0]->frame(), Rect::make(10, 10, 300, 300));
    EXPECT_EQ(view->contentViewArray[1]->frame(), Rect::make(10, 315, 300, 300));
    EXPECT_EQ(view->contentSize().height, 625);

    // Six photos: five are shown, over a tiled border.
    auto six = pictures(6);
    // The same view is filled again, so frames and pictures of the two squares must give way to
    // the new ones.
    view->setAssets(six);
    view->initData();
    EXPECT_EQ(view->contentViewArray[4]->image, six[4]);
    // Works out the height again from the first five photos only; counting the sixth would make
    // the sum too large.
    double expected = 10;
    for (int i = 0; i < 5; ++i)
        expected +=
            six[static_cast<std::size_t>(i)]->size().height * 300 / six[static_cast<std::size_t>(i)]->size().width + 5;
    EXPECT_NEAR(view->contentSize().height, expected + 5, 0.01);
    // A small checkerboard of two strong colours, so a pixel from the border can be told from a
    // photo.
    gfx::Context tile({16, 16}, 1, true);
    tile.fillAll(Color::rgb255(28, 192, 25));
    tile.fillRect(Rect::make(0, 0, 8, 8), Color::rgb255(250, 220, 60));
    tile.fillRect(Rect::make(8, 8, 8, 8), Color::rgb255(250, 220, 60));
    view->setBoarderImage(tile.image());
    auto picture = view->longImage(2);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), 640);
    // The height in points needn't be whole, so one pixel of rounding is allowed.
    EXPECT_NEAR(picture->pixelHeight(), view->contentSize().height * 2, 1);
    // The border shows in the margins; a photo in its slot.
    const auto margin = picture->pixelAt(4, 100), between = picture->pixelAt(320, 20);
    // At two pixels per point, pixel (4, 100) is point (2, 50) in the left margin, and (320, 20)
    // is point (160, 10), where the first photo begins. Either tile colour will do, as it depends
    // on where the pattern falls.
    EXPECT_TRUE((margin.g == 192 && margin.r == 28) || (margin.r == 250 && margin.g == 220));
    EXPECT_FALSE(between.r == 28 && between.g == 192);
    ASSERT_TRUE(write(picture, "long-picture.png"));
    // A null image removes the border, and the view then has nothing of its own to draw there.
    view->setBoarderImage(nullptr);
    EXPECT_FALSE(view->boardImageView->pattern);
}

}  // namespace
