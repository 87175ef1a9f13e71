/*
 * Downloads the offline map of the user's stored city through either the Baidu or the AMap kit.
 * Each kit has one shared tool, created on first use under a common lock. The Baidu tool keeps a
 * city id that start, stop and remove act on, so a search has to set it first. The AMap tool keeps
 * the city item itself and passes kit reports to its delegate on the main queue. The launch check
 * at the end picks one of the two from the online settings.
 */
#include "recording/offlinemap/zv_offline_map_tool.h"

#include <mutex>

#include "foundation/hubs/zv_online_config.h"
#include "foundation/log/ms_log.h"
#include "platform/net/reachability.h"
#include "platform/runtime/json.h"
#include "platform/runtime/main_thread.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/alert.h"

namespace pm = platform::maps;

namespace {

// Function-local statics are built on first use, so the lock and the slots do not depend on
// initialization order between source files.
std::mutex& offlineToolLock() {
    static std::mutex m;
    return m;
}
std::shared_ptr<ZVOfflineMapTool>& baiduToolSlot() {
    static std::shared_ptr<ZVOfflineMapTool> tool;
    return tool;
}
std::shared_ptr<ZVMaOfflineMapTool>& amapToolSlot() {
    static std::shared_ptr<ZVMaOfflineMapTool> tool;
    return tool;
}

std::string offlineStoredCity() {
    return platform::UserDefaults::standard().stringForKey(kZVLocationCityKey).value_or("");
}

// "北京市" and "北京" name the same city; the geocoder and the kits differ
// in whether they write the suffix.
std::string offlineCityStem(const std::string& name) {
    static const std::string suffix = "市";
    // Sizes are in bytes. The strict comparison leaves a name that is nothing but the suffix
    // unchanged and keeps the subtraction from wrapping on shorter names. "北京市" becomes "北京".
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        return name.substr(0, name.size() - suffix.size());
    return name;
}

}  // namespace

// ---- Baidu

std::shared_ptr<ZVOfflineMapTool> ZVOfflineMapTool::shareOfflineMapTool() {
    std::lock_guard lock(offlineToolLock());
    auto& slot = baiduToolSlot();
    if (!slot) {
        slot.reset(new ZVOfflineMapTool());
        slot->offlineMap_ = pm::BaiduOfflineMap::create();
        // The service refers back to the tool weakly, so the two do not keep each other alive. The
        // lock is still held here and is not recursive, so nothing called from this block may ask
        // for a shared tool.
        slot->offlineMap_->delegate = slot;
    }
    return slot;
}

// Empties the slot only. A caller that still holds the old tool keeps it alive, while the next
// request creates a new one.
void ZVOfflineMapTool::resetShared() {
    std::lock_guard lock(offlineToolLock());
    baiduToolSlot().reset();
}

// An empty, non-numeric or out-of-range id gives 0, because std::stoi throws for the last two.
int ZVOfflineMapTool::numericCityId() const {
    try {
        return cityId.empty() ? 0 : std::stoi(cityId);
    } catch (...) { return 0; }
}

void ZVOfflineMapTool::search() {
    platform::requireMainThread("ZVOfflineMapTool::search");
    auto records = offlineMap_->searchCity(offlineStoredCity());
    // Takes the first record. Without a match the previous id stays, so later calls still act on
    // the earlier city.
    if (!records.empty()) cityId = MSFormatv("%d", records.front().cityID);
}

void ZVOfflineMapTool::start() { offlineMap_->start(numericCityId()); }
void ZVOfflineMapTool::stop() { offlineMap_->pause(numericCityId()); }
void ZVOfflineMapTool::remove() { offlineMap_->remove(numericCityId()); }
void ZVOfflineMapTool::scan() { offlineMap_->scan(false); }

void ZVOfflineMapTool::downloadOfflineCityMap() {
    platform::requireMainThread("ZVOfflineMapTool::downloadOfflineCityMap");
    cityName = offlineStoredCity();
    // Attaches the tool again in case mapToolDisappear took it off; without this no ratios would
    // be relayed.
    offlineMap_->delegate = weak_from_this();
    auto records = offlineMap_->searchCity(cityName);
    if (records.empty()) return;
    cityId = MSFormatv("%d", records.front().cityID);
    offlineMap_->start(records.front().cityID);
}

void ZVOfflineMapTool::localDownLoadMapInfo() { arraylocalDownLoadMapInfo = offlineMap_->getAllUpdateInfo(); }

// Refreshes the local list before comparing ids. A partly downloaded package counts as well, since
// the ratio is not looked at. oLUpdateElement changes only on a match and otherwise keeps its
// earlier value.
bool ZVOfflineMapTool::isContainCity() {
    auto records = offlineMap_->searchCity(offlineStoredCity());
    if (records.empty()) return false;
    localDownLoadMapInfo();
    for (const auto& e : arraylocalDownLoadMapInfo) {
        if (e.cityID == records.front().cityID) {
            oLUpdateElement = e;
            return true;
        }
    }
    return false;
}

void ZVOfflineMapTool::mapToolDisappear() { offlineMap_->delegate.reset(); }

void ZVOfflineMapTool::showImportMesg(int count) {
    platform::ui::AlertView::make("导入离线地图", MSFormatv("成功导入离线地图包个数:%d", count), {}, "确定")->show();
}

void ZVOfflineMapTool::onGetOfflineMapState(int type, int state) {
    // The callbacks hold the tool weakly, so they do nothing once it is gone.
    std::weak_ptr<ZVOfflineMapTool> weak = weak_from_this();
    ZVHandleBaiduOfflineState(
        *offlineMap_, type, state,
        [weak](int count) {
            if (auto self = weak.lock()) self->showImportMesg(count);
        },
        [weak](int ratio) {
            if (auto self = weak.lock())
                if (auto d = self->delegate.lock()) d->downloadOfflineMapProgressWithRatio(ratio);
        });
}

// What state means depends on type: for Update and NewVersion it is a city id, for the scan and
// import events a number of packages. Either callback may be empty.
void ZVHandleBaiduOfflineState(const pm::BaiduOfflineMap& service, int type, int state,
                               const std::function<void(int)>& showImport, const std::function<void(int)>& onRatio) {
    switch (type) {
        case int(pm::BaiduOLType::Update): {
            auto e = service.getUpdateInfo(state);
            if (!e) return;
            MSLOG_INFO("城市名：%@,下载比例:%d", e->cityName, e->ratio);
            if (onRatio) onRatio(e->ratio);
            break;
        }
        case int(pm::BaiduOLType::ScanFound):
            MSLOG_INFO("检测到%d个离线包", state);
            // Finding nothing is reported as zero imports straight away. For other counts the
            // alert waits for the Imported event, which has the number that succeeded.
            if (state == 0 && showImport) showImport(0);
            break;
        case int(pm::BaiduOLType::ImportFailed): MSLOG_INFO("有%d个离线包导入错误", state); break;
        case int(pm::BaiduOLType::NewVersion): {
            auto e = service.getUpdateInfo(state);
            MSLOG_INFO("是否有更新%d", e && e->update ? 1 : 0);
            break;
        }
        case int(pm::BaiduOLType::Imported):
            MSLOG_INFO("成功导入%d个离线包", state);
            if (showImport) showImport(state);
            break;
        default: break;
    }
}

// ---- AMap

std::shared_ptr<ZVMaOfflineMapTool> ZVMaOfflineMapTool::shareOfflineMapTool() {
    std::lock_guard lock(offlineToolLock());
    auto& slot = amapToolSlot();
    if (!slot) slot.reset(new ZVMaOfflineMapTool());
    return slot;
}

void ZVMaOfflineMapTool::resetShared() {
    std::lock_guard lock(offlineToolLock());
    amapToolSlot().reset();
}

std::shared_ptr<pm::AMapOfflineCity> ZVMaOfflineMapTool::cityNamed(const std::string& cityText) {
    if (cityText.empty()) return nullptr;
    const std::string stem = offlineCityStem(cityText);
    // The suffix is taken off both sides, so it does not matter which of them writes it. The first
    // match wins.
    for (const auto& c : pm::AMapOfflineMap::sharedOfflineMap().cities())
        if (offlineCityStem(c->name) == stem) return c;
    return nullptr;
}

std::shared_ptr<pm::AMapOfflineCity> ZVMaOfflineMapTool::lookUpCurrentCity() {
    // A city once found is kept even if the stored one changes later. A miss is not remembered, so
    // the next call looks again.
    if (!currentCity) currentCity = cityNamed(offlineStoredCity());
    return currentCity;
}

int ZVMaOfflineMapTool::getCityOfflineStatus() {
    auto city = lookUpCurrentCity();
    return city ? int(city->itemStatus) : kNoCityStatus;
}

void ZVMaOfflineMapTool::checkNewestVersionAction() {
    std::weak_ptr<ZVMaOfflineMapTool> weak = weak_from_this();
    pm::AMapOfflineMap::sharedOfflineMap().checkNewestVersion([weak](bool newer) {
        if (!newer) return;
        // The kit may answer on its own thread, so the download is started from the main queue,
        // and only if the tool still exists by then.
        platform::RunLoop::main().post([weak] {
            if (auto self = weak.lock()) self->downloadOfflineCityMap();
        });
    });
}

void ZVMaOfflineMapTool::downloadOfflineCityMap() {
    auto city = lookUpCurrentCity();
    if (!city) return;
    // An installed city is left alone, so repeated calls do not fetch it again.
    if (city->itemStatus == pm::AMapOfflineItemStatus::Installed) {
        MSLOG_INFO("已安装");
        return;
    }
    download(city);
}

void ZVMaOfflineMapTool::download(const pm::AMapOfflineItemPtr& item) {
    if (!item) return;
    std::weak_ptr<ZVMaOfflineMapTool> weak = weak_from_this();
    pm::AMapOfflineMap::sharedOfflineMap().downloadItem(
        item, true, [weak](const pm::AMapOfflineItemPtr&, pm::AMapOfflineDownloadStatus status, const Json&) {
            // Each report is moved to the main queue, so delegates are called there and in the
            // order the reports were posted.
            platform::RunLoop::main().post([weak, status] {
                if (auto self = weak.lock()) self->relayStatus(int(status));
            });
        });
}

// Tells the kit only. The delegate hears of it through the callback given in download, as status
// 4.
void ZVMaOfflineMapTool::pause(const pm::AMapOfflineItemPtr& item) {
    if (!item) return;
    MSLOG_INFO("pause :%@", item->name);
    pm::AMapOfflineMap::sharedOfflineMap().pauseItem(item);
}

std::string ZVMaOfflineMapTool::statusWord(int status) {
    switch (status) {
        case 0: return "等待下载";
        case 1: return "开始下载";
        case 3: return "下载完成";
        case 4: return "取消下载";
        case 5: return "下载完成,正在解压缩";
        case 6: return "全部完成";
        case 7: return "下载错误";
        // Status 2, progress, ends up here and gets no word, which keeps relayStatus from logging
        // a line for every progress report.
        default: return "";
    }
}

void ZVMaOfflineMapTool::relayStatus(int status) {
    // The delegate gets every status, including those without a word.
    if (auto d = delegate.lock()) d->downloadMAOfflineMapProgressWithstatus(status);
    const std::string word = statusWord(status);
    if (!word.empty()) MSLOG_INFO("状态为: %@", word);
}

// ---- launch

void ZVOfflineMapLaunchCheck() {
    const std::string city = offlineStoredCity();
    // Packages run to tens of megabytes: only Wi-Fi fetches them unasked.
    if (city.empty() || !platform::net::ReachabilityMonitor::shared().isReachableViaWiFi()) return;
    const bool baidu = ZVOnlineConfig::text("run_map_type_c") == "bmk";
    if (baidu) {
        auto tool = ZVOfflineMapTool::shareOfflineMapTool();
        tool->setCityName(city);
        tool->search();
        // A new tool whose search found nothing has an empty id, and start would turn that into
        // city 0.
        if (!tool->cityId.empty()) tool->start();
    } else {
        ZVMaOfflineMapTool::shareOfflineMapTool()->checkNewestVersionAction();
    }
}
