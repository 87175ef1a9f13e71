// The current-city tools over both kits, and the launch check that drives them.
#include "offline_test_support.h"
#include "platform/runtime/files.h"
#include "shell/app/zv_app_delegate.h"

namespace offlinetest {
namespace {

// Keeps the statuses in the order they arrive. onMain turns false at the first call from another
// thread and stays false, and the thread it compares with is the one that created the object, so
// create it in the test body.
class RecordingMaDelegate : public ZVMAOfflineMapToolDelegate {
public:
    void downloadMAOfflineMapProgressWithstatus(int status) override {
        statuses.push_back(status);
        onMain = onMain && std::this_thread::get_id() == mainThread;
    }
    std::vector<int> statuses;
    bool onMain = true;
    std::thread::id mainThread = std::this_thread::get_id();
};

// The tools hold their delegates weakly, so a test must keep its own shared pointer to the
// recorder or the calls stop arriving.
class RecordingBaiduDelegate : public ZVOfflineMapToolDelegate {
public:
    void downloadOfflineMapProgressWithRatio(int ratio) override { ratios.push_back(ratio); }
    std::vector<int> ratios;
};

using ToolsTest = OfflineMapTest;

// "京" is part of 北京 and "北京西" contains it, yet neither may match, since whole names are compared.
// "市" alone is all suffix; it is left as it is and equals no city.
TEST_F(ToolsTest, CityNamesMatchWholeWithOrWithoutTheCitySuffix) {
    struct Case {
        const char* stored;
        const char* found;  // "" for none
    } cases[] = {{"北京市", "北京"}, {"北京", "北京"}, {"深圳市", "深圳"}, {"京", ""},
                 {"北京西", ""},     {"", ""},         {"市", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        auto city = ZVMaOfflineMapTool::cityNamed(c.stored);
        EXPECT_EQ(city ? city->name : "", c.found);
    }
    // No match gives the tool's own status 4, and nothing downloads.
    setCity("京");
    auto tool = ZVMaOfflineMapTool::shareOfflineMapTool();
    EXPECT_EQ(tool->getCityOfflineStatus(), ZVMaOfflineMapTool::kNoCityStatus);
    tool->downloadOfflineCityMap();
    EXPECT_EQ(pm::AMapOfflineMap::sharedOfflineMap().activeDownloads(), 0);
}

TEST_F(ToolsTest, AMapCurrentCityDownloadsThroughItsStatesAndKeepsOtherCities) {
    auto shanghai = amapNamed("上海");
    shanghai->itemStatus = pm::AMapOfflineItemStatus::Installed;
    shanghai->downloadedSize = shanghai->size;
    auto guangzhou = amapNamed("广州");
    guangzhou->itemStatus = pm::AMapOfflineItemStatus::Cached;
    guangzhou->downloadedSize = 3 * kMiB;

    setCity("北京市");
    auto delegate = std::make_shared<RecordingMaDelegate>();
    auto tool = ZVMaOfflineMapTool::shareOfflineMapTool();
    EXPECT_EQ(tool, ZVMaOfflineMapTool::shareOfflineMapTool());
    // Set before the download starts, so that the waiting status is recorded too.
    tool->delegate = delegate;
    EXPECT_EQ(tool->getCityOfflineStatus(), 0);
    tool->downloadOfflineCityMap();
    // Five ticks at 10 MiB each cover Beijing's 50 MiB, which accounts for the five 2s in the list
    // below.
    tick(5);
    // Waiting, started, five progress reports, downloaded, unpacking, finished.
    EXPECT_EQ(delegate->statuses, (std::vector<int>{0, 1, 2, 2, 2, 2, 2, 3, 5, 6}));
    EXPECT_TRUE(delegate->onMain);
    EXPECT_EQ(tool->getCityOfflineStatus(), 2);
    // The user's other packages are still on the phone.
    EXPECT_EQ(shanghai->itemStatus, pm::AMapOfflineItemStatus::Installed);
    EXPECT_EQ(guangzhou->itemStatus, pm::AMapOfflineItemStatus::Cached);
    EXPECT_EQ(guangzhou->downloadedSize, 3 * kMiB);

    // Installed: a second run starts nothing.
    delegate->statuses.clear();
    tool->downloadOfflineCityMap();
    tick(1);
    EXPECT_TRUE(delegate->statuses.empty());

    // The city stays the one found first, even when the stored city changes.
    setCity("上海市");
    EXPECT_EQ(tool->currentCity->name, "北京");
}

// Two ticks bring 20 of 50 MiB. The pause must end with status 4 and keep those bytes; a lost
// network must end with 7 and leave nothing running.
TEST_F(ToolsTest, AMapPauseAndNetworkLossEndTheDownload) {
    setCity("北京");
    auto delegate = std::make_shared<RecordingMaDelegate>();
    auto tool = ZVMaOfflineMapTool::shareOfflineMapTool();
    tool->delegate = delegate;
    tool->downloadOfflineCityMap();
    tick(2);
    tool->pause(tool->currentCity);
    drainKit();
    EXPECT_EQ(delegate->statuses.back(), 4);
    EXPECT_EQ(tool->getCityOfflineStatus(), 1);  // partly on the phone
    EXPECT_EQ(tool->currentCity->downloadedSize, 20 * kMiB);

    // Continued, then the network goes: the download ends with the error status.
    tool->download(tool->currentCity);
    // Set before the clock moves, so the resumed download meets the lost network on its next tick.
    platform::Application::shared().setNetworkStatus(platform::NetworkStatus::NotReachable);
    tick(1);
    EXPECT_EQ(delegate->statuses.back(), 7);
    EXPECT_EQ(pm::AMapOfflineMap::sharedOfflineMap().activeDownloads(), 0);
}

// Runs the check that the app's launch wiring provides, first with Baidu and then with AMap chosen
// in the online settings.
TEST_F(ToolsTest, LaunchCheckFetchesOnlyOnWiFi) {
    auto check = ZVAppLaunchWiring().checkOfflineMaps;
    ASSERT_TRUE(check);
    auto& defaults = platform::UserDefaults::standard();
    defaults.setDictionary("um_online_dic", Json{{"run_map_type_c", "bmk"}});
    auto& app = platform::Application::shared();

    struct Case {
        const char* name;
        const char* city;
        platform::NetworkStatus network;
        bool starts;
    } cases[] = {{"mobile data", "北京市", platform::NetworkStatus::ViaWWAN, false},
                 {"no network", "北京市", platform::NetworkStatus::NotReachable, false},
                 {"no city", "", platform::NetworkStatus::ViaWiFi, false},
                 {"unknown city", "拉萨市", platform::NetworkStatus::ViaWiFi, false},
                 {"wifi", "北京市", platform::NetworkStatus::ViaWiFi, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setCity(c.city);
        app.setNetworkStatus(c.network);
        // Lets the reachability monitor hear of the new network before the check asks it.
        runUntilIdle();
        check();
        auto e = ZVOfflineMapTool::shareOfflineMapTool()->service()->getUpdateInfo(kBeijingId);
        EXPECT_EQ(e.has_value(), c.starts);
    }
    EXPECT_EQ(ZVOfflineMapTool::shareOfflineMapTool()->cityId, "131");

    // AMap: a newer data version downloads the current city; no newer data does nothing.
    defaults.setDictionary("um_online_dic", Json{{"run_map_type_c", "ma"}});
    check();
    drainKit();
    EXPECT_EQ(pm::AMapOfflineMap::sharedOfflineMap().activeDownloads(), 0);
    pm::AMapOfflineMap::sharedOfflineMap().publishNewestVersion("20261215", {});
    // On mobile data the check returns before it asks the kit about versions, so newer data alone
    // starts nothing.
    app.setNetworkStatus(platform::NetworkStatus::ViaWWAN);
    runUntilIdle();
    check();
    drainKit();
    EXPECT_EQ(pm::AMapOfflineMap::sharedOfflineMap().activeDownloads(), 0);
    app.setNetworkStatus(platform::NetworkStatus::ViaWiFi);
    runUntilIdle();
    check();
    drainKit();
    EXPECT_TRUE(pm::AMapOfflineMap::sharedOfflineMap().isDownloadingForItem(amapNamed("北京")));
}

TEST_F(ToolsTest, BaiduToolRelaysRatiosAndFindsTheLocalPackage) {
    setCity("北京市");
    auto delegate = std::make_shared<RecordingBaiduDelegate>();
    auto tool = ZVOfflineMapTool::shareOfflineMapTool();
    tool->delegate = delegate;
    EXPECT_FALSE(tool->isContainCity());
    tool->downloadOfflineCityMap();
    EXPECT_EQ(tool->cityName, "北京市");
    advance(3);
    // 1.5 MiB at half a MiB a second.
    EXPECT_EQ(delegate->ratios, (std::vector<int>{33, 66, 100}));
    EXPECT_TRUE(tool->isContainCity());
    EXPECT_EQ(tool->oLUpdateElement->ratio, 100);

    // Search without a record keeps the id; remove drops the package.
    setCity("拉萨市");
    tool->search();
    EXPECT_EQ(tool->cityId, "131");
    // Works on the id kept from before, 131, although the stored city is now one without a record.
    tool->remove();
    // isContainCity looks up the stored city and not the kept id, so Beijing is stored again
    // before asking.
    setCity("北京市");
    EXPECT_FALSE(tool->isContainCity());

    // Stopping holds the ratio.
    tool->start();
    advance(1);
    tool->stop();
    // Long enough to finish the package if stop had not worked.
    advance(3);
    EXPECT_EQ(tool->service()->getUpdateInfo(kBeijingId)->ratio, 33);
    // Takes the tool off the service. start does not attach it again, so the download below runs
    // without a ratio reaching the delegate; downloadOfflineCityMap would attach it.
    tool->mapToolDisappear();
    delegate->ratios.clear();
    tool->start();
    advance(3);
    EXPECT_TRUE(delegate->ratios.empty());
}

TEST_F(ToolsTest, BaiduScanShowsTheImportAlert) {
    auto tool = ZVOfflineMapTool::shareOfflineMapTool();
    tool->scan();
    runUntilIdle();
    ASSERT_TRUE(platform::ui::AlertView::topAlert());
    EXPECT_EQ(platform::ui::AlertView::topAlert()->title, "导入离线地图");
    EXPECT_EQ(platform::ui::AlertView::topAlert()->message, "成功导入离线地图包个数:0");
    // Clears the first alert, so the next check cannot pass by reading the old one.
    platform::ui::AlertView::resetShown();

    const std::string dir = pm::BaiduOfflineStore::importFolder();
    ASSERT_TRUE(platform::files::makeDirectories(dir));
    // File names are appended directly, so the import folder's path has to end with a separator.
    platform::files::write(dir + "a.dat", pm::BaiduOfflineStore::packageFileText(kShanghaiId));
    platform::files::write(dir + "b.dat", pm::BaiduOfflineStore::packageFileText(kShenzhenId));
    platform::files::write(dir + "c.dat", "not a package");
    tool->scan();
    runUntilIdle();
    ASSERT_TRUE(platform::ui::AlertView::topAlert());
    // Two of the three files are packages. The unreadable one is not counted and, as checked
    // below, stays in the folder.
    EXPECT_EQ(platform::ui::AlertView::topAlert()->message, "成功导入离线地图包个数:2");
    EXPECT_EQ(tool->service()->getUpdateInfo(kShenzhenId)->ratio, 100);
    EXPECT_TRUE(platform::files::exists(dir + "c.dat"));
}

}  // namespace
}  // namespace offlinetest
