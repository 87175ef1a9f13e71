#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class MSDatabase;

// One SQLite connection and the one thread that uses it. Jobs run one at a
// time in the order they were handed in, synchronous and asynchronous alike,
// so a later job always sees what an earlier one wrote. Completions go to the
// main run loop once their job has run.
class MSDatabaseQueue {
public:
    // The job gets the connection; it is null when the connection is gone.
    using Job = std::function<void(MSDatabase* db)>;
    // Transaction jobs may set rollback to undo their work.
    using TransactionJob = std::function<void(MSDatabase* db, bool* rollback)>;
    using Completion = std::function<void()>;

    // Opens the connection with the SQLite open flags; gives nothing (and
    // the error text) when it cannot be opened.
    static std::unique_ptr<MSDatabaseQueue> databaseQueueWithPath(const std::string& path, int flags,
                                                                  std::string* error = nullptr);
    ~MSDatabaseQueue();  // runs what is queued, then closes the connection
    MSDatabaseQueue(const MSDatabaseQueue&) = delete;
    MSDatabaseQueue& operator=(const MSDatabaseQueue&) = delete;

    // Runs the job and returns after it. Refused (false, logged) when called
    // from a job of this queue, which would wait for itself.
    bool inDatabase(const Job& job);
    bool inTransaction(const TransactionJob& job);
    bool inDeferredTransaction(const TransactionJob& job);

    void inAsyncDatabase(Job job);
    void inAsyncDatabase(Job job, Completion completion);
    void inAsyncTransaction(TransactionJob job, Completion completion = nullptr);
    void inAsyncDeferredTransaction(TransactionJob job, Completion completion = nullptr);

    // Blocks until every job handed in so far has run (and posted its
    // completion). Returns at once on the queue's own thread.
    void waitIdle();
    bool isCurrent() const;
    const std::string& path() const { return path_; }

private:
    explicit MSDatabaseQueue(std::unique_ptr<MSDatabase> db, std::string path);
    struct Entry {
        Job job;
        Completion completion;
    };
    void push(Entry entry);
    void loop();
    static void runTransaction(MSDatabase* db, const TransactionJob& job, bool deferred);

    std::unique_ptr<MSDatabase> db_;
    std::string path_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Entry> entries_;
    bool running_ = false;
    bool stopping_ = false;
    bool sleeping_ = false;
    std::thread thread_;
};
