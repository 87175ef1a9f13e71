/*
 * Keeps one position per process in a function-local static, created on demand; pointers handed
 * out before a reset keep the old object.
 */
#include "recording/recorder/zv_location_holder.h"

namespace {
std::shared_ptr<ZVLocationModel>& slot() {
    static std::shared_ptr<ZVLocationModel> location;
    return location;
}
}  // namespace

std::shared_ptr<ZVLocationModel> ZVLocationHolder::getLocation() {
    auto& location = slot();
    if (!location) location = std::make_shared<ZVLocationModel>();
    return location;
}

void ZVLocationHolder::resetForTesting() { slot().reset(); }
