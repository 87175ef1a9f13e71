/*
 * Gives the offline map tests a common starting point: both map kits filled with a small fixed
 * catalog, known download rates and fresh shared tools. Time moves only when a test advances the
 * clock, so sizes and rates together decide what each second brings. Baidu tests advance the clock
 * directly, while AMap tests use tick, which also waits for reports from the kit's thread. The
 * tests' expected ratios and tick counts are worked out from these seeds, so changing a size or
 * rate means changing them too.
 */
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/maps/amap_offline_map.h"
#include "platform/maps/baidu_offline_map.h"
#include "platform/net/reachability.h"
#include "platform/runtime/application.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/device_test.h"
#include "platform/ui/alert.h"
#include "recording/offlinemap/zv_offline_map_tool.h"

namespace offlinetest {

namespace pm = platform::maps;

// 64 bits wide, so package sizes computed from it do not overflow an int.
constexpr std::int64_t kMiB = 1 << 20;
constexpr int kBeijingId = 131, kShanghaiId = 289, kGuangdongId = 5, kGuangzhouId = 257, kShenzhenId = 340;

// The city code is the first three digits of the area code and the jianpin the first two letters
// of the pinyin: "440100" and "guangzhou" give "440" and "gu".
inline std::shared_ptr<pm::AMapOfflineCity> amapCity(const std::string& name, const std::string& adcode,
                                                     std::int64_t size, const std::string& pinyin) {
    auto c = std::make_shared<pm::AMapOfflineCity>();
    c->name = name;
    c->adcode = adcode;
    c->cityCode = adcode.substr(0, 3);
    c->pinyin = pinyin;
    c->jianpin = pinyin.substr(0, 2);
    c->size = size;
    return c;
}

class OfflineMapTest : public platform::testing::DeviceTest {
protected:
    // The kits are shared by the whole process, so they and the tools are reset before seeding;
    // otherwise a test would inherit packages or a remembered city from the one before.
    void SetUp() override {
        DeviceTest::SetUp();
        ZVWireHubs();
        MSLocalizable::shared().setLanguage("zh-Hans");
        platform::ui::AlertView::resetShown();
        pm::BaiduOfflineStore::shared().reset();
        pm::AMapOfflineMap::sharedOfflineMap().reset();
        ZVOfflineMapTool::resetShared();
        ZVMaOfflineMapTool::resetShared();
        seedBaidu();
        seedAMap();
        platform::net::ReachabilityMonitor::shared().startMonitoring();
        runUntilIdle();
    }
    void TearDown() override {
        pm::AMapOfflineMap::sharedOfflineMap().reset();
        pm::BaiduOfflineStore::shared().reset();
        ZVOfflineMapTool::resetShared();
        ZVMaOfflineMapTool::resetShared();
        platform::net::ReachabilityMonitor::shared().reset();
        platform::ui::AlertView::resetShown();
        DeviceTest::TearDown();
    }

    void seedBaidu() {
        pm::BaiduOfflineCity beijing{{kBeijingId, "北京市", 3 * kMiB / 2, 2, {}}, {39.9, 116.4}, 1, true};
        pm::BaiduOfflineCity shanghai{{kShanghaiId, "上海市", 10 * kMiB, 2, {}}, {31.2, 121.5}, 1, true};
        pm::BaiduOfflineCity guangdong{
            {kGuangdongId,
             "广东省",
             3LL << 30,
             1,
             {{kGuangzhouId, "广州市", 20 * kMiB, 2, {}}, {kShenzhenId, "深圳市", 1023, 2, {}}}},
            {23.1, 113.3},
            1,
            false};
        pm::BaiduOfflineStore::shared().setCatalog({beijing, shanghai, guangdong});
        // Half a MiB a second: Beijing finishes in 3 seconds and Shanghai in 20.
        pm::BaiduOfflineStore::shared().setDownloadRate(kMiB / 2);
    }
    void seedAMap() {
        auto& kit = pm::AMapOfflineMap::sharedOfflineMap();
        auto country = std::make_shared<pm::AMapOfflineItem>();
        country->name = "全国概要图";
        country->adcode = "100000";
        country->size = 5 * kMiB;
        auto gd = std::make_shared<pm::AMapOfflineProvince>();
        gd->name = "广东";
        gd->adcode = "440000";
        gd->size = 80 * kMiB;
        gd->cities = {amapCity("广州", "440100", 30 * kMiB, "guangzhou"),
                      amapCity("深圳", "440300", 10 * kMiB, "shenzhen")};
        kit.setItems(
            country,
            {amapCity("北京", "110000", 50 * kMiB, "beijing"), amapCity("上海", "310000", 40 * kMiB, "shanghai")}, {gd},
            "20261201");
        // 10 MiB a second, so Beijing needs five ticks and Shenzhen one.
        kit.setDownloadRate(10 * kMiB);
    }
    // Hands out the kit's own object, so tests set an item's state by writing to it. An unknown
    // name gives null, which callers do not check.
    std::shared_ptr<pm::AMapOfflineCity> amapNamed(const std::string& name) {
        for (const auto& c : pm::AMapOfflineMap::sharedOfflineMap().cities())
            if (c->name == name) return c;
        return nullptr;
    }
    // Lets the kit's thread and the main queue catch up.
    void drainKit() {
        // This wait comes first because reports post work to the main queue, which the next line
        // then runs.
        pm::AMapOfflineMap::sharedOfflineMap().waitForReports();
        runUntilIdle();
    }
    // Clock seconds, one at a time, each with the kit's reports delivered.
    void tick(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            advance(1);
            drainKit();
        }
    }
    // The AMap tool remembers the first city it finds, so call this before the tool looks one up.
    static void setCity(const std::string& city) {
        platform::UserDefaults::standard().setString(kZVLocationCityKey, city);
    }
};

}  // namespace offlinetest
