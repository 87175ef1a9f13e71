#pragma once
#include <map>
#include <optional>
#include <string>

namespace platform {

// The system's record of the app's Today widgets: whether each extension
// (by its bundle identifier) has content to show. Main thread.
class WidgetCenter {
public:
    static WidgetCenter& shared();
    void setHasContent(bool hasContent, const std::string& bundleIdentifier);
    // Nothing while the app never told it.
    std::optional<bool> hasContent(const std::string& bundleIdentifier) const;
    void reset() { flags_.clear(); }

private:
    std::map<std::string, bool> flags_;
};

}  // namespace platform
