#pragma once
// Work handed to a global queue that the caller waits for, in place of
// std::async (the app's threads are the named queues): get() returns the
// result, running the work on the calling thread when no queue thread has
// taken it yet, so a caller never waits on a busy pool (or on itself).
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/runtime/dispatch.h"

namespace platform {

template <class R>
class QueuedTask {
public:
    // On the queue; `fn` runs once, there or in get().
    QueuedTask(GlobalQueue& queue, std::function<R()> fn) : state_(std::make_shared<State>(std::move(fn))) {
        queue.async([state = state_] { state->runIfFree(); });
    }
    // Not queued: get() runs it (a caller with no thread to spare).
    explicit QueuedTask(std::function<R()> fn) : state_(std::make_shared<State>(std::move(fn))) {}

    R get() {
        state_->runIfFree();
        state_->wait();
        if (state_->error) std::rethrow_exception(state_->error);
        if constexpr (!std::is_void_v<R>) return std::move(*state_->value);
    }

private:
    struct State {
        explicit State(std::function<R()> f) : fn(std::move(f)) {}
        void runIfFree() {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (taken) return;
                taken = true;
            }
            try {
                if constexpr (std::is_void_v<R>) fn();
                else value.emplace(fn());
            } catch (...) { error = std::current_exception(); }
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            cv.notify_all();
        }
        void wait() {
            std::unique_lock<std::mutex> lock(mutex);
            cv.wait(lock, [this] { return done; });
        }
        std::function<R()> fn;
        std::mutex mutex;
        std::condition_variable cv;
        bool taken = false, done = false;
        std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
        std::exception_ptr error;
    };
    std::shared_ptr<State> state_;
};

}  // namespace platform
