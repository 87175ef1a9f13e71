#pragma once
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

// One row of the city database: its own key (the value its children hold in
// `belongkey`) and its display name.
struct ZVChinaCity {
    std::string belongKey;
    std::string cityName;
};

// Reads the city database, Documents/my_city.db (copied there from the
// app's resources at launch). One instance per process; the file is opened
// read-only at the first call and kept open. Without the file every list is
// empty. Main thread.
class ZVLocationChinaCityHelper {
public:
    static std::shared_ptr<ZVLocationChinaCityHelper> sharedInstance();
    ~ZVLocationChinaCityHelper();

    // The first-level rows (provinces and municipalities), in the file's order.
    std::vector<ZVChinaCity> getProvinceInfo();
    // The children of a row.
    std::vector<ZVChinaCity> getCityInfo(const ZVChinaCity& parent);

    bool isOpen() const { return db_ != nullptr; }
    const std::string& path() const { return path_; }

    // Closes the file, so the next sharedInstance() opens it again (tests,
    // whose device folder is new each time).
    static void resetForTesting();

private:
    ZVLocationChinaCityHelper();
    std::vector<ZVChinaCity> children(const std::string& belongKey);

    std::string path_;
    sqlite3* db_ = nullptr;
};
