/*
 * Hands a watch request to the application and returns the first reply that came in before the
 * delivering call returned, or none.
 */
#include "platform/runtime/watch_extension.h"

#include <memory>

#include "platform/runtime/application.h"

namespace platform {

std::optional<Json> WatchExtension::openParentApplication(const Json& userInfo) {
    // Shared with the callback, so a reply that comes after the return still writes to live
    // memory.
    auto answer = std::make_shared<std::optional<Json>>();
    Application::shared().deliverWatchKitExtensionRequest(userInfo, [answer](const Json& reply) {
        if (!answer->has_value()) *answer = reply;
    });
    return *answer;
}

}  // namespace platform
