#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

using Json = nlohmann::json;

namespace platform {
class SerialQueue;
class Timer;
}  // namespace platform

// The AMap offline-map kit stand-in: one shared object holding the kit's
// items (the whole country, municipalities, provinces with their cities)
// and their data on the phone. Downloads advance on the run-loop clock at
// the kit's download rate; their reports, and the answer of the newest-
// version check, come on the kit's own thread, as on the phone. A tick
// without a network ends a download with the error status.
namespace platform::maps {

enum class AMapOfflineItemStatus { None = 0, Cached = 1, Installed = 2, Expired = 3 };

enum class AMapOfflineDownloadStatus {
    Waiting = 0,
    Start = 1,
    Progress = 2,
    Completed = 3,
    Cancelled = 4,
    Unzip = 5,
    Finished = 6,
    Error = 7,
};

// Keys of a progress report's information.
inline constexpr const char* kAMapDownloadReceivedSizeKey = "MAOfflineMapDownloadReceivedSizeKey";
inline constexpr const char* kAMapDownloadExpectedSizeKey = "MAOfflineMapDownloadExpectedSizeKey";

// Fields are read on main; the kit changes them on main only.
class AMapOfflineItem {
public:
    virtual ~AMapOfflineItem() = default;
    std::string name, adcode, cityCode, pinyin, jianpin;
    std::int64_t size = 0;
    std::int64_t downloadedSize = 0;
    AMapOfflineItemStatus itemStatus = AMapOfflineItemStatus::None;
};
class AMapOfflineCity : public AMapOfflineItem {};
class AMapOfflineProvince : public AMapOfflineItem {
public:
    std::vector<std::shared_ptr<AMapOfflineCity>> cities;
};

using AMapOfflineItemPtr = std::shared_ptr<AMapOfflineItem>;

class AMapOfflineMap {
public:
    static AMapOfflineMap& sharedOfflineMap();
    // No items, no downloads, version "", the default rate (between tests).
    void reset();

    // The kit's data as its server has it (set up by the device or a test).
    void setItems(AMapOfflineItemPtr nationWide, std::vector<std::shared_ptr<AMapOfflineCity>> municipalities,
                  std::vector<std::shared_ptr<AMapOfflineProvince>> provinces, std::string version);
    // The server publishes newer data: the next check answers yes, and the
    // named items (adcodes) that are installed become expired.
    void publishNewestVersion(std::string version, std::vector<std::string> changedAdcodes);
    void setDownloadRate(std::int64_t bytesPerSecond) { rate_ = bytesPerSecond > 0 ? bytesPerSecond : 1; }

    // Every city, the municipalities first, then the provinces' cities.
    std::vector<std::shared_ptr<AMapOfflineCity>> cities() const;
    const std::vector<std::shared_ptr<AMapOfflineProvince>>& provinces() const { return provinces_; }
    const std::vector<std::shared_ptr<AMapOfflineCity>>& municipalities() const { return municipalities_; }
    const AMapOfflineItemPtr& nationWide() const { return nationWide_; }
    const std::string& version() const { return version_; }

    // Answered on the kit's thread; a yes adopts the newer data first.
    void checkNewestVersion(std::function<void(bool hasNewestVersion)> done);

    using DownloadBlock =
        std::function<void(const AMapOfflineItemPtr& item, AMapOfflineDownloadStatus status, const Json& info)>;
    // Starts or continues an item's download (nothing for an installed one);
    // a province downloads as one package. Reports come on the kit's thread.
    void downloadItem(const AMapOfflineItemPtr& item, bool shouldContinueWhenAppEntersBackground, DownloadBlock block);
    // Stops a download, keeping what arrived; it reports cancelled.
    void pauseItem(const AMapOfflineItemPtr& item);
    bool isDownloadingForItem(const AMapOfflineItemPtr& item) const;
    // Stops every download; each reports cancelled.
    void cancelAll();
    // Stops every download and removes all offline data on the phone.
    void clearDisk();

    // Waits until every report handed to the kit's thread so far has run.
    void waitForReports();
    int activeDownloads() const { return int(tasks_.size()); }

private:
    AMapOfflineMap();
    struct Task {
        AMapOfflineItemPtr item;
        std::vector<DownloadBlock> blocks;  // every caller hears the reports
        bool started = false;
    };
    void report(const Task& t, AMapOfflineDownloadStatus status, Json info);
    void tick();
    void cancelTask(const std::string& adcode);
    std::vector<AMapOfflineItemPtr> allItems() const;

    AMapOfflineItemPtr nationWide_;
    std::vector<std::shared_ptr<AMapOfflineCity>> municipalities_;
    std::vector<std::shared_ptr<AMapOfflineProvince>> provinces_;
    std::string version_, newestVersion_;
    std::vector<std::string> changedAdcodes_;
    std::map<std::string, Task> tasks_;  // by adcode
    std::shared_ptr<Timer> timer_;
    std::int64_t rate_ = 1 << 20;
    std::shared_ptr<SerialQueue> queue_;
};

}  // namespace platform::maps
