#include "profile/edit/zv_location_china_city_helper.h"

#include <sqlite3.h>

#include <mutex>

#include "foundation/log/ms_log.h"
#include "platform/runtime/sandbox.h"

namespace {

std::mutex cityHelperMutex;
std::shared_ptr<ZVLocationChinaCityHelper> cityHelperShared;

std::string cityColumnText(sqlite3_stmt* stmt, int column) {
    const unsigned char* text = sqlite3_column_text(stmt, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

std::shared_ptr<ZVLocationChinaCityHelper> ZVLocationChinaCityHelper::sharedInstance() {
    std::lock_guard<std::mutex> lock(cityHelperMutex);
    if (!cityHelperShared) cityHelperShared.reset(new ZVLocationChinaCityHelper());
    return cityHelperShared;
}

void ZVLocationChinaCityHelper::resetForTesting() {
    std::lock_guard<std::mutex> lock(cityHelperMutex);
    cityHelperShared.reset();
}

ZVLocationChinaCityHelper::ZVLocationChinaCityHelper()
    : path_(platform::Sandbox::shared().documentsPath() + "my_city.db") {
    // Read-only: the reader never writes, and a missing file stays missing
    // (no empty database is made in its place).
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        MSLOG_ERROR("the city database %@ cannot be opened: %@", path_,
                    std::string(db_ ? sqlite3_errmsg(db_) : "out of memory"));
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

ZVLocationChinaCityHelper::~ZVLocationChinaCityHelper() { sqlite3_close(db_); }

std::vector<ZVChinaCity> ZVLocationChinaCityHelper::getProvinceInfo() { return children("0"); }

std::vector<ZVChinaCity> ZVLocationChinaCityHelper::getCityInfo(const ZVChinaCity& parent) {
    return children(parent.belongKey);
}

std::vector<ZVChinaCity> ZVLocationChinaCityHelper::children(const std::string& belongKey) {
    std::vector<ZVChinaCity> out;
    if (!db_) return out;
    sqlite3_stmt* stmt = nullptr;
    // The key is bound, never written into the query text.
    if (sqlite3_prepare_v2(db_, "select * from address where belongkey = ?", -1, &stmt, nullptr) != SQLITE_OK) {
        MSLOG_ERROR("the city database cannot be read: %@", std::string(sqlite3_errmsg(db_)));
        return out;
    }
    sqlite3_bind_text(stmt, 1, belongKey.c_str(), static_cast<int>(belongKey.size()), SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // The row's own key is the third column, its name the fifth.
        if (sqlite3_column_count(stmt) < 5) break;
        ZVChinaCity row{cityColumnText(stmt, 2), cityColumnText(stmt, 4)};
        // A row without a key or a name can be neither shown nor opened.
        if (row.belongKey.empty() || row.cityName.empty()) continue;
        out.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        MSLOG_ERROR("the city database read stopped: %@", std::string(sqlite3_errmsg(db_)));
    sqlite3_finalize(stmt);
    MSLOG_DEBUG("city rows under %@: %@", belongKey, std::to_string(out.size()));
    return out;
}
