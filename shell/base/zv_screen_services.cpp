#include "shell/base/zv_screen_services.h"

namespace {
ZVScreenServices& hooks() {
    static ZVScreenServices s;
    return s;
}
}  // namespace

void ZVScreenHooks::setServices(ZVScreenServices services) { hooks() = std::move(services); }

const ZVScreenServices& ZVScreenHooks::services() { return hooks(); }

void ZVScreenHooks::setPushServiceDelegate(std::weak_ptr<ZVPushServiceDelegate> delegate) {
    if (hooks().setPushServiceDelegate) hooks().setPushServiceDelegate(std::move(delegate));
}

void ZVScreenHooks::sendEvent(const std::string& eventId) {
    if (hooks().sendEvent) hooks().sendEvent(eventId);
}
