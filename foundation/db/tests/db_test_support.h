#pragma once
#include <sqlite3.h>

#include <mutex>
#include <string>
#include <vector>

#include "foundation/db/zv_db.h"
#include "foundation/log/ms_log.h"
#include "platform/testing/device_test.h"

// A fresh device whose app database opens on first use; log lines are kept
// so tests can check what was reported.
class DbTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ZVDB::resetShared();
        MSLog::setLineObserver([this](int level, const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex_);
            lines_.push_back({level, line});
        });
    }
    void TearDown() override {
        ZVDB::resetShared();
        MSLog::flush();
        MSLog::setLineObserver(nullptr);
        DeviceTest::TearDown();
    }

    std::vector<std::string> errorLines() {
        MSLog::flush();
        std::lock_guard<std::mutex> lock(logMutex_);
        std::vector<std::string> out;
        for (auto& [level, line] : lines_)
            if (level == MSLog::Error) out.push_back(line);
        return out;
    }

    std::string dbFile() const { return (deviceRoot_ / "Documents" / "ZVDB22.db").string(); }

    // Runs a job on the write queue and returns when it has run.
    template <class F>
    void sync(F&& f) {
        ASSERT_TRUE(ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) { f(db); }));
    }

    std::mutex logMutex_;
    std::vector<std::pair<int, std::string>> lines_;
};

// A plain sqlite3 connection for looking at (or preparing) the file from
// outside the app's layer.
class RawDb {
public:
    explicit RawDb(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
    ~RawDb() { sqlite3_close(db_); }
    bool exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }
    // Every row of a query, each column as text ("NULL" for NULL).
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        std::vector<std::vector<std::string>> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char* t = sqlite3_column_text(st, i);
                row.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
            }
            out.push_back(row);
        }
        sqlite3_finalize(st);
        return out;
    }
    std::string one(const std::string& sql) {
        auto r = rows(sql);
        return r.empty() || r[0].empty() ? "" : r[0][0];
    }

private:
    sqlite3* db_ = nullptr;
};
