/*
 * Numbers come from one atomic counter shared by the process, while each object keeps its own
 * pending set per label.
 */
#include "shell/base/zv_request_tickets.h"

#include <atomic>

#include "api/kit/ms_base_result.h"

namespace {
std::atomic<std::int64_t> ticketsSerial{0};
}

std::int64_t ZVRequestTickets::unique() { return (++ticketsSerial) << 8; }

std::int64_t ZVRequestTickets::issue(int label) {
    // With the counter at 5 and label 2, the number is 5 * 256 + 2 = 1282.
    std::int64_t mid = ((++ticketsSerial) << 8) | (label & 0xff);
    pending_[label].insert(mid);
    return mid;
}

bool ZVRequestTickets::take(const MSBaseResult& result, int label) {
    auto it = pending_.find(label);
    if (it == pending_.end()) return false;
    return it->second.erase(result.mid) > 0;
}

bool ZVRequestTickets::awaiting(int label) const {
    auto it = pending_.find(label);
    return it != pending_.end() && !it->second.empty();
}
