// The Me screen's cells filled from rows of a cell list in the table's JSON
// form (as a server would send one), icons downloaded over real HTTP from
// 127.0.0.1, and cells reused for another row.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/models/zv_me_cell_model.h"
#include "foundation/views/ms_round_view.h"
#include "platform/graphics/image.h"
#include "platform/runtime/json_depth.h"
#include "platform/testserver/api_server_test.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_test_driver.h"
#include "profile/metable/zv_me_cells.h"

namespace {

namespace ui = platform::ui;
using platform::Color;
using platform::testing::Answer;

// Drives three cell classes with rows parsed from JSON text and checks the mapped values, the
// badge marks, the cleanup on reuse and a downloaded icon. SetUp starts the base server, wires the
// app and publishes a small PNG at /icon.png, so the download runs against a known size. The tests
// turn text into a model with row(), put a cell into the driver's window with shown(), fill it
// with setWithModel and read its subviews back. Frames mean something only after a layout pass,
// which layOut forces and settle brings about once the icon is in.
class MeCellsTest : public platform::testing::ApiServerTest {
protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        ZVWireApp();
        auto picture = platform::gfx::Image::filled({20, 24}, Color::rgb255(64, 187, 255));
        const auto png = picture->pngData();
        server().answer("/icon.png", Answer::text(std::string(png.begin(), png.end()), "image/png"));
    }
    // One row of a cell list as text.
    std::shared_ptr<ZVMeCellModel> row(const std::string& text) {
        // The text is wrapped in two arrays because the parser expects a list of sections, each a
        // list of rows. The result is one section holding one row, which sections[0][0] picks out.
        auto sections = ZVMeSectionsFromJson(platform::parseJson("[[" + text + "]]"));
        EXPECT_EQ(sections.size(), 1u);
        return sections.empty() || sections[0].empty() ? nullptr : sections[0][0];
    }
    // The cell in a window, laid out at a list row's or a grid cell's size.
    template <class Cell>
    std::shared_ptr<Cell> shown(double width, double height) {
        auto cell = std::make_shared<Cell>();
        cell->setFrame(platform::Rect::make(0, 0, width, height));
        driver_.window().addSubview(cell);
        return cell;
    }
    void layOut(ui::View& v) {
        v.setNeedsLayout();
        v.layoutIfNeeded();
    }
    ui::UiTestDriver driver_;
};

TEST_F(MeCellsTest, ARowOfACellListMapsEveryKeyAndLeavesMissingOnesEmpty) {
    // The extra "unknown" key must be passed over without spooiling the rest of the row.
    auto full = row(R"({"cell_id": 21, "cell_type": 0, "col_size": 1, "title": "Coach", "desc": "new",
                        "image_key": "", "image_url": "http://127.0.0.1/i.png", "cell_action": 1,
                        "to_vc_class_name": "", "to_url": "https://h5.zelvo.cn/coach", "badge": 7,
                        "has_badge": true, "need_login": true, "should_red_title": true, "unknown": 1})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->cellId, 21);
    EXPECT_EQ(full->colSize, 1);
    EXPECT_EQ(full->title, "Coach");
    EXPECT_EQ(full->desc, "new");
    EXPECT_EQ(full->imageUrl, "http://127.0.0.1/i.png");
    EXPECT_EQ(full->cellAction, 1);
    EXPECT_EQ(full->toUrl, "https://h5.zelvo.cn/coach");
    EXPECT_EQ(full->badge, 7);
    EXPECT_TRUE(full->hasBadge && full->needLogin && full->shouldRedTitle);
    // Fourteen is the number of keys in the JSON above without "unknown", so a property added to
    // the model has to be added here too.
    EXPECT_EQ(ZVMeCellModel::jsonKeyPathsByPropertyKey().size(), 14u);

    // Numbers fall back to 0, strings to empty and flags to false, so a sparse row needs no null
    // checks on these properties.
    auto bare = row(R"({"cell_id": 3, "title": "Only a title"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->colSize, 0);
    EXPECT_EQ(bare->badge, 0);
    EXPECT_TRUE(bare->imageKey.empty() && bare->toVcClassName.empty());
    EXPECT_FALSE(bare->hasBadge || bare->needLogin || bare->shouldRedTitle);

    // A copy is a row of its own.
    auto copy = full->copy();
    EXPECT_EQ(copy->title, full->title);
    EXPECT_EQ(copy->toUrl, full->toUrl);
    EXPECT_EQ(copy->cellId, full->cellId);
    // Changing the copy must leave the source untouched, because the screen hands copies of table
    // rows to its actions.
    copy->hasBadge = false;
    EXPECT_TRUE(full->hasBadge);
}

TEST_F(MeCellsTest, TheBadgeShowsANumberUpTo99ElseADotWhenAsked) {
    struct Case {
        std::int64_t badge;
        bool dot;
        // The two spaces on either side belong to the label's text, so the comparison below has to
        // include them.
        const char* number;  // "" none
        bool dotShown;
    } cases[] = {{1, false, "  1  ", false},
                 {99, false, "  99  ", false},
                 {100, false, "  99+  ", false},
                 {12345, false, "  99+  ", false},
                 {0, true, "", true},
                 {3, true, "  3  ", false},
                 {-4, true, "", true},
                 {-4, false, "", false},
                 {0, false, "", false}};
    // The cells are made once, outside the loop, so each case also checks that the marks of the
    // case before are gone. For example, 12345 leaves "  99+  " in the label, and the next case,
    // badge 0 with a dot, must hide it.
    auto grid = shown<ZVMeSquaredCell>(106, 80);
    auto list = shown<ZVMeListCell>(320, 50);
    auto text = shown<ZVMeListTextCell>(320, 50);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.badge);
        auto r = row(R"({"cell_id": 1, "col_size": 3, "title": "Message", "image_key": "mine_tab_ic_msg"})");
        // A positive badge wins over the flag: 3 with the dot asked for shows the number alone,
        // while -4 counts as no number and leaves the flag to decide.
        r->badge = c.badge;
        r->hasBadge = c.dot;
        for (ZVMeCell* cell : std::initializer_list<ZVMeCell*>{grid.get(), list.get(), text.get()}) {
            cell->setWithModel(*r);
            layOut(*cell);
            EXPECT_EQ(ui::UiTestDriver::isVisible(cell->badgeLabel.get()), *c.number != 0);
            if (*c.number) { EXPECT_EQ(cell->badgeLabel->text(), c.number); }
            EXPECT_EQ(ui::UiTestDriver::isVisible(cell->badgeView.get()), c.dotShown);
        }
    }
    // Where the marks sit: by the icon in the grid, after the title in a row.
    EXPECT_EQ(grid->badgeView->frame().minX(), grid->iconImage->frame().maxX() + 5);
    EXPECT_EQ(grid->badgeView->frame().minY(), 12);
    EXPECT_EQ(list->badgeView->frame().minX(), list->titleLabel->frame().maxX() + 5);
    // The dot's bottom edge lies on the title's top edge, so it sits up and to the right of the
    // text.
    EXPECT_EQ(list->badgeView->frame().maxY(), list->titleLabel->frame().minY());
    // The list cell leaves room for an icon before its title, while the text cell below starts its
    // title at 15.
    EXPECT_EQ(list->titleLabel->frame().minX(), 48);
    EXPECT_EQ(text->titleLabel->frame().minX(), 15);
    EXPECT_EQ(list->subImage->frame().maxX(), 320 - 12);
}

TEST_F(MeCellsTest, AReusedCellKeepsNothingOfItsPreviousRow) {
    auto grid = shown<ZVMeSquaredCell>(106, 80);
    auto list = shown<ZVMeListCell>(320, 50);
    auto invite = row(R"({"cell_id": 4, "col_size": 3, "title": "邀请得红包", "image_key": "mine_tab_ic_luckymoney",
                          "should_red_title": true, "desc": "  ", "badge": 5})");
    auto coach = row(R"({"cell_id": 20, "col_size": 3, "title": "Coach", "desc": "New plan"})");
    // A single space as image key stands for no icon, which the last check of this test relies on.
    auto plain = row(R"({"cell_id": 13, "col_size": 1, "title": "常见问题", "image_key": " "})");

    grid->setWithModel(*invite);
    EXPECT_EQ(grid->titleLabel->text(), "邀请得红包") << "white space is no second text";
    EXPECT_EQ(grid->titleLabel->textColor, Color::rgb255(255, 105, 102));
    EXPECT_TRUE(grid->iconImage->image);
    // A grid row with a second text shows it, in green, in place of the title.
    grid->setWithModel(*coach);
    EXPECT_EQ(grid->titleLabel->text(), "New plan");
    EXPECT_EQ(grid->titleLabel->textColor, Color::rgb255(28, 192, 25));
    EXPECT_FALSE(grid->iconImage->image) << "no icon of the row before";
    EXPECT_FALSE(ui::UiTestDriver::isVisible(grid->badgeLabel.get()));
    // The red title is put back first, so that the grey checked after the plain row shows a colour
    // really being reset.
    grid->setWithModel(*invite);
    grid->setWithModel(*plain);
    EXPECT_EQ(grid->titleLabel->textColor, Color::rgb255(74, 74, 74));

    list->setWithModel(*coach);
    EXPECT_EQ(list->descLabel->text(), "New plan");
    EXPECT_EQ(list->titleLabel->text(), "Coach");
    list->setWithModel(*plain);
    EXPECT_EQ(list->descLabel->text(), "");
    EXPECT_FALSE(list->iconImage->image);
}

TEST_F(MeCellsTest, AnIconByAddressArrivesAndTheRowIsLaidOutAgain) {
    auto list = shown<ZVMeListCell>(320, 50);
    // The image key is left empty so that the icon has to come from the address on the test
    // server.
    auto r = row(R"({"cell_id": 30, "col_size": 1, "title": "Coach", "image_key": "", "image_url": ")" +
                 url("/icon.png") + R"("})");
    list->setWithModel(*r);
    layOut(*list);
    // The download has only been started here; laying out the row does not wait for it, so the
    // icon is still missing.
    EXPECT_FALSE(list->iconImage->image);
    ASSERT_TRUE(runUntil([&] { return list->iconImage->image != nullptr; }, 10));
    // The arrived image changes the icon's size, so the row needs another layout pass before its
    // frame is read.
    driver_.settle();
    // Shown at its own size, centred on the row's height, 15 from its left.
    EXPECT_EQ(list->iconImage->frame(), platform::Rect::make(15, 13, 20, 24));
}

}  // namespace
