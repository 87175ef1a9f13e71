#pragma once
#include <memory>

#include "platform/runtime/json.h"

// What the endpoint managers change in the app's state: the sign-out clears
// the signed-in state, the device user id is stored as the app's user id.
// The managers reach the app hub only through this port; the hub-backed port
// is installed unless a test or an embedding installs another. Main thread.
class ZVAppStatePort {
public:
    virtual ~ZVAppStatePort() = default;
    // Removes the signed-in flag and the user id (ZVAppInstance::removeLogin)
    // and clears the shared user model, the identity of every request.
    virtual void removeLogin() = 0;
    // Stores the id as the app's user id; what is no whole-number id is refused.
    virtual bool setUserId(const Json& userId) = 0;

    // The installed port (the hub-backed one until another is installed).
    static ZVAppStatePort& current();
    // nullptr puts the hub-backed port back.
    static void install(std::shared_ptr<ZVAppStatePort> port);
};
