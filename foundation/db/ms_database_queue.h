#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

class MSDatabase;

// What runs on the main loop once a database job has run. It may take the
// job's outcome, `ok`: true when the job ran whole and every write in it took
// effect; false when a write failed (a full disk, a read-only file), the
// commit failed, the job threw, or the job could not run at all. A completion
// without the argument runs the same way and simply does not look.
class MSDbCompletion {
public:
    MSDbCompletion() = default;
    MSDbCompletion(std::nullptr_t) {}
    template <class F, std::enable_if_t<std::is_invocable_v<F&, bool>, int> = 0>
    MSDbCompletion(F f) {
        if constexpr (std::is_constructible_v<bool, F&>) {
            if (!f) return;
        }
        fn_ = std::move(f);
    }
    template <class F, std::enable_if_t<!std::is_invocable_v<F&, bool> && std::is_invocable_v<F&>, int> = 0>
    MSDbCompletion(F f) {
        if constexpr (std::is_constructible_v<bool, F&>) {
            if (!f) return;
        }
        fn_ = [f = std::move(f)](bool) mutable { f(); };
    }
    explicit operator bool() const { return static_cast<bool>(fn_); }
    void operator()(bool ok) const { fn_(ok); }

private:
    std::function<void(bool)> fn_;
};

// One SQLite connection and the one thread that uses it. Jobs run one at a
// time in the order they were handed in, synchronous and asynchronous alike,
// so a later job always sees what an earlier one wrote. Completions go to the
// main run loop once their job has run, with the job's outcome.
//
// Failures reach the caller: a write that fails inside a job makes the job's
// outcome false (synchronous forms return it, completions receive it); a
// transaction in which a write fails is rolled back whole, so nothing of it
// is stored and it can be handed in again as it was. A job that throws is
// caught and logged at ERROR; its transaction is rolled back, its outcome is
// false and a synchronous caller is released.
class MSDatabaseQueue {
public:
    // The job gets the connection; it is null when the connection is gone.
    using Job = std::function<void(MSDatabase* db)>;
    // Transaction jobs may set rollback to undo their work.
    using TransactionJob = std::function<void(MSDatabase* db, bool* rollback)>;
    using Completion = MSDbCompletion;

    // Opens the connection with the SQLite open flags; gives nothing (and
    // the error text) when it cannot be opened.
    static std::unique_ptr<MSDatabaseQueue> databaseQueueWithPath(const std::string& path, int flags,
                                                                  std::string* error = nullptr);
    // Runs what is queued, then closes the connection. When the last owner
    // lets go from a job of this very queue, the worker finishes the queue
    // and closes the connection itself once that job has returned.
    ~MSDatabaseQueue();
    MSDatabaseQueue(const MSDatabaseQueue&) = delete;
    MSDatabaseQueue& operator=(const MSDatabaseQueue&) = delete;

    // Runs the job and returns after it: true when it ran and its writes took
    // effect (a transaction the job asked to roll back counts as done).
    // Refused (false, logged) when called from a job of this queue, which
    // would wait for itself.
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
    const std::string& path() const;

    // A job whose statement finds the file damaged is followed, before the
    // next job and before its caller hears back, by the repair: on a writing
    // connection the file is set aside and its readable rows copied into a
    // new one (logged at ERROR), then the connection opens again and
    // `afterRepair` (set before any job) prepares it. A read-only connection
    // only opens again.
    void setAfterRepair(std::function<void(MSDatabase*)> afterRepair);
    // Opens the connection afresh after the jobs handed in so far (another
    // connection replaced the file).
    void reopenConnection();

    struct State;  // what the worker shares with the queue

private:
    explicit MSDatabaseQueue(std::unique_ptr<MSDatabase> db, std::string path);
    bool runNow(std::function<bool(MSDatabase*)> work);

    std::shared_ptr<State> state_;
    std::thread thread_;
};
