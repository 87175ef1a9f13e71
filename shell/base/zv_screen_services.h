#pragma once
// What the base screens ask of the parts of the shell that are made after
// them (the push router, the analytics front). The app's wiring fills both
// hooks at launch (app/wiring); the launch's check stops on an empty one.
#include <functional>
#include <memory>
#include <string>

#include "foundation/hooks/zv_hook.h"
#include "platform/runtime/json.h"

namespace platform::ui {
class ViewController;
}

// Posted by a screen when it appears or disappears; object: std::string "YES"
// (hide the app's tab bar) or "NO" (show it). The root tab bar follows it.
inline constexpr const char* kHiddenTabBarViewNotification = "HiddenTabBarView";
// Posted by a sign-in screen the push router opened for a push, once the
// user has signed in there: the router opens the push's screen.
inline constexpr const char* kPushSignInDoneNotification = "ZVPushSignInDone";

// A screen that takes pushes itself while it is visible.
class ZVPushServiceDelegate {
public:
    virtual ~ZVPushServiceDelegate() = default;
    // True when the screen handled the payload itself.
    virtual bool didReceivePushInfo(const Json& payload) = 0;
    // The screen that registered.
    virtual std::shared_ptr<platform::ui::ViewController> didReceivePushObject() = 0;
};

// The hooks every base screen uses (one set per process).
class ZVScreenHooks {
public:
    // The push router's setPushServiceDelegate: an empty pointer clears the
    // registered screen. The router keeps the screen weakly.
    using PushDelegateHook = ZVHook<void(std::weak_ptr<ZVPushServiceDelegate>)>;
    // One analytics event by its id ("dialogLogin").
    using EventHook = ZVHook<void(const std::string& eventId)>;
    static PushDelegateHook& pushServiceDelegateHook();
    static EventHook& eventHook();
    static void setPushServiceDelegateHook(PushDelegateHook::Function hook) {
        pushServiceDelegateHook() = std::move(hook);
    }
    static void setEventHook(EventHook::Function hook) { eventHook() = std::move(hook); }

    static void setPushServiceDelegate(std::weak_ptr<ZVPushServiceDelegate> delegate);
    static void sendEvent(const std::string& eventId);
};
