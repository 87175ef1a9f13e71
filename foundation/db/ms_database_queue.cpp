/*
 * Runs database jobs one at a time on a worker thread that alone uses the connection. Public calls
 * wrap a job, push it as an entry and either wait for the worker to report back or return at once,
 * with an optional completion posted to the main loop. The worker takes entries in order, runs
 * each without holding the mutex, repairs or reopens the connection if the job met damage, and
 * then reports. A plain job's outcome comes from the connection's count of failed writes; a
 * transaction's also depends on its begin and commit.
 */
#include "foundation/db/ms_database_queue.h"

#include <sqlite3.h>

#include <exception>

#include "foundation/db/db_log.h"
#include "foundation/db/db_salvage.h"
#include "foundation/db/ms_database.h"
#include "platform/runtime/run_loop.h"

namespace {

// A job as the worker runs it: gives whether its writes took effect.
using DbWork = std::function<bool(MSDatabase*)>;

thread_local const MSDatabaseQueue::State* t_currentQueue = nullptr;

// Runs a plain job: its outcome is whether every write in it succeeded.
bool runDbJob(MSDatabase* db, const MSDatabaseQueue::Job& job) {
    // A failed reopen leaves no connection; jobs are then still called, with null, so they have to
    // check.
    const std::uint64_t before = db ? db->failedWrites() : 0;
    job(db);
    // If the count goes from 2 to 3 during the job, the outcome is false even when the job ignored
    // the failed update.
    return db && db->failedWrites() == before;
}

// Runs a transaction job: committed whole, or rolled back whole when the
// job asks, a write fails, the commit fails or the job throws.
bool runDbTransaction(MSDatabase* db, const MSDatabaseQueue::TransactionJob& job, bool deferred) {
    bool rollback = false;
    if (!db) {
        job(nullptr, &rollback);
        return false;
    }
    const bool begun = deferred ? db->beginDeferredTransaction() : db->beginTransaction();
    const std::uint64_t before = db->failedWrites();
    try {
        job(db, &rollback);
    } catch (...) {
        // The job or SQLite may already have ended the transaction. The exception goes on to
        // State::run, which logs it and gives false.
        if (begun && db->inTransaction()) db->rollback();
        throw;
    }
    if (!begun) return false;
    const bool failed = db->failedWrites() != before;
    if (rollback || failed) {
        if (db->inTransaction()) db->rollback();
        if (failed) ZV_DB_LOG_ERROR("a write failed; the whole transaction is rolled back in " + db->databasePath());
        // A rollback the job asked for, with no failed write, is the outcome it wanted and gives
        // true.
        return !failed;
    }
    if (db->commit()) return true;
    ZV_DB_LOG_ERROR("commit failed; the transaction is rolled back in " + db->databasePath());
    if (db->inTransaction()) db->rollback();  // SQLite may have rolled it back already
    return false;
}

}  // namespace

// Shared by the queue object and its worker. The mutex guards entries and the three flags; once
// the thread runs, db is touched by the worker alone.
struct MSDatabaseQueue::State {
    struct Entry {
        DbWork work;
        Completion completion;           // posted to the main loop
        std::function<void(bool)> done;  // run on the worker (a waiting caller)
    };

    std::unique_ptr<MSDatabase> db;
    std::string path;
    std::function<void(MSDatabase*)> afterRepair;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Entry> entries;
    // Set while a job taken from entries is being handled, so an empty deque alone does not mean
    // idle.
    bool running = false;
    bool stopping = false;
    bool sleeping = false;

    void push(Entry entry) {
        bool wakeUp;
        {
            std::lock_guard<std::mutex> lock(mutex);
            entries.push_back(std::move(entry));
            // The worker sets sleeping under this mutex and gives the mutex up only by waiting, so
            // either the flag is seen here or the worker sees the new entry.
            wakeUp = sleeping;
        }
        // The worker only waits when it has found nothing to do, so a busy
        // worker costs the producer no wake-up call.
        if (wakeUp) wake.notify_one();
    }

    bool run(const DbWork& work) {
        // An exception leaving the thread function would end the process, so it stops here and
        // counts as a failure.
        try {
            return work(db.get());
        } catch (const std::exception& e) {
            ZV_DB_LOG_ERROR(std::string("a job failed with an exception: ") + e.what() + " in " + path);
        } catch (...) { ZV_DB_LOG_ERROR("a job failed with an exception in " + path); }
        return false;
    }

    void reopen() {
        if (!db) return;
        // The flags live in the connection object, so they are read before it goes.
        const int flags = db->openFlags();
        db.reset();
        std::string error;
        db = MSDatabase::openWithPath(path, flags, &error);
        if (!db) ZV_DB_LOG_ERROR("can not open database " + path + " again: " + error);
    }

    // After a job that found the file damaged (worker thread).
    void repairIfDamaged() {
        // The mark goes with the old connection, so a fresh one does not repeat the repair.
        if (!db || !db->sawCorruption()) return;
        if (db->openFlags() & SQLITE_OPEN_READWRITE) {
            const int flags = db->openFlags();
            db.reset();  // nothing may hold the file while it is replaced
            const MSDbSalvage salvage = salvageDamagedDatabase(path);
            ZV_DB_LOG_ERROR(salvage.describe(path));
            std::string error;
            db = MSDatabase::openWithPath(path, flags, &error);
            if (!db) {
                ZV_DB_LOG_ERROR("can not open database " + path + " after the repair: " + error);
                return;
            }
            // Goes through run, so an exception in the callback is logged and the worker carries
            // on.
            if (afterRepair)
                run([this](MSDatabase* c) {
                    afterRepair(c);
                    return true;
                });
        } else {
            reopen();
        }
    }

    // The worker holds its own reference, so the state outlives a queue
    // destroyed from one of its jobs until the loop has ended.
    static void loop(std::shared_ptr<State> self) {
        t_currentQueue = self.get();
        std::unique_lock<std::mutex> lock(self->mutex);
        for (;;) {
            if (self->entries.empty()) {
                self->running = false;
                self->idle.notify_all();
                // Tested only with no entries left, so jobs queued before destruction still run.
                if (self->stopping) break;
                self->sleeping = true;
                self->wake.wait(lock, [&] { return !self->entries.empty() || self->stopping; });
                self->sleeping = false;
                continue;
            }
            Entry entry = std::move(self->entries.front());
            self->entries.pop_front();
            self->running = true;
            // Unlocked while the job runs, so other threads and the job itself can push entries.
            lock.unlock();
            const bool ok = entry.work ? self->run(entry.work) : true;
            // Repair comes before the report, so a waiting caller returns after the connection has
            // been replaced. The result stays the job's own, and the job is not run again.
            self->repairIfDamaged();
            if (entry.done) entry.done(ok);
            if (entry.completion) {
                platform::RunLoop::main().post([completion = std::move(entry.completion), ok] { completion(ok); });
            }
            entry = Entry();  // the job's captures go before the queue counts as idle
            lock.lock();
        }
        lock.unlock();
        t_currentQueue = nullptr;
        self->db.reset();
    }
};

std::unique_ptr<MSDatabaseQueue> MSDatabaseQueue::databaseQueueWithPath(const std::string& path, int flags,
                                                                        std::string* error) {
    std::unique_ptr<MSDatabase> db = MSDatabase::openWithPath(path, flags, error);
    if (!db) return nullptr;
    return std::unique_ptr<MSDatabaseQueue>(new MSDatabaseQueue(std::move(db), path));
}

MSDatabaseQueue::MSDatabaseQueue(std::unique_ptr<MSDatabase> db, std::string path) : state_(std::make_shared<State>()) {
    state_->db = std::move(db);
    state_->path = std::move(path);
    // Started last, because the worker uses db and path without the lock.
    thread_ = std::thread(&State::loop, state_);
}

MSDatabaseQueue::~MSDatabaseQueue() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Set under the mutex, or the worker could miss it between testing its condition and
        // falling asleep.
        state_->stopping = true;
    }
    state_->wake.notify_all();
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Destroyed from one of its own jobs: the loop still runs below this
        // call. It keeps the state alive, finishes the queue and closes the
        // connection when it ends.
        thread_.detach();
    } else {
        thread_.join();
    }
}

void MSDatabaseQueue::setAfterRepair(std::function<void(MSDatabase*)> afterRepair) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->afterRepair = std::move(afterRepair);
}

void MSDatabaseQueue::reopenConnection() {
    State* st = state_.get();
    // Queued like a job, so earlier jobs finish on the old connection. A plain pointer is enough,
    // as the worker holds the state while it runs entries; a shared one kept in the state's own
    // entries would form a cycle.
    state_->push(State::Entry{[st](MSDatabase*) {
                                  st->reopen();
                                  return true;
                              },
                              nullptr, nullptr});
}

bool MSDatabaseQueue::isCurrent() const { return t_currentQueue == state_.get(); }

const std::string& MSDatabaseQueue::path() const { return state_->path; }

bool MSDatabaseQueue::runNow(DbWork work) {
    // Waiting here on the worker thread would mean waiting for itself.
    if (isCurrent()) {
        ZV_DB_LOG_ERROR("synchronous job refused: called from a job of the same queue (" + state_->path + ")");
        return false;
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool ok = false;
    state_->push(State::Entry{std::move(work), nullptr, [&](bool result) {
                                  // Notifying under the lock keeps the waiter from returning, and
                                  // destroying m and cv on its stack, before notify_all is done.
                                  std::lock_guard<std::mutex> l(m);
                                  ok = result;
                                  done = true;
                                  cv.notify_all();
                              }});
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return done; });
    return ok;
}

bool MSDatabaseQueue::inDatabase(const Job& job) {
    // Capturing by reference works because runNow does not return while the job is pending; the
    // asynchronous calls move the job in instead.
    return runNow([&job](MSDatabase* db) { return runDbJob(db, job); });
}

bool MSDatabaseQueue::inTransaction(const TransactionJob& job) {
    return runNow([&job](MSDatabase* db) { return runDbTransaction(db, job, false); });
}

bool MSDatabaseQueue::inDeferredTransaction(const TransactionJob& job) {
    return runNow([&job](MSDatabase* db) { return runDbTransaction(db, job, true); });
}

void MSDatabaseQueue::inAsyncDatabase(Job job) { inAsyncDatabase(std::move(job), nullptr); }

void MSDatabaseQueue::inAsyncDatabase(Job job, Completion completion) {
    state_->push(State::Entry{[job = std::move(job)](MSDatabase* db) { return runDbJob(db, job); },
                              std::move(completion), nullptr});
}

void MSDatabaseQueue::inAsyncTransaction(TransactionJob job, Completion completion) {
    state_->push(State::Entry{[job = std::move(job)](MSDatabase* db) { return runDbTransaction(db, job, false); },
                              std::move(completion), nullptr});
}

void MSDatabaseQueue::inAsyncDeferredTransaction(TransactionJob job, Completion completion) {
    state_->push(State::Entry{[job = std::move(job)](MSDatabase* db) { return runDbTransaction(db, job, true); },
                              std::move(completion), nullptr});
}

void MSDatabaseQueue::waitIdle() {
    // Inside a job, running stays true, so the wait would never end. For other callers,
    // completions posted to the main loop may still be pending when this returns.
    if (isCurrent()) return;
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->idle.wait(lock, [this] { return state_->entries.empty() && !state_->running; });
}
