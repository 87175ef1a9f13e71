// The offline city screens driven as a user would.
#include <filesystem>

#include "offline_test_support.h"
#include "platform/render/render.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "recording/offlinemap/offline_demo_view_controller.h"
#include "recording/offlinemap/offline_detail_view_controller.h"

namespace offlinetest {
namespace {

namespace ui = platform::ui;

// Base for the screen tests. It keeps the navigation controller and its root screen as members, so
// they live until the test ends; the Done test later compares the top screen with home_ to prove
// that the list was left.
class OfflineScreensTest : public OfflineMapTest {
protected:
    // Builds the screen from its registered name, as the app's factory does, and pushes it over an
    // empty home screen. The check is EXPECT and not ASSERT because googletest's ASSERT needs a
    // void function. A failure therefore comes back as null, and each caller must ASSERT on the
    // result before using it.
    template <class T>
    std::shared_ptr<T> openByName(ui::UiTestDriver& driver, const char* name) {
        home_ = std::make_shared<ui::ViewController>();
        nav_ = driver.openInNavigation(home_);
        auto screen = std::dynamic_pointer_cast<T>(ui::ScreenFactory::create(name));
        EXPECT_TRUE(screen) << name;
        if (!screen) return nullptr;
        nav_->pushViewController(screen, false);
        // Pending UI work is run here, so callers can read rows and titles as soon as they have
        // the screen.
        driver.settle();
        return screen;
    }
    static std::string cellText(ui::TableView& t, int section, int row) {
        auto cell = t.cellForRow({section, row});
        return cell ? cell->textLabel()->text() : "<none>";
    }
    static std::string detailText(ui::TableView& t, int section, int row) {
        auto cell = t.cellForRow({section, row});
        return cell && cell->detailTextLabel() ? cell->detailTextLabel()->text() : "<none>";
    }
    // Returns null when the row has no cell or its accessory is not a button. The pointer is owned
    // by the cell, so tests ask for it again after each step and do not keep it.
    static ui::Button* rowButton(ui::TableView& t, int section, int row) {
        auto cell = t.cellForRow({section, row});
        return cell ? dynamic_cast<ui::Button*>(cell->accessoryView.get()) : nullptr;
    }
    // Checks only that the picture could be written; it is not compared with a reference image.
    void shoot(ui::UiTestDriver& driver, const char* file) {
        const auto shot = std::filesystem::path(platform::testing::testOutputDir()) / file;
        EXPECT_TRUE(platform::render::writeScreenPng(driver.window(), shot));
    }
    std::shared_ptr<ui::ViewController> home_;
    std::shared_ptr<ui::NavigationController> nav_;
};

// Exact multiples of a megabyte print without a decimal, anything else below a gigabyte with one:
// 1048576 is "1M" but 1048577 is "1.0M". Kilobytes and gigabytes drop the remainder, so 1048575 is
// "1023K", while megabytes round, so one byte under 2 MiB is "2.0M". A negative count falls
// through to plain bytes.
TEST(OfflineSizeText, BytesKilobytesTenthsOfMegabytesAndGigabytes) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    } cases[] = {{-5, "-5B"},
                 {0, "0B"},
                 {1023, "1023B"},
                 {1024, "1K"},
                 {1048575, "1023K"},
                 {1048576, "1M"},
                 {1048577, "1.0M"},
                 {1572864, "1.5M"},
                 {1048576 + 104858, "1.1M"},
                 {2 * 1048576 - 1, "2.0M"},
                 {1073741824, "1G"},
                 {2147483648LL, "2G"},
                 {3LL * 1073741824 + 5, "3G"},
                 {10LL * 1073741824, "10G"}};
    for (const auto& c : cases) EXPECT_EQ(OfflineDemoViewController::getDataSizeString(c.bytes), c.text) << c.bytes;
}

// 13107200 bytes are 12.5 MiB and 52428800 are 50 MiB, hence 25.0%. With an expected size of zero
// the percentage must be 0.0 whether or not bytes have arrived, so the division has to be guarded.
TEST(OfflineProgressText, ReportsOfTheKitAndAZeroExpectedSize) {
    EXPECT_EQ(OfflineDetailViewController::progressText(13107200, 52428800), "12.5M/50.0M(25.0%)");
    EXPECT_EQ(OfflineDetailViewController::progressText(0, 0), "0.0M/0.0M(0.0%)");
    EXPECT_EQ(OfflineDetailViewController::progressText(1048576, 0), "1.0M/0.0M(0.0%)");
}

TEST_F(OfflineScreensTest, BaiduCityListDownloadPauseRemove) {
    ui::UiTestDriver driver;
    auto s = openByName<OfflineDemoViewController>(driver, "OfflineDemoViewController");
    ASSERT_TRUE(s);
    auto& list = *s->groupTableView;
    // Section 0 has the two hot cities and section 1 the three top-level catalog entries. The two
    // cities inside Guangdong add no rows of their own.
    EXPECT_EQ(list.numberOfRows(0), 2);
    EXPECT_EQ(list.numberOfRows(1), 3);
    EXPECT_EQ(cellText(list, 0, 0), "北京市(131)");
    auto size = [&](int section, int row) {
        auto cell = list.cellForRow({section, row});
        return cell ? ui::UiTestDriver::textOf(cell->accessoryView.get()) : "";
    };
    EXPECT_EQ(size(0, 0), "1.5M");
    EXPECT_EQ(size(1, 2), "3G");  // a province package above 2 GiB
    shoot(driver, "offline_baidu_cities.png");

    // Choosing a hot city fills the fields; Download starts it.
    ASSERT_TRUE(driver.pickRow(&list, {0, 0}));
    EXPECT_EQ(s->cityId->text(), "131");
    EXPECT_EQ(s->cityName->text(), "北京市");
    ASSERT_TRUE(driver.tap(s->downLoadBtn));
    // One second at half a MiB a second fetches a third of Beijing's 1.5 MiB, which is the 33 seen
    // below.
    advance(1);
    ASSERT_TRUE(driver.tap(s->stopBtn));
    // These three seconds would be enough to finish the package, so a ratio still at 33 afterwards
    // proves that the pause held.
    advance(3);

    // The download manager shows the paused package; choosing it prompts.
    s->tableviewChangeCtrl->setSelectedSegmentIndex(1);
    // The value-changed event is sent by hand after setting the index, so the screen reacts
    // through its control as it would to a finger.
    s->tableviewChangeCtrl->sendActionsForControlEvents(ui::ControlEventValueChanged);
    driver.settle();
    EXPECT_FALSE(ui::UiTestDriver::isVisible(s->groupTableView.get()));
    auto& local = *s->plainTableView;
    ASSERT_EQ(local.numberOfRows(0), 1);
    EXPECT_EQ(cellText(local, 0, 0), "北京市————33");
    ASSERT_TRUE(driver.pickRow(&local, {0, 0}));
    EXPECT_EQ(s->downloadratio->text(), "已下载33%");
    ASSERT_TRUE(driver.topAlert());
    EXPECT_EQ(driver.topAlert()->title, "提示");
    // The prompt has to be answered here, because a later step checks that no alert is up.
    ASSERT_TRUE(driver.answerAlert("确定"));

    // A search by name, then Download finishes the other city.
    driver.clear(s->cityName.get());
    driver.type(s->cityName.get(), "上海市");
    ASSERT_TRUE(driver.tap(s->searchBtn));
    EXPECT_EQ(s->cityId->text(), "289");
    ASSERT_TRUE(driver.tap(s->downLoadBtn));
    // Shanghai's 10 MiB at half a MiB a second take exactly 20 seconds.
    advance(20);
    // The control is still on the download manager, so the handler is called directly to bring the
    // list up to date.
    s->segmentChanged();
    ASSERT_EQ(local.numberOfRows(0), 2);
    EXPECT_EQ(cellText(local, 0, 1), "上海市————100");
    // A finished package without an update does nothing when chosen.
    ASSERT_TRUE(driver.pickRow(&local, {0, 1}));
    EXPECT_FALSE(driver.topAlert());
    EXPECT_EQ(driver.topScreen(), s.get());
    shoot(driver, "offline_baidu_downloads.png");

    // Deleting rows removes the packages; the last leaves an empty manager.
    ASSERT_TRUE(local.userCommitEditing({0, 0}));
    ASSERT_TRUE(local.userCommitEditing({0, 0}));
    EXPECT_EQ(local.numberOfRows(0), 0);
    // Asks the service as well as the table, so a row that merely vanished from view would not
    // pass.
    EXPECT_TRUE(s->offlineMap()->getAllUpdateInfo().empty());
    EXPECT_FALSE(s->canEditRow(*s->groupTableView, {0, 0}));

    // Import with no package files: the alert says none were imported.
    ASSERT_TRUE(driver.tap(s->scanBtn));
    runUntilIdle();
    ASSERT_TRUE(driver.topAlert());
    EXPECT_EQ(driver.topAlert()->title, "导入离线地图");
    EXPECT_EQ(driver.topAlert()->message, "成功导入离线地图包个数:0");
}

// Follows an update from the list to the preview screen and back. Beijing is downloaded first and
// the newer version published afterwards, so the package on the phone is complete but out of date.
TEST_F(OfflineScreensTest, BaiduUpdateOpensThePreviewThatUpdates) {
    ui::UiTestDriver driver;
    auto s = openByName<OfflineDemoViewController>(driver, "OfflineDemoViewController");
    ASSERT_TRUE(s);
    s->offlineMap()->start(kBeijingId);
    advance(3);
    pm::BaiduOfflineStore::shared().publishVersion(kBeijingId, 2);
    s->tableviewChangeCtrl->setSelectedSegmentIndex(1);
    s->segmentChanged();
    EXPECT_EQ(cellText(*s->plainTableView, 0, 0), "北京市(可更新)————100");
    ASSERT_TRUE(driver.pickRow(s->plainTableView.get(), {0, 0}));
    driver.settle();
    // For an outdated package the row opens the preview, where an unfinished one brings up a
    // prompt and a current one does nothing.
    auto* preview = dynamic_cast<OfflineDemoMapViewController*>(driver.topScreen());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->title(), "离线地图");
    EXPECT_EQ(preview->cityId, kBeijingId);
    EXPECT_NEAR(preview->mapView->centerCoordinate().latitude, 39.9, 1e-9);
    EXPECT_TRUE(preview->mapView->isVisible());
    // As in UIKit, the back button shown on the preview comes from the screen beneath it, so it is
    // checked on the list's navigation item.
    ASSERT_TRUE(s->navigationItem().backBarButtonItem);
    EXPECT_EQ(s->navigationItem().backBarButtonItem->title, "返回");
    auto updateItem = preview->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(updateItem);
    EXPECT_EQ(updateItem->title, "更新");
    ASSERT_TRUE(driver.tapBarButton(updateItem.get()));
    // Read before the clock moves: the update has to restart from 0, otherwise the 100 below could
    // be left over from the first download.
    EXPECT_EQ(s->offlineMap()->getUpdateInfo(kBeijingId)->ratio, 0);
    advance(3);
    auto e = s->offlineMap()->getUpdateInfo(kBeijingId);
    EXPECT_EQ(e->ratio, 100);
    EXPECT_FALSE(e->update);
    ASSERT_TRUE(driver.tapBack(false));
    driver.settle();
}

// Item states are set before the screen opens, so its first load already has one installed, one
// partly fetched and one untouched city to show.
TEST_F(OfflineScreensTest, AMapListDownloadsPausesAndShowsItemStates) {
    auto shanghai = amapNamed("上海");
    shanghai->itemStatus = pm::AMapOfflineItemStatus::Installed;
    shanghai->downloadedSize = shanghai->size;
    auto guangzhou = amapNamed("广州");
    guangzhou->itemStatus = pm::AMapOfflineItemStatus::Cached;
    // Replaces the seeded 30 MiB, which makes the row read 3.0M/10.0M.
    guangzhou->size = 10 * kMiB;
    guangzhou->downloadedSize = 3 * kMiB;

    ui::UiTestDriver driver;
    auto s = openByName<OfflineDetailViewController>(driver, "OfflineDetailViewController");
    ASSERT_TRUE(s);
    // The kit reports from its own thread, so its reports and the main queue are drained before
    // rows are read.
    drainKit();
    auto& t = *s->tableView;
    EXPECT_EQ(s->title(), "20261201");
    ASSERT_EQ(t.numberOfSections(), 4);  // three title sections and one province
    EXPECT_EQ(t.numberOfRows(0), 1);
    EXPECT_EQ(t.numberOfRows(1), 2);
    // A province section has no rows until its header is opened; then it has three, the province
    // itself and its two cities.
    EXPECT_EQ(t.numberOfRows(3), 0);
    EXPECT_EQ(cellText(t, 1, 0), "北京");
    EXPECT_EQ(detailText(t, 1, 0), "大小:50.0M");
    EXPECT_EQ(cellText(t, 1, 1), "上海(已下载)");
    ASSERT_TRUE(rowButton(t, 1, 1));
    EXPECT_TRUE(rowButton(t, 1, 1)->isHidden());

    // The province header opens its section: the province row and its cities.
    auto header = std::dynamic_pointer_cast<MAHeaderView>(t.headerViewForSection(3));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->text(), "广东");
    EXPECT_FALSE(header->expandImageView->highlighted);
    ASSERT_TRUE(driver.tap(header));
    driver.settle();
    EXPECT_EQ(t.numberOfRows(3), 3);
    EXPECT_EQ(cellText(t, 3, 1), "广州(已缓存)");
    EXPECT_EQ(detailText(t, 3, 1), "3.0M/10.0M");

    // A download through its states on the row.
    ASSERT_TRUE(driver.tap(rowButton(t, 1, 0)));
    drainKit();
    EXPECT_EQ(detailText(t, 1, 0), "等待下载");
    EXPECT_EQ(ui::UiTestDriver::textOf(rowButton(t, 1, 0)), "暂停");
    tick(1);
    // One second at 10 MiB a second gives 10 of Beijing's 50 MiB, or 20%.
    EXPECT_EQ(detailText(t, 1, 0), "10.0M/50.0M(20.0%)");
    // Pause: the row goes back to the item's own state.
    ASSERT_TRUE(driver.tap(rowButton(t, 1, 0)));
    drainKit();
    EXPECT_EQ(cellText(t, 1, 0), "北京(已缓存)");
    EXPECT_EQ(detailText(t, 1, 0), "10.0M/50.0M");
    EXPECT_EQ(ui::UiTestDriver::textOf(rowButton(t, 1, 0)), "下载");
    EXPECT_TRUE(s->downloadingItems.empty());
    // Continued to the end: installed, no button.
    ASSERT_TRUE(driver.tap(rowButton(t, 1, 0)));
    // Four ticks cover the 40 MiB still to come. A download that began again from zero would need
    // five, so this also proves that the earlier bytes were kept.
    tick(4);
    EXPECT_EQ(cellText(t, 1, 0), "北京(已下载)");
    EXPECT_TRUE(rowButton(t, 1, 0)->isHidden());
    shoot(driver, "offline_amap_list.png");

    // A failed download ends like a cancelled one.
    ASSERT_TRUE(driver.tap(rowButton(t, 3, 1)));
    // The network goes before any time has passed, so no bytes are added and the row falls back to
    // its 3 MiB.
    platform::Application::shared().setNetworkStatus(platform::NetworkStatus::NotReachable);
    tick(1);
    EXPECT_EQ(detailText(t, 3, 1), "3.0M/10.0M");
    EXPECT_EQ(ui::UiTestDriver::textOf(rowButton(t, 3, 1)), "下载");
}

// The tool and the screen share one kit. Shenzhen is started by the tool before the screen opens,
// and it has to survive both Cancel all and Done.
TEST_F(OfflineScreensTest, AMapLeavingStopsOnlyItsOwnDownloads) {
    setCity("深圳市");
    auto tool = ZVMaOfflineMapTool::shareOfflineMapTool();
    tool->download(amapNamed("深圳"));
    ui::UiTestDriver driver;
    auto s = openByName<OfflineDetailViewController>(driver, "OfflineDetailViewController");
    ASSERT_TRUE(s);
    drainKit();
    auto& kit = pm::AMapOfflineMap::sharedOfflineMap();
    ASSERT_TRUE(driver.tap(rowButton(*s->tableView, 0, 0)));
    ASSERT_TRUE(driver.tap(rowButton(*s->tableView, 1, 1)));
    drainKit();
    // The tool's Shenzhen plus the two rows just tapped.
    EXPECT_EQ(kit.activeDownloads(), 3);
    // Cancel all: the screen's two stop, the tool's goes on.
    ASSERT_TRUE(driver.tapBarButton(s->navigationItem().rightBarButtonItem().get()));
    drainKit();
    EXPECT_EQ(kit.activeDownloads(), 1);
    EXPECT_TRUE(kit.isDownloadingForItem(amapNamed("深圳")));
    ASSERT_TRUE(driver.tap(rowButton(*s->tableView, 1, 0)));
    drainKit();
    EXPECT_EQ(kit.activeDownloads(), 2);
    // Done leaves the list and stops its own download only.
    ASSERT_TRUE(driver.tapBarButton(s->navigationItem().leftBarButtonItem().get()));
    driver.settle();
    drainKit();
    EXPECT_EQ(driver.topScreen(), home_.get());
    EXPECT_EQ(kit.activeDownloads(), 1);
    // Shenzhen's 10 MiB arrive in a single tick, so the tool reports 2, installed. No clock time
    // passed before this, as draining does not advance it.
    tick(1);
    EXPECT_EQ(tool->getCityOfflineStatus(), 2);
}

TEST_F(OfflineScreensTest, AMapNewerDataResetsTheListAndMarksUpdates) {
    auto beijing = amapNamed("北京");
    beijing->itemStatus = pm::AMapOfflineItemStatus::Installed;
    // Published before the screen opens, with Beijing's area code as the one changed package. The
    // title must then show the new version in place of the seeded 20261201.
    pm::AMapOfflineMap::sharedOfflineMap().publishNewestVersion("20261215", {"110000"});
    ui::UiTestDriver driver;
    auto s = openByName<OfflineDetailViewController>(driver, "OfflineDetailViewController");
    ASSERT_TRUE(s);
    drainKit();
    EXPECT_EQ(s->title(), "20261215");
    EXPECT_EQ(cellText(*s->tableView, 1, 0), "北京(需更新)");
    ASSERT_TRUE(rowButton(*s->tableView, 1, 0));
    // An installed city normally hides its button; one that needs an update must keep it.
    EXPECT_FALSE(rowButton(*s->tableView, 1, 0)->isHidden());
    // The search over the cities: name, pinyin, initials or area code.
    auto names = [&](const std::string& key) {
        std::vector<std::string> out;
        for (const auto& c : s->citiesFilterWithKey(key)) out.push_back(c->name);
        return out;
    };
    // Upper-case input matches the lower-case pinyin. "4401" below picks Guangzhou's 440100 and
    // leaves out Shenzhen's 440300, and an empty key finds nothing instead of everything.
    EXPECT_EQ(names("SHEN"), std::vector<std::string>{"深圳"});
    EXPECT_EQ(names("4401"), std::vector<std::string>{"广州"});
    EXPECT_TRUE(names("").empty());
}

TEST_F(OfflineScreensTest, HeaderStartsClosedAndReportsItsToggle) {
    struct Listener : MAHeaderViewDelegate {
        void headerView(MAHeaderView&, int section, bool expanded) override { seen.push_back({section, expanded}); }
        std::vector<std::pair<int, bool>> seen;
    };
    auto header = MAHeaderView::initWithFrame(platform::Rect::make(0, 0, 320, 42));
    auto listener = std::make_shared<Listener>();
    header->delegate = listener;
    header->section = 7;
    EXPECT_FALSE(header->expanded);
    EXPECT_FALSE(header->expandImageView->highlighted);
    // The label starts after a 5-point margin, the arrow and a 5-point gap. The arrow's width is
    // read from the view, so a different image does not break the check.
    EXPECT_NEAR(header->label->frame().origin.x, 5 + header->expandImageView->frame().size.width + 5, 1e-9);
    header->toggle();
    EXPECT_TRUE(header->expandImageView->highlighted);
    header->toggle();
    // Both toggles are reported in order, each with the section number given to the header.
    EXPECT_EQ(listener->seen, (std::vector<std::pair<int, bool>>{{7, true}, {7, false}}));
}

}  // namespace
}  // namespace offlinetest
