#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/db/ms_database_queue.h"

class MSDatabase;

// A database file with a serial write queue (every job of the app runs
// there, in submission order) and a second, read-only connection. A subclass
// names its schema version and fills the creation and upgrade hooks.
class MSMTSDB {
public:
    using Job = MSDatabaseQueue::Job;
    using TransactionJob = MSDatabaseQueue::TransactionJob;
    using Completion = MSDatabaseQueue::Completion;

    // Opens nothing yet. `identifier` is the user-defaults key of the stored
    // schema version.
    MSMTSDB(std::string path, std::string identifier);
    virtual ~MSMTSDB();  // runs queued jobs, then closes both connections
    MSMTSDB(const MSMTSDB&) = delete;
    MSMTSDB& operator=(const MSMTSDB&) = delete;

    // Opens what is missing, upgrades an older schema and creates the
    // tables; true when both connections are open. Failures are logged.
    bool open();
    bool isOpen() const;

    // Outcomes as MSDatabaseQueue gives them: sync forms return whether the
    // job ran and its writes took effect; completions receive it (or ignore
    // it). Without an open write connection a job does not run, but its
    // completion still does, with false, so no caller waits forever and none
    // takes rows that were not written for stored (logged at ERROR).
    bool inSyncMainDatabase(const Job& job);
    void inAsyncMainDatabase(Job job);
    void inAsyncMainDatabase(Job job, Completion completion);
    bool inSyncMainTransaction(const TransactionJob& job);
    bool inSyncMainDeferredTransaction(const TransactionJob& job);
    void inAsyncMainTransaction(TransactionJob job, Completion completion = nullptr);
    void inAsyncMainDeferredTransaction(TransactionJob job, Completion completion = nullptr);

    // The read-only connection once the tables are made, the write queue
    // before. Nothing in the app needs it; it stays idle.
    bool inSyncReadDatabase(const Job& job);
    void inAsyncReadDatabase(Job job, Completion completion = nullptr);
    // Exclusive and deferred transactions on the same connection.
    bool inSyncReadTransaction(const TransactionJob& job);
    bool inSyncReadDeferredTransaction(const TransactionJob& job);
    void inAsyncReadTransaction(TransactionJob job, Completion completion = nullptr);
    void inAsyncReadDeferredTransaction(TransactionJob job, Completion completion = nullptr);

    // Class-level copies of MSDB's converters.
    static double dateToTimestamp(double secondsSince1970) { return secondsSince1970 * 1000.0; }
    static double timestampToDate(double milliseconds) { return milliseconds / 1000.0; }
    static int boolToNumber(bool flag) { return flag ? 1 : 0; }

    // The file's tables in the order of their creation, read on the write
    // queue (empty when the database is not open).
    std::vector<std::string> tableNames();

    // Blocks until every job handed in so far has run and its completion
    // has been posted to the main run loop (tests, shutdown).
    void waitIdle();

    const std::string& dbPath() const { return dbPath_; }
    const std::string& dbIdentifier() const { return dbIdentifier_; }
    MSDatabaseQueue* dbqMain() const { return main_.load(std::memory_order_acquire); }
    MSDatabaseQueue* dbqRead() const { return read_.load(std::memory_order_acquire); }
    bool inited() const { return inited_.load(); }
    void setInited(bool value) { inited_.store(value); }

protected:
    virtual void initDb(MSDatabase* db);
    // Returns whether the schema is now at the new version; the version is
    // stored only then, so a failed upgrade is tried again at the next start.
    virtual bool upgradeDb(MSDatabase* db, std::uint64_t fromVersion, std::uint64_t toVersion);
    virtual std::uint64_t versionCode() const;
    // A queue-level upgrade hook of the older kit; nothing calls it and the
    // base does nothing.
    virtual void upgradeDbQ(MSDatabaseQueue*, std::uint64_t /*fromVersion*/, std::uint64_t /*toVersion*/) {}

private:
    void reportClosed();

    std::string dbPath_;
    std::string dbIdentifier_;
    std::mutex openMutex_;
    std::unique_ptr<MSDatabaseQueue> mainOwner_;
    std::unique_ptr<MSDatabaseQueue> readOwner_;
    std::atomic<MSDatabaseQueue*> main_{nullptr};
    std::atomic<MSDatabaseQueue*> read_{nullptr};
    std::atomic<bool> inited_{false};
    std::atomic<bool> closedReported_{false};
};
