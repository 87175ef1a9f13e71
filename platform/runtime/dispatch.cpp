/*
 * Runs jobs on background threads, either one at a time on a labelled queue or side by side in
 * four shared pools, and routes diagnostic messages. Both queue kinds work alike: async() appends
 * under the mutex and wakes a thread, and loop() takes a job out, runs it unlocked and then
 * signals idleness. The serial queue also marks its thread, which is how sync() and waitIdle()
 * notice that they are called from inside a job.
 */
#include "platform/runtime/dispatch.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>

namespace platform {

namespace {
// Set once by a serial queue's loop() and null on other threads, so isCurrent() needs no lock.
thread_local const SerialQueue* t_currentQueue = nullptr;

std::mutex g_sinkMutex;
std::function<void(const std::string&)>& sinkSlot() {
    static std::function<void(const std::string&)> s;
    return s;
}
}  // namespace

void setDiagnosticSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    sinkSlot() = std::move(sink);
}

void diagnostic(const std::string& message) {
    std::function<void(const std::string&)> s;
    {
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        // The sink is copied and then called outside the lock, so it may itself call diagnostic()
        // or setDiagnosticSink() without blocking on this mutex.
        s = sinkSlot();
    }
    if (s) {
        s(message);
    } else {
        std::fprintf(stderr, "[platform] %s\n", message.c_str());
    }
}

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
    // Started in the body, once all members exist, because loop() uses the mutex and the job list
    // at once.
    thread_ = std::thread([this] { loop(); });
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
}

void SerialQueue::loop() {
    t_currentQueue = this;
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            cv_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
            // Stopping alone does not end the loop: jobs still queued are run first.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            // Set under the same lock as the pop; otherwise waitIdle() could see an empty list
            // while this job is still to run.
            running_ = true;
        }
        job();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            running_ = false;
            if (jobs_.empty()) idleCv_.notify_all();
        }
    }
}

void SerialQueue::async(Job job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
}

bool SerialQueue::sync(const Job& job) {
    if (isCurrent()) {
        diagnostic("sync on queue '" + label_ + "' from its own thread refused");
        return false;
    }
    std::mutex m;
    std::condition_variable done;
    bool finished = false;
    async([&] {
        job();
        std::lock_guard<std::mutex> lock(m);
        finished = true;
        // Notified with the lock held, so the waiter cannot return and destroy these locals before
        // the call is over.
        done.notify_all();
    });
    std::unique_lock<std::mutex> lock(m);
    done.wait(lock, [&] { return finished; });
    return true;
}

bool SerialQueue::isCurrent() const { return t_currentQueue == this; }

void SerialQueue::waitIdle() {
    if (isCurrent()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    idleCv_.wait(lock, [this] { return jobs_.empty() && !running_; });
}

unsigned usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

GlobalQueue::GlobalQueue(size_t threads) {
    for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(); });
    for (auto& t : threads_) t.detach();  // process-long, like the platform's pools
}

GlobalQueue& GlobalQueue::get(QueuePriority priority) {
    // One processor gives 2 threads, three give 3 and eight give 4; an unknown count, reported as
    // 0, gives 2.
    size_t n = std::max<size_t>(2, std::min<size_t>(4, std::thread::hardware_concurrency()));
    // The order must match QueuePriority, whose value is the index. The pools are never deleted,
    // since their detached threads go on using them.
    static GlobalQueue* queues[4] = {new GlobalQueue(n), new GlobalQueue(n), new GlobalQueue(2), new GlobalQueue(2)};
    return *queues[static_cast<int>(priority)];
}

void GlobalQueue::loop() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            cv_.wait(lock, [this] { return !jobs_.empty(); });
            job = std::move(jobs_.front());
            jobs_.pop_front();
            ++busy_;
        }
        job();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
            if (jobs_.empty() && busy_ == 0) idleCv_.notify_all();
        }
    }
}

void GlobalQueue::async(Job job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
}

void GlobalQueue::waitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    // busy_ counts jobs taken but not finished, so a job must not wait here for its own pool.
    idleCv_.wait(lock, [this] { return jobs_.empty() && busy_ == 0; });
}

}  // namespace platform
