#pragma once
// The two tools that keep the offline map of the user's current city (the
// standard default "location_city") on the phone, one per map kit, without
// a screen of their own: ZVOfflineMapTool over the Baidu kit and
// ZVMaOfflineMapTool over the AMap kit. They keep nothing but what is below,
// in memory; progress goes to their delegate. Main thread only: the AMap
// kit's answers are moved to the main queue first.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/maps/amap_offline_map.h"
#include "platform/maps/baidu_offline_map.h"

class ZVOfflineMapToolDelegate {
public:
    virtual ~ZVOfflineMapToolDelegate() = default;
    virtual void downloadOfflineMapProgressWithRatio(int /*ratio*/) {}
};

class ZVMAOfflineMapToolDelegate {
public:
    virtual ~ZVMAOfflineMapToolDelegate() = default;
    virtual void downloadMAOfflineMapProgressWithstatus(int /*status*/) {}
};

// The standard default the launch fix writes: the city as the geocoder spells it.
inline constexpr const char* kZVLocationCityKey = "location_city";

class ZVOfflineMapTool : public platform::maps::BaiduOfflineMapDelegate,
                         public std::enable_shared_from_this<ZVOfflineMapTool> {
public:
    static std::shared_ptr<ZVOfflineMapTool> shareOfflineMapTool();
    // Drops the shared instance (between tests).
    static void resetShared();

    std::string cityName;
    std::string cityId;  // "%d" of the Baidu city id found by search
    std::vector<platform::maps::BaiduOLUpdateElement> arraylocalDownLoadMapInfo;
    std::optional<platform::maps::BaiduOLUpdateElement> oLUpdateElement;
    std::weak_ptr<ZVOfflineMapToolDelegate> delegate;

    void setCityName(const std::string& name) { cityName = name; }
    // The current city's first record; cityId keeps its value without one.
    void search();
    void start();
    void stop();
    void remove();
    void scan();
    void downloadOfflineCityMap();
    void localDownLoadMapInfo();
    bool isContainCity();
    void mapToolDisappear();
    void showImportMesg(int count);

    void onGetOfflineMapState(int type, int state) override;

    const std::shared_ptr<platform::maps::BaiduOfflineMap>& service() const { return offlineMap_; }

private:
    ZVOfflineMapTool() = default;
    int numericCityId() const;
    std::shared_ptr<platform::maps::BaiduOfflineMap> offlineMap_;
};

class ZVMaOfflineMapTool : public std::enable_shared_from_this<ZVMaOfflineMapTool> {
public:
    // What getCityOfflineStatus gives when no kit city matches the current one.
    static constexpr int kNoCityStatus = 4;

    static std::shared_ptr<ZVMaOfflineMapTool> shareOfflineMapTool();
    static void resetShared();

    std::shared_ptr<platform::maps::AMapOfflineCity> currentCity;
    std::weak_ptr<ZVMAOfflineMapToolDelegate> delegate;

    int getCityOfflineStatus();
    void checkNewestVersionAction();
    // Downloads the current city's package unless it is installed. Only that
    // city is touched: packages of other cities stay.
    void downloadOfflineCityMap();
    void download(const platform::maps::AMapOfflineItemPtr& item);
    void pause(const platform::maps::AMapOfflineItemPtr& item);

    // The kit's city for a stored city text: the whole name, the suffix
    // "市" (city) ignored on both sides; null for none or an empty text.
    static std::shared_ptr<platform::maps::AMapOfflineCity> cityNamed(const std::string& cityText);
    // The logged word of a download status; empty for progress and unknown ones.
    static std::string statusWord(int status);

private:
    ZVMaOfflineMapTool() = default;
    std::shared_ptr<platform::maps::AMapOfflineCity> lookUpCurrentCity();
    void relayStatus(int status);
};

// A Baidu state callback as the tool and the city screen both take it: the
// log line of its type, the import alert through `showImport` (a scan that
// found nothing, or an import that ended) and the ratio of a downloading
// city through `onRatio`.
void ZVHandleBaiduOfflineState(const platform::maps::BaiduOfflineMap& service, int type, int state,
                               const std::function<void(int count)>& showImport,
                               const std::function<void(int ratio)>& onRatio);

// The launch's offline-map check, run 10 s after the launch fix: with a
// stored city and Wi-Fi, the Baidu tool downloads the city's package when the
// cached online configuration chooses Baidu ("bmk" under run_map_type_c),
// else the AMap tool checks for newer data. Mobile data starts nothing.
void ZVOfflineMapLaunchCheck();
