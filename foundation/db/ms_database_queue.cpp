#include "foundation/db/ms_database_queue.h"

#include "foundation/db/db_log.h"
#include "foundation/db/ms_database.h"
#include "platform/runtime/run_loop.h"

namespace {
thread_local const MSDatabaseQueue* t_current = nullptr;
}

std::unique_ptr<MSDatabaseQueue> MSDatabaseQueue::databaseQueueWithPath(const std::string& path, int flags,
                                                                        std::string* error) {
    std::unique_ptr<MSDatabase> db = MSDatabase::openWithPath(path, flags, error);
    if (!db) return nullptr;
    return std::unique_ptr<MSDatabaseQueue>(new MSDatabaseQueue(std::move(db), path));
}

MSDatabaseQueue::MSDatabaseQueue(std::unique_ptr<MSDatabase> db, std::string path)
    : db_(std::move(db)), path_(std::move(path)) {
    thread_ = std::thread([this] { loop(); });
}

MSDatabaseQueue::~MSDatabaseQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
    db_.reset();
}

bool MSDatabaseQueue::isCurrent() const { return t_current == this; }

void MSDatabaseQueue::push(Entry entry) {
    bool wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(std::move(entry));
        wake = sleeping_;
    }
    // The worker only waits when it has found nothing to do, so a busy
    // worker costs the producer no wake-up call.
    if (wake) wake_.notify_one();
}

void MSDatabaseQueue::loop() {
    t_current = this;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (entries_.empty()) {
            running_ = false;
            idle_.notify_all();
            if (stopping_) return;
            sleeping_ = true;
            wake_.wait(lock, [this] { return !entries_.empty() || stopping_; });
            sleeping_ = false;
            continue;
        }
        Entry entry = std::move(entries_.front());
        entries_.pop_front();
        running_ = true;
        lock.unlock();
        if (entry.job) entry.job(db_.get());
        if (entry.completion) platform::RunLoop::main().post(std::move(entry.completion));
        entry = Entry();  // the job's captures go before the queue counts as idle
        lock.lock();
    }
}

bool MSDatabaseQueue::inDatabase(const Job& job) {
    if (isCurrent()) {
        ZV_DB_LOG_ERROR("synchronous job refused: called from a job of the same queue (" + path_ + ")");
        return false;
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    push(Entry{[&](MSDatabase* db) {
                   job(db);
                   std::lock_guard<std::mutex> l(m);
                   done = true;
                   cv.notify_all();
               },
               nullptr});
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return done; });
    return true;
}

void MSDatabaseQueue::runTransaction(MSDatabase* db, const TransactionJob& job, bool deferred) {
    if (!db) {
        bool rollback = false;
        job(nullptr, &rollback);
        return;
    }
    bool begun = deferred ? db->beginDeferredTransaction() : db->beginTransaction();
    bool rollback = false;
    job(db, &rollback);
    if (!begun) return;
    if (rollback) {
        db->rollback();
    } else if (!db->commit()) {
        db->rollback();
    }
}

bool MSDatabaseQueue::inTransaction(const TransactionJob& job) {
    return inDatabase([&](MSDatabase* db) { runTransaction(db, job, false); });
}

bool MSDatabaseQueue::inDeferredTransaction(const TransactionJob& job) {
    return inDatabase([&](MSDatabase* db) { runTransaction(db, job, true); });
}

void MSDatabaseQueue::inAsyncDatabase(Job job) { push(Entry{std::move(job), nullptr}); }

void MSDatabaseQueue::inAsyncDatabase(Job job, Completion completion) {
    push(Entry{std::move(job), std::move(completion)});
}

void MSDatabaseQueue::inAsyncTransaction(TransactionJob job, Completion completion) {
    push(Entry{[job = std::move(job)](MSDatabase* db) { runTransaction(db, job, false); }, std::move(completion)});
}

void MSDatabaseQueue::inAsyncDeferredTransaction(TransactionJob job, Completion completion) {
    push(Entry{[job = std::move(job)](MSDatabase* db) { runTransaction(db, job, true); }, std::move(completion)});
}

void MSDatabaseQueue::waitIdle() {
    if (isCurrent()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return entries_.empty() && !running_; });
}
