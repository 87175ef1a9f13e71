/*
 * Tests the UI toolkit through its public surface: hit testing, buttons, animations, layout,
 * tables, collections, alerts, text input, gestures, scrolling and pickers. Tests that need a
 * window create a UiTestDriver, open a view controller in it and send taps, drags or typing to it,
 * while the others build a view directly and query it. The small data source and delegate classes
 * supply fixed content and log their callbacks in vectors, which the tests compare in order.
 * Time-based behaviour is driven by advancing the clock explicitly, so a test states how much time
 * passes before it checks a result. Some state is shared between tests, such as the animator and
 * the run loop mode, and the tests that change it put it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/runtime/notification_center.h"
#include "platform/testing/device_test.h"
#include "platform/ui/animation.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/picker.h"
#include "platform/ui/table_view.h"
#include "platform/ui/ui_test_driver.h"

using namespace platform;
using namespace platform::ui;

namespace {

class ViewsTest : public platform::testing::DeviceTest {};

// ---- hit testing ----

TEST_F(ViewsTest, HitTestingSkipsHiddenTransparentAndNonInteractiveViews) {
    struct Case {
        const char* name;
        // Applied to the front view alone, after both views are in the tree.
        std::function<void(View&)> change;
        // Both views cover 10..110 on each axis, so the probe at (50, 50) lies in each of them.
        // When this is false the hit must fall through to the back view and not stop at the root.
        bool frontHit;
    };
    std::vector<Case> cases = {
        {"plain", [](View&) {}, true},
        {"hidden", [](View& v) { v.setHidden(true); }, false},
        {"alpha zero", [](View& v) { v.setAlpha(0); }, false},
        {"no interaction", [](View& v) { v.userInteractionEnabled = false; }, false},
        {"moved away",
         [](View& v) {
             // Moves the front view to 200..300, so it no longer contains the probe point, though
             // it is still visible and interactive.
             v.setOrigin({200, 200});
         },
         false},
    };
    // A fresh tree per case keeps one change from leaking into the next. The front view is added
    // last, and later siblings win the hit.
    for (auto& c : cases) {
        auto root = make<View>(Rect::make(0, 0, 320, 568));
        auto back = make<View>(Rect::make(10, 10, 100, 100));
        auto front = make<View>(Rect::make(10, 10, 100, 100));
        root->addSubview(back);
        root->addSubview(front);
        c.change(*front);
        View* hit = root->hitTest({50, 50});
        EXPECT_EQ(hit, c.frontHit ? front.get() : back.get()) << c.name;
    }
}

TEST_F(ViewsTest, HitTestingFollowsTransformsMasksAndParentBounds) {
    auto root = make<View>(Rect::make(0, 0, 320, 568));
    auto box = make<View>(Rect::make(100, 100, 100, 100));
    root->addSubview(box);
    // The scale works about the centre (150, 150), so the half size grows from 50 to 100 and the
    // origin moves as well as the size.
    box->setTransform(AffineTransform::scale(2, 2));  // now covers 50..250
    EXPECT_EQ(root->hitTest({60, 60}), box.get());
    EXPECT_EQ(box->frame(), Rect::make(50, 50, 200, 200));
    // The conversion undoes the scale about the centre: 60 is 90 short of 150, which is 45 in the
    // box's own units, and 50 - 45 = 5.
    EXPECT_EQ(box->convertPointFromView({60, 60}, root.get()), (Point{5, 5}));

    // A subview sticking out of its parent is not hit outside the parent.
    auto parent = make<View>(Rect::make(0, 300, 50, 50));
    // The child spans x 40..90 in root coordinates while its parent ends at x 50. At x 45 the
    // point is in both. At x 70 it is in the child but outside the parent, so the search never
    // gets down to the child and the root answers.
    auto child = make<View>(Rect::make(40, 0, 50, 50));
    root->addSubview(parent);
    parent->addSubview(child);
    EXPECT_EQ(root->hitTest({45, 310}), child.get());
    EXPECT_EQ(root->hitTest({70, 310}), root.get());

    // A triangular mask: only the lower-left half takes touches.
    auto tri = make<View>(Rect::make(0, 400, 100, 100));
    auto mask = std::make_shared<ShapeLayer>();
    // The mask path is in the view's own coordinates, with y pointing down, so it keeps the points
    // where y is at least x. The touch (10, 490) is (10, 90) locally and inside, while (90, 410)
    // is (90, 10) and outside.
    mask->path.moveTo({0, 0});
    mask->path.lineTo({100, 100});
    mask->path.lineTo({0, 100});
    mask->path.close();
    tri->layer().mask = mask;
    root->addSubview(tri);
    EXPECT_EQ(root->hitTest({10, 490}), tri.get());
    EXPECT_EQ(root->hitTest({90, 410}), root.get());
}

TEST_F(ViewsTest, DriverTapsOnlyWhatAFingerWouldHit) {
    UiTestDriver ui;
    auto vc = std::make_shared<ViewController>();
    ui.open(vc);
    auto button = make<Button>(Rect::make(20, 100, 100, 44));
    button->setTitle("Go");
    int taps = 0;
    button->addTarget([&](Control&) { ++taps; }, ControlEventTouchUpInside);
    vc->view()->addSubview(button);
    EXPECT_TRUE(ui.tapButton("Go"));
    // A refused tap returns false and must not reach the target, which the final count of taps
    // confirms.
    button->setEnabled(false);
    EXPECT_FALSE(ui.tap(button));
    button->setEnabled(true);
    // Added after the button and reaching down to y 200, this plain view lies over the button at y
    // 100..144 and takes the touch, although it does nothing with it.
    auto cover = make<View>(Rect::make(0, 0, 320, 200));
    vc->view()->addSubview(cover);
    EXPECT_FALSE(ui.tap(button));
    cover->setHidden(true);
    EXPECT_TRUE(ui.tap(button));
    // Counts the first tap and the one after the cover was hidden; the two refused taps add
    // nothing.
    EXPECT_EQ(taps, 2);
}

TEST_F(ViewsTest, ButtonSendsTouchEventsByWhereTheFingerGoes) {
    UiTestDriver ui;
    auto vc = std::make_shared<ViewController>();
    ui.open(vc);
    auto b = make<Button>(Rect::make(100, 100, 100, 44));
    vc->view()->addSubview(b);
    std::vector<std::string> seen;
    auto watch = [&](unsigned ev, const char* name) {
        // Each handler is registered under the address of the event log as its owner, so one
        // removeTarget call with that address later drops all five. The name is captured by value
        // because the handler runs long after this helper has returned.
        b->addTarget(
            &seen, [&, name](Control&) { seen.push_back(name); }, ev);
    };
    watch(ControlEventTouchDown, "down");
    watch(ControlEventTouchDragExit, "exit");
    watch(ControlEventTouchUpInside, "upInside");
    watch(ControlEventTouchUpOutside, "upOutside");
    watch(ControlEventTouchCancel, "cancel");
    Window& w = ui.window();
    w.touchBegan({150, 120});
    EXPECT_TRUE(b->highlighted());
    // A finger that leaves and lifts outside gives an exit and an outside release, with no inside
    // release, so an action bound to the inside release would not fire.
    w.touchMoved({150, 400});  // far beyond the touch slop
    w.touchEnded({150, 400});
    EXPECT_EQ(seen, (std::vector<std::string>{"down", "exit", "upOutside"}));
    seen.clear();
    w.touchBegan({150, 120});
    // A cancelled touch ends with the cancel event in place of a release event, even though the
    // finger was still over the button.
    w.touchCancelled();
    EXPECT_EQ(seen, (std::vector<std::string>{"down", "cancel"}));
    b->removeTarget(&seen);
    seen.clear();
    // The button stays enabled and uncovered here, so an empty log shows that the handlers are
    // gone and not that the tap missed.
    ui.tap(b);
    EXPECT_TRUE(seen.empty());
}

TEST_F(ViewsTest, ButtonStateValuesFallBackToNormal) {
    Button b;
    b.setTitle("Normal");
    // Only the selected state gets a title of its own and no state gets its own colour, so the
    // checks below can tell a state's value from the fallback to normal.
    b.setTitle("Picked", ControlStateSelected);
    b.setTitleColor(Color::rgb(1, 0, 0));
    EXPECT_EQ(b.currentTitle(), "Normal");
    b.setHighlighted(true);
    EXPECT_EQ(b.currentTitle(), "Normal");
    // The button is now highlighted and selected at once, a combination with no title registered.
    // The title comes from the selected state, while the colour, set for normal only, falls back
    // further.
    b.setSelected(true);
    EXPECT_EQ(b.currentTitle(), "Picked") << "selected+highlighted falls back to selected";
    EXPECT_EQ(b.currentTitleColor(), Color::rgb(1, 0, 0));
    EXPECT_EQ(b.titleLabel()->text(), "Picked");
}

TEST_F(ViewsTest, AButtonTitleOfSeveralLinesWrapsWithinItsInsets) {
    const std::string text = "a title long enough to need a few lines in this button";
    // One line and no limit (0) are laid out by different rules, so the same text and insets are
    // checked under both.
    for (int lines : {1, 0}) {
        SCOPED_TRACE(lines);
        Button b(Rect::make(0, 0, 220, 120));
        b.setTitle(text);
        b.titleLabel()->numberOfLines = lines;
        // The left inset is 25 and the right 15, unequal on purpose: with equal insets the
        // sideways shift would be zero and could not be checked. Here it is (25 - 15) / 2 = 5.
        b.titleEdgeInsets = {10, 25, 10, 15};
        b.layoutSubviews();
        const Rect t = b.titleLabel()->frame();
        if (lines == 0) {
            // 220 less 40 of insets, several lines high, moved by half of (left - right).
            EXPECT_LE(t.width(), 180);
            EXPECT_GT(t.height(), 2 * b.titleLabel()->font.size);
            // A title that wraps to 170 wide, for example, starts at (220 - 170) / 2 + 5 = 30,
            // which leaves 30 on its left and 20 on its right.
            EXPECT_DOUBLE_EQ(t.minX(), (220 - t.width()) / 2 + 5);
        } else {
            // One line is as wide as the room, whatever the insets.
            EXPECT_DOUBLE_EQ(t.width(), 220);
        }
    }
}

// ---- animations ----

TEST_F(ViewsTest, AnimationAppliesValuesAtOnceAndCompletesOnTheClock) {
    auto v = make<View>(Rect::make(0, 0, 10, 10));
    std::vector<std::string> order;
    // The change block runs inside this call, so the new alpha can be read straight away; only the
    // completion waits for the clock. That completion starts a second animation, to check that one
    // may be started from within another's completion.
    animate(
        0.3, [&] { v->setAlpha(0.2); },
        [&](bool finished) {
            order.push_back(finished ? "first" : "first-cut");
            animate(
                0.5,
                [&] {
                    v->setCenter({100, 100});
                },
                [&](bool f) { order.push_back(f ? "second" : "second-cut"); });
        });
    EXPECT_DOUBLE_EQ(v->alpha(), 0.2);
    runUntilIdle();
    EXPECT_TRUE(order.empty()) << "idle run loop without time passing completes nothing";
    advance(0.29);
    EXPECT_TRUE(order.empty());
    // The clock now stands at 0.31, past the 0.3 duration. The first completion has run and with
    // it the second change block, which is why the centre has already moved while "second" is
    // still to come.
    advance(0.02);
    EXPECT_EQ(order, (std::vector<std::string>{"first"}));
    EXPECT_EQ(v->center(), (Point{100, 100}));
    // The second animation runs for 0.5 from the time its predecessor completed, so it is due by
    // 0.81, where this step takes the clock.
    advance(0.5);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
}

TEST_F(ViewsTest, AnimationsCompleteWhileTheLoopTracksAndStopUnfinishedWhenCancelled) {
    auto v = make<View>(Rect::make(0, 0, 10, 10));
    auto other = make<View>(Rect::make(0, 0, 10, 10));
    std::vector<bool> done;
    animateWithSpring(
        1.0, 0.2, 0.7, 0.5, AnimationOptionNone, [&] { v->setAlpha(0); }, [&](bool f) { done.push_back(f); });
    animate(
        1.0, [&] { other->setAlpha(0.5); }, [&](bool f) { done.push_back(f); });
    ASSERT_EQ(Animator::shared().runningCount(), 2u);
    EXPECT_TRUE(Animator::shared().running()[0].spring);
    // Completes the spring animation at once with false. The animation on the other view is left
    // running, so the log holds a single entry.
    v->removeAllAnimations();
    EXPECT_EQ(done, (std::vector<bool>{false}));
    // The remaining animation must finish although the loop is not in its default mode, as while a
    // user scrolls. The mode belongs to the shared main loop, so it is set back right after the
    // advance and before the check.
    RunLoop::main().setCurrentMode(RunLoopMode::Tracking);
    advance(1.1);
    RunLoop::main().setCurrentMode(RunLoopMode::Default);
    EXPECT_EQ(done, (std::vector<bool>{false, true}));
    // The animator is a shared object, so it is cleared to keep later tests from starting with
    // this test's animations.
    Animator::shared().reset();
}

TEST_F(ViewsTest, LayerAnimationEndsOnTheClockAndCanFillForwards) {
    auto shape = std::make_shared<ShapeLayer>();
    shape->strokeEnd = 0;
    // Runs from 0 to 1 over 2 seconds, so one second after its start the value is halfway, 0.5.
    auto a = LayerAnimation::basic("strokeEnd", 0, 1, 2);
    // The two settings are checked separately at the end: filling forwards shows as the stroke end
    // staying at 1, and not being removed on completion shows as the key still finding the
    // animation.
    a->fillForwards = true;
    a->removedOnCompletion = false;
    bool finished = false;
    a->onStop = [&](bool f) { finished = f; };
    shape->addAnimation(a, "draw");
    EXPECT_DOUBLE_EQ(a->valueAt(a->startedAt() + 1), 0.5);
    advance(2.01);
    EXPECT_TRUE(finished);
    EXPECT_DOUBLE_EQ(shape->strokeEnd, 1);
    EXPECT_NE(shape->animationForKey("draw"), nullptr);
}

// ---- layout ----

TEST_F(ViewsTest, AutoresizingSpreadsASizeChangeOverFlexibleParts) {
    struct Case {
        // The mask names the parts that may stretch; the parts it leaves out keep their size. The
        // extra 100 points are shared among the flexible parts in proportion to their old sizes.
        // With both margins flexible, 10 and 60, the left one gets 100 * 10 / 70 = 100 / 7, so x
        // becomes about 24.29.
        unsigned mask;
        Rect expected;
    };
    // Parent 100 wide grows to 200; child at x 10, width 30 (right margin 60).
    std::vector<Case> cases = {
        {AutoresizingNone, Rect::make(10, 10, 30, 30)},
        {AutoresizingFlexibleWidth, Rect::make(10, 10, 130, 30)},
        {AutoresizingFlexibleLeftMargin, Rect::make(110, 10, 30, 30)},
        {AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin, Rect::make(10 + 100.0 / 7, 10, 30, 30)},
    };
    for (auto& c : cases) {
        auto parent = make<View>(Rect::make(0, 0, 100, 100));
        auto child = make<View>(Rect::make(10, 10, 30, 30));
        child->autoresizingMask = c.mask;
        parent->addSubview(child);
        // The resize is what triggers the autoresizing, so the mask must be set and the child
        // added before it. The height stays at 100, which is why only x and width are compared.
        parent->setFrame(Rect::make(0, 0, 200, 100));
        EXPECT_NEAR(child->frame().x(), c.expected.x(), 1e-9) << c.mask;
        EXPECT_NEAR(child->frame().width(), c.expected.width(), 1e-9) << c.mask;
    }
}

TEST_F(ViewsTest, WindowRunsLayoutPassesOnTheNextTurn) {
    struct Counting : View {
        using View::View;
        // Counts the passes and lays out nothing, so the count depends on the window's scheduling
        // alone.
        void layoutSubviews() override { ++passes; }
        int passes = 0;
    };
    UiTestDriver ui;
    auto v = make<Counting>(Rect::make(0, 0, 10, 10));
    ui.window().addSubview(v);
    runUntilIdle();
    EXPECT_EQ(v->passes, 1);
    // Asking for layout marks the view and returns. The count is therefore unchanged until the
    // loop runs, and the second request merges with the first.
    v->setNeedsLayout();
    v->setNeedsLayout();
    EXPECT_EQ(v->passes, 1);
    runUntilIdle();
    EXPECT_EQ(v->passes, 2) << "two requests, one pass";
}

// ---- tables ----

class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Rows(int n) : count(n) {}
    int numberOfRows(TableView&, int) override { return count; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, const IndexPath& ip) override {
        // Gives null if no cell class was registered under "row", and the next line would then
        // dereference it, so each table using this source registers the class before it asks for
        // cells.
        auto cell = t.dequeueReusableCell("row", ip);
        cell->textLabel()->setText("Row " + std::to_string(ip.row));
        return cell;
    }
    // The first row is twice as tall as the others, so an offset worked out as row times 50 would
    // be wrong: row r from 1 on starts at 100 + (r - 1) * 50.
    double heightForRow(TableView&, const IndexPath& ip) override { return ip.row == 0 ? 100 : 50; }
    void didSelectRow(TableView&, const IndexPath& ip) override { picked.push_back(ip.row); }
    void didDeselectRow(TableView&, const IndexPath& ip) override { dropped.push_back(ip.row); }
    bool supportsEditing() const override { return true; }
    void commitEditingStyle(TableView& t, TableViewCellEditingStyle s, const IndexPath& ip) override {
        if (s != TableViewCellEditingStyle::Delete) return;
        // The model changes before the table is told, because the table compares its own expected
        // row count with what the data source now reports.
        count -= removeFromModel;
        t.deleteRows({ip});
    }
    int count;
    // How many rows a delete takes from the model. Setting it to 0 makes the model keep the row
    // that the table is told to delete, which produces a mismatch on purpose.
    int removeFromModel = 1;
    std::vector<int> picked, dropped;
};

TEST_F(ViewsTest, LongTableBuildsOnlyVisibleCellsAndReusesThem) {
    auto rows = std::make_shared<Rows>(10000);
    auto table = make<TableView>(Rect::make(0, 0, 320, 500));
    table->registerCellClass<TableViewCell>("row");
    table->dataSource = rows;
    table->setDelegate(rows);
    auto cells = table->visibleCells();
    // 100 + 8 * 50 = 500: rows 0..8.
    EXPECT_EQ(cells.size(), 9u);
    EXPECT_EQ(table->contentSize().height, 100 + 9999 * 50.0);
    EXPECT_EQ(table->rectForRow({0, 5}), Rect::make(0, 300, 320, 50));
    // Kept as a bare address to recognise the same cell object later, after it has been given to
    // another row.
    TableViewCell* first = table->cellForRow({0, 0}).get();

    table->setContentOffset({0, 100000});
    auto later = table->indexPathsForVisibleRows();
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later.front().row, 1999);  // row r >= 1 starts at 100 + (r - 1) * 50
    // Row 0 is far off screen, so it has no cell any more: cells exist for rows that show, not for
    // each row of the model.
    EXPECT_EQ(table->cellForRow({0, 0}), nullptr);
    bool reused = false;
    for (auto& c : table->visibleCells()) reused = reused || c.get() == first;
    EXPECT_TRUE(reused) << "the cell scrolled away came back for a new row";
    // Far below the 10000 rows. The two screens shown need about 9 and 10 cells, so the bound
    // leaves some slack but would catch a table that builds cells for the rows it jumped over.
    EXPECT_LT(table->cellRequests(), 30u);
    // The point is in content coordinates, not relative to what shows. Row 1999 starts at 100 +
    // 1998 * 50 = 100000, so 10 points further down is still inside it.
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 100000 + 10}), (IndexPath{0, 1999}));
}

TEST_F(ViewsTest, PickingRowsSelectsAndDeselectsThroughTheDelegate) {
    UiTestDriver ui;
    auto vc = std::make_shared<ViewController>();
    ui.open(vc);
    auto rows = std::make_shared<Rows>(50);
    auto table = make<TableView>(vc->view()->bounds());
    table->registerCellClass<TableViewCell>("row");
    table->dataSource = rows;
    table->setDelegate(rows);
    vc->view()->addSubview(table);
    EXPECT_TRUE(ui.pickRow(table.get(), {0, 2}));
    // Row 40 starts at 100 + 39 * 50 = 2050, well below the first screen. Picking it also drops
    // the selection of row 2, which is why that row appears in the deselect log.
    EXPECT_TRUE(ui.pickRow(table.get(), {0, 40}));  // scrolled into view first
    EXPECT_EQ(rows->picked, (std::vector<int>{2, 40}));
    EXPECT_EQ(rows->dropped, (std::vector<int>{2}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 40}));
    EXPECT_NE(ui.findViewByText("Row 40"), nullptr);
}

TEST_F(ViewsTest, DeleteThatDoesNotMatchTheModelReloadsInsteadOfFailing) {
    auto rows = std::make_shared<Rows>(5);
    auto table = make<TableView>(Rect::make(0, 0, 320, 500));
    table->registerCellClass<TableViewCell>("row");
    table->dataSource = rows;
    table->setDelegate(rows);
    // Makes the table load its rows first, so the deletes below are applied to known counts.
    table->visibleCells();
    // The source goes from 5 rows to 4 and the table removes one, so both agree and no
    // inconsistency is counted.
    EXPECT_TRUE(table->userCommitEditing({0, 1}));
    EXPECT_EQ(table->numberOfRows(0), 4);
    EXPECT_EQ(table->inconsistentUpdates(), 0);
    rows->removeFromModel = 0;  // the model keeps the row
    // The table expects 4 - 1 = 3 rows but the source still reports 4. The table counts the
    // mismatch and takes the source's number, and the edit itself still returns true.
    EXPECT_TRUE(table->userCommitEditing({0, 1}));
    EXPECT_EQ(table->inconsistentUpdates(), 1);
    EXPECT_EQ(table->numberOfRows(0), 4);
}

// Rows of their own heights, named by ids, as a list that grows at both ends.
class IdRows : public TableViewDataSource, public TableViewDelegate {
public:
    int numberOfRows(TableView&, int) override { return int(ids.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, const IndexPath& ip) override {
        auto cell = t.dequeueReusableCell("row", ip);
        cell->textLabel()->setText("Row " + std::to_string(ids[size_t(ip.row)]));
        return cell;
    }
    double heightForRow(TableView&, const IndexPath& ip) override { return heightOf(ids[size_t(ip.row)]); }
    // Heights run from 30 to 90 and depend on the id, not on the row, so a row that moves keeps
    // its height and a table that mixed up its rows would show wrong offsets. Id 6 is 90 high and
    // id 7 is 30 again.
    double heightOf(int id) const { return id == tall ? 300 : 30 + (id % 7) * 10; }
    std::vector<int> ids;
    // The one id that is 300 high instead. A test sets it to change a single row's height without
    // touching the list.
    int tall = -1;  // ids are not negative
};

// Edits on a long table measure only the rows put in (or reloaded), and leave
// every row where a table built afresh on the same rows puts it.
TEST_F(ViewsTest, RowEditsMeasureOnlyTheRowsTheyPutInAndLayOutAsAFreshTable) {
    struct Case {
        const char* name;
        std::vector<int> deleted;              // as numbered before
        std::vector<std::pair<int, int>> put;  // (row as numbered after, id)
    };
    // Builds consecutive pairs of row and id: ids(20000, 2, 10000) gives (10000, 20000) and
    // (10001, 20001). The new ids start above the original 0..9999, so ids stay unique and making
    // one of them tall changes a single row.
    auto ids = [](int from, int count, int row) {
        std::vector<std::pair<int, int>> out;
        for (int k = 0; k < count; ++k) out.push_back({row + k, from + k});
        return out;
    };
    const std::vector<Case> cases = {
        {"a page at the top", {}, ids(100000, 40, 0)},
        {"the top rows again with a page above", {0, 1, 2}, ids(100000, 43, 0)},
        {"rows at the foot", {}, ids(20000, 2, 10000)},
        {"rows out of the middle and others in", {4000, 4001, 6000}, ids(30000, 5, 5000)},
        {"the last rows gone", {9997, 9998, 9999}, {}},
        {"all gone but the first, two in", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rows = std::make_shared<IdRows>();
        for (int i = 0; i < 10000; ++i) rows->ids.push_back(i);
        auto table = make<TableView>(Rect::make(0, 0, 320, 500));
        table->registerCellClass<TableViewCell>("row");
        table->dataSource = rows;
        table->setDelegate(rows);
        table->visibleCells();
        std::vector<IndexPath> deleted, put;
        std::vector<int> gone = c.deleted;
        std::vector<std::pair<int, int>> added = c.put;
        // The last case is listed empty and filled in here, as its 9999 deletions are too long to
        // write out. A new case with neither deletions nor insertions would therefore also become
        // this one.
        if (gone.empty() && added.empty()) {
            for (int r = 1; r < 10000; ++r) gone.push_back(r);
            added = {{1, 50000}, {2, 50001}};
        }
        // Erases from the highest row down, so the lower numbers still point at the right entries.
        // With 4000, 4001 and 6000, erasing 4000 first would shift the other two by one.
        for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
            rows->ids.erase(rows->ids.begin() + *it);
            deleted.push_back({0, *it});
        }
        // Goes upwards after the deletions, since these rows are numbered as in the finished list:
        // 5000 goes in first, and 5001 then lands right behind it.
        for (auto& [row, id] : added) {
            rows->ids.insert(rows->ids.begin() + row, id);
            put.push_back({0, row});
        }
        // Taken after the table's first load, so that the load's own height requests are left out
        // of the difference.
        const size_t asked = table->heightRequests();
        // Both edits go into one batch. Between them the source already holds the final rows, so a
        // delete checked on its own would not match the model.
        table->beginUpdates();
        table->deleteRows(deleted);
        table->insertRows(put);
        table->endUpdates();
        EXPECT_EQ(table->inconsistentUpdates(), 0);
        // Rows that merely shift must not be measured again: 40 requests for the page at the top
        // and none when the last rows go.
        EXPECT_EQ(table->heightRequests() - asked, added.size());

        // One row taller, reloaded: only it is measured.
        rows->tall = rows->ids[rows->ids.size() / 2];
        const size_t beforeReload = table->heightRequests();
        // The row count is unchanged and only this row's height differs, so the rows below it must
        // move by the difference without being measured.
        table->reloadRows({{0, int(rows->ids.size() / 2)}});
        EXPECT_EQ(table->heightRequests() - beforeReload, 1u);

        // Built after the edits from the same source, this table has no history and gives the
        // expected position of each row.
        auto fresh = make<TableView>(Rect::make(0, 0, 320, 500));
        fresh->registerCellClass<TableViewCell>("row");
        fresh->dataSource = rows;
        fresh->setDelegate(rows);
        fresh->reloadData();
        ASSERT_EQ(table->numberOfRows(0), int(rows->ids.size()));
        EXPECT_EQ(table->contentSize(), fresh->contentSize());
        int wrong = 0;
        // The comparison comes first in the condition, so the counter rises for misplaced rows
        // only and the first three are reported. One early error shifts the rows after it, and
        // reporting each would flood the output.
        for (int r = 0; r < int(rows->ids.size()); ++r)
            if (table->rectForRow({0, r}) != fresh->rectForRow({0, r}) && wrong++ < 3)
                ADD_FAILURE() << "row " << r << " is at " << table->rectForRow({0, r}).y() << ", not "
                              << fresh->rectForRow({0, r}).y();
        // What shows at an offset is what a fresh table shows there.
        for (double y : {0.0, 1234.0, table->contentSize().height - 500}) {
            // In the last case the three rows are 30 + 300 + 30 = 360 high, so the offsets 1234
            // and 360 - 500 = -140 lie outside the content. The two tables must agree there as
            // well.
            table->setContentOffset({0, y});
            fresh->setContentOffset({0, y});
            EXPECT_EQ(table->indexPathsForVisibleRows(), fresh->indexPathsForVisibleRows()) << y;
        }
        // Equal index paths do not prove equal content: a cell kept from before the edits could
        // still show its old id, so the texts are compared too.
        std::vector<std::string> texts;
        for (auto& cell : table->visibleCells()) texts.push_back(cell->textLabel()->text());
        std::vector<std::string> freshTexts;
        for (auto& cell : fresh->visibleCells()) freshTexts.push_back(cell->textLabel()->text());
        EXPECT_EQ(texts, freshTexts);
    }
}

// An update batch without row edits asks every row's height again.
TEST_F(ViewsTest, AnUpdateBatchWithoutEditsMeasuresEveryRowAgain) {
    auto rows = std::make_shared<IdRows>();
    for (int i = 0; i < 100; ++i) rows->ids.push_back(i);
    auto table = make<TableView>(Rect::make(0, 0, 320, 500));
    table->dataSource = rows;
    table->setDelegate(rows);
    table->registerCellClass<TableViewCell>("row");
    table->visibleCells();
    // Row 0 has id 0 and grows from 30 to 300 without the table being told. Row 1 starts at 300
    // only if the empty batch really asks for the heights again.
    rows->tall = 0;
    const size_t asked = table->heightRequests();
    table->beginUpdates();
    table->endUpdates();
    EXPECT_EQ(table->heightRequests() - asked, 100u);
    EXPECT_EQ(table->rectForRow({0, 1}).y(), 300);
}

TEST_F(ViewsTest, DequeueWithoutRegistrationGivesNothing) {
    TableView table(Rect::make(0, 0, 320, 100));
    // Both forms return null for an unknown name, and the source classes above do not check for
    // it.
    EXPECT_EQ(table.dequeueReusableCell("nope"), nullptr);
    EXPECT_EQ(table.dequeueReusableCell("nope", {0, 0}), nullptr);
}

// 26 lettered sections of 10 rows with an index of their letters.
class Letters : public TableViewDataSource, public TableViewDelegate {
public:
    int numberOfSections(TableView&) override { return 26; }
    int numberOfRows(TableView&, int) override { return 10; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, const IndexPath& ip) override {
        auto cell = t.dequeueReusableCell("row", ip);
        // The text joins the section's letter and the row number, so section 2, row 3 reads "C3".
        cell->textLabel()->setText(std::string(1, static_cast<char>('A' + ip.section)) + std::to_string(ip.row));
        return cell;
    }
    std::optional<std::string> titleForHeader(TableView&, int section) override {
        return std::string(1, static_cast<char>('A' + section));
    }
    std::vector<std::string> sectionIndexTitles(TableView&) override {
        // An empty list means that the table has no index. The test clears the flag and reloads,
        // because the titles are asked for again on a reload.
        if (!indexed) return {};
        std::vector<std::string> out;
        for (char c = 'A'; c <= 'Z'; ++c) out.emplace_back(1, c);
        return out;
    }
    bool indexed = true;
};

// The index shows its letters at the right edge whatever part of the table
// shows; a tap on a letter, or a finger moving down the column, brings that
// letter's section to the top. A table without titles has no index.
TEST_F(ViewsTest, TheSectionIndexIsDrawnAndATapOrADragOnItJumpsToTheSection) {
    UiTestDriver ui;
    auto vc = std::make_shared<ViewController>();
    ui.open(vc);
    auto letters = std::make_shared<Letters>();
    auto table = make<TableView>(vc->view()->bounds());
    table->registerCellClass<TableViewCell>("row");
    table->dataSource = letters;
    table->setDelegate(letters);
    vc->view()->addSubview(table);
    // Lets pending layout finish, so that the index has its place before its frame is read.
    ui.settle();
    auto* index = table->sectionIndexView();
    ASSERT_TRUE(index);
    ASSERT_EQ(index->titles().size(), 26u);
    EXPECT_TRUE(UiTestDriver::isVisible(index));
    const Rect shown = UiTestDriver::frameInWindow(index);
    EXPECT_NEAR(shown.maxX(), UiTestDriver::frameInWindow(table.get()).maxX(), 0.5);

    // Its letters are drawn, each in its own place, in the index colour.
    gfx::Context ctx(index->bounds().size, 2);
    index->drawRect(ctx, index->bounds());
    auto picture = ctx.image();
    // The first, a middle and the last letter are sampled. A column drawn too high, too low or
    // with its letters piled up would leave at least one of these places empty.
    for (int i : {0, 12, 25}) {
        const Rect r = index->rectForTitle(i);
        int inked = 0;
        for (int y = static_cast<int>(r.minY() * 2); y < static_cast<int>(r.maxY() * 2); ++y)
            for (int x = 0; x < picture->pixelWidth(); ++x)
                if (picture->pixelAt(x, y).a > 100 && picture->pixelAt(x, y).b > 150) ++inked;
        EXPECT_GT(inked, 4) << "letter " << i << " is not drawn";
    }

    // Converts to window coordinates, which the taps and touches use. It is worked out anew on
    // each call, since the jump changes the table's offset.
    auto titleInWindow = [&](int i) { return index->convertPointToView(index->rectForTitle(i).center(), nullptr); };
    // Reads the first visible row without checking that there is one, which holds as long as the
    // table shows at least one row.
    auto topSection = [&] { return table->indexPathsForVisibleRows().front().section; };
    ASSERT_TRUE(ui.tapAt(titleInWindow(12)));
    ui.settle();
    EXPECT_EQ(topSection(), 12);
    EXPECT_EQ(table->contentOffset().y, table->rectForSection(12).y());
    // Still at the right edge of what shows, after the jump.
    EXPECT_NEAR(UiTestDriver::frameInWindow(index).y(), shown.y(), 0.5);
    ASSERT_TRUE(ui.tapAt(titleInWindow(2)));
    EXPECT_EQ(topSection(), 2);

    // A finger down on C moving to T passes the letters between and stays on T.
    const Point from = titleInWindow(2), to = titleInWindow(19);
    ASSERT_TRUE(ui.window().touchBegan(from));
    std::vector<int> passed;
    // There are 17 steps for the 17 letters between C (2) and T (19), so each move lands on the
    // next letter. The first recorded section is therefore 3, and the sequence must never go back.
    for (int step = 1; step <= 17; ++step) {
        ui.window().touchMoved({from.x, from.y + (to.y - from.y) * step / 17});
        passed.push_back(topSection());
    }
    ui.window().touchEnded(to);
    ui.settle();
    EXPECT_EQ(topSection(), 19);
    EXPECT_TRUE(std::is_sorted(passed.begin(), passed.end()));
    EXPECT_EQ(passed.front(), 3);

    letters->indexed = false;
    table->reloadData();
    ui.settle();
    EXPECT_EQ(table->sectionIndexView(), nullptr);
}

// ---- collections ----

class Items : public CollectionViewDataSource, public CollectionViewDelegate, public CollectionViewDelegateFlowLayout {
public:
    int numberOfSections(CollectionView&) override { return 2; }
    int numberOfItems(CollectionView&, int s) override { return s == 0 ? 5 : 1; }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& cv, const IndexPath& ip) override {
        return cv.dequeueReusableCell("item", ip);
    }
    // Only section 1 has a header. The zero size in section 0 takes no room, so its first item
    // starts right at the top inset, y 10.
    Size referenceSizeForHeader(CollectionView&, int s) override { return s == 1 ? Size{320, 30} : Size{0, 0}; }
};

TEST_F(ViewsTest, FlowLayoutFillsLinesAndCentresALoneItem) {
    auto layout = std::make_shared<FlowLayout>();
    // Inside the side insets there are 320 - 20 = 300 points. Three items need 3 * 90 + 2 * 10 =
    // 290 and fit, a fourth does not, and the 30 points left by the items are split over two gaps.
    layout->itemSize = {90, 40};
    layout->minimumInteritemSpacing = 10;
    layout->minimumLineSpacing = 5;
    layout->sectionInset = {10, 10, 10, 10};
    auto items = std::make_shared<Items>();
    auto cv = make<CollectionView>(Rect::make(0, 0, 320, 400), layout);
    cv->registerCellClass<CollectionViewCell>("item");
    cv->dataSource = items;
    cv->setDelegate(items);
    auto frame = [&](int s, int i) { return cv->layoutAttributesForItem({s, i})->frame; };
    // 300 points: three items of 90 per line, spread to spacing 15.
    EXPECT_EQ(frame(0, 0), Rect::make(10, 10, 90, 40));
    EXPECT_EQ(frame(0, 1), Rect::make(115, 10, 90, 40));
    EXPECT_EQ(frame(0, 2), Rect::make(220, 10, 90, 40));
    // Last line keeps the minimum spacing.
    EXPECT_EQ(frame(0, 3), Rect::make(10, 55, 90, 40));
    // The short line is not spread: 10 + 90 + 10 = 110. Its y is 10 + 40 + 5 = 55, so the section
    // ends at 55 + 40 + 10 = 105.
    EXPECT_EQ(frame(0, 4), Rect::make(110, 55, 90, 40));
    // Section 1: header 30 high after section 0 (ends at 105), then a lone item centred.
    EXPECT_EQ(cv->collectionViewLayout()
                  .layoutAttributesForSupplementaryView(kCollectionElementKindSectionHeader, {1, 0})
                  ->frame,
              Rect::make(0, 105, 320, 30));
    // The lone item sits at 10 + (300 - 90) / 2 = 115. Its y is 105 + 30 for the header + 10 for
    // the inset = 145, and another 40 + 10 gives the content height of 195.
    EXPECT_EQ(frame(1, 0), Rect::make(115, 145, 90, 40));
    EXPECT_EQ(cv->visibleCells().size(), 6u);
    EXPECT_EQ(cv->contentSize().height, 195);
}

// ---- alerts ----

class AlertAnswers : public AlertViewDelegate, public ActionSheetDelegate {
public:
    void alertViewClickedButtonAtIndex(AlertView& a, int i) override {
        // Logs the title looked up by index, so a test sees whether the index that arrives belongs
        // to the button that was answered.
        events.push_back("clicked " + a.buttonTitleAtIndex(i));
    }
    void alertViewDidDismiss(AlertView&, int i) override { events.push_back("dismissed " + std::to_string(i)); }
    void actionSheetClickedButtonAtIndex(ActionSheet& s, int i) override {
        events.push_back("sheet " + s.buttonTitleAtIndex(i));
    }
    std::vector<std::string> events;
};

TEST_F(ViewsTest, AlertAnswersReachTheDelegateWithTheButtonIndex) {
    UiTestDriver ui;
    auto answers = std::make_shared<AlertAnswers>();
    auto alert = AlertView::make("Prompt", "Sign in first", answers, "Cancel", {"Sign in", "Later"});
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    // The cancel button takes index 0 even though it shares the list with the others, so "Sign in"
    // is 1 and "Later" is 2.
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    int blockIndex = -1;
    // Set alongside the delegate to show that one answer reaches both, with the same index.
    alert->onClicked = [&](AlertView&, int i) { blockIndex = i; };
    alert->show();
    alert.reset();  // a shown alert keeps itself
    ASSERT_NE(ui.topAlert(), nullptr);
    EXPECT_EQ(ui.topAlert()->message, "Sign in first");
    EXPECT_TRUE(ui.answerAlert("Sign in"));
    // The click is reported before the dismissal, and both carry the button's index.
    EXPECT_EQ(answers->events, (std::vector<std::string>{"clicked Sign in", "dismissed 1"}));
    EXPECT_EQ(blockIndex, 1);
    EXPECT_TRUE(AlertView::shown().empty());
    EXPECT_FALSE(ui.answerAlert(0)) << "nothing left to answer";
}

TEST_F(ViewsTest, ActionSheetOrdersDestructiveOthersCancel) {
    UiTestDriver ui;
    auto answers = std::make_shared<AlertAnswers>();
    auto sheet = ActionSheet::make("", answers, "Cancel", "Delete", {"Share", "Save"});
    // The destructive button comes first and the cancel button last, unlike in the alert: Delete
    // 0, Share 1, Save 2, Cancel 3.
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    sheet->showInView(nullptr);
    // Shown without a view, the sheet falls back to the driver's window.
    EXPECT_EQ(sheet->shownInView(), &ui.window());
    EXPECT_TRUE(ui.answerSheet(3));
    EXPECT_EQ(answers->events, (std::vector<std::string>{"sheet Cancel"}));
}

TEST_F(ViewsTest, TextInputAlertHasFields) {
    auto alert = AlertView::make("Name", "", {}, "OK");
    alert->setAlertViewStyle(AlertViewStyle::LoginAndPasswordInput);
    // This style has two fields, numbered from 0. The second is the password field and hides its
    // text, and an index past the end gives null.
    ASSERT_NE(alert->textFieldAtIndex(1), nullptr);
    EXPECT_TRUE(alert->textFieldAtIndex(1)->secureTextEntry);
    EXPECT_EQ(alert->textFieldAtIndex(2), nullptr);
}

// ---- text fields and the keyboard ----

class FieldRules : public TextFieldDelegate {
public:
    bool shouldChangeCharacters(TextField& f, TextRange r, const std::string& s) override {
        // Works out the length after the edit: the present length, less the replaced range, plus
        // the new text. It counts UTF-16 units and not bytes, so a Chinese character here counts
        // as one although it takes three bytes in UTF-8. With 4 in the field, typing one more
        // gives 5 and is refused, while replacing one by one stays at 4.
        return utf16Length(f.text()) - r.length + utf16Length(s) <= 4;  // at most four characters
    }
    bool textFieldShouldReturn(TextField& f) override {
        // The delegate gives up the focus itself, and that is what hides the keyboard when return
        // is pressed.
        f.resignFirstResponder();
        return true;
    }
    bool textFieldShouldBeginEditing(TextField&) override { return allowBegin; }
    bool textFieldShouldClear(TextField&) override { return allowClear; }
    bool allowBegin = true, allowClear = true;
};

TEST_F(ViewsTest, TypingGoesThroughTheDelegateAndShowsTheKeyboard) {
    UiTestDriver ui;
    NotificationRecorder rec({kKeyboardWillShowNotification, kKeyboardWillHideNotification});
    auto vc = std::make_shared<ViewController>();
    ui.open(vc);
    auto field = make<TextField>(Rect::make(10, 100, 200, 30));
    auto rules = std::make_shared<FieldRules>();
    field->delegate = rules;
    field->secureTextEntry = true;
    vc->view()->addSubview(field);

    // The return value counts the characters that were accepted: the two Chinese ones, a and b.
    // The digits 1 and 2 would each make five and are refused.
    EXPECT_EQ(ui.type(field.get(), "密码ab12"), 4u);
    EXPECT_EQ(field->text(), "密码ab");
    // Secure entry changes what is displayed, one bullet per character, while the text itself
    // stays readable to the code.
    EXPECT_EQ(field->displayText(), "\u2022\u2022\u2022\u2022");
    EXPECT_TRUE(field->isFirstResponder());
    ASSERT_EQ(rec.count(kKeyboardWillShowNotification), 1u);
    Json info = rec.named(kKeyboardWillShowNotification)[0].userInfo;
    // The end frame puts the keyboard at the bottom of the 568-point screen: 568 - 216 = 352.
    EXPECT_EQ(Keyboard::rectFromJson(info[kKeyboardFrameEndKey]), Rect::make(0, 568 - 216, 320, 216));
    EXPECT_DOUBLE_EQ(info[kKeyboardAnimationDurationKey].get<double>(), 0.25);

    EXPECT_TRUE(ui.pressReturn(field.get()));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(rec.count(kKeyboardWillHideNotification), 1u);

    rules->allowClear = false;
    EXPECT_FALSE(ui.clear(field.get()));
    EXPECT_EQ(field->text(), "密码ab");
    // The field gave up the focus on return, so typing has to begin editing again. The delegate
    // refuses that, and no character is accepted.
    rules->allowBegin = false;
    EXPECT_EQ(ui.type(field.get(), "x"), 0u);
}

TEST_F(ViewsTest, EndEditingOnAContainerResignsTheFieldInside) {
    UiTestDriver ui;
    auto vc = std::make_shared<ViewController>();
    ui.open(vc);
    auto a = make<TextField>(Rect::make(10, 100, 200, 30));
    auto b = make<TextView>(Rect::make(10, 200, 200, 100));
    vc->view()->addSubview(a);
    vc->view()->addSubview(b);
    ui.type(a.get(), "x");
    // Typing into the second input moves the focus there from the first, so it is the one that
    // endEditing has to find inside the container.
    ui.type(b.get(), "line\n");
    EXPECT_TRUE(b->isFirstResponder());
    EXPECT_GT(b->contentSize().height, 0);
    EXPECT_TRUE(vc->view()->endEditing(true));
    EXPECT_EQ(Responder::currentFirstResponder(), nullptr);
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

// ---- gestures ----

TEST_F(ViewsTest, GesturesRecogniseFromTouches) {
    UiTestDriver ui;
    auto vc = std::make_shared<ViewController>();
    ui.open(vc);
    auto pad = make<View>(Rect::make(0, 100, 320, 300));
    vc->view()->addSubview(pad);
    std::vector<std::string> seen;
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget([&](GestureRecognizer&) { seen.push_back("tap"); });
    auto dbl = std::make_shared<TapGestureRecognizer>();
    dbl->numberOfTapsRequired = 2;
    dbl->addTarget([&](GestureRecognizer&) { seen.push_back("double"); });
    auto press = std::make_shared<LongPressGestureRecognizer>();
    press->addTarget([&](GestureRecognizer& g) {
        // A long press also reports its later states to the same handler, so logging is limited to
        // the start to get one entry per press.
        if (g.state() == GestureState::Began) seen.push_back("press");
    });
    auto swipe = std::make_shared<SwipeGestureRecognizer>();
    swipe->direction = SwipeLeft;
    swipe->addTarget([&](GestureRecognizer&) { seen.push_back("swipe"); });
    for (auto& g : std::vector<std::shared_ptr<GestureRecognizer>>{tap, dbl, press, swipe})
        pad->addGestureRecognizer(g);

    ui.tap(pad);
    // The double tap must add "double" and no further "tap", though both recognisers sit on the
    // same view.
    ui.tap(pad, 2);
    ui.longPress(pad.get(), 0.6);
    ui.swipe(pad.get(), SwipeLeft);
    // The recogniser accepts left swipes only, so this one leaves no entry.
    ui.swipe(pad.get(), SwipeRight);
    EXPECT_EQ(seen, (std::vector<std::string>{"tap", "double", "press", "swipe"}));

    // Added after the log has been checked, so it cannot compete with the other recognisers in the
    // steps above.
    auto pan = std::make_shared<PanGestureRecognizer>();
    Point last;
    // The handler overwrites the point on each report, so what remains at the end is the total
    // movement of the drag, not its last step.
    pan->addTarget(
        [&](GestureRecognizer& g) { last = static_cast<PanGestureRecognizer&>(g).translationInView(pad.get()); });
    pad->addGestureRecognizer(pan);
    ui.drag(pad.get(), {0, 80});
    EXPECT_EQ(last, (Point{0, 80}));
}

TEST_F(ViewsTest, TapRecogniserAboveAControlLeavesTheControlItsTap) {
    UiTestDriver ui;
    auto vc = std::make_shared<ViewController>();
    ui.open(vc);
    int background = 0, button = 0;
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget([&](GestureRecognizer&) { ++background; });
    vc->view()->addGestureRecognizer(tap);
    auto b = make<Button>(Rect::make(20, 100, 100, 44));
    b->addTarget([&](Control&) { ++button; }, ControlEventTouchUpInside);
    vc->view()->addSubview(b);
    // The button lies inside the view that carries the recogniser, yet its tap counts for the
    // button alone. The second tap, at (200, 400), is outside the button and goes to the
    // recogniser.
    ui.tap(b);
    ui.tapAt({200, 400});
    EXPECT_EQ(button, 1);
    EXPECT_EQ(background, 1);
}

// ---- scroll views ----

class ScrollLog : public ScrollViewDelegate {
public:
    void scrollViewWillBeginDragging(ScrollView&) override { events.push_back("begin"); }
    void scrollViewDidEndDragging(ScrollView&, bool d) override { events.push_back(d ? "end+decel" : "end"); }
    void scrollViewDidEndDecelerating(ScrollView& s) override {
        // Logs the resting offset as a whole number, so a test can compare the place and the order
        // of the callbacks in one list.
        events.push_back("rest " + std::to_string(int(s.contentOffset().x)));
    }
    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
    std::vector<std::string> events;
    int scrolls = 0;
};

TEST_F(ViewsTest, PagedDragComesToRestOnAPageInTrackingMode) {
    auto sv = make<ScrollView>(Rect::make(0, 0, 320, 200));
    // Three pages of 320 points, so the resting offsets are 0, 320 and 640; the last is 960 - 320.
    sv->setContentSize({960, 200});
    sv->pagingEnabled = true;
    auto log = std::make_shared<ScrollLog>();
    sv->delegate = log;
    int defaultTicks = 0;
    // Repeats in the loop's default mode. The drag runs in tracking mode, so the count stays at
    // zero however long the drag and its slowing down take.
    auto timer = Timer::scheduled(0.05, true, [&](Timer&) { ++defaultTicks; });
    // At 400 the content is 80 past the second page and 240 short of the third, so it settles back
    // at 320.
    sv->simulateDrag({400, 0});
    EXPECT_EQ(log->events, (std::vector<std::string>{"begin", "end+decel", "rest 320"}));
    EXPECT_GT(log->scrolls, 1);
    EXPECT_EQ(defaultTicks, 0) << "default-mode timers wait while the user scrolls";
    sv->simulateDrag({5000, 0});
    EXPECT_EQ(sv->contentOffset().x, 640) << "clamped to the last page";
    // The timer repeats and its handler refers to a local counter, so it has to be stopped before
    // the test returns.
    timer->invalidate();
}

}  // namespace

// ---- pickers ----

namespace {
class Wheel : public PickerViewDataSource, public PickerViewDelegate {
public:
    int numberOfComponents(PickerView&) override { return 2; }
    // The second wheel has no rows, to cover selecting and spinning where there is nothing to
    // pick.
    int numberOfRows(PickerView&, int c) override { return c == 0 ? 3 : 0; }
    std::optional<std::string> titleForRow(PickerView&, int row, int) override {
        return std::to_string(row + 1) + " km";
    }
    // Logs the row first and the component second, the same order as the arguments of spinTo.
    void didSelectRow(PickerView&, int row, int c) override { picked.push_back({row, c}); }
    std::vector<std::pair<int, int>> picked;
};
}  // namespace

TEST_F(ViewsTest, PickerWheelsClampAndReportUserSpins) {
    auto wheel = std::make_shared<Wheel>();
    PickerView picker;
    picker.dataSource = wheel;
    picker.delegate = wheel;
    EXPECT_EQ(picker.numberOfComponents(), 2);
    EXPECT_EQ(picker.selectedRow(1), -1) << "an empty wheel has no selection";
    // Row 7 is past the end of three rows and is clamped to 2. A selection made by code is not
    // reported to the delegate, so the log stays empty.
    picker.selectRow(7, 0);
    EXPECT_EQ(picker.selectedRow(0), 2);
    EXPECT_TRUE(wheel->picked.empty());
    EXPECT_TRUE(picker.spinTo(1, 0));
    // Spinning the empty wheel fails and reports nothing, which leaves the spin of the first wheel
    // as the only entry.
    EXPECT_FALSE(picker.spinTo(0, 1));
    EXPECT_EQ(wheel->picked, (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(picker.titleForRow(1, 0), "2 km");

    DatePicker dates;
    dates.minimumDate = 1000;
    dates.maximumDate = 5000;
    dates.minuteInterval = 15;
    int changes = 0;
    dates.addTarget([&](Control&) { ++changes; }, ControlEventValueChanged);
    // Below the minimum, so the date is raised to 1000. Setting the date from code does not send a
    // change event.
    dates.setDate(10);
    EXPECT_EQ(dates.date(), 1000);
    // The target is 1460 seconds, which is 1.62 steps of 900 and goes to the nearer one, 2 * 900 =
    // 1800. That is within the limits, and as the user's spin it sends the single change event
    // counted below.
    dates.spinTo(1000 + 7 * 60 + 40);  // rounds to the 15-minute step
    EXPECT_EQ(dates.date(), 900 * 2);
    EXPECT_EQ(changes, 1);
}
