// The switch row of the settings screens, flipped as a user flips it.
#include <gtest/gtest.h>

#include "platform/testing/device_test.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/view_controller.h"
#include "shell/base/zv_switch_row.h"

namespace ui = platform::ui;
using platform::Rect;

namespace {

// A screen of one own-view row and a table of two switch rows, each counting its flips.
class SwitchProbeScreen : public ui::ViewController, public ui::TableViewDataSource {
public:
    int alarmFlips = 0, soundFlips = 0, ownFlips = 0;
    // The rows belong to the screen and not to a cell, so a switch keeps its state while cells are
    // reused around it.
    ZVSwitchRow alarm, sound, own;
    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<ui::View> ownRow;
    bool swapped = false;    // the rows change places
    bool soundShown = true;  // else the second row is a plain one

    void viewDidLoad() override {
        ui::ViewController::viewDidLoad();
        // Each row gets a weak pointer to the screen and the method to call on a flip. Three
        // separate methods let the tests see which row was flipped.
        alarm = ZVSwitchRow::make(weakAs<SwitchProbeScreen>(), &SwitchProbeScreen::alarmChanged);
        sound = ZVSwitchRow::make(weakAs<SwitchProbeScreen>(), &SwitchProbeScreen::soundChanged);
        own = ZVSwitchRow::make(weakAs<SwitchProbeScreen>(), &SwitchProbeScreen::ownChanged);
        ownRow = std::make_shared<ui::View>(Rect::make(0, 0, 320, 44));
        own.placeIn(*ownRow, 16);
        view()->addSubview(ownRow);
        table = std::make_shared<ui::TableView>(Rect::make(0, 44, 320, 400));
        table->dataSource = weakAs<ui::TableViewDataSource>();
        view()->addSubview(table);
    }
    void alarmChanged() { ++alarmFlips; }
    void soundChanged() { ++soundFlips; }
    void ownChanged() { ++ownFlips; }
    int numberOfRows(ui::TableView&, int) override { return 2; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& t, const ui::IndexPath& ip) override {
        auto cell = t.dequeueReusableCell("Cell");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
        // A reused cell may still hold the switch of the row it showed before. Both rows leave it
        // first, otherwise the plain "Volume" row would keep the sound switch.
        alarm.leave(*cell);
        sound.leave(*cell);
        if (ip.row == 1 && !soundShown) {
            cell->textLabel()->setText("Volume");
            return cell;
        }
        // Row 0 gives true != false, so it shows the alarm; when swapped it gives true != true and
        // shows the sound. Row 1 is the opposite in both cases.
        const bool first = (ip.row == 0) != swapped;
        (first ? alarm : sound).showIn(*cell, first ? "Alarm" : "Sound", t.width(), 50);
        return cell;
    }
};

class SwitchRowTest : public platform::testing::DeviceTest {
protected:
    ui::UiTestDriver driver;
};

TEST_F(SwitchRowTest, AFlipByTheUserCallsItsRowAndOneByTheCodeNothing) {
    auto screen = std::make_shared<SwitchProbeScreen>();
    driver.open(screen);
    driver.settle();
    ASSERT_TRUE(driver.tap(screen->alarm.toggle));
    EXPECT_TRUE(screen->alarm.isOn());
    EXPECT_EQ(screen->alarmFlips, 1);
    EXPECT_EQ(screen->soundFlips, 0);
    ASSERT_TRUE(driver.tap(screen->own.toggle));
    EXPECT_EQ(screen->ownFlips, 1);
    // This leaves the switch on, so the tap that follows turns it off: isOn() is then false and
    // the count is 1, from the tap alone.
    screen->sound.toggle->setOn(true, true);
    EXPECT_EQ(screen->soundFlips, 0) << "a switch set by the code calls nothing";
    ASSERT_TRUE(driver.tap(screen->sound.toggle));
    EXPECT_FALSE(screen->sound.isOn());
    EXPECT_EQ(screen->soundFlips, 1);
}

TEST_F(SwitchRowTest, TheSwitchStandsAtTheRightCentredBesideItsText) {
    auto screen = std::make_shared<SwitchProbeScreen>();
    driver.open(screen);
    driver.settle();
    auto& table = *screen->table;
    // The second pass reloads the same table with the rows exchanged, so cells that held one
    // switch may be asked to show the other.
    for (bool swapped : {false, true}) {
        screen->swapped = swapped;
        table.reloadData();
        driver.settle();
        for (int row = 0; row < 2; ++row) {
            auto cell = table.cellForRow({0, row});
            ASSERT_TRUE(cell);
            const bool first = (row == 0) != swapped;
            const auto& toggle = (first ? screen->alarm : screen->sound).toggle;
            EXPECT_EQ(cell->textLabel()->text(), first ? "Alarm" : "Sound");
            EXPECT_EQ(toggle->superview(), cell->contentView()) << "row " << row << (swapped ? " swapped" : "");
            // The row is 50 high and the switch 31, so it starts at (50 - 31) / 2 = 9.5. Its right
            // edge keeps kTableInset from the table's width of 320.
            EXPECT_EQ(toggle->frame(), Rect::make(320 - 51 - ZVSwitchRow::kTableInset, (50 - 31) / 2.0, 51, 31));
            // A cell that shows another row holds no switch of the row it showed.
            const auto& other = (first ? screen->sound : screen->alarm).toggle;
            EXPECT_NE(other->superview(), cell->contentView());
        }
    }
    // A plain row in the cell that held a switch: the switch is gone with its row.
    screen->swapped = false;
    screen->soundShown = false;
    table.reloadData();
    driver.settle();
    EXPECT_EQ(table.cellForRow({0, 1})->textLabel()->text(), "Volume");
    // The switch was in a cell before the reload. With no row showing it any more it must have no
    // parent at all, not merely be hidden.
    EXPECT_EQ(screen->sound.toggle->superview(), nullptr);
    EXPECT_TRUE(driver.isVisible(screen->alarm.toggle.get()));
    EXPECT_EQ(screen->own.toggle->superview(), screen->ownRow.get());
    // Worked out for the row outside the table: 320 - 16 - 51 = 253 from the left, and (44 - 31) /
    // 2 = 6.5 from the top. The reloads must not have moved it.
    EXPECT_EQ(screen->own.toggle->frame(), Rect::make(320 - 16 - 51, 6.5, 51, 31));
}

}  // namespace
