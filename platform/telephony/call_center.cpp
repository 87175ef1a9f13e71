/*
 * Keeps one process-wide registry of live centres and open calls, and announces call changes to
 * the centres' handlers. Dialing, ringing, answering and hanging up all go through deliver(),
 * which updates the registry under its lock, takes a snapshot of the centres and then runs their
 * handlers on a separate thread that it waits for. A centre and its deliveries share the handler
 * through a small locked object, so a centre can go away while an event is under way.
 */
#include "platform/telephony/call_center.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/runtime/device.h"

namespace platform::telephony {

struct CallCenter::Shared {
    std::mutex mutex;
    EventHandler handler;
};

namespace {

struct Registry {
    std::mutex mutex;
    // Weak, so that the registry does not keep a destroyed centre's handler object alive.
    std::vector<std::weak_ptr<CallCenter::Shared>> centres;
    std::vector<Call> calls;
    std::mutex deliveryMutex;  // one event at a time, in order
    std::atomic<unsigned> nextId{1};
};

// Never destroyed: a centre held by a shared instance can end after this
// file's statics, at exit, and still unregisters itself here.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

}  // namespace

const char* Call::stateName(CallState s) {
    switch (s) {
        case CallState::Dialing: return "CallStateDialing";
        case CallState::Incoming: return "CallStateIncoming";
        case CallState::Connected: return "CallStateConnected";
        case CallState::Disconnected: return "CallStateDisconnected";
    }
    // Reached just for a value outside the enumeration.
    return "";
}

std::string Call::description() const { return "Call " + callID + " [" + stateName(state) + "]"; }

CallCenter::CallCenter() : shared_(std::make_shared<Shared>()) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.centres.push_back(shared_);
}

CallCenter::~CallCenter() {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        // Emptied first, so a delivery that holds this object but has not come to it yet finds no
        // handler to call.
        shared_->handler = nullptr;
    }
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto& c = r.centres;
    c.erase(std::remove_if(c.begin(), c.end(),
                           [&](const std::weak_ptr<Shared>& w) { return w.expired() || w.lock() == shared_; }),
            c.end());
}

void CallCenter::setCallEventHandler(EventHandler handler) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->handler = std::move(handler);
}

std::vector<Call> CallCenter::currentCalls() {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.calls;
}

void CallCenter::deliver(const std::string& callID, CallState state) {
    auto& r = registry();
    Call call{callID, state};
    std::vector<std::shared_ptr<Shared>> targets;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = std::find_if(r.calls.begin(), r.calls.end(), [&](const Call& c) { return c.callID == callID; });
        if (state == CallState::Disconnected) {
            // Hanging up an unknown call changes nothing in the list, but the event is still
            // announced.
            if (it != r.calls.end()) r.calls.erase(it);
        } else if (it != r.calls.end()) {
            it->state = state;
        } else {
            r.calls.push_back(call);
        }
        // Set under the same lock as the list. With two calls open, the flag stays true until the
        // second one ends.
        Device::current().phoneCallInProgress = !r.calls.empty();
        for (auto& w : r.centres)
            if (auto s = w.lock()) targets.push_back(std::move(s));
    }
    // Held until the worker is joined, so a handler must not start another delivery itself: it
    // would wait for a lock that waits for it. Reading currentCalls() from a handler works, as the
    // registry's lock is already released.
    std::lock_guard<std::mutex> order(r.deliveryMutex);
    std::thread worker([targets = std::move(targets), call] {
        for (const auto& s : targets) {
            EventHandler h;
            {
                std::lock_guard<std::mutex> lock(s->mutex);
                // Copied under the lock and called outside it, so a handler may replace itself
                // through setCallEventHandler.
                h = s->handler;
            }
            if (h) h(call);
        }
    });
    worker.join();
}

Call CallCenter::incomingCall(const std::string& callID) {
    // An empty id gets a generated one, "call-1" first; dial() draws on the same counter.
    std::string id = callID.empty() ? "call-" + std::to_string(registry().nextId++) : callID;
    deliver(id, CallState::Incoming);
    return Call{id, CallState::Incoming};
}

void CallCenter::connect(const std::string& callID) { deliver(callID, CallState::Connected); }

Call CallCenter::dial(const std::string& callID) {
    std::string id = callID.empty() ? "call-" + std::to_string(registry().nextId++) : callID;
    deliver(id, CallState::Dialing);
    return Call{id, CallState::Dialing};
}

void CallCenter::disconnect(const std::string& callID) { deliver(callID, CallState::Disconnected); }

// Handlers are not told, and the id counter runs on, so generated ids do not repeat after a reset.
void CallCenter::reset() {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.calls.clear();
}

}  // namespace platform::telephony
