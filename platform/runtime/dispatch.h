#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// A labelled serial queue on its own thread: jobs run one at a time in
// submission order.
class SerialQueue {
public:
    using Job = std::function<void()>;
    explicit SerialQueue(std::string label);
    ~SerialQueue();  // runs what is queued, then joins
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(Job job);
    // Runs the job on the queue and waits for it. Called from the queue's own
    // thread it would dead-lock: it refuses instead and returns false.
    bool sync(const Job& job);
    bool isCurrent() const;
    // Blocks until every job submitted so far has run.
    void waitIdle();
    const std::string& label() const { return label_; }

private:
    void loop();
    std::string label_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable idleCv_;
    std::deque<Job> jobs_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

enum class QueuePriority { High, Default, Low, Background };

// The processors this process may run on (its affinity; at least 1): how
// many parts of one piece of work pay to run at once. On one, parts only
// take turns.
unsigned usableProcessors();

// Concurrent global queues (thread pools).
class GlobalQueue {
public:
    using Job = std::function<void()>;
    static GlobalQueue& get(QueuePriority priority);
    static GlobalQueue& high() { return get(QueuePriority::High); }
    static GlobalQueue& defaultPriority() { return get(QueuePriority::Default); }

    void async(Job job);
    void waitIdle();

private:
    explicit GlobalQueue(size_t threads);
    void loop();
    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable idleCv_;
    std::deque<Job> jobs_;
    size_t busy_ = 0;
    std::vector<std::thread> threads_;
};

// Hook for the rare platform-level complaints (a refused sync, ...). Writes
// to stderr until the app installs its logger.
void setDiagnosticSink(std::function<void(const std::string&)> sink);
void diagnostic(const std::string& message);

}  // namespace platform
