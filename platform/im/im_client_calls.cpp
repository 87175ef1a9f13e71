/*
 * Carries call signalling between the XMPP stream and the call state kept in `calls`. Outgoing
 * signals become stanzas whose ids name the action and session, so that an error coming back can
 * be matched to its call. Incoming ones are parsed on the IM thread and handed to `calls` on the
 * main thread. The ImClient methods forward to `calls`, and only starting or answering a call
 * checks the sign-in first.
 */
#include "platform/im/im_client_core.h"

namespace platform::im {

// ---- call signals ----------------------------------------------------------------------

namespace {
constexpr const char* kImCallIdPrefix = "call-";
}  // namespace

void ImClientCore::sendCallSignal(const std::string& peer, const ImCallSignal& signal) {
    // `conn` exists from connectNow on, before the sign-in is through, so both are checked.
    // Signals other than an end are dropped here; onSignedIn sends the kept ends.
    if (!conn || !authenticated) {
        // An end must reach the other phone, or it rings (or talks) on.
        if (signal.action == ImCallSignal::kEnd) pendingCallEnds.emplace_back(peer, signal);
        return;
    }
    // For session s1 the id is "call-", the action, "-" and "s1"; onCallSignal takes a bounced one
    // apart again.
    const std::string id = std::string(kImCallIdPrefix) + signal.action + "-" + signal.sessionId;
    xmpp_stanza_t* m = imCallStanza(ctx, jidOf(peer), id, signal);
    xmpp_send(conn, m);
    xmpp_stanza_release(m);
}

// True means the stanza is dealt with, even if it was dropped; false means it is no call signal.
bool ImClientCore::onCallSignal(xmpp_stanza_t* stanza, const std::string& from, const std::string& me) {
    const char* type = xmpp_stanza_get_type(stanza);
    if (type && std::string(type) == "error") {
        const char* rawId = xmpp_stanza_get_id(stanza);
        const std::string id = rawId ? rawId : "";
        if (id.rfind(kImCallIdPrefix, 0) != 0) return false;
        const std::string offer = std::string(kImCallIdPrefix) + ImCallSignal::kOffer + "-";
        // Only a bounced offer is told to `calls`; other bounced call signals are swallowed.
        if (id.rfind(offer, 0) == 0) {
            const std::string sessionId = id.substr(offer.size());
            toMain([this, sessionId] { calls->onOfferBounced(sessionId); });
        }
        return true;
    }
    ImCallSignal signal;
    if (!imParseCallSignal(stanza, signal)) return false;
    // Calls come from users of our own host only (not a room, not the
    // server), and never from ourselves.
    const std::string peer = imNode(from);
    if (!imIsValidNode(peer) || imBare(from) != jidOf(peer) || peer == me) return true;
    toMain([this, peer, signal] { calls->onSignal(peer, signal); });
    return true;
}

void ImClient::addCallDelegate(const std::shared_ptr<ImCallDelegate>& delegate) { core_->calls->addDelegate(delegate); }

void ImClient::removeCallDelegate(const ImCallDelegate* delegate) { core_->calls->removeDelegate(delegate); }

std::optional<ImCallSession> ImClient::asyncMakeVoiceCall(const std::string& chatter, std::optional<ImError>* error) {
    auto refuse = [error](ImErrorCode code, const char* text) {
        if (error) *error = imError(code, text);
        return std::nullopt;
    };
    if (!core_->loggedIn) return refuse(ImErrorCode::NotLoggedIn, "not signed in");
    // A sign-in outlasts a lost connection while reconnecting, so `loggedIn` alone is not enough.
    if (!core_->connected) return refuse(ImErrorCode::ServerNotReachable, "no connection to the IM server");
    std::string me;
    {
        // The name is copied out so that the mutex is not held during makeCall.
        std::lock_guard lock(core_->mutex);
        me = core_->username;
    }
    if (!imIsValidNode(chatter) || chatter == me) return refuse(ImErrorCode::InvalidArgument, "no one to call");
    return core_->calls->makeCall(chatter, error);
}

std::optional<ImError> ImClient::asyncAnswerCall(const std::string& sessionId) {
    if (!core_->loggedIn) return imError(ImErrorCode::NotLoggedIn, "not signed in");
    return core_->calls->answer(sessionId);
}

std::optional<ImError> ImClient::asyncEndCall(const std::string& sessionId, int reason) {
    return core_->calls->end(sessionId, reason);
}

std::optional<ImCallSession> ImClient::callSessionWithId(const std::string& sessionId) const {
    return core_->calls->session(sessionId);
}

std::vector<ImCallSession> ImClient::callSessions() const { return core_->calls->sessions(); }

}  // namespace platform::im
