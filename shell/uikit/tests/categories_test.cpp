// The UI kit categories on real views, layouts, buttons and touches.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/log/ms_log.h"
#include "platform/graphics/image.h"
#include "platform/runtime/locale.h"
#include "platform/testing/device_test.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui_test_driver.h"
#include "shell/uikit/date_formatter_category.h"
#include "shell/uikit/flow_layout_helper.h"
#include "shell/uikit/kit_helpers.h"
#include "shell/uikit/ui_button_set_color.h"
#include "shell/uikit/ui_color_help.h"
#include "shell/uikit/ui_view_layout.h"

using platform::Color;
using platform::Rect;
namespace ui = platform::ui;

namespace {

// Adds nothing to the device environment it inherits; the date test below counts on a +8 h zone
// there.
class UiKitCategoriesTest : public platform::testing::DeviceTest {};

TEST_F(UiKitCategoriesTest, GeometrySettersChangeOnlyTheirQuantity) {
    using namespace UIViewLayout;
    // One setter call with the whole frame expected after it, so an unwanted change to another
    // quantity fails too. The edge and centre setters move the view without resizing it: right 100
    // with width 40 puts x at 60, and centerX 0 puts it at -20.
    struct Case {
        const char* name;
        std::function<void(ui::View&)> set;
        Rect expected;
    };
    // Every case starts from (10, 20, 40, 30).
    const Case cases[] = {
        {"x", [](ui::View& v) { setX(v, 5); }, Rect::make(5, 20, 40, 30)},
        {"left", [](ui::View& v) { setLeft(v, 5); }, Rect::make(5, 20, 40, 30)},
        {"y", [](ui::View& v) { setY(v, 7); }, Rect::make(10, 7, 40, 30)},
        {"top", [](ui::View& v) { setTop(v, 7); }, Rect::make(10, 7, 40, 30)},
        {"right", [](ui::View& v) { setRight(v, 100); }, Rect::make(60, 20, 40, 30)},
        {"bottom", [](ui::View& v) { setBottom(v, 100); }, Rect::make(10, 70, 40, 30)},
        {"centerX", [](ui::View& v) { setCenterX(v, 0); }, Rect::make(-20, 20, 40, 30)},
        {"centerY", [](ui::View& v) { setCenterY(v, 0); }, Rect::make(10, -15, 40, 30)},
        {"width", [](ui::View& v) { setWidth(v, 80); }, Rect::make(10, 20, 80, 30)},
        {"height", [](ui::View& v) { setHeight(v, 5); }, Rect::make(10, 20, 40, 5)},
        {"size",
         [](ui::View& v) {
             setSize(v, {1, 2});
         },
         Rect::make(10, 20, 1, 2)},
        {"origin",
         [](ui::View& v) {
             setOrigin(v, {3, 4});
         },
         Rect::make(3, 4, 40, 30)},
        {"TTM right", [](ui::View& v) { UIViewTTMGeometry::setRight(v, 90); }, Rect::make(50, 20, 40, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for every case keeps one setter's effect out of the next.
        ui::View v(Rect::make(10, 20, 40, 30));
        c.set(v);
        EXPECT_EQ(v.frame(), c.expected);
    }
    // The getters are checked on an untouched frame: right is 10 + 40, bottom is 20 + 30, and the
    // centre is 10 + 20 by 20 + 15.
    ui::View v(Rect::make(10, 20, 40, 30));
    EXPECT_EQ(x(v), 10);
    EXPECT_EQ(top(v), 20);
    EXPECT_EQ(right(v), 50);
    EXPECT_EQ(bottom(v), 50);
    EXPECT_EQ(centerX(v), 30);
    EXPECT_EQ(centerY(v), 35);
    EXPECT_EQ(size(v), platform::Size(40, 30));
    EXPECT_EQ(UIViewTTMGeometry::origin(v), platform::Point(10, 20));
}

TEST_F(UiKitCategoriesTest, HexTextsGiveColoursAndBadLengthsGiveNone) {
    // An expected nullopt means that the text must be refused.
    struct Case {
        const char* text;
        std::optional<Color> expected;
    };
    // The '#' signs are dropped wherever they stand, so "##ff##ffff" counts as six digits. Three
    // or four digits are doubled one by one, and with four or eight the alpha comes first: "#8F00"
    // reads as alpha 88, red FF, green 00, blue 00. Five or seven digits, or none, give no colour.
    const Case cases[] = {
        {"#0f0", Color::rgb(0, 1, 0)},
        {"0F0", Color::rgb(0, 1, 0)},
        {"#454545", Color::rgb255(0x45, 0x45, 0x45)},
        {"80FF0000", Color::rgb(1, 0, 0, 128 / 255.0)},
        {"#8F00", Color::rgb(1, 0, 0, 0x88 / 255.0)},
        {"#a1B2c3", Color::rgb255(0xA1, 0xB2, 0xC3)},
        {"##ff##ffff", Color::rgb(1, 1, 1)},
        {"#12345", std::nullopt},
        {"", std::nullopt},
        {"#1234567", std::nullopt},
        {"#GG0000", Color::rgb(0, 0, 0)},  // no hex digits read as 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto color = UIColorHelp::colorWithHexString(c.text);
        // Stops the test on a mismatch, so that the comparison below does not read a missing
        // expected colour. Refused texts pass here with both sides empty, which is why the next
        // line still asks.
        ASSERT_EQ(color.has_value(), c.expected.has_value());
        if (color) { EXPECT_EQ(*color, *c.expected); }
    }
    EXPECT_EQ(
        UIColorHelp::invalidColorReason("#12345"),
        "Color value #12345 is invalid.  It should be a hex value of the form #RBG, #ARGB, #RRGGBB, or #AARRGGBB");
    // The numbers are a start and a length. A single digit is doubled, so "B" becomes BB, or 187
    // of 255, while two digits are read as they stand.
    EXPECT_DOUBLE_EQ(UIColorHelp::colorComponentFrom("ABC", 1, 1), 0xBB / 255.0);
    EXPECT_DOUBLE_EQ(UIColorHelp::colorComponentFrom("ABCD", 2, 2), 0xCD / 255.0);

    EXPECT_EQ(UIColorHelp::colorWithHex(0x123456), Color::rgb255(0x12, 0x34, 0x56));
    EXPECT_EQ(UIColorHelp::colorWithHex(0xFF0000, 0.5), Color::rgb(1, 0, 0, 0.5));
    EXPECT_EQ(UIColorHelp::hexFromUIColor(UIColorHelp::colorWithHex(0x1A2B3C)), "#1A2B3C");
    // The 0.5 is a grey level. It comes to 127.5 of 255 and is expected as 80 hex, or 128, so the
    // conversion must round and not cut off.
    EXPECT_EQ(UIColorHelp::hexFromUIColor(Color::white(0.5)), "#808080");
    EXPECT_EQ(UIColorHelp::hexFromUIColor(Color::black()), "#000000");
}

// Two sections on a 320-point-wide collection of 100 x 50 items, three a row:
// section 0 holds 2 items (one row at y 0), section 1 holds 5 (two rows).
class Items : public ui::CollectionViewDataSource {
public:
    int numberOfSections(ui::CollectionView&) override { return 2; }
    int numberOfItems(ui::CollectionView&, int section) override {
        // Counts calls for either section, which lets the test see whether a predicate went back
        // to the data source.
        ++asked;
        return section == 0 ? 2 : 5;
    }
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& cv, const ui::IndexPath& ip) override {
        // The identifier has to match the one the test registers its cell class under.
        return cv.dequeueReusableCell("cell", ip);
    }
    int asked = 0;
};

TEST_F(UiKitCategoriesTest, FlowLayoutLinePredicates) {
    auto layout = std::make_shared<ui::FlowLayout>();
    layout->itemSize = {100, 50};
    // Three items of 100 fit into the 320 points and a fourth does not, which gives the rows the
    // cases rely on.
    auto cv = std::make_shared<ui::CollectionView>(Rect::make(0, 0, 320, 568), layout);
    cv->registerCellClass<ui::CollectionViewCell>("cell");
    auto items = std::make_shared<Items>();
    cv->dataSource = items;
    cv->reloadData();

    using H = UICollectionViewFlowLayoutHelper;
    struct Case {
        int section, item;
        bool lastInSection, firstLine, lastLine, lastInLine;
    };
    // Section 0 has a single row, so its items are in the first and the last line at once. In
    // section 1, item 2 ends a full row and item 4 ends a row with only two items, so the end of a
    // line cannot be judged by the column alone.
    const Case cases[] = {
        {0, 0, false, true, true, false},
        {0, 1, true, true, true, true},  // the last item of a row at y 0 still ends
                                         // its line
        {1, 0, false, true, false, false},
        {1, 2, false, true, false, true},
        {1, 3, false, false, true, false},
        {1, 4, true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.section) + "/" + std::to_string(c.item));
        // The item goes first here and the section second, the reverse of the order in the table.
        auto ip = ui::IndexPath::forItem(c.item, c.section);
        EXPECT_EQ(H::indexPathLastInSection(*layout, ip), c.lastInSection);
        EXPECT_EQ(H::indexPathInFirstLine(*layout, ip), c.firstLine);
        EXPECT_EQ(H::indexPathInLastLine(*layout, ip), c.lastLine);
        EXPECT_EQ(H::indexPathLastInLine(*layout, ip), c.lastInLine);
    }
    // The count is asked afresh every time.
    const int asked = items->asked;
    H::indexPathLastInSection(*layout, ui::IndexPath::forItem(0, 0));
    EXPECT_EQ(items->asked, asked + 1);
}

TEST_F(UiKitCategoriesTest, ButtonColoursFollowTheFinger) {
    ui::UiTestDriver driver;
    auto b = std::make_shared<ui::Button>(Rect::make(50, 100, 100, 44));
    driver.window().addSubview(b);
    const Color normal = Color::rgb255(255, 90, 0), pressed = Color::rgb255(200, 60, 0);
    // Setting the colours also registers the touch actions that switch between them, so a repeated
    // call could register them twice and is made here on purpose.
    UIButtonSetColorForState::setNormalColor(*b, normal, pressed);
    UIButtonSetColorForState::setNormalColor(*b, normal, pressed);  // again: still one registration each
    // The resting colour has to show at once, before any touch.
    EXPECT_EQ(b->backgroundColor(), normal);
    EXPECT_EQ(b->actionCount(ui::ControlEventTouchDown), 1u);
    EXPECT_EQ(b->actionCount(ui::ControlEventTouchUpInside), 1u);
    EXPECT_EQ(UIButtonSetColorForState::highlightColor(*b), pressed);

    // The window takes touches in its own coordinates. The button's middle, 50 by 22 inside it,
    // becomes (100, 122).
    const platform::Point centre = b->convertPointToView(b->bounds().center(), nullptr);
    driver.window().touchBegan(centre);
    EXPECT_EQ(b->backgroundColor(), pressed);
    driver.window().touchEnded(centre);
    EXPECT_EQ(b->backgroundColor(), normal);

    // Dragged off the button: back to resting as the finger leaves.
    driver.window().touchBegan(centre);
    // The finger ends up at y 422, well below the button's lower edge at 144. The colour is
    // checked before the touch is cancelled, so it is the leaving that must restore it.
    driver.window().touchMoved({centre.x, centre.y + 300});
    EXPECT_EQ(b->backgroundColor(), normal);
    driver.window().touchCancelled();

    UIButtonSetColorForState::setHighlightColor(*b, Color::white());
    // Applies the stored highlight colour directly, with no touch involved.
    UIButtonSetColorForState::toHighlightColor(*b);
    EXPECT_EQ(b->backgroundColor(), Color::white());

    // The colours belong to that button only.
    auto other = std::make_shared<ui::Button>();
    EXPECT_FALSE(UIButtonSetColorForState::normalColor(*other));
}

TEST_F(UiKitCategoriesTest, DateFormattersAreNewEachTimeInTheDeviceSettings) {
    const double t = 1463011397;  // 2016-05-12 00:03:17 UTC
    auto a = NSDateFormatterCategory<>::defaultDateFormatter();
    auto b = NSDateFormatterCategory<>::defaultDateFormatter();
    // Compares the pointers: two callers must not share one formatter, or a pattern changed by one
    // would show up for the other.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->format(t), "2016-05-12 08:03:17");  // the device's +8 h zone
    // Characters in the pattern that are not format letters must come through unchanged.
    EXPECT_EQ(NSDateFormatterCategory<>::dateFormatterWithFormat("yyyy年MM月dd日")->format(t), "2016年05月12日");
    EXPECT_EQ(NSDateFormatterCategory<>::dateFormatter()->pattern, "");

    // The extra member exists only in this type, so reading it below proves that the template
    // creates the type it is given and not the base formatter. Inheriting the constructors lets it
    // be built in the same ways as the base.
    struct Tagged : platform::DateFormatter {
        using DateFormatter::DateFormatter;
        bool tagged = true;
    };
    auto mine = NSDateFormatterCategory<Tagged>::dateFormatterWithFormat("HH:mm");
    EXPECT_TRUE(mine->tagged);
    EXPECT_EQ(mine->format(t), "08:03");
}

TEST_F(UiKitCategoriesTest, KitHelpers) {
    struct Case {
        const char* text;
        bool chinese;
    };
    // The second and third texts are the two ends of the range, U+4E00 and U+9FA5. "〇" is U+3007
    // and lies below it, although it is used as a Chinese numeral. A single letter or space among
    // valid characters is enough to refuse the whole text.
    for (const auto& c : {Case{"跑步", true},
                          {"一", true},
                          {"龥", true},
                          {"跑步a", false},
                          {"", false},
                          {"abc", false},
                          {"〇", false},
                          {"跑 步", false}}) {
        EXPECT_EQ(NSStringValid::isChinese(c.text), c.chinese) << c.text;
    }
    EXPECT_EQ(UIImageHelp::scaleImage({400, 300}, 200), platform::Size(200, 150));
    // A tall picture takes the other branch from the wide one above: the height becomes 100 and
    // the width 100 x 300 / 600 = 50.
    EXPECT_EQ(UIImageHelp::scaleImage({300, 600}, 100), platform::Size(50, 100));

    // No size is passed, so this also covers the default of 8 x 8.
    auto red = UIImageHelp::imageWithColor(Color::rgb(1, 0, 0));
    ASSERT_TRUE(red);
    EXPECT_EQ(red->size(), platform::Size(8, 8));
    auto px = red->pixelAt(4, 4);
    EXPECT_EQ(px.r, 255);
    EXPECT_EQ(px.g, 0);
    auto big = UIImageHelp::imageWithImageSimple(red, {20, 10});
    EXPECT_EQ(big->size(), platform::Size(20, 10));

    auto one = Calculator::calculatSize("Zelvo", 300, 100, platform::Font::systemFont(17));
    EXPECT_GT(one.width, 0);
    EXPECT_LE(one.height, 100);
    // So many letters in a width of 50 need far more than 40 points of height, so the height must
    // equal the cap exactly. The width may fall short of its limit, depending on where the lines
    // break.
    auto capped = Calculator::calculatSize(std::string(400, 'x'), 50, 40, platform::Font::systemFont(17));
    EXPECT_LE(capped.width, 50);
    EXPECT_EQ(capped.height, 40);
}

}  // namespace
