/*
 * Climbs the nextResponder links, testing each with dynamic_cast, and stops at the first handler;
 * passing on enters the same walk one link higher, so a handler isn't given its own event again.
 */
#include "chat/bubbles/chat_router.h"

#include "platform/ui/responder.h"

void routerEventWithName(platform::ui::Responder& from, const std::string& name, const RouterUserInfo& userInfo) {
    for (platform::ui::Responder* r = &from; r; r = r->nextResponder()) {
        if (auto* handler = dynamic_cast<RouterEventResponder*>(r)) {
            handler->routerEventWithName(name, userInfo);
            return;
        }
    }
}

void routerEventPassOn(platform::ui::Responder& handler, const std::string& name, const RouterUserInfo& userInfo) {
    if (auto* next = handler.nextResponder()) routerEventWithName(*next, name, userInfo);
}
