#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/location/location.h"

namespace platform {
class Timer;
}

// The Baidu offline-map kit stand-in. The kit's catalogue (the cities its
// server offers packages for) and its local packages are one store per
// process; every BaiduOfflineMap service reads and drives that store, and
// every live service's delegate hears the state callbacks, on main.
// Downloads advance on the run-loop clock at the store's download rate; a
// tick without a network stops the download with a network error.
namespace platform::maps {

struct BaiduOLSearchRecord {
    int cityID = 0;
    std::string cityName;
    std::int64_t size = 0;  // bytes of the package
    int cityType = 2;       // 0 country, 1 province, 2 city
    std::vector<BaiduOLSearchRecord> childCities;
};

// Local package states.
enum class BaiduOLStatus { Downloading = 1, Waiting = 2, Suspended = 3, Finished = 4, NetworkError = 6 };

struct BaiduOLUpdateElement {
    int cityID = 0;
    std::string cityName;
    int ratio = 0;        // 0..100
    bool update = false;  // a newer package exists on the server
    BaiduOLStatus status = BaiduOLStatus::Waiting;
    std::int64_t size = 0;        // bytes on the phone
    std::int64_t serversize = 0;  // bytes of the package on the server
    location::Coordinate pt;      // the city's centre
    int version = 0;
};

// State callback types.
enum class BaiduOLType { Update = 0, NewVersion = 4, ScanFound = 1, ImportFailed = 3, Imported = 5 };

class BaiduOfflineMapDelegate {
public:
    virtual ~BaiduOfflineMapDelegate() = default;
    virtual void onGetOfflineMapState(int type, int state) = 0;
};

// One city the kit's server offers.
struct BaiduOfflineCity {
    BaiduOLSearchRecord record;  // childCities are the province's cities
    location::Coordinate centre;
    int version = 1;
    bool hot = false;
};

class BaiduOfflineStore {
public:
    static BaiduOfflineStore& shared();
    // Empty catalogue, no packages, the default rate (between tests).
    void reset();

    // The server's cities (provinces carry their cities as children).
    void setCatalog(std::vector<BaiduOfflineCity> cities);
    // A newer package of a city: a finished local package is flagged and
    // every service hears a new-version callback.
    void publishVersion(int cityID, int version);
    // Bytes per second of clock time.
    void setDownloadRate(std::int64_t bytesPerSecond) { rate_ = bytesPerSecond > 0 ? bytesPerSecond : 1; }
    std::int64_t downloadRate() const { return rate_; }
    // Where scan() looks for package files: "<Documents>/BaiduMapOffline/".
    static std::string importFolder();
    // The text of a package file for a city (what scan() accepts).
    static std::string packageFileText(int cityID);

private:
    friend class BaiduOfflineMap;
    BaiduOfflineStore() = default;
    const BaiduOfflineCity* find(int cityID) const;
    void tick();
    void ensureTimer();
    void notify(int type, int state);

    std::vector<BaiduOfflineCity> catalog_;
    std::vector<BaiduOfflineCity> flat_;         // the catalogue with every child city
    std::map<int, BaiduOLUpdateElement> local_;  // by city id, ascending
    std::vector<std::weak_ptr<class BaiduOfflineMap>> services_;
    std::shared_ptr<Timer> timer_;
    std::int64_t rate_ = 1 << 20;
};

class BaiduOfflineMap : public std::enable_shared_from_this<BaiduOfflineMap> {
public:
    static std::shared_ptr<BaiduOfflineMap> create();

    std::weak_ptr<BaiduOfflineMapDelegate> delegate;

    // Cities whose name is exactly `name` (a province with its children).
    std::vector<BaiduOLSearchRecord> searchCity(const std::string& name) const;
    std::vector<BaiduOLSearchRecord> getHotCityList() const;
    std::vector<BaiduOLSearchRecord> getOfflineCityList() const;
    // False for a city the catalogue does not know (or id 0).
    bool start(int cityID);
    bool pause(int cityID);
    bool remove(int cityID);
    bool update(int cityID);
    // Looks for package files to import; deleteFailed removes files that fail.
    bool scan(bool deleteFailed);
    std::vector<BaiduOLUpdateElement> getAllUpdateInfo() const;
    std::optional<BaiduOLUpdateElement> getUpdateInfo(int cityID) const;

private:
    BaiduOfflineMap() = default;
};

}  // namespace platform::maps
