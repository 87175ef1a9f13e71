/*
 * Drives the touch view, the round badges, the collection separators and the modal cover on a 320
 * by 568 window, and checks block calls, frames and rendered pixels. The fixture opens a new
 * window for each test, and touches sent to that window reach the views added under root(). The
 * separator colour is shared by all separators, so the fixture clears it before and after each
 * test to keep one test's colour out of the next. Small helpers render a view on white, or lay out
 * a collection and pick its separator attributes by kind.
 */
#include <gtest/gtest.h>

#include "foundation/views/ms_collection_views.h"
#include "foundation/views/ms_round_view.h"
#include "foundation/views/ms_touch_view.h"
#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/runtime/device.h"
#include "platform/testing/device_test.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

using platform::Color;
using platform::Point;
using platform::Rect;
using platform::gfx::Pixel;

class ViewsTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        window = std::make_shared<platform::ui::Window>(Rect::make(0, 0, 320, 568));
        window->setRootViewController(std::make_shared<platform::ui::ViewController>());
        window->makeKeyAndVisible();
        runUntilIdle();
        MSCollectionSeparator::setSeparatorColor(std::nullopt);
    }
    void TearDown() override {
        window.reset();
        MSCollectionSeparator::setSeparatorColor(std::nullopt);
        DeviceTest::TearDown();
    }
    // Needs a live window, so it must not be called once a test has reset `window`.
    platform::ui::View& root() { return *window->rootViewController()->view(); }
    std::shared_ptr<platform::ui::Window> window;
};

// ------------------------------------------------------------------ touches

TEST_F(ViewsTest, TouchBlocksRunOnlyForTouchesThatStayAndEndInside) {
    // Covers x 100 to 200 and y 100 to 150 of the window. The touch at (150, 120) is therefore
    // (50, 20) in the view, and the move to x 250 lies 50 points past its right edge.
    auto view = std::make_shared<MSTouchView>(Rect::make(100, 100, 100, 50));
    root().addSubview(view);
    std::vector<std::string> ran;
    view->touchInsideBlock = [&](MSTouchView&) { ran.push_back("single"); };
    const std::string k1 = view->addTouchInsideBlock([&](MSTouchView&) { ran.push_back("one"); });
    const std::string k2 = view->addTouchInsideBlock([&](MSTouchView&) { ran.push_back("two"); });
    EXPECT_NE(k1, k2);
    // Nothing may be stored for the missing block: calling an empty std::function at the next tap
    // would throw.
    EXPECT_EQ(view->addTouchInsideBlock(nullptr), "");

    enum Step { Begin, MoveIn, MoveOut, End, EndOut, Cancel };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> ran;
    };
    const std::vector<std::string> all{"single", "one", "two"};
    // The order matters, since all cases share one view. The last case starts with the cancel flag
    // still set by the case before it and passes only because touchesBegan() clears it.
    const Case cases[] = {
        {"tap", {Begin, End}, all},
        {"slide inside", {Begin, MoveIn, MoveIn, End}, all},
        {"out and back in", {Begin, MoveOut, MoveIn, End}, {}},
        {"ends outside", {Begin, EndOut}, {}},
        {"cancelled by the system", {Begin, Cancel}, {}},
        {"a fresh touch after a cancelled one", {Begin, End}, all},
    };
    for (const auto& c : cases) {
        ran.clear();
        for (Step s : c.steps) {
            switch (s) {
                case Begin: window->touchBegan({150, 120}); break;
                case MoveIn: window->touchMoved({160, 125}); break;
                case MoveOut: window->touchMoved({250, 125}); break;
                case End: window->touchEnded({155, 122}); break;
                // No move comes before this end, so the cancel flag is still false and the point
                // test in touchesEnded() has to reject the touch itself.
                case EndOut: window->touchEnded({250, 300}); break;
                case Cancel: window->touchCancelled(); break;
            }
        }
        EXPECT_EQ(ran, c.ran) << c.name;
    }

    view->removeTouchInsideBlockByKey(k1);
    ran.clear();
    window->tapAt({150, 120});
    // The single block runs ahead of the keyed ones, and removing a key leaves the order of the
    // rest unchanged.
    EXPECT_EQ(ran, (std::vector<std::string>{"single", "two"}));
    view->removeAllTouchInsedeBlocks();
    ran.clear();
    window->tapAt({150, 120});
    EXPECT_TRUE(ran.empty());
}

TEST_F(ViewsTest, AValidRectLimitsTouchesToTheSingleBlock) {
    auto view = std::make_shared<MSTouchView>(Rect::make(0, 100, 200, 100));
    root().addSubview(view);
    std::vector<std::string> ran;
    view->touchInsideBlock = [&](MSTouchView&) { ran.push_back("single"); };
    // Must not show up in any case below: once a valid rect is set, the keyed blocks are skipped
    // even for touches inside it.
    view->addTouchInsideBlock([&](MSTouchView&) { ran.push_back("extra"); });
    view->touchValidRect = Rect::make(50, 0, 100, 100);  // view coordinates
    struct Case {
        Point at;  // window coordinates
        bool runs;
    };
    // The view starts at y 100, so window (149, 199) is (149, 99) in the view, just inside the
    // rect's right and bottom edges at 150 and 100. Window x 50 falls exactly on the left edge and
    // does not count; x 20 is inside the view but left of the rect.
    for (auto c : {Case{{100, 150}, true}, Case{{20, 150}, false}, Case{{50, 150}, false}, Case{{149, 199}, true}}) {
        ran.clear();
        window->tapAt(c.at);
        EXPECT_EQ(ran, c.runs ? std::vector<std::string>{"single"} : std::vector<std::string>{}) << c.at.x;
    }
}

TEST_F(ViewsTest, TouchTintShowsWhileTouchedAndTheFirstColourComesBack) {
    auto view = std::make_shared<MSTouchView>(Rect::make(0, 0, 100, 100));
    root().addSubview(view);
    const Color start = Color::rgb255(10, 20, 30), press = Color::rgb255(200, 200, 200);
    view->setBackgroundColor(start);

    window->touchBegan({50, 50});  // no tint: nothing changes
    EXPECT_EQ(view->backgroundColor(), start);
    window->touchEnded({50, 50});
    EXPECT_EQ(view->backgroundColor(), start);
    // The colour is remembered even though no touching colour was set, which is what lets the
    // later tint be undone.
    EXPECT_EQ(view->normalColor, start);  // taken at the first touch

    view->touchingColor = press;
    window->touchBegan({50, 50});
    EXPECT_EQ(view->backgroundColor(), press);
    window->touchMoved({150, 50});  // outside: back to normal at once
    EXPECT_EQ(view->backgroundColor(), start);
    EXPECT_TRUE(view->isTouchCanceled);
    // Coming back inside does not bring the tint back, because touchesMoved() only ever restores
    // the normal colour.
    window->touchMoved({50, 50});
    EXPECT_EQ(view->backgroundColor(), start);
    window->touchEnded({50, 50});
    EXPECT_EQ(view->backgroundColor(), start);
}

// ------------------------------------------------------------------ badges

namespace {
// Leaves a margin of 10 on each side and renders at scale 1, so view point (x, y) lands on pixel
// (x + 10, y + 10); a 40 by 20 view covers pixels 10 to 49 across and 10 to 29 down. The host is
// sized from the view, so the frame must be set before the call.
std::shared_ptr<platform::gfx::Image> renderOnWhite(const std::shared_ptr<platform::ui::View>& v) {
    auto host = std::make_shared<platform::ui::View>(Rect::make(0, 0, v->width() + 20, v->height() + 20));
    host->setBackgroundColor(Color::white());
    v->setOrigin({10, 10});
    host->addSubview(v);
    return platform::render::renderView(*host, 1);
}
// Each channel may be off by up to 6, which leaves room for rounding and blending in the renderer.
void expectColour(Pixel p, int r, int g, int b, const char* what) {
    EXPECT_NEAR(p.r, r, 6) << what;
    EXPECT_NEAR(p.g, g, 6) << what;
    EXPECT_NEAR(p.b, b, 6) << what;
}
}  // namespace

TEST_F(ViewsTest, RoundViewsDrawTheirShape) {
    const Color red = Color::rgb255(230, 40, 40);
    auto dot = MSRoundView::initWithBgColor(red, 8);
    dot->setFrame(Rect::make(0, 0, 40, 20));
    // An opaque background of its own would fill the corners that have to come out white below.
    EXPECT_TRUE(dot->backgroundColor().isClear());
    auto img = renderOnWhite(dot);
    expectColour(img->pixelAt(30, 20), 230, 40, 40, "middle");
    // The pixel's centre is (0.5, 0.5) in the view, about 10.6 from the arc's centre at (8, 8).
    // That is more than the radius of 8, so the white host shows through.
    expectColour(img->pixelAt(10, 10), 255, 255, 255, "rounded corner");
    // Column 39 of 40 in the view: at half height the shape reaches the edge in full, as the arcs
    // only affect the 8 points next to each corner.
    expectColour(img->pixelAt(49, 20), 230, 40, 40, "right edge, middle");

    auto square = MSRoundView::initWithBgColor(red, 0);
    square->setFrame(Rect::make(0, 0, 40, 20));
    EXPECT_EQ(square->backgroundColor(), Color::clear());  // its own background is kept
    img = renderOnWhite(square);
    expectColour(img->pixelAt(10, 10), 230, 40, 40, "square corner");

    auto bordered = MSRoundView::initWithBgColor(red, 0, 4, Color::rgb255(0, 0, 200));
    bordered->setFrame(Rect::make(0, 0, 40, 20));
    img = renderOnWhite(bordered);
    // Pixel 11 is one point in from the left edge, within the border of 4; pixel 30 is the middle
    // of the view, well clear of it.
    expectColour(img->pixelAt(11, 20), 0, 0, 200, "border");
    expectColour(img->pixelAt(30, 20), 230, 40, 40, "inside the border");

    auto none = MSRoundView::initWithBgColor(std::nullopt, 4);
    EXPECT_FALSE(none->bgColor.has_value());
    EXPECT_EQ(none->radius, 0);
}

TEST_F(ViewsTest, RoundLabelShowsItsTextOverTheBadge) {
    auto badge = MSRoundLabel::initWithBgColor(Color::rgb255(230, 40, 40), 9);
    badge->setFrame(Rect::make(0, 0, 36, 18));
    badge->setText("88");
    badge->textColor = Color::white();
    badge->textAlignment = platform::ui::TextAlignment::Center;
    badge->font = platform::Font::boldSystemFont(14);
    auto img = renderOnWhite(badge);
    expectColour(img->pixelAt(10, 10), 255, 255, 255, "corner outside the badge");
    // Point (3, 9) of the label: half its height, where the rounded end is widest, and still left
    // of the centred digits.
    expectColour(img->pixelAt(13, 19), 230, 40, 40, "badge left of the text");
    int whiteInside = 0;
    // Scans x 10 to 25 and y 2 to 15 of the label, where the centred text falls and the white
    // corners do not reach. The badge's green and blue are 40, so only text pixels can pass the
    // limit of 240.
    for (int y = 12; y < 26; ++y)
        for (int x = 20; x < 36; ++x) {
            Pixel p = img->pixelAt(x, y);
            if (p.r > 240 && p.g > 240 && p.b > 240) ++whiteInside;
        }
    EXPECT_GT(whiteInside, 10);  // the digits are drawn on top
}

// ------------------------------------------------------------------ separators

namespace {
// One entry per section, holding its number of cells: {2, 5} means two sections with two and five
// cells.
struct Grid : platform::ui::CollectionViewDataSource {
    std::vector<int> items;
    int numberOfSections(platform::ui::CollectionView&) override { return static_cast<int>(items.size()); }
    int numberOfItems(platform::ui::CollectionView&, int s) override { return items[s]; }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&,
                                                                  const platform::ui::IndexPath&) override {
        return std::make_shared<platform::ui::CollectionViewCell>();
    }
};

// Keeps the grid next to the view, so the data source stays alive as long as the result is in use.
// of() asks the layout only about the view's bounds, so separators beyond those 300 by 500 points
// would not be counted.
struct Laid {
    std::shared_ptr<Grid> grid;
    std::shared_ptr<MSCollectionViewFlowLayout> layout;
    std::shared_ptr<platform::ui::CollectionView> view;
    std::vector<platform::ui::LayoutAttributes> of(const std::string& kind) const {
        std::vector<platform::ui::LayoutAttributes> out;
        for (auto& a : layout->layoutAttributesForElementsInRect(view->bounds()))
            if (a.representedElementKind == kind) out.push_back(a);
        return out;
    }
};

// The view is 300 wide and the spacing is zero, so the item width alone sets the columns: 100
// gives three, 300 gives a list. The final layoutIfNeeded() makes the frames ready before a test
// reads them.
Laid lay(std::vector<int> items, platform::Size item, double left = 0) {
    Laid l;
    l.grid = std::make_shared<Grid>();
    l.grid->items = std::move(items);
    l.layout = std::make_shared<MSCollectionViewFlowLayout>();
    l.layout->itemSize = item;
    l.layout->minimumLineSpacing = 0;
    l.layout->minimumInteritemSpacing = 0;
    l.layout->borderWidth = 0.5;
    l.layout->borderPadding.left = left;
    l.view = std::make_shared<platform::ui::CollectionView>(Rect::make(0, 0, 300, 500), l.layout);
    l.view->dataSource = l.grid;
    l.view->reloadData();
    l.view->layoutIfNeeded();
    return l;
}
}  // namespace

TEST_F(ViewsTest, GridSeparatorsBetweenColumnsAndUnderEveryCell) {
    auto l = lay({7}, {100, 50});
    auto vertical = l.of(MSCollectionViewFlowLayout::kVertical);
    auto horizontal = l.of(MSCollectionViewFlowLayout::kHorizontal);
    ASSERT_EQ(vertical.size(), 4u);  // two per full row of three, none in the last row of one
    ASSERT_EQ(horizontal.size(), 7u);
    EXPECT_TRUE(l.of(MSCollectionViewFlowLayout::kSectionTopHorizontal).empty());
    // A vertical line is centred on the column boundary: 100 minus half of 0.5 is 99.75. A
    // horizontal line starts at the bottom of its cell instead, at y 50 for the first row.
    EXPECT_EQ(vertical[0].frame, Rect::make(99.75, 0, 0.5, 50));
    EXPECT_EQ(vertical[1].frame, Rect::make(199.75, 0, 0.5, 50));
    EXPECT_EQ(horizontal[0].frame, Rect::make(0, 50, 100, 0.5));
    // The last cell (centred in its row) has its line run on to the right edge.
    auto last = l.layout->layoutAttributesForItem(platform::ui::IndexPath::forItem(6, 0));
    ASSERT_TRUE(last);
    // Seven cells fill rows of three, three and one, so the third row ends at 3 * 50 = 150.
    EXPECT_EQ(horizontal[6].frame, Rect::make(last->frame.x(), 150, 300 - last->frame.x(), 0.5));
    for (auto& a : vertical) EXPECT_EQ(a.zIndex, 1);

    // The collection shows them as separator views of the default black.
    auto views = l.view->visibleDecorationViews();
    // Four vertical lines and seven horizontal ones.
    EXPECT_EQ(views.size(), 11u);
    for (auto& v : views) EXPECT_EQ(v->backgroundColor(), Color::black());
    // The black lines need a light ground for the pixel checks to tell them from the cells.
    l.view->setBackgroundColor(Color::white());
    auto img = platform::render::renderView(*l.view, 2);
    // At scale 2 the line spans pixels 199.5 to 200.5, so black covers half of pixel 200 and white
    // the rest. That gives about 128, under the limit of 160.
    Pixel line = img->pixelAt(200, 50);  // x 100 points: half of the half-point line
    EXPECT_LT(line.r, 160);
    Pixel cell = img->pixelAt(100, 50);
    EXPECT_GT(cell.r, 200);
}

TEST_F(ViewsTest, ListSeparatorsStartAtThePaddingExceptTheLast) {
    auto l = lay({3}, {300, 44}, 15);
    auto horizontal = l.of(MSCollectionViewFlowLayout::kHorizontal);
    ASSERT_EQ(horizontal.size(), 3u);
    // The padding of 15 shortens the line as well as shifting it: 300 - 15 = 285. The last line
    // ignores the padding and takes the full 300 at y 3 * 44 = 132.
    EXPECT_EQ(horizontal[0].frame, Rect::make(15, 44, 285, 0.5));
    EXPECT_EQ(horizontal[1].frame, Rect::make(15, 88, 285, 0.5));
    EXPECT_EQ(horizontal[2].frame, Rect::make(0, 132, 300, 0.5));
    EXPECT_TRUE(l.of(MSCollectionViewFlowLayout::kVertical).empty());
}

TEST_F(ViewsTest, LaterSectionsGetALineAboveTheirFirstRow) {
    auto l = lay({2, 5}, {100, 50});
    auto top = l.of(MSCollectionViewFlowLayout::kSectionTopHorizontal);
    ASSERT_EQ(top.size(), 1u);
    // The line belongs to item 2 of section 1, the last cell of that section's first row, and
    // there is one line for the whole row rather than one per cell.
    EXPECT_EQ(top[0].indexPath, platform::ui::IndexPath::forItem(2, 1));
    // Section 0 has a single row of 50, and the line sits just above the boundary: 50 - 0.5 =
    // 49.5.
    EXPECT_EQ(top[0].frame, Rect::make(0, 49.5, 300, 0.5));
    // A kind the layout does not know gives no attributes, even at an index path that has a
    // separator.
    EXPECT_EQ(l.layout->layoutAttributesForDecorationView("Other", top[0].indexPath), std::nullopt);
}

TEST_F(ViewsTest, SeparatorColourAppliesToSeparatorsMadeAfterwards) {
    auto before = std::make_shared<MSCollectionSeparator>();
    EXPECT_EQ(before->backgroundColor(), Color::black());
    // A separator takes its colour when it is constructed, so the one made earlier stays black.
    MSCollectionSeparator::setSeparatorColor(Color::white(180 / 255.0));
    auto after = std::make_shared<MSCollectionSeparator>();
    EXPECT_EQ(after->backgroundColor(), Color::white(180 / 255.0));
    EXPECT_EQ(before->backgroundColor(), Color::black());
}

TEST_F(ViewsTest, SelectedBackgroundFillsWithItsColour) {
    auto bg = MSCollectionBackgroundViewMgr::getColorBackgroundView(Color::white(210 / 255.0));
    bg->setFrame(Rect::make(0, 0, 30, 30));
    auto img = platform::render::renderView(*bg, 1);
    // Opposite corners, 0 and 29 of 30 pixels, show that the fill has neither an inset nor
    // rounding.
    expectColour(img->pixelAt(0, 0), 210, 210, 210, "corner");
    expectColour(img->pixelAt(29, 29), 210, 210, 210, "far corner");
}

TEST_F(ViewsTest, ScreenContentSizeAndModalCover) {
    EXPECT_EQ(MSUIKit::getCurrentSize(), (platform::Size{320, 568}));
    // Starts with a frame unlike the window's, so the full size checked below can only come from
    // modalView().
    auto cover = std::make_shared<platform::ui::View>(Rect::make(5, 5, 1, 1));
    MSUIKit::modalView(cover);
    EXPECT_EQ(cover->superview(), &root());
    EXPECT_EQ(cover->frame(), Rect::make(0, 0, 320, 568));
    EXPECT_EQ(root().subviews().back(), cover);
    // With the window gone the size has to follow the screen bounds. This comes last because
    // root() needs the window.
    window.reset();
    platform::Device::current().screenBounds = Rect::make(0, 0, 375, 667);
    EXPECT_EQ(MSUIKit::getCurrentSize(), (platform::Size{375, 667}));
}
