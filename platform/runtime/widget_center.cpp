/*
 * Keeps one content flag per bundle identifier in a process-wide map: a later set replaces the
 * earlier one, and an identifier never set reads as none, not false.
 */
#include "platform/runtime/widget_center.h"

namespace platform {

WidgetCenter& WidgetCenter::shared() {
    static WidgetCenter center;
    return center;
}

void WidgetCenter::setHasContent(bool hasContent, const std::string& bundleIdentifier) {
    flags_[bundleIdentifier] = hasContent;
}

std::optional<bool> WidgetCenter::hasContent(const std::string& bundleIdentifier) const {
    auto it = flags_.find(bundleIdentifier);
    if (it == flags_.end()) return std::nullopt;
    return it->second;
}

}  // namespace platform
