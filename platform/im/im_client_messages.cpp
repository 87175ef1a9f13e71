/*
 * Carries chat messages both ways between the app, the local store and the XMPP stream. An
 * outgoing message is stored first, then posted to the core, sent as a stanza and noted in
 * unackedBatch; an answered ping makes that batch Delivered, while an error stanza makes its
 * message Failed. An incoming stanza is sorted by kind, parsed, given a timestamp and stored, and
 * then receipted and announced. What the store refuses waits in heldIncoming or heldStates until
 * keepHeld tries again. The store pointer and username are read under mutex, and outcomes reach
 * completions and delegates through toMain.
 */
#include "platform/im/im_client_core.h"

#include <algorithm>

#include "platform/runtime/clock.h"

namespace platform::im {

// ---- messages -------------------------------------------------------------------------

void ImClientCore::flushPings() {
    // One ping confirms the whole batch of ids sent since the last flush, so ten messages cost one
    // extra round trip. Without an authenticated stream the ids stay in the batch for a later
    // call.
    if (unackedBatch.empty() || !conn || !authenticated) return;
    // Taken out before the ping goes: ids sent while the answer is under way land in a fresh batch
    // and wait for a ping of their own.
    auto batch = std::move(unackedBatch);
    unackedBatch.clear();
    xmpp_stanza_t* ping = xmpp_iq_new(ctx, "get", newId().c_str());
    xmpp_stanza_set_to(ping, options.domain.c_str());
    xmpp_stanza_t* p = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(p, "ping");
    xmpp_stanza_set_ns(p, "urn:xmpp:ping");
    // The last argument 0 hands the child's reference to the parent instead of cloning it, so p
    // needs no release here. The other stanza trees below are built the same way.
    xmpp_stanza_add_child_ex(ping, p, 0);
    // The server handles one stream's stanzas in order: its answer to the
    // ping says it has taken every message sent before it.
    sendIq(ping, [this, batch](xmpp_stanza_t* answer) {
        // A null answer confirms nothing: these ids are dropped and the messages keep the state
        // they had in the store.
        if (answer) markSent(batch);
    });
}

// Turns confirmed ids into Delivered in the store, in the live copies and for the waiting
// completions. Ids the store does not know, or already holds as Delivered, are skipped, so
// confirming a stored state again calls nobody twice.
void ImClientCore::markSent(const std::vector<std::string>& ids) {
    // The copied shared_ptr keeps the store alive for the work below, even if the member is
    // replaced once the lock is released.
    std::shared_ptr<ImStore> s;
    {
        std::lock_guard lock(mutex);
        s = store;
    }
    if (!s) return;
    std::vector<ImMessage> sent;
    for (const auto& id : ids) {
        auto m = s->message(id);
        if (!m || m->deliveryState == ImDeliveryState::Delivered) continue;
        m->deliveryState = ImDeliveryState::Delivered;
        // The server has it whatever the store can write: a state not
        // written now is written once there is room, not sent again.
        if (!s->update(*m)) heldStates[id] = ImDeliveryState::Delivered;
        sent.push_back(*m);
    }
    if (sent.empty()) return;
    toMain([this, sent] {
        for (const auto& m : sent) {
            eachLive(m.messageId, [](ImMessage& live) { live.deliveryState = ImDeliveryState::Delivered; });
            auto it = sendCompletions.find(m.messageId);
            if (it != sendCompletions.end()) {
                // Moved out and erased before the call, so it runs once, and a completion that
                // sends the same id again does not lose its new entry.
                auto completion = std::move(it->second);
                sendCompletions.erase(it);
                if (completion) completion(m, std::nullopt);
            }
            eachDelegate([&](ImChatDelegate& d) { d.didSendMessage(m, std::nullopt); });
        }
    });
}

// Records that a message was refused, in the same places as markSent. An unknown id or a received
// message changes nothing. The old state is not checked, so an error that comes after the ping's
// answer still turns Delivered into Failed.
void ImClientCore::markFailed(const std::string& id, ImError error) {
    std::shared_ptr<ImStore> s;
    {
        std::lock_guard lock(mutex);
        s = store;
    }
    if (!s) return;
    auto m = s->message(id);
    if (!m || !m->isSender) return;
    m->deliveryState = ImDeliveryState::Failed;
    // A refused write leaves Failed in heldStates, replacing a Delivered that may still wait
    // there; keepHeld writes it later.
    if (!s->update(*m)) heldStates[id] = ImDeliveryState::Failed;
    ImMessage failed = *m;
    toMain([this, failed, error] {
        eachLive(failed.messageId, [](ImMessage& live) { live.deliveryState = ImDeliveryState::Failed; });
        auto it = sendCompletions.find(failed.messageId);
        if (it != sendCompletions.end()) {
            auto completion = std::move(it->second);
            sendCompletions.erase(it);
            if (completion) completion(failed, error);
        }
        eachDelegate([&](ImChatDelegate& d) { d.didSendMessage(failed, error); });
    });
}

// Puts one message on the stream. If one of its bodies still needs an upload, the whole message
// goes to startUpload instead and this call sends nothing.
void ImClientCore::sendMessageNow(const ImMessage& message) {
    if (!conn || !authenticated) return;  // goes out after the reconnect
    for (const auto& b : message.bodies) {
        if (imNeedsUpload(b)) {
            startUpload(message);
            return;
        }
    }
    // insert reports false for an id already in the set, so a message that sendPending offers
    // again before its confirmation is not sent twice on the stream.
    if (!sentOnThisStream.insert(message.messageId).second) return;
    const std::string to = message.isGroup ? message.to + "@conference." + options.domain : jidOf(message.to);
    xmpp_stanza_t* stanza = imMessageStanza(ctx, message, to);
    xmpp_send(conn, stanza);
    xmpp_stanza_release(stanza);
    // Waits here for the next flushPings. The stored state stays as it is until markSent or
    // markFailed changes it.
    unackedBatch.push_back(message.messageId);
}

// Offers the store's pending messages to sendMessageNow, which passes over those already sent on
// this stream. Ids in heldStates are left out because their outcome is known and just not written
// yet; sending them again would give the receiver a second copy.
void ImClientCore::sendPending() {
    std::shared_ptr<ImStore> s;
    {
        std::lock_guard lock(mutex);
        s = store;
    }
    if (!s) return;
    for (const auto& m : s->pendingOutgoing())
        if (!heldStates.count(m.messageId)) sendMessageNow(m);  // sent already, its state not yet written
}

// Builds a message with one marker element naming the id it answers. It serves both the delivery
// receipt ("received") and the read marker ("displayed"). Without an authenticated stream the
// marker is dropped, not queued.
void ImClientCore::sendReceipt(const std::string& to, const std::string& type, const char* element, const char* ns,
                               const std::string& id) {
    if (!conn || !authenticated) return;
    xmpp_stanza_t* m = xmpp_message_new(ctx, type.c_str(), to.c_str(), newId().c_str());
    xmpp_stanza_t* r = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(r, element);
    xmpp_stanza_set_ns(r, ns);
    xmpp_stanza_set_attribute(r, "id", id.c_str());
    xmpp_stanza_add_child_ex(m, r, 0);
    // Receipts are not kept for an offline receiver.
    xmpp_stanza_t* hint = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(hint, "no-store");
    xmpp_stanza_set_ns(hint, "urn:xmpp:hints");
    xmpp_stanza_add_child_ex(m, hint, 0);
    xmpp_send(conn, m);
    // xmpp_send does not take the stanza over, so it is released here; that frees r and hint too,
    // whose references went to m.
    xmpp_stanza_release(m);
}

// Passes one message stanza through a chain of handlers, where the first to claim it ends the
// chain; receipts and read markers are the exception and let it go on to the parser. All paths
// return 1, which by libstrophe's convention keeps a handler registered, while 0 would remove it.
int ImClientCore::onMessage(xmpp_stanza_t* stanza) {
    std::string me;
    std::shared_ptr<ImStore> s;
    {
        std::lock_guard lock(mutex);
        me = username;
        s = store;
    }
    if (!s) return 1;
    const char* type = xmpp_stanza_get_type(stanza);
    const std::string kind = type ? type : "normal";
    const char* rawFrom = xmpp_stanza_get_from(stanza);
    const std::string from = rawFrom ? rawFrom : "";
    const char* rawId = xmpp_stanza_get_id(stanza);
    const std::string id = rawId ? rawId : "";
    // Offered before the error check, so that a refused call signal is not first taken for a
    // failed chat message.
    if (onCallSignal(stanza, from, me)) return 1;
    if (kind == "error") {
        // An error stanza carries the id of the message it refuses; without an id there is nothing
        // to mark. The condition "forbidden" becomes NotAllowed, and other conditions such as
        // "service-unavailable" become NotFound.
        if (!id.empty())
            markFailed(id, imError(imStanzaErrorCondition(stanza) == "forbidden" ? ImErrorCode::NotAllowed
                                                                                 : ImErrorCode::NotFound,
                                   "the server did not deliver the message"));
        return 1;
    }
    const std::string senderNode = imNode(from);
    if (onRoomInvite(stanza, from)) return 1;
    if (onRoomConfigChanged(stanza, from)) return 1;
    if (onGroupApplication(stanza, from)) return 1;
    // Receipts and read markers for what we sent.
    if (auto* received = xmpp_stanza_get_child_by_name_and_ns(stanza, "received", "urn:xmpp:receipts")) {
        const char* ackId = xmpp_stanza_get_attribute(received, "id");
        if (ackId) {
            auto m = s->message(ackId);
            // Counts only for a one-to-one message this user sent, and only from its chat partner:
            // a receipt in which someone else names the id, or a repeated one, changes nothing.
            if (m && m->isSender && !m->isGroup && m->conversationChatter == senderNode && !m->isDeliveredAcked) {
                m->isDeliveredAcked = true;
                s->update(*m);
                std::string aid = ackId;
                toMain([this, aid, senderNode] {
                    eachLive(aid, [](ImMessage& live) { live.isDeliveredAcked = true; });
                    eachDelegate([&](ImChatDelegate& d) { d.didReceiveHasDeliveredResponse(aid, senderNode); });
                });
            }
        }
    }
    if (auto* displayed = xmpp_stanza_get_child_by_name_and_ns(stanza, "displayed", "urn:xmpp:chat-markers:0")) {
        const char* ackId = xmpp_stanza_get_attribute(displayed, "id");
        if (ackId) {
            auto m = s->message(ackId);
            // The same conditions as for the receipt. On a sent message isReadAcked means the
            // partner has read it; on a received one, sendHasReadResponseForMessage uses it to
            // note that our own marker was issued.
            if (m && m->isSender && !m->isGroup && m->conversationChatter == senderNode && !m->isReadAcked) {
                m->isReadAcked = true;
                s->update(*m);
                std::string aid = ackId;
                toMain([this, aid, senderNode] {
                    eachLive(aid, [](ImMessage& live) { live.isReadAcked = true; });
                    eachDelegate([&](ImChatDelegate& d) { d.didReceiveHasReadResponse(aid, senderNode); });
                });
            }
        }
    }
    ImMessage message;
    // A stanza the parser does not take ends here; a receipt or marker it carried has had its
    // effect above.
    if (!imParseMessage(stanza, options.domain, me, message)) return 1;
    // Filed by the server's stamp of a message it kept, else by arrival: the
    // time the sender's phone wrote (its clock may run ahead, or lie) places
    // nothing. A stamp is never later than the arrival.
    const std::int64_t arrival = platform::nowMs();
    const std::int64_t stamped = imDelayStampMs(stanza);
    // A stamp of 5000 arriving at 9000 gives 5000, a stamp of 12000 is cut to 9000, and no stamp
    // gives 9000. For a stamped chat the next step may raise it: if the conversation's latest
    // message is at 8000, the 5000 becomes 8001.
    message.timestamp = stamped > 0 ? std::min(stamped, arrival) : arrival;
    // The server kept a message for us only while we were off, so it came
    // after everything of the conversation we hold: its stamp, of the
    // server's clock, must not place it before what this phone wrote by its
    // own (which may run ahead).
    if (stamped > 0 && !message.isGroup)
        if (const auto latest = s->latestMessage(message.conversationChatter, ImConversationType::Chat))
            message.timestamp = std::max(message.timestamp, latest->timestamp + 1);
    if (message.isGroup && message.groupSenderName == me) return 1;                // our own, echoed by the room
    if (message.isGroup && isBlockedGroup(message.conversationChatter)) return 1;  // the user blocked the group
    if (!message.isGroup && imBare(from) != jidOf(senderNode)) return 1;           // not from a user of our host
    HeldMessage held;
    // The store travels with the message so that keepIncoming can tell, perhaps much later,
    // whether the same account is still signed in.
    held.store = s;
    // An empty receiptTo means no receipt: groups get none, nor does a chat whose sender did not
    // ask for one.
    held.receiptTo = !message.isGroup && xmpp_stanza_get_child_by_name_and_ns(stanza, "request", "urn:xmpp:receipts")
                         ? imBare(from)
                         : std::string();
    held.delayed = imIsDelayed(stanza);
    held.command = !message.bodies.empty() && message.bodies.front().kind == ImBodyKind::Command;
    if (held.command) message.isRead = true;  // notices count as nothing unread
    // Moved last, because the steps above still read message.
    held.message = std::move(message);
    // Behind messages still held, in the order they came.
    if (heldIncoming.empty() && keepIncoming(held)) return 1;
    if (heldIncoming.size() >= kImMaxHeldMessages) return 1;  // unacknowledged: the sender sees it was not received
    heldIncoming.push_back(std::move(held));
    return 1;
}

// Stores one received message, then sends its receipt and tells the delegates. True means the
// caller is done with it, also for a duplicate or after a change of account; false means the store
// could not take it and it must be held.
bool ImClientCore::keepIncoming(const HeldMessage& held) {
    {
        std::lock_guard lock(mutex);
        if (store != held.store) return true;  // signed off meanwhile: not this account's any more
    }
    const ImMessage& message = held.message;
    const ImStoreWrite written = held.store->add(message);
    if (written == ImStoreWrite::Full || written == ImStoreWrite::Failed) return false;
    // The sender hears it was received only once it is kept here.
    if (!held.receiptTo.empty())
        sendReceipt(held.receiptTo, "chat", "received", "urn:xmpp:receipts", message.messageId);
    // The receipt above goes out for a duplicate as well, so a sender that missed the first one
    // gets another; the delegates are not told again.
    if (written == ImStoreWrite::Duplicate) return true;  // a copy we hold already
    // The first delayed message of the window announces the batch. Those that follow are added
    // silently, and each is still delivered singly below.
    if (offlineWindow && held.delayed) {
        if (offlineBatch.empty())
            toMain([this] { eachDelegate([](ImChatDelegate& d) { d.willReceiveOfflineMessages(); }); });
        offlineBatch.push_back(message);
    }
    // A command goes to didReceiveCmdMessage alone and leaves the unread count untouched, in line
    // with the isRead set in onMessage.
    toMain([this, message, command = held.command] {
        if (command) {
            eachDelegate([&](ImChatDelegate& d) { d.didReceiveCmdMessage(message); });
            return;
        }
        eachDelegate([&](ImChatDelegate& d) { d.didReceiveMessage(message); });
        eachDelegate([](ImChatDelegate& d) { d.didUnreadMessagesCountChanged(); });
    });
    return true;
}

// Tries refused writes again, messages first and then states. The message loop stops at the first
// one still refused, so later messages cannot overtake it, and onMessage queues new arrivals
// behind them.
void ImClientCore::keepHeld() {
    if (heldIncoming.empty() && heldStates.empty()) return;
    const auto now = SteadyClock::now();
    if (now < heldRetryAt) return;
    // Set before the attempts, so a run that fails again also waits the full kImHeldRetry.
    heldRetryAt = now + kImHeldRetry;
    while (!heldIncoming.empty() && keepIncoming(heldIncoming.front())) heldIncoming.pop_front();
    std::shared_ptr<ImStore> s;
    {
        std::lock_guard lock(mutex);
        s = store;
    }
    // An entry whose message the store no longer has is erased without a write. The first refused
    // write ends the loop, keeping that entry and those after it; erase supplies the next
    // position, hence no increment here.
    for (auto it = heldStates.begin(); s && it != heldStates.end();) {
        auto m = s->message(it->first);
        if (m) m->deliveryState = it->second;
        if (m && !s->update(*m)) break;
        it = heldStates.erase(it);
    }
}

// Fills in an outgoing message without storing or sending it. The conversation is named after the
// receiver, which for a group is the group id.
ImMessage ImClient::makeMessage(const std::string& receiver, std::vector<ImMessageBody> bodies, bool isGroup) const {
    ImMessage m;
    m.messageId = platform::crypto::uuidString();
    {
        std::lock_guard lock(core_->mutex);
        m.from = core_->username;
    }
    m.to = receiver;
    m.conversationChatter = receiver;
    m.isGroup = isGroup;
    m.isSender = true;
    m.isRead = true;
    m.timestamp = platform::nowMs();
    m.deliveryState = ImDeliveryState::Pending;
    m.bodies = std::move(bodies);
    return m;
}

// Stores the message, posts the sending and returns at once, on success with the state Delivering;
// the outcome follows through the completion and didSendMessage. Whatever the caller put in from,
// isSender, isRead and conversationChatter is overwritten. An id the store already holds is
// treated as a resend.
ImMessage ImClient::asyncSendMessage(ImMessage message,
                                     std::function<void(ImMessage, std::optional<ImError>)> completion) {
    auto core = core_;
    auto s = store();
    if (message.messageId.empty()) message.messageId = platform::crypto::uuidString();
    if (message.timestamp == 0) message.timestamp = platform::nowMs();
    message.isSender = true;
    message.isRead = true;
    message.conversationChatter = message.to;
    {
        std::lock_guard lock(core->mutex);
        message.from = core->username;
    }
    // Reports the failure through toMain and returns the message as Failed. It writes nothing to
    // the store, so a message refused before add leaves no trace in the history.
    auto fail = [&](ImError e) {
        message.deliveryState = ImDeliveryState::Failed;
        ImMessage failed = message;
        core->toMain([core, failed, e, completion] {
            core->eachLive(failed.messageId, [](ImMessage& live) { live.deliveryState = ImDeliveryState::Failed; });
            if (completion) completion(failed, e);
            core->eachDelegate([&](ImChatDelegate& d) { d.didSendMessage(failed, e); });
        });
        return message;
    };
    if (!s || !core->loggedIn) return fail(imError(ImErrorCode::NotLoggedIn, "not signed in"));
    if (!imIsValidNode(message.to) || message.bodies.empty())
        return fail(imError(ImErrorCode::InvalidArgument, "a receiver and a body are needed"));
    message.deliveryState = ImDeliveryState::Delivering;
    // A message goes only once it is kept: one the store cannot write is
    // failed, never sent without its place in the user's own history.
    auto unkept = [&] {
        return s->lastWriteFull() ? imError(ImErrorCode::DiskFull, "no room on the device to keep the message")
                                  : imError(ImErrorCode::Other, "the message could not be kept");
    };
    const ImStoreWrite written = s->add(message);
    if (written == ImStoreWrite::Full || written == ImStoreWrite::Failed) return fail(unkept());
    if (written == ImStoreWrite::Duplicate) {
        // Sent before: send what the store holds again.
        auto stored = s->message(message.messageId);
        // An id that belongs to a received message must not be taken over, so it is a conflict.
        if (!stored || !stored->isSender) return fail(imError(ImErrorCode::Conflict, "a message with this id exists"));
        stored->deliveryState = ImDeliveryState::Delivering;
        if (!s->update(*stored)) return fail(unkept());
        // From here the stored copy counts: content the caller changed under the same id is not
        // sent.
        message = *stored;
    }
    // Registered before the sending is posted, so that the outcome finds its completion.
    if (completion) core->sendCompletions[message.messageId] = completion;
    core->eachLive(message.messageId, [](ImMessage& live) { live.deliveryState = ImDeliveryState::Delivering; });
    core->eachDelegate([&](ImChatDelegate& d) { d.willSendMessage(message); });
    ImMessage copy = message;
    core->post([core, copy] { core->sendMessageNow(copy); });
    return message;
}

// Sends a message again under its old id. A stored one is then met as a duplicate by
// asyncSendMessage; one that was never stored is taken from a live copy and gets a new try at
// being stored.
void ImClient::asyncResendMessage(const std::string& messageId,
                                  std::function<void(ImMessage, std::optional<ImError>)> completion) {
    auto s = store();
    auto m = s ? s->message(messageId) : std::nullopt;
    if (!m && s) {
        // One the store could not keep is only on the screen: sent from there.
        std::lock_guard lock(core_->liveMutex);
        // The entries are weak references: a copy nobody holds any more gives null and is passed
        // over.
        if (auto it = core_->liveMessages.find(messageId); it != core_->liveMessages.end())
            for (auto& w : it->second)
                if (auto live = w.lock()) m = *live;
    }
    // A received message cannot be resent and is answered like an unknown id.
    if (!m || !m->isSender) {
        ImMessage none;
        none.messageId = messageId;
        core_->toMain([completion, none] {
            if (completion) completion(none, imError(ImErrorCode::NotFound, "no such message"));
        });
        return;
    }
    asyncSendMessage(*m, std::move(completion));
}

// Marks a received message as read and tells its sender. The stored isReadAcked makes a second
// call for the same message end early, so the marker is issued once.
void ImClient::sendHasReadResponseForMessage(const ImMessage& message) {
    auto s = store();
    auto stored = s ? s->message(message.messageId) : std::nullopt;
    if (!stored || stored->isSender || stored->isReadAcked) return;
    stored->isReadAcked = true;
    stored->isRead = true;
    s->update(*stored);
    // The screens' copies know it is acknowledged and ask no more.
    core_->eachLive(stored->messageId, [](ImMessage& live) {
        live.isReadAcked = true;
        live.isRead = true;
    });
    if (stored->isGroup) return;  // group messages carry no read markers
    auto core = core_;
    const std::string to = core->jidOf(stored->from);
    const std::string id = stored->messageId;
    core->post([core, to, id] { core->sendReceipt(to, "chat", "displayed", "urn:xmpp:chat-markers:0", id); });
}

// Only ext is taken from the caller; the other stored fields stay as they are. An ext that is not
// a JSON object is stored as an empty one. An unknown message or a refused write gives false.
bool ImClient::updateMessageExtToDB(const ImMessage& message) {
    auto s = store();
    auto stored = s ? s->message(message.messageId) : std::nullopt;
    if (!stored) return false;
    stored->ext = message.ext.is_object() ? message.ext : Json::object();
    return s->update(*stored);
}

// Hands out one shared copy for each id, so that changes made through eachLive reach all who hold
// it. While such a copy is alive, the content of the argument is ignored.
std::shared_ptr<ImMessage> ImClient::liveMessage(const ImMessage& message) {
    std::lock_guard lock(core_->liveMutex);
    auto& list = core_->liveMessages[message.messageId];
    for (auto& w : list)
        if (auto m = w.lock()) return m;
    auto m = std::make_shared<ImMessage>(message);
    // Replaces the expired references with the new one, so the list does not grow as copies come
    // and go.
    list.assign(1, m);
    return m;
}

std::optional<ImMessage> ImClient::messageWithId(const std::string& messageId) const {
    auto s = store();
    return s ? s->message(messageId) : std::nullopt;
}

// ---- bodies ------------------------------------------------------------------------------------

ImMessageBody ImMessageBody::makeText(std::string text) {
    ImMessageBody b;
    b.kind = ImBodyKind::Text;
    b.text = std::move(text);
    return b;
}
ImMessageBody ImMessageBody::makeImage(std::string localPath, std::string displayName, double width, double height) {
    ImMessageBody b;
    b.kind = ImBodyKind::Image;
    b.localPath = std::move(localPath);
    b.displayName = std::move(displayName);
    b.width = width;
    b.height = height;
    // The file is on this device already, so there is nothing left to download.
    b.attachmentDownloadState = ImDownloadState::Successed;
    return b;
}
ImMessageBody ImMessageBody::makeVideo(std::string localPath, std::string displayName, int duration) {
    ImMessageBody b;
    b.kind = ImBodyKind::Video;
    b.localPath = std::move(localPath);
    b.displayName = std::move(displayName);
    b.duration = duration;
    b.attachmentDownloadState = ImDownloadState::Successed;
    return b;
}
ImMessageBody ImMessageBody::makeVoice(std::string localPath, std::string displayName, int duration) {
    // Voice and file bodies share their fields with a video: makeVideo fills them in and just the
    // kind is changed afterwards.
    ImMessageBody b = makeVideo(std::move(localPath), std::move(displayName), duration);
    b.kind = ImBodyKind::Voice;
    return b;
}
ImMessageBody ImMessageBody::makeLocation(double latitude, double longitude, std::string address) {
    ImMessageBody b;
    b.kind = ImBodyKind::Location;
    b.latitude = latitude;
    b.longitude = longitude;
    b.address = std::move(address);
    return b;
}
ImMessageBody ImMessageBody::makeFile(std::string localPath, std::string displayName) {
    ImMessageBody b = makeVideo(std::move(localPath), std::move(displayName), 0);
    b.kind = ImBodyKind::File;
    return b;
}
ImMessageBody ImMessageBody::makeCommand(std::string action) {
    ImMessageBody b;
    b.kind = ImBodyKind::Command;
    // A command has no field of its own; its action travels in text.
    b.text = std::move(action);
    return b;
}
bool ImMessageBody::hasAttachment() const {
    return kind == ImBodyKind::Image || kind == ImBodyKind::Video || kind == ImBodyKind::Voice ||
           kind == ImBodyKind::File;
}

}  // namespace platform::im
