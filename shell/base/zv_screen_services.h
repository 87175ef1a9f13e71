#pragma once
// What the base screens ask of the parts of the shell that are made after
// them (the push router, the analytics front, the root tab bar). Those parts
// wire the hooks at start-up; until then the calls are skipped.
#include <functional>
#include <memory>
#include <string>

#include "platform/runtime/json.h"

namespace platform::ui {
class ViewController;
}

// Posted by a screen when it appears or disappears; object: std::string "YES"
// (hide the app's tab bar) or "NO" (show it). The root tab bar follows it.
inline constexpr const char* kHiddenTabBarViewNotification = "HiddenTabBarView";

// A screen that takes pushes itself while it is visible.
class ZVPushServiceDelegate {
public:
    virtual ~ZVPushServiceDelegate() = default;
    // True when the screen handled the payload itself.
    virtual bool didReceivePushInfo(const Json& payload) = 0;
    // The screen that registered.
    virtual std::shared_ptr<platform::ui::ViewController> didReceivePushObject() = 0;
};

struct ZVScreenServices {
    // The push router's setPushServiceDelegate: an empty pointer clears the
    // registered screen. The router should keep the screen weakly.
    std::function<void(std::weak_ptr<ZVPushServiceDelegate>)> setPushServiceDelegate;
    // One analytics event by its id ("dialogLogin").
    std::function<void(const std::string& eventId)> sendEvent;
};

// The hooks every base screen uses (one set per process).
class ZVScreenHooks {
public:
    static void setServices(ZVScreenServices services);
    static const ZVScreenServices& services();
    static void setPushServiceDelegate(std::weak_ptr<ZVPushServiceDelegate> delegate);
    static void sendEvent(const std::string& eventId);
};
