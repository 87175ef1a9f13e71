#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/im/im_types.h"

namespace platform {
class Timer;
}

// The voice calls of one IM client. The two clients signal a call to each
// other with small stanzas of their own: the caller's "offer", the callee's
// "ringing" once its phone knows of the call, "answer", and "end" from
// either side with its reason. There is no media. The sessions, their
// timers and the delegates live on the main thread; the client carries the
// signals and hands over those it received from a user of its own host.
namespace platform::im {

class ImCallDelegate;

struct ImCallSignal {
    std::string sessionId;
    std::string action;  // kOffer, kRinging, kAnswer, kEnd
    int reason = ImCallReason::None;

    static constexpr const char* kOffer = "offer";
    static constexpr const char* kRinging = "ringing";
    static constexpr const char* kAnswer = "answer";
    static constexpr const char* kEnd = "end";
};

class ImCalls : public std::enable_shared_from_this<ImCalls> {
public:
    // Sends a signal to a user (from the main thread; the client's thread
    // writes it, an "end" waits for the next connection when there is none).
    using Send = std::function<void(const std::string& peer, const ImCallSignal& signal)>;

    explicit ImCalls(Send send);
    ~ImCalls();

    // How long a caller waits for the other phone to ring, and then for the
    // answer (the callee rings a little longer, in case the caller's end is lost).
    void setTimeouts(double connectSeconds, double ringSeconds);

    // Status events go to these, held weakly, each in a task of its own on
    // the main loop.
    void addDelegate(const std::shared_ptr<ImCallDelegate>& delegate);
    void removeDelegate(const ImCallDelegate* delegate);

    std::optional<ImCallSession> session(const std::string& sessionId) const;
    // The calls not over yet.
    std::vector<ImCallSession> sessions() const;

    // The user's own actions. A new call is refused while another is on.
    std::optional<ImCallSession> makeCall(const std::string& chatter, std::optional<ImError>* error);
    std::optional<ImError> answer(const std::string& sessionId);
    std::optional<ImError> end(const std::string& sessionId, int reason);

    // A signal from `peer`, a user of the client's own host.
    void onSignal(const std::string& peer, const ImCallSignal& signal);
    // The server could not deliver the offer of this call.
    void onOfferBounced(const std::string& sessionId);
    // Every call ends with the error (the connection went, the user signed
    // off); the peers are told the call is over.
    void endAll(const ImError& error);

private:
    struct Call {
        ImCallSession session;
        std::shared_ptr<Timer> timer;
    };
    void arm(Call& call, double seconds, int reason);
    // The call is over, for `reason`; the peer is sent an end with its own
    // reason when one is given.
    void finish(const std::string& sessionId, int reason, std::optional<ImError> error, std::optional<int> peerReason);
    void notify(const ImCallSession& session, int reason, std::optional<ImError> error);

    Send send_;
    double connectSeconds_ = 15;
    double ringSeconds_ = 45;
    std::map<std::string, Call> calls_;
    std::vector<std::weak_ptr<ImCallDelegate>> delegates_;
};

}  // namespace platform::im
