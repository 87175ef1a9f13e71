#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::telephony {

enum class CallState { Dialing, Incoming, Connected, Disconnected };

struct Call {
    std::string callID;
    CallState state = CallState::Disconnected;
    // "Call <id> [CallStateIncoming]": the state's name in brackets.
    std::string description() const;
    static const char* stateName(CallState s);  // "CallStateIncoming", ...
};

// The phone's call centre: every change of a call is handed to the event
// handler of every live centre, on a thread of the telephony service (not
// the main thread). The device (and tests) drive calls with the static
// operations, which return once every handler has run.
class CallCenter {
public:
    using EventHandler = std::function<void(const Call&)>;

    CallCenter();
    ~CallCenter();
    CallCenter(const CallCenter&) = delete;
    CallCenter& operator=(const CallCenter&) = delete;

    // Set before calls arrive; replaced under a lock, so any thread.
    void setCallEventHandler(EventHandler handler);

    // Calls not yet disconnected.
    static std::vector<Call> currentCalls();

    // The phone rings, is answered, dials out, hangs up.
    static Call incomingCall(const std::string& callID = "");
    static void connect(const std::string& callID);
    static Call dial(const std::string& callID = "");
    static void disconnect(const std::string& callID);
    // Any state change of a call (made when new).
    static void deliver(const std::string& callID, CallState state);
    // Forgets every call (between tests); handlers stay.
    static void reset();

    struct Shared;  // the handler, shared with deliveries in flight

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace platform::telephony
