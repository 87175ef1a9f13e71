#pragma once
#include <cstdint>
#include <memory>
#include <string>

class MSDatabase;

// Value converters of the database layer, and the kit's older
// single-connection database object (no queue: one thread uses it).
class MSDB {
public:
    // Seconds since 1970 -> milliseconds (fraction kept), and back.
    static double dateToTimestamp(double secondsSince1970) { return secondsSince1970 * 1000.0; }
    static double timestampToDate(double milliseconds) { return milliseconds / 1000.0; }
    static int boolToNumber(bool flag) { return flag ? 1 : 0; }
    static bool numberToBool(long long number) { return number > 0; }
    // The part of the day of a date's hour, looked up in the language
    // tables: 0-5 "BEFORE_DAWN", 6-7 "MORNING", 8-11 "FORENOON", 12 "NOON",
    // 13-17 "AFTERNOON", 18-19 "DUSK", 20-22 "NIGHT", 23 "LATE_NIGHT".
    static std::string timeDscrpt(double date);

    // Opens nothing yet; `identifier` keys the stored schema version.
    static std::shared_ptr<MSDB> initWithPath(const std::string& path, const std::string& identifier);
    MSDB(std::string path, std::string identifier);
    virtual ~MSDB();
    MSDB(const MSDB&) = delete;
    MSDB& operator=(const MSDB&) = delete;

    // True at once when the connection is open; false when it cannot be
    // opened. Otherwise an older stored version is upgraded (the new version
    // stored after the upgrade), then the tables are made.
    bool open();
    MSDatabase* db() const { return db_.get(); }
    const std::string& dbPath() const { return dbPath_; }
    const std::string& dbIdentifier() const { return dbIdentifier_; }

protected:
    virtual void initDb(MSDatabase*) {}
    virtual void upgradeDb(MSDatabase*, std::uint64_t /*fromVersion*/, std::uint64_t /*toVersion*/) {}
    virtual std::uint64_t versionCode() const { return 0; }
    // Where the version is kept: the standard user defaults.
    virtual std::uint64_t storedVersion();
    virtual void storeVersion(std::uint64_t version);

private:
    std::string dbPath_;
    std::string dbIdentifier_;
    std::unique_ptr<MSDatabase> db_;
};

// The same object of an older kit, which keeps its version in that kit's
// default preference file (Documents/default_pre).
class NEDB : public MSDB {
public:
    using MSDB::MSDB;

protected:
    std::uint64_t storedVersion() override;
    void storeVersion(std::uint64_t version) override;
};
