/*
 * Simulates offline map downloads on in-memory items, driven by one repeating one-second timer.
 * downloadItem registers a task under the item's adcode and makes sure the timer runs; tick
 * advances the tasks, drops those that ended and stops the timer when none is left. Item state
 * changes at once in the calling code, while callbacks are posted to a queue and run later.
 * publishNewestVersion only records newer data; checkNewestVersion adopts it and marks changed
 * installed items as expired, so that they can be downloaded again.
 */
#include "platform/maps/amap_offline_map.h"

#include <algorithm>

#include "platform/runtime/application.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/json.h"
#include "platform/runtime/run_loop.h"

namespace platform::maps {

AMapOfflineMap& AMapOfflineMap::sharedOfflineMap() {
    static AMapOfflineMap kit;
    return kit;
}

AMapOfflineMap::AMapOfflineMap() : queue_(std::make_shared<SerialQueue>("amap.offline")) {}

void AMapOfflineMap::reset() {
    // Reports already queued run before the state is cleared, so they do not arrive in the middle
    // of whatever follows the reset.
    queue_->waitIdle();
    if (timer_) timer_->invalidate();
    timer_.reset();
    // The tasks go without a cancelled report, unlike in cancelAll.
    tasks_.clear();
    nationWide_.reset();
    municipalities_.clear();
    provinces_.clear();
    version_.clear();
    newestVersion_.clear();
    changedAdcodes_.clear();
    // 1 << 20 is 1,048,576 bytes per tick, the same as the member's initial value in the header;
    // keep the two equal.
    rate_ = 1 << 20;
}

void AMapOfflineMap::setItems(AMapOfflineItemPtr nationWide,
                              std::vector<std::shared_ptr<AMapOfflineCity>> municipalities,
                              std::vector<std::shared_ptr<AMapOfflineProvince>> provinces, std::string version) {
    nationWide_ = std::move(nationWide);
    municipalities_ = std::move(municipalities);
    provinces_ = std::move(provinces);
    // Both versions start equal, so a check answers false until something different is published.
    version_ = newestVersion_ = std::move(version);
}

void AMapOfflineMap::publishNewestVersion(std::string version, std::vector<std::string> changedAdcodes) {
    newestVersion_ = std::move(version);
    changedAdcodes_ = std::move(changedAdcodes);
}

std::vector<std::shared_ptr<AMapOfflineCity>> AMapOfflineMap::cities() const {
    // Only the pointers are copied: a caller that changes an item changes the kit's own.
    auto out = municipalities_;
    for (const auto& p : provinces_) out.insert(out.end(), p->cities.begin(), p->cities.end());
    return out;
}

// A province and its cities are separate entries, each with its own status and size.
std::vector<AMapOfflineItemPtr> AMapOfflineMap::allItems() const {
    std::vector<AMapOfflineItemPtr> out;
    if (nationWide_) out.push_back(nationWide_);
    for (const auto& c : cities()) out.push_back(c);
    for (const auto& p : provinces_) out.push_back(p);
    return out;
}

void AMapOfflineMap::checkNewestVersion(std::function<void(bool)> done) {
    // Any difference counts as newer; the strings are not ordered. After "1" is replaced by "2",
    // the first check answers true and the next one false.
    const bool newer = newestVersion_ != version_;
    if (newer) {
        version_ = newestVersion_;
        // Only installed items expire, so a partly loaded one keeps its status and its bytes.
        for (const auto& item : allItems())
            if (item->itemStatus == AMapOfflineItemStatus::Installed &&
                std::find(changedAdcodes_.begin(), changedAdcodes_.end(), item->adcode) != changedAdcodes_.end())
                item->itemStatus = AMapOfflineItemStatus::Expired;
        changedAdcodes_.clear();
    }
    // The answer is captured by value, because by the time the callback runs version_ already
    // equals newestVersion_.
    if (done) queue_->async([done = std::move(done), newer] { done(newer); });
}

void AMapOfflineMap::report(const Task& t, AMapOfflineDownloadStatus status, Json info) {
    if (t.blocks.empty()) return;
    // The blocks and the item pointer are copied so the report outlives the task, which the caller
    // may erase right afterwards. The item itself is shared, so a callback sees its state at that
    // later moment, while info holds the values from when the report was made.
    queue_->async([blocks = t.blocks, item = t.item, status, info = std::move(info)] {
        for (const auto& block : blocks)
            if (block) block(item, status, info);
    });
}

void AMapOfflineMap::downloadItem(const AMapOfflineItemPtr& item, bool, DownloadBlock block) {
    // An installed item returns here without any report to the block.
    if (!item || item->itemStatus == AMapOfflineItemStatus::Installed) return;
    // operator[] creates an empty task for an unknown adcode, and the null item below tells it
    // from a running one.
    auto& t = tasks_[item->adcode];
    if (t.item) {
        // Already running: the new caller hears the reports from now on too.
        t.blocks.push_back(std::move(block));
        return;
    }
    t.item = item;
    t.blocks.push_back(std::move(block));
    // An expired package downloads afresh.
    if (item->itemStatus == AMapOfflineItemStatus::Expired) item->downloadedSize = 0;
    report(t, AMapOfflineDownloadStatus::Waiting, Json::object());
    // One timer serves all tasks, so an item added while it runs may get its first bytes in less
    // than a second.
    if (!timer_ || !timer_->isValid())
        timer_ = Timer::scheduled(
            1.0, true, [](Timer&) { AMapOfflineMap::sharedOfflineMap().tick(); }, RunLoopMode::Common);
}

// With the default rate, an item of 2,500,000 bytes goes to 1,048,576, then 2,097,152, then
// 2,500,000, and is installed on the third tick.
void AMapOfflineMap::tick() {
    const bool online = Application::shared().internetReachable();
    // Collected and erased after the loop, since erasing the current entry would break the
    // iteration.
    std::vector<std::string> ended;
    for (auto& [adcode, t] : tasks_) {
        auto& item = *t.item;
        // The task ends but the item keeps its size and status, so a cached item continues from
        // there when it is requested again.
        if (!online) {
            report(t, AMapOfflineDownloadStatus::Error, Json::object());
            ended.push_back(adcode);
            continue;
        }
        if (!t.started) {
            t.started = true;
            report(t, AMapOfflineDownloadStatus::Start, Json::object());
        }
        item.downloadedSize = std::min(item.size, item.downloadedSize + rate_);
        // Only a fresh item becomes cached; an expired one stays expired until its download
        // completes.
        if (item.itemStatus == AMapOfflineItemStatus::None) item.itemStatus = AMapOfflineItemStatus::Cached;
        report(t, AMapOfflineDownloadStatus::Progress,
               Json{{kAMapDownloadReceivedSizeKey, item.downloadedSize}, {kAMapDownloadExpectedSizeKey, item.size}});
        if (item.downloadedSize < item.size) continue;
        // Set before the closing reports are queued, so a callback that hears them finds the item
        // installed.
        item.itemStatus = AMapOfflineItemStatus::Installed;
        report(t, AMapOfflineDownloadStatus::Completed, Json::object());
        report(t, AMapOfflineDownloadStatus::Unzip, Json::object());
        report(t, AMapOfflineDownloadStatus::Finished, Json::object());
        ended.push_back(adcode);
    }
    for (const auto& a : ended) tasks_.erase(a);
    if (tasks_.empty() && timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}

void AMapOfflineMap::cancelTask(const std::string& adcode) {
    auto it = tasks_.find(adcode);
    if (it == tasks_.end()) return;
    // Must come before the erase, because the report reads the blocks and item from this task.
    report(it->second, AMapOfflineDownloadStatus::Cancelled, Json::object());
    tasks_.erase(it);
}

void AMapOfflineMap::pauseItem(const AMapOfflineItemPtr& item) {
    if (item) cancelTask(item->adcode);
}

bool AMapOfflineMap::isDownloadingForItem(const AMapOfflineItemPtr& item) const {
    return item && tasks_.count(item->adcode) > 0;
}

// cancelTask erases the entry, so the loop takes the first one again until the map is empty.
void AMapOfflineMap::cancelAll() {
    while (!tasks_.empty()) cancelTask(tasks_.begin()->first);
}

void AMapOfflineMap::clearDisk() {
    // Comes first so that no later tick adds bytes to an item that has just been cleared.
    cancelAll();
    for (const auto& item : allItems()) {
        item->downloadedSize = 0;
        item->itemStatus = AMapOfflineItemStatus::None;
    }
}

void AMapOfflineMap::waitForReports() { queue_->waitIdle(); }

}  // namespace platform::maps
