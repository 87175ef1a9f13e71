/*
 * Keeps one instance of each screen hook for the process; the accessors return references to the
 * same objects that setPushServiceDelegate and sendEvent call, so both routes share their state.
 */
#include "shell/base/zv_screen_services.h"

namespace {
ZVScreenHooks::PushDelegateHook gScreenPushDelegate{"ZVScreenHooks.setPushServiceDelegate"};
ZVScreenHooks::EventHook gScreenEvent{"ZVScreenHooks.sendEvent"};
}  // namespace

ZVScreenHooks::PushDelegateHook& ZVScreenHooks::pushServiceDelegateHook() { return gScreenPushDelegate; }

ZVScreenHooks::EventHook& ZVScreenHooks::eventHook() { return gScreenEvent; }

void ZVScreenHooks::setPushServiceDelegate(std::weak_ptr<ZVPushServiceDelegate> delegate) {
    gScreenPushDelegate(std::move(delegate));
}

void ZVScreenHooks::sendEvent(const std::string& eventId) { gScreenEvent(eventId); }
