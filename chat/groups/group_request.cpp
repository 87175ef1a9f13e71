#include "chat/groups/group_request.h"

#include <utility>

#include "platform/runtime/main_thread.h"
#include "platform/runtime/run_loop.h"

GroupRequest::~GroupRequest() { cancel(); }

std::uint64_t GroupRequest::begin(std::function<void()> timedOut, double seconds) {
    platform::requireMainThread("GroupRequest::begin");
    cancel();
    busy_ = true;
    const std::uint64_t ticket = ++ticket_;
    // The limit's callback runs on the main loop, where the owner lives; the
    // owner cancels it when it goes, so the callback never outlives it.
    limit_ = platform::RunLoop::main().postAfter(seconds, [this, ticket, timedOut = std::move(timedOut)] {
        if (!finish(ticket)) return;
        if (timedOut) timedOut();
    });
    return ticket;
}

bool GroupRequest::finish(std::uint64_t ticket) {
    platform::requireMainThread("GroupRequest::finish");
    if (!busy_ || ticket != ticket_) return false;
    busy_ = false;
    if (auto limit = std::exchange(limit_, nullptr)) limit->invalidate();
    return true;
}

void GroupRequest::cancel() {
    busy_ = false;
    ++ticket_;
    if (auto limit = std::exchange(limit_, nullptr)) limit->invalidate();
}
