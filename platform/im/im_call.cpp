/*
 * Runs the state machine of voice calls, keyed by session id in calls_, which holds a call only
 * until it is over. A call enters through makeCall or an incoming offer, moves on through answer
 * and onSignal, and leaves through finish, whether a user, the peer, a timer, a bounced offer or
 * endAll ends it. Changes are made to calls_ first; then the peer is signalled where it needs to
 * know, and notify queues the event for the delegates. Nothing here locks, so calls_ and
 * delegates_ must stay on one thread.
 */
#include "platform/im/im_call.h"

#include <algorithm>

#include "platform/im/im_client.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/run_loop.h"

namespace platform::im {

ImCalls::ImCalls(Send send) : send_(std::move(send)) {}

// Only the timers are stopped: no end goes to the peers and no delegate hears of it, so endAll has
// to come first where they should.
ImCalls::~ImCalls() {
    for (auto& [id, call] : calls_)
        if (call.timer) call.timer->invalidate();
}

// Timers already armed keep their old length; the new values count from the next arm.
void ImCalls::setTimeouts(double connectSeconds, double ringSeconds) {
    connectSeconds_ = connectSeconds;
    ringSeconds_ = ringSeconds;
}

void ImCalls::addDelegate(const std::shared_ptr<ImCallDelegate>& delegate) {
    // Adding a delegate twice leaves one entry, so it hears each event once.
    removeDelegate(delegate.get());
    delegates_.push_back(delegate);
}

void ImCalls::removeDelegate(const ImCallDelegate* delegate) {
    std::erase_if(delegates_, [&](const std::weak_ptr<ImCallDelegate>& w) {
        auto d = w.lock();
        // Entries whose delegate is gone are swept out along with the one asked for.
        return !d || d.get() == delegate;
    });
}

std::optional<ImCallSession> ImCalls::session(const std::string& sessionId) const {
    auto it = calls_.find(sessionId);
    if (it == calls_.end()) return std::nullopt;
    return it->second.session;
}

std::vector<ImCallSession> ImCalls::sessions() const {
    std::vector<ImCallSession> out;
    for (const auto& [id, call] : calls_) out.push_back(call.session);
    return out;
}

std::optional<ImCallSession> ImCalls::makeCall(const std::string& chatter, std::optional<ImError>* error) {
    if (!calls_.empty()) {
        if (error) *error = ImError{ImErrorCode::NotAllowed, "another call is on"};
        return std::nullopt;
    }
    Call call;
    call.session.sessionId = platform::crypto::uuidString();
    call.session.sessionChatter = chatter;
    call.session.status = ImCallStatus::Calling;
    call.session.type = ImCallType::Outgoing;
    arm(call, connectSeconds_, ImCallReason::Offline);
    // The copy is taken before the call is moved into the map, as it is still needed for the
    // signal, the event and the result.
    const ImCallSession session = call.session;
    calls_.emplace(session.sessionId, std::move(call));
    send_(chatter, ImCallSignal{session.sessionId, ImCallSignal::kOffer, ImCallReason::None});
    notify(session, ImCallReason::None, std::nullopt);
    return session;
}

std::optional<ImError> ImCalls::answer(const std::string& sessionId) {
    auto it = calls_.find(sessionId);
    if (it == calls_.end()) return ImError{ImErrorCode::NotFound, "no such call"};
    Call& call = it->second;
    if (call.session.type != ImCallType::Incoming || call.session.status != ImCallStatus::Ringing)
        return ImError{ImErrorCode::NotAllowed, "the call is not ringing here"};
    if (call.timer) call.timer->invalidate();
    // An answered call has no time limit: it lasts until one side ends it or endAll runs.
    call.timer.reset();
    call.session.status = ImCallStatus::Answered;
    send_(call.session.sessionChatter, ImCallSignal{sessionId, ImCallSignal::kAnswer, ImCallReason::None});
    notify(call.session, ImCallReason::None, std::nullopt);
    return std::nullopt;
}

std::optional<ImError> ImCalls::end(const std::string& sessionId, int reason) {
    if (!calls_.count(sessionId)) return ImError{ImErrorCode::NotFound, "no such call"};
    // The same reason goes to the own delegates and to the peer.
    finish(sessionId, reason, std::nullopt, reason);
    return std::nullopt;
}

void ImCalls::onSignal(const std::string& peer, const ImCallSignal& signal) {
    if (signal.sessionId.empty()) return;
    auto it = calls_.find(signal.sessionId);
    if (signal.action == ImCallSignal::kOffer) {
        if (it != calls_.end()) return;  // the same offer again
        // Two users who call each other at the same moment each have a call on, so each refuses
        // the other's offer and both calls end as busy.
        if (!calls_.empty()) {
            // One call at a time: the caller hears that this phone is busy.
            send_(peer, ImCallSignal{signal.sessionId, ImCallSignal::kEnd, ImCallReason::Busy});
            return;
        }
        Call call;
        call.session.sessionId = signal.sessionId;
        call.session.sessionChatter = peer;
        call.session.status = ImCallStatus::Ringing;
        call.session.type = ImCallType::Incoming;
        // With the defaults this is 15 + 45 = 60 seconds from the offer, while the caller gives up
        // 45 seconds after it hears the ringing.
        arm(call, connectSeconds_ + ringSeconds_, ImCallReason::NoResponse);
        const ImCallSession session = call.session;
        calls_.emplace(session.sessionId, std::move(call));
        send_(peer, ImCallSignal{session.sessionId, ImCallSignal::kRinging, ImCallReason::None});
        notify(session, ImCallReason::None, std::nullopt);
        return;
    }
    // Everything else belongs to a call with that very user.
    if (it == calls_.end() || it->second.session.sessionChatter != peer) return;
    Call& call = it->second;
    const bool outgoing = call.session.type == ImCallType::Outgoing;
    if (signal.action == ImCallSignal::kRinging) {
        // A repeated ringing must not start the wait anew, and a late one must not take an
        // answered call back to Ringing.
        if (!outgoing || call.session.status != ImCallStatus::Calling) return;
        call.session.status = ImCallStatus::Ringing;
        arm(call, ringSeconds_, ImCallReason::NoResponse);
        notify(call.session, ImCallReason::None, std::nullopt);
    } else if (signal.action == ImCallSignal::kAnswer) {
        // An answer is taken while still Calling too, since the ringing signal may not have come.
        if (!outgoing || call.session.status == ImCallStatus::Answered) return;
        if (call.timer) call.timer->invalidate();
        call.timer.reset();
        call.session.status = ImCallStatus::Answered;
        notify(call.session, ImCallReason::None, std::nullopt);
    } else if (signal.action == ImCallSignal::kEnd) {
        // No peer reason: the peer ended the call itself, so no end is sent back.
        finish(signal.sessionId, signal.reason, std::nullopt, std::nullopt);
    }
}

void ImCalls::onOfferBounced(const std::string& sessionId) {
    auto it = calls_.find(sessionId);
    // Once the call rings the offer has evidently arrived, so a bounce counts only while Calling.
    if (it == calls_.end() || it->second.session.type != ImCallType::Outgoing ||
        it->second.session.status != ImCallStatus::Calling)
        return;
    finish(sessionId, ImCallReason::Offline, std::nullopt, std::nullopt);
}

void ImCalls::endAll(const ImError& error) {
    // The ids are copied first because finish erases from calls_, which would break a loop over
    // the map itself.
    std::vector<std::string> ids;
    for (const auto& [id, call] : calls_) ids.push_back(id);
    // The other side hears that the call was ended.
    for (const auto& id : ids) finish(id, ImCallReason::None, error, ImCallReason::Hangup);
}

// Replaces the call's one timer, so each stage has its own limit. The callback holds the id, not
// the call, which makeCall and onSignal move into the map after arming; an id no longer there
// makes finish do nothing.
void ImCalls::arm(Call& call, double seconds, int reason) {
    if (call.timer) call.timer->invalidate();
    std::weak_ptr<ImCalls> weak = weak_from_this();
    const std::string id = call.session.sessionId;
    call.timer = Timer::scheduled(
        seconds, false,
        [weak, id, reason](Timer&) {
            if (auto self = weak.lock()) self->finish(id, reason, std::nullopt, reason);
        },
        RunLoopMode::Common);
}

void ImCalls::finish(const std::string& sessionId, int reason, std::optional<ImError> error,
                     std::optional<int> peerReason) {
    auto it = calls_.find(sessionId);
    if (it == calls_.end()) return;
    Call call = std::move(it->second);
    // The call leaves the map before anything is sent or told, so a second end for the same id
    // finds nothing and Over is reported once.
    calls_.erase(it);
    if (call.timer) call.timer->invalidate();
    call.session.status = ImCallStatus::Over;
    if (peerReason) send_(call.session.sessionChatter, ImCallSignal{sessionId, ImCallSignal::kEnd, *peerReason});
    notify(call.session, reason, std::move(error));
}

void ImCalls::notify(const ImCallSession& session, int reason, std::optional<ImError> error) {
    std::weak_ptr<ImCalls> weak = weak_from_this();
    // The session is captured by value, so delegates see the status of that change even if the
    // call has moved on since. The delegate list is read only when the task runs: one removed in
    // between hears nothing.
    RunLoop::main().post([weak, session, reason, error] {
        auto self = weak.lock();
        if (!self) return;
        auto list = self->delegates_;  // a delegate may leave while it is told
        for (auto& w : list)
            if (auto d = w.lock()) d->callSessionStatusChanged(session, reason, error);
    });
}

}  // namespace platform::im
