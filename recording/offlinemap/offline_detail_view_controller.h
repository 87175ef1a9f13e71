#pragma once
// The AMap offline city list: the whole country, the municipalities and one
// collapsible section per province, each row with its state, its sizes or
// the progress of a download this screen runs, and a download/pause button.
// The screen tracks only the downloads it started, and leaving it (or its
// cancel button) stops only those: a download the offline-map tool runs for
// the current city goes on. Kit reports are moved to main before use.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/maps/amap_offline_map.h"
#include "platform/ui/controls.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"
#include "recording/offlinemap/ma_header_view.h"

class OfflineDetailViewController : public platform::ui::ViewController,
                                    public platform::ui::TableViewDataSource,
                                    public platform::ui::TableViewDelegate,
                                    public MAHeaderViewDelegate {
public:
    static constexpr const char* kClassName = "OfflineDetailViewController";
    static constexpr const char* kCellId = "cityCellIdentifier";

    struct DownloadStage {
        bool running = false;                     // "DownloadStageIsRunningKey"
        int status = -1;                          // "DownloadStageStatusKey"
        std::int64_t received = 0, expected = 0;  // "DownloadStageInfoKey"
    };

    OfflineDetailViewController();

    void viewDidLoad() override;

    void setupCities();
    void setupTitle();
    void checkNewestVersionAction();
    void initNavigationBar();
    void initTableView();
    void download(const platform::maps::AMapOfflineItemPtr& item);
    void pause(const platform::maps::AMapOfflineItemPtr& item);
    // The row's button: pause a running download, else start one.
    void handleItemAtIndexPath(const platform::ui::IndexPath& ip);
    platform::maps::AMapOfflineItemPtr itemForIndexPath(const platform::ui::IndexPath& ip) const;
    std::string cellLabelTextForItem(const platform::maps::AMapOfflineItem& item) const;
    std::string cellDetailTextForItem(const platform::maps::AMapOfflineItem& item) const;
    void updateCell(platform::ui::TableViewCell& cell, const platform::maps::AMapOfflineItemPtr& item);
    void backAction();
    void cancelAllAction();
    // Cities whose name, city code, initials, pinyin or area code contain the
    // key, ignoring case; nothing for an empty key.
    std::vector<std::shared_ptr<platform::maps::AMapOfflineCity>> citiesFilterWithKey(const std::string& key) const;

    void headerView(MAHeaderView& header, int section, bool expanded) override;

    int numberOfSections(platform::ui::TableView& t) override;
    int numberOfRows(platform::ui::TableView& t, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& t,
                                                            const platform::ui::IndexPath& ip) override;
    double heightForHeader(platform::ui::TableView& t, int section) override;
    std::shared_ptr<platform::ui::View> viewForHeader(platform::ui::TableView& t, int section) override;

    // The download's detail text for a stage ("%.1fM/%.1fM(%.1f%%)" while
    // progressing); a report without an expected size shows 0 %.
    static std::string progressText(std::int64_t received, std::int64_t expected);

    std::vector<std::string> sectionTitles;
    std::vector<std::shared_ptr<platform::maps::AMapOfflineCity>> cities, municipalities;
    std::vector<std::shared_ptr<platform::maps::AMapOfflineProvince>> provinces;
    std::set<platform::maps::AMapOfflineItemPtr> downloadingItems;
    std::map<std::string, DownloadStage> downloadStages;  // by adcode
    std::vector<bool> expandedSections;
    std::shared_ptr<platform::ui::TableView> tableView;

private:
    void onReport(const platform::maps::AMapOfflineItemPtr& item, int status, std::int64_t received,
                  std::int64_t expected);
    std::optional<platform::ui::IndexPath> indexPathForItem(const platform::maps::AMapOfflineItemPtr& item) const;
    void stopOwnDownloads();
};
