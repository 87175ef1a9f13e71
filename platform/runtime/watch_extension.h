#pragma once
#include <optional>

#include "platform/runtime/json.h"

namespace platform {

// The app's watch extension: it asks the phone app (the application
// delegate's watch request) and waits for the reply. Main thread.
class WatchExtension {
public:
    // The app's reply; none when it gave none. A second reply is dropped.
    static std::optional<Json> openParentApplication(const Json& userInfo);
};

}  // namespace platform
